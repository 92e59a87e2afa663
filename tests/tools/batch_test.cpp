// A collection run's decisions: the list's lines, the shards, the safe names, when outputs are current,
// the thumbnail, the records' JSON, and the plan made of a list with hostile entries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/bsprender/batch_json.h"
#include "tools/bsprender/batch_list.h"
#include "tools/bsprender/batch_plan.h"
#include "tools/bsprender/batch_worker.h"
#include "tools/bsprender/catalog_write.h"
#include "tests/tools/tool_test_support.h"

using namespace std::string_literals;

namespace {

// Checks a collection run's decisions from the smallest up. Plain functions on text and numbers
// come first, with no files involved. PlanBatch is then run on a real temporary folder, where the
// list, shard and naming rules meet: each entry must end as a level with its own output name or as
// a note. The last tests read the catalogue's page and JSON, and run the bsprender tool itself for
// its exit codes. Hostile input runs through all of it: escape sequences, NULs, overlong names,
// damaged archives.
TEST(BatchList, EntriesAreTheLinesThatNameSomething) {
    // The s suffix makes a std::string that keeps its length; as a plain C string the text would
    // end at the NUL and lose the last two lines.
    std::vector<ListLine> lines = ParseListText("a.pk3\n\n# comment\n  \nb.bsp\r\nc\x1b[2J.bsp\nwith\0nul\nlast"s);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].number, 1);
    EXPECT_EQ(lines[1].text, "b.bsp");  // CRLF: the '\r' goes with the line end
    EXPECT_EQ(lines[1].number, 5);
    EXPECT_TRUE(lines[1].problem.empty());
    EXPECT_FALSE(lines[2].problem.empty());                      // an escape sequence
    EXPECT_FALSE(lines[3].problem.empty());                      // a NUL
    EXPECT_EQ(lines[4].text, "last");                            // no final newline
    EXPECT_TRUE(ParseListText("a\rb\n")[0].problem.size() > 0);  // a '\r' inside the line
}

// One spec with the environment it is read in. The index and count are compared only where ok is
// true, so the refused rows hold zeros there.
struct ShardCase {
    std::string spec;
    std::map<std::string, std::string> env;
    bool ok;
    int index;
    int count;
};

// An index counts from 0, so 1/4 is the second shard and 4/4 is out of range. With auto the
// scheduler's variables give the index: id 14 from a minimum of 10 by steps of 2 is (14 - 10) / 2
// = 2.
TEST(BatchList, Shards) {
    const ShardCase cases[] = {
        {"", {}, true, 0, 1},
        {"1/4", {}, true, 1, 4},
        {"0/1", {}, true, 0, 1},
        {"4/4", {}, false, 0, 0},
        {"-1/4", {}, false, 0, 0},
        {"1/0", {}, false, 0, 0},
        {"x", {}, false, 0, 0},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "2"}, {"SLURM_ARRAY_TASK_COUNT", "4"}}, true, 2, 4},
        // Ids need not start at 0 nor step by 1: --array=10-16:2 has ids 10, 12, 14, 16.
        {"auto",
         {{"SLURM_ARRAY_TASK_ID", "14"},
          {"SLURM_ARRAY_TASK_MIN", "10"},
          {"SLURM_ARRAY_TASK_STEP", "2"},
          {"SLURM_ARRAY_TASK_COUNT", "4"}},
         true,
         2,
         4},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "3"}}, false, 0, 0},
        {"auto", {{"SLURM_ARRAY_TASK_ID", "1"}}, false, 0, 0},
        {"auto", {{"JOB_COMPLETION_INDEX", "1"}}, false, 0, 0},  // the count must be given
        {"auto", {}, false, 0, 0},
        {"auto/8", {{"JOB_COMPLETION_INDEX", "7"}}, true, 7, 8},
        {"auto/8", {{"JOB_COMPLETION_INDEX", "8"}}, false, 0, 0},
        {"auto/8", {}, false, 0, 0},
        {"auto/0", {{"JOB_COMPLETION_INDEX", "0"}}, false, 0, 0},
    };
    for (const ShardCase& c : cases) {
        Shard shard;
        std::string error;
        // Stands in for the process's environment, so a test run inside a real array job gives the
        // same results. Like the C function it returns null for an unset name; the pointer leads
        // into the case's map, which outlives the call.
        auto getenv = [&](const char* name) -> const char* {
            auto found = c.env.find(name);
            return found == c.env.end() ? nullptr : found->second.c_str();
        };
        bool ok = ParseShard(c.spec, getenv, &shard, &error);
        EXPECT_EQ(ok, c.ok) << c.spec << ": " << error;
        if (ok && c.ok) {
            EXPECT_EQ(shard.index, c.index) << c.spec;
            EXPECT_EQ(shard.count, c.count) << c.spec;
        } else if (!ok) {
            // A refusal has to say why, as the message is what the user sees.
            EXPECT_FALSE(error.empty()) << c.spec;
        }
    }
    // The shards of a count take every position exactly once.
    for (int count = 1; count <= 5; ++count) {
        // 23 positions don't divide evenly by 2, 3, 4 or 5, so the uneven last round is covered
        // too: with 5 shards, three of them take one position more.
        for (size_t position = 0; position < 23; ++position) {
            // Zero owners would be a level that no shard draws, two a level drawn twice.
            int owners = 0;
            for (int index = 0; index < count; ++index)
                owners += InShard(position, Shard{index, count}) ? 1 : 0;
            EXPECT_EQ(owners, 1);
        }
    }
}

