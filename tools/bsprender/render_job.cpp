/*
 * Runs one render from parsed options to exit code: it checks the output paths and the level file,
 * makes an off-screen device, loads the level, draws the frames, then writes the image, the export
 * and one line of statistics. The cheap refusals come first, so a bad path costs no device or
 * load. The device is wrapped in a counting one, from which the draw and texture figures are read.
 * A Session owns the app and the level from the moment the device is about to be made, so each
 * later return tears them down in the same order.
 */
#include "tools/bsprender/render_job.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "extensions/options/data_folder.h"
#include "extensions/options/opening_pose.h"
#include "app/viewer_app.h"
#include "bsp/bsp_level.h"
#include "extensions/gamedata/game_data.h"
#include "platform/file_access.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/headless_device.h"
#include "platform/linux/atomic_output.h"
#include "platform/printable_name.h"
#include "tools/bsprender/counting_device.h"
#include "tools/bsprender/frame_stats.h"
#include "tools/bsprender/gltf_export.h"

namespace {

const int kFontHeight = 20;

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a run cannot distort a figure.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Fail(const std::string& message) { std::fprintf(stderr, "bsprender: %s\n", message.c_str()); }

// Relative paths are taken against the folder bsprender was started in, before --textures moves.
std::string Absolute(const std::string& path) { return AbsoluteFilePath(path); }

// The viewer's opening pose (or with --spawn the level's spawn point), moved to --pos, then the
// requested turns about the camera's own axes.
void PoseCamera(Camera& camera, const CommandLine& options, const BspLevel& level) {
    // The camera turns in radians while the options are in degrees: 90 becomes about 1.5708.
    const double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    SetOpeningPose(camera);
    if (options.spawn) {
        PoseAtSpawn(Program::kRender, options.levelPath, level, camera);
    }
    // Comes after the spawn pose, so a given position wins over the spawn point's when both are
    // asked for.
    if (options.positionGiven) {
        camera.SetPosition(D3DXVECTOR3(options.position[0], options.position[1], options.position[2]));
    }
    // Yaw, pitch and roll do not commute, as each turns about axes the one before has moved;
    // changing their order changes the picture for the same options.
    if (options.yawDegrees != 0.0f) {
        camera.Yaw(static_cast<float>(options.yawDegrees * kRadiansPerDegree));
    }
    if (options.pitchDegrees != 0.0f) {
        camera.Pitch(static_cast<float>(options.pitchDegrees * kRadiansPerDegree));
    }
    if (options.rollDegrees != 0.0f) {
        camera.Roll(static_cast<float>(options.rollDegrees * kRadiansPerDegree));
    }
}

// Owns what a run makes, and takes it down in the order the device needs: the level's resources
// before the device, and the factory back to its default.
struct Session {
    ViewerApp app;
    BspLevel* level = nullptr;

    // The body runs while app is still alive, before its own destructor. The app's pointer is
    // cleared first so that it never refers to a deleted level, and the level is null if the run
    // failed before making one, which delete accepts.
    ~Session() {
        app.level = nullptr;
        delete level;
        app.renderer.ReleaseDevice();
        platform::SetDirect3DFactory({});
    }
};

}  // namespace

