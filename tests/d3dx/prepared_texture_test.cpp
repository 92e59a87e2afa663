// Prepared textures: the caller's change to the top level, then the levels below filtered from it,
// whichever way the file is read (its body on the decode thread, or all of it at the call).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/d3dx/decode_pool.h"
#include "platform/prepared_texture.h"
#include "tests/d3dx/fake_device.h"
#include "tests/d3dx/image_fixtures.h"

namespace d3dx_test {
namespace {

// Depends on each texel's place and value, so a wrong pitch, size or order shows.
void Scramble(uint8_t* texels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* texel = texels + y * pitch + x * 4;
            for (int c = 0; c < 3; ++c)
                texel[c] = uint8_t(texel[c] * 3 + x + 2 * y + c);
            texel[3] = 255;
        }
    }
}

void Untouched(uint8_t* texels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            texels[y * pitch + x * 4 + 3] = 255;
}

class PreparedTextureTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::remove(path_.c_str());
        EXPECT_EQ(FakeTexture::live, 0);
    }

    FakeTexture* Prepared(platform::PrepareTexels prepare) {
        IDirect3DTexture9* made = nullptr;
        D3DXIMAGE_INFO info = {};
        EXPECT_EQ(platform::CreatePreparedTextureFromFile(&device_, path_.c_str(), prepare, UINT64_MAX, &info, &made),
                  D3D_OK);
        device_.CompleteDeferredFills();
        return static_cast<FakeTexture*>(made);
    }

    // What the Windows build does: the file as one filled level of a full chain, the top locked
    // and changed, the rest filtered by D3DX.
    FakeTexture* LockedAndFiltered(platform::PrepareTexels prepare) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(D3DXCreateTextureFromFileExA(&device_, path_.c_str(), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2,
                                               D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                               D3DX_FILTER_NONE, 0, nullptr, nullptr, &made),
                  D3D_OK);
        device_.CompleteDeferredFills();
        if (made == nullptr) return nullptr;
        D3DSURFACE_DESC desc;
        D3DLOCKED_RECT top;
        EXPECT_EQ(made->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(made->LockRect(0, &top, nullptr, 0), D3D_OK);
        prepare(static_cast<uint8_t*>(top.pBits), int(desc.Width), int(desc.Height), top.Pitch);
        made->UnlockRect(0);
        EXPECT_EQ(D3DXFilterTexture(made, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
        device_.CompleteDeferredFills();
        return static_cast<FakeTexture*>(made);
    }

    FakeDevice device_;
    std::string path_ = TempPath("prepared.tga");
};

TEST_F(PreparedTextureTest, LevelsAreThoseOfALockedTopLevelFilteredByD3DX) {
    TgaOptions rle;
    rle.imageType = 10;
    TgaOptions withAlpha;
    withAlpha.bits = 32;
    TgaOptions topDown;
    topDown.origin = TgaOrigin::TopLeft;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"uncompressed, body read later", EncodeTga(Quadrants(64, 32), TgaOptions{})},
        {"sides no power of two", EncodeTga(Quadrants(100, 60), TgaOptions{})},
        {"odd sides", EncodeTga(Quadrants(5, 3), topDown)},
        {"32-bit with alpha", EncodeTga(Quadrants(16, 16), withAlpha)},
        {"run-length, read whole", EncodeTga(Quadrants(48, 16), rle)},
        {"JPEG, read whole", EncodeJpeg(Quadrants(32, 24), false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path_, c.file);
        FakeTexture* prepared = Prepared(Scramble);
        FakeTexture* expected = LockedAndFiltered(Scramble);
        ASSERT_NE(prepared, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(prepared->format, D3DFMT_X8R8G8B8);
        EXPECT_EQ(prepared->pool, D3DPOOL_MANAGED);
        ASSERT_EQ(prepared->levels.size(), expected->levels.size());
        for (size_t i = 0; i < prepared->levels.size(); ++i) {
            EXPECT_EQ(prepared->levels[i].width, expected->levels[i].width);
            EXPECT_EQ(prepared->levels[i].height, expected->levels[i].height);
            EXPECT_EQ(prepared->levels[i].texels, expected->levels[i].texels) << "level " << i;
        }
        prepared->Release();
        expected->Release();
    }
}

// Holds every decode thread until released, so a test can act between a call and its decode.
class HeldDecodes {
public:
    HeldDecodes() {
        const unsigned cores = std::thread::hardware_concurrency();
        for (unsigned i = 0; i < (cores > 1 ? cores - 1 : 1); ++i) {
            // The jobs share the state: one the pool starts only after the release (it may have fewer
            // threads than jobs) must not wait on a destroyed mutex.
            platform::d3dx::DecodePool::Shared().Submit([state = state_] {
                std::unique_lock<std::mutex> lock(state->mutex);
                state->released.wait(lock, [&state] { return state->free; });
            });
        }
    }
    ~HeldDecodes() { Release(); }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->free = true;
        }
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The body is read after the call: a file replaced meanwhile by a smaller one is not decoded as the
// image its header promised (which would read past its end), and the texture comes out black.
TEST_F(PreparedTextureTest, AFileReplacedBeforeItsBodyIsReadGivesABlackTexture) {
    WriteFile(path_, EncodeTga(Quadrants(64, 64), TgaOptions{}));
    device_.deferFills = true;
    auto held = std::make_unique<HeldDecodes>();
    IDirect3DTexture9* made = nullptr;
    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(platform::CreatePreparedTextureFromFile(&device_, path_.c_str(), Untouched, UINT64_MAX, &info, &made),
              D3D_OK);
    EXPECT_EQ(info.Width, 64u);
    WriteFile(path_, EncodeTga(Quadrants(8, 8), TgaOptions{}));
    held.reset();
    device_.CompleteDeferredFills();
    auto* texture = static_cast<FakeTexture*>(made);
    ASSERT_EQ(texture->levels.size(), 7u);
    for (const FakeTexture::Level& level : texture->levels)
        for (uint32_t texel : level.texels)
            ASSERT_EQ(texel, 0xFF000000u);
    texture->Release();
}

TEST_F(PreparedTextureTest, WhatIsNoWholeImageOrTooLargeFailsAtTheCall) {
    std::vector<uint8_t> truncated = EncodeTga(Quadrants(64, 64), TgaOptions{});
    truncated.resize(truncated.size() - 1);
    WriteFile(path_, truncated);
    IDirect3DTexture9* made = nullptr;
    D3DXIMAGE_INFO info = {};
    EXPECT_EQ(platform::CreatePreparedTextureFromFile(&device_, path_.c_str(), Untouched, UINT64_MAX, &info, &made),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(platform::CreatePreparedTextureFromFile(&device_, path_.c_str(), nullptr, UINT64_MAX, &info, &made),
              D3DERR_INVALIDCALL);
    // Past the caller's budget: refused before a texture is made or the body read.
    WriteFile(path_, EncodeTga(Quadrants(64, 64), TgaOptions{}));
    EXPECT_EQ(platform::CreatePreparedTextureFromFile(&device_, path_.c_str(), Untouched, 64 * 64 - 1, &info, &made),
              E_OUTOFMEMORY);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(FakeTexture::live, 0);
    EXPECT_EQ(info.Width, 64u);
}

}  // namespace
}  // namespace d3dx_test