// Each byte that isn't allowed becomes one underscore, so the two bytes of an accented letter give
// two. A leading dot gets an underscore before it, which rules out "..", "." and hidden files. '~'
// and '@' are replaced as well, which keeps them free for UniqueName's suffix and the plan's
// "@archive" stem.
TEST(BatchList, SafeNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"oasago2", "oasago2"},
        {"Level_1.2+x-y", "Level_1.2+x-y"},
        {"..", "_.."},
        {".", "_."},
        {".hidden", "_.hidden"},
        {"", "_"},
        {"a/b", "a_b"},
        {"..\\..\\etc", "_.._.._etc"},
        {"\x1b[2J\x07", "__2J_"},
        {"tab\there", "tab_here"},
        {"caf\xc3\xa9", "caf__"},
        {"a~2@b", "a_2_b"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(SafeName(name), safe) << name;
    // The two names differ only in the last byte, after 300 equal ones. Cutting both to the limit
    // would give one name, so the shortened form has to depend on the whole name, and be the same
    // on every call.
    std::string longA(300, 'a');
    std::string longB = longA + "b";
    EXPECT_LE(SafeName(longA).size(), kMaxSafeName);
    EXPECT_NE(SafeName(longA), SafeName(longB));
    EXPECT_EQ(SafeName(longA), SafeName(longA));

    // UniqueName adds each name it hands out to the set, which is why the same request gives a new
    // answer each time.
    std::set<std::string> taken;
    EXPECT_EQ(UniqueName("x", &taken), "x");
    EXPECT_EQ(UniqueName("x", &taken), "x~2");
    EXPECT_EQ(UniqueName("x", &taken), "x~3");
    EXPECT_EQ(UniqueName("y", &taken), "y");
}

