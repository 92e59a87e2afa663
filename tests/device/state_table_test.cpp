// The fixed-function states the state table translates, on every draw path: alpha test, texture
// transforms, depth bias, blending with every factor, depth function and writes, the texture
// factor, and dynamic buffers rewritten with D3DLOCK_DISCARD.
#include <algorithm>
#include <cstring>

#include "tests/device/headless_fixture.h"

namespace {

DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class StateTableTest : public HeadlessTest {
protected:
    static constexpr D3DCOLOR kClear = 0xFF000080;

    // A texture of one row of texels (A8R8G8B8), point sampled.
    IDirect3DTexture9* RowTexture(const std::vector<D3DCOLOR>& texels) {
        IDirect3DTexture9* texture = nullptr;
        const UINT width = static_cast<UINT>(texels.size());
        EXPECT_EQ(device->CreateTexture(width, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, texels.data(), texels.size() * 4);
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }

    void TextureOnly() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    }

    void DiffuseOnly() {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    }

    // Draws quads q of the bound geometry (6 indices each) in one scene after a clear.
    void DrawQuads(std::initializer_list<UINT> quads, UINT vertices) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        for (UINT q : quads)
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, q * 6, 2), D3D_OK);
        device->EndScene();
        Read();
    }
};

// The left half of the screen samples a texel of alpha 0x40, the right half one of 0xC0.
TEST_P(StateTableTest, AlphaTestKeepsThePixelsThatPass) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1);
    SetGeometry(v, idx);
    device->SetTexture(0, RowTexture({0x40FF0000, 0xC0FF0000}));
    TextureOnly();
    struct Case {
        DWORD enable, func, reference;
        bool left, right;
    } cases[] = {
        {TRUE, D3DCMP_GREATEREQUAL, 0x80, false, true}, {TRUE, D3DCMP_LESS, 0x80, true, false},
        {TRUE, D3DCMP_EQUAL, 0x40, true, false},        {TRUE, D3DCMP_NOTEQUAL, 0x40, false, true},
        {TRUE, D3DCMP_GREATER, 0xC0, false, false},     {TRUE, D3DCMP_LESSEQUAL, 0xC0, true, true},
        {TRUE, D3DCMP_NEVER, 0, false, false},          {TRUE, D3DCMP_ALWAYS, 0, true, true},
        {FALSE, D3DCMP_NEVER, 0, true, true},            // off: the function does not matter
        {TRUE, D3DCMP_GREATEREQUAL, 0x41, false, true},  // a byte compare: 0x40 < 0x41
    };
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, c.enable);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, c.reference);
        DrawQuads({0}, 4);
        EXPECT_EQ(Pixel(16, 32), c.left ? 0xFFFF0000u : kClear) << c.func << " ref " << c.reference;
        EXPECT_EQ(Pixel(48, 32), c.right ? 0xFFFF0000u : kClear) << c.func << " ref " << c.reference;
    }
}

// A far square, then a near one whose pixels all fail the alpha test: the far one must show. A
// depth-first pass would draw the near square's depths and hide it (the merged path plans one for
// large squares in front of earlier ones).
TEST_P(StateTableTest, PixelsThatFailTheAlphaTestWriteNoDepth) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1, 0.8f, 0xFF00FF00);
    AddQuad(v, idx, -1, 1, 1, -1, 0.2f, 0x00FF0000);
    SetGeometry(v, idx);
    DiffuseOnly();
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    DrawQuads({0, 1}, 8);
    EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawQuads({0, 1}, 8);
    EXPECT_EQ(Pixel(32, 32), 0xFFFF0000u);
}

