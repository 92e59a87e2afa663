/*
 * Checks what the device offers beyond Direct3D 9 through ExtensionsOf, namely text quads and
 * deferred texture fills, and then how long resources live. Text is drawn from a coverage atlas in
 * pixel coordinates between ordinary draws, and must neither obey their transforms nor disturb
 * their state. A deferred fill is a pair of callbacks tied to a texture, run on first use or cut
 * short by its release. The tests use the HeadlessTest fixture and its parameters, and read pixels
 * only after EndScene and Read.
 */
#include "platform/linux/device_extensions.h"
#include "tests/device/headless_fixture.h"

namespace {

// One byte of coverage per texel, 16 x 16, split into a full left half and a half-covered right
// half, so a quad's texel range alone decides how strongly it is drawn.
struct Atlas {
    std::vector<uint8_t> coverage = std::vector<uint8_t>(16 * 16, 0);
    Atlas() {
        // Texels 0..7 full coverage, 8..15 half.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                coverage[y * 16 + x] = x < 8 ? 255 : 128;
    }
};

}  // namespace

TEST_P(HeadlessTest, TextQuadsAreClippedAndIgnoreTransformsAndFillMode) {
    Atlas atlas;
    // The first four numbers are target pixels and the last four atlas texels, with right and
    // bottom exclusive. The first quad stretches 8 texels over 20 pixels.
    platform::TextQuad quads[] = {
        {10, 10, 30, 30, 0, 0, 8, 8},   // full coverage
        {10, 40, 30, 50, 8, 0, 16, 8},  // half coverage
    };
    // The clip rectangle ends at column 20, so both quads lose their right half. The list points
    // at the atlas and the quads, which therefore have to live until the draw.
    platform::TextDrawList list{&atlas, atlas.coverage.data(), 16, 16, 1, quads, 2, 0xFF00FFFF, RECT{0, 0, 20, 64}};
    // None of these may change where text lands or how it is filled.
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    D3DVIEWPORT9 viewport{32, 32, 32, 32, 0, 1};
    device->SetViewport(&viewport);
    D3DXMATRIX scale(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    device->SetTransform(D3DTS_PROJECTION, &scale);

    // Clear is limited to the viewport, so the full target is restored for it and the small
    // viewport is set again before the text.
    viewport = D3DVIEWPORT9{0, 0, 64, 64, 0, 1};
    device->SetViewport(&viewport);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Both quads lie wholly outside this viewport, so text that obeyed it would not appear at all.
    viewport = D3DVIEWPORT9{32, 32, 32, 32, 0, 1};
    device->SetViewport(&viewport);
    device->BeginScene();
    platform::ExtensionsOf(device)->DrawTextQuads(list);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(10, 10), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(19, 29), 0xFF00FFFFu);
    EXPECT_EQ(Pixel(15, 20), 0xFF00FFFFu);  // filled, not outlined
    EXPECT_EQ(Pixel(20, 20), 0xFF000000u);  // clipped by the rectangle
    EXPECT_EQ(Pixel(9, 20), 0xFF000000u);
    EXPECT_EQ(Pixel(15, 30), 0xFF000000u);
    // Coverage 128 of 255 over black halves the green and blue of 0xFF00FFFF to about 0x80.
    EXPECT_TRUE(ColorNear(Pixel(15, 45), 0xFF008080u, 2));  // half coverage over black
}

TEST_P(HeadlessTest, TextLeavesTheDrawStateIntact) {
    Atlas atlas;
    platform::TextQuad quad{0, 0, 8, 8, 0, 0, 8, 8};
    platform::TextDrawList list{&atlas, atlas.coverage.data(), 16, 16, 1, &quad, 1, 0xFFFFFFFF, RECT{0, 0, 64, 64}};
    IDirect3DTexture9* red = SolidTexture(0xFFFF0000);
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    // Covers the top right quarter, away from the text in the top left corner, so each can be
    // checked alone.
    AddQuad(v, idx, 0, 1, 1, 0);
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, red);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    platform::ExtensionsOf(device)->DrawTextQuads(list);
    // The same quad again: depth test LESSEQUAL passes at equal depth, texture still bound.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(48, 16), 0xFFFF0000u);
}

TEST_P(HeadlessTest, DeferredFillRunsBeforeFirstUse) {
    IDirect3DTexture9* texture = SolidTexture(0xFFFF0000);
    // Both callbacks capture these by reference and may run much later, so the counters must
    // outlive any pending fill.
    int waits = 0, fills = 0;
    platform::ExtensionsOf(device)->DeferTextureFill(
        texture, [&] { ++waits; },
        [&] {
            ++fills;
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
            for (int i = 0; i < 16; ++i)
                static_cast<uint32_t*>(locked.pBits)[i] = 0xFF00FF00;
            texture->UnlockRect(0);
        });
    EXPECT_EQ(fills, 0);
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx;
    AddQuad(v, idx, -1, 1, 1, -1);
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTexture(0, texture);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    // Checked before EndScene: the fill has to be done by the time the draw returns, not when the
    // scene ends.
    EXPECT_EQ(fills, 1);
    device->EndScene();
    Read();
    EXPECT_EQ(Pixel(32, 32), 0xFF00FF00u);
    EXPECT_EQ(waits, 1);

    // Released while pending: waited for, never filled.
    IDirect3DTexture9* other = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &other, nullptr);
    platform::ExtensionsOf(device)->DeferTextureFill(
        other, [&] { ++waits; }, [&] { ++fills; });
    // The release calls the wait callback, taking waits from 1 to 2, so work still writing for
    // this texture can end first. The fill is dropped, and completing all fills afterwards finds
    // nothing of it left to run.
    other->Release();
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(fills, 1);
    platform::ExtensionsOf(device)->CompleteDeferredFills();
    EXPECT_EQ(fills, 1);
}

TEST_P(HeadlessTest, ResourcesOutliveTheDeviceReference) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // 8, 4, 2 and 1 make four levels, numbered 0 to 3; level 2 is 2 x 2 and level 4 is refused.
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(2, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(texture->GetLevelDesc(4, &desc), D3DERR_INVALIDCALL);
    // The device reference goes first; the texture keeps the device alive until it goes too.
    EXPECT_EQ(device->Release(), 0u);
    // The test's reference is gone, so the fixture's pointer must not be used again.
    device = nullptr;
    EXPECT_EQ(texture->Release(), 0u);
}
