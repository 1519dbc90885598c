// The graph runner: argument lists and references, the checks that refuse
// a hostile or broken graph before anything runs, dependency order, step
// failures, batch combination, and whole graphs run through the front end
// on the example profiles.
#include "app/graph_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/cli_tester.h"
#include "base/error.h"
#include "base/file_io.h"
#include "base/json_reader.h"
#include "base/json_schema.h"
#include "base/log_capture.h"
#include "base/schema_base_url.h"
#include "profiles/profile_files.h"

namespace caplume::app {
namespace {

// Spliced straight into graph texts between JSON quotes, so the source directory must hold no
// character that JSON wants escaped, such as a quote or a backslash.
const std::string kExamples = std::string(CAPLUME_SOURCE_DIR) + "/examples";

// The cases depend on the order of members: the first argument list expects `--sort` before
// `--pull`, as written, where a sorted object would swap them. The parsed type therefore has to
// keep insertion order.
Json J(const std::string& text) { return base::parse_json(text); }

// Joining loses the word boundaries: `with space` as one word and `with`, `space` as two give the
// same text. A check that depends on the boundaries has to compare the vectors themselves.
std::string words(const std::vector<std::string>& argv) { return base::join(argv, " "); }

// Goes through the real checks with the label `g.json`, which is why that name turns up in the
// expected errors. With the default settings a step gains `--registry vk.xml` and no logging or
// base URL option.
GraphPlan plan(const std::string& graph, GraphSettings settings = {"vk.xml", false, false, ""}) {
    return plan_graph(J(graph), "g.json", settings);
}

TEST(GraphRunner, BuiltInSchema) {
    Json schema = graph_schema();
    // Compared with the base URL in effect rather than a fixed address, so the check still holds
    // when that URL is configured differently.
    EXPECT_EQ(schema.at("$id"), base::schema_base_url() + "vulkan/profiles-graph.json#");
    EXPECT_EQ(schema.at("title"), "Vulkan Profiles Operation Graph Schema");
    EXPECT_EQ(schema.at("description"), "Schema for caplume execution graph files.");
    // A draft-07 schema the validator accepts.
    EXPECT_NO_THROW(base::JsonSchema::compile(schema));
}

// Covers how each kind of JSON value turns into words. For example `"sort": true` gives the bare
// word `--sort`, `"consolidate": false` gives nothing, and `"profile_version": 3` gives
// `--profile-version 3`. A list repeats its elements after one option name, so `["schema", 2,
// 1.5]` becomes three words behind a single `--mode`.
TEST(GraphRunner, ArgumentLists) {
    struct Case {
        const char* command;
        const char* options;
        const char* argv;
    } cases[] = {
        {"transform", R"({"sort": true, "consolidate": false, "pull": ["aliases", "promoted-extensions"]})",
         "transform --sort --pull aliases promoted-extensions"},
        {"combine", R"({"input_profiles": "A,B", "profile_version": 3, "mode": null, "profiles": {"x": {}}})",
         "combine --input-profiles A,B --profile-version 3"},
        {"extract", R"({"contributors": {"a b": {"company": "c"}}, "history": [{"revision": 1}]})",
         R"(extract --contributors {"a b": {"company": "c"}} --history [{"revision": 1}])"},
        {"validate", R"({"mode": ["schema", 2, 1.5], "input": "with space"})",
         "validate --mode schema 2 1.5 --input with space"},
    };
    // The builder is called directly, not through a plan, so no `--registry` is expected here: the
    // plan adds that to the options beforehand.
    for (const auto& c : cases) EXPECT_EQ(words(build_argv_from_args(c.command, J(c.options))), c.argv);
    // Each value stays one word, whatever it holds.
    EXPECT_EQ(build_argv_from_args("summary", J(R"({"input": "a b; rm -rf x\n\"q\""})")),
              (std::vector<std::string>{"summary", "--input", "a b; rm -rf x\n\"q\""}));
}

// Resolves references against hand-made node records and variables, without a plan, so the lookup
// rules can be checked apart from dependency order.
TEST(GraphRunner, References) {
    NodeOutputs outputs;
    // `count` is a number on purpose: inside a longer string it has to come out as the text `3`.
    outputs["convert"] = J(R"({"output": "out/explicit", "format": "pretty", "count": 3})");
    // `convert.missing` looks like a node reference, but the record of `convert` has no such
    // attribute, so the lookup must fall through to the variable. `a.b.c` shows that a braced
    // variable name may itself contain dots.
    Json variables = J(R"({"out_dir": "build", "convert.missing": "var", "a.b.c": "dots"})");
    // The unbraced form ends its attribute at the first character that cannot belong to it: in
    // `$convert.count-$convert.format.json` the names stop at `-` and at the second dot, which
    // gives `3-pretty.json`. In `$$convert.output` the first dollar is plain text and the second
    // starts the reference.
    struct Case {
        const char* value;
        const char* resolved;
        // Reported references in order of appearance, spelled as in the input. A lone `$` and the
        // unclosed `${unclosed` do not count as references and so are not listed, while the empty
        // `${}` is.
        std::vector<std::string> unresolved;
    } cases[] = {
        {R"("$convert.output")", R"("out/explicit")", {}},
        {R"("${convert.output}/x")", R"("out/explicit/x")", {}},
        {R"("${out_dir}/explicit")", R"("build/explicit")", {}},
        {R"("$convert.count-$convert.format.json")", R"("3-pretty.json")", {}},
        {R"("${convert.missing}")", R"("var")", {}},
        {R"("${a.b.c}")", R"("dots")", {}},
        {R"("${missing} $nope.output ${} $ ${unclosed")",
         R"("${missing} $nope.output ${} $ ${unclosed")",
         {"${missing}", "$nope.output", "${}"}},
        {R"(["$convert.output", {"k": "${out_dir}"}, 5, true])",
         R"(["out/explicit", {"k": "build"}, 5, true])",
         {}},
        {R"("$$convert.output")", R"("$out/explicit")", {}},
    };
    for (const auto& c : cases) {
        // Fresh for each case, because the callback appends and leftovers would spill into the
        // next comparison.
        std::vector<std::string> unresolved;
        Json r = resolve_variables(J(c.value), outputs, variables,
                                   [&](const std::string& ref) { unresolved.push_back(ref); });
        // Comparing the written JSON pins types as well as text: in the list case 5 and true must
        // stay a number and a boolean, not become strings.
        EXPECT_EQ(base::write_json_compact(r), c.resolved) << c.value;
        EXPECT_EQ(unresolved, c.unresolved) << c.value;
    }
}

// Follows a setting from the graph text to the argument list of a later step, and shows which
// settings a node's record offers to the nodes that refer to it.
TEST(GraphRunner, OrderArgumentsAndRecords) {
    // Listed in the opposite order; the summary refers to the transform's output.
    for (const char* reference : {"$convert.output", "${convert.output}"}) {
        SCOPED_TRACE(reference);
        GraphPlan p = plan(std::string(R"({"variables": {"out_dir": "build"}, "nodes": [
            {"id": "report", "command": "summary", "args": {"input": ")") +
                           reference + R"("}},
            {"id": "convert", "command": "transform", "description": "explicit",
             "args": {"input": "profiles", "output": "${out_dir}/explicit", "pull": ["aliases"]}}]})");
        // Fatal on purpose, since the lines below index both steps.
        ASSERT_EQ(p.steps.size(), 2u);
        // `report` is listed first and has no `depends_on`; the reference in its input alone must
        // move `convert` ahead of it.
        EXPECT_EQ(p.steps[0].id, "convert");
        // The node's own options come first in their written order, with the variable replaced,
        // and the graph's registry is appended after them.
        EXPECT_EQ(words(p.steps[0].argv),
                  "transform --input profiles --output build/explicit --pull aliases --registry vk.xml");
        // The summary receives `build/explicit`, the output after its own variable was replaced,
        // and not the raw `${out_dir}/explicit`. Records therefore have to hold resolved values
        // before a dependent node is resolved.
        EXPECT_EQ(words(p.steps[1].argv), "summary --input build/explicit --registry vk.xml");
    }
    // depends_on orders too; nodes without dependencies keep file order;
    // verbose is forwarded, and a node's record holds its resolved options.
    GraphPlan p = plan(R"({"nodes": [
        {"id": "c", "command": "summary", "depends_on": ["b"], "args": {"input": "$a.registry"}},
        {"id": "a", "command": "summary", "args": {"input": "x"}},
        {"id": "b", "command": "summary", "args": {"input": "y", "output": "$a.verbose"}}]})",
                       {"reg.xml", true, true, ""});
    std::vector<std::string> ids;
    for (const auto& s : p.steps) ids.push_back(s.id);
    // `c` is listed first but needs `b` by `depends_on` and `a` by reference, and `b` needs `a` by
    // reference. That leaves `a`, `b`, `c` as the one possible order.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
    // The settings ask for both verbose and quiet, and verbose wins: `--quiet` is absent.
    // `$a.verbose` reads a boolean that node `a` did not set itself, and it arrives as the word
    // `true`.
    EXPECT_EQ(words(p.steps[1].argv), "summary --input y --output true --registry reg.xml --verbose");
    // `$a.registry` gives `reg.xml` although `a` has no such argument, because the forwarded
    // settings are part of its record.
    EXPECT_EQ(words(p.steps[2].argv), "summary --input reg.xml --registry reg.xml --verbose");
    // With verbose off, quiet is forwarded in its place.
    EXPECT_EQ(words(plan(R"({"nodes": [{"id": "a", "command": "summary", "args": {"input": "x"}}]})",
                         {"r.xml", false, true, ""})
                        .steps[0]
                        .argv),
              "summary --input x --registry r.xml --quiet");
    // A non-empty base URL is passed on after the registry; the empty one in the plans above adds
    // no option.
    EXPECT_EQ(words(plan(R"({"nodes": [{"id": "a", "command": "summary", "args": {"input": "x"}}]})",
                         {"r.xml", false, false, "https://other.example/"})
                        .steps[0]
                        .argv),
              "summary --input x --registry r.xml --schema-base-url https://other.example/");
}

