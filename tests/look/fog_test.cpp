// The fog's density and coordinates as the game computes them: depth along the view axis through the
// square-root table, opaque at distanceToOpaque, cut at the visible plane while the eye is outside.
#include <gtest/gtest.h>

#include <cmath>

#include "extensions/look/fog_density.h"
#include "extensions/look/fog_stages.h"

namespace {

// A fog with no visible side: the eye always counts as inside.
FogVolume Surfaceless() {
    FogVolume volume;
    volume.usable = true;
    return volume;
}

// Water at z = 0 with the fog below: the brush's top side has the plane normal (0, 0, 1), distance 0;
// the fog keeps it turned inwards.
FogVolume Pool() {
    FogVolume volume = Surfaceless();
    volume.hasSurface = true;
    volume.surface[2] = -1.0f;
    volume.surface[3] = -0.0f;
    return volume;
}

float Table(double fraction) { return std::sqrt(static_cast<int>(fraction * 255) / 255.0); }

TEST(FogDensityTest, DensityAtTwoDepthsFollowsTheSquareRootTable) {
    FogParms parms;
    parms.distanceToOpaque = 100.0f;
    const D3DXVECTOR3 eye(10, 20, 30), forward(1, 0, 0);
    const FogSetup setup = MakeFogSetup(Surfaceless(), parms, eye, forward);
    // table[(depth / distanceToOpaque) x 255] at depths 25 and 64 along the view axis.
    EXPECT_NEAR(FogDensity(setup, eye + D3DXVECTOR3(25, 0, 0)), Table(0.25), 1e-6);
    EXPECT_NEAR(FogDensity(setup, eye + D3DXVECTOR3(64, 0, 0)), Table(0.64), 1e-6);
    EXPECT_GT(Table(0.64), Table(0.25));
    // Depth, not distance: off to the side the density is the same.
    EXPECT_NEAR(FogDensity(setup, eye + D3DXVECTOR3(25, 300, -90)), Table(0.25), 1e-6);
    EXPECT_EQ(FogDensity(setup, eye + D3DXVECTOR3(100, 0, 0)), 1.0f);
    EXPECT_EQ(FogDensity(setup, eye + D3DXVECTOR3(5000, 0, 0)), 1.0f);
    EXPECT_EQ(FogDensity(setup, eye + D3DXVECTOR3(-5, 0, 0)), 0.0f);
    // The coordinates the fog pass samples the fog image at: s = depth / (8 d) + 1/512.
    float st[2];
    FogTexCoord(setup, eye + D3DXVECTOR3(64, 0, 0), st);
    EXPECT_NEAR(st[0], 64.0f / 800 + 1.0f / 512, 1e-6f);
    EXPECT_EQ(st[1], 31.0f / 32);
}

TEST(FogDensityTest, DistanceToOpaqueBelowOneIsOne) {
    const D3DXVECTOR3 eye(0, 0, 0), forward(0, 0, -1);
    for (float d : {0.0f, -50.0f, 0.5f, NAN, 1.0f}) {
        FogParms parms;
        parms.distanceToOpaque = d;
        EXPECT_EQ(FogTexScale(parms), 0.125f) << d;
        const FogSetup setup = MakeFogSetup(Surfaceless(), parms, eye, forward);
        EXPECT_NEAR(FogDensity(setup, D3DXVECTOR3(0, 0, -0.5f)), Table(0.5), 1e-6) << d;
        EXPECT_EQ(FogDensity(setup, D3DXVECTOR3(0, 0, -2)), 1.0f) << d;
    }
}

TEST(FogDensityTest, ThePlaneCutsTheWayOnlyWhileTheEyeIsOutside) {
    FogParms parms;
    parms.distanceToOpaque = 1000.0f;
    const D3DXVECTOR3 forward(0, 0, -1);
    // Eye 100 above the water looking down: a point 100 below is half way in the fog.
    const FogSetup above = MakeFogSetup(Pool(), parms, D3DXVECTOR3(0, 0, 100), forward);
    EXPECT_TRUE(above.eyeOutside);
    EXPECT_NEAR(FogDensity(above, D3DXVECTOR3(0, 0, -100)), Table(200.0 / 1000 * 0.5), 1e-5);
    EXPECT_EQ(FogDensity(above, D3DXVECTOR3(0, 0, -0.5f)), 0.0f);  // less than a unit under
    EXPECT_EQ(FogDensity(above, D3DXVECTOR3(0, 0, 50)), 0.0f);
    // Eye in the water: everything under the plane has the whole way, nothing above it any.
    const FogSetup inside = MakeFogSetup(Pool(), parms, D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(1, 0, 0));
    EXPECT_FALSE(inside.eyeOutside);
    EXPECT_NEAR(FogDensity(inside, D3DXVECTOR3(300, 0, -10)), Table(0.3), 1e-6);
    EXPECT_EQ(FogDensity(inside, D3DXVECTOR3(300, 0, 10)), 0.0f);
}

TEST(FogDensityTest, TheImageColourAndBadCoordinates) {
    const std::vector<D3DCOLOR> image = FogImage();
    ASSERT_EQ(image.size(), static_cast<size_t>(kFogImageWidth * kFogImageHeight));
    EXPECT_EQ(image[0], 0x00FFFFFFu);
    EXPECT_EQ(image[(kFogImageHeight - 1) * kFogImageWidth + kFogImageWidth - 1], 0xFFFFFFFFu);
    // Along a row the alpha never falls.
    for (int x = 1; x < kFogImageWidth; ++x)
        EXPECT_GE(image[20 * kFogImageWidth + x] >> 24, image[20 * kFogImageWidth + x - 1] >> 24);
    FogParms parms;
    parms.color[0] = 1.0f;
    parms.color[1] = 0.5f;
    parms.color[2] = 7.0f;
    EXPECT_EQ(FogColor(parms, 1.0f), 0xFFFF7FFFu);
    parms.color[2] = NAN;
    EXPECT_EQ(FogColor(parms, 0.5f), 0xFF7F3F00u);
    for (float s : {NAN, INFINITY, -INFINITY, 1e30f}) {
        for (float t : {NAN, 0.5f, 1.0f, -INFINITY}) {
            const float f = FogFactor(s, t);
            EXPECT_TRUE(f >= 0.0f && f <= 1.0f) << s << " " << t;
        }
    }
    EXPECT_EQ(FogFactor(INFINITY, 1.0f / 32), 0.0f);  // infinity times none of the way
    EXPECT_EQ(FogTableEntry(0), 0.0f);
    EXPECT_EQ(FogTableEntry(255), 1.0f);
    EXPECT_EQ(FogTableEntry(1000), 1.0f);
}

TEST(FogStagesTest, WhichPassAndWhichStagesFadeAndHow) {
    struct Case {
        uint32_t source, destination;
        bool firstBlends;
        FogFade fade;
    };
    const Case cases[] = {
        {D3DBLEND_ONE, D3DBLEND_ONE, true, FogFade::kRgb},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, true, FogFade::kRgb},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, FogFade::kAlpha},
        {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, true, FogFade::kRgba},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, true, FogFade::kNone},  // filter: the game cannot fade it
        {D3DBLEND_ONE, D3DBLEND_ONE, false, FogFade::kNone},        // over an opaque first stage: the pass does
        {0, 0, true, FogFade::kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FogFadeOfStage(c.source, c.destination, c.firstBlends), c.fade) << c.source << " " << c.destination;
    EXPECT_EQ(FogPassOfShader(kSortOpaque, false), FogPass::kEqual);
    EXPECT_EQ(FogPassOfShader(2.0f, false), FogPass::kEqual);
    EXPECT_EQ(FogPassOfShader(9.0f, true), FogPass::kLessEqual);
    EXPECT_EQ(FogPassOfShader(9.0f, false), FogPass::kNone);

    uint8_t rgba[4] = {200, 100, 50, 255};
    FadeByFog(FogFade::kRgb, 0.5f, rgba);
    EXPECT_EQ(rgba[0], 100);
    EXPECT_EQ(rgba[2], 25);
    EXPECT_EQ(rgba[3], 255);
    FadeByFog(FogFade::kAlpha, 0.25f, rgba);
    EXPECT_EQ(rgba[0], 100);
    EXPECT_EQ(rgba[3], 191);
    FadeByFog(FogFade::kRgba, NAN, rgba);
    EXPECT_EQ(rgba[0], 100);
    FadeByFog(FogFade::kRgba, 7.0f, rgba);
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[3], 0);
}

}  // namespace
