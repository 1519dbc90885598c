#pragma once
// Reading the registry files, shared by the object model (registry.h and
// src/model) and the generators' registry (src/gen/vulkan_registry.h): where
// the files are (the installed registry, the video.xml read with a vk.xml),
// how they are parsed and what a loading failure says, and the API filter
// that both apply before reading anything.
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace caplume::registry {

// Where the vk.xml shipped with the program may be, in order: beside it in a
// build tree (<program dir>/share/caplume/registry/vk.xml), then in an
// installed tree (<program dir>/../share/caplume/registry/vk.xml).
std::vector<std::filesystem::path> installed_registry_candidates(const std::filesystem::path& program_dir);
// The first of those candidates (for the running program) that exists, else
// the first.
std::filesystem::path installed_registry_path();

// The registry file a command reads: the alternative when given (it must be
// an existing file), else the installed one (`installed` when given, for
// tests; else the first existing candidate). Throws base::Error when the
// file is not there.
std::string resolve_registry_path(const std::optional<std::string>& alternative_xml,
                                  const std::optional<std::filesystem::path>& installed = std::nullopt);

// The video.xml read with a registry: the file named video.xml in the
// registry file's directory, whatever the registry file is called
// ("regs/vk.xml" -> "regs/video.xml", "my_vk.xml" -> "video.xml",
// "vk.xml.d/vk.xml" -> "vk.xml.d/video.xml").
std::string video_registry_path(std::string_view registry_path);

// Parses a registry file (vk.xml or video.xml; `what` is "registry" or
// "video registry" and names it in messages) with kParseOptions. Throws
// base::Error, status 1, when the file does not exist, is not a regular file
// (a directory, a FIFO or a device would be read forever or not at all), is
// not well-formed XML ("Cannot parse registry <path>: <reason> at offset
// <n>"), or has no <registry> root element.
std::unique_ptr<pugi::xml_document> load_registry_document(const std::string& path,
                                                           std::string_view what = "registry");
// The same for registry text held in memory (tests, fuzz targets).
std::unique_ptr<pugi::xml_document> parse_registry_text(std::string_view text,
                                                        std::string_view what = "registry");

// Name list matching: false for an absent name, true for an absent list,
// else whether the name is one of the comma-separated entries (untrimmed).
bool apiNameMatch(std::optional<std::string_view> name, std::optional<std::string_view> supported);

// Removes, with their content, every element at any depth whose `api`
// attribute does not list `apiName` (an empty `api` lists nothing). Works
// without recursion, so no nesting depth can exhaust the stack.
void stripNonmatchingAPIs(pugi::xml_node root, std::string_view apiName);

}  // namespace caplume::registry
