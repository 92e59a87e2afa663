/*
 * Checks ParseCommandLine and Usage for both programs, the renderer and the viewer. Two helpers
 * reset the options and the error text before they parse, so a test can reuse one pair of
 * variables without a value carrying over. Accepted command lines are judged by the fields they
 * fill, refused ones by a fragment the error must contain, which leaves the rest of the wording
 * free to change. The struct for refused lines is shared by both anonymous namespaces, which are
 * one and the same within a source file.
 */
#include "extensions/options/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses as the renderer, which demands a level unless --help is given. The args hold only the
// words after the program's name, so the first one is already an option or the level.
bool Parse(const std::vector<std::string>& args, CommandLine& options, std::string& error) {
    options = CommandLine();
    error.clear();
    return ParseCommandLine(Program::kRender, args, options, error);
}

TEST(CommandLine, DefaultsAreTheViewersOpeningFrame) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(Parse({"maps/a.bsp"}, options, error)) << error;
    EXPECT_EQ(options.levelPath, "maps/a.bsp");
    // Exact comparison of floats is sound here, because small whole numbers have an exact float
    // form.
    EXPECT_EQ(options.position[0], 50.0f);
    EXPECT_EQ(options.position[1], 60.0f);
    EXPECT_EQ(options.position[2], 60.0f);
    EXPECT_EQ(options.yawDegrees, 0.0f);
    EXPECT_EQ(options.pitchDegrees, 0.0f);
    EXPECT_EQ(options.rollDegrees, 0.0f);
    EXPECT_EQ(options.width, 800);
    EXPECT_EQ(options.height, 600);
    EXPECT_EQ(options.frames, 1);
    EXPECT_FALSE(options.wireframe);
    EXPECT_FALSE(options.overlay);
    EXPECT_TRUE(options.outputPath.empty());
    EXPECT_TRUE(options.texturesDir.empty());
}

TEST(CommandLine, EveryOptionInBothSpellings) {
    CommandLine options;
    std::string error;
    // A value either follows its option as the next word or is joined to it with '='. Each option
    // that takes a value appears here in one of the two forms: --pos, --pitch, -o and --textures
    // use the next word, the others '='. The value of --pos starts with a dash and must still be
    // read as a value, not as an option. The level comes last here and first in most other tests,
    // so its place among the options must not matter.
    ASSERT_TRUE(Parse({"--pos", "-1.5,2e2,0", "--yaw=-30", "--pitch", "12.5", "--roll=90", "-o", "out.png",
                       "--size=320x200", "--wireframe", "--overlay", "--textures", "/data", "--frames=50", "l.bsp"},
                      options, error))
        << error;
    EXPECT_EQ(options.position[0], -1.5f);
    // The exponent form is accepted: 2e2 is read as 200.
    EXPECT_EQ(options.position[1], 200.0f);
    EXPECT_EQ(options.position[2], 0.0f);
    EXPECT_EQ(options.yawDegrees, -30.0f);
    EXPECT_EQ(options.pitchDegrees, 12.5f);
    EXPECT_EQ(options.rollDegrees, 90.0f);
    EXPECT_EQ(options.outputPath, "out.png");
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 200);
    EXPECT_TRUE(options.wireframe);
    EXPECT_TRUE(options.overlay);
    EXPECT_EQ(options.texturesDir, "/data");
    EXPECT_EQ(options.frames, 50);
    EXPECT_EQ(options.levelPath, "l.bsp");
}

TEST(CommandLine, AfterDoubleDashEverythingIsTheLevel) {
    CommandLine options;
    std::string error;
    // Without the "--" before it, this word would be taken for an option, and an unknown one is
    // refused.
    ASSERT_TRUE(Parse({"--", "--odd-name.bsp"}, options, error)) << error;
    EXPECT_EQ(options.levelPath, "--odd-name.bsp");
}

TEST(CommandLine, HelpNeedsNoLevel) {
    CommandLine options;
    std::string error;
    // An empty argument list is refused with "no level", so --help has to lift that requirement.
    ASSERT_TRUE(Parse({"--help"}, options, error)) << error;
    EXPECT_TRUE(options.help);
}

// One refused command line and a fragment its error must contain. An empty args list is a case of
// its own: no words at all.
struct BadArguments {
    std::vector<std::string> args;
    const char* errorMentions;
};

