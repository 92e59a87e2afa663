// The Windows entry point: reads our own options from the command line, split as the C runtime splits
// a console program's, then runs the viewer.
#include <cstdio>
#include <string>

#include "app/viewer_app.h"
#include "extensions/options/command_line.h"
#include "extensions/options/data_folder.h"
#include "extensions/options/windows_command_line.h"
#include "platform/data_archive.h"

namespace {

const int kExitUsage = 2;

// To the standard streams, as the viewer's other lines: a console's when started from one, the
// terminal's under Wine.
void Tell(const std::string& text, bool fault) {
    std::fputs(text.c_str(), fault ? stderr : stdout);
    std::fflush(fault ? stderr : stdout);
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    (void)hPrevInstance;
    ViewerApp& app = GetViewerApp();
    // The Linux entry point has read its argv already and passes an empty line; an empty line holds
    // no option either way.
    if (lpCmdLine == NULL || *lpCmdLine == '\0') return app.Run(hInstance, nCmdShow);
    std::string error;
    if (!ParseCommandLine(Program::kViewer, SplitWindowsCommandLine(lpCmdLine), app.options, error)) {
        Tell("bspview: " + error + " (see bspview --help)\n", true);
        return kExitUsage;
    }
    if (app.options.help) {
        Tell(Usage(Program::kViewer), false);
        return 0;
    }
    if (!ResolveTexturesFolder(app.options, error)) {
        Tell("bspview: " + error + " (see bspview --help)\n", true);
        return kExitUsage;
    }
    if (app.options.archives) platform::PrepareArchiveReading();
    if (!app.options.levelPath.empty()) app.startupLevel = app.options.levelPath.c_str();
    return app.Run(hInstance, nCmdShow);
}
