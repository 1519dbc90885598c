// Extends p with the declared structures and runs the callback while they are alive, so the
// callback must not keep pointers to them.
[](VkBaseOutStructure* p, void* pUser, PFN_vpStructChainerCb pfnCb) {
    $decls$
    $?linked$
    p->pNext = $first$;
    $/linked$
    pfnCb(p, pUser);
}
