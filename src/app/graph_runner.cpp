#include "app/graph_runner.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <unordered_map>

#include "app/command_table.h"
#include "app/front_end.h"
#include "base/error.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_schema.h"
#include "base/logging.h"
#include "base/output_set.h"
#include "base/schema_base_url.h"
#include "base/text.h"
#include "model/object_builder.h"
#include "profiles/profile_combine.h"
#include "profiles/profile_files.h"

namespace caplume::app {

namespace {

const std::vector<std::string> kNodeCommands = {"schema",  "transform", "combine", "validate",
                                                "library", "doc",       "extract", "min-api-version",
                                                "summary", "layer",     "tests",   "check"};

// Settings the graph itself decides for every step.
const std::set<std::string> kGraphOwnedSettings = {"registry", "verbose", "quiet", "log", "schema_base_url"};

// The settings a batch combine node reads.
const std::set<std::string> kBatchSettings = {"output",       "mode",    "format",  "api",
                                              "contributors", "history", "profiles"};

// Commands whose drivers build the registry model.
const std::set<std::string> kModelCommands = {"validate", "schema", "transform", "combine",
                                              "min-api-version"};

Json build_graph_schema() {
    auto string_type = [] { return Json::object({{"type", "string"}}); };
    Json commands = Json::array();
    for (const auto& c : kNodeCommands) commands.push_back(c);
    Json node = Json::object();
    node["type"] = "object";
    node["additionalProperties"] = false;
    node["required"] = Json::array({"id", "command", "args"});
    node["properties"] = Json::object({
        {"id", string_type()},
        {"description", string_type()},
        {"depends_on", Json::object({{"type", "array"}, {"items", string_type()}})},
        {"command", Json::object({{"type", "string"}, {"enum", commands}})},
        {"args", Json::object({{"type", "object"}})},
    });
    Json schema = Json::object();
    schema["$schema"] = base::kDraft07SchemaUri;
    schema["$id"] = base::schema_base_url() + "vulkan/profiles-graph.json#";
    schema["title"] = "Vulkan Profiles Operation Graph Schema";
    schema["description"] = "Schema for caplume execution graph files.";
    schema["type"] = "object";
    schema["additionalProperties"] = false;
    schema["required"] = Json::array({"nodes"});
    schema["properties"] = Json::object({
        {"$schema", string_type()},
        {"variables", Json::object({{"type", "object"}, {"additionalProperties", string_type()}})},
        {"nodes",
         Json::object({{"type", "array"}, {"items", Json::object({{"$ref", "#/definitions/node"}})}})},
    });
    schema["definitions"] = Json::object({{"node", node}});
    return schema;
}

// Compiled once: the base URL in its `$id` plays no part in validation.
const base::JsonSchema& compiled_graph_schema() {
    static const base::JsonSchema schema = base::JsonSchema::compile(build_graph_schema());
    return schema;
}

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Calls `on_reference(reference, whole)` for each `${NAME}` and `$ID.ATTR`
// of `text` and `on_text(piece)` for the text between them.
template <class OnReference, class OnText>
void scan_references(const std::string& text, OnReference on_reference, OnText on_text) {
    size_t i = 0, plain = 0;
    const size_t n = text.size();
    while (i < n) {
        if (text[i] != '$') {
            ++i;
            continue;
        }
        size_t end = std::string::npos;
        std::string reference;
        if (i + 1 < n && text[i + 1] == '{') {
            size_t close = text.find('}', i + 2);
            if (close != std::string::npos) {
                reference = text.substr(i + 2, close - i - 2);
                end = close + 1;
            }
        } else {
            size_t j = i + 1;
            while (j < n && is_word_char(text[j])) ++j;
            if (j > i + 1 && j < n && text[j] == '.') {
                size_t k = j + 1;
                while (k < n && is_word_char(text[k])) ++k;
                if (k > j + 1) {
                    reference = text.substr(i + 1, k - i - 1);
                    end = k;
                }
            }
        }
        if (end == std::string::npos) {
            ++i;
            continue;
        }
        on_text(std::string_view(text).substr(plain, i - plain));
        on_reference(reference, std::string_view(text).substr(i, end - i));
        i = plain = end;
    }
    on_text(std::string_view(text).substr(plain));
}

// Every string inside a value, keys left out.
template <class F>
void for_each_string(const Json& value, F f) {
    if (value.is_string()) {
        f(value.get_ref<const std::string&>());
    } else if (value.is_array() || value.is_object()) {
        for (const auto& v : value) for_each_string(v, f);
    }
}

std::string value_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    return base::write_json_compact(v);
}

// The node `ID` of a reference "ID.ATTR" (exactly one dot), or "".
std::string referenced_node(const std::string& reference) {
    size_t dot = reference.find('.');
    if (dot == std::string::npos || reference.find('.', dot + 1) != std::string::npos) return "";
    return reference.substr(0, dot);
}

const Json* member_of(const Json& object, const std::string& key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A combine node whose `profiles` is set (null leaves it out, as for any
// option) combines several profiles into one document.
bool is_batch(const std::string& command, const Json& args) {
    const Json* profiles = member_of(args, "profiles");
    return command == "combine" && profiles && !profiles->is_null();
}

struct Node {
    std::string id;
    std::string command;
    std::string description;
    std::vector<std::string> depends_on;
    Json args;
};

// Node keys must name an option of the command exactly (hyphens or
// underscores): the argument list must not depend on the parser's prefix
// matching, and the graph must not set what it decides itself.
void check_node_keys(const Node& node) {
    const base::CommandSpec* command = find_command(node.command);
    bool batch = is_batch(node.command, node.args);
    std::set<std::string> seen;
    for (auto it = node.args.begin(); it != node.args.end(); ++it) {
        const std::string& key = it.key();
        std::string setting = base::replace_all(key, "-", "_");
        if (!batch && setting == "profiles" && it->is_null()) continue;
        std::string where = "Node '" + node.id + "': ";
        if (kGraphOwnedSettings.count(setting))
            throw base::Error(where + "'" + key +
                              "' is set by the graph for every step and cannot be a node setting");
        if (!seen.insert(setting).second) throw base::Error(where + "'" + key + "' is given twice");
        if (batch) {
            if (!kBatchSettings.count(setting))
                throw base::Error(
                    where + "'" + key + "' is not a setting of a batch combine node (" +
                    base::join(std::vector<std::string>(kBatchSettings.begin(), kBatchSettings.end()), ", ") +
                    ")");
        } else if (!command || !command->find_setting(setting)) {
            throw base::Error(where + "'" + key + "' is not an option of the '" + node.command + "' command");
        }
    }
}

// Values become argument words: none may read as an option.
void check_node_values(const std::string& id, const Json& options) {
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string& key = it.key();
        if (key == "profiles") continue;
        std::string where = "Node '" + id + "': the value of '" + key + "'";
        bool json_text = (key == "contributors" || key == "history") && (it->is_object() || it->is_array());
        if (json_text) continue;
        if (it->is_object()) throw base::Error(where + " is an object");
        auto check = [&](const Json& v) {
            std::string text = value_text(v);
            if (!text.empty() && text[0] == '-')
                throw base::Error(where + " begins with '-', which would read as an option: '" + text + "'");
        };
        if (it->is_array())
            for (const auto& e : *it) check(e);
        else if (!it->is_boolean() && !it->is_null())
            check(*it);
    }
}

// Everything a batch combine node needs, checked before any step runs.
void check_batch_node(const std::string& id, const Json& options) {
    std::string where = "Batch combine node '" + id + "'";
    const Json* output = member_of(options, "output");
    if (!output || !output->is_string() || output->get_ref<const std::string&>().empty())
        throw base::Error(where + " requires an 'output' file");
    if (const Json* mode = member_of(options, "mode")) {
        auto m = mode->is_string() ? profiles::parse_combine_mode(mode->get_ref<const std::string&>())
                                   : std::nullopt;
        if (!m || *m == profiles::CombineMode::Difference)
            throw base::Error(where + ": 'mode' must be intersection or union, not " +
                              base::write_json_compact(*mode));
    }
    if (const Json* format = member_of(options, "format");
        format && (!format->is_string() || !base::parse_output_format(format->get_ref<const std::string&>())))
        throw base::Error(where + ": 'format' must be pretty or flatten, not " +
                          base::write_json_compact(*format));
    if (const Json* api = member_of(options, "api"); api && !(api->is_string() && *api == "vulkan"))
        throw base::Error(where + ": 'api' must be vulkan, not " + base::write_json_compact(*api));
    if (const Json* c = member_of(options, "contributors"); c && !c->is_object())
        throw base::Error(where + ": 'contributors' must be an object");
    if (const Json* h = member_of(options, "history"); h && !h->is_array())
        throw base::Error(where + ": 'history' must be a list");
    const Json* entries = member_of(options, "profiles");
    if (!entries || !entries->is_object()) throw base::Error(where + ": 'profiles' must be an object");
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        std::string entry_where = where + ", profile '" + it.key() + "'";
        const Json* input = member_of(*it, "input");
        if (!input || !input->is_string() || input->get_ref<const std::string&>().empty())
            throw base::Error(entry_where + ": 'input' must name a profile file or directory");
        profiles::CombineConfig scratch;
        scratch.apply_json_value(it.key(), *it, entry_where);
    }
}

std::vector<Node> read_nodes(const Json& graph, const std::string& label) {
    std::vector<Node> nodes;
    std::unordered_map<std::string, size_t> index;
    for (const auto& n : graph.at("nodes")) {
        Node node;
        node.id = n.at("id").get<std::string>();
        node.command = n.at("command").get<std::string>();
        if (const Json* d = member_of(n, "description")) node.description = d->get<std::string>();
        if (const Json* d = member_of(n, "depends_on"))
            for (const auto& dep : *d) node.depends_on.push_back(dep.get<std::string>());
        node.args = n.at("args");
        if (!index.emplace(node.id, nodes.size()).second)
            throw base::Error("Graph execution file '" + label + "' has more than one node with the id '" +
                              node.id + "'");
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Kahn's algorithm, first in first out, seeded in file order.
std::vector<size_t> run_order(const std::vector<Node>& nodes) {
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i].id, i);
    std::vector<size_t> pending(nodes.size(), 0);
    std::vector<std::vector<size_t>> dependants(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        std::set<size_t> deps;
        for (const auto& d : node.depends_on) {
            auto it = index.find(d);
            if (it == index.end())
                base::log_warning("Node '" + node.id + "' depends on '" + d +
                                  "', which is no node of the graph; the dependency is ignored");
            else
                deps.insert(it->second);
        }
        for_each_string(node.args, [&](const std::string& s) {
            scan_references(
                s,
                [&](const std::string& reference, std::string_view) {
                    auto it = index.find(referenced_node(reference));
                    if (it != index.end() && it->second != i) deps.insert(it->second);
                },
                [](std::string_view) {});
        });
        pending[i] = deps.size();
        for (size_t d : deps) dependants[d].push_back(i);
    }
    std::vector<size_t> order, queue;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (pending[i] == 0) queue.push_back(i);
    for (size_t head = 0; head < queue.size(); ++head) {
        size_t taken = queue[head];
        order.push_back(taken);
        for (size_t d : dependants[taken])
            if (--pending[d] == 0) queue.push_back(d);
    }
    if (order.size() < nodes.size()) {
        // Every node left waits on another node left: following those
        // waits from any of them comes back to a node already seen.
        std::vector<std::vector<size_t>> waits_on(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            for (size_t d : dependants[i])
                if (pending[d] > 0 && pending[i] > 0) waits_on[d].push_back(i);
        size_t at = 0;
        while (pending[at] == 0) ++at;
        std::vector<size_t> walked;
        std::vector<size_t> position(nodes.size(), nodes.size());
        while (position[at] == nodes.size()) {
            position[at] = walked.size();
            walked.push_back(at);
            at = waits_on[at].front();
        }
        std::string cycle;
        for (size_t k = position[at]; k < walked.size(); ++k) cycle += "'" + nodes[walked[k]].id + "' -> ";
        throw base::Error("Cyclic dependency detected in graph execution file: " + cycle + "'" +
                          nodes[at].id + "' (each needs the next to run first)");
    }
    return order;
}

std::string seconds_since(std::chrono::steady_clock::time_point start) {
    return base::format_fixed(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                              2);
}

}  // namespace

Json graph_schema() { return build_graph_schema(); }

namespace {

// References can repeat what earlier nodes resolved to, so text could double
// with every node of a chain; the resolved settings of one node are bounded.
constexpr size_t kMaxResolvedText = size_t{1} << 22;

Json resolve_value(const Json& value, const NodeOutputs& outputs, const Json& variables,
                   const std::function<void(const std::string&)>& unresolved, size_t& remaining) {
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& v : value)
            out.push_back(resolve_value(v, outputs, variables, unresolved, remaining));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            out[it.key()] = resolve_value(*it, outputs, variables, unresolved, remaining);
        return out;
    }
    if (!value.is_string()) return value;
    std::string out;
    auto append = [&](std::string_view text) {
        if (text.size() > remaining)
            throw base::Error("its settings grow beyond " + std::to_string(kMaxResolvedText) +
                              " characters once references are resolved");
        remaining -= text.size();
        out += text;
    };
    scan_references(
        value.get_ref<const std::string&>(),
        [&](const std::string& reference, std::string_view whole) {
            std::string node = referenced_node(reference);
            if (!node.empty()) {
                auto record = outputs.find(node);
                if (record != outputs.end()) {
                    if (const Json* v = member_of(record->second, reference.substr(node.size() + 1))) {
                        append(value_text(*v));
                        return;
                    }
                }
            }
            if (const Json* v = member_of(variables, reference); v && v->is_string()) {
                append(v->get_ref<const std::string&>());
                return;
            }
            append(whole);
            if (unresolved) unresolved(std::string(whole));
        },
        append);
    return out;
}

}  // namespace

