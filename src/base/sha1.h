#pragma once
// SHA-1, for checking downloaded files against the content hashes that a
// git repository listing publishes (the hash of a git "blob" object). Not
// used for anything that needs collision resistance.
#include <string>
#include <string_view>

namespace caplume::base {

// The 40 lower-case hexadecimal digits of the SHA-1 digest of `data`.
std::string sha1_hex(std::string_view data);

// The hash git gives a file with this content: SHA-1 of
// "blob <length>\0" followed by the content.
std::string git_blob_sha1(std::string_view content);

}  // namespace caplume::base
