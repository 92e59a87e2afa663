// The look's passes on the recording device: a face whose texture names a two-stage shader is drawn
// by the level's loop no more, but once a stage, each pass with the states its stage asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bsp/bsp_level.h"
#include "bsp/level_vertex.h"
#include "platform/linux/recording_device.h"
#include "tests/support/bsp_fixture.h"
#include "tests/support/call_text.h"

namespace bsptest {
namespace {

using platform::RecordingDevice;

const D3DXVECTOR3 kFront(1, 0, 0);  // leaf 0, cluster 0: face 0 only

// An uncompressed 24-bit TGA of one colour.
std::string SolidTga(int side, uint32_t rgb) {
    // The 18-byte TGA header: type 2 is uncompressed true colour, and bytes 12 and 14 are the low
    // bytes of width and height. The high bytes stay zero, so side must be below 256.
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = static_cast<char>(side);
    bytes[14] = static_cast<char>(side);
    bytes[16] = 24;
    // TGA stores blue first, so the shifts run upwards: 0xFF0000 is written as 00 00 FF.
    for (int i = 0; i < side * side; ++i)
        for (int shift : {0, 8, 16})
            bytes += static_cast<char>(rgb >> shift);
    return bytes;
}

// What a pass asks of the device, in the order the look sets it.
struct PassStates {
    // The defaults are the pass of a plain opaque stage. The keyword cases below fill these fields
    // by position, so a field added or moved here shifts every row of that table. Zero can stand
    // for "off" because the D3DBLEND and D3DCMP values start at 1.
    DWORD srcBlend = 0;  // 0: no blending
    DWORD dstBlend = 0;
    BOOL depthWrite = TRUE;
    DWORD depthFunc = D3DCMP_LESSEQUAL;
    DWORD cull = D3DCULL_CCW;  // the level's own front faces
    DWORD alphaFunc = 0;       // 0: no alpha test
    DWORD alphaRef = 0;
    bool polygonOffset = false;
    bool transformed = false;
};

// Direct3D 9 takes every render state as a DWORD, so a float state such as a depth bias is passed
// as its bit pattern, not converted: -1.0f becomes 0xBF800000.
DWORD Bits(float value) {
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Builds the calls expected for one pass, from its blend switch up to its draw. The tests compare
// whole lists, so the order here is part of what is checked, not just the set of states.
std::vector<std::string> PassLines(const PassStates& p, const std::string& texture) {
    using calltext::RenderState;
    using calltext::SamplerState;
    using calltext::StageState;
    std::vector<std::string> lines = {RenderState(D3DRS_ALPHABLENDENABLE, p.srcBlend != 0)};
    // The factors are expected only while blending is on. An opaque pass leaves them as they were,
    // and a call setting them there would fail the comparison.
    if (p.srcBlend != 0)
        lines.insert(lines.end(), {RenderState(D3DRS_SRCBLEND, p.srcBlend), RenderState(D3DRS_DESTBLEND, p.dstBlend)});
    lines.insert(lines.end(),
                 {RenderState(D3DRS_ZWRITEENABLE, p.depthWrite), RenderState(D3DRS_ZFUNC, p.depthFunc),
                  RenderState(D3DRS_CULLMODE, p.cull), RenderState(D3DRS_ALPHATESTENABLE, p.alphaFunc != 0)});
    // Likewise the reference and the function come only with the test on. The check is on
    // alphaFunc, not alphaRef, since GT0 is a real test with reference 0.
    if (p.alphaFunc != 0)
        lines.insert(lines.end(), {RenderState(D3DRS_ALPHAREF, p.alphaRef), RenderState(D3DRS_ALPHAFUNC, p.alphaFunc)});
    // The game's polygon offset: one unit of slope and two of a 24-bit depth buffer, nearer.
    lines.insert(lines.end(),
                 {RenderState(D3DRS_SLOPESCALEDEPTHBIAS, p.polygonOffset ? Bits(-1.0f) : 0),
                  RenderState(D3DRS_DEPTHBIAS, p.polygonOffset ? Bits(-2.0f / 16777215.0f) : 0),
                  StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, p.transformed ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE)});
    // The matrix stands as "..." here, the same text WithoutMatrices puts into the recorded calls.
    // The two must agree for a transformed pass to match.
    if (p.transformed) lines.push_back(calltext::TransformPrefix(D3DTS_TEXTURE0) + "...");
    lines.insert(
        lines.end(),
        {SamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP), SamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP),
         StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE), "SetTexture(0," + texture + ")",
         "SetTexture(1,null)", StageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE),
         StageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE)});
    return lines;
}