TEST(BatchList, OutputsCurrent) {
    struct Case {
        // Times in order: source, record, whether the record says a picture was drawn, picture,
        // thumbnail. -1 is a file that isn't there. Equal times count as current.
        OutputTimes times;
        bool current;
        const char* what;
    };
    const Case cases[] = {
        {{100, -1, false, -1, -1}, false, "no record"},
        {{100, 90, true, 120, 120}, false, "record older than the source"},
        {{100, 100, true, 100, 100}, true, "all as new as the source"},
        {{100, 150, true, -1, 150}, false, "picture missing"},
        {{100, 150, true, 150, -1}, false, "thumbnail missing"},
        {{100, 150, true, 50, 150}, false, "picture older than the source"},
        {{100, 150, false, -1, -1}, true, "a refusal needs no picture"},
        {{-1, 150, false, -1, -1}, true, "a missing source's refusal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputsCurrent(c.times), c.current) << c.what;
}

TEST(BatchWorker, ThumbnailKeepsTheShapeAndAveragesThePixels) {
    int w = 0;
    int h = 0;
    ThumbnailSize(800, 600, 256, &w, &h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 192);
    ThumbnailSize(600, 800, 256, &w, &h);
    EXPECT_EQ(w, 192);
    EXPECT_EQ(h, 256);
    // 1 x 16 / 8192 would round to a height of 0; a side never falls below one pixel.
    ThumbnailSize(8192, 1, 16, &w, &h);
    EXPECT_EQ(h, 1);
    // Two by two blocks of a 4x2 image, each averaged channel by channel.
    std::vector<uint32_t> image = {0xFF000000, 0xFF0000FF, 0xFFFFFFFF, 0xFFFFFFFF,
                                   0xFF000000, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000};
    std::vector<uint32_t> small = ShrinkImage(image, 4, 2, 2, 1);
    ASSERT_EQ(small.size(), 2u);
    // The left block's low byte averages 0, 255, 0 and 255 to 127.5, which rounds up to 0x80. The
    // right block's 191.25 rounds down to 0xBF. Alpha is 255 in every pixel and stays so.
    EXPECT_EQ(small[0], 0xFF000080u);
    EXPECT_EQ(small[1], 0xFFBFBFBFu);  // 3 x 255 / 4
}

TEST(BatchJson, WritesAndReadsBack) {
    const std::string hostile = "a\"b\\c\n\x01\x1b</script>";
    std::string text = "{\"name\": " + JsonString(hostile) + ", \"n\": " + JsonNumber(1.5) +
                       ", \"bad\": " + JsonNumber(1.0 / 0.0) + ", \"list\": [true, false, null, -2e3]}";
    // The name holds "</script>", so the writer must break up that pair of characters, yet in a
    // way that reads back as the same string below.
    EXPECT_EQ(text.find("</"), std::string::npos);  // safe inside a script element
    JsonValue value;
    ASSERT_TRUE(ParseJson(text, &value));
    EXPECT_EQ(value.StringOr("name", ""), hostile);
    EXPECT_EQ(value.NumberOr("n", 0), 1.5);
    // JSON has no infinity, so 1.0 / 0.0 is written as null. Find gives null for a missing key,
    // which is not the same as a key whose value is JSON's null.
    ASSERT_NE(value.Find("bad"), nullptr);
    EXPECT_EQ(value.Find("bad")->type, JsonValue::Type::kNull);
    ASSERT_EQ(value.Find("list")->items.size(), 4u);
    EXPECT_EQ(value.Find("list")->items[3].number, -2000);
    EXPECT_EQ(value.StringOr("missing", "x"), "x");

    // Among these are a raw control byte inside a string, text after the value, a trailing comma
    // and a number beyond a double's range.
    const char* damaged[] = {"",          "{",          "{\"a\": }", "{\"a\": 1} x", "[1, 2",  "\"unterminated",
                             "{\"a\" 1}", "[\"\x01\"]", "nul",       "{\"a\": 1,}",  "[1e999]"};
    for (const char* bad : damaged)
        EXPECT_FALSE(ParseJson(bad, &value)) << bad;
    // Brackets nested 100 deep are refused and 60 are read, so the parser's limit lies between.
    EXPECT_FALSE(ParseJson(std::string(100, '[') + std::string(100, ']'), &value));  // too deep
    EXPECT_TRUE(ParseJson(std::string(60, '[') + std::string(60, ']'), &value));
}

// A zip archive of stored members, as small fixtures need.
uint32_t Crc32(const std::string& data) {
    // The CRC-32 that zip uses, worked bit by bit from the low end. Starting from all ones makes
    // leading zero bytes change the result.
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : data) {
        crc ^= c;
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Writes each member twice in one pass: its header and data into body, its directory entry into
// central. The directory and the end record follow. Names and the member count must fit 16 bits,
// as u16 drops the higher ones.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members) {
    // Zip fields are little-endian, so the low byte goes first.
    auto u16 = [](std::string& s, uint32_t v) {
        s.push_back(char(v & 0xFF));
        s.push_back(char((v >> 8) & 0xFF));
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    std::string body;
    std::string central;
    for (const auto& [name, data] : members) {
        // Taken before the member's header is appended, because the directory entry must point at
        // the header's first byte.
        const uint32_t offset = uint32_t(body.size());
        const uint32_t crc = Crc32(data);
        u32(body, 0x04034b50);
        for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u})
            u16(body, v);
        u32(body, crc);
        // The packed and the plain size are equal, since stored data isn't compressed.
        u32(body, uint32_t(data.size()));
        u32(body, uint32_t(data.size()));
        u16(body, uint32_t(name.size()));
        u16(body, 0);
        body += name + data;
        u32(central, 0x02014b50);
        for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0x21u})
            u16(central, v);
        u32(central, crc);
        u32(central, uint32_t(data.size()));
        u32(central, uint32_t(data.size()));
        u16(central, uint32_t(name.size()));
        for (int i = 0; i < 4; ++i)
            u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += name;
    }
    std::string zip = body + central;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, uint32_t(members.size()));
    u16(zip, uint32_t(members.size()));
    u32(zip, uint32_t(central.size()));
    // The directory starts where body ends, so body's size is its offset in the archive.
    u32(zip, uint32_t(body.size()));
    u16(zip, 0);
    return zip;
}

