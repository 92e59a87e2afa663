// The overlay draws its five lines every frame: once its glyphs are in the atlas, a frame of text
// must not touch the heap.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/linux/d3dx/d3dx_font.h"

namespace {

// Opens the count for the measured frames alone: operator new is replaced for the whole program,
// so the test framework's allocations would be counted too. Atomic because any thread may
// allocate.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

}  // namespace

// Every replaceable form the code under test may use, so that all of them pair with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // Relaxed order is enough, as no other data is published through these two values.
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which the throwing form would take for exhausted memory.
    return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size) {
    // The other forms end in the nothrow one, so an allocation is counted once whichever form was
    // called.
    if (void* p = operator new(size, std::nothrow)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace d3dx_test {
namespace {

// Adds up quad counts and stores nothing; a recorder that copied the quads, as FakeDevice does,
// would allocate and spoil the count.
class QuietExtensions : public platform::DeviceExtensions {
public:
    void DrawTextQuads(const platform::TextDrawList& list) override { quads += list.quadCount; }
    void ForgetTextAtlas(const void*) override {}
    size_t quads = 0;
};

const char kMoveHelp[] = "[\xc0\xcc\xb5\xbf] W/A/S/D [Roll] Q/E [\xa1\xe8\xa1\xe9] R/F";
const char kTurnHelp[] = "[\xc8\xb8\xc0\xfc] \xb8\xb6\xbf\xec\xbd\xba R \xb9\xf6\xc6\xb0";

// The numbers change with the frame, so the text differs each time: the first line reads
// 123.456789 for frame 1 and 246.913578 for frame 2.
void DrawOverlay(ID3DXFont* font, unsigned frame) {
    char line[128];
    const auto draw = [&](const char* text, int y) {
        RECT rect = {1, y, 800, y + 20};
        font->DrawTextA(nullptr, text, -1, &rect, 0, 0xFF00FFFF);
    };
    std::snprintf(line, sizeof line, "FPS: %f", 123.456789 * frame);
    draw(line, 10);
    std::snprintf(line, sizeof line, "[CAMERA]X:%f, Y:%f, Z:%f", -1.5 * frame, 2.25 * frame, 1000.0 / (frame + 1));
    draw(line, 30);
    draw(kMoveHelp, 50);
    draw(kTurnHelp, 70);
    draw("[WIRE/SOLID] SPACE BAR", 90);
}

TEST(FontAllocationTest, AWarmedUpOverlayFrameAllocatesNothing) {
    QuietExtensions extensions;
    ID3DXFont* font = nullptr;
    ASSERT_EQ(platform::d3dx::CreateFreeTypeFont(nullptr, &extensions, 20, FW_BOLD, FALSE, "Arial", &font), D3D_OK);
    RECT rect = {0, 0, 800, 20};
    // Warms up the ten digits, the point and the minus sign, whatever later frames print; the
    // overlay call after it brings in the remaining characters.
    font->DrawTextA(nullptr, "0123456789.-", -1, &rect, 0, 0xFF00FFFF);
    DrawOverlay(font, 1);

    // Reset before the gate opens, and the gate closes before the checks, whose own work may
    // allocate.
    allocations = 0;
    counting = true;
    for (unsigned frame = 2; frame < 50; ++frame)
        DrawOverlay(font, frame);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    // A font that drew nothing would also allocate nothing, so the zero above counts only together
    // with this.
    EXPECT_GT(extensions.quads, 0u);
    font->Release();
}

}  // namespace
}  // namespace d3dx_test
