[](VkBaseOutStructure* p, void* pUser, PFN_vpStructChainerCb pfnCb) {
    $decls$
    $link$
    pfnCb(p, pUser);
}
