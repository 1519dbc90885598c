#pragma once
// Blocks that profiles of several API versions share. A requirement one
// profile of a newer version adds must not land in such a block: the older
// profiles would then be asked for structures and values their version
// does not have. It goes into `<block>_vulkan<major><minor>` instead, which
// the newer profile lists right after the shared block.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/vk_version.h"
#include "model/vulkan_object.h"
#include "transform/document_access.h"

namespace caplume::transform {

// Whether another profile of the document, of an older version, lists the
// block. The answers are kept per document until block_lists_changed(),
// which a transform calls when it starts and whenever it changes a list.
bool shared_with_older(const Json& document, const std::string& profile, const std::string& block,
                       model::VK_VERSION version);
// The blocks of `blocks` that another profile of an older version lists.
std::vector<std::string> shared_with_older(const Json& document, const std::string& profile,
                                           const std::vector<std::string>& blocks, model::VK_VERSION version);

void block_lists_changed();

// The name of the block that takes a profile's additions to `block` at
// `version`.
std::string version_block_name(const std::string& block, model::VK_VERSION version);

// Lists `added` right after the entry that names `after` (directly or as an
// alternative), unless the list already names it.
void list_after(Json& list, const std::string& after, const std::string& added);

// Makes sure the profile's version block of `shared` exists (placed right
// after `shared` among the document's blocks) and is listed right after
// `shared` in the profile's list. An existing block the profile does not
// list must already hold `content`, else the generated name collides (a
// base::Error). Returns the block.
Json& claim_version_block(Json& document, const std::string& profile, const std::string& shared,
                          model::VK_VERSION version, const Json& content);

// Merges `source` into a version block: properties by the registry's limit
// type (the stronger value stays), everything else as a deep merge.
void merge_into_version_block(const model::VulkanObject& vk, Json& block, const Json& source);

// What `after` holds that `before` does not: members added, or whose value
// changed (objects compared member by member).
Json added_members(const Json& before, const Json& after);

// Watches, for one profile, the blocks it shares with profiles of an older
// version while a transform writes into them as the profile's own. Settling
// moves what was added to each into its version block and gives the shared
// block back its content; members the transform removed stay removed (a
// removal, such as an extension turned into alternatives, is made for every
// profile that lists the block).
class VersionBlocks {
  public:
    VersionBlocks(const model::VulkanObject& vk, Json& document, std::string profile,
                  model::VK_VERSION version);
    void settle();
    bool empty() const { return shared_.empty(); }

  private:
    const model::VulkanObject& vk_;
    Json& document_;
    std::string profile_;
    model::VK_VERSION version_;
    std::vector<std::pair<std::string, Json>> shared_;  // block name, content before
};

}  // namespace caplume::transform
