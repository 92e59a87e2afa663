// Our two additions to the window's input: a file dropped on it (WM_DROPFILES) opens as File > Open
// does, and F12 saves the frame being drawn through GetBackBuffer and D3DXSaveSurfaceToFileA.
#include <glib.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bsp/bsp_level.h"
#include "platform/linux/headless_device.h"
#include "platform/linux/win32/drop_files.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_level.h"
#include "tests/support/bsp_fixture.h"

namespace {

namespace fs = std::filesystem;

// The window's procedure is DefWindowProcA, so no application acts on a drop by itself. The tests
// take the posted message off the queue and hand it to HandleMessage themselves.
class DropTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeWindow();
        levelPath = WriteTestLevel("app_drop_level.bsp");
    }

    // Takes the one message the drop posted; null when none was posted.
    bool TakeDrop(MSG* message) {
        // The caller must pass an array of at least two MSGs, because the second peek below writes
        // to message + 1. Neither peek filters by window or code, so a stray message fails the
        // checks instead of being passed over.
        if (!PeekMessageA(message, NULL, 0, 0, PM_REMOVE)) return false;
        EXPECT_EQ(message->message, (UINT)WM_DROPFILES);
        EXPECT_EQ(message->hwnd, window);
        EXPECT_FALSE(PeekMessageA(message + 1, NULL, 0, 0, PM_NOREMOVE)) << "one message per drop";
        return true;
    }

    std::string levelPath;
};

// Each URI goes in alone, so a refused one shows as an empty list. Escapes are decoded (%20 to a
// space, %23 to #), an empty host and localhost both count as this machine, and a bare path
// without a scheme is refused.
TEST_F(DropTest, OnlyLocalFilesAreTakenFromTheUris) {
    const struct {
        const char* uri;
        const char* file;  // null: left out
    } cases[] = {
        {"file:///games/oa/maps/oasago2.bsp", "/games/oa/maps/oasago2.bsp"},
        {"file:///games/a%20level/x%23.bsp", "/games/a level/x#.bsp"},
        {"file://localhost/x.bsp", "/x.bsp"},
        {"http://example.com/x.bsp", nullptr},
        {"sftp://host/x.bsp", nullptr},
        {"file://elsewhere.example/x.bsp", nullptr},
        {"/games/x.bsp", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> files = platform::win32::LocalFilesOfUris({c.uri});
        if (c.file == nullptr) {
            EXPECT_TRUE(files.empty()) << c.uri;
        } else {
            EXPECT_EQ(files, std::vector<std::string>{c.file}) << c.uri;
        }
    }
}

// DragQueryFileA as Windows defines it: the count, a length without the terminator, a copy cut to
// the buffer; DragFinish frees the drop, after which it answers nothing.
TEST_F(DropTest, TheDropAnswersAsTheShellsDoes) {
    // The ftp entry is left out before the files are numbered, so /b/2.bsp has index 1, not 2.
    ASSERT_TRUE(platform::win32::PostDroppedUris(window, {"file:///a/first.bsp", "ftp://x/y", "file:///b/2.bsp"}));
    MSG message[2];
    ASSERT_TRUE(TakeDrop(message));
    HDROP drop = (HDROP)message[0].wParam;
    // Index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0), 2u);
    // With no buffer the answer is the length: "/a/first.bsp" has 12 characters.
    EXPECT_EQ(DragQueryFileA(drop, 0, NULL, 0), 12u);
    char buffer[32];
    EXPECT_EQ(DragQueryFileA(drop, 1, buffer, sizeof buffer), 8u);
    EXPECT_STREQ(buffer, "/b/2.bsp");
    // Five bytes hold four characters and the terminator, so the copy is cut to "/a/f" and 4 is
    // returned.
    EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 5), 4u);
    EXPECT_STREQ(buffer, "/a/f");
    EXPECT_EQ(DragQueryFileA(drop, 2, buffer, sizeof buffer), 0u);
    DragFinish(drop);
    // The finished handle is used again on purpose: it has to be recognised as gone and answered
    // with 0.
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0), 0u);
    DragFinish(drop);  // a second finish is refused, not a double free
}

