#include <gtest/gtest.h>

#include <cstring>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/texture_file.h"
#include "tests/support/bsp_fixture.h"

namespace bsptest {
namespace {

class TextureFileTest : public ::testing::Test {
protected:
    std::string Resolve(const char* name) {
        char field[64] = {};
        std::snprintf(field, sizeof field, "%s", name);
        ScopedCurrentDirectory inside(dir.path());
        ResolveTextureFile(field, sizeof field, &cache);
        return field;
    }
    TempDir dir;
    TextureDirectoryCache cache;
};

TEST_F(TextureFileTest, JpegIsPreferredToTarga) {
    dir.Put("textures/base/wall.jpg");
    dir.Put("textures/base/wall.tga");
    dir.Put("textures/base/floor.tga");
    EXPECT_EQ(Resolve("textures/base/wall"), "textures/base/wall.jpg");
    EXPECT_EQ(Resolve("textures/base/floor"), "textures/base/floor.tga");
}

TEST_F(TextureFileTest, NameWithNeitherFileIsLeftAsItIs) {
    dir.Put("textures/base/wall.png");
    EXPECT_EQ(Resolve("textures/base/wall"), "textures/base/wall");
    EXPECT_EQ(Resolve("textures/nowhere/wall"), "textures/nowhere/wall");
    EXPECT_EQ(Resolve(""), "");
}

// The levels were made where case doesn't matter; the name is respelled as the files are.
TEST_F(TextureFileTest, MatchesEachComponentWithoutRegardToCase) {
    dir.Put("textures/Gothic_Block/BlockS18b.JPG");
    dir.Put("textures/base/Lamp.tga");
    dir.Put("textures/base/lamp.TGA");
    dir.Put("textures/mix/stone.tga");
    dir.Put("textures/mix/Stone.jpg");
    EXPECT_EQ(Resolve("TEXTURES/gothic_block/blocks18b"), "textures/Gothic_Block/BlockS18b.JPG");
    // An exact spelling wins over another that differs only in case.
    EXPECT_EQ(Resolve("textures/base/Lamp"), "textures/base/Lamp.tga");
    // A case-insensitive ".jpg" still beats an exact ".tga", as it would on the original file system.
    EXPECT_EQ(Resolve("textures/mix/stone"), "textures/mix/Stone.jpg");
}

TEST_F(TextureFileTest, ListsEachDirectoryOncePerCache) {
    dir.Put("textures/base/a.jpg");
    EXPECT_EQ(Resolve("textures/base/A"), "textures/base/a.jpg");
    dir.Put("textures/base/B.jpg");  // appears after the listing was cached
    EXPECT_EQ(Resolve("textures/base/b"), "textures/base/b");
    cache = TextureDirectoryCache();
    EXPECT_EQ(Resolve("textures/base/b"), "textures/base/B.jpg");
}

TEST_F(TextureFileTest, NameWithoutRoomForTheExtensionIsNeverWrittenPastItsField) {
    const std::string longest(59, 'a');  // 59 + ".jpg" + terminator = 64
    const std::string tooLong(60, 'b');
    dir.Put(longest + ".jpg");
    dir.Put(tooLong + ".jpg");
    EXPECT_EQ(Resolve(longest.c_str()), longest + ".jpg");
    EXPECT_EQ(Resolve(tooLong.c_str()), tooLong);

    char field[72];
    std::memset(field, 'c', sizeof field);  // no terminator in the 64-byte field
    field[64] = '\0';
    ScopedCurrentDirectory inside(dir.path());
    ResolveTextureFile(field, 64, &cache);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(field[i], 'c');
}

TEST_F(TextureFileTest, NoFileIsLeftOpen) {
    dir.Put("textures/base/wall.jpg");
    dir.Put("textures/Base/Other.tga");
    int before = OpenFileDescriptorCount();
    Resolve("textures/base/wall");
    Resolve("textures/base/other");
    Resolve("textures/none");
    EXPECT_EQ(OpenFileDescriptorCount(), before);
}

}  // namespace
}  // namespace bsptest
