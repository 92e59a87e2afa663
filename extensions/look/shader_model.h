// A shader as the game reads it from its script: general keywords, then up to 8 stages, each one
// pass over the surface. Limits and defaults are the game's.
#pragma once

#include <cstdint>
#include <string>

#include "extensions/look/tcmod.h"
#include "extensions/look/waveform.h"

const int kMaxShaderStages = 8;
const int kMaxStageTcMods = 4;
const int kMaxShaderDeforms = 3;
const int kMaxAnimationFrames = 8;

// The game's sort values: surfaces are drawn in increasing sort.
namespace shader_sort {
const float kPortal = 1, kEnvironment = 2, kOpaque = 3, kDecal = 4, kSeeThrough = 5, kBanner = 6, kFog = 7,
            kUnderwater = 8, kBlend0 = 9, kBlend1 = 10, kNearest = 16;
}

enum class CullType : uint8_t { kFront, kBack, kNone };

// Surface parameters the drawing cares about (the rest concern the level compiler or the game).
namespace surface_parm {
const uint32_t kNoDraw = 1, kSky = 2, kTrans = 4, kNoLightmap = 8, kFog = 16, kNoMarks = 32;
}

enum class StageMap : uint8_t { kNone, kImage, kLightmap, kWhite };
enum class AlphaTest : uint8_t { kNone, kGreater0, kLess128, kGreaterEqual128 };
enum class RgbGen : uint8_t {
    kUnset,
    kIdentity,
    kIdentityLighting,
    kVertex,
    kExactVertex,
    kOneMinusVertex,
    kWave,
    kConst,
    kEntity,
    kOneMinusEntity,
    kLightingDiffuse
};
enum class AlphaGen : uint8_t {
    kUnset,  // the game's identity: alpha 1
    kIdentity,
    kConst,
    kWave,
    kVertex,
    kOneMinusVertex,
    kEntity,
    kOneMinusEntity,
    kLightingSpecular,
    kPortal
};
enum class TcGen : uint8_t { kUnset, kTexture, kLightmap, kEnvironment, kVector };

// Blend factors as Direct3D 9 numbers them (D3DBLEND); 0 with blending off.
namespace blend_factor {
const uint8_t kZero = 1, kOne = 2, kSrcColor = 3, kInvSrcColor = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestAlpha = 7,
              kInvDestAlpha = 8, kDestColor = 9, kInvDestColor = 10, kSrcAlphaSat = 11;
}

struct ShaderStage {
    StageMap map = StageMap::kNone;
    std::string images[kMaxAnimationFrames];  // map or clampMap: one; animMap: its frames
    int imageCount = 0;
    float animFrequency = 0.0f;  // frames a second, with more than one image
    bool clamp = false;          // clampMap
    uint8_t srcBlend = 0;        // 0: no blending
    uint8_t dstBlend = 0;
    AlphaTest alphaTest = AlphaTest::kNone;
    bool depthEqual = false;
    bool depthWrite = true;
    RgbGen rgbGen = RgbGen::kUnset;
    Waveform rgbWave;
    float constColor[3] = {1.0f, 1.0f, 1.0f};
    AlphaGen alphaGen = AlphaGen::kUnset;
    Waveform alphaWave;
    float constAlpha = 1.0f;
    float portalRange = 256.0f;
    TcGen tcGen = TcGen::kUnset;
    float tcGenVectors[2][3] = {};
    TcMod tcMods[kMaxStageTcMods];
    int tcModCount = 0;
    bool detail = false;

    bool Blends() const { return srcBlend != 0; }
};

// Kept for the sky, deform and fog drawing to come.
struct ShaderDeform {
    std::string kind;  // wave, normal, move, bulge, autosprite, autosprite2, projectionshadow, text0..7
    float values[4] = {};
    Waveform wave;
};

struct ShaderModel {
    std::string name;  // folded
    std::string script;
    CullType cull = CullType::kFront;
    float sort = 0.0f;  // 0 until given or decided
    uint32_t surfaceParms = 0;
    bool noPicMip = false;
    bool noMipMaps = false;
    bool polygonOffset = false;
    bool portal = false;
    bool entityMergable = false;
    bool sky = false;
    std::string skyFarBox, skyInnerBox;
    float cloudHeight = 128.0f;
    bool fog = false;
    float fogColor[3] = {};
    float fogDepth = 0.0f;
    ShaderDeform deforms[kMaxShaderDeforms];
    int deformCount = 0;
    ShaderStage stages[kMaxShaderStages];
    int stageCount = 0;

    // Where the game gives up on the shader and draws its default one instead: the reason, else empty.
    std::string failure;
};
