/*
 * Draws small scenes on a 64 by 64 headless device and checks single pixels of the frame read
 * back, once on each draw path. A drawing test builds quads with AddQuad, uploads them with
 * SetGeometry, sets the texture stages, clears, draws between BeginScene and EndScene, and calls
 * Read before it looks at Pixel. Other tests check what a call returns or what a texture lock
 * hands out, some of them against a recording device or a second GL device. Textures from
 * SolidTexture, or pushed into textures by hand, are released by the fixture; others are released
 * in the test itself.
 */
#include "platform/linux/recording_device.h"
#include "tests/device/headless_fixture.h"

TEST_P(HeadlessTest, ClearFillsTargetAndRectangles) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    // The corners are x1, y1, x2, y2 with the far edges excluded, so this covers columns 8 to 15
    // and rows 4 to 11. Counted from the bottom, as GL does, it would land on rows 52 to 59 and
    // Pixel(8, 4) would stay blue.
    D3DRECT rect{8, 4, 16, 12};
    device->Clear(1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    Read();
    EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(Pixel(63, 63), 0xFF0000FFu);
    EXPECT_EQ(Pixel(8, 4), 0xFF00FF00u);  // rectangles count y from the top
    EXPECT_EQ(Pixel(15, 11), 0xFF00FF00u);
    EXPECT_EQ(Pixel(16, 11), 0xFF0000FFu);
    EXPECT_EQ(Pixel(15, 12), 0xFF0000FFu);
}

TEST_P(HeadlessTest, TopOfClipSpaceIsTopRowAndDiffuseIsUsedWithoutTextures) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    // Clip y from 1 down to 0 covers rows 0 to 31, so an upside-down read-back would swap the two
    // colours checked below.
    AddQuad(v, idx, -1, 1, 1, 0, 0.5f, 0xFFFF0000);  // top half red
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(5, 60), 0xFF000000u);
}

// Stage 0 selects the surface texture, stage 1 multiplies by the lightmap; a missing texture
// passes the current colour through.
TEST_P(HeadlessTest, TwoStagesModulateAndMissingTexturesPassThrough) {
    // The product is taken per channel on a 0 to 255 scale: red 0x80 * 0x80 / 255 is about 64
    // (0x40), green 0xC0 * 0x80 / 255 about 96 (0x60), and blue 0xFF * 0x40 / 255 exactly 0x40.
    // Rounding may differ between drivers, hence ColorNear.
    const D3DCOLOR surface = 0xFF80C0FF, lightmap = 0xFF808040;
    struct Case {
        bool stage0, stage1;
        uint32_t expected;
    } cases[] = {
        {true, true, 0xFF406040},    // product
        {false, true, 0xFF808040},   // diffuse white x lightmap
        {true, false, 0xFF80C0FF},   // surface alone
        {false, false, 0xFFFFFFFF},  // diffuse
    };
    IDirect3DTexture9* t0 = SolidTexture(surface);
    IDirect3DTexture9* t1 = SolidTexture(lightmap);
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1);
    SetGeometry(v, idx);
    UseTwoStages();
    for (const Case& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        // A binding lasts until it is replaced, so the cases without a texture must set null or
        // they would draw with the texture of the case before.
        device->SetTexture(0, c.stage0 ? t0 : nullptr);
        device->SetTexture(1, c.stage1 ? t1 : nullptr);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        device->EndScene();
        Read();
        EXPECT_TRUE(ColorNear(Pixel(32, 32), c.expected)) << c.stage0 << c.stage1;
    }
}

