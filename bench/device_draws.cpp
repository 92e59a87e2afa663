// Draw-call cost of the headless GL device at 800x600: a level-like frame of many small textured,
// lightmapped faces (two stages, trilinear filtering, depth test, back-face culling), with texture
// changes between draws, timed to the end of rasterisation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "bsp/bsp_level.h"
#include "platform/linux/device_extensions.h"
#include "tests/support/device_setup.h"
#include "tests/support/headless_scene.h"

#include "platform/d3dx9_api.h"
#include "platform/linux/headless_device.h"

namespace {

struct Vertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr int kWidth = 800, kHeight = 600;

struct Scene {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    std::vector<IDirect3DTexture9*> surfaces, lightmaps;
    int faces = 0;

    IDirect3DTexture9* Checker(UINT size, uint32_t a, uint32_t b) {
        IDirect3DTexture9* t = nullptr;
        D3DXCreateTexture(device, size, size, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t);
        D3DLOCKED_RECT r{};
        t->LockRect(0, &r, nullptr, 0);
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x) {
                const uint32_t c = ((x / 8 + y / 8) & 1) ? a : b;
                std::memcpy(static_cast<uint8_t*>(r.pBits) + y * r.Pitch + x * 4, &c, 4);
            }
        t->UnlockRect(0);
        D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_LINEAR);
        return t;
    }

    bool Build(int faceCount) {
        faces = faceCount;
        d3d = platform::CreateHeadlessDirect3D();
        if (!d3d) return false;
        device = devicesetup::CreateViewerDevice(d3d, kWidth, kHeight);
        if (device == nullptr) return false;
        devicesetup::SetViewerFixedState(device, kWidth, kHeight);

        for (int i = 0; i < 40; ++i)
            surfaces.push_back(Checker(128, 0xFF806040 + i * 0x10203, 0xFFC0C0C0));
        for (int i = 0; i < 12; ++i)
            lightmaps.push_back(Checker(128, 0xFFFFFFFF, 0xFF808080 + i * 0x30201));

        // Faces of 10..40 pixels scattered over the view at depths 50..1000, covering the screen
        // about 2.5 times over like a level's visible set; clockwise on screen so they are kept.
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        const float yScale = 2.4142135f, xScale = yScale * kHeight / kWidth;
        for (int f = 0; f < faces; ++f) {
            const float z = 50.0f + 950.0f * unit(random);
            const float px = unit(random) * kWidth, py = unit(random) * kHeight;
            const float size = 10.0f + 30.0f * unit(random);
            auto toWorld = [&](float sx, float sy, float& wx, float& wy) {
                wx = (sx / kWidth * 2 - 1) * z / xScale;
                wy = (1 - sy / kHeight * 2) * z / yScale;
            };
            float x0, y0, x1, y1;
            toWorld(px, py, x0, y0);
            toWorld(px + size, py + size, x1, y1);
            const Vertex quad[4] = {{x0, y0, z, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0},
                                    {x1, y0, z, 0, 0, -1, 0xFFFFFFFF, 1, 0, 0.1f, 0},
                                    {x1, y1, z, 0, 0, -1, 0xFFFFFFFF, 1, 1, 0.1f, 0.1f},
                                    {x0, y1, z, 0, 0, -1, 0xFFFFFFFF, 0, 1, 0, 0.1f}};
            vertices.insert(vertices.end(), quad, quad + 4);
            for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
                indices.push_back(i);  // relative to the face
        }
        const UINT vbytes = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        const UINT ibytes = static_cast<UINT>(indices.size() * 4);
        void* data = nullptr;
        device->CreateVertexBuffer(vbytes, 0, kFvf, D3DPOOL_DEFAULT, &vb, nullptr);
        vb->Lock(0, vbytes, &data, 0);
        std::memcpy(data, vertices.data(), vbytes);
        vb->Unlock();
        device->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib, nullptr);
        ib->Lock(0, ibytes, &data, 0);
        std::memcpy(data, indices.data(), ibytes);
        ib->Unlock();
        return true;
    }

    // One frame as the viewer draws it; the surface texture changes every `run` faces.
    void Frame(int run, bool finish) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        devicesetup::SetLevelStages(device);
        device->SetFVF(kFvf);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetIndices(ib);
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        int lastTexture = -1, lastLightmap = -1;
        for (int f = 0; f < faces; ++f) {
            const int texture = (f / run) % static_cast<int>(surfaces.size());
            const int lightmap = (f / (run * 3)) % static_cast<int>(lightmaps.size());
            if (texture != lastTexture) {
                device->SetTexture(0, surfaces[static_cast<size_t>(texture)]);
                lastTexture = texture;
            }
            if (lightmap != lastLightmap) {
                device->SetTexture(1, lightmaps[static_cast<size_t>(lightmap)]);
                lastLightmap = lightmap;
            }
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, f * 4, 0, 4, f * 6, 2);
        }
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        if (finish) platform::WaitForDevice(device);
    }

    ~Scene() {
        for (auto* t : surfaces)
            t->Release();
        for (auto* t : lightmaps)
            t->Release();
        if (vb) vb->Release();
        if (ib) ib->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
    }
};

