// The Linux entry point: reads our own options, then runs the Windows entry function of the viewer.
#include <cstdio>
#include <string>
#include <vector>

#include "extensions/options/command_line.h"
#include "extensions/options/data_folder.h"
#include "app/viewer_app.h"
#include "platform/data_archive.h"
#include "platform/linux/win32/gtk_frame.h"

// Defined in app/winmain.cpp; declared here so main can call it.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

namespace {

const int kExitUsage = 2;

std::string FailureReason() {
    if (!platform::win32::GtkAvailable()) return platform::win32::DisplayDescription();
    return "no OpenGL 3.3 context for a window on " + platform::win32::DisplayDescription() +
           " (GLX or EGL missing, or too old)";
}

}  // namespace

int main(int argc, char** argv) {
    ViewerApp& app = GetViewerApp();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (!ParseCommandLine(Program::kViewer, args, app.options, error)) {
        std::fprintf(stderr, "bspview: %s (see bspview --help)\n", error.c_str());
        return kExitUsage;
    }
    if (app.options.help) {
        std::fputs(Usage(Program::kViewer).c_str(), stdout);
        return 0;
    }
    if (!ResolveTexturesFolder(app.options, error)) {
        std::fprintf(stderr, "bspview: %s (see bspview --help)\n", error.c_str());
        return kExitUsage;
    }
    if (app.options.archives) platform::PrepareArchiveReading();
    if (!app.options.levelPath.empty()) {
        app.startupLevel = app.options.levelPath.c_str();
    }
    const int code = WinMain(GetModuleHandleA(NULL), NULL, (LPSTR) "", SW_SHOWDEFAULT);
    // The renderer's objects stay until exit after a run; none are left when initialising it
    // failed, which the viewer itself ends without a word.
    if (app.renderer.device == NULL) {
        std::fprintf(stderr, "bspview: cannot initialise the renderer: %s\n", FailureReason().c_str());
    }
    return code;
}
