// Loading and saving a 2 MB profile document against Python's json module on
// the same file, and `caplume summary` over 1,000 profile files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/file_io.h"
#include "base/temp_dir.h"
#include "bench_util.h"
#include "profiles/profile_files.h"

using caplume::base::Json;
namespace profiles = caplume::profiles;

namespace {

// A profile document of about `bytes` bytes: many blocks with features,
// limits, formats and queue families, like a large real profile file.
Json make_document(size_t bytes) {
    Json example = profiles::parse_json_text(
        caplume::base::read_file(CAPLUME_SOURCE_DIR "/examples/vp_tavrune_desktop.json"));
    Json doc = example;
    Json& caps = doc["capabilities"];
    const Json block = example["capabilities"]["baseline"];
    size_t i = 0;
    // Measuring the size serialises the whole document, so it happens once per batch of 50 blocks
    // rather than per block. The result can overshoot the target by up to one batch.
    while (caplume::base::write_json(doc).size() < bytes) {
        for (int k = 0; k < 50; ++k, ++i) {
            Json b = block;
            // The value differs per block, 1.0 for block_0, 1.37 for block_1 and 1.74 for block_2,
            // so the blocks are not identical text.
            b["properties"]["VkPhysicalDeviceProperties"]["limits"]["maxSamplerAnisotropy"] =
                1.0 + 0.37 * double(i);
            // The accented letter in both key and value makes loading and saving handle non-ASCII
            // text too.
            b["features"]["VkPhysicalDeviceFeatures"]["note_\u00e9"] = "caf\u00e9 " + std::to_string(i);
            caps["block_" + std::to_string(i)] = b;
        }
    }
    return doc;
}

// The script runs after a prelude that sets p to the path and t to an empty list, and it must
// append its timings to t in milliseconds. It sits inside a double-quoted shell argument, so its
// own strings use single quotes. The result is -1 when the pipe cannot be opened or no number
// comes back.
double python_ms(const std::string& script, const std::string& path) {
    std::string cmd = "python3 -c \"import json,sys,time,statistics\np=sys.argv[1]\nt=[]\n" + script +
                      "print(statistics.median(t))\" '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    double v = -1;
    if (p) {
        if (std::fscanf(p, "%lf", &v) != 1) v = -1;
        pclose(p);
    }
    return v;
}

}  // namespace

int main() {
    caplume::base::TempDir tmp;
    std::string path = tmp / "big.json";
    Json doc = make_document(2 * 1024 * 1024);
    caplume::base::write_file_atomic(
        path, profiles::profile_file_text(doc, caplume::base::OutputFormatType::pretty));
    double size_mb = std::filesystem::file_size(path) / (1024.0 * 1024.0);

    const int runs = 15;
    double load = bench::median_ms(runs, [&] {
        auto d = profiles::load_profiles_json(path);
        if (!d) std::fprintf(stderr, "load failed\n");
    });
    double save = bench::median_ms(runs, [&] {
        caplume::base::write_file_atomic(
            tmp / "out.json", profiles::profile_file_text(doc, caplume::base::OutputFormatType::pretty));
    });
    // The 15 in both scripts repeats the value of runs and has to change with it, or the medians
    // rest on different sample counts.
    double py_load = python_ms(
        "for _ in range(15):\n s=time.perf_counter(); json.load(open(p,encoding='utf-8')); "
        "t.append((time.perf_counter()-s)*1000)\n",
        path);
    // Parsing happens once outside the timer, because the C++ save also starts from a document in
    // memory. The output goes to big.json.py, which leaves the input intact, and closing the file
    // inside the timing counts the buffered data.
    double py_save = python_ms(
        "d=json.load(open(p,encoding='utf-8'))\nfor _ in range(15):\n s=time.perf_counter(); "
        "f=open(p+'.py','w',encoding='utf-8'); "
        "json.dump(d,f,indent=4); f.write('\\n'); f.close(); t.append((time.perf_counter()-s)*1000)\n",
        path);
    bench::print_figure("json_io", "document_mb", size_mb);
    bench::print_figure("json_io", "load_ms", load);
    bench::print_figure("json_io", "python_load_ms", py_load);
    bench::print_figure("json_io", "load_speedup_vs_python", py_load / load);
    bench::print_figure("json_io", "save_ms", save);
    bench::print_figure("json_io", "python_save_ms", py_save);
    bench::print_figure("json_io", "save_speedup_vs_python", py_save / save);

    // summary over 1,000 profile files, as a fresh process.
    std::string example = caplume::base::read_file(CAPLUME_SOURCE_DIR "/examples/vp_tavrune_desktop.json");
    for (int i = 0; i < 1000; ++i) {
        std::string text = example;
        size_t pos = 0;
        while ((pos = text.find("VP_TAVRUNE_desktop_", pos)) != std::string::npos) {
            // The searched prefix is 19 characters long. For i = 7 it becomes VP_TAVRUNE_f7_, and
            // moving on by 12 continues the search just after the f.
            text.replace(pos, 19, "VP_TAVRUNE_f" + std::to_string(i) + "_");
            pos += 12;
        }
        caplume::base::write_file_atomic(tmp / ("many/p" + std::to_string(i) + ".json"), text);
    }
    std::vector<double> times, mems;
    for (int r = 0; r < 5; ++r) {
        auto res = bench::run_child({CAPLUME_BUILD_DIR "/caplume", "summary", "-i", tmp / "many"});
        if (res.status != 0) std::fprintf(stderr, "summary failed with status %d\n", res.status);
        times.push_back(res.ms);
        mems.push_back(res.peak_mb);
    }
    bench::print_figure("json_io", "summary_1000_files_ms", bench::median(times));
    bench::print_figure("json_io", "summary_1000_files_peak_mb", bench::median(mems));
    return 0;
}
