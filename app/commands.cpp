#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "extensions/options/command_line.h"
#include "extensions/options/data_folder.h"
#include "extensions/options/opening_pose.h"
#include "app/viewer_app.h"
#include "bsp/bsp_level.h"
#include "extensions/gamedata/game_data.h"
#include "platform/file_access.h"
#include "resources/resource.h"

LRESULT ViewerApp::OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (LOWORD(wParam)) {
        case ID_FILE_OPEN: {
            char path[MAX_PATH];
            OPENFILENAMEA openFileName;
            std::memset(path, 0, sizeof(path));
            std::memset(&openFileName, 0, sizeof(openFileName));
            openFileName.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
            openFileName.hwndOwner = window;
            openFileName.lpstrFilter = "QUAKE3 BSP Files(*.BSP)\0*.BSP\0\0";
            openFileName.lpstrFile = path;
            openFileName.nMaxFile = MAX_PATH;
            // Textures are looked up under the start-up directory: browsing must not move it.
            openFileName.Flags = OFN_NOCHANGEDIR;
            if (GetOpenFileNameA(&openFileName)) {
                OpenLevel(path);
            }
            break;
        }
        case ID_FILE_EXIT: PostQuitMessage(0); break;
        default: break;
    }
    return 0;
}

// A drop is a File > Open of the first file dropped; the files stay the shell's until DragFinish.
LRESULT ViewerApp::OnDropFiles(HDROP drop) {
    std::string path;
    if (DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0) > 0) {
        path.resize(DragQueryFileA(drop, 0, NULL, 0) + 1);
        path.resize(DragQueryFileA(drop, 0, &path[0], (UINT)path.size()));
    }
    DragFinish(drop);
    if (!path.empty()) {
        OpenLevel(path.c_str());
    }
    return 0;
}

void ViewerApp::OpenLevel(const char* path) {
    // The old level goes first, so a file that can't be read leaves no level at all.
    delete level;
    level = new (std::nothrow) BspLevel();

    SetOpeningPose(renderer.camera);
    renderer.UpdateViewTransform();

    if (level == NULL) {
        return;
    }
    level->SetDevice(renderer.device);
    ApplyLevelExtensions(options, level->extensions);
    level->extensions.dataFolders = &dataFolders;
    // Our data-folder options: the path is taken whole first, as entering the folder moves what a
    // relative path names. With archives, a level not on disk stays a name for the data to find.
    std::string filePath = LevelFilePath(options, path);
    if (options.archives) {
        FileOpenStatus status;
        if (std::FILE* probe = OpenRegularFile(filePath.c_str(), &status)) {
            std::fclose(probe);
        } else if (status == FileOpenStatus::kMissing) {
            filePath = path;
        }
    }
    const std::string dataFolder = DataFolderFor(options, filePath);
    if (!dataFolder.empty() && !EnterDataFolder(dataFolder)) {
        std::fprintf(stderr, "%s: cannot enter the data folder '%s'\n", ProgramName(Program::kViewer),
                     dataFolder.c_str());
    }
    const bool loaded = level->Load(filePath.c_str());
    dataFolders.PrintMessages(ProgramName(Program::kViewer));
    if (!loaded) {
        // Our one word on a failed open: without it a refused file looks like an empty level.
        std::fprintf(stderr, "%s\n", RefusalLine(ProgramName(Program::kViewer), path, level->Refusal()).c_str());
        delete level;
        level = NULL;
        return;
    }
    if (options.spawn && PoseAtSpawn(Program::kViewer, path, *level, renderer.camera)) {
        renderer.UpdateViewTransform();
    }
    shownLevel = path;
    const std::string lightmapsLine =
        ExternalLightmapsLine(ProgramName(Program::kViewer), path, level->externalLightmaps);
    if (!lightmapsLine.empty()) std::fprintf(stderr, "%s\n", lightmapsLine.c_str());
}
