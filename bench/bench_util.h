#pragma once
// Shared pieces of the benchmarks: medians of repeated timings, the two
// anchors every registry benchmark prints beside its own figures (a bare
// pugixml parse of vk.xml, the floor of our tools, and Python's ElementTree
// parse of it, the floor of any Python tool), and peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace bench {

inline double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0);
}

// Median wall time of `runs` calls of `fn`, in milliseconds.
inline double median_ms(int runs, const std::function<void()>& fn) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        double s = now_ms();
        fn();
        t.push_back(now_ms() - s);
    }
    return median(t);
}

// Median wall time of a shell command run `runs` times, in milliseconds.
inline double median_command_ms(int runs, const std::string& command) {
    return median_ms(runs, [&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "bench: command failed: %s\n", command.c_str());
    });
}

inline double pugixml_parse_ms(const std::string& path, int runs = 10) {
    return median_ms(runs, [&] {
        pugi::xml_document doc;
        doc.load_file(path.c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    });
}

// Python's ElementTree parse alone, timed inside Python (interpreter start-up excluded).
inline double python_etree_parse_ms(const std::string& path, int runs = 10) {
    std::string cmd =
        "python3 -c \"import sys,time,statistics,xml.etree.ElementTree as E\n"
        "t=[]\nfor _ in range(" +
        std::to_string(runs) +
        "):\n"
        " s=time.perf_counter(); E.parse(sys.argv[1]); t.append((time.perf_counter()-s)*1000)\n"
        "print(statistics.median(t))\" '" +
        path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    double v = -1;
    if (std::fscanf(p, "%lf", &v) != 1) v = -1;
    pclose(p);
    return v;
}

// Peak resident memory of this process so far, in MB.
inline double peak_rss_mb() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// Runs a command in a child process; gives its wall time in ms and its peak
// resident memory in MB.
struct ChildResult {
    double ms = 0;
    double peak_mb = 0;
    int status = -1;
};
inline ChildResult run_child(const std::vector<std::string>& argv, bool quiet = true) {
    ChildResult r;
    double s = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            if (!freopen("/dev/null", "w", stdout)) _exit(127);
        }
        std::vector<char*> a;
        for (auto& x : argv) a.push_back(const_cast<char*>(x.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    r.ms = now_ms() - s;
    r.peak_mb = ru.ru_maxrss / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The median wall time of `runs` fresh processes of one command; -1 (with a
// line on stderr naming the command) when a run fails.
inline double median_child_ms(const std::vector<std::string>& argv, int runs) {
    std::vector<double> wall;
    for (int i = 0; i < runs; ++i) {
        ChildResult r = run_child(argv);
        if (r.status != 0) {
            std::fprintf(stderr, "'%s %s' failed (status %d)\n", argv[0].c_str(),
                         argv.size() > 1 ? argv[1].c_str() : "", r.status);
            return -1;
        }
        wall.push_back(r.ms);
    }
    return median(wall);
}

inline void print_figure(const char* bench, const char* figure, double value) {
    std::printf("%s.%s: %.3f\n", bench, figure, value);
    std::fflush(stdout);
}

}  // namespace bench
