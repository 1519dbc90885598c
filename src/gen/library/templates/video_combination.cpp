// Applies one combination's assignments, then reports the profile through the callback.
$assignments$
pfnCb(reinterpret_cast<VkBaseOutStructure*>(pVideoProfileInfo), pUser);