TEST_P(HeadlessTest, CullClockwiseRemovesScreenClockwiseTriangles) {
    // Top-left, top-right, bottom-left runs clockwise on screen; the second triangle reverses it.
    std::vector<TestVertex> v = {
        {-1, 1, 0.5f, 0, 0, 1, 0xFFFF0000, 0, 0, 0, 0}, {0, 1, 0.5f, 0, 0, 1, 0xFFFF0000, 0, 0, 0, 0},
        {-1, 0, 0.5f, 0, 0, 1, 0xFFFF0000, 0, 0, 0, 0}, {0, -1, 0.5f, 0, 0, 1, 0xFF00FF00, 0, 0, 0, 0},
        {1, -1, 0.5f, 0, 0, 1, 0xFF00FF00, 0, 0, 0, 0}, {1, 0, 0.5f, 0, 0, 1, 0xFF00FF00, 0, 0, 0, 0},
    };
    std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};  // second: bottom-left, bottom-right, right-middle = ccw
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // The cull mode names the winding that is removed, so D3DCULL_CW leaves only the
    // counter-clockwise triangle.
    struct Case {
        DWORD cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}, {D3DCULL_NONE, true, true}};
    for (const Case& c : cases) {
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 6, 0, 2);
        device->EndScene();
        Read();
        // The first triangle covers the corner where x + y is below 32, the second the corner
        // where x + y is above 96. (4, 4) and (60, 60) therefore lie well inside one triangle
        // each.
        EXPECT_EQ(Pixel(4, 4), c.clockwiseDrawn ? 0xFFFF0000u : 0xFF000000u) << c.cull;
        EXPECT_EQ(Pixel(60, 60), c.counterDrawn ? 0xFF00FF00u : 0xFF000000u) << c.cull;
    }
}

TEST_P(HeadlessTest, WireframeDrawsEdgesAndLeavesTheInside) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    // The quad spans columns and rows 16 to 47, so its outline and diagonal light about 4 * 32 +
    // 32 = 160 pixels. The limits of 100 and 250 leave room for the way a driver rasterises lines.
    AddQuad(v, idx, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f, 0xFFFFFFFF);
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    device->EndScene();
    Read();
    int lit = 0;
    for (uint32_t p : pixels)
        lit += p == 0xFFFFFFFFu;
    // Four edges of 32 pixels and the diagonal: far fewer than the 1024 of a filled quad.
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 250);
    EXPECT_EQ(Pixel(24, 28), 0xFF000000u);  // inside, off the diagonal
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u);    // outside
    int diagonal = 0;
    // The diagonal may be drawn on the pixel itself or on the one above it, so either counts. Of
    // the 28 steps more than 20 must be lit; the ends are left out because the outline lights them
    // anyway.
    for (int i = 18; i < 46; ++i)
        diagonal += Pixel(i, i) == 0xFFFFFFFFu || Pixel(i, i - 1) == 0xFFFFFFFFu;
    EXPECT_GT(diagonal, 20);
    int leftEdge = 0;
    for (int y = 18; y < 46; ++y)
        leftEdge += Pixel(16, y) == 0xFFFFFFFFu || Pixel(15, y) == 0xFFFFFFFFu;
    EXPECT_GT(leftEdge, 24);
}

TEST_P(HeadlessTest, DepthTestKeepsTheNearerSurfaceInEitherOrder) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // With the near quad first, a missing depth test would let the green quad paint over it. With
    // the far quad first, the near one must still pass the test against the depth already stored.
    for (bool nearFirst : {true, false}) {
        std::vector<TestVertex> v;
        std::vector<uint32_t> idx;
        if (nearFirst) {
            // The red quad covers columns and rows 0 to 47 and the green one 16 to 63. They
            // overlap at (32, 32), while (60, 60) is green alone.
            AddQuad(v, idx, -1, 1, 0.5f, -0.5f, 0.2f, 0xFFFF0000);
            AddQuad(v, idx, -0.5f, 0.5f, 1, -1, 0.8f, 0xFF00FF00);
        } else {
            AddQuad(v, idx, -0.5f, 0.5f, 1, -1, 0.8f, 0xFF00FF00);
            AddQuad(v, idx, -1, 1, 0.5f, -0.5f, 0.2f, 0xFFFF0000);
        }
        SetGeometry(v, idx);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 4);
        device->EndScene();
        Read();
        EXPECT_EQ(Pixel(32, 32), 0xFFFF0000u) << nearFirst;  // the overlap shows the near quad
        EXPECT_EQ(Pixel(60, 60), 0xFF00FF00u) << nearFirst;
    }
}

