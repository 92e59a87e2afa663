// The GL device's state setters: compare, store, mark. Nothing reaches GL here.
#include <cstring>
#include <typeinfo>

#include "platform/linux/d3d9/gl_device.h"

namespace platform::d3d9 {

// Returns early on a repeated value, so setting the same state again marks nothing. The pipeline
// is told before the store, so what it does at that moment still finds the old value in state_;
// the setters below that tell the pipeline keep this order.
HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (!ValidRenderState(state)) return D3DERR_INVALIDCALL;
    if (state_.renderStates[state] == value) return D3D_OK;
    pipeline_.Changing(PartsOfRenderState(state));
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || !ValidRenderState(state)) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (!ValidSamplerState(sampler, type)) return D3DERR_INVALIDCALL;
    if (state_.samplerStates[sampler][type] == value) return D3D_OK;
    // ApplySamplerRules walks the first kShaderStages samplers, so a change to sampler 5 is stored
    // and marks nothing.
    pipeline_.Changing(sampler < kShaderStages ? uint32_t{kDirtySamplers} : 0u);
    state_.samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (!ValidStageState(stage, type)) return D3DERR_INVALIDCALL;
    if (state_.stageStates[stage][type] == value) return D3D_OK;
    pipeline_.Changing(PartsOfStageState(stage, type));
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    // Compared by bits: 0.0 against -0.0 counts as a change, which costs one needless update and
    // no wrong result.
    if (std::memcmp(&state_.material, material, sizeof *material) == 0) return D3D_OK;
    // The lit colour is computed from the material, which has no entry in the state table, so its
    // mark is set here.
    pipeline_.Changing(kDirtyConstants);
    state_.material = *material;
    return D3D_OK;
}

// An index of kLightCount or more is ignored and still reports success.
HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
    // Kept only: without lights the lit colour is the ambient and emissive terms.
    if (index < kLightCount) state_.lightEnabled[index] = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    const int slot = TransformSlotOf(type);
    if (!matrix || slot < 0) return D3DERR_INVALIDCALL;
    D3DMATRIX& stored = state_.transforms[static_cast<size_t>(slot)];
    if (std::memcmp(&stored, matrix, sizeof *matrix) == 0) return D3D_OK;
    pipeline_.Changing(PartsOfTransform(slot));
    stored = *matrix;
    // Texture matrices lie in the slots above kSlotWorld and leave the view alone. The call
    // follows the store so that it can read the new matrix.
    if (slot <= kSlotWorld) pipeline_.ViewChanged();
    return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    const int slot = TransformSlotOf(type);
    if (!matrix || slot < 0) return D3DERR_INVALIDCALL;
    *matrix = state_.transforms[static_cast<size_t>(slot)];
    return D3D_OK;
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    // A viewport outside the back buffer is refused, as Direct3D 9 refuses it.
    const uint64_t right = static_cast<uint64_t>(viewport->X) + viewport->Width;
    // Summed in 64 bits: X = 0xFFFFFFFF with a width of 2 would wrap to 1 in 32 bits and pass the
    // check.
    const uint64_t bottom = static_cast<uint64_t>(viewport->Y) + viewport->Height;
    if (right > parameters_.BackBufferWidth || bottom > parameters_.BackBufferHeight || viewport->Width == 0 ||
        viewport->Height == 0)
        return D3DERR_INVALIDCALL;
    if (std::memcmp(&state_.viewport, viewport, sizeof *viewport) == 0) return D3D_OK;
    // Constants are marked as well, since the vertex shader also reads the viewport, as uViewport.
    pipeline_.Changing(kDirtyViewport | kDirtyConstants);
    state_.viewport = *viewport;
    pipeline_.ViewChanged();
    return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

HRESULT GlDevice::SetFVF(DWORD fvf) {
    if (bound_.fvf == fvf) return D3D_OK;
    // The format decides the shader key too: StagesKey takes the pretransformed flag and the
    // number of coordinate sets from it.
    pipeline_.Changing(kDirtyLayout | kDirtyProgram);
    bound_.fvf = fvf;
    return D3D_OK;
}

HRESULT GlDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                  UINT stride) {
    if (streamNumber != 0) return D3DERR_INVALIDCALL;
    auto* buffer = static_cast<GlVertexBuffer*>(streamData);
    if (buffer && buffer->device_ != this) return D3DERR_INVALIDCALL;
    if (buffer == bound_.stream && offsetInBytes == bound_.streamOffset && stride == bound_.streamStride) return D3D_OK;
    pipeline_.Changing(kDirtyLayout);
    // No reference is taken here; ForgetBuffer is the device's notice that a buffer is going.
    bound_.stream = buffer;
    bound_.streamOffset = offsetInBytes;
    bound_.streamStride = stride;
    return D3D_OK;
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
    auto* buffer = static_cast<GlIndexBuffer*>(indexData);
    // Null passes and unbinds; a buffer of another device is refused because its GL name belongs
    // to another context.
    if (buffer && buffer->device_ != this) return D3DERR_INVALIDCALL;
    if (buffer == bound_.indices) return D3D_OK;
    pipeline_.Changing(kDirtyIndices);
    bound_.indices = buffer;
    return D3D_OK;
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kStageCount) return D3DERR_INVALIDCALL;
    GlTexture* ours = nullptr;
    if (texture) {
        // GlTexture is final, so comparing the type names it as dynamic_cast would, at the cost of
        // a load (the renderer sets a texture per face).
        if (typeid(*texture) != typeid(GlTexture)) return D3DERR_INVALIDCALL;
        ours = static_cast<GlTexture*>(texture);
        if (ours->Host() != this) return D3DERR_INVALIDCALL;  // another device's objects live in another context
    }
    if (bound_.textures[stage] == ours) return D3D_OK;
    // The flag is true when the stage goes from empty to bound or back, and false for a swap of
    // one texture for another. The shader key's hasTexture bit changes in the first case and not
    // in the second.
    pipeline_.Path().TextureChanging(stage, (bound_.textures[stage] == nullptr) != (ours == nullptr));
    bound_.textures[stage] = ours;
    return D3D_OK;
}

}  // namespace platform::d3d9