Json resolve_variables(const Json& value, const NodeOutputs& outputs, const Json& variables,
                       const std::function<void(const std::string&)>& unresolved) {
    size_t remaining = kMaxResolvedText;
    return resolve_value(value, outputs, variables, unresolved, remaining);
}

std::vector<std::string> build_argv_from_args(const std::string& command, const Json& options) {
    std::vector<std::string> argv = {command};
    for (auto it = options.begin(); it != options.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = *it;
        if (key == "profiles" || v.is_null() || (v.is_boolean() && !v.get<bool>())) continue;
        argv.push_back("--" + base::replace_all(key, "_", "-"));
        if (v.is_boolean()) continue;
        if ((key == "contributors" || key == "history") && (v.is_object() || v.is_array()))
            argv.push_back(base::write_json_compact(v));
        else if (v.is_array())
            for (const auto& e : v) argv.push_back(value_text(e));
        else
            argv.push_back(value_text(v));
    }
    return argv;
}

GraphPlan plan_graph(const Json& graph, const std::string& label, const GraphSettings& settings) {
    if (auto violation = compiled_graph_schema().validate(graph)) {
        std::string at = violation->location();
        throw base::Error("Graph execution file '" + label + "' failed schema validation: " +
                          violation->message + (at.empty() ? "" : " (at " + at + ")"));
    }
    if (!settings.registry.empty() && settings.registry[0] == '-')
        throw base::Error("The registry path '" + settings.registry +
                          "' begins with '-', which would read as an option");
    std::vector<Node> nodes = read_nodes(graph, label);
    for (const Node& node : nodes) check_node_keys(node);
    std::vector<size_t> order = run_order(nodes);

    Json no_variables = Json::object();
    const Json* variables = member_of(graph, "variables");
    if (!variables) variables = &no_variables;
    GraphPlan plan;
    NodeOutputs outputs;
    for (size_t i : order) {
        const Node& node = nodes[i];
        GraphStep step;
        step.id = node.id;
        step.command = node.command;
        step.description = node.description;
        try {
            step.options =
                resolve_variables(node.args, outputs, *variables, [&](const std::string& reference) {
                    base::log_warning("Node '" + node.id + "': reference '" + reference +
                                      "' resolves to nothing; it is passed on unchanged");
                });
        } catch (const base::Error& e) {
            throw base::Error("Node '" + node.id + "': " + e.what());
        }
        if (!settings.registry.empty()) step.options["registry"] = settings.registry;
        if (settings.verbose)
            step.options["verbose"] = true;
        else if (settings.quiet)
            step.options["quiet"] = true;
        if (!settings.schema_base_url.empty()) step.options["schema_base_url"] = settings.schema_base_url;
        check_node_values(node.id, step.options);
        step.batch = is_batch(node.command, node.args);
        if (step.batch)
            check_batch_node(node.id, step.options);
        else
            step.argv = build_argv_from_args(node.command, step.options);
        Json record = step.options;
        const Json* output = member_of(step.options, "output");
        record["output"] = output ? *output : Json("");
        outputs[node.id] = std::move(record);
        plan.steps.push_back(std::move(step));
    }
    return plan;
}

