// The entity lump parser, the spawn point it yields, the bounded read of lump 0, and --spawn's pose on
// every OpenArena level.
#include "extensions/gamedata/entity_lump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "extensions/options/opening_pose.h"
#include "bsp/bsp_level.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/real_levels.h"

namespace bsptest {
namespace {

// Flattens what the parser reports into one string, in the order of the text: two entities become
// "{a=1;b=two words;}{c=;}". When ForEachEntity returns false, whatever the callback gathered is
// dropped and the result is "malformed", so an error after a good entity still shows.
std::string Entities(const std::string& text) {
    std::vector<std::string> names;
    bool sound = ForEachEntity(text.data(), text.size(), [&](const EntityPairs& entity) {
        std::string shown = "{";
        for (const auto& pair : entity)
            shown += pair.first + "=" + pair.second + ";";
        names.push_back(shown + "}");
    });
    if (!sound) return "malformed";
    std::string all;
    for (const std::string& name : names)
        all += name;
    return all;
}

TEST(EntityLump, ParsesAndRefusesSnippets) {
    // Exactly the permitted length, so the cases below can use it as it stands for the accepted
    // limit and add one character to go past it, once in a key and once in a value.
    const std::string longest(kMaxEntityStringChars, 'k');
    // Holds the permitted number of pairs and is left without its closing brace, so that a case
    // can either close it at the limit or add one more pair first.
    std::string manyPairs = "{";
    for (size_t i = 0; i < kMaxEntityPairs; ++i)
        manyPairs += "\"k\" \"v\"";
    struct Case {
        std::string text;
        std::string expected;
    };
    // The cases with a NUL pass an explicit length, because a std::string made from a plain
    // literal would stop at that NUL. After a closing brace the NUL ends a complete text. Inside a
    // quoted value it ends the text before the closing quote, which makes it malformed.
    const Case cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"{}", "{}"},
        {"{ \"classname\" \"worldspawn\" }", "{classname=worldspawn;}"},
        {"{\n\"a\" \"1\"\n\"b\" \"two words\"\n}\n{\n\"c\" \"\"\n}\n", "{a=1;b=two words;}{c=;}"},
        {"{\"a\"\"b\"}{\"c\"\"d\"}", "{a=b;}{c=d;}"},
        {"{\"a\" \"b{}\"}", "{a=b{};}"},
        {"{\"multi\" \"line\nvalue\"}", "{multi=line\nvalue;}"},
        // The text ends at its first NUL, as the game reads it.
        {std::string("{\"a\" \"b\"}\0garbage", 18), "{a=b;}"},
        {"{\"" + longest + "\" \"" + longest + "\"}", "{" + longest + "=" + longest + ";}"},
        {manyPairs + "}", Entities(manyPairs + "}")},
        // Malformed: every one has no entities at all.
        {"{", "malformed"},
        {"{\"a\" \"b\"", "malformed"},
        {"}", "malformed"},
        {"{\"a\" \"b\"}}", "malformed"},
        {"{\"a\"}", "malformed"},
        {"{\"a\" \"b}", "malformed"},
        {"{\"a \"b\"}", "malformed"},
        {"{a \"b\"}", "malformed"},
        {"{\"a\" b}", "malformed"},
        {"x{\"a\" \"b\"}", "malformed"},
        {"{\"a\" \"b\"} trailing", "malformed"},
        {"{{\"a\" \"b\"}}", "malformed"},
        {std::string("{\"a\" \"b\0\"}", 10), "malformed"},
        {"{\"" + longest + "k\" \"v\"}", "malformed"},
        {"{\"k\" \"" + longest + "v\"}", "malformed"},
        {manyPairs + "\"k\" \"v\"}", "malformed"},
    };
    // The limit cases make long strings, so a failure names its case by the first 60 characters.
    for (const Case& c : cases) {
        EXPECT_EQ(Entities(c.text), c.expected) << c.text.substr(0, 60);
    }
    // The table's row for the full number of pairs takes its expected value from the parser itself
    // and would hold even if both sides were "malformed". This check is what shows that the limit
    // is accepted.
    EXPECT_NE(Entities(manyPairs + "}"), "malformed");
}

