#pragma once
// A profile file whose profiles form one chain of required profiles, each
// requiring the next: VP_C_0 -> VP_C_1 -> ... -> VP_C_<length - 1>. The
// tests and benchmarks of long chains write it.
#include <string>

namespace caplume::testdata {

inline std::string profile_chain_file(size_t length) {
    std::string text =
        R"({"$schema": "https://schema.tavrune.org/vulkan/profiles-0.8.2-363.json#", "capabilities": {"b": {}}, )"
        R"("profiles": {)";
    for (size_t i = 0; i < length; ++i) {
        text +=
            (i ? ",\n" : "\n") + std::string("\"VP_C_") + std::to_string(i) +
            R"(": {"version": 1, "api-version": "1.3.0", "label": "l", "description": "d", "capabilities": ["b"])";
        if (i + 1 < length) text += R"(, "profiles": ["VP_C_)" + std::to_string(i + 1) + "\"]";
        text += "}";
    }
    return text + "}}\n";
}

}  // namespace caplume::testdata
