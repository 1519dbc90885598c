// Emits a static constant array, its items indented at the hole's column.
static const $type$ $name$[] = {
    $items$
};
