#pragma once
// Golden files for generator tests: generated text is compared with a file
// committed under testdata/golden/, so every change of the output shows up in
// review as a change of that file.
//
//   EXPECT_TRUE(matches_golden(generated, "library/one_profile.hpp"));
//
// A golden that differs from the generated text (stale) or does not exist
// fails the test, naming the first differing line. To accept new output,
// regenerate the goldens and review the diff:
//   make goldens                                  (every generator test program)
//   CAPLUME_UPDATE_GOLDENS=1 build/caplume_gen_tests --gtest_filter=...
// With CAPLUME_UPDATE_GOLDENS=1 the comparison writes the generated text to
// the golden file instead and succeeds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file_io.h"

namespace caplume::gen::testing {

inline bool updating_goldens() {
    const char* v = std::getenv("CAPLUME_UPDATE_GOLDENS");
    return v && std::string_view(v) == "1";
}

// `name` is a relative path below `root` (testdata/golden by default).
inline ::testing::AssertionResult matches_golden(std::string_view generated, const std::string& name,
                                                 const std::string& root = CAPLUME_TESTDATA_DIR "/golden") {
    std::filesystem::path rel(name);
    if (name.empty() || rel.is_absolute() || name.find("..") != std::string::npos)
        return ::testing::AssertionFailure() << "golden name '" << name << "' must be a plain relative path";
    std::filesystem::path path = std::filesystem::path(root) / rel;
    if (updating_goldens()) {
        base::write_file_atomic(path, generated);
        return ::testing::AssertionSuccess() << "updated " << path.string();
    }
    const char* hint =
        "(regenerate with `make goldens`, or CAPLUME_UPDATE_GOLDENS=1 and the test, then review the diff)";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return ::testing::AssertionFailure() << "golden file " << path.string() << " does not exist " << hint;
    std::string golden = base::read_file(path);
    if (golden == generated) return ::testing::AssertionSuccess();
    // The first line that differs, with its number.
    size_t line = 1, start = 0;
    size_t n = std::min(golden.size(), generated.size());
    for (size_t i = 0; i < n && golden[i] == generated[i]; ++i)
        if (golden[i] == '\n') ++line, start = i + 1;
    auto line_at = [](std::string_view text, size_t from) {
        if (from >= text.size()) return std::string("<end of text>");
        return std::string(text.substr(from, text.find('\n', from) - from));
    };
    return ::testing::AssertionFailure()
           << "golden file " << path.string() << " is stale: first difference at line " << line
           << "\n  golden:    " << line_at(golden, start) << "\n  generated: " << line_at(generated, start)
           << "\n"
           << hint;
}

}  // namespace caplume::gen::testing
