/*
 * Checks how ParseRenderOptions turns an argument list into a RenderOptions, and which lists it
 * refuses. The tests go through one helper that starts from default options and an empty message,
 * then compare the fields or look for a phrase in the message. Accepted input covers defaults,
 * both spellings, the double dash, help and the upper limits; refused input is a table of argument
 * lists. No program is started, since the parser is called directly.
 */
#include "tools/bsprender/render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Resetting both outputs first means that a field or message left from an earlier call cannot make
// a check pass. A field the arguments don't mention therefore holds its default afterwards.
bool Parse(const std::vector<std::string>& args, RenderOptions& options, std::string& error) {
    options = RenderOptions();
    error.clear();
    return ParseRenderOptions(args, options, error);
}

TEST(RenderOptions, DefaultsAreTheViewersOpeningFrame) {
    RenderOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"maps/a.bsp"}, options, error)) << error;
    EXPECT_EQ(options.levelPath, "maps/a.bsp");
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

// A value may follow as the next argument or after an equals sign. The position shows that a value
// starting with a dash is still a value and not an option, and that exponents are read: 2e2
// becomes 200. The level comes last here, so its place among the options is free.
TEST(RenderOptions, EveryOptionInBothSpellings) {
    RenderOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--pos", "-1.5,2e2,0", "--yaw=-30", "--pitch", "12.5", "--roll=90", "-o", "out.png",
                       "--size=320x200", "--wireframe", "--overlay", "--textures", "/data", "--frames=50", "l.bsp"},
                      options, error))
        << error;
    EXPECT_EQ(options.position[0], -1.5f);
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

// Without the double dash this name would be taken for an option because of its leading dashes.
TEST(RenderOptions, AfterDoubleDashEverythingIsTheLevel) {
    RenderOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--", "--odd-name.bsp"}, options, error)) << error;
    EXPECT_EQ(options.levelPath, "--odd-name.bsp");
}

TEST(RenderOptions, HelpNeedsNoLevel) {
    RenderOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--help"}, options, error)) << error;
    EXPECT_TRUE(options.help);
}

// One refused argument list and a piece of text its message must contain. The match is by
// substring, so the rest of the wording can change without breaking the test.
struct BadArguments {
    std::vector<std::string> args;
    const char* errorMentions;
};

TEST(RenderOptions, RefusesBadArgumentsWithAReason) {
    // The near misses matter most. 1e40 is a well-formed number but lies beyond the largest float,
    // about 3.4e38; nan and inf are refused as coordinates too. A blank after a comma is an error,
    // and so is text left after a number, as in 10deg or 800x600x2. 99999999999 does not fit a
    // 32-bit int, so the size must be refused and not wrapped round. An empty value differs from a
    // missing one: only the latter gives "needs a value".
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
        RenderOptions options;
        std::string error;
        std::string joined;
        for (const std::string& arg : bad.args) {
            // The quotes keep an empty argument visible in the failure text.
            joined += "'" + arg + "' ";
        }
        EXPECT_FALSE(Parse(bad.args, options, error)) << joined;
        EXPECT_NE(error.find(bad.errorMentions), std::string::npos) << joined << "gave: " << error;
    }
}

TEST(RenderOptions, LargestSizeAndFrameCountAreAccepted) {
    RenderOptions options;
    std::string error;
    // 8192 is accepted here while 9000 is refused in the table above, so the limit on a side lies
    // between them. The height of 1 shows that the two sides need not be in proportion.
    ASSERT_TRUE(Parse({"a.bsp", "--size", "8192x1", "--frames", "100000"}, options, error)) << error;
    EXPECT_EQ(options.width, 8192);
    EXPECT_EQ(options.height, 1);
    EXPECT_EQ(options.frames, 100000);
}

}  // namespace