TEST(CommandLine, RefusesBadArgumentsWithAReason) {
    // Neighbouring rows pin separate rules. A position is exactly three finite numbers without
    // blanks; 1e40 is well formed but beyond a float's largest value, about 3.4e38. A size is two
    // whole numbers around a single x, and 99999999999 doesn't even fit in 32 bits, so it must be
    // refused and not cut down to something smaller. An empty value differs from a missing one:
    // --roll "" is a bad number, while --yaw at the end "needs a value". Likewise no words give
    // "no level", but one empty word gives "empty".
    const BadArguments cases[] = {
        {{}, "no level"},
        {{"a.bsp", "b.bsp"}, "more than one level"},
        {{"a.bsp", "--pos", "1,2"}, "--pos"},
        {{"a.bsp", "--pos", "1,2,3,4"}, "--pos"},
        {{"a.bsp", "--pos", "1,,3"}, "--pos"},
        {{"a.bsp", "--pos", "1,2,x"}, "--pos"},
        {{"a.bsp", "--pos", "1,2,nan"}, "--pos"},
        {{"a.bsp", "--pos", "1,2,inf"}, "--pos"},
        {{"a.bsp", "--pos", "1,2,1e40"}, "--pos"},
        {{"a.bsp", "--pos", "1, 2,3"}, "--pos"},
        {{"a.bsp", "--yaw", "abc"}, "--yaw"},
        {{"a.bsp", "--pitch", "10deg"}, "--pitch"},
        {{"a.bsp", "--roll", ""}, "--roll"},
        {{"a.bsp", "--yaw"}, "needs a value"},
        {{"a.bsp", "--size", "800"}, "--size"},
        {{"a.bsp", "--size", "0x600"}, "--size"},
        {{"a.bsp", "--size", "800x-600"}, "--size"},
        {{"a.bsp", "--size", "800x600x2"}, "--size"},
        {{"a.bsp", "--size", "9000x600"}, "--size"},
        {{"a.bsp", "--size", "99999999999x600"}, "--size"},
        {{"a.bsp", "--size", "12.5x600"}, "--size"},
        {{"a.bsp", "--thumbnail", "0"}, "--thumbnail"},
        {{"a.bsp", "--thumbnail", "256x192"}, "--thumbnail"},
        {{"a.bsp", "--thumbnail", "8193"}, "--thumbnail"},
        {{"a.bsp", "--frames", "0"}, "--frames"},
        {{"a.bsp", "--frames", "-3"}, "--frames"},
        {{"a.bsp", "--frames", "many"}, "--frames"},
        {{"a.bsp", "-o", ""}, "output path"},
        {{"a.bsp", "--textures="}, "textures"},
        {{"a.bsp", "--wireframe=yes"}, "takes no value"},
        {{"a.bsp", "--zoom", "2"}, "unknown option"},
        {{"a.bsp", "-x"}, "unknown option"},
        {{""}, "empty"},
    };
    for (const BadArguments& bad : cases) {
        CommandLine options;
        std::string error;
        // The words are quoted one by one so that a failure message also shows empty words and
        // blanks.
        std::string joined;
        for (const std::string& arg : bad.args) {
            joined += "'" + arg + "' ";
        }
        EXPECT_FALSE(Parse(bad.args, options, error)) << joined;
        EXPECT_NE(error.find(bad.errorMentions), std::string::npos) << joined << "gave: " << error;
    }
}

// A file manager asks for the longer side; the frame keeps the viewer's 4:3. The last size given wins.
TEST(CommandLine, AThumbnailIsSWideAndThreeQuartersOfSHigh) {
    // The height is width * 3 / 4 rounded down, but at least 1: 257 gives 192.75 and so 192, while
    // 1 gives 0.75, which would round to 0 and is raised to 1. In the last two rows the later
    // option must replace both width and height, or 10x10 or 64x48 would show through.
    const struct {
        std::vector<std::string> args;
        int width, height;
    } cases[] = {
        {{"a.bsp", "--thumbnail", "256"}, 256, 192},
        {{"a.bsp", "--thumbnail=128"}, 128, 96},
        {{"a.bsp", "--thumbnail", "1"}, 1, 1},
        {{"a.bsp", "--thumbnail", "257"}, 257, 192},
        {{"a.bsp", "--size", "10x10", "--thumbnail", "64"}, 64, 48},
        {{"a.bsp", "--thumbnail", "64", "--size", "10x20"}, 10, 20},
    };
    for (const auto& c : cases) {
        CommandLine options;
        std::string error;
        ASSERT_TRUE(Parse(c.args, options, error)) << error;
        EXPECT_EQ(options.width, c.width) << c.args[2];
        EXPECT_EQ(options.height, c.height) << c.args[2];
    }
}

TEST(CommandLine, LargestSizeAndFrameCountAreAccepted) {
    CommandLine options;
    std::string error;
    // The limit is inclusive: 8192 passes here, while the table of bad arguments refuses a
    // thumbnail of 8193. The two sides are independent, so a frame one pixel high is accepted at
    // full width.
    ASSERT_TRUE(Parse({"a.bsp", "--size", "8192x1", "--frames", "100000"}, options, error)) << error;
    EXPECT_EQ(options.width, 8192);
    EXPECT_EQ(options.height, 1);
    EXPECT_EQ(options.frames, 100000);
}

// The viewer's counterpart of Parse. Here an empty argument list succeeds, and the options for
// rendering to a picture are unknown.
bool ParseViewer(const std::vector<std::string>& args, CommandLine& options, std::string& error) {
    options = CommandLine();
    error.clear();
    return ParseCommandLine(Program::kViewer, args, options, error);
}