// Each graph must make planning throw. No step runner is supplied anywhere in this test, so a
// refusal cannot depend on a step having started.
TEST(GraphRunner, BrokenAndHostileGraphsAreRefusedBeforeAnythingRuns) {
    // The first reason and where it is.
    const std::string schema_error = "Graph execution file 'g.json' failed schema validation: ";
    struct Case {
        const char* what;
        // An owned string rather than a pointer, because one case builds its graph at run time.
        std::string graph;
        // Compared as a whole. In a cycle message each arrow points to the node that must run
        // first, and a node that merely waits on the cycle is left out: `x` needs `c`, yet the
        // message reads `'c' -> 'd' -> 'b' -> 'c'`.
        std::string error;
    } cases[] = {
        {"abbreviated option", R"({"nodes": [{"id": "a", "command": "summary", "args": {"inp": "x"}}]})",
         "Node 'a': 'inp' is not an option of the 'summary' command"},
        {"short option name", R"({"nodes": [{"id": "a", "command": "summary", "args": {"i": "x"}}]})",
         "Node 'a': 'i' is not an option of the 'summary' command"},
        {"registry set by a node",
         R"({"nodes": [{"id": "a", "command": "summary", "args": {"input": "x", "registry": "evil.xml"}}]})",
         "Node 'a': 'registry' is set by the graph for every step and cannot be a node setting"},
        {"logging set by a node",
         R"({"nodes": [{"id": "a", "command": "summary", "args": {"log": ["all"]}}]})",
         "Node 'a': 'log' is set by the graph for every step and cannot be a node setting"},
        {"base URL set by a node",
         R"({"nodes": [{"id": "a", "command": "summary", "args": {"schema-base-url": "https://x.example/"}}]})",
         "Node 'a': 'schema-base-url' is set by the graph for every step and cannot be a node setting"},
        {"option given twice",
         R"({"nodes": [{"id": "a", "command": "summary", "args": {"input_profiles": "A", "input-profiles": "B"}}]})",
         "Node 'a': 'input-profiles' is given twice"},
        {"value read as an option",
         R"({"nodes": [{"id": "a", "command": "summary", "args": {"input": "--registry=evil.xml"}}]})",
         "Node 'a': the value of 'input' begins with '-', which would read as an option: "
         "'--registry=evil.xml'"},
        {"list element read as an option",
         R"({"nodes": [{"id": "a", "command": "transform", "args": {"input": "x", "output": "y", "pull": ["aliases", "-v"]}}]})",
         "Node 'a': the value of 'pull' begins with '-', which would read as an option: '-v'"},
        {"variable read as an option",
         R"({"variables": {"v": "-q"}, "nodes": [{"id": "a", "command": "summary", "args": {"input": "${v}"}}]})",
         "Node 'a': the value of 'input' begins with '-', which would read as an option: '-q'"},
        {"negative number",
         R"({"nodes": [{"id": "a", "command": "combine", "args": {"profile_version": -1}}]})",
         "Node 'a': the value of 'profile_version' begins with '-', which would read as an option: '-1'"},
        {"object value", R"({"nodes": [{"id": "a", "command": "summary", "args": {"input": {"x": 1}}}]})",
         "Node 'a': the value of 'input' is an object"},
        {"repeated id",
         R"({"nodes": [{"id": "a", "command": "summary", "args": {}}, {"id": "a", "command": "summary", "args": {}}]})",
         "Graph execution file 'g.json' has more than one node with the id 'a'"},
        {"profiles on another command",
         R"({"nodes": [{"id": "a", "command": "transform", "args": {"profiles": {}}}]})",
         "Node 'a': 'profiles' is not an option of the 'transform' command"},
        {"cycle",
         R"({"nodes": [{"id": "a", "command": "summary", "depends_on": ["b"], "args": {}},
                       {"id": "b", "command": "summary", "args": {"input": "${a.output}"}}]})",
         "Cyclic dependency detected in graph execution file: 'a' -> 'b' -> 'a' (each needs the next to run "
         "first)"},
        {"cycle behind a node that waits on it",
         R"({"nodes": [{"id": "x", "command": "summary", "depends_on": ["c"], "args": {}},
                       {"id": "b", "command": "summary", "depends_on": ["c"], "args": {}},
                       {"id": "c", "command": "summary", "depends_on": ["d"], "args": {}},
                       {"id": "d", "command": "summary", "args": {"input": "$b.output"}}]})",
         "Cyclic dependency detected in graph execution file: 'c' -> 'd' -> 'b' -> 'c' (each needs the next "
         "to run first)"},
        {"self dependency",
         R"({"nodes": [{"id": "a", "command": "summary", "depends_on": ["a"], "args": {}}]})",
         "Cyclic dependency detected in graph execution file: 'a' -> 'a' (each needs the next to run first)"},
        {"unknown command", R"({"nodes": [{"id": "a", "command": "sumary", "args": {}}]})",
         schema_error + "'sumary' is not a valid enum value. (at nodes -> 0 -> command)"},
        {"graph command", R"({"nodes": [{"id": "a", "command": "graph", "args": {}}]})",
         schema_error + "'graph' is not a valid enum value. (at nodes -> 0 -> command)"},
        {"version command", R"({"nodes": [{"id": "a", "command": "version", "args": {}}]})",
         schema_error + "'version' is not a valid enum value. (at nodes -> 0 -> command)"},
        {"unknown node member", R"({"nodes": [{"id": "a", "command": "summary", "args": {}, "run": "sh"}]})",
         schema_error + "Additional property 'run' not allowed by schema. (at nodes -> 0 -> run)"},
        {"missing args", R"({"nodes": [{"id": "a", "command": "summary"}]})",
         schema_error + "Required property 'args' not found. (at nodes -> 0)"},
        {"unknown top-level member", R"({"nodes": [], "shell": "x"})",
         schema_error + "Additional property 'shell' not allowed by schema. (at shell)"},
        {"variable that is not a text", R"({"variables": {"v": 1}, "nodes": []})",
         schema_error + "Expected string, found integer (at variables -> v)"},
        {"not an object", R"([])", schema_error + "Expected object, found array"},
        {"references doubling along a chain",
         [] {
             // Each node repeats its predecessor's input twice, so node i holds 16 * 2^i
             // characters. `n18` reaches exactly 4194304, which is still allowed, and `n19` would
             // need 8388608 and is the one refused.
             std::string nodes =
                 R"({"id": "n0", "command": "summary", "args": {"input": "0123456789abcdef"}})";
             // Twenty-four nodes carry the chain well past the limit. Without a limit the last
             // input would be 16 * 2^23 characters, or 128 MiB, from a graph file of a few
             // kilobytes.
             for (int i = 1; i < 24; ++i)
                 nodes += R"(, {"id": "n)" + std::to_string(i) +
                          R"(", "command": "summary", "args": {"input": "$n)" + std::to_string(i - 1) +
                          ".input$n" + std::to_string(i - 1) + R"(.input"}})";
             return R"({"nodes": [)" + nodes + "]}";
         }(),
         "Node 'n19': its settings grow beyond 4194304 characters once references are resolved"},
        {"batch node without output",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"profiles": {}}}]})",
         "Batch combine node 'b' requires an 'output' file"},
        {"batch node with profiles that are not an object",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "profiles": [1]}}]})",
         "Batch combine node 'b': 'profiles' must be an object"},
        {"batch node with a bad version",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "profiles": {"VP_X_y": {"input": "d", "version": "two"}}}}]})",
         "Batch combine node 'b', profile 'VP_X_y': 'version' must be an integer: 'two'"},
        {"batch node with a bad api-version",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "profiles": {"VP_X_y": {"input": "d", "api-version": "1.3"}}}}]})",
         "Batch combine node 'b', profile 'VP_X_y': 'api-version' is not a version such as 1.3.250: \"1.3\""},
        {"batch node entry without input",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "profiles": {"VP_X_y": {}}}}]})",
         "Batch combine node 'b', profile 'VP_X_y': 'input' must name a profile file or directory"},
        {"batch node in difference mode",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "mode": "difference", "profiles": {}}}]})",
         "Batch combine node 'b': 'mode' must be intersection or union, not \"difference\""},
        {"batch node with a bad format",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "format": "ugly", "profiles": {}}}]})",
         "Batch combine node 'b': 'format' must be pretty or flatten, not \"ugly\""},
        {"batch node with an option of the command",
         R"({"nodes": [{"id": "b", "command": "combine", "args": {"output": "o.json", "input": "x", "profiles": {}}}]})",
         "Node 'b': 'input' is not a setting of a batch combine node (api, contributors, format, history, "
         "mode, "
         "output, profiles)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The captured lines are not examined in this test; the thrown text is what counts.
        base::LogCapture logs(base::Level::Critical);
        try {
            plan(c.graph);
            // Reached when planning returned normally. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const base::Error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

TEST(GraphRunner, DoubtfulReferencesAreWarnedAbout) {
    // Has to exist before the plan is made, since the warnings are logged during planning and not
    // when a step runs.
    base::LogCapture logs;
    GraphPlan p = plan(R"({"nodes": [
        {"id": "a", "command": "summary", "depends_on": ["ghost"], "args": {"input": "$nope.output", "output": "${x}"}}]})");
    // The unresolved texts reach the argument list exactly as written, and the missing dependency
    // does not remove the step.
    EXPECT_EQ(words(p.steps[0].argv), "summary --input $nope.output --output ${x} --registry vk.xml");
    // The order is part of the check: the dependency warning comes first, then the references in
    // the order of the settings.
    EXPECT_EQ(
        logs.lines(),
        (std::vector<std::string>{
            "WARNING: Node 'a' depends on 'ghost', which is no node of the graph; the dependency is ignored",
            "WARNING: Node 'a': reference '$nope.output' resolves to nothing; it is passed on unchanged",
            "WARNING: Node 'a': reference '${x}' resolves to nothing; it is passed on unchanged"}));
}

