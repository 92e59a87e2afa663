// Lightmap indices past the lump: drawn without a lightmap by default, and with --external-lightmaps
// read from <level folder>/<level>/lm_NNNN.tga.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bsp/bsp_level.h"
#include "extensions/gamedata/game_data.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/headless_scene.h"
#include "tests/support/real_levels.h"

namespace bsptest {
namespace {

using platform::RecordingDevice;
using platform::RecordingTexture;

// An uncompressed 24-bit TGA of r, g, b bytes, top row first (the header says so).
std::string Tga(int width, int height, const uint8_t* rgb) {
    // The 18 header bytes start as zeros, which means no identification text, no colour map and an
    // origin of 0, so the pixels follow directly. Just the fields that differ are set below.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    // Sizes are stored low byte first: a width of 300 would be 44 and then 1.
    bytes[12] = char(width & 0xFF), bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF), bytes[15] = char(height >> 8);
    bytes[16] = 24;
    // This bit says the first row is the top one. Without it a reader takes the rows from the
    // bottom up, and the marked first pixel would land in the last row.
    bytes[17] = 0x20;
    // The file stores blue, green, red, so each pixel's three bytes are written in reverse.
    for (int i = 0; i < width * height; ++i) {
        bytes += char(rgb[i * 3 + 2]);
        bytes += char(rgb[i * 3 + 1]);
        bytes += char(rgb[i * 3 + 0]);
    }
    return bytes;
}

// A TGA whose first pixel is (1, 2, 3) and the rest (10, 20, 30).
std::string MarkedTga(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 10, rgb[i + 1] = 20, rgb[i + 2] = 30;
    // One pixel that differs from the rest shows whether rows or columns were turned round; an
    // even colour would hide it.
    rgb[0] = 1, rgb[1] = 2, rgb[2] = 3;
    return Tga(width, height, rgb.data());
}

// A zip archive of stored members (a .pk3), each with its checksum, or with badCrc when given.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& members, uint32_t badCrc = 0) {
    // The format is little-endian, and putting the low half first in put32 keeps that order for
    // all four bytes.
    auto put16 = [](std::string& out, uint32_t v) { out += char(v & 0xFF), out += char((v >> 8) & 0xFF); };
    auto put32 = [&](std::string& out, uint32_t v) { put16(out, v & 0xFFFF), put16(out, v >> 16); };
    std::string out, directory;
    for (const auto& [name, data] : members) {
        // A badCrc of 0 stands for "compute it", so 0 itself cannot be asked for as a wrong
        // checksum.
        const uint32_t crc =
            badCrc != 0 ? badCrc : uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        // Taken before the local header is written, because the directory entry must point at the
        // start of that header.
        const uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50), put16(out, 20), put16(out, 0), put16(out, 0), put32(out, 0), put32(out, crc);
        // The members are stored, not compressed, so the packed and the unpacked size are the same
        // number.
        put32(out, uint32_t(data.size())), put32(out, uint32_t(data.size()));
        put16(out, uint32_t(name.size())), put16(out, 0);
        out += name + data;
        // The directory entry repeats the fields of the local header and is gathered in a string
        // of its own, because the directory may follow only after the last member.
        put32(directory, 0x02014b50), put16(directory, 20), put16(directory, 20), put16(directory, 0);
        put16(directory, 0), put32(directory, 0), put32(directory, crc);
        put32(directory, uint32_t(data.size())), put32(directory, uint32_t(data.size()));
        // The three zero words after the name's length cover the lengths of the extra field and
        // the comment, the disk number and the attributes. The entry's size has to be right, as a
        // reader finds the next one by it.
        put16(directory, uint32_t(name.size())), put32(directory, 0), put32(directory, 0), put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    // The closing record, which readers look for first, gives the number of members and where the
    // directory lies. The count has 16 bits, far more than a level's lightmaps need.
    put32(out, 0x06054b50), put32(out, 0), put16(out, uint32_t(members.size())), put16(out, uint32_t(members.size()));
    put32(out, uint32_t(directory.size())), put32(out, directoryOffset), put16(out, 0);
    return out;
}

