/*
 * Checks how a Renderer sets up, reports failure and releases its Direct3D objects, using the
 * recording Direct3D of the shared fixture. Initialize runs in a fixed order: the Direct3D object,
 * the device, the font, then the fixed state, and a failure stops it at that point with whatever
 * was already made still held. ReleaseDevice gives those objects back and may be called again
 * without effect. Device calls are compared as text, while matrices are read back from the device
 * and compared by value.
 */
#include <cstring>

#include "render/renderer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/call_text.h"

namespace rendertest {
namespace {

using RendererTest = RecordingTest;

// A tolerance of 0 asks for equal values but still takes -0 for 0; tests that need identical bits
// use memcmp instead.
void ExpectMatrix(const D3DMATRIX& actual, const float (&expected)[4][4], float tolerance) {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            EXPECT_NEAR(actual.m[row][col], expected[row][col], tolerance) << "row " << row << " col " << col;
        }
    }
}

const float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

TEST_F(RendererTest, ConstructionHoldsNoInterfacesAndYellowText) {
    Renderer renderer;
    EXPECT_EQ(renderer.direct3d, nullptr);
    EXPECT_EQ(renderer.device, nullptr);
    EXPECT_EQ(renderer.font, nullptr);
    EXPECT_EQ(renderer.textColor[0], 1.0f);
    EXPECT_EQ(renderer.textColor[1], 1.0f);
    EXPECT_EQ(renderer.textColor[2], 0.0f);
    EXPECT_EQ(renderer.textColor[3], 1.0f);
    EXPECT_EQ(renderer.camera.look, D3DXVECTOR3(0, 0, 1));

    // Releasing what was never made releases nothing, however often.
    renderer.ReleaseDevice();
    // The pointers are null here, so both calls must cope with having no font, device or Direct3D
    // object to release.
    renderer.ReleaseDevice();
    EXPECT_EQ(renderer.direct3d, nullptr);
    EXPECT_EQ(renderer.device, nullptr);
    EXPECT_EQ(renderer.font, nullptr);
}