TEST(GraphRunner, StepsRunInOrderAndAFailureEndsTheGraph) {
    // `$one.output` is already replaced by `o.txt` when the plan is laid out, so the runs below
    // need no such file to exist.
    GraphPlan p = plan(R"({"nodes": [
        {"id": "one", "command": "summary", "description": "first", "args": {"input": "a", "output": "o.txt"}},
        {"id": "two", "command": "summary", "args": {"input": "$one.output"}},
        {"id": "three", "command": "summary", "depends_on": ["two"], "args": {"input": "c"}}]})");
    // Status 0 is the successful run; 1 and 2 show that the failing step's own status is handed on
    // rather than a fixed one.
    for (int failing_status : {0, 1, 2}) {
        SCOPED_TRACE(failing_status);
        std::vector<std::string> ran;
        // Captured from Info up, because the progress lines checked below are INFO lines.
        base::LogCapture logs(base::Level::Info);
        // Stands in for the front end: it records the argument list and runs no command.
        auto run_step = [&](const std::vector<std::string>& argv) {
            ran.push_back(words(argv));
            // The current call is already recorded, so a size of 2 means step `two` is the one
            // that fails.
            return ran.size() == 2 ? failing_status : 0;
        };
        if (failing_status == 0) {
            // The label has a directory here, and the expected log lines show just the file name
            // `g.json`.
            run_graph(p, "dir/g.json", run_step);
            EXPECT_EQ(ran.size(), 3u);
            std::vector<std::string> lines = logs.lines();
            // One opening line, a start and a completion line for each of the 3 steps, and one
            // closing line: 1 + 2 * 3 + 1 = 8. Step k therefore starts at index 2k - 1, and the
            // indexing below relies on this count.
            ASSERT_EQ(lines.size(), 8u);
            EXPECT_EQ(lines[0], "INFO: Executing operation graph 'g.json' (3 steps)...");
            // The description in brackets and the output after the arrow both appear because this
            // node has them; step `two` has neither and its line ends after the command.
            EXPECT_EQ(lines[1], "INFO: [1/3] Step 'one': 'summary' (first) -> 'o.txt'");
            EXPECT_EQ(lines[3], "INFO: [2/3] Step 'two': 'summary'");
            // Matched by its beginning, since the elapsed time that follows differs from run to
            // run.
            EXPECT_TRUE(base::starts_with(lines[6], "INFO: [3/3] Completed 'three' in ")) << lines[6];
            EXPECT_TRUE(base::starts_with(
                lines[7], "INFO: Graph execution 'g.json' finished successfully (3 steps) in "));
        } else {
            try {
                run_graph(p, "g.json", run_step);
                ADD_FAILURE() << "no failure";
            } catch (const base::ExitRequest& e) {
                EXPECT_EQ(e.status(), failing_status);
            }
            // Two entries, the failing step included: `three` must not start once `two` has
            // failed.
            EXPECT_EQ(ran, (std::vector<std::string>{"summary --input a --output o.txt --registry vk.xml",
                                                     "summary --input o.txt --registry vk.xml"}));
        }
    }
}

