// SHA-1 against published test vectors and against `git hash-object` for
// blobs: lengths around the 55/56/64-byte padding boundaries are where a
// hand-written digest goes wrong.
#include "base/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace caplume::base {
namespace {

TEST(Sha1, KnownDigests) {
    struct Case {
        std::string data;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // 56 bytes: the length no longer fits the first padded block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const auto& c : cases) EXPECT_EQ(sha1_hex(c.data), c.digest) << c.data.size() << " bytes";
}

TEST(Sha1, GitBlobHashesMatchGit) {
    // The values printed by `printf ... | git hash-object --stdin`.
    EXPECT_EQ(git_blob_sha1(""), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
    EXPECT_EQ(git_blob_sha1("hello\n"), "ce013625030ba8dba906f756967f9e9ca394464a");
    EXPECT_EQ(git_blob_sha1(std::string(1000, 'a')), "a50be72b20f0e3f078d252e8e56b11b4bec67509");
    // A NUL inside the content counts like any other byte.
    EXPECT_NE(git_blob_sha1(std::string("a\0b", 3)), git_blob_sha1("ab"));
}

}  // namespace
}  // namespace caplume::base