// Gives each test a fresh folder that is removed with all it holds afterwards.
class BatchPlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A char array and not a pointer to a literal, because mkdtemp writes the chosen name over
        // the X's.
        char pattern[] = "/tmp/bspview-batch-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    // Makes the parent folders first, as fopen creates none. The name passes through the shell in
    // single quotes, so it must hold none itself. A failed ASSERT leaves only this helper, not the
    // calling test.
    void Write(const std::string& name, const std::string& data) {
        std::system(("mkdir -p \"$(dirname '" + dir_ + "/" + name + "')\"").c_str());
        std::FILE* file = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(data.data(), 1, data.size(), file);
        std::fclose(file);
    }
    std::string dir_;
};

TEST_F(BatchPlanTest, EveryEntryCostsItsOwnRecordUnderASafeName) {
    Write("a/maps/one.bsp", "IBSP");
    Write("b/maps/one.bsp", "IBSP");
    // Three of the members are levels to plan: a plain one, one whose stem is ".." and an escape
    // byte, and one too long to keep. The nested one and the texture must not appear.
    Write("packs/addon.pk3", StoredZip({{"maps/two.bsp", "x"},
                                        {"maps/..\x1b.bsp", "x"},
                                        {"maps/" + std::string(300, 'n') + ".bsp", "x"},
                                        {"maps/sub/nested.bsp", "x"},
                                        {"textures/t.tga", "x"}}));
    Write("other/addon.pk3", StoredZip({{"maps/two.bsp", "y"}}));
    Write("packs/empty.pk3", StoredZip({{"readme.txt", "x"}}));
    Write("packs/damaged.pk3", "PK\x03\x04 not really");
    ASSERT_EQ(::mkdir((dir_ + "/packs/folder.pk3").c_str(), 0755), 0);
    // Opening a FIFO to read normally waits for a writer, and none will come, so the plan must see
    // what the entry is without waiting on it.
    ASSERT_EQ(::mkfifo((dir_ + "/packs/fifo.pk3").c_str(), 0644), 0);
    const std::string list = dir_ + "/a/maps/one.bsp\n" + dir_ + "/b/maps/one.bsp\n" + dir_ + "/packs/addon.pk3\n" +
                             dir_ + "/other/addon.pk3\n" + dir_ + "/packs/empty.pk3\n" + dir_ + "/packs/damaged.pk3\n" +
                             dir_ + "/packs/folder.pk3\n" + dir_ + "/packs/fifo.pk3\n" + dir_ + "/packs/gone.pk3\n" +
                             dir_ + "/a/../a/maps/one.bsp\n" + dir_ + "/x\x1b.bsp\n";
    BatchPlan plan = PlanBatch(ParseListText(list), Shard());
    std::map<std::string, std::string> problems;  // folder/stem: problem
    for (const BatchLevel& level : plan.levels) {
        // Two levels with one name would fall on one key, and the size check after the loop would
        // then fail.
        problems[level.folder + "/" + level.stem] = level.problem;
        // SafeName must leave a folder as it is. Only the part before '~' is compared, since
        // SafeName would turn the suffix of "addon~2" into "_2"; without a '~' the whole name is
        // compared.
        EXPECT_EQ(SafeName(level.folder).substr(0, level.folder.find('~')),
                  level.folder.substr(0, level.folder.find('~')));
    }
    EXPECT_EQ(problems.size(), plan.levels.size()) << "two levels share an output name";
    const std::string longStem = SafeName(std::string(300, 'n'));
    const char* drawn[] = {"a/one", "b/one", "addon/two", "addon/_.._", "addon~2/two"};
    for (const char* name : drawn) {
        // Asserted before the lookup, because operator[] would add a missing name with an empty
        // problem, which reads as success.
        ASSERT_EQ(problems.count(name), 1u) << name;
        EXPECT_EQ(problems[name], "") << name;
    }
    EXPECT_EQ(problems.count("addon/" + longStem), 1u);
    EXPECT_EQ(problems.count("addon/sub_nested"), 0u);  // not a level the game lists
    // An archive that yields no level still gets one record, under a stem no level can have.
    const std::pair<const char*, const char*> refused[] = {
        {"empty/@archive", "no level"},          {"damaged/@archive", "zip"},          {"folder/@archive", "a folder"},
        {"fifo/@archive", "not a regular file"}, {"gone/@archive", "can't be opened"},
    };
    for (const auto& [name, why] : refused) {
        ASSERT_EQ(problems.count(name), 1u) << name;
        EXPECT_NE(problems[name].find(why), std::string::npos) << name << ": " << problems[name];
    }
    // A loose level's folder is the one holding its maps/ folder, or its own: here the test's folder.
    const std::string controlLine = dir_.substr(dir_.rfind('/') + 1) + "/x_";
    ASSERT_EQ(problems.count(controlLine), 1u);
    EXPECT_NE(problems[controlLine].find("control characters"), std::string::npos);
    // The repeated file becomes a note and not a second level to draw.
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].find("line 10 names the same file as line 1"), std::string::npos) << plan.notes[0];

    // A shard names its levels as the whole run does.
    std::set<std::string> shardNames;
    // Each shard gets the whole list. If it named only its own share, the second addon.pk3 could
    // come out as "addon" in one shard and "addon~2" in the whole run.
    for (int index = 0; index < 3; ++index) {
        for (const BatchLevel& level : PlanBatch(ParseListText(list), Shard{index, 3}).levels)
            shardNames.insert(level.folder + "/" + level.stem);
    }
    std::set<std::string> wholeNames;
    for (const auto& entry : problems)
        wholeNames.insert(entry.first);
    EXPECT_EQ(shardNames, wholeNames);
}

}  // namespace

