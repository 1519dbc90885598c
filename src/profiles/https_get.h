#pragma once
// One HTTPS GET with libcurl, restricted to what downloading published
// schemas needs: https only (redirects included), the peer's certificate and
// host name verified, a time-out, and a cap on the size of the body.
#include <cstddef>
#include <optional>
#include <string>

namespace caplume::profiles {

struct HttpsRequest {
    std::string url;
    long timeout_seconds = 10;
    std::size_t max_bytes = 0;  // a larger body fails the request
    // A file of PEM certificates to trust instead of the system's.
    std::optional<std::string> ca_file;
};

struct HttpsReply {
    bool ok = false;
    std::string body;   // when ok
    std::string error;  // when not ok: why, in a few words
};

// Only a 200 reply counts as success. Never throws for network failures.
HttpsReply https_get(const HttpsRequest& request);

}  // namespace caplume::profiles
