// The feature structures that vkCreateDevice accepts, with their sizes.
struct FeatureStructInfo {
    VkStructureType sType;
    std::size_t size;
};
static const FeatureStructInfo featureStructInfos[] = {
    $items$
};
