namespace $name$ {
static const VpVariantDesc variants[] = {
    $variants$
};
} // namespace $name$
