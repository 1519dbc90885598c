#pragma once
// The value rule over whole profile documents: every value a capability
// block states (extension versions, feature and property members, format,
// queue-family and video structures) is held against its registry member by
// member_value_problem, the same rule the code generators apply. validate,
// check, combine, extract and transform all refuse what it refuses, with one
// message naming the file, profile, block, structure and member:
//
//   'VP_A.json', profile 'VP_A_b', block 'b', structure 'VkPhysicalDeviceProperties',
//   member 'limits.maxImageDimension2D': "8192" is not a value of the member:
//   expected an integer of type uint32_t
//
// Names the registry does not know (structures, members, extensions,
// formats) are not values: the commands report them in their own ways.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "model/vulkan_object.h"
#include "profiles/member_values.h"
#include "profiles/profile_files.h"

namespace caplume::profiles {

// One value that breaks the rule. file, profile and block are filled by the
// document walk (profile is empty when no profile lists the block).
struct ValueProblem {
    std::string file;
    std::string profile;
    std::string block;
    std::string section;    // extensions, features, properties, formats, ...
    std::string place;      // the format, queue family or video profile, within its section
    std::string structure;  // "" for the section (or place) itself
    std::string member;     // a dotted path below the structure, or the extension name
    Json value;
    std::string problem;
    bool operator==(const ValueProblem&) const = default;
};

// The one text of a problem (without "ERROR: ").
std::string value_problem_message(const ValueProblem& problem);

// The problems of one capability block, in document order.
std::vector<ValueProblem> block_value_problems(const ValueTypes& types, const Json& block);

// The problems of the blocks of a document map. With `profiles`, only the
// blocks that those profiles and the profiles they require (at any depth)
// list; without, every block of every document.
std::vector<ValueProblem> document_value_problems(const ValueTypes& types, const DocumentMap& map,
                                                  const std::vector<std::string>* profiles = nullptr);

// Throws base::Error with the message of the first problem (and how many
// more there are) when there is any.
void check_document_values(const ValueTypes& types, const DocumentMap& map,
                           const std::vector<std::string>* profiles = nullptr);

// The object model's answers to the value rule.
class ModelValueTypes : public ValueTypes {
  public:
    explicit ModelValueTypes(const model::VulkanObject& vk);
    ~ModelValueTypes() override;
    const std::vector<std::string>* enumerants(std::string_view type) const override;
    const std::vector<std::string>* flag_bits(std::string_view type) const override;
    bool is_structure(std::string_view type) const override;
    const StructureShape* structure(std::string_view name) const override;

  private:
    struct Cache;
    const model::VulkanObject& vk_;
    std::unique_ptr<Cache> cache_;
};

}  // namespace caplume::profiles
