// Every real level drawn by the default draw path and by the plain one: the same pixels, from the
// opening pose and from a pose inside the level, and from poses where the GL clips triangles at the
// near plane and the sides of the view. The default path skips draws, merges them and pools
// textures; none of that may change a pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extensions/options/opening_pose.h"
#include "bsp/bsp_level.h"
#include "camera/camera.h"
#include "platform/linux/device_extensions.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/headless_scene.h"
#include "tests/support/real_levels.h"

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

// A position turned from the viewer's opening pose (level, looking along -X) by yaw radians.
Camera TurnedFromOpening(const D3DXVECTOR3& position, float yaw) {
    Camera camera;
    camera.Reset();
    camera.SetPosition(position);
    camera.Pitch(1.5707964f);
    camera.Yaw(-1.5707964f + yaw);
    return camera;
}

// The pose bsprender takes from --pos X,Y,Z --yaw Y --pitch P.
Camera PosedLikeBsprender(const D3DXVECTOR3& position, double yawDegrees, double pitchDegrees) {
    const double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
    Camera camera;
    SetOpeningPose(camera);
    camera.SetPosition(position);
    if (yawDegrees != 0) camera.Yaw(static_cast<float>(yawDegrees * kRadiansPerDegree));
    if (pitchDegrees != 0) camera.Pitch(static_cast<float>(pitchDegrees * kRadiansPerDegree));
    return camera;
}

struct Shot {
    D3DVIEWPORT9 viewport;
    Camera camera;
};

void DrawFrom(BspLevel& level, IDirect3DDevice9* device, const Shot& shot) {
    const D3DVIEWPORT9& viewport = shot.viewport;
    Camera camera = shot.camera;
    const D3DXVECTOR3 position = camera.GetPosition();
    D3DXMATRIX view;
    camera.ComputeViewMatrix(view);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->BeginScene();
    level.Render(position);
    device->EndScene();
}

// The level drawn on a device of the named path (null for the default), one frame per shot.
bool Draw(const std::string& data, const std::string& path, const char* pathSetting,
          const std::function<std::vector<Shot>(const BspLevel&)>& shots, std::vector<std::vector<uint32_t>>& frames) {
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
    for (const Shot& shot : shots(*level)) {
        DrawFrom(*level, scene.device, shot);
        frames.emplace_back();
        EXPECT_TRUE(platform::ReadBackBuffer(scene.device, frames.back(), width, height));
    }
    level.reset();
    return true;
}

TEST(DrawPathsTest, EveryLevelLooksTheSameOnTheDefaultAndThePlainPath) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    const std::vector<std::string> levels = RealLevels(data);
    EXPECT_GE(levels.size(), 38u);
    int inside = 0;
    const auto shots = [](const BspLevel& level) {
        return std::vector<Shot>{{kFull, TurnedFromOpening(D3DXVECTOR3(50, 60, 60), 0)},
                                 {kSmall, TurnedFromOpening(InsidePose(level), 2.0f)}};
    };
    for (const std::string& path : levels) {
        SCOPED_TRACE(path);
        std::vector<std::vector<uint32_t>> plain, fast;
        if (!Draw(data, path, "plain", shots, plain) || !Draw(data, path, nullptr, shots, fast))
            GTEST_SKIP() << "no headless GL device (EGL) on this machine";
        ASSERT_EQ(plain.size(), 2u);
        ASSERT_EQ(fast.size(), 2u);
        ASSERT_EQ(plain[0].size(), size_t{kWidth} * kHeight);
        EXPECT_TRUE(plain[0] == fast[0]) << "from the opening pose";
        EXPECT_TRUE(plain[1] == fast[1]) << "from inside the level";
        // The poses show the level, not only the clear colour.
        int drawn = 0;
        for (UINT y = 0; y < kSmall.Height; ++y)
            for (UINT x = 0; x < kSmall.Width; ++x)
                drawn += plain[1][y * kWidth + x] != 0xFF0000FFu;
        inside += drawn > int(kSmall.Width * kSmall.Height / 2);
    }
    EXPECT_GE(inside, int(levels.size()) * 3 / 4) << "levels seen from inside";
}

// Poses where triangles of merged draws reach outside the view volume, so the GL clips them. Each
// once drew a few pixels differently on the default path, where a draw that needed clipping shared
// its GL draw with others.
TEST(DrawPathsTest, PosesWhereTheGlClipsLookTheSameOnTheDefaultAndThePlainPath) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    struct Pose {
        float position[3];
        double yaw, pitch;
    };
    struct Case {
        const char* level;
        std::vector<Pose> poses;
    };
    const Case cases[] = {
        {"maps/oa_thor.bsp", {{{1088, 272, -6}, 89, 0}, {{1088, 272, -6}, 179, 0}}},
        {"maps/aggressor.bsp", {{{144, -32, 192}, 30, -36}}},
        {"maps/oa_spirit3.bsp", {{{1088, 512, -288}, 355, 35}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        const auto shots = [&](const BspLevel&) {
            std::vector<Shot> out;
            for (const Pose& p : c.poses)
                out.push_back({kFull, PosedLikeBsprender(D3DXVECTOR3(p.position[0], p.position[1], p.position[2]),
                                                         p.yaw, p.pitch)});
            return out;
        };
        std::vector<std::vector<uint32_t>> plain, fast;
        if (!Draw(data, data + "/" + c.level, "plain", shots, plain) ||
            !Draw(data, data + "/" + c.level, nullptr, shots, fast))
            GTEST_SKIP() << "no headless GL device (EGL) on this machine";
        ASSERT_EQ(plain.size(), c.poses.size());
        ASSERT_EQ(fast.size(), c.poses.size());
        for (size_t i = 0; i < c.poses.size(); ++i)
            EXPECT_TRUE(plain[i] == fast[i]) << "pose " << i;
    }
}

}  // namespace
}  // namespace bsptest
