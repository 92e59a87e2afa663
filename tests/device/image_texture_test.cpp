// Textures made from image files on the headless device: identical files share one decode and one
// storage below their texture objects, decoded images have a budget, and the largest image loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/d3dx/image_cache.h"
#include "platform/linux/device_extensions.h"
#include "tests/device/headless_fixture.h"

namespace {

// An uncompressed 24-bit TGA, top row first, of four quadrants: red, green / blue, white.
std::vector<uint8_t> QuadrantTga(int width, int height) {
    std::vector<uint8_t> bytes(18 + size_t(width) * height * 3);
    bytes[2] = 2;
    bytes[12] = uint8_t(width), bytes[13] = uint8_t(width >> 8);
    bytes[14] = uint8_t(height), bytes[15] = uint8_t(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;
    uint8_t* p = bytes.data() + 18;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const uint32_t c = bottom ? (right ? 0xFFFFFF : 0x0000FF) : (right ? 0x00FF00 : 0xFF0000);
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
        }
    }
    return bytes;
}

// The same picture run-length encoded: a few bytes a row, however wide.
std::vector<uint8_t> QuadrantRleTga(int width, int height) {
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 10;
    bytes[12] = uint8_t(width), bytes[13] = uint8_t(width >> 8);
    bytes[14] = uint8_t(height), bytes[15] = uint8_t(height >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;
    for (int y = 0; y < height; ++y) {
        for (int half = 0; half < 2; ++half) {
            const bool bottom = y >= height / 2;
            const uint32_t c = bottom ? (half ? 0xFFFFFF : 0x0000FF) : (half ? 0x00FF00 : 0xFF0000);
            for (int left = width / 2; left > 0; left -= 128) {
                const int run = left < 128 ? left : 128;
                bytes.insert(bytes.end(), {uint8_t(0x80 | (run - 1)), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
            }
        }
    }
    return bytes;
}

// Bytes of a square texture of `side` with every mip level, as the budget counts them.
size_t WithMips(size_t side) {
    size_t bytes = 0;
    for (; side >= 1; side /= 2)
        bytes += side * side * 4;
    return bytes;
}

class ImageTextureTest : public HeadlessTest {
protected:
    void TearDown() override {
        for (const std::string& path : paths_)
            std::remove(path.c_str());
        HeadlessTest::TearDown();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = ::testing::TempDir() + "image_texture_" + std::to_string(getpid()) + "_" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        paths_.push_back(path);
        return path;
    }

    platform::DeviceResources Resources() {
        platform::ExtensionsOf(device)->CompleteDeferredFills();
        platform::DeviceResources counts;
        EXPECT_TRUE(platform::CountDeviceResources(device, &counts));
        return counts;
    }

    // Draws the texture over the whole back buffer and reads it.
    void DrawFull(IDirect3DTexture9* texture) {
        std::vector<TestVertex> v;
        std::vector<uint32_t> idx;
        AddQuad(v, idx, -1, 1, 1, -1);
        SetGeometry(v, idx);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTexture(0, texture);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        device->EndScene();
        device->SetTexture(0, nullptr);
        Read();
    }

    void ExpectQuadrants() {
        EXPECT_EQ(Pixel(kWidth / 4, kHeight / 4), 0xFFFF0000u);
        EXPECT_EQ(Pixel(kWidth * 3 / 4, kHeight / 4), 0xFF00FF00u);
        EXPECT_EQ(Pixel(kWidth / 4, kHeight * 3 / 4), 0xFF0000FFu);
        EXPECT_EQ(Pixel(kWidth * 3 / 4, kHeight * 3 / 4), 0xFFFFFFFFu);
    }

    std::vector<std::string> paths_;
};

// 128 records naming one 2048 x 2048 image once took gigabytes: each kept its own decode.
TEST_P(ImageTextureTest, RecordsNamingOneImageShareOneDecodeAndOneStorage) {
    const std::string path = Write("shared.tga", QuadrantTga(2048, 2048));
    platform::d3dx::ImageCache& cache = platform::d3dx::ImageCache::Shared();
    const size_t chargedBefore = cache.Charged();
    const platform::DeviceResources before = Resources();
    constexpr int kRecords = 128;
    std::vector<IDirect3DTexture9*> made(kRecords, nullptr);
    for (IDirect3DTexture9*& texture : made) {
        ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), D3D_OK);
        textures.push_back(texture);
    }
    for (int i = 1; i < kRecords; ++i)
        EXPECT_NE(made[i], made[0]);  // a texture object for each record
    EXPECT_EQ(cache.Charged() - chargedBefore, WithMips(2048));
    platform::DeviceResources shared = Resources();
    EXPECT_EQ(shared.textures - before.textures, size_t(kRecords));
    EXPECT_EQ(shared.storages - before.storages, 1u);
    DrawFull(made[kRecords - 1]);
    ExpectQuadrants();

    // Written to, one texture gets storage of its own; the others keep the image.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(made[5]->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            static_cast<uint32_t*>(locked.pBits)[size_t(y) * (locked.Pitch / 4) + x] = 0xFF123456u;
    made[5]->UnlockRect(0);
    EXPECT_EQ(Resources().storages - before.storages, 2u);
    DrawFull(made[5]);
    EXPECT_EQ(Pixel(kWidth / 4, kHeight / 4), 0xFF123456u);
    DrawFull(made[6]);
    ExpectQuadrants();

    for (IDirect3DTexture9* texture : made)
        texture->Release();
    textures.clear();
    const platform::DeviceResources after = Resources();
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.storages, before.storages);
    EXPECT_EQ(after.arrays, before.arrays);
    EXPECT_EQ(cache.Charged(), chargedBefore);
}

