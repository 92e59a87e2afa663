// The shader model read from script blocks: keywords, the game's limits and where it gives up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "extensions/look/shader_parse.h"
#include "extensions/look/tcmod.h"
#include "extensions/look/waveform.h"

namespace {

// Shader text goes through the parser and the resulting ShaderModel is checked; waveforms and
// texture coordinate changes are then evaluated on parsed or hand-built input. A parse that gives
// up says why in the model's failure string, which otherwise stays empty, so the longer cases
// assert it before they read any stage. ApplyTcMods is where the parts meet: it takes a stage's
// list, a time and a position, and changes the coordinates in place.
ShaderModel Parse(const std::string& body) { return ParseShaderModel("s", "scripts/t.shader", body); }

TEST(ShaderModel, GeneralKeywords) {
    const ShaderModel m = Parse(
        "{\n qer_editorimage x.tga\n q3map_lightimage y\n cull none\n surfaceparm trans\n surfaceparm nomarks\n"
        " nopicmip\n polygonOffset\n entityMergable\n deformVertexes wave 100 sin 0 1 0 0.5\n"
        " tessSize 128\n { map $lightmap }\n}");
    // The editor and map compiler keywords and tessSize must be read past along with their
    // arguments, or one of their words would end the parse as an unknown keyword.
    ASSERT_EQ(m.failure, "");
    EXPECT_EQ(m.cull, CullType::kNone);
    // Each surfaceparm line adds its bit to those already set.
    EXPECT_EQ(m.surfaceParms, surface_parm::kTrans | surface_parm::kNoMarks);
    EXPECT_TRUE(m.noPicMip && m.polygonOffset && m.entityMergable);
    ASSERT_EQ(m.deformCount, 1);
    EXPECT_EQ(m.deforms[0].kind, "wave");
    EXPECT_FLOAT_EQ(m.deforms[0].wave.frequency, 0.5f);
    EXPECT_EQ(m.sort, shader_sort::kDecal);  // polygonOffset without a sort
    ASSERT_EQ(m.stageCount, 1);
    EXPECT_EQ(m.stages[0].map, StageMap::kLightmap);
    // The stage has no tcGen of its own; naming $lightmap as the map selects the lightmap
    // coordinates.
    EXPECT_EQ(m.stages[0].tcGen, TcGen::kLightmap);

    EXPECT_EQ(Parse("{ cull back { map a } }").cull, CullType::kBack);
    EXPECT_EQ(Parse("{ cull twosided { map a } }").cull, CullType::kNone);
    EXPECT_EQ(Parse("{ cull front { map a } }").cull, CullType::kFront);
    EXPECT_EQ(Parse("{ sort additive { map a } }").sort, shader_sort::kBlend1);
    EXPECT_EQ(Parse("{ sort 12 { map a } }").sort, 12.0f);
    EXPECT_TRUE(Parse("{ portal { map a } }").portal);
    const ShaderModel sky = Parse("{ skyparms env/sky 512 - }");
    // A sky shader may have no stages, where a plain one without them fails with "no stages".
    EXPECT_EQ(sky.failure, "");
    EXPECT_TRUE(sky.sky);
    EXPECT_EQ(sky.skyFarBox, "env/sky");
    EXPECT_EQ(sky.sort, shader_sort::kEnvironment);
    // Both keywords stand on one line: a keyword may follow directly on the arguments of the one
    // before.
    const ShaderModel fog = Parse("{ surfaceparm fog fogparms ( 0.5 0.25 0 ) 300 }");
    EXPECT_EQ(fog.failure, "");
    EXPECT_TRUE(fog.fog);
    EXPECT_FLOAT_EQ(fog.fogColor[1], 0.25f);
    EXPECT_FLOAT_EQ(fog.fogDepth, 300.0f);
}

TEST(ShaderModel, StageKeywords) {
    const ShaderModel m = Parse(
        "{\n"
        " { clampMap a.tga\n blendFunc GL_ONE_MINUS_DST_COLOR GL_SRC_COLOR\n alphaFunc GE128\n depthFunc equal\n"
        "   rgbGen wave triangle 0.5 0.25 0 2\n alphaGen const 0.5\n tcGen environment\n"
        "   tcMod scroll 1 -0.5\n tcMod rotate 30\n tcMod stretch square 1 0.5 0 1\n"
        "   tcMod transform 1 0 0 1 0.5 0.5\n detail }\n"
        " { animMap 4 f1 f2 f3\n blendfunc add\n rgbGen vertex\n tcMod turb 0 0.1 0 1 }\n"
        " { map $whiteimage\n blendFunc blend\n depthWrite\n rgbGen const ( 1 0.5 0 )\n tcGen vector ( 1 0 0 ) ( 0 1 0 "
        ") }\n"
        " { map b\n blendFunc GL_ONE GL_ZERO\n alphaGen portal 512\n tcMod entityTranslate }\n"
        "}");
    ASSERT_EQ(m.failure, "");
    ASSERT_EQ(m.stageCount, 4);
    const ShaderStage& a = m.stages[0];
    EXPECT_TRUE(a.clamp);
    EXPECT_EQ(a.images[0], "a.tga");
    EXPECT_EQ(a.srcBlend, blend_factor::kInvDestColor);
    EXPECT_EQ(a.dstBlend, blend_factor::kSrcColor);
    // A blending stage loses its depth writes unless it asks for them with depthWrite, as the
    // third stage does.
    EXPECT_FALSE(a.depthWrite);
    EXPECT_EQ(a.alphaTest, AlphaTest::kGreaterEqual128);
    EXPECT_TRUE(a.depthEqual);
    EXPECT_EQ(a.rgbGen, RgbGen::kWave);
    EXPECT_EQ(a.rgbWave.shape, WaveShape::kTriangle);
    // The numbers are base 0.5, amplitude 0.25, phase 0 and frequency 2.
    EXPECT_FLOAT_EQ(a.rgbWave.frequency, 2.0f);
    EXPECT_EQ(a.alphaGen, AlphaGen::kConst);
    EXPECT_FLOAT_EQ(a.constAlpha, 0.5f);
    EXPECT_EQ(a.tcGen, TcGen::kEnvironment);
    ASSERT_EQ(a.tcModCount, 4);
    EXPECT_EQ(a.tcMods[0].type, TcModType::kScroll);
    EXPECT_FLOAT_EQ(a.tcMods[0].values[1], -0.5f);
    EXPECT_EQ(a.tcMods[2].type, TcModType::kStretch);
    EXPECT_EQ(a.tcMods[2].wave.shape, WaveShape::kSquare);
    EXPECT_EQ(a.tcMods[3].type, TcModType::kTransform);
    EXPECT_TRUE(a.detail);

    const ShaderStage& b = m.stages[1];
    // The first word after animMap is the frequency, so f1 to f3 are the three frames.
    EXPECT_EQ(b.imageCount, 3);
    EXPECT_FLOAT_EQ(b.animFrequency, 4.0f);
    EXPECT_EQ(b.srcBlend, blend_factor::kOne);
    EXPECT_EQ(b.alphaGen, AlphaGen::kVertex);  // rgbGen vertex brings alphaGen vertex
    EXPECT_EQ(b.tcMods[0].type, TcModType::kTurb);

    const ShaderStage& c = m.stages[2];
    EXPECT_EQ(c.map, StageMap::kWhite);
    EXPECT_TRUE(c.depthWrite);  // depthWrite given: kept under blending
    EXPECT_FLOAT_EQ(c.constColor[1], 0.5f);
    EXPECT_EQ(c.tcGen, TcGen::kVector);
    EXPECT_FLOAT_EQ(c.tcGenVectors[1][1], 1.0f);

    const ShaderStage& d = m.stages[3];
    EXPECT_FALSE(d.Blends());  // GL_ONE GL_ZERO is no blend
    EXPECT_TRUE(d.depthWrite);
    EXPECT_EQ(d.alphaGen, AlphaGen::kPortal);
    EXPECT_FLOAT_EQ(d.portalRange, 512.0f);

    // The first stage blends and writes no depth: the shader is blended.
    EXPECT_EQ(m.sort, shader_sort::kBlend0);
    // Blending in the first stage together with depth writes sorts the shader as see-through
    // rather than blended.
    EXPECT_EQ(Parse("{ { map a blendfunc blend depthWrite } }").sort, shader_sort::kSeeThrough);
    // Only the second stage blends here, and over an opaque first stage that leaves the sort
    // opaque.
    EXPECT_EQ(Parse("{ { map a } { map $lightmap blendfunc filter } }").sort, shader_sort::kOpaque);
}

// Where the game gives up on a shader, and where it reads on.
TEST(ShaderModel, GivingUp) {
    struct Case {
        const char* body;
        const char* failure;
    };
    // An empty failure marks a body that must be read to its end. A map without an image is fatal,
    // for example, while an unknown rgbGen is not.
    const Case cases[] = {
        {"{ frobnicate 1 { map a } }", "unknown keyword 'frobnicate'"},
        {"{ { map a frobnicate } }", "unknown stage keyword 'frobnicate'"},
        {"{ { map } }", "map names no image"},
        {"{ { animMap } }", "animMap has no frequency"},
        {"{ { map a }", "the block is not closed"},
        {"{ { map a", "a stage is not closed"},
        {"{ surfaceparm nodraw }", "no stages"},
        {"{ fogparms 1 2 3 }", "fogParms without a ( r g b ) colour"},
        {"{ { map a tcMod scroll 1 1\n tcMod scroll 1 1\n tcMod scroll 1 1\n tcMod scroll 1 1\n tcMod scale 2 2 } }",
         "more than 4 tcMods in a stage"},
        // A fourth deform is ignored, and its words are read as keywords.
        {"{ deformVertexes autosprite\n deformVertexes autosprite\n deformVertexes autosprite\n"
         " deformVertexes bulge 1 2 3 { map a } }",
         "unknown keyword '1'"},
        // What the game warns of and reads on past.
        {"{ cull sideways\n { map a blendFunc GL_FOO GL_BAR\n rgbGen frob\n alphaGen frob\n alphaFunc LT0\n"
         " depthFunc greater\n tcGen frob } }",
         ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.body).failure, c.failure) << c.body;
    }
    std::string stages = "{";
    // Nine stages are one more than the limit of eight.
    for (int i = 0; i < 9; ++i)
        stages += " { map a }";
    EXPECT_EQ(Parse(stages + " }").failure, "more than 8 stages");
    // Unknown factor names do not stop the parse; the source factor becomes one.
    EXPECT_EQ(Parse("{ { map a blendFunc GL_FOO GL_BAR } }").stages[0].srcBlend, blend_factor::kOne);
}

