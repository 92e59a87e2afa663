// Expected recording-device lines written with the states' and values' own names, so that an
// expectation reads `RenderState(D3DRS_LIGHTING, FALSE)` and not "SetRenderState(137,0)".
#pragma once

#include <cstdio>
#include <string>

#include "platform/d3d9_api.h"

namespace calltext {

inline std::string Numbers(const char* call, std::initializer_list<unsigned long> values) {
    std::string text(call);
    text += '(';
    bool first = true;
    for (unsigned long value : values) {
        if (!first) text += ',';
        text += std::to_string(value);
        first = false;
    }
    text += ')';
    return text;
}

inline std::string RenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return Numbers("SetRenderState", {static_cast<unsigned long>(state), value});
}

inline std::string StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    return Numbers("SetTextureStageState", {stage, static_cast<unsigned long>(state), value});
}

inline std::string SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    return Numbers("SetSamplerState", {sampler, static_cast<unsigned long>(state), value});
}

// The start of a SetTransform line; the matrix that follows is compared by value elsewhere.
inline std::string TransformPrefix(D3DTRANSFORMSTATETYPE state) {
    return "SetTransform(" + std::to_string(static_cast<unsigned long>(state)) + ",";
}

inline std::string Fvf(DWORD fvf) { return Numbers("SetFVF", {fvf}); }

// An indexed draw of triangles: base vertex, lowest vertex, vertex count, first index, triangles.
inline std::string DrawTriangles(UINT baseVertex, UINT minVertex, UINT vertexCount, UINT firstIndex, UINT triangles) {
    return Numbers("DrawIndexedPrimitive", {static_cast<unsigned long>(D3DPT_TRIANGLELIST), baseVertex, minVertex,
                                            vertexCount, firstIndex, triangles});
}

// A clear of the whole target (no rectangles) to an opaque colour, depth 1 and stencil 0.
inline std::string ClearWhole(DWORD flags, D3DCOLOR color) {
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%08X", static_cast<unsigned>(color));
    return "Clear(0,null," + std::to_string(flags) + "," + colour + ",1,0)";
}

inline std::string LightEnable(DWORD light, BOOL enable) {
    return Numbers("LightEnable", {light, static_cast<unsigned long>(enable)});
}

// The Direct3D object's calls; the window is written as the recording names it.
inline std::string DeviceCaps(UINT adapter, D3DDEVTYPE type) {
    return Numbers("GetDeviceCaps", {adapter, static_cast<unsigned long>(type)});
}

inline std::string CreateDevice(UINT adapter, D3DDEVTYPE type, const char* window, DWORD behaviour) {
    return "CreateDevice(" + std::to_string(adapter) + "," + std::to_string(static_cast<unsigned long>(type)) + "," +
           window + "," + std::to_string(behaviour) + ")";
}

}  // namespace calltext