// A matrix is compared by value elsewhere: here only that it is set.
std::vector<std::string> WithoutMatrices(std::vector<std::string> calls) {
    // A call counts as a texture matrix when it starts with this prefix. Its numbers are cut off
    // and the call itself stays in its place, so a missing or misplaced one is still noticed.
    const std::string prefix = calltext::TransformPrefix(D3DTS_TEXTURE0);
    for (std::string& call : calls)
        if (call.rfind(prefix, 0) == 0) call = prefix + "...";
    return calls;
}

// Each test writes a small level with its script and images to a temporary folder, loads it on the
// recording device, draws a frame and compares the calls as text.
class LookCallsTest : public ::testing::Test {
protected:
    // The script's first line is the level's only texture name, which ties the shader to the
    // faces. The options are set before the level loads, because the look's shaders and fixed
    // vertices are made at load. The function returns void because ASSERT_TRUE needs that.
    void Load(const std::string& shader, bool shaders) {
        BspFixture fixture = BspFixture::TwoLeaves();
        fixture.Set(kLumpTextures, std::vector<BspTexture>{MakeTexture("textures/t/glow")});
        dir->Put("scripts/t.shader", "textures/t/glow\n" + shader + "\n");
        dir->Put("textures/t/base.tga", SolidTga(4, 0x404040));
        dir->Put("textures/t/flare.tga", SolidTga(4, 0xFF0000));
        dir->Put("maps/level.bsp");
        fixture.Write(dir->File("maps/level.bsp"));
        ScopedCurrentDirectory inside(dir->path());
        level->extensions.shaders = shaders;
        level->extensions.shaderTime = 0.75;
        level->SetDevice(&device);
        ASSERT_TRUE(level->Load("maps/level.bsp"));
    }
    // Clearing first drops the calls of loading and of earlier frames, so the list holds this one
    // frame.
    std::vector<std::string> Frame() {
        device.ClearCalls();
        level->Render(kFront);
        return WithoutMatrices(device.calls);
    }
    // The label of the newest 4 x 4 image whose texels are this colour.
    std::string Image(uint32_t rgb) const {
        // The search runs on to the first missing number and keeps the last match. The device
        // outlives the levels that the keyword cases load in turn, so an equal image from an
        // earlier level can have a lower number.
        std::string label = "none";
        for (int n = 1; device.Texture(n) != nullptr; ++n) {
            const platform::RecordingTexture* texture = device.Texture(n);
            // 64 is 4 x 4 texels of 4 bytes. The size check also keeps the loop below from reading
            // past a shorter level.
            if (texture->Width() != 4 || texture->Height() != 4 || texture->Level(0).size() < 64) continue;
            const std::vector<uint8_t>& texels = texture->Level(0);
            bool same = true;
            // Texels lie as blue, green, red, alpha. The alpha byte is not compared.
            for (size_t i = 0; i < 64; i += 4)
                same = same && texels[i] == (rgb & 0xFF) && texels[i + 1] == ((rgb >> 8) & 0xFF) &&
                       texels[i + 2] == ((rgb >> 16) & 0xFF);
            if (same) label = device.LabelOf(texture);
        }
        return label;
    }
    // The look's own part of a frame: from its buffers' fill to the end.
    static std::vector<std::string> LookPart(const std::vector<std::string>& calls) {
        // The look's first call is taken to be the first Lock of the frame, so this holds only
        // while the level's own loop locks no buffer. Without a Lock the result is empty and the
        // callers' checks fail.
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].find(".Lock(") != std::string::npos)
                return std::vector<std::string>(calls.begin() + long(i), calls.end());
        return {};
    }

    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();  // a folder a level: its scripts are read once
    RecordingDevice device;
    std::unique_ptr<BspLevel> level = std::make_unique<BspLevel>();  // destroyed before the device
};