TEST(EntityLump, ReadsNoFurtherThanTheGivenLength) {
    // Not NUL-terminated: the length alone bounds it, and a brace cut off by it is missing.
    const std::string text = "{\"classname\" \"info_player_start\" \"origin\" \"1 2 3\"}";
    // The copy has the text's bytes and nothing after them, so no terminator can stop a parser
    // that ignores the length.
    std::vector<char> exact(text.begin(), text.end());
    SpawnPoint spawn{};
    EXPECT_TRUE(FindSpawnPoint(exact.data(), exact.size(), &spawn));
    // One byte less cuts off the closing brace. The text is then malformed, and the complete
    // origin before the cut is not used.
    EXPECT_FALSE(FindSpawnPoint(exact.data(), exact.size() - 1, &spawn));
    // An empty text is well formed but has no entity, so no spawn point is found.
    EXPECT_TRUE(FindSpawnPoint(exact.data(), 0, &spawn) == false);
}

// The coordinates and the yaw count only when found is true; the refused cases fill them with
// zeros.
struct SpawnCase {
    const char* what;
    std::string text;
    bool found;
    float x, y, z, yaw;
};

// A deathmatch spawn wins over a start that stands before it, and the first usable one wins among
// several. An entity with a bad origin or angle is passed over for the next candidate. The yaw is
// "angle", else the second number of "angles", else 0. Class names match by exact case, and a
// malformed text yields nothing even when a good spawn comes first.
TEST(EntityLump, FindsTheFirstDeathmatchSpawnElseTheStart) {
    const std::string world = "{\"classname\" \"worldspawn\" \"message\" \"Arena\"}\n";
    const SpawnCase cases[] = {
        {"deathmatch", world + "{\"classname\" \"info_player_deathmatch\" \"origin\" \"-64 128 24\" \"angle\" \"90\"}",
         true, -64, 128, 24, 90},
        {"first of two",
         "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\"}{\"classname\" \"info_player_deathmatch\" "
         "\"origin\" \"4 5 6\" \"angle\" \"7\"}",
         true, 1, 2, 3, 0},
        {"deathmatch after a start",
         "{\"classname\" \"info_player_start\" \"origin\" \"9 9 9\"}{\"origin\" \"1.5 -2.25 3e1\" \"classname\" "
         "\"info_player_deathmatch\" \"angle\" \"-45.5\"}",
         true, 1.5f, -2.25f, 30, -45.5f},
        {"start only", world + "{\"classname\" \"info_player_start\" \"origin\" \"10 20 30\" \"angle\" \"180\"}", true,
         10, 20, 30, 180},
        {"yaw of angles", "{\"classname\" \"info_player_deathmatch\" \"origin\" \"0 0 0\" \"angles\" \"10 135 5\"}",
         true, 0, 0, 0, 135},
        {"angle before angles",
         "{\"classname\" \"info_player_deathmatch\" \"origin\" \"0 0 0\" \"angles\" \"0 135 0\" \"angle\" \"30\"}",
         true, 0, 0, 0, 30},
        {"bad origin skipped",
         "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2\"}{\"classname\" \"info_player_deathmatch\" "
         "\"origin\" \" 4 5 6 \"}",
         true, 4, 5, 6, 0},
        {"bad angle skipped",
         "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\" \"angle\" \"east\"}{\"classname\" "
         "\"info_player_start\" \"origin\" \"7 8 9\"}",
         true, 7, 8, 9, 0},
        {"no spawn entity", world + "{\"classname\" \"light\" \"origin\" \"1 2 3\"}", false, 0, 0, 0, 0},
        {"no origin", "{\"classname\" \"info_player_deathmatch\" \"angle\" \"90\"}", false, 0, 0, 0, 0},
        {"origin not numbers", "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 z\"}", false, 0, 0, 0, 0},
        {"origin too long", "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3 4\"}", false, 0, 0, 0, 0},
        {"origin not finite", "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 1e999\"}", false, 0, 0, 0, 0},
        {"classname case matters", "{\"classname\" \"Info_Player_Deathmatch\" \"origin\" \"1 2 3\"}", false, 0, 0, 0,
         0},
        {"malformed after the spawn",
         "{\"classname\" \"info_player_deathmatch\" \"origin\" \"1 2 3\"}{\"classname\" \"light\"", false, 0, 0, 0, 0},
    };
    for (const SpawnCase& c : cases) {
        SpawnPoint spawn{};
        EXPECT_EQ(FindSpawnPoint(c.text.data(), c.text.size(), &spawn), c.found) << c.what;
        // For a refused text only the return value is checked; what is left in the spawn point is
        // not part of the test.
        if (!c.found) continue;
        // Exact comparison works because the numbers in the texts, such as 1.5, -2.25 and 3e1,
        // have exact float values.
        EXPECT_EQ(spawn.origin[0], c.x) << c.what;
        EXPECT_EQ(spawn.origin[1], c.y) << c.what;
        EXPECT_EQ(spawn.origin[2], c.z) << c.what;
        EXPECT_EQ(spawn.yawDegrees, c.yaw) << c.what;
    }
}

