// Clearing depth alone leaves the stencil as it was, also where the device clears the stencil along
// with the depth because it knows the stencil holds one value everywhere.
#include <epoxy/gl.h>

#include "tests/device/headless_fixture.h"

namespace {

class StencilClearTest : public HeadlessTest {
protected:
    // The back buffer's stencil at (x, y), y down as Direct3D counts it.
    uint8_t StencilAt(int x, int y) {
        platform::WaitForDevice(device);
        uint8_t value = 0xEE;
        glReadPixels(x, kHeight - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return value;
    }
    void ClearDepth() { ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK); }
};

TEST_P(StencilClearTest, DepthClearsKeepTheStencil) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 7), D3D_OK);
    ClearDepth();
    EXPECT_EQ(StencilAt(2, 2), 7);
    EXPECT_EQ(StencilAt(40, 40), 7);

    // Another value in part of it: the stencil no longer holds one value.
    const D3DRECT part{8, 8, 24, 24};
    ASSERT_EQ(device->Clear(1, &part, D3DCLEAR_STENCIL, 0, 1.0f, 3), D3D_OK);
    ClearDepth();
    EXPECT_EQ(StencilAt(16, 16), 3);
    EXPECT_EQ(StencilAt(40, 40), 7);

    // A clear of the whole of it makes it one value again; one of the same value in part keeps that.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 5), D3D_OK);
    ASSERT_EQ(device->Clear(1, &part, D3DCLEAR_STENCIL, 0, 1.0f, 5), D3D_OK);
    ClearDepth();
    EXPECT_EQ(StencilAt(16, 16), 5);
    EXPECT_EQ(StencilAt(40, 40), 5);
}

// Clearing is the same on every draw path.
INSTANTIATE_TEST_SUITE_P(Default, StencilClearTest, ::testing::Values(DrawPath::kMerged), DrawPathTestName);

}  // namespace