// Whole graphs through the front end, on the examples and the real registry.
class GraphCli : public ::testing::Test {
  protected:
    // Writes the graph into the test's temporary directory and runs the `graph` command on it with
    // the real registry. `extra` goes at the end of the command line.
    CliResult run_graph_file(const std::string& graph, std::vector<std::string> extra = {}) {
        // The program reads this file itself, so the placeholder has to become the real path
        // before it is written. The command line below keeps `$tmpdir` and leaves it to the
        // tester.
        t.tmp.write("graph.json", base::replace_all(graph, "$tmpdir", t.tmp.path()));
        std::vector<std::string> args = {"graph", "-i", "$tmpdir/graph.json", "-r", CAPLUME_REAL_REGISTRY};
        args.insert(args.end(), extra.begin(), extra.end());
        return t.run(args);
    }
    // GoogleTest makes a new fixture object for each test, so this is shared by the runs within
    // one test but not between tests. Loops that run several graphs must clear old output
    // themselves.
    CliTester t;
};

TEST_F(GraphCli, TransformThenSummary) {
    for (const char* reference : {"$convert.output", "${convert.output}"}) {
        SCOPED_TRACE(reference);
        // Output left by the first pass would let the second pass succeed even if its transform
        // wrote nothing.
        std::filesystem::remove_all(t.path("build"));
        CliResult r = run_graph_file(
            std::string(R"({"variables": {"out_dir": "$tmpdir/build"}, "nodes": [
            {"id": "report", "command": "summary", "args": {"input": ")") +
                reference + R"("}},
            {"id": "convert", "command": "transform", "args": {"input": ")" +
                kExamples + R"(", "output": "${out_dir}/explicit", "pull": ["ignore-unsupported"]}}]})",
            {"--verbose"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The progress lines are there because the graph was run with `--verbose`. The path shown
        // is the output after `${out_dir}` was replaced.
        EXPECT_NE(r.err.find("INFO: [1/2] Step 'convert': 'transform' -> '$tmpdir/build/explicit'\n"),
                  std::string::npos)
            << r.err;
        // `report` is listed first in the file, so this order comes from its reference to
        // `convert`.
        EXPECT_LT(r.err.find("[1/2] Completed 'convert'"), r.err.find("[2/2] Step 'report': 'summary'"));
        EXPECT_TRUE(std::filesystem::exists(t.path("build/explicit/vp_tavrune_desktop.json")));
        // The summary has no `output` and prints to standard output. Finding the profile name
        // there shows that it read the directory the transform had just written.
        EXPECT_NE(r.out.find("VP_TAVRUNE_desktop_baseline_2024"), std::string::npos) << r.out;
    }
}

