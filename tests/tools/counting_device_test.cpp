/*
 * Checks a counting wrapper around Direct3D 9 against a device that logs its calls. One fixed
 * sequence is driven through a bare recording device and then through the wrapper, and the two
 * logs must match while the wrapper's counters hold the draws and bindings. Further tests reach
 * the inner device's extensions through the wrapper and make device creation fail. Each wrapped
 * Direct3D object lives on the stack and is given an extra reference before wrapping.
 */
#include "tools/bsprender/counting_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx9_api.h"
#include "platform/linux/recording_device.h"

namespace {

// The calls a frame of the level makes, and a few that only set state.
void DriveFrame(IDirect3DDevice9* device) {
    IDirect3DTexture9* texture = nullptr;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    device->SetRenderState(D3DRS_FILLMODE, 2);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    device->BeginScene();
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetFVF(0x252);
    // Null bindings count too: these two and the real one below make the expected setTexture of 3.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetTexture(0, texture);
    // Two triangles use indices 0 to 5, so the next draw starts at index 6, with base vertex 4.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 3, 6, 1);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
    texture->Release();
}

// The pointer starts null, so a failed creation that leaves it alone still returns null for
// callers to assert on.
IDirect3DDevice9* MakeDevice(IDirect3D9* direct3d) {
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    direct3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &parameters, &device);
    return device;
}

TEST(CountingDevice, ForwardsEveryCallAndCountsDrawsAndBindings) {
    platform::RecordingDirect3D direct;
    IDirect3DDevice9* plain = MakeDevice(&direct);
    ASSERT_NE(plain, nullptr);
    DriveFrame(plain);
    std::vector<std::string> expected = direct.lastDevice->calls;

    platform::RecordingDirect3D wrapped;
    wrapped.AddRef();  // the counting object takes over a reference of its own
    auto* counting = new CountingDirect3D(&wrapped);
    IDirect3DDevice9* device = MakeDevice(counting);
    ASSERT_NE(device, nullptr);
    platform::RecordingDevice* inner = wrapped.lastDevice;
    // If the inner device were handed out unwrapped, the log comparison below would pass without
    // testing the wrapper.
    ASSERT_NE(static_cast<void*>(device), static_cast<void*>(inner));
    DriveFrame(device);
    EXPECT_EQ(inner->calls, expected);

    auto* proxy = static_cast<CountingDevice*>(device);
    EXPECT_EQ(proxy->Inner(), inner);
    EXPECT_EQ(proxy->Counters().drawIndexedPrimitive, 2);
    EXPECT_EQ(proxy->Counters().drawPrimitive, 1);
    EXPECT_EQ(proxy->Counters().Draws(), 3);
    EXPECT_EQ(proxy->Counters().setTexture, 3);

    // Releasing the proxy and the Direct3D object gives back what they held.
    EXPECT_EQ(device->Release(), 0u);
    // Read after the last reference is gone, so this relies on the recording device outliving its
    // count.
    EXPECT_EQ(inner->RefCount(), 0u);
    EXPECT_EQ(counting->Release(), 0u);
    // The one left is the stack object's own; the wrapper gave back only the added one.
    EXPECT_EQ(wrapped.RefCount(), 1u);
    plain->Release();
}

TEST(CountingDevice, D3DXReachesTheInnerDevicesExtensions) {
    platform::RecordingDirect3D wrapped;
    wrapped.AddRef();
    auto* counting = new CountingDirect3D(&wrapped);
    IDirect3DDevice9* device = MakeDevice(counting);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(platform::ExtensionsOf(device), nullptr);

    ID3DXFont* font = nullptr;
    ASSERT_GE(D3DXCreateFontA(device, 20, 0, 700, 1, FALSE, 1, 0, 0, 0, "Arial", &font), 0);
    ASSERT_NE(font, nullptr);
    // The recording device made the font, so its own log has the creation.
    const std::vector<std::string>& calls = wrapped.lastDevice->calls;
    bool created = false;
    for (const std::string& call : calls) {
        // rfind from position 0 is a prefix test, so any text logged after the closing parenthesis
        // is accepted.
        created = created || call.rfind("CreateDeviceFont(20,700,\"Arial\")", 0) == 0;
    }
    EXPECT_TRUE(created);
    font->Release();

    int filled = 0;
    // Only the second callback touches the counter, which must read exactly 1 after completion.
    platform::ExtensionsOf(device)->DeferTextureFill(
        nullptr, [] {}, [&filled] { ++filled; });
    platform::ExtensionsOf(device)->CompleteDeferredFills();
    EXPECT_EQ(filled, 1);

    device->Release();
    counting->Release();
}

TEST(CountingDirect3D, FailedDeviceCreationGivesNoDevice) {
    platform::RecordingDirect3D wrapped;
    wrapped.failCreateDevice = true;
    wrapped.AddRef();
    auto* counting = new CountingDirect3D(&wrapped);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.Windowed = TRUE;
    // A non-null start shows that the failing call itself clears the pointer.
    IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(1);
    EXPECT_LT(counting->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0x40, &parameters, &device), 0);
    EXPECT_EQ(device, nullptr);
    counting->Release();
}

}  // namespace