// Compares the look's whole share of a frame: buffer fill, shared set-up, one pass a stage, and
// the states given back.
TEST_F(LookCallsTest, EachStageIsAPassWithItsStatesThenTheLoopsStatesReturn) {
    // The first stage's vertices hold still: made once at load. The second's colour waves (a square
    // wave, dark at 0.75 s): made each frame in the dynamic buffer.
    Load(
        "{\n { map textures/t/base.tga\n rgbGen const ( 0 1 0 ) }\n { map textures/t/flare.tga\n blendFunc add\n"
        " rgbGen wave square 0 1 0 1 }\n}",
        true);
    Frame();  // the first frame makes the look's frame buffers
    // The second frame is the one compared, since the buffers exist by then. Two draws are one for
    // each stage; a third would be the level's loop drawing the face as well.
    const std::vector<std::string> calls = Frame();
    // The level's loop leaves the face to the look: it draws nothing.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("DrawIndexedPrimitive", 0) == 0; }),
              2);
    // Buffers are fetched by number, so a new buffer made ahead of these would shift them. The
    // fixed one is filled once and needs no special usage, while the moving one is rewritten every
    // frame and so is dynamic.
    platform::RecordingVertexBuffer* fixed = device.VertexBuffer(2);
    platform::RecordingVertexBuffer* moving = device.VertexBuffer(3);
    ASSERT_NE(moving, nullptr);
    EXPECT_EQ(fixed->usage, DWORD{0});
    EXPECT_EQ(moving->usage, DWORD{D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY});
    const std::string ib = device.LabelOf(device.IndexBuffer(2));

    using calltext::RenderState;
    using calltext::StageState;
    // The sizes follow from the quad: 4 vertices of 44 bytes are 176, and two passes of 6 indices
    // at 4 bytes are 48. Only the moving buffer is locked, as the green stage was filled at load.
    // The three states read here are the ones whose values return at the end.
    std::vector<std::string> want = {
        device.LabelOf(moving) + ".Lock(0,176,8192)",  // the wave's pass: the quad's 4 vertices, D3DLOCK_DISCARD
        device.LabelOf(moving) + ".Unlock()",
        ib + ".Lock(0,48,8192)",
        ib + ".Unlock()",
        calltext::Numbers("GetRenderState", {D3DRS_CULLMODE}),
        calltext::Numbers("GetRenderState", {D3DRS_SRCBLEND}),
        calltext::Numbers("GetRenderState", {D3DRS_DESTBLEND}),
        calltext::Fvf(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2),
        "SetStreamSource(0," + device.LabelOf(fixed) + ",0,44)",
        "SetIndices(" + ib + ")",
        "SetTexture(1,null)",
        StageState(0, D3DTSS_TEXCOORDINDEX, 0),
        StageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE),
        StageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        StageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE),
        StageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE),
        StageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        StageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
        StageState(1, D3DTSS_TEXCOORDINDEX, 1),
        StageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE),
        StageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT),
        StageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
        StageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
    };
    // The first pass needs no SetStreamSource of its own, because the set-up above has already
    // bound the fixed buffer.
    const std::vector<std::string> first = PassLines(PassStates{}, Image(0x404040));
    want.insert(want.end(), first.begin(), first.end());
    want.push_back(calltext::DrawTriangles(0, 0, 4, 0, 2));
    PassStates add;
    add.srcBlend = D3DBLEND_ONE;
    add.dstBlend = D3DBLEND_ONE;
    add.depthWrite = FALSE;  // a blended stage leaves the depth as it was
    const std::vector<std::string> second = PassLines(add, Image(0xFF0000));
    want.insert(want.end(), second.begin(), second.end());
    // The second stage's vertices are in the moving buffer, so the stream changes between the
    // passes. The index buffer stays bound, and this pass starts at index 6, after the six of the
    // first.
    want.push_back("SetStreamSource(0," + device.LabelOf(moving) + ",0,44)");
    want.push_back(calltext::DrawTriangles(0, 0, 4, 6, 2));
    // Back to the states the level's loop and the overlay were given (the blend factors as read).
    want.insert(want.end(), {
                                RenderState(D3DRS_ALPHABLENDENABLE, FALSE),
                                RenderState(D3DRS_SRCBLEND, D3DBLEND_ONE),
                                RenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO),
                                RenderState(D3DRS_ZWRITEENABLE, TRUE),
                                RenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL),
                                RenderState(D3DRS_CULLMODE, D3DCULL_CCW),
                                RenderState(D3DRS_ALPHATESTENABLE, FALSE),
                                RenderState(D3DRS_DEPTHBIAS, 0),
                                RenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0),
                                calltext::SamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
                                calltext::SamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP),
                                calltext::SamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP),
                                calltext::SamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP),
                                StageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
                                StageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT),
                                StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
                                StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
                                "SetTexture(1,null)",
                                StageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1),
                                StageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT),
                                StageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE),
                                StageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE),
                                "SetTexture(0,null)",
                                "SetStreamSource(0," + device.LabelOf(level->vertexBuffer) + ",0,44)",
                                "SetIndices(" + device.LabelOf(level->indexBuffer) + ")",
                            });
    // Equality of the full list also fails on an extra or repeated call. It ends with the level's
    // own vertex and index buffers bound again, which whatever is drawn next relies on.
    EXPECT_EQ(LookPart(calls), want);

    // The colours are in the look's own vertices: the constant green made at load (for both faces,
    // the unseen one too), the wave's black.
    for (const platform::RecordingVertexBuffer* buffer : {fixed, moving}) {
        // The fixed buffer has both faces, 2 x 4 vertices, and the moving one just the quad in
        // view.
        const size_t count = buffer == fixed ? 8 : 4;
        ASSERT_EQ(buffer->bytes.size(), count * sizeof(LevelVertex));
        for (size_t v = 0; v < count; ++v) {
            // The bytes are copied out at the field's offset. D3DCOLOR is alpha, red, green, blue
            // from the top, so const ( 0 1 0 ) is 0xFF00FF00. The square wave has base 0 and
            // amplitude 1, and at 0.75 s it is in its low half, -1, which is held at 0: opaque
            // black.
            D3DCOLOR diffuse = 0;
            std::memcpy(&diffuse, buffer->bytes.data() + v * sizeof(LevelVertex) + offsetof(LevelVertex, diffuse), 4);
            EXPECT_EQ(diffuse, buffer == fixed ? 0xFF00FF00u : 0xFF000000u) << v;
        }
    }
}