TEST(ShaderModel, HostileNumbersAndSizes) {
    // Hundreds of stages and tcMods stop at the limits; a thousand frames keep eight.
    std::string many = "{";
    for (int i = 0; i < 500; ++i)
        many += " { map a }";
    const ShaderModel stages = Parse(many + " }");
    // Going over the limit is a failure, but the count must still stay within the stages array.
    EXPECT_EQ(stages.stageCount, kMaxShaderStages);
    std::string frames = "{ { animMap 1e30";
    for (int i = 0; i < 1000; ++i)
        frames += " f" + std::to_string(i);
    const ShaderModel anim = Parse(frames + " } }");
    // Surplus frames are dropped without a failure, unlike surplus stages: f0 to f7 are kept and
    // the rest are read past.
    ASSERT_EQ(anim.failure, "");
    EXPECT_EQ(anim.stages[0].imageCount, kMaxAnimationFrames);
    EXPECT_EQ(anim.stages[0].images[7], "f7");
    const ShaderModel none = Parse("{ { animMap 5 } }");
    // A frequency with no frames after it is accepted, but leaves the stage without an image or a
    // map kind.
    EXPECT_EQ(none.stages[0].imageCount, 0);
    EXPECT_EQ(none.stages[0].map, StageMap::kNone);

    EXPECT_EQ(ParseScriptNumber("nan"), 0.0f);
    EXPECT_EQ(ParseScriptNumber("-inf"), 0.0f);
    // 1e999 is too large for a float and reads as 0 rather than infinity, so no parsed number
    // brings in a value that is not finite.
    EXPECT_EQ(ParseScriptNumber("1e999"), 0.0f);
    EXPECT_EQ(ParseScriptNumber("junk"), 0.0f);
    // A leading plus is taken, and reading stops at the first character that is not part of the
    // number.
    EXPECT_FLOAT_EQ(ParseScriptNumber("+2.5x"), 2.5f);
    EXPECT_FLOAT_EQ(ParseScriptNumber("0,5"), 0.0f);  // a comma is no decimal point in any locale
    EXPECT_FLOAT_EQ(ParseScriptNumber(".25"), 0.25f);

    // Huge and zero factors give finite coordinates (0 where the game's would not be finite).
    const ShaderModel huge = Parse("{ { map a tcMod stretch sin 0 0 0 1\n tcMod rotate 1e30 } }");
    float st[2] = {0.3f, 0.7f};
    const float position[3] = {1e30f, 0.0f, -1e30f};
    ApplyTcMods(huge.stages[0].tcMods, huge.stages[0].tcModCount, 1e9, position, st);
    EXPECT_TRUE(std::isfinite(st[0]) && std::isfinite(st[1]));
    // Time times frequency is 1e60 here, far beyond a float, before the phase and amplitude of
    // 1e30 come in.
    Waveform wave{WaveShape::kSin, 0.0f, 1e30f, 1e30f, 1e30f};
    EXPECT_TRUE(std::isfinite(EvaluateWave(wave, 1e30)));
    wave.shape = WaveShape::kNoise;
    EXPECT_TRUE(std::isfinite(EvaluateWaveClamped(wave, NAN)));
}

