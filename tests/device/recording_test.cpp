/*
 * Drives a Direct3D 9 device that needs no graphics hardware: calls made through the usual
 * interfaces are written as text into `calls`, while state, buffer contents and reference counts
 * are kept in memory. Tests make a fresh device, issue calls, then compare the whole log in order
 * or read the results back through `State()`, `Texture(n)`, `VertexBuffer(n)` and `LiveObjects()`.
 * Switches in `faults` make chosen calls fail, so error paths can be reached on demand. The last
 * test covers the object that creates such devices and the factory that makes `Direct3DCreate9`
 * return it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx9_api.h"
#include "platform/linux/d3d9_factory.h"
#include "platform/linux/recording_device.h"
#include "tests/support/call_text.h"

using platform::RecordingDevice;
using platform::RecordingDirect3D;

TEST(RecordingDevice, LogsCallsInCompactText) {
    RecordingDevice device;
    D3DVIEWPORT9 viewport{0, 0, 800, 600, 0.0f, 1.0f};
    device.SetViewport(&viewport);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device.LightEnable(0, FALSE);
    device.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    D3DMATERIAL9 material{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, 8.0f};
    device.SetMaterial(&material);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device.SetTransform(D3DTS_VIEW, &identity);
    device.SetTexture(1, nullptr);
    device.Present(nullptr, nullptr, nullptr, nullptr);

    // The vectors must match in length, order and spelling, so changing the log format breaks
    // these strings. Enums and flags print in decimal (D3DCLEAR_TARGET 1 | D3DCLEAR_ZBUFFER 2
    // gives 3), colours in hex, whole floats without a decimal point, and null pointers as "null".
    const std::vector<std::string> expected = {
        "SetViewport({0,0,800,600,0,1})",
        "SetRenderState(22,2)",
        "LightEnable(0,0)",
        "Clear(0,null,3,0xFF0000FF,1,0)",
        "SetMaterial({1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,8})",
        "SetTransform(2,{1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1})",
        "SetTexture(1,null)",
        "Present(null,null,null,null)",
    };
    EXPECT_EQ(device.calls, expected);
    device.ClearCalls();
    EXPECT_TRUE(device.calls.empty());
}

// The first reads come before any Set call, so they can only see what the constructor put there.
TEST(RecordingDevice, StateStartsAtDirect3DDefaultsAndReadsBack) {
    RecordingDevice device;
    DWORD value = 0;
    device.GetRenderState(D3DRS_FILLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DFILL_SOLID));
    device.GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));
    device.GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));  // auto depth buffer by default
    // Stage 0 modulates and stage 1 is disabled, so a new device has just one active texture
    // stage.
    EXPECT_EQ(device.State().stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(device.State().stageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(device.State().samplerStates[0][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_POINT));

    device.SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    device.GetRenderState(D3DRS_FILLMODE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DFILL_WIREFRAME));

    // Sixteen different values make a transposed or shifted copy fail the memcmp; an identity
    // matrix would hide a transpose.
    D3DXMATRIX m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16), back;
    device.SetTransform(D3DTS_PROJECTION, &m);
    device.GetTransform(D3DTS_PROJECTION, &back);
    EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
    // The struct starts at zero, so 800 and 600 must come from the device, which was never given a
    // viewport here.
    D3DVIEWPORT9 viewport{};
    device.GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 800u);
    EXPECT_EQ(viewport.Height, 600u);
    // A state number out of range is refused with an error; the cast is needed because no
    // enumerator has this value.
    EXPECT_EQ(device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(999), 0), D3DERR_INVALIDCALL);
}

// The states the GL device translates through its state table beyond the renderer's: alpha test,
// depth bias (float bits), texture transforms, the blend constant, discarding locks.
TEST(RecordingDevice, LogsAndKeepsTheTranslatedStates) {
    RecordingDevice device;
    const float bias = -0.0001f, slope = 1.5f;
    DWORD biasBits, slopeBits;
    // SetRenderState takes a DWORD, and float states travel as their raw bits. A numeric
    // conversion would lose the value: 1.5 would become 1.
    std::memcpy(&biasBits, &bias, 4);
    std::memcpy(&slopeBits, &slope, 4);
    device.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device.SetRenderState(D3DRS_ALPHAREF, 0x80);
    device.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device.SetRenderState(D3DRS_DEPTHBIAS, biasBits);
    device.SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, slopeBits);
    device.SetRenderState(D3DRS_BLENDFACTOR, 0x80FF0000);
    device.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DXMATRIX scroll(1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0.5f, 1, 0, 0, 0, 0, 1);
    device.SetTransform(D3DTS_TEXTURE1, &scroll);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(88, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    vb->Unlock();
    ASSERT_EQ(vb->Lock(0, 44, &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    vb->Unlock();

    // Usage 520 is D3DUSAGE_DYNAMIC 512 plus D3DUSAGE_WRITEONLY 8, and transform 17 is
    // D3DTS_TEXTURE0, 16, plus stage 1. The lock flags 8192 and 4096 are DISCARD and NOOVERWRITE.
    const std::vector<std::string> expected = {
        calltext::RenderState(D3DRS_ALPHATESTENABLE, TRUE),
        calltext::RenderState(D3DRS_ALPHAREF, 0x80),
        calltext::RenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL),
        calltext::RenderState(D3DRS_DEPTHBIAS, biasBits),
        calltext::RenderState(D3DRS_SLOPESCALEDEPTHBIAS, slopeBits),
        calltext::RenderState(D3DRS_BLENDFACTOR, 0x80FF0000),
        calltext::StageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
        "SetTransform(17,{1,0,0,0,0,1,0,0,0.25,0.5,1,0,0,0,0,1})",
        "CreateVertexBuffer(88,520,0,0)->vb#1",
        "vb#1.Lock(0,0,8192)",
        "vb#1.Unlock()",
        "vb#1.Lock(0,44,4096)",
        "vb#1.Unlock()",
    };
    // The log is compared before the reads below, so the expected text covers just the calls
    // above.
    EXPECT_EQ(device.calls, expected);
    DWORD value = 0;
    device.GetRenderState(D3DRS_DEPTHBIAS, &value);
    EXPECT_EQ(value, biasBits);
    EXPECT_EQ(device.State().renderStates[D3DRS_BLENDFACTOR], 0x80FF0000u);
    EXPECT_EQ(device.State().stageStates[1][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_COUNT2));
    D3DXMATRIX back;
    device.GetTransform(D3DTS_TEXTURE1, &back);
    EXPECT_EQ(std::memcmp(&back, &scroll, sizeof back), 0);
    // Only the first of the two locks passed D3DLOCK_DISCARD, so NOOVERWRITE must not add to the
    // count. The index 1 is the number in the label vb#1.
    EXPECT_EQ(device.VertexBuffer(1)->discards, 1);
    vb->Release();
}

TEST(RecordingDevice, ResourcesAreMemoryBackedAndLabelled) {
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    // A level count of 0 asks for the full mip chain: 128, 64, 32, 16, 8, 4, 2, 1 makes 8 levels.
    // The log shows this resolved 8, not the 0 passed in.
    ASSERT_EQ(device.CreateTexture(128, 128, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    // 128 texels of 4 bytes each give rows of 512 bytes with no padding.
    EXPECT_EQ(locked.Pitch, 512);
    // X8R8G8B8 lies in memory as blue, green, red, unused, so red is byte 2 of a texel. The offset
    // is 5 * 512 + 12 + 2 = 2574, the same byte that is read from Level(0) below.
    static_cast<uint8_t*>(locked.pBits)[5 * locked.Pitch + 4 * 3 + 2] = 0x7F;  // red of texel (3,5)
    surface->UnlockRect();
    surface->Release();

    IDirect3DVertexBuffer9* vb = nullptr;
    // The vertex format is logged in decimal, so 0x252 appears as 594.
    ASSERT_EQ(device.CreateVertexBuffer(440, 0, 0x252, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 440, &data, 0), D3D_OK);
    std::memset(data, 0xAB, 440);
    vb->Unlock();
    device.SetStreamSource(0, vb, 0, 44);

    const std::vector<std::string> expected = {
        "CreateTexture(128,128,8,0,22,1)->tex#1",
        "tex#1.GetSurfaceLevel(0)->surf#1",
        "surf#1.LockRect(null,0)",
        "surf#1.UnlockRect()",
        "surf#1.Release()",
        "CreateVertexBuffer(440,0,594,0)->vb#1",
        "vb#1.Lock(0,440,0)",
        "vb#1.Unlock()",
        "SetStreamSource(0,vb#1,0,44)",
    };
    EXPECT_EQ(device.calls, expected);
    ASSERT_NE(device.Texture(1), nullptr);
    EXPECT_EQ(device.Texture(1)->LevelCount(), 8u);
    EXPECT_EQ(device.Texture(1)->Level(0)[5 * 512 + 14], 0x7F);
    // Level 7 is the last of the chain, a single texel of 4 bytes.
    EXPECT_EQ(device.Texture(1)->Level(7).size(), 4u);
    // Byte 439 is the last of the 440, so the memory covers the full requested size and keeps its
    // contents after Unlock.
    EXPECT_EQ(device.VertexBuffer(1)->bytes[439], 0xAB);

    // The texture and the vertex buffer remain; the surface was released above. The buffer is
    // still bound to stream 0 when it is released, yet the count reaches 0, so binding does not
    // keep it alive.
    EXPECT_EQ(device.LiveObjects(), 2);
    texture->Release();
    vb->Release();
    EXPECT_EQ(device.LiveObjects(), 0);
    EXPECT_EQ(device.OverReleases(), 0);
    // This calls through a pointer whose count is already zero, so the recording object has to
    // outlive its last Release.
    vb->Release();  // one too many: counted, not a crash
    EXPECT_EQ(device.OverReleases(), 1);
}

TEST(RecordingDevice, SurfaceKeepsItsTextureAlive) {
    RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    device.CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    IDirect3DSurface9* surface = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    // This drops the caller's only reference to the texture. The surface's own hold keeps it live
    // until the surface goes, and then both disappear together.
    texture->Release();
    EXPECT_EQ(device.LiveObjects(), 2);  // the surface holds the texture
    surface->Release();
    EXPECT_EQ(device.LiveObjects(), 0);
}

TEST(RecordingDevice, LocksAreCheckedAgainstTheResource) {
    RecordingDevice device;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device.CreateIndexBuffer(12, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    // The buffer has 12 bytes and this range ends at 8 + 8 = 16. The refused lock leaves the
    // buffer unlocked, which is why the next one succeeds.
    EXPECT_EQ(ib->Lock(8, 8, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);              // 0,0 locks the whole buffer
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);  // already locked
    ib->Unlock();
    ib->Release();

    IDirect3DTexture9* texture = nullptr;
    device.CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT locked{};
    // The right edge 9 is past the width of 8, while the bottom edge 8 is still allowed because
    // RECT edges are exclusive.
    RECT outside{4, 4, 9, 8};
    EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
    // The texture was created with one level, so level 0 is the only valid index.
    EXPECT_EQ(texture->LockRect(1, &locked, nullptr, 0), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST(RecordingDevice, FailureInjectionAndZeroLengthBuffers) {
    RecordingDevice device;
    // A non-null start value proves that the failing call itself writes null to the output
    // pointer.
    IDirect3DTexture9* texture = reinterpret_cast<IDirect3DTexture9*>(1);
    device.faults.createTexture = true;
    EXPECT_TRUE(FAILED(device.CreateTexture(128, 128, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)));
    EXPECT_EQ(texture, nullptr);
    // A failed creation is still logged, with the level count already resolved to 8 and null in
    // place of a label.
    EXPECT_EQ(device.calls.back(), "CreateTexture(128,128,8,0,22,1)->null");

    IDirect3DVertexBuffer9* vb = nullptr;
    // A zero-length buffer is refused without any fault being set for it.
    EXPECT_TRUE(FAILED(device.CreateVertexBuffer(0, 0, 0x252, D3DPOOL_DEFAULT, &vb, nullptr)));
    EXPECT_EQ(vb, nullptr);

    // The texture fault is still on here, so each switch must affect its own call alone.
    ASSERT_EQ(device.CreateVertexBuffer(44, 0, 0x252, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
    // Setting the switch after the buffer exists shows that it is consulted at lock time, not
    // fixed at creation.
    device.faults.lock = true;
    void* data = reinterpret_cast<void*>(1);
    EXPECT_TRUE(FAILED(vb->Lock(0, 44, &data, 0)));
    vb->Release();

    device.faults.beginScene = true;
    // A failed BeginScene must not open a scene. Once the fault is cleared, one begin allows
    // exactly one end, and the second EndScene is an invalid call.
    EXPECT_EQ(device.BeginScene(), E_FAIL);
    EXPECT_FALSE(device.InScene());
    device.faults.beginScene = false;
    EXPECT_EQ(device.BeginScene(), D3D_OK);
    EXPECT_EQ(device.EndScene(), D3D_OK);
    EXPECT_EQ(device.EndScene(), D3DERR_INVALIDCALL);
}

TEST(RecordingDevice, FontThroughD3DXIsLogged) {
    RecordingDevice device;
    ID3DXFont* font = nullptr;
    ASSERT_EQ(platform::ExtensionsOf(&device)->CreateDeviceFont(20, 700, "Arial", &font), D3D_OK);
    RECT rect{1, 10, 260, 30};
    // The length -1 means the text is null-terminated. The return value is the height of the drawn
    // text, here 20 for one line of a font of height 20.
    EXPECT_EQ(font->DrawTextA(nullptr, "FPS: 0.000000", -1, &rect, 0, 0xFF00FFFF), 20);
    font->Release();
    const std::vector<std::string> expected = {
        "CreateDeviceFont(20,700,\"Arial\")->font#1",
        "font#1.DrawTextA(null,\"FPS: 0.000000\",-1,{1,10,260,30},0,0xFF00FFFF)",
        "font#1.Release()",
    };
    EXPECT_EQ(device.calls, expected);
    EXPECT_EQ(device.LiveObjects(), 0);

    device.faults.createFont = true;
    // `font` still holds the address of the released font, so the null check below shows that
    // failure overwrites it.
    EXPECT_EQ(platform::ExtensionsOf(&device)->CreateDeviceFont(20, 700, "Arial", &font), E_FAIL);
    EXPECT_EQ(font, nullptr);
}

TEST(RecordingDevice, PresentCallsHook) {
    RecordingDevice device;
    int presents = 0;
    // The hook runs inside Present, before it returns, so the count can be checked straight away.
    device.onPresent = [&] { ++presents; };
    device.Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(presents, 1);
}

TEST(RecordingDirect3D, CapsCreateDeviceAndFactory) {
    RecordingDirect3D d3d;
    d3d.devCaps = 0;
    platform::SetDirect3DFactory([&] { return static_cast<IDirect3D9*>(&d3d); });
    IDirect3D9* created = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_EQ(created, &d3d);
    // A version other than D3D_SDK_VERSION yields null even though a factory is installed.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // The factory refers to the local `d3d`, so it is removed before that object goes out of
    // scope; a later Direct3DCreate9 would otherwise return a dangling pointer.
    platform::SetDirect3DFactory(nullptr);

    D3DCAPS9 caps{};
    created->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps);
    EXPECT_EQ(caps.DevCaps, 0u);

    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 640;
    parameters.BackBufferHeight = 480;
    parameters.EnableAutoDepthStencil = TRUE;
    IDirect3DDevice9* device = nullptr;
    // The handle is a made-up value, used here only to be compared with the recorded one.
    HWND window = reinterpret_cast<HWND>(0x1234);
    ASSERT_EQ(
        created->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
        D3D_OK);
    EXPECT_EQ(device, d3d.lastDevice);
    EXPECT_EQ(d3d.lastFocusWindow, window);
    EXPECT_EQ(d3d.lastBehaviorFlags, static_cast<DWORD>(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
    EXPECT_EQ(d3d.lastPresentParameters.BackBufferWidth, 640u);
    parameters.BackBufferWidth = 1;  // the record is a copy
    EXPECT_EQ(d3d.lastPresentParameters.BackBufferWidth, 640u);
    // A result of 0 means the caller held the only reference; `lastDevice` does not add one.
    EXPECT_EQ(device->Release(), 0u);

    d3d.failCreateDevice = true;
    EXPECT_EQ(created->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &parameters, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    // The count includes the failed attempt as well as the successful one.
    EXPECT_EQ(d3d.createDeviceCount, 2);
    // `created` is the local `d3d`, so reaching zero must not delete the object.
    EXPECT_EQ(created->Release(), 0u);
}
