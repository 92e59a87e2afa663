// Every real level drawn by the default draw path and by the plain one: the same pixels, from the
// opening pose and from a pose inside the level. The default path skips draws, merges them and
// pools textures; none of that may change a pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bsp/bsp_level.h"
#include "camera/camera.h"
#include "platform/linux/device_extensions.h"
#include "tests/bsp/bsp_fixture.h"
#include "tests/bsp/headless_scene.h"
#include "tests/bsp/real_levels.h"

namespace bsptest {
namespace {

const UINT kWidth = 800;
const UINT kHeight = 600;
const D3DVIEWPORT9 kFull = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
const D3DVIEWPORT9 kSmall = {0, 0, 200, 150, 0.0f, 1.0f};  // the second pose, smaller

// Inside the level: the middle of the leaf with a cluster that lists the most faces.
D3DXVECTOR3 InsidePose(const BspLevel& level) {
    int best = -1;
    for (int32_t i = 0; i < level.leafCount; ++i) {
        const BspLeaf& leaf = level.leaves[i];
        if (leaf.cluster >= 0 && (best < 0 || leaf.leafFaceCount > level.leaves[best].leafFaceCount)) best = i;
    }
    if (best < 0) return D3DXVECTOR3(50, 60, 60);
    const BspLeaf& leaf = level.leaves[best];
    return D3DXVECTOR3(0.5f * float(leaf.mins[0] + leaf.maxs[0]), 0.5f * float(leaf.mins[1] + leaf.maxs[1]),
                       0.5f * float(leaf.mins[2] + leaf.maxs[2]));
}

struct Frames {
    std::vector<uint32_t> opening;
    std::vector<uint32_t> inside;
};

void DrawFrom(BspLevel& level, IDirect3DDevice9* device, const D3DVIEWPORT9& viewport, const D3DXVECTOR3& position,
              float yaw) {
    Camera camera;
    camera.Reset();
    camera.SetPosition(position);
    camera.Pitch(1.5707964f);  // the viewer's opening pose: level, looking along -X
    camera.Yaw(-1.5707964f + yaw);
    D3DXMATRIX view;
    camera.ComputeViewMatrix(view);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->BeginScene();
    level.Render(position);
    device->EndScene();
}

// The level drawn on a device of the named path ("" for the default).
bool Draw(const std::string& data, const std::string& path, const char* pathSetting, Frames& frames) {
    if (pathSetting)
        setenv("BSPVIEW_GL_PATH", pathSetting, 1);
    else
        unsetenv("BSPVIEW_GL_PATH");
    HeadlessScene scene;
    const bool made = scene.Create(kWidth, kHeight);
    unsetenv("BSPVIEW_GL_PATH");
    if (!made) return false;
    auto level = std::make_unique<BspLevel>();
    {
        ScopedCurrentDirectory inside(data);  // texture names are relative to the data folder
        level->SetDevice(scene.device);
        EXPECT_TRUE(level->Load(path.c_str())) << path;
    }
    platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
    int width = 0, height = 0;
    DrawFrom(*level, scene.device, kFull, D3DXVECTOR3(50, 60, 60), 0);
    EXPECT_TRUE(platform::ReadBackBuffer(scene.device, frames.opening, width, height));
    DrawFrom(*level, scene.device, kSmall, InsidePose(*level), 2.0f);
    EXPECT_TRUE(platform::ReadBackBuffer(scene.device, frames.inside, width, height));
    level.reset();
    return true;
}

TEST(DrawPathsTest, EveryLevelLooksTheSameOnTheDefaultAndThePlainPath) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    const std::vector<std::string> levels = RealLevels(data);
    EXPECT_GE(levels.size(), 38u);
    int inside = 0;
    for (const std::string& path : levels) {
        SCOPED_TRACE(path);
        Frames plain, fast;
        if (!Draw(data, path, "plain", plain) || !Draw(data, path, nullptr, fast))
            GTEST_SKIP() << "no headless GL device (EGL) on this machine";
        ASSERT_EQ(plain.opening.size(), size_t{kWidth} * kHeight);
        EXPECT_TRUE(plain.opening == fast.opening) << "from the opening pose";
        EXPECT_TRUE(plain.inside == fast.inside) << "from inside the level";
        // The poses show the level, not only the clear colour.
        int drawn = 0;
        for (UINT y = 0; y < kSmall.Height; ++y)
            for (UINT x = 0; x < kSmall.Width; ++x)
                drawn += plain.inside[y * kWidth + x] != 0xFF0000FFu;
        inside += drawn > int(kSmall.Width * kSmall.Height / 2);
    }
    EXPECT_GE(inside, int(levels.size()) * 3 / 4) << "levels seen from inside";
}

}  // namespace
}  // namespace bsptest
