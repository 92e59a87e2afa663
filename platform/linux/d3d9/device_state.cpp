/*
 * Supplies the starting values of the device state and the small lookups around it. Reset
 * overwrites every member of DeviceState, so nothing set earlier survives it; the other functions
 * keep no state and work from their arguments alone.
 */
#include "platform/linux/d3d9/device_state.h"

namespace platform::d3d9 {

int TransformSlotOf(D3DTRANSFORMSTATETYPE type) {
    if (type == D3DTS_VIEW) return kSlotView;
    if (type == D3DTS_PROJECTION) return kSlotProjection;
    if (type == D3DTS_WORLD) return kSlotWorld;
    // The texture types are consecutive, so the distance from the first one carries over to the
    // slot: D3DTS_TEXTURE0 + 3 gives kSlotTexture0 + 3, which is 6.
    if (type >= D3DTS_TEXTURE0 && type < D3DTS_TEXTURE0 + 8) return kSlotTexture0 + (type - D3DTS_TEXTURE0);
    return -1;
}

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

void DeviceState::Reset(const D3DPRESENT_PARAMETERS& parameters) {
    // Clearing comes first: any state not named below starts as 0.
    renderStates.fill(0);
    auto& rs = renderStates;
    rs[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = 2;  // Gouraud
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_SRCBLEND] = 2;   // one
    rs[D3DRS_DESTBLEND] = 1;  // zero
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;

    for (auto& sampler : samplerStates) {
        sampler.fill(0);
        sampler[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler[D3DSAMP_MAXANISOTROPY] = 1;
    }

    for (int i = 0; i < kStageCount; ++i) {
        auto& stage = stageStates[i];
        stage.fill(0);
        // Only stage 0 combines anything; the disabled colour operation of stage 1 ends the
        // cascade there, so the later stages' arguments matter only once an application enables
        // them.
        stage[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stage[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        stage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage starts with the texture coordinate set of its own number.
        stage[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(i);
        stage[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        stage[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        stage[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    transforms.fill(IdentityMatrix());
    lightEnabled.fill(FALSE);
    viewport = D3DVIEWPORT9{0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
    material = D3DMATERIAL9{};
}

int BytesPerTexel(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: return 4;
        case D3DFMT_A8:
        case D3DFMT_L8: return 1;
        // 0 marks an unsupported format, so test for it before using the result as a size.
        default: return 0;
    }
}

UINT FullMipCount(UINT width, UINT height) {
    UINT size = width > height ? width : height;
    UINT levels = 1;
    // The longer side decides: 640x480 halves nine times (640, 320, ... 5, 2, 1) and gives 10
    // levels. A size of 0 still gives 1.
    while (size > 1) {
        size >>= 1;
        ++levels;
    }
    return levels;
}

UINT LevelsToMake(UINT width, UINT height, UINT requested) {
    UINT full = FullMipCount(width, height);
    // For 256x64 the full chain is 9, so requests of 0 and 12 both give 9, and 3 stays 3.
    return requested == 0 || requested > full ? full : requested;
}

}  // namespace platform::d3d9
