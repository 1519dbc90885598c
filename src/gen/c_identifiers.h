#pragma once
// Unique C/C++ identifiers for generated code. Names made from outside text
// (profile names, test names) must not collide with each other nor with the
// names the generated code itself uses, and a generator that puts no prefix
// of its own before them must not take names reserved to the compiler.
//
//   CIdentifierAllocator ids("the library", {"vpGetProfiles"});
//   ids.claim("VP_a_b", "profile \"VP_a-b\"", "macro");  -> VP_a_b
//   ids.claim("VP_a_b", "profile \"VP_a.b\"", "macro");  -> throws: both map to the macro 'VP_a_b'
//   ids.unique("my test");                               -> my_test, then my_test_2
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "gen/c_text.h"

namespace caplume::gen {

class CIdentifierAllocator {
  public:
    // `owner` names the generated code in messages ("the library");
    // `ownNames` are the names it uses itself.
    CIdentifierAllocator(std::string owner, std::set<std::string, std::less<>> ownNames,
                         bool allowReserved = true);

    // Takes `identifier` (which must be a valid name) for `source`, the
    // text it was made from as shown in messages. Throws base::Error when the
    // name is the generated code's own, reserved to the compiler, or already
    // taken by another source; `kind` names what the identifier is ("macro").
    CIdentifier claim(std::string_view identifier, std::string_view source, std::string_view kind);
    // A name made from any text (c_identifier_from) that no one has taken:
    // the mapped name, or the mapped name with the first free suffix _2, _3...
    CIdentifier unique(std::string_view text);

    bool taken(std::string_view identifier) const;

  private:
    std::string owner_;
    std::set<std::string, std::less<>> own_;
    bool allowReserved_;
    std::map<std::string, std::string, std::less<>> taken_;  // identifier -> source
};

// Every identifier that a set of template texts spells (the fixed code's
// own names), for CIdentifierAllocator's `ownNames`.
template <class Templates>
std::set<std::string, std::less<>> identifiers_in(const Templates& templates) {
    std::set<std::string, std::less<>> out;
    for (const auto& t : templates) {
        std::string_view s = t.text;
        for (size_t i = 0; i < s.size();) {
            if (!is_c_identifier_char(s[i])) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < s.size() && is_c_identifier_char(s[j])) ++j;
            // A run that starts with a digit is a number, not a name.
            if (s[i] < '0' || s[i] > '9') out.emplace(s.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

}  // namespace caplume::gen