TEST(ShaderModel, AnUnreadableTcModEndsTheList) {
    const ShaderModel m = Parse("{ { map a tcMod scale 2\n tcMod scroll 1 0 } }");
    // The scale lacks its second number, yet it keeps its place in the list, and the scroll after
    // it is still parsed and counted.
    ASSERT_EQ(m.stages[0].tcModCount, 2);
    float st[2] = {0.25f, 0.5f};
    const float position[3] = {};
    ApplyTcMods(m.stages[0].tcMods, m.stages[0].tcModCount, 0.5, position, st);
    // At time 0.5 the scroll would have moved 0.25 to 0.75, and a scale by 2 would have made it
    // 0.5. The unchanged value shows that neither was applied.
    EXPECT_FLOAT_EQ(st[0], 0.25f);
}

TEST(Waveform, TheGameShapes) {
    // A cycle has 1024 table steps, so index 256 is a quarter turn, where the sine peaks.
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kSin, 256), 1.0f);
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kTriangle, 128), 0.5f);
    // The triangle peaks at 256 and falls again, so 384 mirrors 128.
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kTriangle, 384), 0.5f);
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kTriangle, 768), -1.0f);
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kSquare, 511), 1.0f);
    // The square changes sign exactly at the half cycle, between 511 and 512.
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kSquare, 512), -1.0f);
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kSawtooth, 256), 0.25f);
    EXPECT_FLOAT_EQ(WaveTableValue(WaveShape::kInverseSawtooth, 256), 0.75f);
    // base + table[(phase + time * frequency) * 1024] * amplitude
    const Waveform wave{WaveShape::kSawtooth, 1.0f, 2.0f, 0.25f, 0.5f};
    // (0.25 + 1 * 0.5) * 1024 = 768, where the sawtooth is 768 / 1024 = 0.75; the result is 1 +
    // 0.75 * 2 = 2.5.
    EXPECT_FLOAT_EQ(EvaluateWave(wave, 1.0), 1.0f + 0.75f * 2.0f);
    // The clamped form cuts the same 2.5 to 1.
    EXPECT_FLOAT_EQ(EvaluateWaveClamped(wave, 1.0), 1.0f);
    for (double t = 0; t < 10; t += 0.37)
        EXPECT_LE(std::fabs(WaveNoise(t)), 1.0f);
}

