// Mip levels are box averages rounded to nearest, an exact half rounding up.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx9_api.h"
#include "platform/linux/recording_device.h"

namespace {

TEST(BoxFilter, AnExactHalfRoundsUp) {
    // The halves tell this rounding from its neighbours: half to even would give 0 for 0.5 and 254
    // for 254.5, and truncation would give 1 for 1.75.
    const struct {
        uint8_t texels[4];
        uint8_t mean;
    } cases[] = {
        {{1, 2, 1, 2}, 2},            // 1.5
        {{0, 1, 0, 0}, 0},            // 0.25
        {{1, 1, 1, 2}, 1},            // 1.25
        {{2, 2, 1, 2}, 2},            // 1.75
        {{254, 255, 254, 255}, 255},  // 254.5
        {{0, 0, 1, 1}, 1},            // 0.5
    };
    platform::RecordingDevice device;
    for (const auto& c : cases) {
        IDirect3DTexture9* texture = nullptr;
        // Two levels of a 2x2 texture: level 1 is a single texel, the average of all four in level
        // 0.
        ASSERT_EQ(device.CreateTexture(2, 2, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (int i = 0; i < 4; ++i) {
            // Rows are Pitch bytes apart and texels 4 bytes, so i = 3 lies at Pitch + 4. All four
            // bytes get the same value, so each channel must reach the same mean.
            uint8_t* texel = static_cast<uint8_t*>(locked.pBits) + (i / 2) * locked.Pitch + (i % 2) * 4;
            std::memset(texel, c.texels[i], 4);
        }
        texture->UnlockRect(0);
        ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_DEFAULT), D3D_OK);
        const std::vector<uint8_t>& mean = static_cast<platform::RecordingTexture*>(texture)->Level(1);
        for (int channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(mean[channel], c.mean)
                << int(c.texels[0]) << "," << int(c.texels[1]) << "," << int(c.texels[2]) << "," << int(c.texels[3]);
        }
        texture->Release();
    }
}

}  // namespace