// Puts the given text in the entity lump of a small valid level, so that a refusal in the tests
// comes from that lump or from a later edit of the bytes.
std::vector<uint8_t> LevelWithEntities(const std::string& text) {
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.lumps[kLumpEntities].assign(text.begin(), text.end());
    return fixture.Build();
}

// Both readers, the one for bytes in memory and the one for a path, must give the same answer for
// each level here.
TEST(EntityLump, ReadsLumpZeroWithinItsBounds) {
    const std::string text = "{\"classname\" \"info_player_start\" \"origin\" \"1 2 3\"}";
    std::vector<uint8_t> bytes = LevelWithEntities(text);
    std::string read;
    ASSERT_TRUE(EntityLumpOfLevelBytes(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(read, text);

    TempDir dir;
    const std::string path = dir.File("level.bsp");
    // Each call replaces the same file, so the path stays the same while the contents change from
    // case to case.
    auto write = [&](const std::vector<uint8_t>& data) { dir.Put("level.bsp", std::string(data.begin(), data.end())); };
    write(bytes);
    // Cleared so that the text left by the first reader cannot make the second one appear to work.
    read.clear();
    ASSERT_TRUE(ReadEntityLump(path.c_str(), &read));
    EXPECT_EQ(read, text);

    // Makes a copy of the good level with another entry for lump 0. The entry follows the two
    // four-byte fields that open the file: its offset is at byte 8 and its length at byte 12.
    auto withLump = [&](int32_t offset, int32_t length) {
        std::vector<uint8_t> edited = bytes;
        std::memcpy(edited.data() + 8, &offset, 4);
        std::memcpy(edited.data() + 12, &length, 4);
        return edited;
    };
    // With this size the "past the end" case runs over by a single byte: an offset of size - 4 and
    // a length of 5 end at size + 1. In the overflow case the sum wraps to -32 in 32 bits, which a
    // plain comparison of the end with the file size would let through. The 100 bytes of the cut
    // header still contain the entry of lump 0, so the header is required as a whole.
    const int32_t size = static_cast<int32_t>(bytes.size());
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } refused[] = {
        {"negative offset", withLump(-1, 4)},
        {"negative length", withLump(0, -1)},
        {"past the end", withLump(size - 4, 5)},
        {"huge", withLump(0, 0x7FFFFFFF)},
        {"offset and length overflowing", withLump(0x7FFFFFF0, 0x7FFFFFF0)},
        {"header cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)},
        {"empty file", {}},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(EntityLumpOfLevelBytes(c.data.data(), c.data.size(), &read)) << c.what;
        write(c.data);
        EXPECT_FALSE(ReadEntityLump(path.c_str(), &read)) << c.what;
    }
    // A missing file and a directory are refused by the return value, like a damaged level.
    EXPECT_FALSE(ReadEntityLump(dir.File("missing.bsp").c_str(), &read));
    EXPECT_FALSE(ReadEntityLump(dir.path().c_str(), &read));

    // Over the bound for a spawn point, though inside the file: not read.
    std::vector<uint8_t> big = LevelWithEntities(text + std::string(kMaxEntityLumpBytes, ' '));
    // The lump is the limit plus the length of the text, and all of it is present in the file, so
    // the limit alone refuses it.
    EXPECT_FALSE(EntityLumpOfLevelBytes(big.data(), big.size(), &read));
    // Padded to exactly the limit. The spaces after the last brace are skipped by the parser, so
    // the spawn point is still found in the text read.
    std::vector<uint8_t> atBound = LevelWithEntities(text + std::string(kMaxEntityLumpBytes - text.size(), ' '));
    EXPECT_TRUE(EntityLumpOfLevelBytes(atBound.data(), atBound.size(), &read));
    SpawnPoint spawn{};
    EXPECT_TRUE(FindSpawnPoint(read.data(), read.size(), &spawn));
}

// The camera looks level along the spawn's yaw, counted from +X towards +Y about +Z, with +Z up.
TEST(SpawnPose, LooksAlongTheYawWithZUp) {
    // The yaws include negative ones and one past a full turn: 725 is two turns and 5 degrees, so
    // the camera must look as it would for 5.
    for (float yaw : {0.0f, 90.0f, 180.0f, -90.0f, 45.0f, 270.0f, 725.0f, -135.5f}) {
        SpawnPoint spawn{{100.0f, -200.0f, 30.0f}, yaw};
        Camera camera;
        SetSpawnPose(camera, spawn);
        // The expected direction is worked out in double precision, while the camera holds floats,
        // hence the tolerance of 1e-5.
        const double radians = yaw * 3.14159265358979323846 / 180.0;
        EXPECT_NEAR(camera.look.x, std::cos(radians), 1e-5) << yaw;
        EXPECT_NEAR(camera.look.y, std::sin(radians), 1e-5) << yaw;
        EXPECT_NEAR(camera.look.z, 0.0, 1e-5) << yaw;
        EXPECT_NEAR(camera.up.z, 1.0, 1e-5) << yaw;
        // Orthonormal, and right-handed the way the opening pose is.
        D3DXVECTOR3 cross;
        // The right vector is up cross look. For yaw 0 that is (0, 0, 1) x (1, 0, 0) = (0, 1, 0);
        // with the factors swapped the sign would turn and the picture would be mirrored.
        D3DXVec3Cross(&cross, &camera.up, &camera.look);
        EXPECT_NEAR(cross.x, camera.right.x, 1e-5) << yaw;
        EXPECT_NEAR(cross.y, camera.right.y, 1e-5) << yaw;
        EXPECT_NEAR(cross.z, camera.right.z, 1e-5) << yaw;
        EXPECT_NEAR(D3DXVec3Length(&camera.right), 1.0, 1e-5) << yaw;
        // The position passes through no sine or cosine, so it must match exactly. Only its height
        // changes, by the eye height above the spawn's origin.
        EXPECT_EQ(camera.position.x, 100.0f);
        EXPECT_EQ(camera.position.y, -200.0f);
        EXPECT_EQ(camera.position.z, 30.0f + kSpawnEyeHeight);
    }
    // The opening pose's own yaw: no turn at all.
    Camera opening;
    SetOpeningPose(opening);
    Camera spawned;
    // The eye height is taken off here because SetSpawnPose adds it again, which leaves the camera
    // at a height of 60.
    SetSpawnPose(spawned, SpawnPoint{{50.0f, 60.0f, 60.0f - kSpawnEyeHeight}, 180.0f});
    // Compares the bytes, so a tiny remainder from the sine of 180 degrees, or a -0.0 in place of
    // 0.0, would fail although the pictures might look alike.
    EXPECT_EQ(std::memcmp(&opening, &spawned, sizeof opening), 0);
}

TEST(SpawnPose, EveryOpenArenaLevelSpawnsInsideAClusterOfTheLevel) {
    const std::string data = RealDataDir();
    if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
    const std::vector<std::string> levels = RealLevels(data);
    // Without a least number, a data folder with no levels would pass with nothing checked.
    EXPECT_GE(levels.size(), 38u);
    for (const std::string& path : levels) {
        std::string text;
        ASSERT_TRUE(ReadEntityLump(path.c_str(), &text)) << path;
        SpawnPoint spawn{};
        ASSERT_TRUE(FindSpawnPoint(text.data(), text.size(), &spawn)) << path;
        BspLevel level;
        ASSERT_TRUE(level.Load(path.c_str())) << path;
        Camera camera;
        SetSpawnPose(camera, spawn);
        // Looks up the raised camera position, not the spawn's origin, because that is the point
        // the level is drawn from.
        int leaf = level.FindLeaf(camera.GetPosition());
        // The range is asserted, not just expected, because the leaf is used as an index right
        // below.
        ASSERT_GE(leaf, 0) << path;
        ASSERT_LT(leaf, level.leafCount) << path;
        // In this level format a negative cluster marks a leaf outside the space the visibility
        // data covers, so a camera there would not be at a proper starting place.
        EXPECT_GE(level.leaves[leaf].cluster, 0) << path << " leaf " << leaf;
    }
}

}  // namespace
}  // namespace bsptest
