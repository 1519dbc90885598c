#pragma once
// A folder of profile files for benchmarks: `copies` renamed copies of each
// example file, so commands meet many files and many distinct profiles.
#include <string>

#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/temp_dir.h"
#include "base/text.h"

namespace bench {

// A copy of an example document whose profiles (and the links between them)
// carry the suffix `_<n>`.
inline caplume::base::Json renamed_profiles(const caplume::base::Json& doc, int n) {
    using caplume::base::Json;
    const std::string suffix = "_" + std::to_string(n);
    Json out = doc;
    Json profiles = Json::object();
    for (auto it = doc["profiles"].begin(); it != doc["profiles"].end(); ++it) {
        Json entry = it.value();
        for (const char* links : {"profiles", "fallback"})
            if (entry.contains(links))
                for (Json& name : entry[links]) name = name.get<std::string>() + suffix;
        profiles[it.key() + suffix] = std::move(entry);
    }
    out["profiles"] = std::move(profiles);
    return out;
}

struct ExampleCopies {
    size_t files = 0;
    size_t profiles = 0;
};

// Writes `<stem>_<i>.json` for i < copies of every example file into `dir`.
inline ExampleCopies write_example_copies(const caplume::base::TempDir& dir, int copies) {
    const std::string examples = std::string(CAPLUME_SOURCE_DIR) + "/examples";
    ExampleCopies written;
    for (const auto& entry : caplume::base::list_directory(examples)) {
        std::string name = entry.string();
        if (!caplume::base::ends_with(name, ".json")) continue;
        caplume::base::Json doc = caplume::base::parse_json(caplume::base::read_file(examples + "/" + name));
        std::string stem = name.substr(0, name.size() - 5);
        for (int i = 0; i < copies; ++i) {
            dir.write(stem + "_" + std::to_string(i) + ".json",
                      caplume::base::write_json(renamed_profiles(doc, i)) + "\n");
            ++written.files;
            written.profiles += doc["profiles"].size();
        }
    }
    return written;
}

}  // namespace bench