TEST_P(HeadlessTest, MipChainShrinksCheckerboardToItsMean) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 64, 64, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    textures.push_back(texture);
    // D3DX_DEFAULT asks for the full chain: 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    EXPECT_EQ(texture->GetLevelCount(), 7u);
    IDirect3DSurface9* top = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &top), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(top->LockRect(&locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Each 2 by 2 block holds two black and two white texels, so level 1 and all below it
            // are an even grey of about 127.5, while level 0 alternates from one texel to the
            // next.
            const uint32_t c = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &c, 4);
        }
    top->UnlockRect();
    // GetSurfaceLevel adds a reference, which must be given back or the release counts at the end
    // of the test would not come out.
    top->Release();
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);

    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1);                    // whole target: level 0, point-sampled, shows the checks
    // All 64 texels across fall on one pixel, which selects level 6, the 1 by 1 level.
    AddQuad(v, idx, -1, 1, -31 / 32.0f, 31 / 32.0f);  // one pixel: the smallest levels
    SetGeometry(v, idx);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    for (DWORD s : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
        device->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(s), D3DTEXF_LINEAR);
    // This must follow the loop, which sets the same state to linear. The large quad maps one
    // texel to one pixel, and point sampling keeps the neighbouring checks from blending.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    // Both quads lie at z = 0.5, so depth is cleared to let the second one through, and colour is
    // kept. The clear must also take effect between the two draws, even where draws are batched.
    device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // Start index 6 skips the first quad. The vertex range stays at 8 because the second quad's
    // indices are 4 to 7.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 6, 2);
    device->EndScene();
    Read();
    EXPECT_NE(Pixel(10, 10), Pixel(11, 10));  // the full-size quad still alternates
    EXPECT_TRUE(ColorNear(Pixel(0, 0), 0xFF808080u, 3));
}