TEST_F(DropTest, ADropOfNoLocalFilePostsNothing) {
    EXPECT_FALSE(platform::win32::PostDroppedUris(window, {"http://example.com/x.bsp", "data:,x"}));
    EXPECT_FALSE(platform::win32::PostDroppedUris(window, {}));
    // One look at the queue covers both refused calls above, since anything either had posted
    // would still be waiting.
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE));
}

TEST_F(DropTest, ADropLeftForAWindowThatGoesIsFreed) {
    ASSERT_TRUE(platform::win32::PostDroppedUris(window, {"file:///a/first.bsp"}));
    MSG message;
    // Peeking without removal leaves the message queued, so the drop is still undelivered when its
    // window is destroyed. The handle is noted here to ask about it afterwards.
    ASSERT_TRUE(PeekMessageA(&message, NULL, 0, 0, PM_NOREMOVE));
    HDROP drop = (HDROP)message.wParam;
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0), 1u);
    DestroyWindow(window);
    window = NULL;
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0), 0u);
}

// The first local file opens with exactly the device calls of File > Open choosing it.
TEST_F(DropTest, TheFirstFileOpensAsFileOpenWouldOpenIt) {
    const std::string other = WriteTestLevel("app_drop_other.bsp");
    ViewerApp dropped;
    Initialize(dropped);
    // The W step moves the camera in both applications before the level opens, so the comparison
    // also covers opening from a pose that is not the initial one.
    dropped.HandleMessage(window, WM_KEYDOWN, 'W', 0);
    // The refused http entry comes first and a second valid level follows, so skipping wrongly or
    // opening the last file would show up in shownLevel.
    ASSERT_TRUE(platform::win32::PostDroppedUris(
        window, {"http://example.com/x.bsp", "file://" + levelPath, "file://" + other, "file:///nowhere.bsp"}));
    MSG message[2];
    ASSERT_TRUE(TakeDrop(message));
    Device().ClearCalls();
    EXPECT_EQ(dropped.HandleMessage(window, message[0].message, message[0].wParam, message[0].lParam), 0);
    // This is a copy because Device() follows the newest device, and the second application is
    // initialised before the lists are compared.
    const std::vector<std::string> dropCalls = Device().calls;
    ASSERT_NE(dropped.level, nullptr);
    EXPECT_EQ(dropped.shownLevel, levelPath);
    EXPECT_EQ(DragQueryFileA((HDROP)message[0].wParam, 0xFFFFFFFF, NULL, 0), 0u) << "the drop was not finished";
    ExpectVector(dropped.renderer.camera.position, 50, 60, 60, 0);

    ViewerApp opened;
    Initialize(opened);
    opened.HandleMessage(window, WM_KEYDOWN, 'W', 0);
    ScriptedDialog dialog;
    dialog.answer = levelPath;
    dialog.Install();
    Device().ClearCalls();
    // 40002 is ID_FILE_OPEN, the menu command that brings up the scripted dialog.
    opened.OnCommand(window, 40002, 0);
    ASSERT_EQ(dialog.calls, 1);
    EXPECT_EQ(Device().calls, dropCalls);
    // Two lists could also match because neither path loaded anything; a vertex buffer shows that
    // a level was really built.
    EXPECT_GT(CountCalls("CreateVertexBuffer"), 0);
}

// GLib reads the user's folders from $XDG_CONFIG_HOME/user-dirs.dirs, and finds that folder once per
// process: it is set before anything asks, and the tests rewrite the file in it.
const std::string& ConfigFolder() {
    // The exit handler is registered while this initialiser still runs. A static string with a
    // destructor would be registered after it and so destroyed before it, as exit work runs in
    // reverse order.
    static const std::string& folder = *new std::string([] {  // never destroyed: the exit handler reads it
        const std::string path = ::testing::TempDir() + "bspview-app-config-" + std::to_string(getpid());
        // The process id in the name keeps test processes running side by side out of each other's
        // folder.
        fs::create_directories(path);
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        std::atexit([] { fs::remove_all(ConfigFolder()); });
        return path;
    }());
    return folder;
}
// Initialising this at namespace scope runs ConfigFolder, and with it setenv, before the first
// test starts.
const bool kConfigFolderSet = !ConfigFolder().empty();

