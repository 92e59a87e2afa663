// The File menu: the open-file dialog's record, replacing the level, the opening pose, Exit.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bsp/bsp_level.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_level.h"

namespace {

// Drives the File menu by calling the application's handlers directly, with a renderer on the
// recording device, a scripted dialog and a small level file on disk. No message loop runs, so the
// effects of a command can be checked as soon as the call returns.
class CommandsTest : public AppTest {
protected:
    void SetUp() override {
        // The base has to come first: Initialize creates its device through the factory that the
        // base installs.
        AppTest::SetUp();
        Initialize(app);
        dialog.Install();
        levelPath = WriteTestLevel("app_commands_level.bsp");
    }

    // 40002 is ID_FILE_OPEN. What happens next depends on dialog.answer, which a test sets
    // beforehand; left empty, the dialog reports a cancel.
    void Open() { EXPECT_EQ(app.OnCommand(window, 40002, 0), 0); }

    // Checks the pose twice, in the camera's own vectors and in the matrix the device last
    // received, since either could be changed without the other.
    void ExpectOpeningPose() {
        const Camera& camera = app.renderer.camera;
        ExpectVector(camera.position, 50, 60, 60, 0);
        ExpectVector(camera.right, 0, -1, 0, 1e-6f);
        ExpectVector(camera.up, 0, 0, 1, 1e-6f);
        ExpectVector(camera.look, -1, 0, 0, 1e-6f);
        // The first three columns are right, up and look. The last row holds the negated dot
        // products of each with the position (50, 60, 60): right (0, -1, 0) gives 60, up (0, 0, 1)
        // gives -60 and look (-1, 0, 0) gives 50.
        const float rows[4][4] = {{0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {60, -60, 50, 1}};
        D3DMATRIX onDevice = DeviceView();
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 4; ++col) {
                EXPECT_NEAR(onDevice.m[row][col], rows[row][col], 1e-5f) << row << col;
            }
        }
    }

    // Turns and moves the camera away from both the start and the opening pose.
    void MoveCamera() {
        // Two keys and then a drag with the right button held, 30 pixels across and 11 down.
        app.HandleMessage(window, WM_KEYDOWN, 'W', 0);
        app.HandleMessage(window, WM_KEYDOWN, 'Q', 0);
        app.HandleMessage(window, WM_RBUTTONDOWN, 0, MAKELPARAM(0, 0));
        app.HandleMessage(window, WM_MOUSEMOVE, 0, MAKELPARAM(30, 11));
        app.HandleMessage(window, WM_RBUTTONUP, 0, MAKELPARAM(30, 11));
    }

    // As a member of the derived class it is destroyed before the base's direct3d, on which its
    // device was made.
    ViewerApp app;
    ScriptedDialog dialog;
    std::string levelPath;
};

TEST_F(CommandsTest, OpenShowsTheDialogWithItsOneFilter) {
    Open();
    ASSERT_EQ(dialog.calls, 1);
    const OPENFILENAMEA& ofn = dialog.last;
    EXPECT_EQ(ofn.lStructSize, 76u);
    EXPECT_EQ(ofn.hwndOwner, window);
    // The length is passed because the text has zeros inside and would otherwise end at the first:
    // 23 characters, a zero, 5 characters and two zeros make 31.
    EXPECT_EQ(dialog.filter, std::string("QUAKE3 BSP Files(*.BSP)\0*.BSP\0\0", 31));
    EXPECT_EQ(ofn.nMaxFile, 260u);
    EXPECT_EQ(ofn.Flags, (DWORD)OFN_NOCHANGEDIR);
    ASSERT_NE(ofn.lpstrFile, nullptr);
    // The fields the viewer does not use have to be zero, as leftover memory there would be taken
    // for real pointers and options.
    EXPECT_EQ(ofn.hInstance, nullptr);
    EXPECT_EQ(ofn.lpstrCustomFilter, nullptr);
    EXPECT_EQ(ofn.nFilterIndex, 0u);
    EXPECT_EQ(ofn.lpstrFileTitle, nullptr);
    EXPECT_EQ(ofn.lpstrInitialDir, nullptr);
    EXPECT_EQ(ofn.lpstrTitle, nullptr);
    EXPECT_EQ(ofn.lpstrDefExt, nullptr);
    EXPECT_EQ(ofn.lpfnHook, nullptr);
    EXPECT_EQ(ofn.lpTemplateName, nullptr);
}