TEST(TcMod, MatricesAsTheGameComputesThem) {
    TcMod scroll;
    scroll.type = TcModType::kScroll;
    scroll.values[0] = 0.75f;
    scroll.values[1] = -0.5f;
    float st[2] = {0.0f, 0.0f};
    const float position[3] = {};
    ApplyTcMods(&scroll, 1, 3.0, position, st);
    EXPECT_FLOAT_EQ(st[0], 0.25f);  // fraction of 2.25
    // The fraction is taken from the next lower whole number: -1.5 - (-2) = 0.5. Cutting towards
    // zero would give -0.5.
    EXPECT_FLOAT_EQ(st[1], 0.5f);   // fraction of -1.5

    TcMod rotate;
    rotate.type = TcModType::kRotate;
    rotate.values[0] = 90.0f;  // a quarter turn after a second, about (0.5, 0.5)
    float corner[2] = {1.0f, 0.5f};
    ApplyTcMods(&rotate, 1, 1.0, position, corner);
    // The corner lies (0.5, 0) from the centre, and the turn takes that to (0, -0.5), giving (0.5,
    // 0). The tolerance allows for a float cosine of 90 degrees that is not exactly 0.
    EXPECT_NEAR(corner[0], 0.5f, 1e-6);
    EXPECT_NEAR(corner[1], 0.0f, 1e-6);

    TcMod stretch;
    stretch.type = TcModType::kStretch;
    // With amplitude 0 the wave stays at its base of 2 at any time.
    stretch.wave = Waveform{WaveShape::kSin, 2.0f, 0.0f, 0.0f, 0.0f};
    float middle[2] = {1.0f, 0.5f};
    ApplyTcMods(&stretch, 1, 0.0, position, middle);
    // The stretch divides the distance from the centre by the wave: 0.5 + (1 - 0.5) / 2 = 0.75.
    // The second coordinate is already at the centre and stays there.
    EXPECT_FLOAT_EQ(middle[0], 0.75f);
    EXPECT_FLOAT_EQ(middle[1], 0.5f);
}

}  // namespace