// The index is padded to four digits but not cut, so 3 gives 0003 and 12345 keeps its five. The
// loose path replaces the level's extension with a folder. The archive name drops the level's own
// folder and starts at "maps/", whatever path the level was opened by. A negative index or an
// empty level name gives an empty path.
TEST(ExternalLightmapPathTest, IsTheLevelsFolderItsNameAndTheIndex) {
    EXPECT_EQ(ExternalLightmapPath("/data/maps/q3dm1.bsp", 3), "/data/maps/q3dm1/lm_0003.tga");
    EXPECT_EQ(ExternalLightmapPath("/data/maps/q3dm1.bsp", 12345), "/data/maps/q3dm1/lm_12345.tga");
    EXPECT_EQ(ExternalLightmapPath("level.bsp", 0), "level/lm_0000.tga");
    EXPECT_EQ(ExternalLightmapPath("maps/noextension", 7), "maps/noextension/lm_0007.tga");
    EXPECT_EQ(ExternalLightmapPath("maps/.bsp", 7), "");  // no name, no folder to look in
    EXPECT_EQ(ExternalLightmapPath("maps/a.bsp", -1), "");
    EXPECT_EQ(ExternalLightmapArchiveName("/anywhere/else/q3dm1.bsp", 2), "maps/q3dm1/lm_0002.tga");
}

// The folder and the level are held by pointer so that a test with several cases can replace both,
// while one recording device lives through all of them and its count of live objects reveals a
// texture left behind by any case.
class ExternalLightmapsTest : public ::testing::Test {
protected:
    // TwoLeaves, with face 0 naming lightmap 3 of the lump's 1.
    void Load(bool option, const std::string& levelName = "level.bsp", bool archives = false) {
        BspFixture fixture = BspFixture::TwoLeaves();
        std::vector<BspFace> faces = fixture.Get<BspFace>(kLumpFaces);
        // The lump holds one lightmap, so index 0 is the last valid one and 3 can be met only by
        // an external file.
        faces[0].lightmap = 3;
        fixture.Set(kLumpFaces, faces);
        fixture.Write(dir->File(levelName));
        // Names in the data are relative to the current folder, so the level is loaded from inside
        // the temporary one. The former folder is restored when this goes out of scope.
        ScopedCurrentDirectory inside(dir->path());
        level->SetDevice(&device);
        // The options are set before Load, because it is during loading that the external files
        // are looked for.
        level->extensions.externalLightmaps = option;
        level->extensions.archives = archives;
        // A failed assertion returns from this helper alone; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(level->Load(dir->File(levelName).c_str()));
    }
    // The stage-1 bindings of a frame from behind the plane, where both faces are drawn.
    std::vector<std::string> LightmapBindings() {
        // Drops the calls recorded while loading, so that the list holds those of this one frame.
        device.ClearCalls();
        level->Render(D3DXVECTOR3(-1, 0, 0));
        std::vector<std::string> bindings;
        for (const std::string& call : device.calls) {
            // Stage 1 carries the lightmap; the bindings of the other stages are left out.
            if (call.rfind("SetTexture(1,", 0) == 0) bindings.push_back(call);
        }
        return bindings;
    }

    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    RecordingDevice device;
    std::unique_ptr<BspLevel> level = std::make_unique<BspLevel>();  // destroyed before the device
};

TEST_F(ExternalLightmapsTest, WithoutTheOptionAnIndexPastTheLumpLoadsAndBindsNoTexture) {
    dir->Put("level/lm_0003.tga", MarkedTga(128, 128));  // there, but not asked for
    Load(false);
    EXPECT_EQ(level->externalLightmaps.Named(), 0);
    // Step 5 unbinds; face 0 (index 3) changes the index and binds none; face 1 (index -1) again.
    EXPECT_EQ(LightmapBindings(),
              (std::vector<std::string>{"SetTexture(1,null)", "SetTexture(1,null)", "SetTexture(1,null)"}));
    // With the option off no file counts as named, so there is nothing to report as missing.
    EXPECT_EQ(ExternalLightmapsLine("bspview", "level.bsp", level->externalLightmaps), "");
}

