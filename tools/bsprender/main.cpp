#include <cstdio>
#include <string>
#include <vector>

#include "extensions/options/command_line.h"
#include "platform/data_archive.h"
#include "tools/bsprender/batch_run.h"
#include "tools/bsprender/catalog_write.h"
#include "tools/bsprender/render_job.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine options;
    std::string error;
    if (!ParseCommandLine(Program::kRender, args, options, error)) {
        std::fprintf(stderr, "bsprender: %s (see bsprender --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(Usage(Program::kRender).c_str(), stdout);
        return kExitRendered;
    }
    if (!options.catalogDir.empty()) return RunCatalog(options.catalogDir);
    if (options.archives || !options.batchList.empty()) platform::PrepareArchiveReading();
    if (!options.batchList.empty()) return RunBatch(options);
    return RunRenderJob(options);
}
