/*
 * Checks SplitWindowsCommandLine, which cuts a single command-line string into words, and then
 * passes its result to ParseCommandLine to show that the two fit together.
 */
#include "extensions/options/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extensions/options/command_line.h"

namespace {

using Words = std::vector<std::string>;

// The C runtime's own examples of how it splits a command line, and the edges of whitespace.
TEST(WindowsCommandLine, SplitsAsTheCRuntime) {
    // Backslashes are special only before a quote: each pair there becomes one, and an odd one
    // left over makes the quote a literal character. So three backslashes and a quote give one
    // backslash and a quote. A doubled quote inside a quoted part gives one quote and the part
    // goes on.
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"--game maps\\oasago2.bsp", {"--game", "maps\\oasago2.bsp"}},
        {"  a\tb  ", {"a", "b"}},
        {"\"a b c\" d e", {"a b c", "d", "e"}},
        {"\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
        {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
        {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
        {"a\"b\"\" c d", {"ab\" c d"}},
        {"\"\"", {""}},
        {"\"C:\\Program Files\\x\\\" next", {"C:\\Program Files\\x\" next"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"trailing\\", {"trailing\\"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words) << c.line;
    }
    // A null line counts as an empty one.
    EXPECT_EQ(SplitWindowsCommandLine(nullptr), Words());
}

// The words reach the viewer's own parser, as main's argv does on Linux.
TEST(WindowsCommandLine, FeedsTheViewersOptions) {
    CommandLine options;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(Program::kViewer,
                                 SplitWindowsCommandLine("--game --textures \"C:\\Open Arena\" maps\\oasago2.bsp"),
                                 options, error))
        << error;
    EXPECT_TRUE(options.shaders);
    EXPECT_TRUE(options.gameLight);
    // The quotes keep the blank inside one word.
    EXPECT_EQ(options.texturesDir, "C:\\Open Arena");
    EXPECT_EQ(options.levelPath, "maps\\oasago2.bsp");
}

}  // namespace
