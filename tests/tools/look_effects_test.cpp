// bsprender --shaders on a one-quad level: a sky face shows its far box, a fogged face its fog's
// density, as the game draws them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bsp/bsp_records.h"
#include "extensions/look/fog_density.h"
#include "extensions/look/fog_lumps.h"
#include "tests/tools/tool_test_support.h"

namespace {

namespace fs = std::filesystem;

bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

template <typename T>
void Append(std::vector<uint8_t>& lump, const T& value) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    lump.insert(lump.end(), bytes, bytes + sizeof value);
}

// The quad level with one fog volume, the box mins..maxs named `fogShader`, around its face; the
// face's fog number `effect`.
std::vector<uint8_t> FoggedQuadLevel(const std::string& texture, const std::string& fogShader, const float mins[3],
                                     const float maxs[3], int32_t effect) {
    const std::vector<uint8_t> quad = QuadLevelBytes(texture, 0x202020);
    BspHeader header;
    std::memcpy(&header, quad.data(), sizeof header);
    std::vector<uint8_t> lumps[kLumpCount];
    for (int i = 0; i < kLumpCount; ++i)
        lumps[i].assign(quad.begin() + header.lumps[i].offset,
                        quad.begin() + header.lumps[i].offset + header.lumps[i].length);
    const int32_t firstPlane = static_cast<int32_t>(lumps[kLumpPlanes].size() / sizeof(BspPlane));
    for (int axis = 0; axis < 3; ++axis) {
        BspPlane low = {{0, 0, 0}, -mins[axis]};
        low.normal[axis] = -1.0f;
        BspPlane high = {{0, 0, 0}, maxs[axis]};
        high.normal[axis] = 1.0f;
        Append(lumps[kLumpPlanes], low);
        Append(lumps[kLumpPlanes], high);
    }
    for (int32_t side = 0; side < 6; ++side)
        Append(lumps[9], BspBrushSide{firstPlane + side, 0});
    Append(lumps[8], BspBrush{0, 6, 0});
    BspFog fog;
    std::memset(&fog, 0, sizeof fog);
    std::strncpy(fog.shader, fogShader.c_str(), sizeof fog.shader - 1);
    fog.brush = 0;
    fog.visibleSide = -1;
    Append(lumps[12], fog);
    BspFace face;
    std::memcpy(&face, lumps[kLumpFaces].data(), sizeof face);
    face.effect = effect;
    std::memcpy(lumps[kLumpFaces].data(), &face, sizeof face);

    std::vector<uint8_t> bytes(sizeof header);
    for (int i = 0; i < kLumpCount; ++i) {
        header.lumps[i].offset = static_cast<int32_t>(bytes.size());
        header.lumps[i].length = static_cast<int32_t>(lumps[i].size());
        bytes.insert(bytes.end(), lumps[i].begin(), lumps[i].end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

class LookEffects : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/bsprender-effects-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char* folder : {"/maps", "/scripts", "/textures/t", "/env"})
            fs::create_directories(dir_ + folder);
        ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/green.tga", SolidTga(8, 8, 0x00FF00)));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The picture's middle pixel with the options, and the run's stderr in `err`.
    uint32_t Middle(const std::vector<std::string>& options, std::string* err = nullptr) {
        return RenderedMiddle(options, "maps/quad.bsp", dir_, err);
    }

    std::string dir_;
};

// The opening pose looks along -X at the quad: through it the box's -x side, the _lf image.
TEST_F(LookEffects, ASkyFaceShowsTheSideOfItsFarBoxItIsSeenAgainst) {
    ASSERT_TRUE(WriteBytes(dir_ + "/maps/quad.bsp", QuadLevelBytes("textures/t/sky", 0x202020)));
    const char* sides[] = {"rt", "bk", "ft", "up", "dn"};
    for (const char* side : sides)
        ASSERT_TRUE(WriteBytes(dir_ + "/env/space_" + side + ".tga", SolidTga(8, 8, 0x808080)));
    ASSERT_TRUE(WriteBytes(dir_ + "/env/space_lf.tga", SolidTga(8, 8, 0xFF0000)));
    ASSERT_TRUE(WriteBytes(dir_ + "/textures/t/sky.tga", SolidTga(8, 8, 0xFFFFFF)));
    ASSERT_TRUE(
        WriteText(dir_ + "/scripts/t.shader", "textures/t/sky\n{ surfaceparm sky\n skyparms env/space - - }\n"));
    EXPECT_EQ(Middle({"--shaders"}), 0xFF0000u);
    // Without the box's first image there is no box: the clear colour shows where the sky face was.
    fs::remove(dir_ + "/env/space_rt.tga");
    const uint32_t clear = Middle({"--shaders"});
    EXPECT_NE(clear, 0xFF0000u);
    EXPECT_NE(clear, 0xE0E0E0u);
    // The default draws the face's own image times its lightmap, as before.
    EXPECT_EQ(Middle({}), 0xE0E0E0u);
    // Cloud layers over the box: a stage adds its image on the dome.
    ASSERT_TRUE(WriteBytes(dir_ + "/env/space_rt.tga", SolidTga(8, 8, 0x808080)));
    ASSERT_TRUE(WriteText(dir_ + "/scripts/t.shader",
                          "textures/t/sky\n{ skyparms env/space 512 -\n"
                          " { map textures/t/green.tga\n blendFunc add\n tcMod scroll 0.1 0 } }\n"));
    EXPECT_EQ(Middle({"--shaders"}), 0xFFFF00u);
}

// Inside the fog (no visible side), the pass's alpha is the density of the depth along the view axis.
TEST_F(LookEffects, AFoggedFacesDensityFollowsItsDepth) {
    const float mins[3] = {-100, -100, -100};
    const float maxs[3] = {1000, 200, 200};
    ASSERT_TRUE(
        WriteBytes(dir_ + "/maps/quad.bsp", FoggedQuadLevel("textures/t/face", "textures/t/fog", mins, maxs, 0)));
    ASSERT_TRUE(WriteText(dir_ + "/scripts/t.shader",
                          "textures/t/face\n{ { map textures/t/green.tga } }\n"
                          "textures/t/fog\n{ surfaceparm fog\n fogparms ( 1 0 0 ) 200 }\n"));
    FogVolume volume;
    volume.usable = true;
    std::memcpy(volume.mins, mins, sizeof volume.mins);
    std::memcpy(volume.maxs, maxs, sizeof volume.maxs);
    FogParms parms;
    parms.color[0] = 1.0f;
    parms.distanceToOpaque = 200;
    for (float x : {50.0f, 150.0f}) {
        const FogSetup setup = MakeFogSetup(volume, parms, D3DXVECTOR3(x, 60, 60), D3DXVECTOR3(-1, 0, 0));
        const float density = FogDensity(setup, D3DXVECTOR3(0, 60, 60));
        ASSERT_GT(density, 0.2f);
        const uint32_t middle = Middle({"--shaders", "--pos", std::to_string(x) + ",60,60"});
        EXPECT_NEAR(int(middle >> 16), 255.0f * density, 4) << x << std::hex << " " << middle;
        EXPECT_NEAR(int((middle >> 8) & 0xFF), 255.0f * (1 - density), 4) << x << std::hex << " " << middle;
    }
    // Unfogged by default.
    EXPECT_EQ(Middle({"--pos", "50,60,60"}), 0x202020u * 7);
}

TEST_F(LookEffects, AFogNumberPastTheLumpIsOneLineAndTheFaceUnfogged) {
    const float mins[3] = {-100, -100, -100};
    const float maxs[3] = {1000, 200, 200};
    ASSERT_TRUE(
        WriteBytes(dir_ + "/maps/quad.bsp", FoggedQuadLevel("textures/t/face", "textures/t/fog", mins, maxs, 7)));
    ASSERT_TRUE(WriteText(dir_ + "/scripts/t.shader",
                          "textures/t/face\n{ { map textures/t/green.tga } }\n"
                          "textures/t/fog\n{ fogparms ( 1 0 0 ) 0 }\n"));
    std::string err;
    EXPECT_EQ(Middle({"--shaders"}, &err), 0x00FF00u);
    EXPECT_NE(err.find("fog"), std::string::npos) << err;
}

}  // namespace