// The order of the recorded calls is part of the check, and so is their number: an added, dropped
// or moved state call fails here even if the final device state would be the same.
TEST_F(RendererTest, InitializeMakesTheDeviceAndSetsTheFixedStateInOrder) {
    Renderer renderer;
    renderer.camera.SetPosition(D3DXVECTOR3(5.0f, 6.0f, 7.0f));  // set-up puts it back at the origin
    ASSERT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), 0);

    EXPECT_EQ(renderer.backBufferWidth, 800);
    EXPECT_EQ(renderer.backBufferHeight, 600);
    EXPECT_EQ(renderer.fontHeight, 20);
    EXPECT_EQ(renderer.direct3d, &direct3d);
    EXPECT_EQ(renderer.device, direct3d.lastDevice);
    EXPECT_EQ(renderer.font, Device().Font(1));
    EXPECT_EQ(
        direct3d.calls,
        (std::vector<std::string>{
            calltext::DeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL),
            calltext::CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, "hwnd", D3DCREATE_HARDWARE_VERTEXPROCESSING),
        }));
    // The window is given as the focus window only; hDeviceWindow stays null in the parameters
    // below, which makes Direct3D present to the focus window.
    EXPECT_EQ(direct3d.lastFocusWindow, FakeWindow());

    const D3DPRESENT_PARAMETERS& p = direct3d.lastPresentParameters;
    EXPECT_EQ(p.BackBufferWidth, 800u);
    EXPECT_EQ(p.BackBufferHeight, 600u);
    EXPECT_EQ(p.BackBufferFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(p.BackBufferCount, 0u);
    EXPECT_EQ(p.MultiSampleType, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(p.MultiSampleQuality, 0u);
    EXPECT_EQ(p.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(p.hDeviceWindow, nullptr);
    EXPECT_EQ(p.Windowed, TRUE);
    EXPECT_EQ(p.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.FullScreen_RefreshRateInHz, 0u);
    // Present does not wait for the display's vertical retrace.
    EXPECT_EQ(p.PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_IMMEDIATE));

    // Entries ending in '*' are matched as prefixes; the matrices are checked by value below.
    const std::vector<std::string> expected = {
        "CreateDeviceFont(20,700,\"Arial\")->font#1",
        calltext::LightEnable(0, FALSE),
        calltext::RenderState(D3DRS_LIGHTING, FALSE),
        calltext::RenderState(D3DRS_SPECULARENABLE, FALSE),
        "SetMaterial({1,1,1,1,1,1,1,1,1,1,1,1,0,0,0,0,8})",
        calltext::TransformPrefix(D3DTS_VIEW) + "*",
        calltext::TransformPrefix(D3DTS_PROJECTION) + "*",
        "SetViewport({0,0,800,600,0,1})",
        calltext::RenderState(D3DRS_CULLMODE, D3DCULL_CW),
        calltext::RenderState(D3DRS_ZENABLE, D3DZB_TRUE),
        calltext::SamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
        calltext::SamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
        calltext::SamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR),
        calltext::SamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR),
        calltext::SamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR),
        calltext::SamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR),
    };
    const std::vector<std::string>& calls = Device().calls;
    // Checked fatally first, because the loop below indexes calls with the positions of expected.
    ASSERT_EQ(calls.size(), expected.size()) << ::testing::PrintToString(calls);
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& want = expected[i];
        if (want.back() == '*') {
            // The '*' is only a mark in the expected list, so it is cut off before the prefix is
            // compared.
            EXPECT_EQ(calls[i].rfind(want.substr(0, want.size() - 1), 0), 0u) << calls[i];
        } else {
            EXPECT_EQ(calls[i], want);
        }
    }

    D3DMATRIX view;
    Device().GetTransform(D3DTS_VIEW, &view);
    // A camera at the origin looking along +z gives exactly the identity. Had the position set
    // before Initialize survived, the last row would hold -5, -6, -7.
    ExpectMatrix(view, kIdentity, 0.0f);
    // The renderer keeps its own copy of the matrix, which must match the device's bit for bit.
    EXPECT_EQ(std::memcmp(&view, &renderer.viewMatrix, sizeof(view)), 0);
    EXPECT_EQ(renderer.camera.position, D3DXVECTOR3(0, 0, 0));

    // 800 x 600: aspect 1.3333334, fov pi/4, planes 1 and 5000.
    const float projection[4][4] = {
        {1.810660f, 0, 0, 0}, {0, 2.414213f, 0, 0}, {0, 0, 1.000200f, 1}, {0, 0, -1.000200f, 0}};
    D3DMATRIX deviceProjection;
    Device().GetTransform(D3DTS_PROJECTION, &deviceProjection);
    ExpectMatrix(deviceProjection, projection, 1e-6f);
    ExpectMatrix(renderer.projectionMatrix, projection, 1e-6f);

    // The application sets its own colour only later.
    EXPECT_EQ(renderer.textColor[2], 0.0f);
    renderer.ReleaseDevice();
}

// Our option: the same device calls but for the projection's x, negated, and the opposite cull mode.
TEST_F(RendererTest, MirroredDiffersOnlyInTheProjectionsXAndTheCullMode) {
    std::vector<std::string> calls[2];
    D3DMATRIX projection[2];
    D3DXMATRIX kept[2];
    // Both passes share the fixture's Direct3D but get a device each. Device() means the latest
    // one, so its calls and projection are copied before the next pass replaces it.
    for (int mirrored = 0; mirrored < 2; ++mirrored) {
        Renderer renderer;
        renderer.mirrored = mirrored == 1;
        ASSERT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), 0);
        calls[mirrored] = Device().calls;
        Device().GetTransform(D3DTS_PROJECTION, &projection[mirrored]);
        kept[mirrored] = renderer.projectionMatrix;
        renderer.ReleaseDevice();
    }
    ASSERT_EQ(calls[0].size(), calls[1].size());
    for (size_t i = 0; i < calls[0].size(); ++i) {
        if (calls[0][i].rfind(calltext::TransformPrefix(D3DTS_PROJECTION), 0) == 0) continue;  // by value below
        // Mirroring x reverses the winding of every triangle on screen, so culling has to switch
        // from CW to CCW or the visible faces would be the ones dropped.
        if (calls[0][i] == calltext::RenderState(D3DRS_CULLMODE, D3DCULL_CW)) {
            EXPECT_EQ(calls[1][i], calltext::RenderState(D3DRS_CULLMODE, D3DCULL_CCW));
            continue;
        }
        EXPECT_EQ(calls[1][i], calls[0][i]);
    }
    D3DMATRIX expected = projection[0];
    expected._11 = -expected._11;
    // Makes sure the unmirrored x scale was positive, so the negation really flips the picture.
    EXPECT_LT(expected._11, 0.0f);
    // The byte comparison is strict about the zeros too: a -0 elsewhere in the first row, as from
    // negating the whole row, would fail.
    EXPECT_EQ(std::memcmp(&projection[1], &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&kept[1], &expected, sizeof expected), 0);
}