// Separates faults found while planning from faults that show up when a step runs. `bogus` passes
// the plan, which checks option names, and is rejected when the transform parses its own
// arguments, hence the usage status 2.
TEST_F(GraphCli, StepFailuresAndRefusedGraphs) {
    struct Case {
        const char* what;
        std::string graph;
        int status;
        std::string err_contains;
    } cases[] = {
        {"a usage error of the first step ends the graph with status 2",
         R"({"nodes": [{"id": "t", "command": "transform", "args": {"input": "x", "output": "$tmpdir/t", "pull": ["bogus"]}},
                       {"id": "s", "command": "summary", "args": {"input": ")" +
             kExamples + R"(", "output": "$tmpdir/s.txt"}}]})",
         2, "caplume transform: error: argument --pull: invalid PullBits value: 'bogus'"},
        {"a step's error ends the graph with status 1",
         R"({"nodes": [{"id": "t", "command": "summary", "args": {"input": "$tmpdir/missing"}},
                       {"id": "s", "command": "summary", "args": {"input": ")" +
             kExamples + R"(", "output": "$tmpdir/s.txt"}}]})",
         1, "ERROR: Node 't': Input path '$tmpdir/missing' does not exist\n"},
        {"a cycle runs nothing",
         R"({"nodes": [{"id": "a", "command": "summary", "depends_on": ["b"], "args": {"input": ")" +
             kExamples + R"(", "output": "$tmpdir/s.txt"}},
                       {"id": "b", "command": "summary", "depends_on": ["a"], "args": {"input": ")" +
             kExamples + R"(", "output": "$tmpdir/s.txt"}}]})",
         1,
         "ERROR: Cyclic dependency detected in graph execution file: 'a' -> 'b' -> 'a' (each needs the next "
         "to run first)\n"},
        {"a schema failure runs nothing",
         R"({"nodes": [{"id": "s", "command": "summary", "args": {"input": ")" + kExamples +
             R"(", "output": "$tmpdir/s.txt"}},
                       {"id": "v", "command": "version", "args": {}}]})",
         1,
         "ERROR: Graph execution file '$tmpdir/graph.json' failed schema validation: 'version' is not a "
         "valid enum "
         "value. (at nodes -> 1 -> command)\n"},
        {"malformed JSON", "{\"nodes\": [", 1,
         "ERROR: Failed to load graph JSON file '$tmpdir/graph.json': "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a file that does not exist is no error, so this is fine before the first case
        // too.
        std::filesystem::remove(t.path("s.txt"));
        CliResult r = run_graph_file(c.graph);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.err_contains), std::string::npos) << r.err;
        // In the first two cases `s` does not depend on the failing `t`, so it is stopping at the
        // first failure that keeps the file from appearing. In the cycle and schema cases a
        // valid-looking summary names the same file and must not run either.
        EXPECT_FALSE(std::filesystem::exists(t.path("s.txt")));
        EXPECT_FALSE(std::filesystem::exists(t.path("t")));
    }
    // Here the whole error text is compared, so a missing graph file must produce this single line
    // and nothing more.
    CliResult missing = t.run({"graph", "-i", "$tmpdir/none.json", "-r", CAPLUME_REAL_REGISTRY});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "ERROR: Graph execution file '$tmpdir/none.json' does not exist.\n");
}

