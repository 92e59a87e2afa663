/*
 * Backs the fake device with plain memory: CreateTexture allocates a texture whose mip chain lives
 * in vectors, and locking a level hands out a pointer straight into them. Text runs are copied as
 * they arrive, so a test can read the quads after the caller's buffer is gone. Texture fills run
 * at once or wait for CompleteDeferredFills, depending on deferFills.
 */
#include "tests/d3dx/fake_device.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace d3dx_test {

int FakeTexture::live = 0;

FakeTexture::FakeTexture(UINT width, UINT height, UINT levelCount, D3DFORMAT format_, D3DPOOL pool_)
    : format(format_), pool(pool_) {
    for (UINT i = 0; i < levelCount; ++i) {
        // The starting pattern is not zero, so a level that nobody filled cannot pass for black.
        levels.push_back(Level{width, height, std::vector<uint32_t>(size_t(width) * height, 0xDEADBEEFu)});
        // The sides halve separately and stop at 1: 5x3 gives 2x1, then 1x1.
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    ++live;
}

ULONG FakeTexture::Release() {
    // Copied to a local because refs is gone once the object has deleted itself.
    const ULONG left = --refs;
    if (left == 0) {
        --live;
        delete this;
    }
    return left;
}

HRESULT FakeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = format;
    desc->Pool = pool;
    desc->Width = levels[level].width;
    desc->Height = levels[level].height;
    return D3D_OK;
}

HRESULT FakeTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) {
    if (level >= levels.size()) return D3DERR_INVALIDCALL;
    ++levels[level].locks;
    locked->pBits = levels[level].texels.data();
    locked->Pitch = INT(levels[level].width * 4);
    return D3D_OK;
}

HRESULT FakeTexture::UnlockRect(UINT level) { return level < levels.size() ? D3D_OK : D3DERR_INVALIDCALL; }

HRESULT FakeDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE*) {
    if (!texture || width == 0 || height == 0 || levels == 0) return D3DERR_INVALIDCALL;
    *texture = new FakeTexture(width, height, levels, format, pool);
    ++texturesCreated;
    return D3D_OK;
}

void FakeDevice::DrawTextQuads(const platform::TextDrawList& list) {
    // The run owns its quads; the borrowed pointer is cleared below so that no test follows it
    // after the call.
    RecordedRun run{list, std::vector<platform::TextQuad>(list.quads, list.quads + list.quadCount)};
    run.list.quads = nullptr;
    runs.push_back(std::move(run));
    atlas.assign(list.atlas, list.atlas + size_t(list.atlasWidth) * size_t(list.atlasHeight));
    atlasWidth = list.atlasWidth;
    atlasHeight = list.atlasHeight;
}

void FakeDevice::DeferTextureFill(IDirect3DTexture9*, std::function<void()> waitReady, std::function<void()> fill) {
    if (!deferFills) {
        waitReady();
        fill();
        return;
    }
    // Both callables are captured by value, since the parameters die with this call.
    pendingFills.push_back([waitReady, fill] {
        waitReady();
        fill();
    });
}

void FakeDevice::CompleteDeferredFills() {
    // A fill must not defer another one from here: growing the vector would invalidate the loop.
    for (auto& f : pendingFills)
        f();
    pendingFills.clear();
}

std::string TempPath(const std::string& name) {
    // The process id keeps test programs running side by side from sharing a file.
    return "/tmp/bspview_d3dx_test_" + std::to_string(getpid()) + "_" + name;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace d3dx_test
