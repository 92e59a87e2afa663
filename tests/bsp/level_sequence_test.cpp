// Levels opened one after another in one process, as the viewer opens them: what the device holds
// after the last is what it holds for that level alone, and a refused level leaves nothing behind.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "bsp/bsp_level.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/memory_release.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/headless_scene.h"
#include "tests/support/real_levels.h"

namespace bsptest {
namespace {

// Threads of the process, once the one that gives freed memory back has settled.
int ThreadCount() {
    platform::WaitForMemoryRelease();
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

struct Held {
    size_t textures, storages, arrays, buffers;
    bool operator==(const Held& o) const {
        return textures == o.textures && storages == o.storages && arrays == o.arrays && buffers == o.buffers;
    }
};

std::ostream& operator<<(std::ostream& out, const Held& h) {
    return out << h.textures << " textures, " << h.storages << " storages, " << h.arrays << " arrays, " << h.buffers
               << " buffers";
}

Held HeldBy(IDirect3DDevice9* device) {
    platform::ExtensionsOf(device)->CompleteDeferredFills();
    platform::DeviceResources r;
    EXPECT_TRUE(platform::CountDeviceResources(device, &r));
    return Held{r.textures, r.storages, r.arrays, r.buffers};
}

TEST(LevelSequenceTest, ReplacingLevelsLeavesWhatTheLastLevelAloneHolds) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    HeadlessScene scene;
    if (!scene.Create(64, 64)) GTEST_SKIP() << "no headless GL device (EGL) on this machine";
    ScopedCurrentDirectory inside(data);
    const Held empty = HeldBy(scene.device);

    auto level = std::make_unique<BspLevel>();
    level->SetDevice(scene.device);
    ASSERT_TRUE(level->Load("maps/oasago2.bsp"));
    const Held alone = HeldBy(scene.device);
    EXPECT_GT(alone.textures, 0u);
    EXPECT_LT(alone.storages, alone.textures);  // records naming one image share it
    const int threads = ThreadCount();

    // A level cut short is refused part-way through its lumps, after a sound one was loaded.
    TempDir temp;
    const std::string cut = temp.File("cut.bsp");
    {
        std::ifstream in("maps/oa_thor.bsp", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 2 / 3));
    }

    for (const std::string& path : RealLevels(data)) {
        level = std::make_unique<BspLevel>();
        level->SetDevice(scene.device);
        EXPECT_TRUE(level->Load(path.c_str())) << path;
        if (path.find("am_underworks2") != std::string::npos) {
            auto refused = std::make_unique<BspLevel>();
            refused->SetDevice(scene.device);
            const Held before = HeldBy(scene.device);
            EXPECT_FALSE(refused->Load(cut.c_str()));
            EXPECT_NE(refused->Refusal().reason, BspRefusal::kNone);
            refused.reset();
            EXPECT_EQ(HeldBy(scene.device), before);
        }
    }
    level = std::make_unique<BspLevel>();
    level->SetDevice(scene.device);
    ASSERT_TRUE(level->Load("maps/oasago2.bsp"));
    EXPECT_EQ(HeldBy(scene.device), alone);
    EXPECT_EQ(ThreadCount(), threads);
    level.reset();
    EXPECT_EQ(HeldBy(scene.device), empty);
}

}  // namespace
}  // namespace bsptest