// Our option: OpenGL's pixel centres, half a pixel left of and above Direct3D's; only the projection's
// third row moves, by half a pixel of clip space per unit of w, whatever the size.
TEST_F(RendererTest, GlPixelCentresMoveOnlyTheProjectionHalfAPixel) {
    for (int width : {800, 320}) {
        const int height = width * 3 / 4;
        D3DMATRIX projection[2];
        std::vector<std::string> calls[2];
        for (int moved = 0; moved < 2; ++moved) {
            Renderer renderer;
            renderer.glPixelCentres = moved == 1;
            ASSERT_EQ(renderer.Initialize(FakeWindow(), width, height, 20), 0);
            calls[moved] = Device().calls;
            Device().GetTransform(D3DTS_PROJECTION, &projection[moved]);
            renderer.ReleaseDevice();
        }
        D3DMATRIX expected = projection[0];
        // Clip space is 2 wide, so half a pixel is 1 / width: 0.00125 at 800 and 0.003125 at 320.
        // The third row is multiplied by view z, which is also w, so the shift survives the divide
        // unchanged at any depth. Clip y points up, hence the plus for a move upward.
        expected._31 -= 1.0f / static_cast<float>(width);
        expected._32 += 1.0f / static_cast<float>(height);
        EXPECT_EQ(std::memcmp(&projection[1], &expected, sizeof expected), 0) << width;
        ASSERT_EQ(calls[0].size(), calls[1].size());
        for (size_t i = 0; i < calls[0].size(); ++i) {
            if (calls[0][i].rfind(calltext::TransformPrefix(D3DTS_PROJECTION), 0) == 0) continue;
            // Unlike mirroring, this option leaves the cull mode alone, so everything but the
            // projection must match.
            EXPECT_EQ(calls[1][i], calls[0][i]);
        }
    }
}

TEST_F(RendererTest, VertexProcessingFollowsTheTransformAndLightCapability) {
    struct Case {
        DWORD devCaps;
        DWORD flags;
    };
    // The bit is tried alone, absent, among all others and as the only one missing, so no other
    // capability can decide the choice.
    const Case cases[] = {
        {0, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0xFFFFFFFFu, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {0xFFFFFFFFu & ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT), D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devCaps);
        direct3d.devCaps = c.devCaps;
        Renderer renderer;
        ASSERT_EQ(renderer.Initialize(FakeWindow(), 640, 480, 16), 0);
        // With all capability bits set the device also claims pure-device support, and that flag
        // must still not be added.
        EXPECT_EQ(direct3d.lastBehaviorFlags, c.flags);  // exactly one flag, no other
        renderer.ReleaseDevice();
    }
}

TEST_F(RendererTest, EachFailureReturnsEFailWithoutTheFixedState) {
    {
        SCOPED_TRACE("no Direct3D object");
        // A null from the factory stands for Direct3D being unavailable. Initialize has to stop
        // before it uses the pointer.
        platform::SetDirect3DFactory([] { return static_cast<IDirect3D9*>(nullptr); });
        Renderer renderer;
        EXPECT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), E_FAIL);
        EXPECT_EQ(renderer.direct3d, nullptr);
        EXPECT_EQ(renderer.device, nullptr);
        EXPECT_EQ(renderer.font, nullptr);
        renderer.ReleaseDevice();
        // Puts the recording factory back, since the next case needs a Direct3D object whose
        // device creation can fail.
        SetUp();
    }
    {
        SCOPED_TRACE("device creation fails");
        direct3d.failCreateDevice = true;
        Renderer renderer;
        EXPECT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), E_FAIL);
        // The Direct3D object was already obtained, so it stays with the renderer after the
        // failure and only ReleaseDevice drops the reference.
        EXPECT_EQ(renderer.direct3d, &direct3d);
        EXPECT_EQ(renderer.device, nullptr);
        EXPECT_EQ(renderer.font, nullptr);
        // Still null because no device has been made in this test; the first case never got that
        // far.
        EXPECT_EQ(direct3d.lastDevice, nullptr);
        renderer.ReleaseDevice();
        EXPECT_EQ(renderer.direct3d, nullptr);
        EXPECT_EQ(direct3d.RefCount(), 0u);
        direct3d.failCreateDevice = false;
    }
}

