// The fog lump with the brushes, sides and planes it points into: a good fog's box and surface, and
// each fault a level can hold leaving that fog unusable with one line while the others load.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "extensions/look/fog_lumps.h"
#include "tests/support/bsp_fixture.h"

namespace {

using bsptest::BspFixture;

// The fog starts zeroed and at most one byte less than the name field is copied, so the name ends
// in a null however long it is.
BspFog MakeFog(const char* shader, int32_t brush, int32_t visibleSide) {
    BspFog fog{};
    std::strncpy(fog.shader, shader, sizeof fog.shader - 1);
    fog.brush = brush;
    fog.visibleSide = visibleSide;
    return fog;
}

// A box -64..64, -32..32, -16..8 as the compiler writes it: six axial sides, -x first, then a
// seventh, bevel side. Planes 0..5 the box's, plane 6 the bevel's.
BspFixture FogLevel(const std::vector<BspFog>& fogs, const std::vector<BspBrush>& brushes) {
    BspFixture fixture;
    // The normals point out of the box, so a low side keeps its bound negated: normal (0, 0, -1)
    // with distance 16 is z >= -16.
    fixture.Set(kLumpPlanes, std::vector<BspPlane>{{{-1, 0, 0}, 64},
                                                   {{1, 0, 0}, 64},
                                                   {{0, -1, 0}, 32},
                                                   {{0, 1, 0}, 32},
                                                   {{0, 0, -1}, 16},
                                                   {{0, 0, 1}, 8},
                                                   {{0.6f, 0, 0.8f}, 40}});
    // Eight sides, one more than the box needs. The last names plane 99 while the lump has only
    // planes 0..6, and it harms only a brush whose range reaches side 7.
    fixture.Set(kLumpBrushSides,
                std::vector<BspBrushSide>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {99, 0}});
    fixture.Set(kLumpBrushes, brushes);
    fixture.Set(kLumpEffects, fogs);
    return fixture;
}

// First side, then count. Brush 0 is the good one, sides 0..6. Brush 1 has none, brush 2 runs over
// 3..8 where the lump ends at 7, brush 3 starts below zero, and brush 4 covers 2..7, all in the
// lump but ending on the side with plane 99. The cases below pick them by index, so the order
// counts.
const std::vector<BspBrush> kBrushes = {{0, 7, 0}, {0, 0, 0}, {3, 6, 0}, {-1, 6, 0}, {2, 6, 0}};

TEST(FogLumpsTest, AGoodFogHasTheBoxOfItsAxialSidesAndItsVisibleSideTurnedInwards) {
    const std::vector<uint8_t> file =
        FogLevel({MakeFog("textures/liquids/lavahell", 0, 5), MakeFog("textures/sfx/mist", 0, -1)}, kBrushes).Build();
    const FogLumps lumps = ReadFogLumps(file.data(), file.size());
    // The streamed text is evaluated only when the check fails, that is when there is a front line
    // to print.
    EXPECT_TRUE(lumps.lines.empty()) << lumps.lines.front();
    ASSERT_EQ(lumps.fogs.size(), 2u);
    const FogVolume& lava = lumps.fogs[0];
    EXPECT_TRUE(lava.usable);
    EXPECT_EQ(lava.shader, "textures/liquids/lavahell");
    // The bevel must not shrink the box. At the corner x = 64, z = 8 its plane gives 0.6 x 64 +
    // 0.8 x 8 = 44.8, past its distance of 40, yet both maxima stay whole.
    const float mins[3] = {-64, -32, -16}, maxs[3] = {64, 32, 8};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lava.mins[k], mins[k]);
        EXPECT_EQ(lava.maxs[k], maxs[k]);
    }
    ASSERT_TRUE(lava.hasSurface);
    // Side 5 is the top, normal (0, 0, 1) at distance 8. Turned inwards, normal and distance both
    // change sign.
    EXPECT_EQ(lava.surface[2], -1.0f);
    EXPECT_EQ(lava.surface[3], -8.0f);
    EXPECT_TRUE(lumps.fogs[1].usable);
    EXPECT_FALSE(lumps.fogs[1].hasSurface);

    // Only -1 means a face without fog. With two fogs, 2 is the first index past the end, and any
    // other negative such as -7 counts as outside too.
    int fog = -1;
    EXPECT_EQ(FogOfFace(-1, lumps, &fog), FaceFog::kNone);
    EXPECT_EQ(FogOfFace(1, lumps, &fog), FaceFog::kFogged);
    EXPECT_EQ(fog, 1);
    EXPECT_EQ(FogOfFace(2, lumps, &fog), FaceFog::kPastLump);
    EXPECT_EQ(FogOfFace(-7, lumps, &fog), FaceFog::kPastLump);
    EXPECT_EQ(FaceFogLine(12, 2, FaceFog::kPastLump, lumps),
              "face 12: fog 2 is outside the fog lump (2 fogs): unfogged");
}