// Hooks may be null, and each use checks for it. Failures are reported on stderr and return
// kExitFailed; the statistics line is printed only when everything asked for has succeeded.
int RunRenderJob(const CommandLine& options, const RenderJobHooks* hooks) {
    std::string levelPath = LevelFilePath(options, options.levelPath);
    std::string error;

    // Refused as -o is, before any work; the export is written once the frame has been drawn.
    const ExportRequest exportRequest{Absolute(options.exportPath), options.exportScale, options.exportVisible};
    // An empty answer means the path may be written; otherwise the text is the reason and is
    // printed as it stands.
    if (!options.exportPath.empty() && !(error = ExportPathProblem(exportRequest.path)).empty()) {
        Fail(error);
        return kExitFailed;
    }
    AtomicOutput output;
    bool writeImage = !options.outputPath.empty();
    // Made absolute and prepared here, before the data folder is entered, and committed only after
    // the frame has been read back.
    if (writeImage && !output.Prepare(Absolute(options.outputPath), error)) {
        Fail(error);
        return kExitFailed;
    }
    // A level that can't be opened, or is no regular file, fails before the device is made; the line
    // is the one a refused level gets. With archives, a level not on disk is a data name instead.
    FileOpenStatus levelStatus;
    // Opened only to learn whether it can be, then closed; Load is given the name again below.
    // errno is saved at once because a later library call may overwrite it.
    std::FILE* probe = OpenRegularFile(levelPath.c_str(), &levelStatus);
    const int openError = errno;
    if (probe != nullptr) {
        std::fclose(probe);
    } else if (options.archives && levelStatus == FileOpenStatus::kMissing) {
        // The name goes on as the user typed it, not as resolved to a file path, since it is now
        // to be looked up as data.
        levelPath = options.levelPath;
    } else {
        const BspProblem problem =
            OpenRefusal(levelStatus == FileOpenStatus::kNotRegular, levelPath.c_str(), openError);
        std::fprintf(stderr, "%s\n",
                     RefusalLine(ProgramName(Program::kRender), options.levelPath.c_str(), problem).c_str());
        return kExitFailed;
    }
    const std::string dataFolder = DataFolderFor(options, levelPath);
    if (!dataFolder.empty() && !EnterDataFolder(dataFolder)) {
        // The wording depends on whether the folder was named by the textures option or worked out
        // from the level.
        Fail((options.texturesDir.empty() ? "cannot enter the data folder '" : "cannot enter textures folder '") +
             platform::PrintableName(dataFolder) + "'");
        return kExitFailed;
    }

    // Must be set before the renderer is initialised, as that is when the device is created. A
    // null from the headless maker is passed on unwrapped, so the failure shows up in Initialize.
    platform::SetDirect3DFactory([]() -> IDirect3D9* {
        IDirect3D9* headless = platform::CreateHeadlessDirect3D();
        return headless != nullptr ? new CountingDirect3D(headless) : nullptr;
    });
    auto session = std::make_unique<Session>();
    ViewerApp& app = session->app;
    Renderer& renderer = app.renderer;
    renderer.mirrored = options.unmirrored;
    renderer.glPixelCentres = options.gamePixels;
    // Follows the HRESULT convention, where a negative value is a failure. Returning here still
    // runs the Session's teardown, with no level yet.
    if (renderer.Initialize(nullptr, options.width, options.height, kFontHeight) < 0) {
        Fail("cannot create the off-screen device");
        return kExitFailed;
    }
    renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
    // An unchecked cast that holds only because the factory above wraps the device; another
    // factory here would make it invalid.
    auto* counting = static_cast<CountingDevice*>(renderer.device);

    SetOpeningPose(renderer.camera);
    renderer.UpdateViewTransform();

    FrameStats stats;
    Clock::time_point loadStart = Clock::now();
    // Handed to the session at once, so a refused load frees it too. The device, the extensions
    // and the data folders are all set before Load.
    session->level = new BspLevel();
    session->level->SetDevice(renderer.device);
    ApplyLevelExtensions(options, session->level->extensions);
    // Borrowed from the app, which outlives the level because the Session deletes the level first.
    session->level->extensions.dataFolders = &app.dataFolders;
    if (hooks != nullptr && !hooks->addOnArchive.empty())
        app.dataFolders.SetAddOnArchive(hooks->addOnArchive, hooks->folderArchives);
    const bool loaded = session->level->Load(levelPath.c_str());
    // Printed before the result is looked at, so the messages also appear for a level that is
    // refused.
    app.dataFolders.PrintMessages(ProgramName(Program::kRender));
    if (!loaded) {
        std::fprintf(
            stderr, "%s\n",
            RefusalLine(ProgramName(Program::kRender), options.levelPath.c_str(), session->level->Refusal()).c_str());
        return kExitFailed;
    }
    // Done before the clock is read, so this work counts as loading and not as part of the first
    // frame.
    counting->CompleteDeferredFills();
    stats.loadMs = MillisecondsSince(loadStart);
    std::string lightmapsLine = ExternalLightmapsLine(ProgramName(Program::kRender), options.levelPath.c_str(),
                                                      session->level->externalLightmaps);
    if (!lightmapsLine.empty()) {
        std::fprintf(stderr, "%s\n", lightmapsLine.c_str());
    }
    BspLevel& level = *session->level;
    // Given to the app only after a successful load, so it never holds a refused level.
    app.level = session->level;
    ReportMissingImages(Program::kRender, options, options.levelPath, &level);
    // Posed once the level has loaded: the spawn point is the level's own.
    PoseCamera(renderer.camera, options, level);
    renderer.UpdateViewTransform();

    if (options.wireframe) {
        // Set both in the app and on the device, so the two agree from the first frame.
        app.fillMode = D3DFILL_WIREFRAME;
        renderer.device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    }

    // Each frame is timed until the device has finished drawing it, not to the read-back of the image.
    std::vector<double> frameTimes;
    for (int frame = 0; frame < options.frames; ++frame) {
        // Cleared for each frame, so the counts reported are the last frame's while the time is
        // the median of them all. Three frames of 10 draws report 10, not 30.
        counting->Counters() = DeviceCounters();
        Clock::time_point frameStart = Clock::now();
        if (options.overlay) {
            app.RenderFrame();
        } else {
            app.DrawFrame(false);
        }
        // Waits on the device inside the counting wrapper; without the wait, work still queued
        // would be missing from the time.
        platform::WaitForDevice(counting->Inner());
        frameTimes.push_back(MillisecondsSince(frameStart));
    }
    stats.frameMs = Median(frameTimes);
    stats.draws = counting->Counters().Draws();
    stats.bindings = counting->Counters().setTexture;
    stats.faces = CountDrawnFaces(level);
    D3DXVECTOR3 position = renderer.camera.GetPosition();
    // Each figure feeds the next: the camera's final position gives the leaf, the leaf its
    // cluster, and the cluster the number of clusters seen from it.
    stats.leaf = level.FindLeaf(position);
    stats.cluster = LeafCluster(level, stats.leaf);
    stats.visibleClusters = CountVisibleClusters(level, stats.cluster);
    stats.texturesFailed = CountFailedTextures(level);
    stats.textureCount = level.textureCount;
    stats.lightmaps = CountLoadedLightmaps(level);

    if (writeImage) {
        std::vector<uint32_t> argb;
        int width = 0;
        int height = 0;
        if (!platform::ReadBackBuffer(counting->Inner(), argb, width, height)) {
            Fail("cannot read the frame back from the device");
            return kExitFailed;
        }
        // Called only when an image is to be written, and before it is, so the hook gets the
        // pixels even if the save then fails.
        if (hooks != nullptr && hooks->frameRead) hooks->frameRead(level, argb, width, height);
        // The PNG is written to the temporary path that Commit supplies, not to the requested one.
        bool written = output.Commit(
            [&](const std::string& tempPath) {
                return platform::SavePng(tempPath.c_str(), argb.data(), width, height);
            },
            error);
        if (!written) {
            Fail(error);
            return kExitFailed;
        }
    }
    // Has to follow the drawing, because an export of visible faces only depends on what the last
    // frame admitted. If it fails, the image committed above stays in place.
    if (!options.exportPath.empty() && !ExportLevel(level, exportRequest, error)) {
        Fail(error);
        return kExitFailed;
    }
    std::printf("%s\n", FormatStats(stats).c_str());
    // Flushed before the return, so the line is out before the Session takes the device down.
    std::fflush(stdout);
    return kExitRendered;
}
