#pragma once
// Fixed text blocks of the generators. Each generator keeps its blocks as
// files under src/gen/<generator>/templates/ (so a reader sees the emitted
// code as code); the build embeds every file of such a folder into the
// generator's library (CMake function caplume_embed_templates), which then
// has a generated function `const TemplateSet& <set>_templates()`, declared
// in the generated header "<set>_templates.h". A template is found by its
// path below the templates folder, for example
// `library_templates().get("header/begin.hpp")`.
#include <span>
#include <string_view>

namespace caplume::gen {

struct Template {
    std::string_view name;  // path below the templates folder, for messages
    std::string_view text;
};

class TemplateSet {
  public:
    constexpr TemplateSet(std::string_view folder, std::span<const Template> items)
        : folder_(folder), items_(items) {}

    // The template of that name; an unknown name is a programming error
    // (std::logic_error listing the names the set has).
    const Template& get(std::string_view name) const;
    const Template* find(std::string_view name) const;
    std::span<const Template> all() const { return items_; }
    std::string_view folder() const { return folder_; }

  private:
    std::string_view folder_;
    std::span<const Template> items_;
};

}  // namespace caplume::gen
