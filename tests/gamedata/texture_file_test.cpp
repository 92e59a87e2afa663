#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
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

// In a Turkish locale the C library lowers 'I' to a dotless i, which is no ASCII byte; data names
// fold ASCII only, whatever the locale. The locale is built for the test (localedef).
TEST_F(TextureFileTest, CaseIsIgnoredTheSameInATurkishLocale) {
    TempDir locales;
    const std::string build = "localedef -i tr_TR -f UTF-8 '" + locales.path() + "/tr_TR.UTF-8' > /dev/null 2>&1";
    if (std::system(build.c_str()) != 0) GTEST_SKIP() << "localedef can't build tr_TR.UTF-8";
    const char* previousPath = std::getenv("LOCPATH");
    const std::string savedPath = previousPath != nullptr ? previousPath : "";
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    const bool turkish = std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;
    dir.Put("textures/base/ice_wall.jpg");
    const std::string found = Resolve("TEXTURES/BASE/ICE_WALL");
    std::setlocale(LC_CTYPE, previous.c_str());
    if (previousPath != nullptr) {
        ::setenv("LOCPATH", savedPath.c_str(), 1);
    } else {
        ::unsetenv("LOCPATH");
    }
    ASSERT_TRUE(turkish) << "the built locale did not load";
    EXPECT_EQ(found, "textures/base/ice_wall.jpg");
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
