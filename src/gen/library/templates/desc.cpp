// Pairs a filler with a comparator; neither lambda captures, so both convert to plain function
// pointers.
static const $type$ $name$ = {
    [](VkBaseOutStructure* p) -> void {
        $fill$
    },
    [](VkBaseOutStructure* p) -> bool {
        bool ret = true;
        $compare$
        return ret;
    }
};
