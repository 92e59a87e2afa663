// F12 (our addition): the frame being drawn, overlay included, is saved as a PNG before it is
// presented, in the user's pictures folder (else the start-up folder), named after the level and
// the local time; one line on stderr names the file. An existing file is never replaced.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/viewer_app.h"
#include "platform/d3dx9_api.h"

namespace {

std::string ScreenshotFolder(const std::string& startupFolder) {
    char pictures[MAX_PATH] = {};
    if (SHGetFolderPathA(NULL, CSIDL_MYPICTURES, NULL, SHGFP_TYPE_CURRENT, pictures) == S_OK && pictures[0] != '\0') {
        return pictures;
    }
    if (!startupFolder.empty()) return startupFolder;
    char current[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, current);
    return length > 0 && length < MAX_PATH ? std::string(current) : std::string(".");
}

// "<level>-YYYYMMDD-HHMMSS.png", digits only whatever the locale; "-2", "-3" ... before ".png"
// when a file of that name is already there.
std::string ScreenshotPath(const std::string& folder, const std::string& levelPath) {
    namespace fs = std::filesystem;
    std::string name = levelPath.empty() ? std::string() : fs::path(levelPath).stem().string();
    if (name.empty()) name = "bspview";
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char stamp[32] = "00000000-000000";
    if (local != nullptr) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local);
    const std::string base = (fs::path(folder) / (name + "-" + stamp)).string();
    std::string path = base + ".png";
    std::error_code error;
    for (int n = 2; fs::exists(fs::symlink_status(path, error)) && n < 1000; ++n) {
        path = base + "-" + std::to_string(n) + ".png";
    }
    return path;
}

}  // namespace

void ViewerApp::SaveScreenshot() {
    screenshotPending = false;
    const std::string path = ScreenshotPath(ScreenshotFolder(startupFolder), level != NULL ? shownLevel : "");
    IDirect3DSurface9* backBuffer = NULL;
    HRESULT result = renderer.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    if (SUCCEEDED(result)) {
        result = D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, backBuffer, NULL, NULL);
        backBuffer->Release();
    }
    if (SUCCEEDED(result)) {
        std::fprintf(stderr, "%s: screenshot saved as %s\n", ProgramName(Program::kViewer), path.c_str());
    } else {
        std::fprintf(stderr, "%s: the screenshot could not be saved as %s\n", ProgramName(Program::kViewer),
                     path.c_str());
    }
}
