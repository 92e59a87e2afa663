#include <cstdio>
#include <string>
#include <vector>

#include "tools/bsprender/render_job.h"
#include "tools/bsprender/render_options.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    RenderOptions options;
    std::string error;
    if (!ParseRenderOptions(args, options, error)) {
        std::fprintf(stderr, "bsprender: %s (see bsprender --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(RenderUsage(), stdout);
        return kExitRendered;
    }
    return RunRenderJob(options);
}
