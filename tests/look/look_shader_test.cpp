// Parsed shaders handed to the sky, deform and fog computations: each keyword's numbers land where
// the game puts them.
#include <gtest/gtest.h>

#include "extensions/look/deform_shader.h"
#include "extensions/look/fog_shader.h"
#include "extensions/look/shader_parse.h"
#include "extensions/look/sky_shader.h"

namespace {

// Short shader bodies are parsed into a ShaderModel under a fixed name and path, and the model is
// then given to the deform, sky and fog functions. Functions that may find nothing report it
// through a count or a bool, which is asserted before their output is read. The deform array and
// the sky parms are reused between cases, so a later call has to overwrite what an earlier one
// left.
ShaderModel Parse(const std::string& body) { return ParseShaderModel("s", "scripts/t.shader", body); }

TEST(LookShaderTest, DeformsTakeTheirNumbersInTheGameOrder) {
    const ShaderModel model = Parse(
        "{ deformVertexes wave 100 sin 1 2 0.5 3\n deformVertexes bulge 4 5 6\n deformVertexes move 1 2 3 square 0 1 0 "
        "0.25\n { map a } }");
    Deform deforms[kMaxDeforms];
    ASSERT_EQ(DeformsOfShader(model, deforms), 3);
    EXPECT_EQ(deforms[0].type, DeformType::kWave);
    // The spread is the reciprocal of the script's number: 1 / 100 = 0.01.
    EXPECT_FLOAT_EQ(deforms[0].spread, 0.01f);
    EXPECT_EQ(deforms[0].wave.shape, WaveShape::kSin);
    EXPECT_EQ(deforms[0].wave.amplitude, 2.0f);
    // After the shape come base 1, amplitude 2, phase 0.5 and frequency 3.
    EXPECT_EQ(deforms[0].wave.frequency, 3.0f);
    EXPECT_EQ(deforms[1].type, DeformType::kBulge);
    EXPECT_EQ(deforms[1].bulgeWidth, 4.0f);
    EXPECT_EQ(deforms[1].bulgeHeight, 5.0f);
    EXPECT_EQ(deforms[1].bulgeSpeed, 6.0f);
    EXPECT_EQ(deforms[2].type, DeformType::kMove);
    EXPECT_EQ(deforms[2].move[2], 3.0f);
    EXPECT_EQ(deforms[2].wave.frequency, 0.25f);

    const ShaderModel sprites =
        Parse("{ deformVertexes normal 0.5 2\n deformVertexes text0\n deformVertexes autosprite2\n { map a } }");
    ASSERT_EQ(DeformsOfShader(sprites, deforms), 2);  // text0 is not drawn
    EXPECT_EQ(deforms[0].type, DeformType::kNormal);
    EXPECT_EQ(deforms[0].wave.amplitude, 0.5f);
    EXPECT_EQ(deforms[0].wave.frequency, 2.0f);
    // The skipped deform leaves no gap: autosprite2 is third in the script but lands at index 1.
    EXPECT_EQ(deforms[1].type, DeformType::kAutosprite2);
    // A divisor of 0 has no reciprocal; the spread becomes 100 instead.
    EXPECT_EQ(DeformSpread(Parse("{ deformVertexes wave 0 sin 0 1 0 1\n { map a } }").deforms[0].values[0]), 100.0f);
}

TEST(LookShaderTest, SkyAndFogParms) {
    SkyParms sky;
    ASSERT_TRUE(SkyParmsOfShader(Parse("{ skyparms env/nebulae/nebulae2 2048 - }"), &sky));
    EXPECT_EQ(sky.farBox, "env/nebulae/nebulae2");
    EXPECT_EQ(EffectiveCloudHeight(sky.cloudHeight), 2048.0f);
    EXPECT_EQ(sky.nearBox, "-");
    ASSERT_TRUE(SkyParmsOfShader(Parse("{ skyparms - - -\n { map clouds } }"), &sky));
    EXPECT_TRUE(SkyBoxImageNames(sky.farBox).empty());
    // A '-' in place of the height ends up as 512.
    EXPECT_EQ(EffectiveCloudHeight(sky.cloudHeight), 512.0f);
    EXPECT_FALSE(SkyParmsOfShader(Parse("{ { map a } }"), &sky));

    FogParms fog;
    const ShaderModel lava = Parse("{ surfaceparm fog\n fogparms ( 0.5 0.25 0 ) 300\n sort 7 }");
    ASSERT_TRUE(FogParmsOfShader(lava, &fog));
    EXPECT_EQ(fog.color[0], 0.5f);
    EXPECT_EQ(fog.color[1], 0.25f);
    EXPECT_EQ(fog.distanceToOpaque, 300.0f);
    EXPECT_EQ(FogPassOfShaderModel(lava), FogPass::kLessEqual);

    const ShaderModel glass = Parse("{ { map a\n blendfunc add } { map b\n blendfunc blend } }");
    EXPECT_EQ(FogPassOfShaderModel(glass), FogPass::kNone);
    EXPECT_EQ(FogFadeOfShaderStage(glass, 0), FogFade::kRgb);
    EXPECT_EQ(FogFadeOfShaderStage(glass, 1), FogFade::kAlpha);
    // The model has stages 0 and 1 only; an index past them gives no fade.
    EXPECT_EQ(FogFadeOfShaderStage(glass, 2), FogFade::kNone);
    const ShaderModel wall = Parse("{ { map a } { map $lightmap\n blendfunc filter } }");
    // The first stage does not blend, so the filter stage over it leaves the shader opaque.
    EXPECT_EQ(FogPassOfShaderModel(wall), FogPass::kEqual);
    EXPECT_EQ(FogFadeOfShaderStage(wall, 1), FogFade::kNone);
}

}  // namespace