void execute_batch_combine_node(const std::string& node_id, const Json& options) {
    check_batch_node(node_id, options);
    using profiles::CombineMode;
    CombineMode mode = CombineMode::Intersection;
    if (const Json* m = member_of(options, "mode"))
        mode = *profiles::parse_combine_mode(m->get<std::string>());
    base::OutputFormatType format = base::OutputFormatType::pretty;
    if (const Json* f = member_of(options, "format"))
        format = *base::parse_output_format(f->get<std::string>());
    std::string api = "vulkan";
    std::optional<std::string> registry;
    if (const Json* r = member_of(options, "registry"); r && r->is_string()) registry = r->get<std::string>();

    Json contributors = Json::object(), history = Json::array();
    if (const Json* c = member_of(options, "contributors")) contributors = *c;
    if (const Json* h = member_of(options, "history")) history = *h;
    std::vector<profiles::CombineConfig> configs;
    const Json& entries = options.at("profiles");
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        std::string where = "Batch combine node '" + node_id + "', profile '" + it.key() + "'";
        profiles::CombineConfig config(it->at("input").get<std::string>(), {}, std::nullopt, mode, where);
        config.apply_json_value(it.key(), *it, where);
        configs.push_back(std::move(config));
    }
    auto vk = model::initVulkanObject(api, registry);
    Json document = profiles::new_combined_document(std::move(contributors), std::move(history));
    for (const auto& config : configs)
        profiles::VulkanProfilesCombineGenerator(*vk).combine(config, document, mode);
    std::string output = options.at("output").get<std::string>();
    profiles::DocumentMap out;
    out.set(output, std::move(document));
    base::OutputSet outputs;
    profiles::save_profiles_jsons(out, output, format, outputs);
    outputs.commit();
}

