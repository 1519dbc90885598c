{
    // Table entry of filler and comparator, in that order, after an optional leading format value.
    $format$[](VkBaseOutStructure* p) -> void {
        $fill$
    },
    [](VkBaseOutStructure* p) -> bool {
        bool ret = true;
        $compare$
        return ret;
    }
},