// Four texels across the screen: red, green, blue, white at u 0..1.
TEST_P(StateTableTest, TextureTransformsMoveEachStagesCoordinates) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 0, -1);  // left half: u 0..1 over 32 pixels
    AddQuad(v, idx, 0, 1, 1, -1);   // right half
    SetGeometry(v, idx);
    IDirect3DTexture9* row = RowTexture({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    D3DMATRIX shift = {};
    shift._11 = shift._22 = shift._33 = shift._44 = 1.0f;
    shift._31 = 0.25f;  // 2D coordinates are (u, v, 1, 0): the third row translates
    shift._41 = 0.5f;   // and the fourth does not
    D3DMATRIX half = {};
    half._11 = 0.5f;
    half._22 = half._33 = half._44 = 1.0f;

    for (DWORD stage : {0u, 1u}) {
        SCOPED_TRACE(stage);
        if (stage == 0) {
            device->SetTexture(0, row);
            TextureOnly();
        } else {
            UseTwoStages();  // stage 1 modulates stage 0 (white) with set 1
            device->SetTexture(0, SolidTexture(0xFFFFFFFF));
            device->SetTexture(1, row);
        }
        const auto transform = static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage);
        device->SetTransform(transform, &shift);
        // Stored, not applied, until the stage's flags say so.
        DrawQuads({0}, 8);
        EXPECT_EQ(Pixel(4, 32), 0xFFFF0000u);
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        DrawQuads({0}, 8);
        EXPECT_EQ(Pixel(4, 32), 0xFF00FF00u) << "u 0.125 + 0.25";
        EXPECT_EQ(Pixel(28, 32), 0xFFFF0000u) << "u 0.875 + 0.25 wraps";
        // A new matrix between two draws of one scene: each draw is drawn with its own.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2);
        device->SetTransform(transform, &half);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 6, 2);
        device->EndScene();
        Read();
        EXPECT_EQ(Pixel(4, 32), 0xFF00FF00u) << "the first draw keeps the shift";
        EXPECT_EQ(Pixel(60, 32), 0xFF00FF00u) << "u 0.875 * 0.5";
        EXPECT_EQ(Pixel(36, 32), 0xFFFF0000u) << "u 0.125 * 0.5";
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        DrawQuads({1}, 8);
        EXPECT_EQ(Pixel(60, 32), 0xFFFFFFFFu) << "off again";
        device->SetTexture(1, nullptr);
    }
}

// A green square over a red one in the same plane, drawn with LESS: only a bias toward the camera
// lets it through. The slope-scaled bias counts for a square that slants in depth.
TEST_P(StateTableTest, DepthBiasMovesDepthsAsDirect3DAddsThem) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1, 0.5f, 0xFFFF0000);
    AddQuad(v, idx, -1, 1, 1, -1, 0.5f, 0xFF00FF00);
    for (int q = 2; q < 4; ++q) {  // slanted: depth 0.2 on the left to 0.8 on the right
        AddQuad(v, idx, -1, 1, 1, -1, 0.5f, q == 2 ? 0xFFFF0000 : 0xFF00FF00);
        for (int k = 0; k < 4; ++k)
            v[static_cast<size_t>(q * 4 + k)].z = v[static_cast<size_t>(q * 4 + k)].x < 0 ? 0.2f : 0.8f;
    }
    SetGeometry(v, idx);
    DiffuseOnly();
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    struct Case {
        UINT first;  // 0: flat, 2: slanted
        float bias, slope;
        bool greenWins;
    } cases[] = {
        {0, 0.0f, 0.0f, false}, {0, -0.0001f, 0.0f, true}, {0, 0.0001f, 0.0f, false}, {2, 0.0f, 0.0f, false},
        {2, 0.0f, -1.0f, true}, {2, 0.0f, 1.0f, false},    {0, 0.0f, -1.0f, false},  // a flat square has no slope to
                                                                                     // scale
    };
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_DEPTHBIAS, 0);
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, c.first * 6, 2);
        device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(c.bias));
        device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(c.slope));
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, (c.first + 1) * 6, 2);
        device->EndScene();
        Read();
        EXPECT_EQ(Pixel(20, 32), c.greenWins ? 0xFF00FF00u : 0xFFFF0000u)
            << "first " << c.first << " bias " << c.bias << " slope " << c.slope;
    }
}

// Direct3D's blend factor for source s over destination d (the back buffer has no alpha: 1).
float Factor(DWORD blend, const float s[4], const float d[3], const float constant[4], int channel) {
    switch (blend) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 1;
        case D3DBLEND_SRCCOLOR: return s[channel];
        case D3DBLEND_INVSRCCOLOR: return 1 - s[channel];
        case D3DBLEND_SRCALPHA:
        case D3DBLEND_BOTHSRCALPHA: return s[3];
        case D3DBLEND_INVSRCALPHA:
        case D3DBLEND_BOTHINVSRCALPHA: return 1 - s[3];
        case D3DBLEND_DESTALPHA: return 1;
        case D3DBLEND_INVDESTALPHA: return 0;
        case D3DBLEND_DESTCOLOR: return d[channel];
        case D3DBLEND_INVDESTCOLOR: return 1 - d[channel];
        case D3DBLEND_SRCALPHASAT: return std::min(s[3], 1.0f - 1.0f);
        case D3DBLEND_BLENDFACTOR: return constant[channel];
        case D3DBLEND_INVBLENDFACTOR: return 1 - constant[channel];
        default: return 1;
    }
}

