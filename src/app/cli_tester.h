#pragma once
// Runs the front end in-process with captured output streams, for CLI tests.
// "$tmpdir" in arguments is replaced by the tester's temporary directory.
#include <sstream>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "base/logging.h"
#include "base/temp_dir.h"
#include "base/text.h"

namespace caplume::app {

struct CliResult {
    int status = 0;
    std::string out;
    std::string err;
};

class CliTester {
  public:
    CliResult run(std::vector<std::string> args) {
        for (auto& a : args) a = base::replace_all(a, "$tmpdir", tmp.path());
        std::ostringstream out, err;
        base::set_output_sink(&out);
        base::set_log_sink(&err);
        CliResult r;
        r.status = run_main(args);
        base::set_output_sink(nullptr);
        base::set_log_sink(nullptr);
        base::set_level(base::Level::Warning);
        r.out = out.str();
        r.err = base::replace_all(err.str(), tmp.path(), "$tmpdir");
        return r;
    }
    std::string path(const std::string& name) const { return tmp / name; }

    base::TempDir tmp;
};

}  // namespace caplume::app