TEST_F(CommandsTest, CancelKeepsTheLevelAndThePose) {
    dialog.answer = levelPath;
    Open();
    ASSERT_NE(app.level, nullptr);
    BspLevel* level = app.level;
    MoveCamera();
    // A copy taken after the move, so a cancel that put the camera back to the opening pose would
    // show in the byte comparison below.
    const Camera before = app.renderer.camera;
    Device().ClearCalls();

    dialog.answer.clear();
    Open();
    EXPECT_EQ(dialog.calls, 2);
    EXPECT_EQ(app.level, level);
    EXPECT_EQ(std::memcmp(&app.renderer.camera, &before, sizeof(Camera)), 0);
    // A cancel does not even send the view again, and the first level's vertex buffer stays in
    // use.
    EXPECT_TRUE(Device().calls.empty());
    EXPECT_TRUE(Device().VertexBuffer(1)->Live());
}

// Once a path is chosen the pose is reset, even if the file then cannot be opened.
TEST_F(CommandsTest, MissingFileLeavesNoLevelButTheOpeningPose) {
    MoveCamera();
    Device().ClearCalls();
    dialog.answer = ::testing::TempDir() + "no such level.bsp";
    Open();
    EXPECT_EQ(app.level, nullptr);
    ExpectOpeningPose();
    // 2 is D3DTS_VIEW, so the view goes to the device exactly once.
    EXPECT_EQ(CountCalls("SetTransform(2,"), 1);
}

TEST_F(CommandsTest, OpenLoadsTheLevelOnTheRenderersDevice) {
    MoveCamera();
    dialog.answer = levelPath;
    Open();
    ASSERT_NE(app.level, nullptr);
    EXPECT_EQ(app.level->device, app.renderer.device);
    EXPECT_EQ(app.level->faceCount, 1);
    EXPECT_NE(app.level->vertexBuffer, nullptr);
    ExpectOpeningPose();
    // The pose goes to the device before the level's resources are made.
    ASSERT_FALSE(Device().calls.empty());
    EXPECT_EQ(Device().calls[0].rfind("SetTransform(2,", 0), 0u) << Device().calls[0];
}

TEST_F(CommandsTest, OpeningAgainMakesAFreshLevelAndReleasesTheOldOne) {
    dialog.answer = levelPath;
    Open();
    ASSERT_NE(app.level, nullptr);
    // The baseline for the second load: the same file must leave the same number of live objects,
    // so a higher count would mean that part of the old level was kept.
    const int liveAfterFirst = Device().LiveObjects();
    MoveCamera();

    Open();
    ASSERT_NE(app.level, nullptr);
    ExpectOpeningPose();
    // Buffers are numbered from 1 in the order they were made and can still be asked for after
    // their release: 1 is the old level's, 2 the new one's.
    EXPECT_FALSE(Device().VertexBuffer(1)->Live());
    EXPECT_FALSE(Device().IndexBuffer(1)->Live());
    ASSERT_NE(Device().VertexBuffer(2), nullptr);
    EXPECT_TRUE(Device().VertexBuffer(2)->Live());
    EXPECT_EQ(app.level->vertexBuffer, Device().VertexBuffer(2));
    EXPECT_EQ(Device().LiveObjects(), liveAfterFirst);
    EXPECT_EQ(Device().OverReleases(), 0);

    // A missing file after a loaded one: the old level goes, and nothing replaces it.
    dialog.answer = ::testing::TempDir() + "gone.bsp";
    Open();
    EXPECT_EQ(app.level, nullptr);
    EXPECT_FALSE(Device().VertexBuffer(2)->Live());
    EXPECT_EQ(Device().OverReleases(), 0);
}

