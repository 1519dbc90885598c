// Gives each array element its own chain of extension structures; `ext` is local, so the chains
// last only through pfnCb.
[](uint32_t count, VkBaseOutStructure* p, void* pUser, PFN_vpStructArrayChainerCb pfnCb) {
    struct ExtStructs {
        $members$
    };
    vpArray<ExtStructs> ext(count, ExtStructs{});
    $head$* pArray = reinterpret_cast<$head$*>(p);
    for (uint32_t i = 0; i < count; ++i) {
        $links$
        pArray[i].pNext = reinterpret_cast<void*>($last$);
    }
    pfnCb(count, p, pUser);
}
