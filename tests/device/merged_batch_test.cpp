// Batches of indexed draws against the same draws issued one by one: merging must not change a pixel.
#include "tests/device/headless_fixture.h"

namespace {

struct BatchDraw {
    INT base;
    UINT startIndex;
    int surface;   // texture of stage 0
    int lightmap;  // texture of stage 1, -1 for none
};

// Pixels that differ between two pictures of one size.
int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    int differing = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}

class MergedBatchTest : public HeadlessTest {
protected:
    // Quads overlapping in depth, drawn with 16-bit indices relative to each quad's first vertex.
    void BuildScene() {
        const D3DCOLOR surfaces[3] = {0xFFFF4020, 0xFF20C040, 0xFF4060FF};
        const UINT sizes[3] = {4, 8, 16};  // three pools
        for (int i = 0; i < 3; ++i)
            surface[i] = SolidTexture(surfaces[i], sizes[i]);
        lightmap[0] = SolidTexture(0xFF808080);
        lightmap[1] = SolidTexture(0xFFFFFF40);
        std::vector<TestVertex> v;
        std::vector<uint32_t> unused;
        for (int i = 0; i < kQuads; ++i) {
            const float x0 = -1 + i * 0.25f, y0 = 1 - i * 0.2f;
            AddQuad(v, unused, x0, y0, x0 + 0.75f, y0 - 0.9f, 0.9f - i * 0.07f);
        }
        SetGeometry(v, {0, 1, 2});  // replaced by 16-bit indices below
        ib->Release();
        ib = nullptr;
        std::vector<uint16_t> local;
        for (int i = 0; i < kQuads; ++i)
            local.insert(local.end(), {0, 1, 2, 0, 2, 3});
        const UINT bytes = static_cast<UINT>(local.size() * 2);
        ASSERT_EQ(device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, local.data(), bytes);
        ib->Unlock();
        device->SetIndices(ib);
        UseTwoStages();
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }

    // Draws the list; `separately` puts a state change between draws so each is a batch of one.
    std::vector<uint32_t> Render(const std::vector<BatchDraw>& draws, bool separately) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        DWORD factor = 0;
        for (const BatchDraw& d : draws) {
            device->SetTexture(0, surface[d.surface]);
            device->SetTexture(1, d.lightmap >= 0 ? lightmap[d.lightmap] : nullptr);
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, d.base, 0, 4, d.startIndex, 2), D3D_OK);
            if (separately) device->SetRenderState(D3DRS_TEXTUREFACTOR, ++factor);
        }
        device->EndScene();
        Read();
        return pixels;
    }

    static constexpr int kQuads = 8;
    IDirect3DTexture9* surface[3] = {};
    IDirect3DTexture9* lightmap[2] = {};
};

TEST_P(MergedBatchTest, BatchDrawsWhatSeparateDrawsDraw) {
    BuildScene();
    std::vector<BatchDraw> draws;
    for (int i = 0; i < kQuads; ++i)
        draws.push_back({i * 4, static_cast<UINT>(((i * 5) % kQuads) * 6), i % 3, i % 3 == 2 ? -1 : i & 1});
    // The same vertices again under other textures, later in the batch: with the default depth
    // test (less or equal) the later draw shows.
    draws.push_back({8, 0, 0, 1});
    draws.push_back({20, 6, 2, 0});
    const std::vector<uint32_t> batched = Render(draws, false);
    const std::vector<uint32_t> separate = Render(draws, true);
    ASSERT_EQ(batched.size(), separate.size());
    EXPECT_EQ(Differing(batched, separate), 0);
    // Where quad 2 (vertices 8..11) is in front it shows its last draw: surface 0 times lightmap 1.
    EXPECT_TRUE(ColorNear(batched[16 * kWidth + 19], 0xFFFF4008));
}

// A scene that rereads its buffers many times over (72,000 indices of 48, on 32 vertices) goes past
// the merge budget; the draws past it are drawn unmerged, and the picture is the same.
TEST_P(MergedBatchTest, DrawsPastTheSceneMergeBudgetDrawTheSame) {
    BuildScene();
    std::vector<BatchDraw> draws;
    for (int repeat = 0; repeat < 1500; ++repeat)
        for (int i = 0; i < kQuads; ++i)
            draws.push_back({i * 4, static_cast<UINT>(((i * 3) % kQuads) * 6), (i + repeat) % 3, (i + repeat) & 1});
    const std::vector<uint32_t> batched = Render(draws, false);
    const std::vector<uint32_t> separate = Render(draws, true);
    ASSERT_EQ(batched.size(), separate.size());
    EXPECT_EQ(Differing(batched, separate), 0);
}

// Runs of the same draw (the merged path draws each run once) between draws that differ in range or
// textures: the picture is that of every draw on its own.
TEST_P(MergedBatchTest, RepeatedDrawsDrawTheSame) {
    BuildScene();
    std::vector<BatchDraw> draws;
    for (int run = 0; run < 6; ++run) {
        const BatchDraw draw{(run % 4) * 4, static_cast<UINT>((run % 3) * 6), run % 3, run & 1};
        for (int repeat = 0; repeat < 50; ++repeat)
            draws.push_back(draw);
        draws.push_back({8, 0, (run + 1) % 3, -1});  // the same range under other textures
        draws.push_back(draw);
    }
    const std::vector<uint32_t> batched = Render(draws, false);
    const std::vector<uint32_t> separate = Render(draws, true);
    EXPECT_EQ(Differing(batched, separate), 0);
}

TEST_P(MergedBatchTest, IndexPastTheVertexBufferLosesOnlyThatDraw) {
    BuildScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, surface[1]);
    device->SetTexture(1, nullptr);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    // The range check passes (two vertices from the last two), but the indices reach two past the end.
    const HRESULT past = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kQuads * 4 - 2, 0, 2, 0, 2);
    if (GetParam() == DrawPath::kMerged) {
        EXPECT_EQ(past, D3DERR_INVALIDCALL);
    }
    device->EndScene();
    Read();
    EXPECT_TRUE(ColorNear(Pixel(8, 8), 0xFF20C040));
}

// Draws a batch cannot hold (a strip, a draw without indices) come between batched ones, each with
// its own texture.
TEST_P(MergedBatchTest, StripsAndUnindexedDrawsBetweenBatchedDraws) {
    const D3DCOLOR colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    IDirect3DTexture9* t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = SolidTexture(colors[i], 4u << (i & 1));
    std::vector<TestVertex> v;
    std::vector<uint32_t> idx, unused;
    for (int i = 0; i < 4; ++i)
        AddQuad(v, unused, -1 + i * 0.5f, 1, -0.5f + i * 0.5f, -1);
    idx.insert(idx.end(), {0, 1, 2, 0, 2, 3});        // quad 0, a list
    idx.insert(idx.end(), {4, 5, 7, 6});              // quad 1, a strip
    idx.insert(idx.end(), {12, 13, 14, 12, 14, 15});  // quad 3, a list
    for (uint32_t corner : {8u, 9u, 10u, 8u, 10u, 11u})
        v.push_back(v[corner]);  // quad 2 without indices
    SetGeometry(v, idx);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    device->SetTexture(0, t[0]);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    device->SetTexture(0, t[1]);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 4, 6, 2), D3D_OK);
    device->SetTexture(0, t[2]);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 16, 2), D3D_OK);
    device->SetTexture(0, t[3]);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 12, 4, 10, 2), D3D_OK);
    device->EndScene();
    Read();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel(i * 16 + 8, 32), colors[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, MergedBatchTest, EveryDrawPath(), DrawPathTestName);

}  // namespace