TEST(FogLumpsTest, EachFaultLeavesItsFogUnusableWithOneLine) {
    struct Case {
        const char* what;
        BspFog fog;
        const char* line;
    };
    // The faulty fog stands second, hence "fog 1" in each line. The visible side counts within the
    // brush: 7 is one past brush 0's seven sides although the side lump has an entry 7. -1 is a
    // valid "no visible side", -2 is not.
    const Case cases[] = {
        {"brush past the lump", MakeFog("a", 5, -1), "fog 1 (a): its brush 5 is outside the brush lump"},
        {"negative brush", MakeFog("a", -1, -1), "fog 1 (a): its brush -1 is outside the brush lump"},
        {"no sides", MakeFog("a", 1, -1), "fog 1 (a): its brush has 0 sides, fewer than a box's six"},
        {"sides past the lump", MakeFog("a", 2, -1), "fog 1 (a): its brush's sides are outside the brush side lump"},
        {"negative first side", MakeFog("a", 3, -1), "fog 1 (a): its brush's sides are outside the brush side lump"},
        {"visible side past the brush", MakeFog("a", 0, 7),
         "fog 1 (a): its visible side 7 is not one of its brush's sides"},
        {"visible side below -1", MakeFog("a", 0, -2),
         "fog 1 (a): its visible side -2 is not one of its brush's sides"},
        {"a plane past the lump", MakeFog("a", 4, -1),
         "fog 1 (a): a side's plane is outside the plane lump or not a number"},
    };
    for (const Case& c : cases) {
        // A good fog goes first in the same level, to show that the fault stays with its own fog.
        const std::vector<uint8_t> file = FogLevel({MakeFog("good", 0, -1), c.fog}, kBrushes).Build();
        const FogLumps lumps = ReadFogLumps(file.data(), file.size());
        ASSERT_EQ(lumps.fogs.size(), 2u) << c.what;
        EXPECT_TRUE(lumps.fogs[0].usable) << c.what;
        EXPECT_FALSE(lumps.fogs[1].usable) << c.what;
        ASSERT_EQ(lumps.lines.size(), 1u) << c.what;
        EXPECT_EQ(lumps.lines[0], c.line) << c.what;
        // An unusable fog gives no index back, and the caller may pass null for it here.
        EXPECT_EQ(FogOfFace(1, lumps, nullptr), FaceFog::kUnusable) << c.what;
        EXPECT_EQ(FaceFogLine(3, 1, FaceFog::kUnusable, lumps), "face 3: fog 1 cannot be used: unfogged");
    }
}

TEST(FogLumpsTest, LumpsOutsideTheFileOrOfPartRecords) {
    BspFixture fixture = FogLevel({MakeFog("good", 0, -1)}, kBrushes);
    // The fog lump past the end of the file: no fogs.
    fixture.editHeader = [](BspHeader& header) { header.lumps[kLumpEffects].length += 1000; };
    std::vector<uint8_t> file = fixture.Build();
    FogLumps lumps = ReadFogLumps(file.data(), file.size());
    EXPECT_TRUE(lumps.fogs.empty());
    ASSERT_EQ(lumps.lines.size(), 1u);
    EXPECT_EQ(lumps.lines[0], "the fog lump lies outside the file: no fogs");

    // The brush lump at a negative offset: its fogs unusable.
    fixture.editHeader = [](BspHeader& header) { header.lumps[kLumpBrushes].offset = -12; };
    file = fixture.Build();
    lumps = ReadFogLumps(file.data(), file.size());
    ASSERT_EQ(lumps.fogs.size(), 1u);
    EXPECT_FALSE(lumps.fogs[0].usable);
    EXPECT_EQ(lumps.lines.size(), 2u);

    // A fog lump with a part record: the whole ones are read.
    fixture.editHeader = nullptr;
    // Five bytes are less than one record, whose two 32-bit numbers alone take eight. The header
    // hook is cleared first, or the brush lump would still have its negative offset.
    fixture.lumps[kLumpEffects].resize(fixture.lumps[kLumpEffects].size() + 5, 0);
    file = fixture.Build();
    lumps = ReadFogLumps(file.data(), file.size());
    ASSERT_EQ(lumps.fogs.size(), 1u);
    EXPECT_TRUE(lumps.fogs[0].usable);
    EXPECT_EQ(lumps.lines.size(), 1u);

    // Too short for a header, or no fog lump at all.
    EXPECT_TRUE(ReadFogLumps(file.data(), 10).fogs.empty());
    // An empty fog lump is an ordinary level without fog, so unlike the faults above it gives no
    // line.
    const std::vector<uint8_t> none = FogLevel({}, kBrushes).Build();
    lumps = ReadFogLumps(none.data(), none.size());
    EXPECT_TRUE(lumps.fogs.empty());
    EXPECT_TRUE(lumps.lines.empty());
}

TEST(FogLumpsTest, ManyFaultsGiveBoundedLinesAndFogs) {
    // Every fog names brush 77 of five, so each one is a fault. The list stops at kMaxFogs and the
    // report at 17 lines, the last of them standing for the faults not listed.
    std::vector<BspFog> fogs(kMaxFogs + 40, MakeFog("bad", 77, -1));
    const std::vector<uint8_t> file = FogLevel(fogs, kBrushes).Build();
    const FogLumps lumps = ReadFogLumps(file.data(), file.size());
    EXPECT_EQ(lumps.fogs.size(), static_cast<size_t>(kMaxFogs));
    EXPECT_LE(lumps.lines.size(), 17u);
    EXPECT_NE(lumps.lines.back().find("more faults"), std::string::npos);
}

}  // namespace