void run_graph(const GraphPlan& plan, const std::string& label,
               const std::function<int(const std::vector<std::string>&)>& run_step) {
    const std::string name = std::filesystem::path(label).filename().string();
    const size_t n = plan.steps.size();
    const std::string count = std::to_string(n);
    base::log_info("Executing operation graph '" + name + "' (" + count + " steps)...");
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; ++i) {
        const GraphStep& step = plan.steps[i];
        std::string position = "[" + std::to_string(i + 1) + "/" + count + "]";
        std::string line = position + " Step '" + step.id + "': '" + step.command + "'";
        if (!step.description.empty()) line += " (" + step.description + ")";
        if (const Json* output = member_of(step.options, "output"); output && output->is_string())
            line += " -> '" + output->get<std::string>() + "'";
        base::log_info(line);
        auto step_start = std::chrono::steady_clock::now();
        {
            // The step's own lines say which node they come from.
            base::LogPrefix prefix("Node '" + step.id + "': ");
            if (step.batch) {
                try {
                    execute_batch_combine_node(step.id, step.options);
                } catch (const base::Error& e) {
                    throw base::Error("Node '" + step.id + "': " + e.what(), e.status());
                }
            } else if (int status = run_step(step.argv); status != 0) {
                throw base::ExitRequest(status);
            }
        }
        base::log_info(position + " Completed '" + step.id + "' in " + seconds_since(step_start) + "s");
    }
    base::log_info("Graph execution '" + name + "' finished successfully (" + count + " steps) in " +
                   seconds_since(start) + "s.");
}

