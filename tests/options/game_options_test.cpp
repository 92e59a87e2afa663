// --game-light, --time and --game, the options of the game's look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/level_extensions.h"
#include "extensions/options/command_line.h"

namespace {

TEST(GameOptions, GameTurnsOnTheGamesLookAndTimeSetsTheShaderClock) {
    CommandLine options;
    std::string error;
    // --game stands for all eight flags checked next, but not for levelData, which says where the
    // data lies and not how the level looks.
    ASSERT_TRUE(ParseCommandLine(Program::kRender, {"--game", "--time=12.5", "l.bsp"}, options, error)) << error;
    EXPECT_TRUE(options.archives && options.shaders && options.gameLight && options.gamePixels && options.patches &&
                options.externalLightmaps && options.spawn && options.unmirrored);
    EXPECT_FALSE(options.levelData);
    LevelExtensions extensions;
    ApplyLevelExtensions(options, extensions);
    EXPECT_TRUE(extensions.gameLight && extensions.shaders);
    EXPECT_EQ(extensions.shaderTime, 12.5);

    // bsprender's clock stands at 0 by default; the viewer's runs.
    ASSERT_TRUE(ParseCommandLine(Program::kRender, {"l.bsp"}, options = CommandLine(), error));
    EXPECT_EQ(options.timeSeconds, 0.0);
    EXPECT_FALSE(options.gameLight || options.gamePixels);
    // The assignment inside the call resets options and yields that same object, so the parser
    // fills the variable checked afterwards.
    ASSERT_TRUE(ParseCommandLine(Program::kViewer, {"--game", "--game-light"}, options = CommandLine(), error));
    // A negative time marks the running clock, so a -1 typed by the user has to be refused, as the
    // loop below checks.
    EXPECT_LT(options.timeSeconds, 0.0);
    ASSERT_TRUE(ParseCommandLine(Program::kViewer, {"--time", "1"}, options = CommandLine(), error));
    EXPECT_EQ(options.timeSeconds, 1.0);

    // 1e7 is a proper number, so its refusal shows that the time also has an upper limit.
    for (const char* bad : {"-1", "nan", "1e7", "x", ""}) {
        EXPECT_FALSE(ParseCommandLine(Program::kRender, {"l.bsp", "--time", bad}, options = CommandLine(), error))
            << bad;
        EXPECT_NE(error.find("--time"), std::string::npos) << error;
    }
    EXPECT_FALSE(ParseCommandLine(Program::kRender, {"l.bsp", "--game=1"}, options = CommandLine(), error));

    for (Program program : {Program::kViewer, Program::kRender}) {
        const std::string usage = Usage(program);
        EXPECT_NE(usage.find("--game-light"), std::string::npos);
        // The space after the name keeps --game-light from satisfying this search.
        EXPECT_NE(usage.find("--game "), std::string::npos);
        EXPECT_NE(usage.find("--time SECONDS"), std::string::npos);
    }
}

}  // namespace
