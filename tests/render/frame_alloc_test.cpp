// Frames allocate nothing once running: global operator new is counted here, for this whole test
// program, while a measurement is on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/viewer_app.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/headless_device.h"
#include "render/renderer.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Every unaligned form is replaced, so blocks from any of them (the GL driver uses the nothrow
// ones) always come back to the matching free.
namespace {

void* CountedAllocation(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
    return std::malloc(size == 0 ? 1 : size);
}

void* CountedAllocationOrThrow(std::size_t size) {
    void* block = CountedAllocation(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return CountedAllocationOrThrow(size); }
void* operator new[](std::size_t size) { return CountedAllocationOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace rendertest {
namespace {

class HeadlessFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetDirect3DFactory([] { return platform::CreateHeadlessDirect3D(); });
        if (app.renderer.Initialize(nullptr, 800, 600, 20) < 0) {
            GTEST_SKIP() << "no headless device (EGL)";
        }
        app.renderer.SetTextColor(0.0f, 1.0f, 1.0f, 1.0f);
    }
    void TearDown() override {
        app.renderer.ReleaseDevice();
        platform::SetDirect3DFactory({});
    }

    ViewerApp app;
};

TEST_F(HeadlessFrameTest, EmptyFrameIsBlueUnderCyanText) {
    app.RenderFrame();
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(platform::ReadBackBuffer(app.renderer.device, pixels, width, height));
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 600);
    EXPECT_EQ(pixels[599 * 800 + 799], 0xFF0000FFu);
    EXPECT_EQ(pixels[300 * 800 + 400], 0xFF0000FFu);

    // The overlay sits in the top left: some pixel of line 1 is mostly cyan.
    int textPixels = 0;
    for (int y = 10; y < 30; ++y) {
        for (int x = 1; x < 120; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)];
            textPixels += ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40;
        }
    }
    EXPECT_GT(textPixels, 20);
    // Nothing is drawn below the fifth line.
    for (int x = 0; x < 800; x += 7) {
        EXPECT_EQ(pixels[200 * 800 + static_cast<size_t>(x)], 0xFF0000FFu) << x;
    }
}

TEST_F(HeadlessFrameTest, RunningFramesAllocateNothing) {
    // Warm-up shows every character the overlay can show, so the glyphs are cached.
    app.cameraPosition = D3DXVECTOR3(1234567.0f, -890.5f, 0.0f);
    for (int i = 0; i < 5; ++i) {
        app.framesPerSecond = 123.456789f + static_cast<float>(i);
        app.RenderFrame();
    }

    allocations = 0;
    counting = true;
    for (int i = 0; i < 100; ++i) {
        app.framesPerSecond = 700.0f + static_cast<float>(i % 97);
        app.cameraPosition.x = 12.5f + static_cast<float>(i % 13);
        app.RenderFrame();
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0) << "allocations over 100 frames";
}

}  // namespace
}  // namespace rendertest