void main_graph(const base::Options& o) {
    // Without --registry, the registry installed with caplume serves every step.
    std::optional<std::string> registry = o.text("registry");
    std::string file = o.text("input").value_or("");
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec))
        throw base::Error("Graph execution file '" + file + "' does not exist.");
    Json graph;
    try {
        graph = base::parse_json(base::read_file(file));
    } catch (const base::Error& e) {
        throw base::Error("Failed to load graph JSON file '" + file + "': " + e.what());
    }
    GraphSettings settings{registry.value_or(""), o.flag("verbose"), o.flag("quiet"),
                           o.text("schema_base_url").value_or("")};
    GraphPlan plan = plan_graph(graph, file, settings);
    // Steps find the model built here: one build for the whole graph. It
    // carries the video standard (when video.xml is there) so that schema
    // generation shares it too.
    bool needs_model = false;
    for (const auto& step : plan.steps)
        needs_model = needs_model || step.batch || kModelCommands.count(step.command) ||
                      (step.command == "library" && step.options.value("strip", Json(false)) == Json(true));
    std::string registry_path = model::resolve_registry_path(registry);
    if (needs_model)
        model::initVulkanObject(
            "vulkan", registry,
            std::filesystem::is_regular_file(model::video_registry_path(registry_path), ec));
    run_graph(plan, file, run_main);
}

base::CommandSpec graph_command() {
    return {"graph",
            "Execute a pipeline graph of caplume operations from a JSON configuration file.",
            {base::text_option({"--input", "-i"}, true, "Path to graph execution JSON configuration file."),
             base::text_option({"--registry", "-r"}, false,
                               "Use specified Vulkan registry file (vk.xml) across all graph steps (default: "
                               "the one installed with caplume).")},
            {},
            main_graph};
}

}  // namespace caplume::app
