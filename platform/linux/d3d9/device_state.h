// Device state kept exactly as the application set it, with Direct3D 9's defaults. Both the GL
// device and the recording device store their state here; the GL device translates it at draw time.
#pragma once

#include <array>
#include <cstdint>

#include "platform/linux/d3d9_types.h"

namespace platform::d3d9 {

constexpr int kRenderStateCount = 256;
constexpr int kSamplerCount = 16;
constexpr int kSamplerStateCount = 14;
constexpr int kStageCount = 8;
constexpr int kStageStateCount = 33;
constexpr int kLightCount = 8;

// Transforms we keep: view, projection, world 0 and the eight texture transforms.
enum TransformSlot { kSlotView, kSlotProjection, kSlotWorld, kSlotTexture0, kTransformSlotCount = kSlotTexture0 + 8 };

// The slot of a transform type, or -1 for a type we do not keep.
int TransformSlotOf(D3DTRANSFORMSTATETYPE type);

D3DMATRIX IdentityMatrix();

struct DeviceState {
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> samplerStates{};
    std::array<std::array<DWORD, kStageStateCount>, kStageCount> stageStates{};
    std::array<D3DMATRIX, kTransformSlotCount> transforms{};
    std::array<BOOL, kLightCount> lightEnabled{};
    D3DVIEWPORT9 viewport{};
    D3DMATERIAL9 material{};

    // Direct3D 9's state of a freshly created device with these presentation parameters.
    void Reset(const D3DPRESENT_PARAMETERS& parameters);
};

// Range checks shared by both devices' setters.
// Compared as integers: a caller may pass any value, not only the enumerators.
inline bool ValidRenderState(D3DRENDERSTATETYPE state) {
    const int value = static_cast<int>(state);
    return value >= 0 && value < kRenderStateCount;
}
inline bool ValidSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    const int value = static_cast<int>(type);
    return sampler < kSamplerCount && value > 0 && value < kSamplerStateCount;
}
inline bool ValidStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) {
    const int value = static_cast<int>(type);
    return stage < kStageCount && value > 0 && value < kStageStateCount;
}

// A rectangle a lock of a level of w x h texels may name: inside the level and not empty.
inline bool ValidLockRect(const RECT& rect, LONG w, LONG h) {
    return rect.left >= 0 && rect.top >= 0 && rect.right <= w && rect.bottom <= h && rect.left < rect.right &&
           rect.top < rect.bottom;
}

// Texel size of the texture formats we support, 0 for the others.
int BytesPerTexel(D3DFORMAT format);

// Number of levels in a full mip chain down to 1x1.
UINT FullMipCount(UINT width, UINT height);

// The levels a texture of this size really gets for the requested count (0 = full chain; more than
// the full chain is clamped).
UINT LevelsToMake(UINT width, UINT height, UINT requested);

// Largest texture side either device accepts: bounds what a malformed image can make us allocate.
constexpr UINT kMaxTextureSize = 8192;

}  // namespace platform::d3d9
