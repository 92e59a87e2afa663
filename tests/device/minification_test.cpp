// Minification follows the sampler state: a linear filter blends the texels a pixel covers, where a
// point filter would pick one.
#include "tests/device/headless_fixture.h"

namespace {

using MinificationTest = HeadlessTest;

// Columns alternately black and white, 96 texels across, drawn 64 pixels wide: a 1.5:1 downscale
// whose pixel centres fall between texels.
IDirect3DTexture9* Stripes(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(96, 96, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 96; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (int x = 0; x < 96; ++x)
            row[x] = x % 2 ? 0xFFFFFFFF : 0xFF000000;
    }
    texture->UnlockRect(0);
    return texture;
}

TEST_P(MinificationTest, LinearBlendsWherePointPicks) {
    IDirect3DTexture9* stripes = Stripes(device);
    textures.push_back(stripes);
    std::vector<TestVertex> vertices;
    std::vector<uint32_t> indices;
    AddQuad(vertices, indices, -1, 1, 1, -1);
    SetGeometry(vertices, indices);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTexture(0, stripes);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    for (DWORD filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
        SCOPED_TRACE(filter == D3DTEXF_LINEAR ? "linear" : "point");
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        device->EndScene();
        Read();
        int blended = 0;
        for (int x = 0; x < kWidth; ++x) {
            const int green = (Pixel(x, kHeight / 2) >> 8) & 0xFF;
            blended += green > 20 && green < 235;
        }
        if (filter == D3DTEXF_LINEAR) {
            EXPECT_GE(blended, kWidth / 4);  // every other pixel centre falls between two texels
        } else {
            EXPECT_EQ(blended, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DrawPaths, MinificationTest,
                         ::testing::Values(DrawPath::kMerged, DrawPath::kPooled, DrawPath::kPlain),
                         [](const auto& info) { return std::string(kPathNames[static_cast<int>(info.param)]); });

}  // namespace