// The user's pictures folder, as xdg-user-dirs records it.
void PointPicturesAt(const std::string& folder) {
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before GLib is told to read it again.
    std::ofstream(ConfigFolder() + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << folder << "\"\n";
    g_reload_user_special_dirs_cache();
}

// The first frame after F12 is saved between EndScene and Present, whole, and once.
class ScreenshotTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ASSERT_TRUE(kConfigFolderSet);
        Initialize(app);
        // Pictures and startup folder are separate, so a test can tell which of the two received
        // the file.
        pictures = dir.File("Pictures");
        fs::create_directories(pictures);
        UsePicturesFolder(true);
        app.startupFolder = dir.File("startup");
        fs::create_directories(app.startupFolder);
    }
    void TearDown() override {
        // The file goes first and the reload follows; the other way round GLib could keep
        // answering with this test's folder.
        fs::remove_all(ConfigFolder() + "/user-dirs.dirs");
        g_reload_user_special_dirs_cache();
        AppTest::TearDown();
    }

    // Without a pictures folder of their own, the folder the user's file names does not exist.
    void UsePicturesFolder(bool use) { PointPicturesAt(use ? pictures : dir.File("gone")); }

    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to give a repeatable
        // result.
        std::sort(names.begin(), names.end());
        return names;
    }

    ViewerApp app;
    bsptest::TempDir dir;
    std::string pictures;
};

TEST_F(ScreenshotTest, F12SavesTheNextFrameThroughTheBackBuffer) {
    // This frame without F12 is the reference that the frame with a screenshot is compared with
    // further down.
    app.RenderFrame();
    const std::vector<std::string> plainFrame = Device().calls;
    EXPECT_EQ(CountCalls("GetBackBuffer"), 0) << "no screenshot without F12";
    Device().ClearCalls();

    EXPECT_EQ(app.HandleMessage(window, WM_KEYDOWN, VK_F12, 0), 0);
    EXPECT_TRUE(Device().calls.empty()) << "the key itself draws nothing";
    app.RenderFrame();
    std::vector<std::string> saved = Device().calls;
    const std::vector<std::string> expected = {"GetBackBuffer(0,0,0)->surf#1", "surf#1.GetDesc()",
                                               "surf#1.LockRect(null,16)", "surf#1.UnlockRect()", "surf#1.Release()"};
    auto end = std::find(saved.begin(), saved.end(), "EndScene()");
    ASSERT_NE(end, saved.end());
    // Seven entries are needed from EndScene on: itself, the five screenshot calls and Present.
    // That keeps end + 6 inside the vector for the checks below.
    ASSERT_GE(saved.end() - end, 7);
    EXPECT_EQ(std::vector<std::string>(end + 1, end + 6), expected);
    EXPECT_EQ(*(end + 6), "Present(null,null,null,null)");
    // The range is half open, so exactly the five screenshot calls go and Present stays. What is
    // left must equal the reference frame.
    saved.erase(end + 1, end + 6);
    EXPECT_EQ(saved, plainFrame) << "the frame is drawn as without F12";
    EXPECT_EQ(Device().LiveObjects(), 1) << "only the font remains";

    const std::vector<std::string> names = Files(pictures);
    ASSERT_EQ(names.size(), 1u);
    // No level is open here, so the name begins with bspview, followed by eight digits, six digits
    // and no suffix.
    EXPECT_TRUE(std::regex_match(names[0], std::regex("bspview-[0-9]{8}-[0-9]{6}\\.png"))) << names[0];
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (pictures + "/" + names[0]).c_str()));
    EXPECT_EQ(image.width, 800u);
    EXPECT_EQ(image.height, 600u);
    // Only the header was read, for the size; without png_image_finish_read the reader's state has
    // to be freed by hand.
    png_image_free(&image);

    Device().ClearCalls();
    app.RenderFrame();
    EXPECT_EQ(CountCalls("GetBackBuffer"), 0) << "one frame per F12";
    // Bit 30 of lParam says the key was already down before this message, and the low 1 is the
    // repeat count.
    app.HandleMessage(window, WM_KEYDOWN, VK_F12, (LPARAM)(1u << 30 | 1));  // held: a repeat
    app.RenderFrame();
    EXPECT_EQ(CountCalls("GetBackBuffer"), 0) << "a held key's repeats take none";
}