TEST(CommandLine, TheViewerNeedsNoLevelAndTakesTheSharedOptions) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(ParseViewer({}, options, error)) << error;
    EXPECT_TRUE(options.levelPath.empty());
    EXPECT_FALSE(options.archives || options.shaders || options.patches || options.externalLightmaps || options.spawn ||
                 options.unmirrored || options.levelData);

    // --level-data is left out on purpose of this full set: it can't be combined with --textures.
    ASSERT_TRUE(ParseViewer({"--archives", "--shaders", "--patches", "--external-lightmaps", "--spawn", "--unmirrored",
                             "--textures", "/d", "maps/x.bsp"},
                            options, error))
        << error;
    EXPECT_TRUE(options.archives && options.shaders && options.patches && options.externalLightmaps && options.spawn &&
                options.unmirrored);
    EXPECT_EQ(options.texturesDir, "/d");
    EXPECT_EQ(options.levelPath, "maps/x.bsp");
}

TEST(CommandLine, EachProgramRefusesTheOthersOptions) {
    // The option's name comes first in each row, because args[0] is what the error must quote. The
    // viewer needs no level, so the lack of one can't be the cause of the refusal.
    const std::vector<std::vector<std::string>> renderOnly = {
        {"-o", "x.png"}, {"--pos", "1,2,3"}, {"--size", "8x8"}, {"--thumbnail", "8"},
        {"--wireframe"}, {"--overlay"},      {"--frames", "2"}};
    for (const auto& args : renderOnly) {
        CommandLine options;
        std::string error;
        EXPECT_FALSE(ParseViewer(args, options, error)) << args[0];
        EXPECT_NE(error.find("unknown option '" + args[0] + "'"), std::string::npos) << error;
    }
}

TEST(CommandLine, OneDataFolderAtATime) {
    CommandLine options;
    std::string error;
    EXPECT_FALSE(ParseViewer({"--level-data", "--textures", "/d"}, options, error));
    EXPECT_NE(error.find("--level-data"), std::string::npos) << error;
    // The same conflict in the other order and with the joined spelling. A level is given so that
    // its absence can't be what fails the parse.
    EXPECT_FALSE(Parse({"a.bsp", "--textures=/d", "--level-data"}, options, error));
    EXPECT_TRUE(Parse({"a.bsp", "--level-data"}, options, error)) << error;
}

TEST(CommandLine, UsageListsWhatEachProgramAccepts) {
    const std::string viewer = Usage(Program::kViewer);
    const std::string render = Usage(Program::kRender);
    for (const char* shared : {"--help", "--textures DIR", "--level-data", "--archives", "--shaders", "--patches",
                               "--external-lightmaps", "--spawn", "--unmirrored"}) {
        EXPECT_NE(viewer.find(shared), std::string::npos) << shared;
        EXPECT_NE(render.find(shared), std::string::npos) << shared;
    }
    // Options the viewer refuses must be missing from its usage text, or it would advertise what
    // it can't take.
    for (const char* own : {"--output PATH", "--pos X,Y,Z", "--size WxH", "--frames N", "--overlay"}) {
        EXPECT_EQ(viewer.find(own), std::string::npos) << own;
        EXPECT_NE(render.find(own), std::string::npos) << own;
    }
    // rfind with a start of 0 can match only at index 0, so this tests how the text begins.
    EXPECT_EQ(viewer.rfind("usage: bspview", 0), 0u);
    EXPECT_EQ(render.rfind("usage: bsprender", 0), 0u);
}

}  // namespace

namespace {

// The viewer's forms of the shared options: repeats, the short help, and what it refuses.
TEST(CommandLine, TheViewersFormsRepeatsAndRefusals) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(ParseViewer({"-h"}, options, error)) << error;
    EXPECT_TRUE(options.help);
    // Repeating a flag is no error, unlike giving a second level.
    ASSERT_TRUE(ParseViewer({"--spawn", "--spawn", "--level-data", "--level-data", "x.bsp"}, options, error)) << error;
    EXPECT_TRUE(options.spawn && options.levelData);
    ASSERT_TRUE(ParseViewer({"--textures=/a", "--textures", "/b"}, options, error)) << error;
    EXPECT_EQ(options.texturesDir, "/b") << "the last of a repeated value counts";

    // --Spawn shows that case counts, and --spawn-point that a known option is not recognised by
    // its first letters alone. An unknown option is quoted as typed.
    const BadArguments cases[] = {
        {{"a.bsp", "b.bsp"}, "more than one level given: 'a.bsp' and 'b.bsp'"},
        {{"a.bsp", "--spawn", "b.bsp"}, "more than one level"},
        {{"--spawn=1"}, "--spawn takes no value"},
        {{"--level-data=/d"}, "--level-data takes no value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--textures"}, "--textures needs a value"},
        {{"--textures="}, "textures folder is empty"},
        {{"--Spawn"}, "unknown option '--Spawn'"},
        {{"--spawn-point"}, "unknown option '--spawn-point'"},
        {{"-s"}, "unknown option '-s'"},
        {{"--yaw", "10"}, "unknown option '--yaw'"},
    };
    for (const BadArguments& bad : cases) {
        EXPECT_FALSE(ParseViewer(bad.args, options, error)) << bad.args[0];
        EXPECT_NE(error.find(bad.errorMentions), std::string::npos) << bad.args[0] << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
}

}  // namespace
