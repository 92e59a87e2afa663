// oasago2 drawn on the headless GL device with its real textures and lightmaps.
#include <gtest/gtest.h>

#include <memory>
#include <set>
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
// Opaque blue; a pixel still holding this value counts as not drawn.
const D3DCOLOR kClear = 0xFF0000FF;
// A deathmatch start of oasago2, at eye height, facing down the corridor it faces.
const D3DXVECTOR3 kPose(1828, 808, 88);
const D3DXVECTOR3 kLook(-1, 0, 0);

// The frame, and the back buffer's size checked once.
std::vector<uint32_t> DrawFrame(BspLevel& level, HeadlessScene& scene) {
    std::vector<uint32_t> pixels = scene.Frame(level, kPose, kClear);
    EXPECT_EQ(pixels.size(), size_t(kWidth) * size_t(kHeight));
    return pixels;
}

// Compares only the length both frames share, so a short frame would hide differences; DrawFrame
// checks the size of each frame separately.
int DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        count += a[i] != b[i];
    return count;
}

// Draws one pose three times: complete, without surface textures and without lightmaps. Without
// the real data or a GL device the test is skipped rather than failed.
TEST(HeadlessRenderTest, Oasago2ShowsTexturedLightmappedGeometry) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    HeadlessScene scene;
    if (!scene.Create(kWidth, kHeight)) GTEST_SKIP() << "no headless GL device (EGL) on this machine";
    scene.LookFrom(kPose, kLook);

    auto level = std::make_unique<BspLevel>();
    {
        ScopedCurrentDirectory inside(data);  // texture names are relative to the data folder
        level->SetDevice(scene.device);
        ASSERT_TRUE(level->Load((data + "/maps/oasago2.bsp").c_str()));
    }
    // Comes after loading and before the first frame, so the frames compared below differ only in
    // the texture pointers swapped between them.
    platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
    int loaded = 0;
    for (int32_t i = 0; i < level->textureCount; ++i)
        loaded += level->textures[i] != nullptr;
    // Half of the textures is enough, so some missing image files don't fail the test.
    EXPECT_GE(loaded, level->textureCount / 2) << loaded << " of " << level->textureCount << " textures found";
    // A leaf with a negative cluster lies outside the playable space, and a picture taken there
    // would prove nothing.
    ASSERT_GE(level->leaves[level->FindLeaf(kPose)].cluster, 0) << "the pose is outside the level";

    const std::vector<uint32_t> full = DrawFrame(*level, scene);
    std::set<uint32_t> colours(full.begin(), full.end());
    int cleared = 0;
    for (uint32_t pixel : full)
        cleared += pixel == kClear;
    platform::SavePng((std::string(BSPVIEW_BINARY_DIR) + "/oasago2_headless.png").c_str(), full.data(), kWidth,
                      kHeight);
    EXPECT_GT(colours.size(), 2000u);
    // At 800 by 600 this allows fewer than 48000 clear pixels out of 480000.
    EXPECT_LT(cleared, int(kWidth * kHeight / 10)) << "mostly the clear colour: the level was not drawn";

    // Both stages contribute: without the surface textures, or without the lightmaps, most of the
    // picture changes.
    std::vector<IDirect3DTexture9*> surfaces(level->textures, level->textures + level->textureCount);
    // Only the level's pointers are cleared; the textures stay alive through the saved copies.
    std::fill(level->textures, level->textures + level->textureCount, nullptr);
    const std::vector<uint32_t> lightmapsOnly = DrawFrame(*level, scene);
    // Restored before the lightmaps are removed, so the third frame lacks just one stage, and so
    // the level has its own pointers back when it is destroyed.
    std::copy(surfaces.begin(), surfaces.end(), level->textures);
    std::vector<IDirect3DTexture9*> lightmaps(level->lightmapTextures, level->lightmapTextures + level->lightmapCount);
    std::fill(level->lightmapTextures, level->lightmapTextures + level->lightmapCount, nullptr);
    const std::vector<uint32_t> texturesOnly = DrawFrame(*level, scene);
    std::copy(lightmaps.begin(), lightmaps.end(), level->lightmapTextures);
    EXPECT_GT(DifferingPixels(full, lightmapsOnly), int(kWidth * kHeight / 2));
    EXPECT_GT(DifferingPixels(full, texturesOnly), int(kWidth * kHeight / 2));
    level.reset();
}

}  // namespace
}  // namespace bsptest
