// Direct3D 9 samples a pixel at integer screen coordinates (GL at +0.5): an edge at a fractional
// coordinate covers the pixels a Direct3D 9 device covers, for every kind of position.
#include "platform/linux/device_extensions.h"
#include "tests/device/headless_fixture.h"

namespace {

// Pretransformed vertex, already in screen pixels: the fields must stay in this order and
// unpadded, because DrawScreenQuad copies the structs byte for byte and kScreenFvf describes the
// same layout (16 bytes of position, 4 of colour, 8 of texture coordinates, 28 in all).
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr D3DCOLOR kInk = 0xFFFFFFFF;
constexpr D3DCOLOR kBlack = 0xFF000000;

// A rectangle in Direct3D screen coordinates, and the pixel columns and rows it must cover.
struct Rect {
    float x0, y0, x1, y1;
    // Inclusive bounds. The first is the left or top edge rounded up, the last is the right or
    // bottom edge rounded up, minus one: 2.7 to 12.0 gives 3 to 11, since a centre exactly on the
    // right edge is outside.
    int firstColumn, lastColumn, firstRow, lastRow;
};
// x = 0 to 9.3 covers columns 0-9 (centres 0..9 lie inside); GL's own centres would give 0-8.
const Rect kRects[] = {
    {0.0f, 0.0f, 9.3f, 20.6f, 0, 9, 0, 20},
    {2.7f, 3.2f, 12.0f, 12.5f, 3, 11, 4, 12},
    {10.5f, 30.49f, 40.51f, 40.0f, 11, 40, 31, 39},
};

class PixelCentreTest : public HeadlessTest {
protected:
    // Walks the whole target, so a pixel spilled outside the rectangle fails just as a missing one
    // does. It looks at the picture End read back, so call it after End.
    void ExpectCovers(const Rect& r) {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside = x >= r.firstColumn && x <= r.lastColumn && y >= r.firstRow && y <= r.lastRow;
                EXPECT_EQ(Pixel(x, y), inside ? kInk : kBlack) << "pixel " << x << "," << y;
            }
    }

    // Clearing for each rectangle keeps the previous one out of the check; depth 1.0 lets the
    // quads at 0.5 pass.
    void Begin() {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0);
        device->BeginScene();
    }
    void End() {
        device->EndScene();
        Read();
    }

    // Takes the array by reference so that sizeof v is all four vertices, 112 bytes, and not a
    // pointer. Call it between Begin and End.
    void DrawScreenQuad(const ScreenVertex (&v)[4]) {
        // The tests loop over several rectangles, and the fixture has one vb pointer; without this
        // release the earlier buffer would leak.
        if (vb) vb->Release();
        ASSERT_EQ(device->CreateVertexBuffer(sizeof v, 0, kScreenFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, sizeof v, &data, 0), D3D_OK);
        std::memcpy(data, v, sizeof v);
        vb->Unlock();
        device->SetFVF(kScreenFvf);
        device->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    }
};

TEST_P(PixelCentreTest, TransformedEdgesCoverWhatDirect3DCovers) {
    // Output the vertex colour alone, so covered pixels are exactly kInk and can be compared
    // without a tolerance.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    for (const Rect& r : kRects) {
        SCOPED_TRACE(r.x1);
        // Identity transforms: clip x = screen x / 32 - 1, clip y = 1 - screen y / 32.
        std::vector<TestVertex> v;
        std::vector<uint32_t> idx;
        // For the first rectangle the right edge 9.3 becomes 9.3 / 32 - 1 = -0.709375 and the
        // bottom edge 20.6 becomes 1 - 0.64375 = 0.35625; y changes sign because clip space points
        // up.
        AddQuad(v, idx, r.x0 / 32 - 1, 1 - r.y0 / 32, r.x1 / 32 - 1, 1 - r.y1 / 32, 0.5f, kInk);
        SetGeometry(v, idx);
        Begin();
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        End();
        ExpectCovers(r);
    }
}

TEST_P(PixelCentreTest, PretransformedEdgesCoverWhatDirect3DCovers) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    for (const Rect& r : kRects) {
        SCOPED_TRACE(r.x1);
        // Corners run around the rectangle, as the fan needs: triangles 0,1,2 and 0,2,3. With rhw
        // 1 there is no perspective.
        const ScreenVertex v[4] = {{r.x0, r.y0, 0.5f, 1, kInk, 0, 0},
                                   {r.x1, r.y0, 0.5f, 1, kInk, 1, 0},
                                   {r.x1, r.y1, 0.5f, 1, kInk, 1, 1},
                                   {r.x0, r.y1, 0.5f, 1, kInk, 0, 1}};
        Begin();
        DrawScreenQuad(v);
        End();
        ExpectCovers(r);
    }
}