// Args: faces, faces per texture run, 1 to time until the GL has finished (else submission only).
void BM_Frame(benchmark::State& state) {
    Scene scene;
    if (!scene.Build(static_cast<int>(state.range(0)))) {
        state.SkipWithError("no headless device");
        return;
    }
    const int run = static_cast<int>(state.range(1));
    const bool finish = state.range(2) != 0;
    scene.Frame(run, true);  // warm-up: shader variants, uploads
    for (auto _ : state)
        scene.Frame(run, finish);
    platform::WaitForDevice(scene.device);
    state.counters["draws"] = static_cast<double>(scene.faces);
    state.counters["draws/s"] =
        benchmark::Counter(static_cast<double>(scene.faces) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Frame)
    ->ArgNames({"faces", "run", "finish"})
    ->Args({5000, 1, 1})
    ->Args({5000, 4, 1})
    ->Args({3300, 4, 1})
    ->Args({3300, 4, 0})
    ->Args({3300, 1, 1})
    ->Args({3300, 100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The real level, frames back to back as the viewer's loop draws them: Present hands the frame to
// the rasteriser and the next frame's draws overlap it; one wait at the end.
std::string Oasago2() { return BenchDataFolder(); }

// oasago2 on the scene's device with its textures in place; null, the benchmark skipped, without
// the data, a device or the level.
std::unique_ptr<BspLevel> Oasago2Level(benchmark::State& state, bsptest::HeadlessScene& scene) {
    const std::string data = Oasago2();
    if (data.empty()) {
        state.SkipWithError("OpenArena data not installed");
        return nullptr;
    }
    if (!scene.Create(kWidth, kHeight)) {
        state.SkipWithError("no headless device");
        return nullptr;
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(data);
    auto level = std::make_unique<BspLevel>();
    level->SetDevice(scene.device);
    const bool loaded = level->Load((data + "/maps/oasago2.bsp").c_str());
    std::filesystem::current_path(previous);
    if (!loaded) {
        state.SkipWithError("level failed to load");
        return nullptr;
    }
    platform::ExtensionsOf(scene.device)->CompleteDeferredFills();
    return level;
}

void BM_LevelFrames(benchmark::State& state) {
    bsptest::HeadlessScene scene;
    auto level = Oasago2Level(state, scene);
    if (!level) return;
    const D3DXVECTOR3 pose(1828, 808, 88), look(-1, 0, 0);
    scene.LookFrom(pose, look);
    const bool finish = state.range(0) != 0;
    for (auto _ : state) {
        scene.Present(*level, pose);
        if (finish) platform::WaitForDevice(scene.device);
    }
    platform::WaitForDevice(scene.device);
    level.reset();
}
BENCHMARK(BM_LevelFrames)->ArgName("finish")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The device's own cost per draw on the main thread: only the level's Render is timed (the draw
// calls, their texture changes and the device's rejection and gathering of them); the flush at
// EndScene and the rasterising are left out. Poses: 0 the viewer's opening pose, still (most draws
// rejected, the rest merged); 1 the same, turning a little every frame, so every frame is a new
// view; 2 far outside the level, still (every draw rejected).
void BM_LevelDrawCalls(benchmark::State& state) {
    bsptest::HeadlessScene scene;
    auto level = Oasago2Level(state, scene);
    if (!level) return;
    const int pose = static_cast<int>(state.range(0));
    const D3DXVECTOR3 position = pose == 2 ? D3DXVECTOR3(1000000, 0, 0) : D3DXVECTOR3(50, 60, 60);
    scene.LookFrom(position, D3DXVECTOR3(-1, 0, 0));
    int frames = 0;
    // Timed by hand: pausing the benchmark's timers reads the process's CPU time, which costs more
    // than the draws of a frame with many threads.
    auto frame = [&](benchmark::State* timed) {
        if (pose == 1) {
            const float turn = 0.01f * static_cast<float>(frames % 2 ? 1 : -1);
            scene.LookFrom(position, D3DXVECTOR3(-std::cos(turn), std::sin(turn), 0));
        }
        ++frames;
        scene.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        scene.device->BeginScene();
        const auto start = std::chrono::steady_clock::now();
        level->Render(position);
        const auto end = std::chrono::steady_clock::now();
        if (timed) timed->SetIterationTime(std::chrono::duration<double>(end - start).count());
        scene.device->EndScene();
        scene.device->Present(nullptr, nullptr, nullptr, nullptr);
        platform::WaitForDevice(scene.device);
    };
    frame(nullptr);  // shader variants, the draws' boxes
    for (auto _ : state)
        frame(&state);
    level.reset();
}
BENCHMARK(BM_LevelDrawCalls)->ArgName("pose")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