// What a user expects of any command works in a node too: `check`, a
// `combine` whose `profiles` is null (left out, so not a batch), and a graph
// run without --registry, on the registry installed with caplume. Every
// line a step logs names its node.
TEST_F(GraphCli, NodesAsOnTheCommandLine) {
    const std::string desktop = kExamples + "/vp_tavrune_desktop.json";
    // Written by hand instead of through the fixture's helper, because the helper passes `-r` and
    // this graph has to run without it.
    t.tmp.write("graph.json", base::replace_all(R"({"nodes": [
        {"id": "merge", "command": "combine", "args": {"input": ")" +
                                                    desktop + R"(",
         "output": "$tmpdir/merged.json", "profile-name": "VP_TAVRUNE_merged", "profiles": null}},
        {"id": "self", "command": "check", "args": {"input": "$merge.output", "device": "$merge.output",
         "format": "json", "output": "$tmpdir/report.json"}},
        {"id": "late", "command": "summary", "depends_on": ["self"], "args": {"input": "$tmpdir/none"}}]})",
                                                "$tmpdir", t.tmp.path()));
    CliResult r = t.run({"graph", "-i", "$tmpdir/graph.json"});
    EXPECT_EQ(r.status, 1);
    // The last step fails on purpose to show the node name in its message. As the text is compared
    // whole, `merge` and `self` must have logged nothing at this level.
    EXPECT_EQ(r.err, "ERROR: Node 'late': Input path '$tmpdir/none' does not exist\n");
    base::Json merged = profiles::parse_json_text(base::read_file(t.path("merged.json")));
    EXPECT_TRUE(merged.at("profiles").contains("VP_TAVRUNE_merged"));
    base::Json report = profiles::parse_json_text(base::read_file(t.path("report.json")));
    EXPECT_EQ(report.at("command"), "check");
    // The same merged file serves as input and as device, so each requirement is met by itself and
    // the profile must be supported.
    EXPECT_EQ(report.at("profiles").at(0).at("supported"), true);
}

