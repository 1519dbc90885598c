#pragma once
// Helpers shared by the registry tests: a generator that records every
// callback as a line of text, and options like the object builder's.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "registry/conventions.h"
#include "registry/output_generator.h"
#include "registry/registry.h"

namespace caplume::registry::testing {

class RecordingGenerator : public OutputGenerator {
  public:
    explicit RecordingGenerator(std::ostream* warn = nullptr) : OutputGenerator(nullptr, warn, nullptr) {}

    void beginFeature(pugi::xml_node interface, bool emit_feature) override {
        OutputGenerator::beginFeature(interface, emit_feature);
        events.push_back("begin " + std::string(featureName.value_or(std::string_view())));
    }
    void endFeature() override {
        events.push_back("end");
        OutputGenerator::endFeature();
    }
    void genType(TypeInfo& info, std::string_view name, OptName alias) override {
        OutputGenerator::genType(info, name, alias);
        record("type", name, alias);
    }
    void genGroup(GroupInfo& info, std::string_view name, OptName alias) override {
        OutputGenerator::genGroup(info, name, alias);
        record("group", name, alias);
    }
    void genEnum(EnumInfo& info, std::string_view name, OptName alias) override {
        OutputGenerator::genEnum(info, name, alias);
        record("enum", name, alias);
    }
    void genCmd(CmdInfo& info, std::string_view name, OptName alias) override {
        OutputGenerator::genCmd(info, name, alias);
        record("cmd", name, alias);
    }
    void genSpirv(SpirvInfo&, std::string_view name, OptName) override {
        events.push_back("spirv " + std::string(name));
    }
    void genFormat(FormatInfo&, std::string_view name, OptName) override {
        events.push_back("format " + std::string(name));
    }
    void genSyncStage(SyncStageInfo& i) override { events.push_back("syncstage " + std::string(i.name)); }
    void genSyncAccess(SyncAccessInfo& i) override { events.push_back("syncaccess " + std::string(i.name)); }
    void genSyncPipeline(SyncPipelineInfo& i) override {
        events.push_back("syncpipeline " + std::string(i.name));
    }

    // Index of the first event equal to `e`, or -1.
    int index_of(const std::string& e) const {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == e) return static_cast<int>(i);
        return -1;
    }
    // The feature bracket an event falls in ("" outside any).
    std::string feature_of(const std::string& e) const {
        std::string current;
        for (const auto& ev : events) {
            if (ev.rfind("begin ", 0) == 0)
                current = ev.substr(6);
            else if (ev == "end")
                current.clear();
            else if (ev == e)
                return current;
        }
        return "?";
    }

    std::vector<std::string> events;

  private:
    void record(const char* kind, std::string_view name, OptName alias) {
        std::string e = std::string(kind) + " " + std::string(name);
        if (alias) e += " -> " + std::string(*alias);
        events.push_back(std::move(e));
    }
};

// The object builder's options: every version and every extension that
// supports "vulkan", all emitted, nothing added or removed.
inline void builderOptions(GeneratorOptions& o) {
    o.conventions = makeConventions("vulkan");
    o.apiname = "vulkan";
    o.defaultExtensions = "vulkan";
    o.emitExtensions = ".*";
    o.emitSpirv = ".*";
    o.emitFormats = ".*";
    o.apicall = "VKAPI_ATTR ";
    o.apientry = "VKAPI_CALL ";
    o.apientryp = "VKAPI_PTR *";
    o.alignFuncParam = 48;
}

// A registry over XML text with a recording generator whose warnings are
// captured in `warnings`.
struct Fixture {
    std::ostringstream warnings;
    RecordingGenerator gen{&warnings};
    GeneratorOptions opts;
    std::unique_ptr<Registry> reg;

    explicit Fixture(std::string_view xml, void (*configure)(GeneratorOptions&) = builderOptions) {
        configure(opts);
        reg = std::make_unique<Registry>(&gen, &opts);
        reg->loadText(xml);
    }
    void run() { reg->apiGen(); }
};

}  // namespace caplume::registry::testing
