// Parse + index + full requirement walk of the real vk.xml with the object
// builder's options and a generator that only counts, beside the two
// anchors measured in the same run: a bare pugixml parse and Python's
// ElementTree parse of the same file.
#include <cstdio>
#include <memory>

#include "bench_util.h"
#include "registry/conventions.h"
#include "registry/output_generator.h"
#include "registry/registry.h"
#include "registry/xml_util.h"

namespace {

using namespace caplume::registry;

class CountingGenerator : public OutputGenerator {
  public:
    CountingGenerator() : OutputGenerator(nullptr, nullptr, nullptr) {}
    void genType(TypeInfo&, std::string_view, OptName) override { ++types; }
    void genGroup(GroupInfo&, std::string_view, OptName) override { ++groups; }
    void genEnum(EnumInfo&, std::string_view, OptName) override { ++enums; }
    void genCmd(CmdInfo&, std::string_view, OptName) override { ++cmds; }
    long types = 0, groups = 0, enums = 0, cmds = 0;
};

// The options the object model builder uses: every version and every
// extension supported by "vulkan", all emitted, nothing removed.
void builder_options(GeneratorOptions& o) {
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

long run_once(const std::string& path) {
    CountingGenerator gen;
    GeneratorOptions opts;
    builder_options(opts);
    Registry reg(&gen, &opts);
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_file(path.c_str(), kParseOptions);
    reg.loadElementTree(std::move(doc));
    reg.apiGen();
    return gen.types + gen.groups + gen.cmds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path = argc > 1 ? argv[1] : CAPLUME_REAL_REGISTRY;
    const int runs = 10;
    long items = run_once(path);  // warm-up, and a check that the walk emits
    double walk = bench::median_ms(runs, [&] { items = run_once(path); });
    double bare = bench::pugixml_parse_ms(path, runs);
    double etree = bench::python_etree_parse_ms(path, runs);
    bench::print_figure("registry_walk", "parse_index_walk_ms", walk);
    bench::print_figure("registry_walk", "bare_pugixml_parse_ms", bare);
    bench::print_figure("registry_walk", "python_etree_parse_ms", etree);
    bench::print_figure("registry_walk", "ratio_to_bare_parse", bare > 0 ? walk / bare : -1);
    bench::print_figure("registry_walk", "ratio_to_etree_parse", etree > 0 ? walk / etree : -1);
    bench::print_figure("registry_walk", "emitted_items", static_cast<double>(items));
    bench::print_figure("registry_walk", "peak_rss_mb", bench::peak_rss_mb());
    return 0;
}
