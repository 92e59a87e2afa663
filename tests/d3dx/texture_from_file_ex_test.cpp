// D3DXCreateTextureFromFileExA as the level uses it for lightmap files: the image's own size, one
// level, into a scratch texture; and the power-of-two default, stretched like any texture file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tests/d3dx/fake_device.h"
#include "tests/d3dx/image_fixtures.h"

namespace d3dx_test {
namespace {

// Each test writes path_ itself and loads it through Load. A texture that comes back must be
// released in the test body, because TearDown expects none left alive.
class TextureFromFileExTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::remove(path_.c_str());
        EXPECT_EQ(FakeTexture::live, 0);
    }
    HRESULT Load(UINT width, UINT height, UINT levels, DWORD filter, FakeTexture** texture,
                 D3DXIMAGE_INFO* info = nullptr) {
        // A non-null marker: on failure the call must overwrite it with null, which a pointer that
        // started as null could not show.
        IDirect3DTexture9* made = reinterpret_cast<IDirect3DTexture9*>(1);
        // The one filter argument serves both for scaling the image and for making the mip levels.
        const HRESULT hr =
            D3DXCreateTextureFromFileExA(&device_, path_.c_str(), width, height, levels, 0, D3DFMT_X8R8G8B8,
                                         D3DPOOL_SCRATCH, filter, filter, 0, info, nullptr, &made);
        if (hr < 0) {
            EXPECT_EQ(made, nullptr);
        }
        *texture = static_cast<FakeTexture*>(made);
        return hr;
    }

    FakeDevice device_;
    std::string path_ = TempPath("from_file_ex.tga");
};

TEST_F(TextureFromFileExTest, TheImagesOwnSizeOneLevelNoScaling) {
    const Picture picture = Quadrants(100, 60);
    WriteFile(path_, EncodeTga(picture, TgaOptions{}));
    FakeTexture* texture = nullptr;
    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(Load(D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, D3DX_FILTER_NONE, &texture, &info), D3D_OK);
    EXPECT_EQ(info.Width, 100u);
    EXPECT_EQ(info.Height, 60u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    // Runs any fill the device has put off, so the texels below are read after it.
    device_.CompleteDeferredFills();
    ASSERT_EQ(texture->levels.size(), 1u);
    EXPECT_EQ(texture->levels[0].width, 100u);
    EXPECT_EQ(texture->levels[0].height, 60u);
    EXPECT_EQ(texture->pool, D3DPOOL_SCRATCH);
    // Both outer edges and both sides of the quadrant borders at x = 50 and y = 30, so a flip or a
    // shift by one texel would show.
    for (int y : {0, 29, 30, 59}) {
        for (int x : {0, 49, 50, 99}) {
            // X8R8G8B8 carries no alpha, so the top byte is masked off on both sides.
            EXPECT_EQ(texture->At(0, x, y) & 0xFFFFFF, picture.At(x, y) & 0xFFFFFF) << x << "," << y;
        }
    }
    texture->Release();
}

TEST_F(TextureFromFileExTest, DefaultSidesArePowersOfTwoWithAFullChain) {
    WriteFile(path_, EncodeTga(Quadrants(100, 60), TgaOptions{}));
    FakeTexture* texture = nullptr;
    ASSERT_EQ(Load(D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, &texture), D3D_OK);
    // 100x60 rounds up to 128x64, and halving the width gives 128, 64, 32, 16, 8, 4, 2, 1: eight
    // levels.
    EXPECT_EQ(texture->levels.size(), 8u);
    EXPECT_EQ(texture->levels[0].width, 128u);
    EXPECT_EQ(texture->levels[0].height, 64u);
    texture->Release();
}

TEST_F(TextureFromFileExTest, RefusesWhatItCannotDoAndWhatIsNoImage) {
    WriteFile(path_, EncodeTga(Quadrants(64, 64), TgaOptions{}));
    FakeTexture* texture = nullptr;
    EXPECT_EQ(Load(32, 32, 1, D3DX_DEFAULT, &texture), D3DERR_NOTAVAILABLE);        // shrinking
    EXPECT_EQ(Load(128, 128, 1, D3DX_FILTER_NONE, &texture), D3DERR_NOTAVAILABLE);  // growing unfiltered
    // Ten bytes are fewer than the 18 of a TGA header.
    WriteFile(path_, std::vector<uint8_t>(10, 0x7F));
    EXPECT_EQ(Load(D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DX_DEFAULT, &texture), D3DXERR_INVALIDDATA);
    // mkfifo fails when the path already exists, so the regular file has to go first. TearDown
    // removes the fifo.
    std::remove(path_.c_str());
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);  // no writer: a blocking open would never return
    EXPECT_EQ(Load(D3DX_DEFAULT, D3DX_DEFAULT, 1, D3DX_DEFAULT, &texture), D3DXERR_INVALIDDATA);
}

}  // namespace
}  // namespace d3dx_test
