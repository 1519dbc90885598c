#pragma once
// The profiles JSON schema (draft-07) of one registry version: which
// capability blocks, structures, members and value forms a profile file may
// hold. Built from the object model in one pass; definitions appear in the
// order they are completed (a structure after the types of its members).
#include <string>
#include <vector>

#include "base/command.h"
#include "base/json_writer.h"
#include "base/output_set.h"
#include "model/vulkan_object.h"

namespace caplume::schema {

using base::Json;

class VulkanProfilesSchemaGenerator2 {
  public:
    // Builds the whole schema at once.
    explicit VulkanProfilesSchemaGenerator2(const model::VulkanObject& vk);

    const Json& schema() const { return schema_; }

    // Stages the schema for `path` in the pretty style without a final line
    // feed.
    void generate(const std::string& path, base::OutputSet& outputs) const;

  private:
    class Builder;
    Json schema_;
};

// Generation side of the `schema` command: builds the model for `api` from
// `registry` (the shipped registry when empty) with video support and
// writes the schema to `output`.
void main_schema_generate(const std::string& api, const std::string& registry, const std::string& output);

// The `schema` command on parsed settings: an upgrade when `input` is given,
// else a generation. And the command's declaration.
void main_schema(const base::Options& options);
base::CommandSpec schema_command();

}  // namespace caplume::schema
