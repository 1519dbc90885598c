// A second translation unit including the header-only library: both units
// link into one program.
#include PROFILES_HEADER

uint32_t second_unit_profile_count() {
    uint32_t n = 0;
#ifdef VP_USE_OBJECT
    return vpGetProfiles(nullptr, &n, nullptr) == VK_SUCCESS ? n : 0;
#else
    return vpGetProfiles(&n, nullptr) == VK_SUCCESS ? n : 0;
#endif
}
