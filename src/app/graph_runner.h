#pragma once
// The `graph` command: runs a pipeline of caplume commands described in a
// JSON file, in dependency order. Each step is re-entered through the front
// end with an argument list built from the node's settings (never through a
// shell); a `combine` node with a `profiles` object runs as a batch
// combination writing several combined profiles into one document. Every
// step uses the graph's registry, and the registry model is built once.
//
// The graph file is input from outside that becomes command lines, so the
// whole plan is checked and built before the first step runs: the file
// against the built-in schema, node ids, option names against the command's
// own options, settings the graph owns, values that would read as options,
// and the dependency order.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/command.h"
#include "base/json_writer.h"

namespace caplume::app {

using base::Json;

// The built-in JSON schema of graph files (draft-07), its `$id` under the
// schema base URL in effect.
Json graph_schema();

struct GraphStep {
    std::string id;
    std::string command;
    std::string description;  // "" when the node has none
    // The node's settings with every reference resolved, plus `registry`
    // and the forwarded `verbose` or `quiet` and `schema_base_url`.
    Json options;
    bool batch = false;             // a combine node with `profiles`
    std::vector<std::string> argv;  // the argument list of an ordinary step
};

struct GraphPlan {
    std::vector<GraphStep> steps;  // in run order
};

struct GraphSettings {
    std::string registry;
    bool verbose = false;
    bool quiet = false;
    // Forwarded to every step when the graph was given one: each step
    // chooses its base URL anew.
    std::string schema_base_url;
};

// Checks a parsed graph document and lays out its steps; `label` names the
// file in messages. Throws base::Error for every fault; references that
// resolve to nothing are WARNING lines.
GraphPlan plan_graph(const Json& graph, const std::string& label, const GraphSettings& settings);

// A node's record after it ran: its resolved options and `output`.
using NodeOutputs = std::map<std::string, Json>;

// The value with `${NAME}` and `$ID.ATTR` references replaced: a node
// output first, then a global variable; anything else stays as written and
// is passed to `unresolved`. Throws base::Error when the resolved strings
// would exceed 4 MiB in all.
Json resolve_variables(const Json& value, const NodeOutputs& outputs, const Json& variables,
                       const std::function<void(const std::string& reference)>& unresolved = {});

// The command name, then for each option in order: `--<key>` (underscores
// as hyphens) followed by nothing for true, each element of a list, the
// JSON text of `contributors` and `history` objects and lists, or the value
// as text. `profiles`, null and false are left out.
std::vector<std::string> build_argv_from_args(const std::string& command, const Json& options);

// Runs a batch combine node: one document with one combined profile per
// entry of `profiles`, written to `output`. Throws base::Error.
void execute_batch_combine_node(const std::string& node_id, const Json& options);

// Runs the plan. `run_step` runs one argument list and gives its exit
// status; a step that fails ends the graph with its status
// (base::ExitRequest).
void run_graph(const GraphPlan& plan, const std::string& label,
               const std::function<int(const std::vector<std::string>&)>& run_step);

void main_graph(const base::Options& options);
base::CommandSpec graph_command();

}  // namespace caplume::app
