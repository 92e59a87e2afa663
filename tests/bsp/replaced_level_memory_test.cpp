// Levels drawn one after another as the viewer's loop draws them (frames presented without waiting
// for the GL) leave nothing of themselves resident once replaced: the GL driver once kept the
// copies of frames it had finished, with every texture they read, long after the level was gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bsp/bsp_level.h"
#include "camera/camera.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/headless_device.h"
#include "platform/linux/memory_release.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/headless_scene.h"
#include "tests/support/real_levels.h"

namespace bsptest {
namespace {

// Opens the level and draws frames of it from inside, presenting each without waiting; the
// resident size once the GL and the memory release have settled.
long DrawnKb(HeadlessScene& scene, std::unique_ptr<BspLevel>& level, const char* path) {
    level = std::make_unique<BspLevel>();
    level->SetDevice(scene.device);
    if (!level->Load(path)) return 0;
    const D3DXVECTOR3 position(50, 60, 60);
    scene.LookFrom(position, D3DXVECTOR3(-1, 0, 0));
    for (int frame = 0; frame < 60; ++frame)
        scene.Present(*level, position);
    platform::WaitForDevice(scene.device);
    platform::WaitForMemoryRelease();
    return platform::ResidentKb();
}

bool ReplacedLevelsLeaveOasago2AsAlone() {
    HeadlessScene scene;
    if (!scene.Create(1024, 768)) return false;
    std::unique_ptr<BspLevel> level;
    const long alone = DrawnKb(scene, level, "maps/oasago2.bsp");
    for (const char* other : {"maps/am_underworks2.bsp", "maps/oa_bases7.bsp", "maps/pul1duel-oa.bsp",
                              "maps/pxlfan.bsp", "maps/sleekgrinder.bsp", "maps/oa_minia.bsp"})
        if (DrawnKb(scene, level, other) == 0) return false;
    const long after = DrawnKb(scene, level, "maps/oasago2.bsp");
    std::fprintf(stderr, "VmRSS oasago2 first %ld kB, after the others %ld kB\n", alone, after);
    // Measured within 2%; with the driver's leftovers, 28% above.
    return alone > 0 && after * 10 <= alone * 11;
}

TEST(ReplacedLevelMemoryTest, LevelsDrawnWithoutWaitingLeaveNothingOnceReplaced) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed memory in quarantine";
#endif
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    {
        HeadlessScene probe;
        if (!probe.Create(64, 64)) GTEST_SKIP() << "no headless GL device (EGL) on this machine";
    }
    ScopedCurrentDirectory inside(data);
    // A process of its own: the resident size is this sequence's alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ReplacedLevelsLeaveOasago2AsAlone() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bsptest
