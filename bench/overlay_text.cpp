// One frame's overlay: the five DrawTextA lines of the viewer, on the headless device at 800x600.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench/headless_bench_device.h"
#include "platform/d3dx9_api.h"
#include "platform/linux/headless_device.h"

namespace {

const char kMoveHelp[] = "[\xc0\xcc\xb5\xbf] W/A/S/D [Roll] Q/E [\xa1\xe8\xa1\xe9] R/F";
const char kTurnHelp[] = "[\xc8\xb8\xc0\xfc] \xb8\xb6\xbf\xec\xbd\xba R \xb9\xf6\xc6\xb0";

struct Overlay {
    HeadlessBenchDevice headless;
    IDirect3DDevice9* device = headless.device;
    ID3DXFont* font = nullptr;

    Overlay() {
        if (!device) return;
        D3DXCreateFontA(device, 20, 0, FW_BOLD, 1, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, "Arial", &font);
    }
    ~Overlay() {
        if (font) font->Release();
    }

    // As the renderer draws a line: the rectangle's right edge is the byte count times the height.
    void Line(const char* text, int y) {
        RECT rect = {1, y, LONG(std::strlen(text)) * 20, y + 20};
        font->DrawTextA(nullptr, text, -1, &rect, 0, 0xFF00FFFF);
    }

    void DrawFrame(bool withText, unsigned frame) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        if (withText) {
            char line[128];
            std::snprintf(line, sizeof line, "FPS: %f", 700.0 + frame % 97);
            Line(line, 10);
            std::snprintf(line, sizeof line, "[CAMERA]X:%f, Y:%f, Z:%f", 12.5 + frame % 13, -340.25, 96.0);
            Line(line, 30);
            Line(kMoveHelp, 50);
            Line(kTurnHelp, 70);
            Line("[WIRE/SOLID] SPACE BAR", 90);
        }
        device->EndScene();
        platform::WaitForDevice(device);
    }
};

Overlay& Shared() {
    static Overlay overlay;
    return overlay;
}

void Frame(benchmark::State& state, bool withText) {
    Overlay& overlay = Shared();
    if (!overlay.font) {
        state.SkipWithError("no headless device or font");
        return;
    }
    unsigned frame = 0;
    overlay.DrawFrame(withText, frame);  // glyphs rasterised once, before timing
    for (auto _ : state)
        overlay.DrawFrame(withText, ++frame);
}

// The clear and the wait alone, to subtract from the frame with text.
void BM_EmptyFrame(benchmark::State& state) { Frame(state, false); }
void BM_OverlayFrame(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