TEST_P(StateTableTest, BlendingWithEveryFactor) {
    constexpr D3DCOLOR kSource = 0x80FF4000, kDest = 0xFF4080C0, kConstant = 0xFF20A060;
    const float s[4] = {1.0f, 64 / 255.0f, 0.0f, 128 / 255.0f};
    const float d[3] = {64 / 255.0f, 128 / 255.0f, 192 / 255.0f};
    const float k[4] = {32 / 255.0f, 160 / 255.0f, 96 / 255.0f, 1.0f};
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1, 0.5f, kSource);
    SetGeometry(v, idx);
    DiffuseOnly();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_BLENDFACTOR, kConstant);
    struct Case {
        DWORD source, dest;
    };
    std::vector<Case> cases;
    for (DWORD f = D3DBLEND_ZERO; f <= D3DBLEND_INVBLENDFACTOR; ++f) {
        cases.push_back({f, D3DBLEND_ZERO});
        cases.push_back({D3DBLEND_ONE, f});
        cases.push_back({f, D3DBLEND_ONE});
    }
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_SRCBLEND, c.source);
        device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kDest, 1.0f, 0);
        device->BeginScene();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        device->EndScene();
        Read();
        // The two "both" factors name the destination's as well.
        DWORD dest = c.dest;
        if (c.source == D3DBLEND_BOTHSRCALPHA) dest = D3DBLEND_INVSRCALPHA;
        if (c.source == D3DBLEND_BOTHINVSRCALPHA) dest = D3DBLEND_SRCALPHA;
        uint32_t expected = 0xFF000000u;
        for (int ch = 0; ch < 3; ++ch) {
            const float value = s[ch] * Factor(c.source, s, d, k, ch) + d[ch] * Factor(dest, s, d, k, ch);
            const int byte = static_cast<int>(std::min(1.0f, value) * 255.0f + 0.5f);
            expected |= static_cast<uint32_t>(byte) << (16 - 8 * ch);
        }
        EXPECT_TRUE(ColorNear(Pixel(32, 32), expected, 3)) << "source " << c.source << " dest " << c.dest;
    }
}

TEST_P(StateTableTest, DepthFunctionWritesAndTextureFactor) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1, 0.5f, 0xFFFF0000);  // 0: red at 0.5
    AddQuad(v, idx, -1, 1, 1, -1, 0.5f, 0xFF00FF00);  // 1: green at 0.5
    AddQuad(v, idx, -1, 1, 1, -1, 0.4f, 0xFF0000FF);  // 2: blue, nearer
    AddQuad(v, idx, -1, 1, 1, -1, 0.6f, 0xFFFFFFFF);  // 3: white, farther
    SetGeometry(v, idx);
    DiffuseOnly();

    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    DrawQuads({0}, 16);
    EXPECT_EQ(Pixel(32, 32), kClear) << "EQUAL against the cleared depth";
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, 0, 2);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_EQUAL);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, 6, 2);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, 12, 2);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u) << "EQUAL: the same depth passes, a nearer one does not";

    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, 12, 2);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 16, 18, 2);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFFFu) << "the nearer blue wrote no depth";

    // The texture factor as an argument, changed between two draws of one scene.
    std::vector<TestVertex> halves;
    std::vector<uint32_t> halfIdx;
    AddQuad(halves, halfIdx, -1, 1, 0, -1);
    AddQuad(halves, halfIdx, 0, 1, 1, -1);
    SetGeometry(halves, halfIdx);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF123456);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF654321);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 6, 2);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(16, 32), 0xFF123456u);
    EXPECT_EQ(Pixel(48, 32), 0xFF654321u);
}

// A dynamic buffer drawn, rewritten through a discarding lock and drawn again in one scene: both
// draws show, each with the contents it was given.
TEST_P(StateTableTest, DiscardingLockOfADynamicBufferKeepsEarlierDraws) {
    std::vector<TestVertex> left, right;
    std::vector<uint32_t> idx, unused;
    AddQuad(left, idx, -1, 1, 0, -1, 0.5f, 0xFFFF0000);
    AddQuad(right, unused, 0, 1, 1, -1, 0.5f, 0xFF00FF00);
    SetGeometry(left, idx);  // the index buffer; the vertex buffer is replaced below
    vb->Release();
    const UINT bytes = static_cast<UINT>(left.size() * sizeof(TestVertex));
    ASSERT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kTestFvf, D3DPOOL_DEFAULT, &vb,
                                         nullptr),
              D3D_OK);
    device->SetStreamSource(0, vb, 0, sizeof(TestVertex));
    DiffuseOnly();
    auto write = [&](const std::vector<TestVertex>& vertices, DWORD flags) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, flags), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
    };
    for (DWORD flags : {DWORD{D3DLOCK_DISCARD}, DWORD{0}, DWORD{D3DLOCK_NOOVERWRITE}}) {
        write(left, D3DLOCK_DISCARD);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        device->BeginScene();
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        write(right, flags);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        device->EndScene();
        Read();
        EXPECT_EQ(Pixel(16, 32), 0xFFFF0000u) << flags;
        EXPECT_EQ(Pixel(48, 32), 0xFF00FF00u) << flags;
    }
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, StateTableTest, EveryDrawPath(), DrawPathTestName);

}  // namespace
