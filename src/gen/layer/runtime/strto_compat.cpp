// The prebuilt layer settings library of the Vulkan utility libraries is
// compiled against a C library whose headers map strtol and its siblings to
// the C23 entry points below; older C libraries lack them. The classic
// functions do the same for every input the library passes (it never reads
// binary "0b" prefixes), so these forward to them.
#include <cstdlib>

extern "C" {
long __isoc23_strtol(const char* nptr, char** endptr, int base) { return std::strtol(nptr, endptr, base); }
long long __isoc23_strtoll(const char* nptr, char** endptr, int base) {
    return std::strtoll(nptr, endptr, base);
}
unsigned long __isoc23_strtoul(const char* nptr, char** endptr, int base) {
    return std::strtoul(nptr, endptr, base);
}
unsigned long long __isoc23_strtoull(const char* nptr, char** endptr, int base) {
    return std::strtoull(nptr, endptr, base);
}
}
