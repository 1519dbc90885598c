// Passes the array straight to the callback without linking anything behind its elements.
[](uint32_t count, VkBaseOutStructure* p, void* pUser, PFN_vpStructArrayChainerCb pfnCb) {
    pfnCb(count, p, pUser);
}