// A wireframe edge along a column of pixel centres lights that column, not its neighbour.
TEST_P(PixelCentreTest, WireframeEdgesRunThroughPixelCentres) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    const ScreenVertex v[4] = {{8, 8, 0.5f, 1, kInk, 0, 0},
                               {40, 8, 0.5f, 1, kInk, 1, 0},
                               {40, 40, 0.5f, 1, kInk, 1, 1},
                               {8, 40, 0.5f, 1, kInk, 0, 1}};
    Begin();
    DrawScreenQuad(v);
    End();
    // Starts and stops short of the corners at 8 and 40. The fan's shared diagonal is drawn too
    // and runs through (9,9), so a check of column 9 near the corner would hit it; at row 12 it
    // has already moved to column 12.
    for (int y = 12; y < 36; ++y) {
        EXPECT_EQ(Pixel(8, y), kInk) << y;
        EXPECT_EQ(Pixel(7, y), kBlack) << y;
        EXPECT_EQ(Pixel(9, y), kBlack) << y;
    }
    for (int x = 12; x < 36; ++x) {
        EXPECT_EQ(Pixel(x, 8), kInk) << x;
        EXPECT_EQ(Pixel(x, 7), kBlack) << x;
        EXPECT_EQ(Pixel(x, 9), kBlack) << x;
    }
}

// A quad placed the Direct3D 9 way, from x - 0.5, maps texels 1:1 with point filtering.
TEST_P(PixelCentreTest, OneToOneTexturedQuadReproducesItsTexels) {
    constexpr UINT kSide = 16;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    textures.push_back(texture);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Red gives the column, green the row, and blue alternates, so a shift by even one texel
    // changes the colour: texel (3,5) is 0xFF385800. The largest value, 15 * 16 + 8 = 248, still
    // fits its byte.
    auto texel = [](UINT x, UINT y) {
        return 0xFF000000u | (x * 16 + 8) << 16 | (y * 16 + 8) << 8 | ((x + y) & 1) * 255;
    };
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = texel(x, y);
    texture->UnlockRect(0);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetTexture(0, texture);
    // The quad spans 19.5 to 35.5 across, so it covers columns 20 to 35. Pixel 20 lies half a
    // pixel inside, at u = 0.5 / 16, the middle of texel 0, where point filtering has the most
    // margin.
    const float x0 = 20 - 0.5f, y0 = 30 - 0.5f, x1 = x0 + kSide, y1 = y0 + kSide;
    const ScreenVertex v[4] = {{x0, y0, 0.5f, 1, kInk, 0, 0},
                               {x1, y0, 0.5f, 1, kInk, 1, 0},
                               {x1, y1, 0.5f, 1, kInk, 1, 1},
                               {x0, y1, 0.5f, 1, kInk, 0, 1}};
    Begin();
    DrawScreenQuad(v);
    End();
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            ASSERT_EQ(Pixel(20 + x, 30 + y), texel(x, y)) << x << "," << y;
    // One pixel beyond each side, left, right, top and bottom, must still be the clear colour.
    EXPECT_EQ(Pixel(19, 35), kBlack);
    EXPECT_EQ(Pixel(20 + kSide, 35), kBlack);
    EXPECT_EQ(Pixel(25, 29), kBlack);
    EXPECT_EQ(Pixel(25, 30 + kSide), kBlack);
}

// The font's glyph quads follow the same rule: a glyph from x - 0.5 shows its coverage texel for texel.
TEST_P(PixelCentreTest, TextQuadsReproduceTheirCoverageTexelForTexel) {
    constexpr int kSide = 16;
    std::vector<uint8_t> coverage(kSide * kSide);
    // Odd texels are fully covered and even ones ramp with x, up to 14 * 16 = 224 or 15 * 16 =
    // 240, so both hard steps and partial coverage are tested.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            coverage[y * kSide + x] = static_cast<uint8_t>(((x + y) & 1) ? 255 : x * 16);
    const platform::TextQuad quad{10 - 0.5f, 12 - 0.5f, 10 - 0.5f + kSide, 12 - 0.5f + kSide, 0, 0, kSide, kSide};
    const platform::TextDrawList list{
        &coverage, coverage.data(), kSide, kSide, 1, &quad, 1, 0xFFFFFFFF, RECT{0, 0, kWidth, kHeight}};
    Begin();
    platform::ExtensionsOf(device)->DrawTextQuads(list);
    End();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // White text over black leaves the coverage itself in each channel: coverage 64 gives
            // 0xFF404040. The final 1 allows for rounding in the blend.
            const uint32_t c = coverage[y * kSide + x];
            ASSERT_TRUE(ColorNear(Pixel(10 + x, 12 + y), 0xFF000000u | c << 16 | c << 8 | c, 1)) << x << "," << y;
        }
    // The texels next to these two pixels have coverage 255 and 240, so a quad one column too wide
    // would show here.
    EXPECT_EQ(Pixel(9, 15), kBlack);
    EXPECT_EQ(Pixel(10 + kSide, 15), kBlack);
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, PixelCentreTest, EveryDrawPath(), DrawPathTestName);

}  // namespace