namespace {

TEST(BatchCatalog, ThePageEscapesWhatTheRecordsSay) {
    CatalogEntry entry;
    entry.recordPath = "a/x.json";
    // The entry carries its record both as text and parsed, so the parsed form is made from this
    // very text.
    entry.text = "{\"level\": \"<script>alert(1)</script>\", \"drawn\": false, \"refusal\": \"a & b\"}";
    ASSERT_TRUE(ParseJson(entry.text, &entry.record));
    std::string html = CatalogHtml({entry});
    // Looks for the record's own script and not for any script tag, so that the page may have
    // scripts of its own.
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(html.find("a &amp; b"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from elsewhere
    JsonValue all;
    ASSERT_TRUE(ParseJson(CatalogJson({entry, entry}), &all));
    EXPECT_EQ(all.items.size(), 2u);
}

TEST(BatchCommandLine, BadArgumentsExit2) {
    // Each row has one fault. /dev/null reads as an empty list, so in the rows that use it the
    // list isn't what is refused.
    const std::vector<std::vector<std::string>> cases = {
        {"--batch", "/nonexistent/list.txt", "-o", "/tmp/x"},
        {"--batch", "/dev/null"},  // no output folder
        {"--batch", "/dev/null", "-o", "/tmp/x", "level.bsp"},
        {"--batch", "/dev/null", "-o", "/tmp/x", "--export", "/tmp/x.glb"},
        {"--batch", "/dev/null", "-o", "/tmp/x", "--shard", "4/4"},
        {"--batch", "/dev/null", "-o", "/tmp/x", "-j", "0"},
        {"--batch", "/dev/null", "-o", "/tmp/x", "--timeout", "0"},
        {"--catalog", "/nonexistent/folder"},
    };
    for (const auto& args : cases) {
        ToolRun run = RunBspRender(args, "/tmp");
        std::string shown;
        for (const std::string& arg : args)
            shown += arg + " ";
        EXPECT_EQ(run.exitCode, 2) << shown << run.err;
        EXPECT_FALSE(run.err.empty()) << shown;
    }
}

}  // namespace
