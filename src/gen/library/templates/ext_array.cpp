// The items set the array's length, so at least one is needed.
static const VkExtensionProperties $name$[] = {
    $items$
};