TEST_F(RendererTest, FontFailureKeepsDeviceAndDirect3DUntilReleased) {
    // The hook runs as the device is made, before Initialize asks it for a font, which is the only
    // chance to rig that first call.
    direct3d.onDevice = [](platform::RecordingDevice& device) { device.faults.createFont = true; };
    Renderer renderer;
    EXPECT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), E_FAIL);
    EXPECT_EQ(renderer.font, nullptr);
    ASSERT_EQ(renderer.device, direct3d.lastDevice);
    EXPECT_EQ(renderer.direct3d, &direct3d);
    // The failed font is the only call on the device: Initialize returns before the light,
    // material, transforms and render states.
    EXPECT_EQ(Device().calls, (std::vector<std::string>{"CreateDeviceFont(20,700,\"Arial\")->null"}));
    EXPECT_EQ(CountCalls("SetRenderState"), 0);
    EXPECT_EQ(Device().RefCount(), 1u);

    renderer.ReleaseDevice();
    EXPECT_EQ(renderer.device, nullptr);
    EXPECT_EQ(renderer.direct3d, nullptr);
    // The recording objects can still be read after their count reaches 0, which is what lets the
    // test see that each reference was returned.
    EXPECT_EQ(Device().RefCount(), 0u);
    EXPECT_EQ(direct3d.RefCount(), 0u);

    renderer.ReleaseDevice();  // a second time releases nothing
    EXPECT_EQ(Device().OverReleases(), 0);
    EXPECT_EQ(direct3d.RefCount(), 0u);
}

TEST_F(RendererTest, ReleaseDeviceGivesUpFontDeviceAndDirect3DOnce) {
    Renderer renderer;
    ASSERT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), 0);
    // Fetched while the renderer still holds the font, so that its state can be looked at after
    // the release.
    platform::RecordingFont* font = Device().Font(1);
    Device().ClearCalls();
    direct3d.calls.clear();

    renderer.ReleaseDevice();
    // The font goes before the device that made it. Direct3D's release is recorded in a separate
    // list, so its place relative to the device's is not checked here.
    EXPECT_EQ(Device().calls, (std::vector<std::string>{"font#1.Release()", "Release()"}));
    EXPECT_EQ(direct3d.calls, (std::vector<std::string>{"Release()"}));
    EXPECT_FALSE(font->Live());
    EXPECT_EQ(Device().RefCount(), 0u);
    EXPECT_EQ(direct3d.RefCount(), 0u);

    renderer.ReleaseDevice();
    // Unchanged sizes show that the second call reached neither the device nor Direct3D.
    EXPECT_EQ(Device().calls.size(), 2u);
    EXPECT_EQ(direct3d.calls.size(), 1u);
    EXPECT_EQ(renderer.font, nullptr);
    EXPECT_EQ(renderer.device, nullptr);
    EXPECT_EQ(renderer.direct3d, nullptr);
}

TEST_F(RendererTest, UpdateViewTransformSetsTheCamerasViewAtOnce) {
    Renderer renderer;
    ASSERT_EQ(renderer.Initialize(FakeWindow(), 800, 600, 20), 0);
    Device().ClearCalls();

    renderer.camera.Reset();
    renderer.camera.SetPosition(D3DXVECTOR3(50.0f, 60.0f, 60.0f));
    // A quarter turn of pitch, then one of yaw the other way; the order matters, since rotations
    // do not commute.
    renderer.camera.Pitch(1.5707964f);
    renderer.camera.Yaw(-1.5707964f);
    renderer.UpdateViewTransform();

    // Moving and turning the camera touches no device state by itself; the single call comes from
    // UpdateViewTransform.
    ASSERT_EQ(Device().calls.size(), 1u);
    EXPECT_EQ(Device().calls[0].rfind(calltext::TransformPrefix(D3DTS_VIEW), 0), 0u);
    // The columns are the camera's right (0,-1,0), up (0,0,1) and look (-1,0,0). The last row is
    // minus the position's dot product with each: for (50,60,60) that gives 60, -60 and 50.
    const float opening[4][4] = {{0, 0, -1, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {60, -60, 50, 1}};
    D3DMATRIX view;
    Device().GetTransform(D3DTS_VIEW, &view);
    // The angles are only floats near pi/2, so the zeros come out as tiny remainders and need a
    // tolerance.
    ExpectMatrix(view, opening, 1e-5f);
    EXPECT_EQ(std::memcmp(&view, &renderer.viewMatrix, sizeof(view)), 0);
    renderer.ReleaseDevice();
}

}  // namespace
}  // namespace rendertest
