// Compiles a pattern twice up front, then runs the compiled forms over text and copies the
// resulting offsets into RegexMatch objects. Matching goes through run; find_all repeats it along
// the subject, and both sub overloads rebuild text from what find_all returns. A RegexMatch keeps
// a view of the subject and not a copy, so the subject must outlive it. The code unit width has to
// be defined before pcre2.h is included, because it selects the 8-bit functions behind the
// unsuffixed names.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/regex.h"

#include <pcre2.h>

#include "base/error.h"

namespace caplume::base {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    pcre2_code* anchored_full = nullptr;  // "(?:pattern)\z" for fullmatch
    ~Impl() {
        if (code) pcre2_code_free(code);
        if (anchored_full) pcre2_code_free(anchored_full);
    }
};

namespace {
pcre2_code* compile(const std::string& pattern, bool ignore_case) {
    int err = 0;
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_UTF | (ignore_case ? PCRE2_CASELESS : 0);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &err, &offset, nullptr);
    if (!code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw Error("invalid regular expression '" + pattern + "': " + reinterpret_cast<char*>(buf));
    }
    // The result is ignored on purpose: the compiled code stays usable either way.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter when JIT is unavailable
    return code;
}
}  // namespace

Regex::Regex(std::string_view pattern, bool ignore_case)
    : pattern_(pattern), impl_(std::make_unique<Impl>()) {
    impl_->code = compile(pattern_, ignore_case);
    // The non-capturing group makes \z apply to the whole pattern ("a|b" becomes "(?:a|b)\z", not
    // "a|b\z") and leaves group numbers unchanged. If this second compile throws, impl_ is already
    // built and its destructor frees the first code.
    impl_->anchored_full = compile("(?:" + pattern_ + ")\\z", ignore_case);
}
// Defaulted here because unique_ptr needs the complete Impl to delete it. A moved-from Regex has a
// null impl_ and must not be matched with.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::run(std::string_view subject, size_t pos, unsigned options) const {
    pcre2_code* code = impl_->code;
    if (options & 0x80000000u) {
        code = impl_->anchored_full;
        options &= ~0x80000000u;
    }
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    // A subject that is not valid UTF-8 makes pcre2_match fail: no match.
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), pos, options, md,
                         nullptr);
    if (rc < 0) {
        pcre2_match_data_free(md);
        return std::nullopt;
    }
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    // The offsets live inside md, so they are copied into spans_ before md is freed.
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    RegexMatch m;
    m.subject_ = subject;
    m.spans_.resize(count + 1, {std::string_view::npos, std::string_view::npos});
    // rc is one more than the highest group that was set. For "(a)|(b)" on "a" it is 2, so group 2
    // keeps its npos pair; on "b" it is 3 and group 1 is skipped as PCRE2_UNSET.
    for (uint32_t i = 0; i <= count && i < static_cast<uint32_t>(rc); ++i) {
        if (ov[2 * i] != PCRE2_UNSET) m.spans_[i] = {ov[2 * i], ov[2 * i + 1]};
    }
    pcre2_match_data_free(md);
    return m;
}

std::optional<RegexMatch> Regex::match(std::string_view subject, size_t pos) const {
    return run(subject, pos, PCRE2_ANCHORED);
}
std::optional<RegexMatch> Regex::search(std::string_view subject, size_t pos) const {
    return run(subject, pos, 0);
}
std::optional<RegexMatch> Regex::fullmatch(std::string_view subject) const {
    return run(subject, 0, PCRE2_ANCHORED | 0x80000000u);
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
    std::vector<RegexMatch> out;
    size_t pos = 0;
    while (pos <= subject.size()) {
        auto m = run(subject, pos, 0);
        if (!m) break;
        size_t s = m->start(), e = m->end();
        out.push_back(std::move(*m));
        // An empty match moves on by one, otherwise the same position would match forever. "a*" on
        // "ba" gives (0,0), (1,2) and (2,2); then pos is 3 and the loop ends.
        pos = e > s ? e : e + 1;
    }
    return out;
}

std::string Regex::sub(std::string_view subject,
                       const std::function<std::string(const RegexMatch&)>& replacement) const {
    std::string out;
    size_t last = 0;
    for (const auto& m : find_all(subject)) {
        out.append(subject.substr(last, m.start() - last));
        out += replacement(m);
        // The next copied gap starts where this match ended. Replacing "a*" by "x" in "ba" gives
        // "xbxx".
        last = m.end();
    }
    out.append(subject.substr(last));
    return out;
}

std::string Regex::sub(std::string_view subject, std::string_view literal) const {
    return sub(subject, [&](const RegexMatch&) { return std::string(literal); });
}

std::string_view RegexMatch::group(size_t i) const {
    if (i >= spans_.size() || spans_[i].first == std::string_view::npos) return {};
    return subject_.substr(spans_[i].first, spans_[i].second - spans_[i].first);
}
bool RegexMatch::has_group(size_t i) const {
    return i < spans_.size() && spans_[i].first != std::string_view::npos;
}
size_t RegexMatch::start(size_t i) const {
    return i < spans_.size() ? spans_[i].first : std::string_view::npos;
}
size_t RegexMatch::end(size_t i) const {
    return i < spans_.size() ? spans_[i].second : std::string_view::npos;
}

}  // namespace caplume::base