// The device filters later, off its thread: whatever comes next sees the levels of the last filter,
// and the top level stays free to lock.
TEST_P(HeadlessTest, FilteredLevelsAreThereForWhateverComesNext) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 4, 2, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    textures.push_back(texture);
    // The levels are 4x2, 2x1 and 1x1: a side that reaches 1 stays there while the other goes on
    // halving.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    auto writeTop = [&](const uint8_t(&values)[8]) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // All four bytes of a texel get the same value, so the channel order does not matter. i /
        // 4 is the row and i % 4 the column.
        for (int i = 0; i < 8; ++i)
            std::memset(static_cast<uint8_t*>(locked.pBits) + (i / 4) * locked.Pitch + (i % 4) * 4, values[i], 4);
        texture->UnlockRect(0);
    };
    auto firstByte = [&](UINT level) {
        D3DLOCKED_RECT locked{};
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a lambda
        // that returns one. A lock without a pointer reads as 0.
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t value = locked.pBits ? *static_cast<uint8_t*>(locked.pBits) : 0;
        texture->UnlockRect(level);
        // Returned as int so that a failed check prints a number and not a character.
        return int(value);
    };
    const uint8_t first[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    writeTop(first);
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
    EXPECT_EQ(firstByte(0), 10);
    EXPECT_EQ(firstByte(1), 35);  // (10 + 20 + 50 + 60) / 4
    // The 55 is the second texel of level 1, (30 + 40 + 70 + 80) / 4.
    EXPECT_EQ(firstByte(2), 45);  // (35 + 55) / 2

    // Written and filtered again, twice over before anything looks.
    const uint8_t second[8] = {0, 2, 0, 0, 1, 0, 0, 0};
    writeTop(second);
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
    // The top level is overwritten before anyone reads the filtered levels. A filter that took its
    // input only when the result was asked for would see these values and give 35 in place of 1.
    writeTop(first);
    EXPECT_EQ(firstByte(1), 1);  // 3 / 4, from the second top level: a later write is not filtered
    EXPECT_EQ(firstByte(2), 1);  // (1 + 0) / 2, rounded up

    // Released with a filter still on its way.
    IDirect3DTexture9* gone = nullptr;
    // The large size makes it likely that filtering is still under way at the Release. The texture
    // is not put into textures, because the test gives up its only reference here.
    ASSERT_EQ(D3DXCreateTexture(device, 512, 512, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &gone), D3D_OK);
    ASSERT_EQ(D3DXFilterTexture(gone, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
    gone->Release();
}

TEST_P(HeadlessTest, BaseVertexIndexSelectsTheVertices) {
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 0, 0, 0.5f, 0xFFFF0000);  // vertices 0-3: top-left, red
    // Only the vertices of the green quad are wanted. Its indices, 4 to 7, are thrown away so that
    // the base vertex alone can reach it.
    std::vector<uint32_t> unused;
    AddQuad(v, unused, 0, 0, 1, -1, 0.5f, 0xFF00FF00);  // vertices 4-7: bottom-right, green
    SetGeometry(v, idx);                                // indices 0..3 only
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    // Base vertex 4 is added to the indices 0 to 3 and gives vertices 4 to 7. The minimum index
    // and the vertex count describe the range before the base is added.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    // Out of range: refused, and nothing drawn.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // The call above reaches vertex 5 + 3 = 8 where the last is 7. This one starts at index 4 and
    // needs 4, 5 and 6 where the last is 5.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 4, 1), D3DERR_INVALIDCALL);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(48, 48), 0xFF00FF00u);
    // The red quad is in the buffer but no accepted draw names it, so its place keeps the clear
    // colour.
    EXPECT_EQ(Pixel(16, 16), 0xFF000000u);
}

TEST_P(HeadlessTest, BatchSplitByTextureChangesDrawsEachWithItsTexture) {
    const D3DCOLOR colors[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    IDirect3DTexture9* t[3] = {SolidTexture(colors[0]), SolidTexture(colors[1]), SolidTexture(colors[2])};
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    // Eight quads in a row, drawn with textures 0 0 1 1 1 2 0 0: three texture changes.
    const int texOf[8] = {0, 0, 1, 1, 1, 2, 0, 0};
    for (int i = 0; i < 8; ++i) {
        std::vector<uint32_t> local;
        AddQuad(v, local, -1 + i * 0.25f, 1, -1 + (i + 1) * 0.25f, -1);
        // Each quad stores the same indices 0 to 3, not those AddQuad made, since the base vertex
        // of its draw already moves them to the right vertices.
        idx.insert(idx.end(), {0, 1, 2, 0, 2, 3});
    }
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    for (int i = 0; i < 8; ++i) {
        device->SetTexture(0, t[texOf[i]]);
        // Quad 5, for example, uses vertices 20 to 23 and indices 30 to 35.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, i * 4, 0, 4, i * 6, 2);
    }
    device->EndScene();
    Read();
    // Each quad is 8 pixels wide, and i * 8 + 4 is a column in its middle. Quads 6 and 7 check the
    // return to a texture used earlier in the same batch.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Pixel(i * 8 + 4, 32), colors[texOf[i]]) << i;
}

TEST_P(HeadlessTest, LockAfterDrawKeepsBatchedDrawsWithOldContents) {
    IDirect3DTexture9* texture = SolidTexture(0xFFFF0000);
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 0, -1);
    AddQuad(v, idx, 0, 1, 1, -1);
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, texture);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 0, 2);
    D3DLOCKED_RECT locked{};
    // The first draw may still be waiting in a batch here, yet it must show the texture as it was
    // when the draw was called. Uploading the new texels ahead of that draw would turn the left
    // half blue as well.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int i = 0; i < 16; ++i)
        static_cast<uint32_t*>(locked.pBits)[i] = 0xFF0000FF;
    texture->UnlockRect(0);
    // The texture is not bound again: new contents must reach later draws through the existing
    // binding.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 8, 6, 2);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(16, 32), 0xFFFF0000u);
    EXPECT_EQ(Pixel(48, 32), 0xFF0000FFu);
}