TEST_F(ExternalLightmapsTest, AFileBesideTheLevelIsBrightenedAndMadeALightmap) {
    dir->Put("level/lm_0003.tga", MarkedTga(64, 32));  // not the lump's 128x128
    Load(true);
    ASSERT_EQ(level->externalLightmaps.Named(), 1);
    // The recording device makes its textures as RecordingTexture, which is what lets the test
    // read back their size and texels.
    auto* texture = static_cast<RecordingTexture*>(level->externalLightmaps.Find(3));
    ASSERT_NE(texture, nullptr);
    // Index 2 is past the lump too, but no face names it, so it is not looked up.
    EXPECT_EQ(level->externalLightmaps.Find(2), nullptr);
    EXPECT_EQ(texture->Width(), 64u);
    EXPECT_EQ(texture->Height(), 32u);
    // A full chain down to one texel: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1 are 7 levels.
    EXPECT_EQ(texture->LevelCount(), 7u);
    EXPECT_EQ(texture->Format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(texture->Pool(), D3DPOOL_MANAGED);
    // The colours are chosen so that none passes 255 when multiplied by 7; the largest is 30 * 7 =
    // 210. The proportions of red, green and blue therefore stay exact.
    uint32_t first, second;
    std::memcpy(&first, texture->Level(0).data(), 4);
    std::memcpy(&second, texture->Level(0).data() + 4, 4);
    EXPECT_EQ(first, 0xFF070E15u);       // (1, 2, 3) times 7, as blue, green, red, opaque
    EXPECT_EQ(second, 0xFF468CD2u);      // (10, 20, 30) times 7
    EXPECT_NE(texture->Level(6)[0], 0);  // the mips were filtered from the top level
    const std::string label = device.LabelOf(texture);
    // Only the middle binding differs from the run without the option: face 0 now has a texture,
    // and face 1, with its index of -1, must unbind it again or it would be drawn with its
    // neighbour's light.
    EXPECT_EQ(LightmapBindings(),
              (std::vector<std::string>{"SetTexture(1,null)", "SetTexture(1," + label + ")", "SetTexture(1,null)"}));
    EXPECT_EQ(ExternalLightmapsLine("bspview", "level.bsp", level->externalLightmaps), "");
    // The decoded file was a scratch texture, given back once the lightmap was made.
    level.reset();
    EXPECT_EQ(device.LiveObjects(), 0);
    EXPECT_EQ(device.OverReleases(), 0);
}

// Whatever lies in the file's place, the level loads, the face has no lightmap and the programs say
// how many files were missing.
TEST_F(ExternalLightmapsTest, WhatIsNoReadableImageLeavesTheFaceWithoutALightmap) {
    const std::string good = MarkedTga(128, 128);
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> place;
    };
    // Each entry puts something else where the file should be. Those with a wrong folder, index or
    // number of digits hold a perfectly good image, so they show that the name has to match
    // exactly.
    const Case cases[] = {
        {"no file", [](const TempDir&) {}},
        {"the level's folder does not exist, only another",
         [&](const TempDir& d) { d.Put("other/lm_0003.tga", good); }},
        {"a file of another index", [&](const TempDir& d) { d.Put("level/lm_0002.tga", good); }},
        {"a three-digit name", [&](const TempDir& d) { d.Put("level/lm_003.tga", good); }},
        {"a corrupt header", [](const TempDir& d) { d.Put("level/lm_0003.tga", std::string(300, '\x7f')); }},
        {"a truncated body", [&](const TempDir& d) { d.Put("level/lm_0003.tga", good.substr(0, good.size() / 2)); }},
        {"an empty file", [](const TempDir& d) { d.Put("level/lm_0003.tga", ""); }},
        {"a directory", [](const TempDir& d) { std::filesystem::create_directories(d.File("level/lm_0003.tga")); }},
        {"a FIFO with no writer",
         [](const TempDir& d) {
             std::filesystem::create_directories(d.File("level"));
             // Opening a FIFO for reading waits until somebody opens it for writing, and nobody
             // does here.
             ASSERT_EQ(::mkfifo(d.File("level/lm_0003.tga").c_str(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and a new level for each case, so that no file or loaded texture of the
        // last one can affect the next.
        dir = std::make_unique<TempDir>();
        level = std::make_unique<BspLevel>();
        c.place(*dir);
        const auto start = std::chrono::steady_clock::now();
        Load(true);
        // A load that blocks for ever would hang the test before it reached this line; the bound
        // catches one that waits for a while and then gives up.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(level->externalLightmaps.Find(3), nullptr);
        // Counts files, not faces: one index is named and it has no usable file.
        EXPECT_EQ(level->externalLightmaps.Missing(), 1);
        EXPECT_EQ(ExternalLightmapsLine("bsprender", "level.bsp", level->externalLightmaps),
                  "bsprender: level.bsp: 1 of 1 external lightmaps are missing or unreadable");
        // The first entry is the unbinding at the start of the frame; the second belongs to face
        // 0.
        EXPECT_EQ(LightmapBindings()[1], "SetTexture(1,null)");
        level.reset();
        // Also covers a file that was partly decoded before it failed: its scratch texture must be
        // gone.
        EXPECT_EQ(device.LiveObjects(), 0);
    }
}

// With --archives, maps/<level>/lm_NNNN.tga is also looked for in the data folder's archives, after
// the file beside the level.
TEST_F(ExternalLightmapsTest, WithArchivesTheLightmapMayComeFromAPk3) {
    const std::string marked = MarkedTga(64, 32);
    // Each channel is 5, and 5 * 7 = 35 = 0x23, which gives a first texel that cannot be confused
    // with the marked image's.
    std::vector<uint8_t> grey(64 * 32 * 3, 5);
    const std::string other = Tga(64, 32, grey.data());
    const uint32_t kMarked = 0xFF070E15u, kGrey = 0xFF232323u;  // first texels, brightened
    struct Case {
        const char* name;
        std::string pk3;
        std::string loose;    // beside the level, when not empty
        // Zero is free for this use because the texels of a real lightmap are opaque, with 0xFF in
        // the top byte.
        uint32_t firstTexel;  // 0: no lightmap
    };
    // When both places have the image, the loose file's grey must win. A member whose checksum
    // fails is refused although its pixels are intact, and a refused member counts as missing just
    // like an absent one.
    const Case cases[] = {
        {"the member", StoredZip({{"maps/level/lm_0003.tga", marked}}), "", kMarked},
        {"its name in another case", StoredZip({{"MAPS/Level/LM_0003.TGA", marked}}), "", kMarked},
        {"the loose file first", StoredZip({{"maps/level/lm_0003.tga", marked}}), other, kGrey},
        {"another index only", StoredZip({{"maps/level/lm_0002.tga", marked}}), "", 0},
        {"another level's", StoredZip({{"maps/other/lm_0003.tga", marked}}), "", 0},
        {"a member failing its checksum", StoredZip({{"maps/level/lm_0003.tga", marked}}, 0x1234), "", 0},
        {"a member that is no image", StoredZip({{"maps/level/lm_0003.tga", std::string(300, '\x7f')}}), "", 0},
        {"a truncated image", StoredZip({{"maps/level/lm_0003.tga", marked.substr(0, 100)}}), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir = std::make_unique<TempDir>();
        level = std::make_unique<BspLevel>();
        // The archive lies at the top of the folder that Load makes the current one, which is the
        // data folder for this level.
        dir->Put("pak0.pk3", c.pk3);
        if (!c.loose.empty()) dir->Put("level/lm_0003.tga", c.loose);
        Load(true, "level.bsp", true);
        PrintDataMessages("test");  // what a failed read reports, out of the next case's way
        auto* texture = static_cast<RecordingTexture*>(level->externalLightmaps.Find(3));
        if (c.firstTexel == 0) {
            EXPECT_EQ(texture, nullptr);
            EXPECT_EQ(ExternalLightmapsLine("bsprender", "level.bsp", level->externalLightmaps),
                      "bsprender: level.bsp: 1 of 1 external lightmaps are missing or unreadable");
        } else {
            ASSERT_NE(texture, nullptr);
            uint32_t first;
            std::memcpy(&first, texture->Level(0).data(), 4);
            EXPECT_EQ(first, c.firstTexel);
            EXPECT_EQ(texture->LevelCount(), 7u);
            EXPECT_EQ(ExternalLightmapsLine("bsprender", "level.bsp", level->externalLightmaps), "");
        }
        level.reset();
        EXPECT_EQ(device.LiveObjects(), 0);
    }
}

// ---- the same real level, its lightmaps in the lump and in files beside it ----

const UINT kWidth = 800;
const UINT kHeight = 600;
const D3DXVECTOR3 kPose(1828, 808, 88);  // a deathmatch start of oasago2
const D3DXVECTOR3 kLook(-1, 0, 0);

// Reads in binary and returns an empty string for a file that cannot be opened.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The level compiler's external-lightmap layout: every 128x128 lightmap of the lump as
// <folder>/<name>/lm_NNNN.tga (or, given `members`, as archive members of those names), and the lump
// emptied. Returns the new level's path.
std::string MoveLightmapsOut(const std::string& levelPath, const TempDir& out, const std::string& name,
                             std::vector<std::pair<std::string, std::string>>* members = nullptr) {
    std::string bytes = ReadAll(levelPath);
    BspHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // A copy of the entry, taken before the length is cleared below, since the loop still needs
    // the old offset and length.
    const BspLump lump = header.lumps[kLumpLightmaps];
    // Whole lightmaps only: the division drops a remainder at the end of the lump.
    for (int i = 0; i < lump.length / kLightmapBytes; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "/lm_%04d.tga", i);
        const auto* rgb = reinterpret_cast<const uint8_t*>(bytes.data() + lump.offset + i * kLightmapBytes);
        if (members != nullptr) {
            // The name given is also the start of the member's name, so a caller that wants
            // archive members must pass it with the "maps/" folder.
            members->emplace_back(name + file, Tga(kLightmapSize, kLightmapSize, rgb));
        } else {
            out.Put(name + file, Tga(kLightmapSize, kLightmapSize, rgb));
        }
    }
    // Just the length is cleared. The pixels stay in the file, where no lump refers to them, so
    // the offsets of the other lumps remain right.
    header.lumps[kLumpLightmaps].length = 0;
    std::memcpy(bytes.data(), &header, sizeof header);
    out.Put(name + ".bsp", bytes);
    return out.File(name + ".bsp");
}

// All levels are drawn by the same device, from the same place and at the same size, so two
// pictures can be compared pixel by pixel.
class ExternalLightmapsPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = RealDataDir();
        // A skip here keeps the test's body from running, so the body may rely on the data and the
        // device.
        if (data.empty()) GTEST_SKIP() << kNoRealDataMessage;
        if (!scene.Create(kWidth, kHeight)) GTEST_SKIP() << "no headless GL device (EGL) on this machine";
        scene.LookFrom(kPose, kLook);
    }
    std::unique_ptr<BspLevel> Load(const std::string& path, bool option, const std::string& folder = "",
                                   bool archives = false) {
        auto level = std::make_unique<BspLevel>();
        // Texture names are relative to the data folder.
        ScopedCurrentDirectory inside(folder.empty() ? data : folder);
        level->SetDevice(scene.device);
        level->extensions.externalLightmaps = option;
        level->extensions.archives = archives;
        // An assertion that returns early cannot be used in a function with a result, so a failed
        // load is noted and the level is returned all the same.
        EXPECT_TRUE(level->Load(path.c_str())) << path;
        // Done before the level is handed out, so that no texture is still waiting for its
        // contents when the first picture is taken.
        platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
        return level;
    }
    std::vector<uint32_t> Draw(BspLevel& level) { return scene.Frame(level, kPose); }

    std::string data;
    HeadlessScene scene;
};

TEST_F(ExternalLightmapsPictureTest, Oasago2FromFilesEqualsOasago2FromItsLump) {
    TempDir out;
    const std::string moved = MoveLightmapsOut(data + "/maps/oasago2.bsp", out, "oasago2");

    std::unique_ptr<BspLevel> original = Load(data + "/maps/oasago2.bsp", false);
    // With fewer lightmaps the move into files would test hardly any numbering.
    ASSERT_GT(original->lightmapCount, 1);
    const std::vector<uint32_t> lit = Draw(*original);
    // Keeps the pointers while the level's own array is cleared for one frame. They are put back
    // afterwards, so that the level holds its textures again when it is destroyed.
    std::vector<IDirect3DTexture9*> lightmaps(original->lightmapTextures,
                                              original->lightmapTextures + original->lightmapCount);
    std::fill(original->lightmapTextures, original->lightmapTextures + original->lightmapCount, nullptr);
    const std::vector<uint32_t> unlit = Draw(*original);
    std::copy(lightmaps.begin(), lightmaps.end(), original->lightmapTextures);
    // Guards the comparisons below: if lightmaps made no difference from this viewpoint, equal
    // pictures would prove nothing.
    ASSERT_NE(lit, unlit);

    std::unique_ptr<BspLevel> external = Load(moved, true);
    // With the lump empty, each index from 0 up lies past it and has to come from a file.
    EXPECT_EQ(external->lightmapCount, 0);
    // A set, because many faces share a lightmap while Loaded counts each file once.
    std::set<int32_t> named;
    for (int32_t f = 0; f < external->faceCount; ++f) {
        const BspFace& face = external->faces[f];
        if ((face.type == 1 || face.type == 3) && face.lightmap >= 0) named.insert(face.lightmap);
    }
    EXPECT_EQ(external->externalLightmaps.Loaded(), int(named.size()));
    EXPECT_EQ(external->externalLightmaps.Missing(), 0);
    // The comparison is made inside EXPECT_TRUE so that a failure prints this message and not two
    // lists of 480000 pixels.
    EXPECT_TRUE(Draw(*external) == lit) << "the picture with lightmaps from files differs from the original";
    external.reset();

    std::unique_ptr<BspLevel> without = Load(moved, false);
    // The same emptied level without the option must give the picture drawn with the cleared
    // pointers, which shows that the files are ignored unless asked for.
    EXPECT_EQ(without->externalLightmaps.Named(), 0);
    EXPECT_TRUE(Draw(*without) == unlit) << "without the option, faces should be drawn without lightmaps";
    without.reset();

    // The same files in an archive of a data folder that has the game's other folders but no loose
    // lightmaps.
    TempDir packed;
    // Links each entry but "maps", so the textures are found as before while the new folder gets a
    // maps folder of its own, with no lightmap files in it.
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        if (entry.path().filename() != "maps") {
            std::filesystem::create_symlink(entry.path(), packed.File(entry.path().filename().string()));
        }
    }
    std::vector<std::pair<std::string, std::string>> members;
    // Writes the emptied level into the new folder but collects the images in members, so the
    // archive is the one place they can come from.
    const std::string archived = MoveLightmapsOut(data + "/maps/oasago2.bsp", packed, "maps/oasago2", &members);
    packed.Put("zz-lightmaps.pk3", StoredZip(members));
    // The new folder is passed as the data folder, so that its archives are searched and not those
    // of the real one alone.
    std::unique_ptr<BspLevel> fromArchive = Load(archived, true, packed.path(), true);
    EXPECT_EQ(fromArchive->externalLightmaps.Loaded(), int(named.size()));
    EXPECT_TRUE(Draw(*fromArchive) == lit) << "the picture with lightmaps from an archive differs from the original";
}

}  // namespace
}  // namespace bsptest
