// The shader script reader: which image each shader shows, and where a malformed script stops.
#include <gtest/gtest.h>

#include <string>

#include "extensions/gamedata/shader_script.h"

namespace bsptest {
namespace {

// One row of the table below: a script to parse, one shader to look up in the result, and what the
// lookup and the parse should give. A row checks a single name, so a script with two shaders is
// covered by two rows where both matter, as with "good" and "bad".
struct Case {
    const char* what;
    const char* script;
    const char* shader;       // folded name looked up afterwards
    const char* editorImage;  // expected; null: the shader is not in the table
    // Not compared when editorImage is null, since there is then no entry to read it from.
    const char* stageImage;
    int faultLine;  // 0: the script is sound
};

const Case kCases[] = {
    {"editor image and first stage",
     "textures/base/Lamp\n{\n qer_editorimage textures/base/lamp.tga\n"
     " { map $lightmap }\n { map textures/base/lamp_glow.jpg\n blendFunc add }\n}\n",
     "textures/base/lamp", "textures/base/lamp.tga", "textures/base/lamp_glow.jpg", 0},
    {"a stage with only $lightmap, then $whiteimage, then a clampMap",
     "sky\n{\n {\n map $lightmap\n }\n { map $whiteimage }\n { clampMap env/sky.tga }\n { map later.tga }\n}", "sky",
     "", "env/sky.tga", 0},
    {"the first frame of an animMap", "flame { { animMap 10 fire/f1.tga fire/f2.tga } }", "flame", "", "fire/f1.tga",
     0},
    {"only $lightmap: no image", "dark\n{\n {\n map $lightmap\n }\n}\n", "dark", "", "", 0},
    {"comments of both kinds",
     "// a { line comment\n/* a block\n { comment */ a/b // trailing\n{ /* x */ map c.tga\n"
     " {\n map /* inline */ d.tga\n }\n}\n",
     "a/b", "", "d.tga", 0},
    {"quoted and keyword case", "\"Textures/Q\" { QER_EditorImage \"with space.tga\" { MAP \"q.tga\" } }", "textures/q",
     "with space.tga", "q.tga", 0},
    {"a keyword's words stop at the line's end", "s\n{\n {\n map\n q.tga\n }\n}\n", "s", "", "", 0},
    {"nested stage blocks", "n\n{\n {\n {\n map inner.tga\n }\n map outer.tga\n }\n}\n", "n", "", "outer.tga", 0},
    {"a duplicate name keeps the first", "dup { qer_editorimage one.tga }\nDUP { qer_editorimage two.tga }", "dup",
     "one.tga", "", 0},
    {"backslashes fold to slashes", "textures\\x\\Y { }", "textures/x/y", "", "", 0},
    {"missing closing brace", "good { }\nbad\n{\n {\n map x.tga\n", "bad", nullptr, nullptr, 6},
    {"the shaders before a fault are kept", "good { qer_editorimage g.tga }\nbad\n{\n {\n map x.tga\n", "good", "g.tga",
     "", 6},
    {"no opening brace", "one\ntwo\n{\n}\n", "one", nullptr, nullptr, 2},
    {"a stray closing brace", "a { }\n}\nb { }\n", "b", nullptr, nullptr, 2},
    {"an unclosed block comment", "a { }\n/* never\nclosed\n", "a", "", "", 2},
    {"an unclosed quote", "a { }\nb { map \"x.tga\n}\n", "b", nullptr, nullptr, 2},
    {"a name and nothing more", "lonely", "lonely", nullptr, nullptr, 1},
    {"empty", "", "x", nullptr, nullptr, 0},
};

TEST(ShaderScriptTest, EachShaderShowsOneImage) {
    for (const Case& c : kCases) {
        // A fresh table for each row, because entries outlast a parse and the first definition of
        // a name wins.
        ShaderTable table;
        ShaderScriptFault fault;
        const std::string script = c.script;
        const bool sound = ParseShaderScript(script.data(), script.size(), &table, &fault);
        EXPECT_EQ(sound, c.faultLine == 0) << c.what << ": " << fault.reason;
        if (c.faultLine != 0) {
            EXPECT_EQ(fault.line, c.faultLine) << c.what << ": " << fault.reason;
            EXPECT_FALSE(fault.reason.empty()) << c.what;
        }
        // Looked up after a fault too: shaders completed before it must be present, and the one it
        // broke off must be absent.
        auto found = table.find(c.shader);
        if (c.editorImage == nullptr) {
            EXPECT_EQ(found, table.end()) << c.what;
            continue;
        }
        // ASSERT rather than EXPECT: it leaves the test before the lines below could dereference
        // the end iterator.
        ASSERT_NE(found, table.end()) << c.what;
        EXPECT_EQ(found->second.editorImage, c.editorImage) << c.what;
        EXPECT_EQ(found->second.stageImage, c.stageImage) << c.what;
    }
}

TEST(ShaderScriptTest, AnEarlierScriptKeepsItsShaders) {
    ShaderTable table;
    ShaderScriptFault fault;
    const std::string first = "x { qer_editorimage first.tga }";
    const std::string second = "x { qer_editorimage second.tga }\ny { }";
    ASSERT_TRUE(ParseShaderScript(first.data(), first.size(), &table, &fault));
    // Repeating "x" is no fault, so this parse must succeed as well.
    ASSERT_TRUE(ParseShaderScript(second.data(), second.size(), &table, &fault));
    EXPECT_EQ(table["x"].editorImage, "first.tga");
    // Shows that the second script was read on past its repeated "x".
    EXPECT_EQ(table.count("y"), 1u);
}

// One level of recursion for each of the 100000 braces could exhaust the stack, so the parser has
// to return a fault instead.
TEST(ShaderScriptTest, DeepNestingIsAFaultNotARecursion) {
    std::string script = "deep\n";
    for (int i = 0; i < 100000; ++i)
        script += "{";
    ShaderTable table;
    ShaderScriptFault fault;
    EXPECT_FALSE(ParseShaderScript(script.data(), script.size(), &table, &fault));
    EXPECT_EQ(fault.line, 2);
    // A shader whose block never closes leaves no entry, not even an empty one.
    EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace bsptest