TEST_P(HeadlessTest, ViewportAndProjectionPlaceGeometry) {
    D3DVIEWPORT9 viewport{32, 0, 32, 32, 0.0f, 1.0f};  // the top-right quarter
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    D3DXMATRIX projection;
    // With a 90 degree angle and an aspect of 1, half the view's width equals the depth.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    // At z = 10 a 90 degree view spans -10..10; this quad fills the view's left half.
    AddQuad(v, idx, -10, 10, 0, -10, 10.0f, 0xFFFFFF00);
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(36, 16), 0xFFFFFF00u);
    EXPECT_EQ(Pixel(60, 16), 0xFF000000u);
    EXPECT_EQ(Pixel(36, 48), 0xFF000000u);  // below the viewport
    EXPECT_EQ(Pixel(16, 16), 0xFF000000u);  // left of it
    // One column wider than the target, which is enough to be refused.
    D3DVIEWPORT9 tooBig{0, 0, 65, 64, 0, 1};
    EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
}

// Many textures of one size (the pool grows and uploads again), more sizes than a stage has units
// (the batch splits), and stages without textures, all in one run of draws.
TEST_P(HeadlessTest, ManyTexturesOfManySizesInOneBatch) {
    std::vector<IDirect3DTexture9*> t;
    std::vector<D3DCOLOR> colors;
    for (int i = 0; i < 20; ++i) {
        // Each texture gets its own colour, so a mix-up shows at once. At i = 19 the channels are
        // 228, 27 and 133, so none spills into the next.
        colors.push_back(0xFF000000u | static_cast<D3DCOLOR>((i * 12) << 16 | (255 - i * 12) << 8 | (i * 7)));
        // i = 12 gives size 4 again, so there are ten distinct sizes and eleven textures of 4x4.
        t.push_back(SolidTexture(colors.back(), i < 10 ? 4u : 1u << (i - 10)));  // 10 of 4x4, then 1..512
    }
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    for (int i = 0; i < 21; ++i) {
        // The 21 quads fill a grid 7 wide and 3 high from the top left, one for each texture and
        // one for the draw without any.
        const int col = i % 7, row = i / 7;
        std::vector<uint32_t> unused;
        AddQuad(v, unused, -1 + col * (2 / 7.0f), 1 - row * (2 / 7.0f), -1 + (col + 1) * (2 / 7.0f),
                1 - (row + 1) * (2 / 7.0f));
    }
    // One set of six indices serves all the quads; each draw picks its own through the base
    // vertex.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        idx.push_back(i);
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    for (int i = 0; i < 21; ++i) {
        device->SetTexture(0, i < 20 ? t[i] : nullptr);  // the last draws with the diffuse colour
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, i * 4, 0, 4, 0, 2);
    }
    device->EndScene();
    Read();
    const int cell = kWidth / 7;
    for (int i = 0; i < 21; ++i) {
        // The sample lies near the middle of a cell about 9.14 pixels wide. For i = 8 it is 64 / 7
        // + 4 = 13 both ways, in a cell that runs from 9.1 to 18.3.
        const int x = (i % 7) * kWidth / 7 + cell / 2, y = (i / 7) * kHeight / 7 + cell / 2;
        EXPECT_EQ(Pixel(x, y), i < 20 ? colors[i] : 0xFFFFFFFFu) << i;
    }
}

// GoogleTest joins tests and values at start-up, so the tests defined below this line run on each
// path too.
INSTANTIATE_TEST_SUITE_P(TexturePaths, HeadlessTest, EveryDrawPath(), DrawPathTestName);

