// A headless device and small helpers for pixel tests.
#pragma once

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9_api.h"
#include "platform/linux/headless_device.h"
#include "tests/support/device_setup.h"

// The level's vertex layout: XYZ | NORMAL | DIFFUSE | TEX2.
struct TestVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
    float u0, v0;
    float u1, v1;
};
// Six floats, the colour and four floats make 24 + 4 + 16 = 44 bytes. The struct is copied raw
// into the vertex buffer and its size is the stream stride, so padding or a new field would shift
// every element away from what kTestFvf describes.
static_assert(sizeof(TestVertex) == 44);
constexpr DWORD kTestFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The device's draw paths, which the GL chooses between at device creation: merged (a batch is one
// GL draw, textures found per triangle), pooled (one multi-draw per batch, textures per draw) and
// plain (one binding per texture change).
enum class DrawPath { kMerged, kPooled, kPlain };
// Indexed by the numeric value of DrawPath, as is kNames below, so both arrays must keep the order
// of the enumerators.
inline const char* const kPathNames[] = {"merged", "pooled", "plain"};
inline auto EveryDrawPath() { return ::testing::Values(DrawPath::kMerged, DrawPath::kPooled, DrawPath::kPlain); }
inline std::string DrawPathTestName(const ::testing::TestParamInfo<DrawPath>& info) {
    static const char* const kNames[] = {"Merged", "Pooled", "Plain"};
    return kNames[static_cast<int>(info.param)];
}

// Each test gets a fresh device on the path its parameter names, so render state and bindings
// never carry over from one test to the next. The fixture owns the buffers and each texture put in
// textures.
class HeadlessTest : public ::testing::TestWithParam<DrawPath> {
protected:
    // On this target clip x lands at column (x + 1) * 32 and clip y at row (1 - y) * 32, so x =
    // -0.5 is column 16 and y = 0.5 is row 16.
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override {
        // The path is settled while the device is created, so the variable must be set before
        // that. It is removed at the end of SetUp, so a further device made inside a test does not
        // inherit it.
        setenv("BSPVIEW_GL_PATH", kPathNames[static_cast<int>(GetParam())], 1);
        d3d = platform::CreateHeadlessDirect3D();
        ASSERT_NE(d3d, nullptr);
        device = devicesetup::CreateViewerDevice(d3d, kWidth, kHeight);
        ASSERT_NE(device, nullptr);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(kTestFvf);
        unsetenv("BSPVIEW_GL_PATH");
    }

    void TearDown() override {
        // No call of the test gave the GL one it refused.
        if (device) {
            // Pending work is waited for before the error is read, and both must come before the
            // device is released, since glGetError needs a current context.
            platform::WaitForDevice(device);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        for (auto* t : textures)
            t->Release();
        if (vb) vb->Release();
        if (ib) ib->Release();
        if (device) {
            // Textures and buffers go first because a resource can hold a reference to its device.
            // A count above zero means that a test kept something it should have released.
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) d3d->Release();
    }

    // The texture has one level and belongs to the fixture, which releases it in TearDown; callers
    // must not release it.
    IDirect3DTexture9* SolidTexture(D3DCOLOR color, UINT size = 4) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(size, size, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Rows are found through Pitch, which may be larger than size * 4.
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &color, 4);
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }

    // Uploads vertices and 32-bit indices into the test's buffers and binds them.
    void SetGeometry(const std::vector<TestVertex>& vertices, const std::vector<uint32_t>& indices) {
        // A test may call this repeatedly: the previous buffers are dropped and the new ones bound
        // in their place.
        if (vb) vb->Release();
        if (ib) ib->Release();
        const UINT vbytes = static_cast<UINT>(vertices.size() * sizeof(TestVertex));
        ASSERT_EQ(device->CreateVertexBuffer(vbytes, 0, kTestFvf, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, vbytes, &data, 0), D3D_OK);
        std::memcpy(data, vertices.data(), vbytes);
        vb->Unlock();
        const UINT ibytes = static_cast<UINT>(indices.size() * 4);
        ASSERT_EQ(device->CreateIndexBuffer(ibytes, 0, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &ib, nullptr), D3D_OK);
        ASSERT_EQ(ib->Lock(0, ibytes, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), ibytes);
        ib->Unlock();
        device->SetStreamSource(0, vb, 0, sizeof(TestVertex));
        device->SetIndices(ib);
    }

    // A quad in clip coordinates (identity transforms): x0,y0 top-left, x1,y1 bottom-right.
    static void AddQuad(std::vector<TestVertex>& v, std::vector<uint32_t>& idx, float x0, float y0, float x1, float y1,
                        float z = 0.5f, D3DCOLOR diffuse = 0xFFFFFFFF) {
        // Indices continue from the vertices already there: the second quad gets 4, 5, 6, 4, 6, 7.
        // Tests that select quads by base vertex discard these and use 0 to 3.
        const uint32_t base = static_cast<uint32_t>(v.size());
        v.push_back({x0, y0, z, 0, 0, 1, diffuse, 0, 0, 0, 0});
        v.push_back({x1, y0, z, 0, 0, 1, diffuse, 1, 0, 1, 0});
        v.push_back({x1, y1, z, 0, 0, 1, diffuse, 1, 1, 1, 1});
        v.push_back({x0, y1, z, 0, 0, 1, diffuse, 0, 1, 0, 1});
        // Both triangles run clockwise on screen and share the diagonal from top-left to
        // bottom-right.
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            idx.push_back(base + i);
    }

    void Read() {
        int w = 0, h = 0;
        ASSERT_TRUE(platform::ReadBackBuffer(device, pixels, w, h));
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }
    // Valid only after Read, for coordinates 0 to 63, as nothing checks the range. Row 0 is the
    // top: Pixel(5, 60) is element 60 * 64 + 5 = 3845.
    uint32_t Pixel(int x, int y) const { return pixels[static_cast<size_t>(y) * kWidth + x]; }

    void UseTwoStages() { devicesetup::SetLevelStages(device); }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    std::vector<IDirect3DTexture9*> textures;
    std::vector<uint32_t> pixels;
};

// Channels within a tolerance (GL may round a unit differently).
inline ::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance = 2) {
    // Shifts 0, 8 and 16 compare blue, green and red; alpha is left out. A difference equal to the
    // tolerance still passes.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (a - e > tolerance || e - a > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%08X vs expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}
