// A device that keeps textures in memory and records text runs, for tests of the D3DX functions
// that need no pixels; every other call does nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/linux/d3dx9_functions.h"
#include "platform/linux/device_extensions.h"
#include "platform/linux/null_device.h"

namespace d3dx_test {

class FakeTexture : public IDirect3DTexture9 {
public:
    // One mip level with its own size, each texel a 32-bit number.
    struct Level {
        UINT width, height;
        std::vector<uint32_t> texels;
        int locks = 0;
    };

    FakeTexture(UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool);

    ULONG WINAPI AddRef() override { return ++refs; }
    // Unlike FakeDevice, whose Release just counts down, a texture starts with one reference
    // belonging to whoever created it.
    ULONG WINAPI Release() override;
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD WINAPI GetLevelCount() override { return DWORD(levels.size()); }
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    // There are no surfaces here, so code under test has to reach the texels through LockRect.
    HRESULT WINAPI GetSurfaceLevel(UINT, IDirect3DSurface9**) override { return E_NOTIMPL; }
    HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect(UINT level) override;

    // Rows follow each other without padding: in a level 4 wide, (1, 2) is entry 2 * 4 + 1 = 9.
    // Nothing is checked, so level, x and y must be in range.
    uint32_t At(UINT level, UINT x, UINT y) const { return levels[level].texels[y * levels[level].width + x]; }

    ULONG refs = 1;
    D3DFORMAT format;
    D3DPOOL pool;
    std::vector<Level> levels;
    // Static, so it is shared by the textures of all devices, not kept per device.
    static int live;
};

struct RecordedRun {
    platform::TextDrawList list;
    std::vector<platform::TextQuad> quads;
};

// Deriving from DeviceExtensions as well is what lets a dynamic_cast from the device pointer, as
// in ExtensionsOf, find the text and deferred fill calls.
class FakeDevice : public platform::NullDevice, public platform::DeviceExtensions {
public:
    ULONG WINAPI AddRef() override { return ++refs; }
    ULONG WINAPI Release() override { return --refs; }  // lives on the test's stack

    HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture9** texture, HANDLE* sharedHandle) override;

    void DrawTextQuads(const platform::TextDrawList& list) override;
    // Just notes the key, leaving the runs and the atlas copy as they were. Repeated keys are
    // kept, in the order of the calls.
    void ForgetTextAtlas(const void* atlasKey) override { forgotten.push_back(atlasKey); }
    void DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                          std::function<void()> fill) override;
    void CompleteDeferredFills() override;

    // Starts at the one reference the test itself holds, so a test can compare it with 1 to find a
    // reference not given back.
    ULONG refs = 1;
    bool deferFills = false;
    int texturesCreated = 0;
    std::vector<std::function<void()>> pendingFills;
    std::vector<RecordedRun> runs;
    std::vector<const void*> forgotten;
    // A copy of the atlas as last drawn.
    std::vector<uint8_t> atlas;
    int atlasWidth = 0, atlasHeight = 0;
};

std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace d3dx_test
