/*
 * Pins down which folder is searched for a level's images and what the user is told when none is
 * found. LevelDataFolder derives a folder from the level's path, DataFolderFor chooses between
 * that and the --textures folder by the options, and ResolveTexturesFolder makes the latter
 * absolute and checks that it exists. MissingImagesLine then reports the choice with the options
 * still worth trying. Several expected values come from the process's current folder, so it must
 * not change while a test runs.
 */
#include "extensions/options/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(DataFolder, TheLevelsDataIsAboveItsMapsFolder) {
    // Only a direct parent called maps, in either case shown, is dropped: mymaps and maps/extra
    // are data folders themselves. A doubled slash counts as one. When nothing is left the answer
    // is "/" or ".", not an empty string, which DataFolderFor returns for "no option given".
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
    // Cleared first, since the parser refuses the two folder options together.
    options.levelData = false;
    options.texturesDir = "/textures/here";
    EXPECT_EQ(DataFolderFor(options, "/games/oa/maps/x.bsp"), "/textures/here");
}

TEST(DataFolder, TheTexturesFolderIsMadeAbsoluteOnceAndMustExist) {
    CommandLine options;
    std::string error;
    // An empty folder means --textures was not given; it must succeed and stay empty, not turn
    // into the current folder.
    EXPECT_TRUE(ResolveTexturesFolder(options, error));
    EXPECT_TRUE(options.texturesDir.empty());
    options.texturesDir.assign(1, '.');  // not = ".": GCC 12 warns falsely (-Wrestrict) on that assignment
    ASSERT_TRUE(ResolveTexturesFolder(options, error)) << error;
    EXPECT_EQ(options.texturesDir[0], '/');
    options.texturesDir = "no/such/folder";
    EXPECT_FALSE(ResolveTexturesFolder(options, error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
}

// The hint for a level none of whose images was found: the folder searched, what was given, and
// only the options not given that could find them.
TEST(DataFolder, TheMissingImagesHintSuggestsOnlyWhatWasNotGiven) {
    // One folder fits all rows: it is the current folder, the value given as --textures, and also
    // what --level-data yields, because the relative maps/x.bsp has the current folder above its
    // maps.
    const std::string here = std::filesystem::current_path().string();
    const std::string head = "bspview: maps/x.bsp: none of its images was found under " + here;
    const std::string loose = " (textures/<name>.jpg or .tga)";
    const std::string packed = " (textures/<name>.jpg or .tga, loose or in its .pk3 archives)";
    const std::string texturesAdvice = "name the folder that holds textures/ with --textures DIR";
    const std::string levelDataAdvice = "give --level-data to take it from the level's path";
    const std::string archivesAdvice = "give --archives to look in its .pk3 archives too";
    // The archives flag picks packed over loose and removes its own advice; shaders only joins the
    // "given" list. Once one folder option is given, the other is offered with "instead", as they
    // exclude each other. With textures and archives both set, --level-data is the only advice
    // left.
    const struct {
        bool textures, levelData, archives, shaders;
        std::string tail;
    } cases[] = {
        {false, false, false, false,
         loose + "; no data option given; " + texturesAdvice + ", or " + levelDataAdvice + ", or " + archivesAdvice},
        {false, false, false, true,
         loose + "; given: --shaders; " + texturesAdvice + ", or " + levelDataAdvice + ", or " + archivesAdvice},
        {false, false, true, false, packed + "; given: --archives; " + texturesAdvice + ", or " + levelDataAdvice},
        {false, false, true, true,
         packed + "; given: --archives, --shaders; " + texturesAdvice + ", or " + levelDataAdvice},
        {true, false, false, false,
         loose + "; given: --textures DIR; give --level-data instead to take it from the level's path, or " +
             archivesAdvice},
        {true, false, true, true,
         packed + "; given: --textures DIR, --archives, --shaders; give --level-data instead to take it from the "
                  "level's path"},
        {false, true, false, false,
         loose + "; given: --level-data; " + texturesAdvice + " instead, or " + archivesAdvice},
        {false, true, true, false, packed + "; given: --level-data, --archives; " + texturesAdvice + " instead"},
        {false, true, true, true,
         packed + "; given: --level-data, --archives, --shaders; " + texturesAdvice + " instead"},
    };
    for (const auto& c : cases) {
        CommandLine options;
        if (c.textures) options.texturesDir = here;
        options.levelData = c.levelData;
        options.archives = c.archives;
        options.shaders = c.shaders;
        EXPECT_EQ(MissingImagesLine(Program::kViewer, options, "maps/x.bsp"), head + c.tail)
            << c.textures << c.levelData << c.archives << c.shaders;
    }
}

}  // namespace
