#include "extensions/options/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(DataFolder, TheLevelsDataIsAboveItsMapsFolder) {
    const struct {
        const char* level;
        const char* folder;
    } cases[] = {
        {"/games/oa/maps/oasago2.bsp", "/games/oa"},
        {"/games/oa/MAPS/oasago2.bsp", "/games/oa"},
        {"/games/oa/maps//oasago2.bsp", "/games/oa"},
        {"/games/oa/mymaps/oasago2.bsp", "/games/oa/mymaps"},
        {"/games/oa/maps/extra/x.bsp", "/games/oa/maps/extra"},
        {"/downloads/x.bsp", "/downloads"},
        {"/maps/x.bsp", "/"},
        {"/x.bsp", "/"},
        {"maps/x.bsp", "."},
        {"x.bsp", "."},
        {"data/maps/x.bsp", "data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LevelDataFolder(c.level), c.folder) << c.level;
    }
}

TEST(DataFolder, ChosenByTheOptionsAlone) {
    CommandLine options;
    EXPECT_EQ(DataFolderFor(options, "/games/oa/maps/x.bsp"), "") << "no option: the folder stays as it is";
    options.levelData = true;
    EXPECT_EQ(DataFolderFor(options, "/games/oa/maps/x.bsp"), "/games/oa");
    // A relative level is taken against the current folder first.
    EXPECT_EQ(DataFolderFor(options, "maps/x.bsp"), std::filesystem::current_path().string());
    options.levelData = false;
    options.texturesDir = "/textures/here";
    EXPECT_EQ(DataFolderFor(options, "/games/oa/maps/x.bsp"), "/textures/here");
}

TEST(DataFolder, TheTexturesFolderIsMadeAbsoluteOnceAndMustExist) {
    CommandLine options;
    std::string error;
    EXPECT_TRUE(ResolveTexturesFolder(options, error));
    EXPECT_TRUE(options.texturesDir.empty());
    options.texturesDir.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict) on that assignment
    ASSERT_TRUE(ResolveTexturesFolder(options, error)) << error;
    EXPECT_EQ(options.texturesDir[0], '/');
    options.texturesDir = "no/such/folder";
    EXPECT_FALSE(ResolveTexturesFolder(options, error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

}  // namespace
