// Emits a static VkStructureType array from the lines given as items.
static const VkStructureType $name$[] = {
    $items$
};