// A texture is taken only from the device that made it: one of a recording device, or of another
// GL device (whose objects live in another context), is refused and leaves the binding as it was.
TEST_P(HeadlessTest, TexturesOfOtherDevicesAreRefused) {
    IDirect3DTexture9* ours = SolidTexture(0xFF00FF00);
    ASSERT_EQ(device->SetTexture(0, ours), D3D_OK);

    platform::RecordingDevice recording;
    IDirect3DTexture9* recorded = nullptr;
    ASSERT_EQ(recording.CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &recorded, nullptr), D3D_OK);
    // The refusal must come from checking who made the texture, as both devices hand out the same
    // interface type.
    EXPECT_EQ(device->SetTexture(0, recorded), D3DERR_INVALIDCALL);
    recorded->Release();

    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = p.BackBufferHeight = 8;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    IDirect3DDevice9* other = nullptr;
    // SetUp has already cleared the path variable, so this device takes the default path whichever
    // path is under test.
    ASSERT_EQ(
        d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &other),
        D3D_OK);
    IDirect3DTexture9* theirs = nullptr;
    ASSERT_EQ(other->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &theirs, nullptr), D3D_OK);
    EXPECT_EQ(device->SetTexture(0, theirs), D3DERR_INVALIDCALL);
    theirs->Release();
    // The second device is gone before ours draws again, so the quad below also shows that ours
    // still works after another came and went.
    other->Release();

    // Still our texture: a quad drawn with it shows its colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1);
    SetGeometry(v, idx);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), 0xFF00FF00u);
}

// Both devices check a lock's rectangle alike: inside the level and not empty, or refused; a
// rectangle inside hands out its first texel.
TEST_P(HeadlessTest, LockRectanglesAreCheckedAlikeByBothDevices) {
    platform::RecordingDevice recording;
    IDirect3DTexture9* recorded = nullptr;
    IDirect3DTexture9* ours = nullptr;
    // Level 0 is 8x4 and level 1 is 4x2, so the rectangle 0, 0, 8, 4 is valid on the first and
    // refused on the second. The last two cases have no width and a bottom above the top.
    ASSERT_EQ(recording.CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &recorded, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &ours, nullptr), D3D_OK);
    // The fixture releases this one. The recorded texture is released at the end of the test,
    // while its device still exists.
    textures.push_back(ours);
    struct Case {
        UINT level;
        RECT rect;
        bool valid;
    } cases[] = {
        {0, {0, 0, 8, 4}, true},   {0, {2, 1, 3, 2}, true},  {1, {0, 0, 4, 2}, true},  {0, {-1, 0, 2, 2}, false},
        {0, {0, -1, 2, 2}, false}, {0, {0, 0, 9, 4}, false}, {0, {0, 0, 8, 5}, false}, {1, {0, 0, 8, 4}, false},
        {0, {3, 0, 3, 2}, false},  {0, {0, 2, 2, 1}, false},
    };
    for (const Case& c : cases) {
        for (IDirect3DTexture9* texture : {recorded, ours}) {
            D3DLOCKED_RECT whole{}, part{};
            // This lock only fetches the address of the level's first texel. It is closed again
            // before the next lock, because a level cannot be locked twice at once.
            ASSERT_EQ(texture->LockRect(c.level, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
            ASSERT_EQ(texture->UnlockRect(c.level), D3D_OK);
            const HRESULT result = texture->LockRect(c.level, &part, &c.rect, D3DLOCK_READONLY);
            EXPECT_EQ(result, c.valid ? D3D_OK : D3DERR_INVALIDCALL)
                << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom;
            // A refused lock gives no pointer to compare and leaves nothing to unlock.
            if (result != D3D_OK) continue;
            // The rectangle starts at its own texel of the level.
            EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits),
                      c.rect.top * whole.Pitch + c.rect.left * 4);
            // Unlocked on each pass, since later cases lock the same level again. For the
            // rectangle 2, 1, 3, 2 and a Pitch of 32, the offset just checked is 32 + 8 = 40
            // bytes.
            texture->UnlockRect(c.level);
        }
    }
    recorded->Release();
}
