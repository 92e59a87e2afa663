// The first load of a level, each in a fresh process: the file, its validation, every texture and
// lightmap decoded and in GL, until a frame can be drawn. A process that has loaded once has its
// pages, caches and libraries warm; bench_bsp_level times that repeated load, this one the first.
//   bench_first_load [--runs N] [LEVEL...]    (default: 5 runs of oasago2, oa_thor, am_underworks2)
// Prints per level the median, fastest and slowest load in milliseconds and the median of the
// child's largest resident size. Needs the unpacked game data (scripts/levels.sh).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bsp/bsp_level.h"
#include "platform/linux/device_extensions.h"
#include "tests/support/headless_scene.h"

namespace {

namespace fs = std::filesystem;

std::string DataDir() { return BenchDataFolder(); }

// In the child: the viewer's device at the viewer's size, then the level, timed as bsprender times
// it (the device exists before the clock starts).
int LoadOnce(const std::string& data, const std::string& level) {
    bsptest::HeadlessScene scene;
    if (!scene.Create(800, 600)) {
        std::fprintf(stderr, "no headless GL device\n");
        return 1;
    }
    if (chdir(data.c_str()) != 0) return 1;
    const auto start = std::chrono::steady_clock::now();
    auto* bsp = new BspLevel();
    bsp->SetDevice(scene.device);
    if (!bsp->Load(("maps/" + level + ".bsp").c_str())) return 1;
    platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.2f\n", ms);
    std::fflush(stdout);
    delete bsp;
    return 0;
}

struct Run {
    double ms;
    double maxRssMb;
};

bool RunChild(const std::string& self, const std::string& level, Run* run) {
    int out[2];
    if (pipe(out) != 0) return false;
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(self.c_str(), self.c_str(), "--child", level.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    run->ms = std::atof(text.c_str());
    run->maxRssMb = double(usage.ru_maxrss) / 1024.0;
    return run->ms > 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string data = DataDir();
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return LoadOnce(data, argv[2]);
    if (data.empty() || !fs::exists(fs::path(data) / "maps/oasago2.bsp")) {
        std::fprintf(stderr, "first_load: no game data (run scripts/levels.sh or set BSPVIEW_DATA)\n");
        return 0;
    }
    int runs = 5;
    std::vector<std::string> levels;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            levels.push_back(argv[i]);
        }
    }
    if (levels.empty()) levels = {"oasago2", "oa_thor", "am_underworks2"};
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::printf("%-16s %8s %8s %8s %12s   (%d fresh processes each)\n", "level", "median", "min", "max", "max RSS MB",
                runs);
    int failed = 0;
    for (const std::string& level : levels) {
        std::vector<double> ms, rss;
        for (int r = 0; r < runs; ++r) {
            Run run;
            if (!RunChild(self, level, &run)) {
                ++failed;
                continue;
            }
            ms.push_back(run.ms);
            rss.push_back(run.maxRssMb);
        }
        if (ms.empty()) {
            std::printf("%-16s failed to load\n", level.c_str());
            continue;
        }
        std::printf("%-16s %8.1f %8.1f %8.1f %12.1f\n", level.c_str(), Median(ms),
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), Median(rss));
    }
    return failed ? 1 : 0;
}