// The level's lump emptied, its face still naming lightmap 0, and no lm_0000.tga beside it.
TEST_F(CommandsTest, ExternalLightmapsThatAreMissingAreCountedOnStderr) {
    std::ifstream in(levelPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    BspHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // Only the length in the header changes; the lightmap bytes stay in the file but no longer
    // count as part of the lump.
    header.lumps[kLumpLightmaps].length = 0;
    std::memcpy(bytes.data(), &header, sizeof header);
    const std::string external = ::testing::TempDir() + "app_external_lightmaps.bsp";
    // The unnamed stream is destroyed at the end of the statement, so the file is written out and
    // closed before Open reads it.
    std::ofstream(external, std::ios::binary) << bytes;
    dialog.answer = external;
    // The same level is opened with the option off, when nothing may be printed, and then on. The
    // application outlives both rounds, so the option has to be read at each opening.
    for (bool option : {false, true}) {
        app.options.externalLightmaps = option;
        testing::internal::CaptureStderr();
        Open();
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_NE(app.level, nullptr);
        EXPECT_EQ(said,
                  option ? "bspview: " + external + ": 1 of 1 external lightmaps are missing or unreadable\n" : "");
    }
    std::remove(external.c_str());
}

TEST_F(CommandsTest, ExitPostsQuitAndOtherCommandsDoNothing) {
    // Neither number belongs to a menu item, so neither may show the dialog or end the program.
    EXPECT_EQ(app.OnCommand(window, 40003, 0), 0);
    EXPECT_EQ(app.OnCommand(window, 0, 0), 0);
    // The low word is still Open, so this call accounts for the one dialog counted below; its
    // answer is empty, which cancels.
    EXPECT_EQ(app.OnCommand(window, MAKEWPARAM(40002, 1), 0), 0);  // high word ignored
    EXPECT_EQ(dialog.calls, 1);
    EXPECT_FALSE(TakeQuit());
    EXPECT_EQ(app.OnCommand(window, MAKEWPARAM(40001, 1), 12345), 0);
    // Starts at -1, so the 0 expected below has to come from the quit message itself.
    int code = -1;
    EXPECT_TRUE(TakeQuit(&code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.level, nullptr);
}

// The application object's destruction takes the level's resources before the device.
TEST_F(CommandsTest, DestructionReleasesTheLevelAndTheDevice) {
    platform::RecordingDevice* device = nullptr;
    {
        ViewerApp other;
        ASSERT_EQ(other.renderer.Initialize(window, 800, 600, 20), 0);
        // Taken now because `other` made a second device, separate from the one `app` uses. The
        // recording device can still be read after its last release, which lets the counts be
        // checked once `other` is gone.
        device = direct3d.lastDevice;
        other.OpenLevel(levelPath.c_str());
        ASSERT_NE(other.level, nullptr);
    }
    EXPECT_EQ(device->LiveObjects(), 0);
    EXPECT_EQ(device->RefCount(), 0u);
    EXPECT_EQ(device->OverReleases(), 0);
}

// The level file with an entity lump appended at its end.
void AppendEntities(const std::string& path, const std::string& text) {
    std::vector<char> bytes;
    {
        // The inner block closes the file before it is opened again for writing.
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The lump's offset and length: the text will start where the file now ends, so 1000 bytes and
    // a text of 90 give {1000, 90}. The entry sits at byte 8, the first in the lump table after
    // the identifier and version. Appending at the end leaves the other lumps' offsets valid.
    int32_t extent[2] = {static_cast<int32_t>(bytes.size()), static_cast<int32_t>(text.size())};
    std::memcpy(bytes.data() + 8, extent, sizeof extent);
    bytes.insert(bytes.end(), text.begin(), text.end());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// --spawn holds for every level the File menu opens: the camera at the spawn point, on the device too.
TEST_F(CommandsTest, SpawnPosesEachOpenedLevel) {
    app.options.spawn = true;
    const std::string spawnLevel = WriteTestLevel("app_commands_spawn.bsp");
    AppendEntities(spawnLevel,
                   "{\"classname\" \"worldspawn\"}{\"classname\" \"info_player_deathmatch\" \"origin\" \"10 20 30\" "
                   "\"angle\" \"90\"}");
    // The second round opens the same file after the camera has been moved away, so a pose set
    // only for the first level would fail.
    for (int open = 0; open < 2; ++open) {
        MoveCamera();
        dialog.answer = spawnLevel;
        testing::internal::CaptureStderr();
        Open();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_NE(app.level, nullptr);
        const Camera& camera = app.renderer.camera;
        // The eye is 26 above the spawn point's origin, 30 + 26 = 56, and the angle of 90 degrees
        // turns the look from +x to +y.
        ExpectVector(camera.position, 10, 20, 56, 0);
        ExpectVector(camera.look, 0, 1, 0, 1e-6f);
        ExpectVector(camera.up, 0, 0, 1, 1e-6f);
        ExpectVector(camera.right, -1, 0, 0, 1e-6f);  // as the opening pose: right is look turned a quarter left
        // The view on the device: the camera's position taken into its axes.
        D3DMATRIX view = DeviceView();
        // Again the negated dot products, now with the position (10, 20, 56): right (-1, 0, 0)
        // gives 10, up gives -56 and look (0, 1, 0) gives -20.
        EXPECT_NEAR(view.m[3][0], 10, 1e-4f);
        EXPECT_NEAR(view.m[3][1], -56, 1e-4f);
        EXPECT_NEAR(view.m[3][2], -20, 1e-4f);
    }

    // A level without a spawn point: the opening pose, and one line saying so.
    dialog.answer = levelPath;
    testing::internal::CaptureStderr();
    Open();
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(app.level, nullptr);
    ExpectOpeningPose();
    EXPECT_EQ(said,
              "bspview: " + levelPath +
                  ": no spawn point (info_player_deathmatch or info_player_start); starting at the opening pose\n");
}

// --level-data: each level opened moves the data folder to the one above its maps/ folder.
TEST_F(CommandsTest, LevelDataFollowsEachOpenedLevel) {
    namespace fs = std::filesystem;
    // The option changes the working directory of the whole process, so the present one is kept
    // and put back at the end for the tests that follow.
    const fs::path startUp = fs::current_path();
    const fs::path root = fs::path(::testing::TempDir()) / "app_level_data";
    // Files left by an interrupted run would make copy_file fail, as it does not overwrite by
    // default.
    fs::remove_all(root);
    fs::create_directories(root / "one" / "maps");
    fs::create_directories(root / "two");
    fs::copy_file(levelPath, root / "one" / "maps" / "a.bsp");
    fs::copy_file(levelPath, root / "two" / "b.bsp");
    app.options.levelData = true;

    dialog.answer = (root / "one" / "maps" / "a.bsp").string();
    Open();
    EXPECT_NE(app.level, nullptr);
    // current_path gives a resolved path while the temporary folder may contain links, so the
    // expected side is resolved too.
    EXPECT_EQ(fs::current_path(), fs::canonical(root / "one"));
    dialog.answer = (root / "two" / "b.bsp").string();
    Open();
    EXPECT_NE(app.level, nullptr);
    // b.bsp does not lie in a maps/ folder, so its own folder becomes the data folder.
    EXPECT_EQ(fs::current_path(), fs::canonical(root / "two"));
    // Leaves the tree before deleting it, so the process is not standing in a folder that is being
    // removed.
    fs::current_path(startUp);
    fs::remove_all(root);
}

}  // namespace