TEST_P(ImageTextureTest, ImagesPastTheDecodedBudgetCountAsMissing) {
    platform::d3dx::ImageCache& cache = platform::d3dx::ImageCache::Shared();
    const size_t budget = cache.Budget();
    const size_t image = WithMips(64);
    cache.SetBudget(cache.Charged() + 3 * image);
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        std::vector<uint8_t> bytes = QuadrantTga(64, 64);
        bytes[18] = uint8_t(i);  // four different files
        files.push_back(Write("budget" + std::to_string(i) + ".tga", bytes));
    }
    IDirect3DTexture9* t[4] = {};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(D3DXCreateTextureFromFileA(device, files[i].c_str(), &t[i]), D3D_OK);
    // The same file again costs nothing more.
    IDirect3DTexture9* again = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, files[0].c_str(), &again), D3D_OK);
    testing::internal::CaptureStderr();
    EXPECT_LT(D3DXCreateTextureFromFileA(device, files[3].c_str(), &t[3]), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t[3], nullptr);
    EXPECT_NE(said.find(files[3]), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // Once a texture goes, its share of the budget is free again.
    t[1]->Release();
    EXPECT_EQ(D3DXCreateTextureFromFileA(device, files[3].c_str(), &t[3]), D3D_OK);
    for (IDirect3DTexture9* texture : {t[0], t[2], t[3], again})
        texture->Release();
    cache.SetBudget(budget);
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, ImageTextureTest, ::testing::Values(DrawPath::kMerged, DrawPath::kPlain),
                         DrawPathTestName);

// The largest side accepted: a texture of its own (no array shares its allocation), drawn.
class LargestImageTest : public ImageTextureTest {};

TEST_P(LargestImageTest, An8192By8192ImageLoadsAndIsDrawn) {
    const std::string path = Write("largest.tga", QuadrantRleTga(8192, 8192));
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileA(device, path.c_str(), &texture), D3D_OK);
    textures.push_back(texture);
    EXPECT_EQ(texture->GetLevelCount(), 14u);
    DrawFull(texture);
    ExpectQuadrants();
    // One side more is refused, before anything is allocated for it.
    IDirect3DTexture9* larger = nullptr;
    EXPECT_LT(D3DXCreateTextureFromFileA(device, Write("larger.tga", QuadrantRleTga(8194, 2)).c_str(), &larger), 0);
    EXPECT_EQ(larger, nullptr);
}

INSTANTIATE_TEST_SUITE_P(TexturePaths, LargestImageTest, ::testing::Values(DrawPath::kPooled, DrawPath::kPlain),
                         DrawPathTestName);

}  // namespace