TEST_F(ScreenshotTest, NamedAfterTheLevelNeverOverAFileAndElseInTheStartupFolder) {
    const std::string levelPath = WriteTestLevel("app_shot_level.bsp");
    app.OpenLevel(levelPath.c_str());
    ASSERT_NE(app.level, nullptr);
    // Three shots in quick succession usually share one second, so their names would collide. The
    // suffixes -2 and -3 keep them apart, and the pattern makes them optional because the second
    // may change between shots.
    for (int i = 0; i < 3; ++i) {
        app.HandleMessage(window, WM_KEYDOWN, VK_F12, 0);
        app.RenderFrame();
    }
    std::vector<std::string> names = Files(pictures);
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, std::regex("app_shot_level-[0-9]{8}-[0-9]{6}(-[23])?\\.png"))) << name;
    }

    UsePicturesFolder(false);
    app.HandleMessage(window, WM_KEYDOWN, VK_F12, 0);
    app.RenderFrame();
    // The three earlier files must be untouched: the fourth shot went to the startup folder, where
    // no name collides and so no suffix is expected.
    EXPECT_EQ(Files(pictures).size(), 3u);
    names = Files(app.startupFolder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("app_shot_level-[0-9]{8}-[0-9]{6}\\.png"))) << names[0];
}

TEST_F(ScreenshotTest, AFailedSaveLeavesNoFileAndTheFrameIsStillPresented) {
    // The lock comes after GetBackBuffer, so the save fails while it already holds a surface that
    // it must still release.
    Device().faults.lock = true;
    app.HandleMessage(window, WM_KEYDOWN, VK_F12, 0);
    app.RenderFrame();
    EXPECT_EQ(CountCalls("Present"), 1);
    EXPECT_EQ(Device().LiveObjects(), 1) << "the back buffer was released";
    EXPECT_TRUE(Files(pictures).empty());
}

// On the GL device the file holds the frame as drawn, overlay included, pixel for pixel.
TEST(HeadlessScreenshot, TheFileIsTheBackBufferAsPresented) {
    ASSERT_TRUE(kConfigFolderSet);
    bsptest::TempDir dir;
    PointPicturesAt(dir.path());
    // This test has no fixture, so it installs the headless factory itself and has to put back
    // both the factory and the GLib folder at the end.
    platform::SetDirect3DFactory([] { return platform::CreateHeadlessDirect3D(); });
    {
        ViewerApp app;
        if (app.renderer.Initialize(nullptr, 320, 240, 20) < 0) {
            // GTEST_SKIP returns from the test, so the factory is put back before it.
            platform::SetDirect3DFactory({});
            GTEST_SKIP() << "no EGL device on this machine";
        }
        // Cyan text gives overlay pixels the value 0xFF00FFFF, which is counted below.
        app.renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
        const std::string levelPath = WriteTestLevel("app_headless_shot.bsp");
        app.OpenLevel(levelPath.c_str());
        ASSERT_NE(app.level, nullptr);
        app.HandleMessage(NULL, WM_KEYDOWN, VK_F12, 0);
        app.RenderFrame();
        std::vector<uint32_t> presented;
        int width = 0, height = 0;
        ASSERT_TRUE(platform::ReadBackBuffer(app.renderer.device, presented, width, height));

        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().string());
        ASSERT_EQ(names.size(), 1u);
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, names[0].c_str()));
        // Bytes in the order B, G, R, A read as 0xAARRGGBB on a little-endian machine, the layout
        // the comparison with the presented pixels needs.
        image.format = PNG_FORMAT_BGRA;
        std::vector<uint32_t> saved(static_cast<size_t>(image.width) * image.height);
        // A row stride of 0 means tightly packed rows, which fits the 320 x 240 = 76800 pixels
        // allotted. This call also frees the reader's state.
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, saved.data(), 0, nullptr));
        ASSERT_EQ(image.width, 320u);
        ASSERT_EQ(image.height, 240u);
        EXPECT_TRUE(saved == presented) << "the saved frame differs from the one presented";
        // Two blank pictures would be equal as well, so both the text and the clear colour must be
        // present in numbers.
        EXPECT_GT(std::count(saved.begin(), saved.end(), 0xFF00FFFFu), 100) << "no overlay text in it";
        EXPECT_GT(std::count(saved.begin(), saved.end(), 0xFF0000FFu), 100) << "no clear colour in it";
    }
    fs::remove_all(ConfigFolder() + "/user-dirs.dirs");
    g_reload_user_special_dirs_cache();
    platform::SetDirect3DFactory({});
}

}  // namespace