// One pass each: the blends, the alpha test, depth, culling, offset and transforms a stage asks for.
TEST_F(LookCallsTest, AStagesKeywordsAreItsPassStates) {
    struct Case {
        const char* shader;
        PassStates states;
    };
    // Blending turns depth writes off unless the stage says depthWrite, as the filter row does.
    // "cull back" flips the culling to CW against the default CCW, while "none" and "disable" both
    // switch it off. The last row joins two things that do not affect each other: the shader's
    // polygonOffset and the stage's scrolling coordinates.
    const Case cases[] = {
        {"{ { map textures/t/flare.tga\n blendFunc blend } }",
         {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, FALSE, D3DCMP_LESSEQUAL, D3DCULL_CCW, 0, 0, false, false}},
        {"{ { map textures/t/flare.tga\n blendFunc filter\n depthWrite } }",
         {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, TRUE, D3DCMP_LESSEQUAL, D3DCULL_CCW, 0, 0, false, false}},
        {"{ { map textures/t/flare.tga\n blendFunc GL_ONE GL_ONE_MINUS_SRC_ALPHA\n depthFunc equal } }",
         {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, FALSE, D3DCMP_EQUAL, D3DCULL_CCW, 0, 0, false, false}},
        {"{ cull none\n { map textures/t/flare.tga\n alphaFunc GE128 } }",
         {0, 0, TRUE, D3DCMP_LESSEQUAL, D3DCULL_NONE, D3DCMP_GREATEREQUAL, 128, false, false}},
        {"{ cull back\n { map textures/t/flare.tga\n alphaFunc LT128 } }",
         {0, 0, TRUE, D3DCMP_LESSEQUAL, D3DCULL_CW, D3DCMP_LESS, 128, false, false}},
        {"{ cull disable\n { map textures/t/flare.tga\n alphaFunc GT0 } }",
         {0, 0, TRUE, D3DCMP_LESSEQUAL, D3DCULL_NONE, D3DCMP_GREATER, 0, false, false}},
        {"{ polygonOffset\n { map textures/t/flare.tga\n tcMod scroll 1 0 } }",
         {0, 0, TRUE, D3DCMP_LESSEQUAL, D3DCULL_CCW, 0, 0, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader);
        // Each case gets a new level and a new folder but keeps the device. Image therefore has to
        // pick the newest red texture, not the first.
        level = std::make_unique<BspLevel>();
        dir = std::make_unique<TempDir>();
        Load(c.shader, true);
        const std::vector<std::string> calls = LookPart(Frame());
        // The last call of the shared set-up, after which the first pass begins. The same call
        // comes again when the states are given back, and std::find takes the earlier one. If the
        // set-up comes to end in another call, this has to follow.
        const std::string setupEnd = calltext::StageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        auto begin = std::find(calls.begin(), calls.end(), setupEnd);
        auto draw = std::find_if(calls.begin(), calls.end(),
                                 [](const std::string& call) { return call.rfind("DrawIndexedPrimitive", 0) == 0; });
        // The range below is valid only if both calls were found and the set-up comes before the
        // draw.
        ASSERT_TRUE(begin != calls.end() && draw != calls.end() && begin < draw);
        // Only the calls between set-up and draw are compared, so it does not matter that this is
        // the level's first frame, in which buffers are still being made.
        EXPECT_EQ(std::vector<std::string>(begin + 1, draw), PassLines(c.states, Image(0xFF0000)));
        EXPECT_EQ(std::count_if(draw, calls.end(),
                                [](const std::string& call) { return call.rfind("DrawIndexedPrimitive", 0) == 0; }),
                  1);
    }
}

// Without --shaders the script changes nothing: the level's loop draws the face with its image.
TEST_F(LookCallsTest, WithoutTheOptionTheLoopDrawsTheFaceAlone) {
    Load("{ { map textures/t/flare.tga\n blendFunc add } }", false);
    const std::vector<std::string> calls = Frame();
    // With the option off no look is made at all, so the frame sets no render state and ends with
    // the loop's own draw.
    EXPECT_EQ(level->look, nullptr);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("SetRenderState", 0) == 0; }),
              0);
    EXPECT_EQ(calls.back(), calltext::DrawTriangles(0, 0, 4, 0, 2));
}