// Each member of `profiles` becomes one combined profile in a single document, with its own input
// and settings, while `mode` and `output` belong to the node as a whole.
TEST_F(GraphCli, BatchCombine) {
    CliResult r = run_graph_file(
        R"({"nodes": [{"id": "merge", "command": "combine", "args": {
        "output": "$tmpdir/merged.json", "mode": "union", "profiles": {
            "VP_TAVRUNE_desktop_all": {"input": ")" +
        kExamples +
        R"(/vp_tavrune_desktop.json", "version": 2, "label": "Desktop", "status": "BETA"},
            "VP_TAVRUNE_mobile_all": {"input": ")" +
        kExamples +
        R"(/vp_tavrune_mobile.json", "api-version": "1.3.0", "profiles": "VP_TAVRUNE_mobile_2024"}}}}]})");
    ASSERT_EQ(r.status, 0) << r.err;
    base::Json doc = profiles::parse_json_text(base::read_file(t.path("merged.json")));
    // Only the end is compared, because the part before it depends on the schema base URL in
    // effect.
    EXPECT_TRUE(base::ends_with(doc.at("$schema").get<std::string>(), "profiles-0.8-latest.json#"));
    std::vector<std::string> blocks, names;
    // The names are collected in document order, so the comparisons below also fix the order in
    // which blocks and profiles are written.
    for (const auto& [name, block] : doc.at("capabilities").items()) blocks.push_back(name);
    for (const auto& [name, entry] : doc.at("profiles").items()) names.push_back(name);
    // The union keeps the desktop input's choice of ray-tracing blocks a choice.
    EXPECT_EQ(blocks, (std::vector<std::string>{
                          "VP_TAVRUNE_desktop_all_block",
                          "VP_TAVRUNE_desktop_all_VP_TAVRUNE_desktop_advanced_2025_raytracing_khr",
                          "VP_TAVRUNE_desktop_all_VP_TAVRUNE_desktop_advanced_2025_raytracing_query",
                          "VP_TAVRUNE_mobile_all_block"}));
    // The profiles keep the order of the node's `profiles` object.
    EXPECT_EQ(names, (std::vector<std::string>{"VP_TAVRUNE_desktop_all", "VP_TAVRUNE_mobile_all"}));
    // The node gives neither contributors nor history, and the document still carries both
    // members, empty.
    EXPECT_EQ(base::write_json_compact(doc.at("contributors")), "{}");
    EXPECT_EQ(base::write_json_compact(doc.at("history")), "[]");
    // Version, status and label come from the entry, and the description it lacks is written as an
    // empty text. The inner list in `capabilities` holds the two ray-tracing blocks as
    // alternatives, next to the block that is required outright.
    EXPECT_EQ(
        base::write_json_compact(doc.at("profiles").at("VP_TAVRUNE_desktop_all")),
        R"({"version": 2, "status": "BETA", "api-version": "1.3.296", "label": "Desktop", "description": "", )"
        R"("capabilities": ["VP_TAVRUNE_desktop_all_block", )"
        R"(["VP_TAVRUNE_desktop_all_VP_TAVRUNE_desktop_advanced_2025_raytracing_khr", )"
        R"("VP_TAVRUNE_desktop_all_VP_TAVRUNE_desktop_advanced_2025_raytracing_query"]]})");
    // This entry names an `api-version`, and the value given must appear unchanged in the result.
    EXPECT_EQ(doc.at("profiles").at("VP_TAVRUNE_mobile_all").at("api-version"), "1.3.0");
    // The entry names its source profile as plain text, and the written profile holds it as a list
    // of one.
    EXPECT_EQ(base::write_json_compact(doc.at("profiles").at("VP_TAVRUNE_mobile_all").at("profiles")),
              R"(["VP_TAVRUNE_mobile_2024"])");

    // Runs as a command of its own, outside any graph, to confirm that the document assembled from
    // two entries passes schema validation.
    CliResult v =
        t.run({"validate", "-r", CAPLUME_REAL_REGISTRY, "-i", "$tmpdir/merged.json", "-m", "schema"});
    EXPECT_EQ(v.status, 0) << v.err;
}

}  // namespace
}  // namespace caplume::app
