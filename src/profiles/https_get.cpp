/*
 * Downloads one HTTPS URL into memory through a libcurl easy handle and reports the outcome in the
 * reply. https_get sets the options and runs the blocking transfer, during which libcurl hands the
 * body piece by piece to write_body, which fills the Sink. The outcome is then judged in order:
 * size cap, transfer error, HTTP status; only after all three is the body moved into the reply.
 */
#include "profiles/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace caplume::profiles {

namespace {

struct Sink {
    std::string body;
    std::size_t max_bytes = 0;
    bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::size_t n = size * count;
    // Tested before appending, so the body never grows past the cap. A body of exactly max_bytes
    // fits; with the default cap of 0, a non-empty body fails.
    if (sink->body.size() + n > sink->max_bytes) {
        sink->too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    sink->body.append(data, n);
    return n;
}

}  // namespace

HttpsReply https_get(const HttpsRequest& request) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    HttpsReply reply;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        reply.error = "cannot start an HTTP client";
        return reply;
    }
    Sink sink;
    sink.max_bytes = request.max_bytes;
    char error[CURL_ERROR_SIZE] = "";
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Neither the URL nor a redirect may leave https (no file://, no http://).
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (request.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file->c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "caplume");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeout_seconds);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.timeout_seconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Lets libcurl stop early when the server announces the size; write_body covers replies whose
    // length is not known beforehand.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    CURLcode code = curl_easy_perform(c);
    // Comes before the general error check, because a stop in write_body surfaces as
    // CURLE_WRITE_ERROR, whose text would hide the real reason.
    if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        reply.error = "larger than " + std::to_string(request.max_bytes) + " bytes";
        return reply;
    }
    if (code != CURLE_OK) {
        reply.error = error[0] ? error : curl_easy_strerror(code);
        return reply;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        reply.error = "HTTP status " + std::to_string(status);
        return reply;
    }
    reply.ok = true;
    reply.body = std::move(sink.body);
    return reply;
}

}  // namespace caplume::profiles
