// Wraps the merged variant in an array, the form in which capabilities entries refer to variants.
static const VpVariantDesc mergedCapabilities[] = {
$variant$
};