// A 4 x 4 blue JPEG.
const char kBlueJpeg[] =
    "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb\x00\x43"
    "\x00\x03\x02\x02\x03\x02\x02\x03\x03\x03\x03\x04\x03\x03\x04\x05\x08\x05\x05\x04\x04\x05\x0a\x07"
    "\x07\x06\x08\x0c\x0a\x0c\x0c\x0b\x0a\x0b\x0b\x0d\x0e\x12\x10\x0d\x0e\x11\x0e\x0b\x0b\x10\x16\x10"
    "\x11\x13\x14\x15\x15\x15\x0c\x0f\x17\x18\x16\x14\x18\x12\x14\x15\x14\xff\xdb\x00\x43\x01\x03\x04"
    "\x04\x05\x04\x05\x09\x05\x05\x09\x14\x0d\x0b\x0d\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14"
    "\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\x14\xff\xc0\x00\x11\x08\x00\x04\x00\x04\x03"
    "\x01\x11\x00\x02\x11\x01\x03\x11\x01\xff\xc4\x00\x14\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x09\xff\xc4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\xff\xc4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x06\x09\xff\xc4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\xff\xda\x00\x0c\x03\x01\x00\x02\x11\x03\x11\x00\x3f\x00\x3d\xd5\x4c\x1d\xff\xd9";

TEST_F(LookCallsTest, AScriptlessTextureShowsItsTgaBeforeItsJpgAsTheGameDoes) {
    BspFixture fixture = BspFixture::TwoLeaves();
    fixture.Set(kLumpTextures, std::vector<BspTexture>{MakeTexture("textures/t/plain")});
    // The script names another texture, so the shader option is on but the level's texture has no
    // shader and goes the plain image way.
    dir->Put("scripts/t.shader", "textures/t/other\n{ { map textures/t/flare.tga } }\n");
    // The length is given because the JPEG has null bytes, the first at its fifth byte, where a
    // plain C string would end. One is taken off for the literal's own terminator.
    dir->Put("textures/t/plain.jpg", std::string(kBlueJpeg, sizeof kBlueJpeg - 1));
    dir->Put("textures/t/plain.tga", SolidTga(4, 0x00FF00));
    dir->Put("maps/level.bsp");
    fixture.Write(dir->File("maps/level.bsp"));
    ScopedCurrentDirectory inside(dir->path());
    level->extensions.shaders = true;
    level->SetDevice(&device);
    ASSERT_TRUE(level->Load("maps/level.bsp"));
    const std::vector<std::string> calls = Frame();
    const std::string tga = Image(0x00FF00);
    // Without this stop a missing image would be looked for under the word "none" and the failure
    // would point at the wrong thing.
    ASSERT_NE(tga, "none");
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [&](const std::string& c) {
                               // The comma and the bracket enclose the label, so one that is
                               // merely part of a longer label does not match. The texture stage
                               // is left open.
                               return c.rfind("SetTexture(", 0) == 0 && c.find("," + tga + ")") != std::string::npos;
                           }),
              calls.end());
}

}  // namespace
}  // namespace bsptest
