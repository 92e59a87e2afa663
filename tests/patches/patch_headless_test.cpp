// A real level's curved surfaces drawn on the headless GL device: with the patches extension the
// picture changes, and only where the patches lie.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bsp/bsp_level.h"
#include "platform/linux/device_extensions.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/headless_scene.h"
#include "tests/support/real_levels.h"

namespace bsptest {
namespace {

const UINT kWidth = 800;
const UINT kHeight = 600;
const D3DCOLOR kClear = 0xFF0000FF;
// In oa_minia, facing the round wall of its upper room: without patches a hole.
const D3DXVECTOR3 kPose(192, 744, 452);
const D3DXVECTOR3 kLook(0.684f, 0.729f, 0.0f);

std::unique_ptr<BspLevel> LoadLevel(const std::string& data, IDirect3DDevice9* device, bool patches) {
    auto level = std::make_unique<BspLevel>();
    ScopedCurrentDirectory inside(data);
    level->SetDevice(device);
    level->extensions.patches = patches;
    EXPECT_TRUE(level->Load((data + "/maps/oa_minia.bsp").c_str()));
    platform::ExtensionsOf(device)->CompleteDeferredFills();
    return level;
}

TEST(PatchHeadlessTest, PatchesChangeThePictureOnlyWhereTheyLie) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    HeadlessScene scene;
    if (!scene.Create(kWidth, kHeight)) GTEST_SKIP() << "no headless GL device (EGL) on this machine";
    scene.LookFrom(kPose, kLook);

    std::vector<uint32_t> without;
    {
        std::unique_ptr<BspLevel> level = LoadLevel(data, scene.device, false);
        without = scene.Frame(*level, kPose, kClear);
    }
    std::unique_ptr<BspLevel> level = LoadLevel(data, scene.device, true);
    const std::vector<uint32_t> with = scene.Frame(*level, kPose, kClear);
    platform::SavePng((std::string(BSPVIEW_BINARY_DIR) + "/oa_minia_patches.png").c_str(), with.data(), kWidth,
                      kHeight);
    // Where the patches lie: the same frame with every other face turned into one that is never drawn.
    for (int32_t f = 0; f < level->faceCount; ++f) {
        if (level->faces[f].type != 2) level->faces[f].type = 4;
    }
    const std::vector<uint32_t> patchesAlone = scene.Frame(*level, kPose, kClear);
    ASSERT_EQ(with.size(), without.size());
    ASSERT_EQ(patchesAlone.size(), without.size());

    int differing = 0;
    int outside = 0;
    int covered = 0;
    for (size_t i = 0; i < with.size(); ++i) {
        const bool patch = patchesAlone[i] != kClear;
        covered += patch;
        if (with[i] != without[i]) {
            ++differing;
            outside += !patch;
        }
    }
    // The round wall fills much of the view where there was a hole.
    EXPECT_GT(differing, int(kWidth * kHeight / 5));
    EXPECT_GE(covered, differing);
    EXPECT_EQ(outside, 0) << "pixels that changed where no patch lies";
    level.reset();
}

// Every real level loads with its patches, and the compiler's collision-only ones are not drawn.
TEST(PatchHeadlessTest, EveryOpenArenaLevelLoadsWithItsPatches) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    int withPatches = 0;
    for (const std::string& path : RealLevels(data)) {
        SCOPED_TRACE(path);
        BspLevel level;
        level.extensions.patches = true;
        ASSERT_TRUE(level.Load(path.c_str()));
        int drawn = 0;
        for (int32_t f = 0; f < level.faceCount; ++f) {
            const PatchDraw* draw = FindPatchDraw(level.patchTable, f);
            if (draw == nullptr) continue;
            ++drawn;
            EXPECT_EQ(level.faces[f].type, 2);
            EXPECT_EQ(level.textureRecords[level.faces[f].texture].flags & 0x80, 0);
        }
        withPatches += drawn > 0;
        EXPECT_LT(level.patchTable.vertices.size(), 100000u);
    }
    EXPECT_GE(withPatches, 8);  // of the 38 in the data; the others have collision-only patches or none
}

}  // namespace
}  // namespace bsptest
