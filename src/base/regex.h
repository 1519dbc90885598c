#pragma once
// A small wrapper over PCRE2 (JIT-compiled) with Python `re` semantics:
// `match` anchors at the start, `search` finds anywhere, `fullmatch` needs
// the whole text; `$` also matches before a final line feed.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::base {

class RegexMatch {
  public:
    // Group 0 is the whole match. An unset group gives an empty view and
    // `has_group` false.
    std::string_view group(size_t i = 0) const;
    bool has_group(size_t i) const;
    size_t start(size_t i = 0) const;
    size_t end(size_t i = 0) const;
    size_t group_count() const { return spans_.empty() ? 0 : spans_.size() - 1; }

  private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::pair<size_t, size_t>> spans_;  // npos,npos when unset
};

class Regex {
  public:
    explicit Regex(std::string_view pattern, bool ignore_case = false);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    std::optional<RegexMatch> match(std::string_view subject, size_t pos = 0) const;
    std::optional<RegexMatch> search(std::string_view subject, size_t pos = 0) const;
    std::optional<RegexMatch> fullmatch(std::string_view subject) const;
    // Every non-overlapping match, left to right.
    std::vector<RegexMatch> find_all(std::string_view subject) const;
    // Replaces every match by what `replacement` returns for it.
    std::string sub(std::string_view subject,
                    const std::function<std::string(const RegexMatch&)>& replacement) const;
    std::string sub(std::string_view subject, std::string_view literal) const;

    const std::string& pattern() const { return pattern_; }

  private:
    std::optional<RegexMatch> run(std::string_view subject, size_t pos, unsigned options) const;
    struct Impl;
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace caplume::base
