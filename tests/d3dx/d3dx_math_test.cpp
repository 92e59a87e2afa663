/*
 * Checks the D3DX matrix, vector and texture functions against values worked out by hand. The
 * maths tests need no device. Those that filter write the top level of a texture under a lock,
 * unlock it, run the filter and then read the smaller levels from the recording device. There the
 * texture made first is number 1. Each texture is released before its device goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/d3dx9_api.h"
#include "platform/linux/recording_device.h"

TEST(D3DXMath, PerspectiveFovLHAt800x600) {
    D3DXMATRIX m;
    const FLOAT aspect = static_cast<FLOAT>(800) / static_cast<FLOAT>(600);
    D3DXMatrixPerspectiveFovLH(&m, D3DX_PI / 4, aspect, 1.0f, 5000.0f);
    // The second diagonal element is 1 / tan(pi / 8) = 2.414213, and the first is that divided by
    // the aspect of 4 / 3. Depth uses 5000 / 4999 = 1.000200. The 1 at the end of the third row
    // copies z into w for the later division.
    const float expected[4][4] = {
        {1.810660f, 0, 0, 0}, {0, 2.414213f, 0, 0}, {0, 0, 1.000200f, 1}, {0, 0, -1.000200f, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-6) << r << "," << c;
}

TEST(D3DXMath, RotationAboutYTurnsXTowardsMinusZ) {
    D3DXMATRIX m;
    D3DXVECTOR3 axis(0, 2, 0);  // not unit: the axis is normalised
    D3DXMatrixRotationAxis(&m, &axis, D3DX_PI / 2);
    D3DXVECTOR3 x(1, 0, 0), out;
    // With row vectors, (1, 0, 0) picks out the first row of the matrix, so the result is (_11,
    // _12, _13) = (0, 0, -1).
    D3DXVec3TransformCoord(&out, &x, &m);
    EXPECT_NEAR(out.x, 0, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
    EXPECT_NEAR(out.z, -1, 1e-6);
    // Row-vector convention: _13 = -sin, _31 = sin.
    EXPECT_NEAR(m._13, -1, 1e-6);
    EXPECT_NEAR(m._31, 1, 1e-6);
}

TEST(D3DXMath, TransformCoordDividesByW) {
    // The last column takes w from z and adds nothing, so (2, 4, 2) has w = 2 and comes out as (1,
    // 2, 1).
    D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    D3DXVECTOR3 v(2, 4, 2), out;
    D3DXVec3TransformCoord(&out, &v, &m);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 1);
}

TEST(D3DXMath, NormalizeLengthMultiply) {
    D3DXVECTOR3 v(3, 0, 4), n;
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5);
    D3DXVec3Normalize(&n, &v);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    D3DXVECTOR3 zero(0, 0, 0);
    // A zero vector has no direction. The result must be zero and not a division by zero, and n
    // still holds the previous result, so leaving it untouched would show.
    D3DXVec3Normalize(&n, &zero);
    EXPECT_EQ(n, zero);

    D3DXMATRIX a(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1), b, id;
    D3DXMatrixIdentity(&id);
    D3DXMatrixMultiply(&b, &a, &id);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // The result goes over both operands, so the sources must be read before they are overwritten.
    // _42 needs the old _12: 5 * 2 = 10.
    D3DXMatrixMultiply(&a, &a, &a);  // aliasing
    EXPECT_FLOAT_EQ(a._12, 4);
    EXPECT_FLOAT_EQ(a._41, 10);
    EXPECT_FLOAT_EQ(a._42, 10);
}

TEST(D3DXTexture, CreateGivesFullChainAndFilterGivesMean) {
    platform::RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(&device, 128, 128, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 8u);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Rows are stepped by the pitch the lock returned, which need not equal width * 4.
            uint8_t* texel = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
            // Squares of 8x8 texels, half of them white. The single texel of the last level is
            // then the mean of both colours: 127.5 for blue and 150 for green. The tolerance of 1
            // leaves room for the rounding on the way down.
            const bool white = ((x / 8) + (y / 8)) % 2 == 0;
            texel[0] = white ? 255 : 0;  // blue
            texel[1] = white ? 200 : 100;
            texel[2] = 40;
            texel[3] = 255;
        }
    texture->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);

    const auto& last = device.Texture(1)->Level(7);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_NEAR(last[0], 127.5, 1.0);
    EXPECT_NEAR(last[1], 150, 1.0);
    EXPECT_EQ(last[2], 40);
    EXPECT_EQ(last[3], 255);
    // A middle level: 8x8 checker squares become single texels at level 3.
    const auto& level3 = device.Texture(1)->Level(3);
    // Texel 0 is the first white square and texel 1, at byte 4, the black one beside it. Neither
    // may have picked up colour from its neighbour.
    EXPECT_EQ(level3[0], 255);
    EXPECT_EQ(level3[4], 0);
    texture->Release();
}

// Every byte of every level, noise in the top one, against the rounded mean of the texels it covers
// (a 2x2 block while both sides halve, then 2x1 or 1x2).
TEST(D3DXTexture, EachLevelIsTheRoundedMeanOfTheLevelAbove) {
    platform::RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(&device, 64, 16, D3DX_DEFAULT, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A fixed seed makes the noise the same in every run, and the unsigned arithmetic wraps
    // without harm.
    uint32_t seed = 12345;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64 * 4; ++x) {
            seed = seed * 1103515245u + 12345u;
            static_cast<uint8_t*>(locked.pBits)[y * locked.Pitch + x] = uint8_t(seed >> 16);
        }
    texture->UnlockRect(0);
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_LINEAR), D3D_OK);
    const platform::RecordingTexture* recorded = device.Texture(1);
    for (UINT level = 1; level < recorded->LevelCount(); ++level) {
        // Compared with the level above as recorded, not with the top one, so rounding doesn't add
        // up from level to level.
        const std::vector<uint8_t>& above = recorded->Level(int(level) - 1);
        const std::vector<uint8_t>& here = recorded->Level(int(level));
        const UINT sw = recorded->Width(int(level) - 1), sh = recorded->Height(int(level) - 1);
        const UINT w = recorded->Width(int(level)), h = recorded->Height(int(level));
        // 64x16 shrinks by 2x2 down to 4x1, after which the height stays 1 and the block is 2x1.
        const UINT bx = sw / w, by = sh / h;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                for (UINT c = 0; c < 4; ++c) {
                    UINT sum = 0;
                    for (UINT j = 0; j < by; ++j)
                        for (UINT i = 0; i < bx; ++i)
                            sum += above[((y * by + j) * sw + x * bx + i) * 4 + c];
                    const UINT n = bx * by;
                    // Adding n / 2 before dividing rounds halves up: a sum of 6 over four texels
                    // is 1.5 and gives (6 + 2) / 4 = 2.
                    ASSERT_EQ(here[(y * w + x) * 4 + c], (sum + n / 2) / n)
                        << "level " << level << " at " << x << "," << y << " byte " << c;
                }
    }
    texture->Release();
}

TEST(D3DXTexture, FilterRefusesWhatIsNotATexture) {
    EXPECT_EQ(D3DXFilterTexture(nullptr, nullptr, 0, D3DX_FILTER_LINEAR), D3DERR_INVALIDCALL);
    platform::RecordingDevice device;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateTexture(&device, 16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
    // The levels are numbered 0 to 4, so 5 is the first source level that doesn't exist.
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 5, D3DX_FILTER_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    texture->Release();
}
