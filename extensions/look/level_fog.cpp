/*
 * Decides at load which faces lie in a fog that can be drawn, then each frame collects and draws a
 * blended pass over them. BeginFrame has to come first, since it sets up the fogs for the eye and
 * empties the lists; Faded and AddPass read that setup. AddPass sorts triangles into six lists by
 * depth test and culling, and Draw uploads them as one index buffer and walks them in the same
 * order.
 */
#include "extensions/look/level_fog.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// A level of huge fogged faces draws no more fog than this a frame.
const size_t kMaxFogVertices = size_t(1) << 20;
// Room for 2^20 triangles at three indices each.
const size_t kMaxFogIndices = size_t(3) << 20;
const int kMaxFaceFogLines = 8;

D3DCOLOR ArgbOf(const uint8_t rgba[4]) {
    return (D3DCOLOR(rgba[3]) << 24) | (D3DCOLOR(rgba[0]) << 16) | (D3DCOLOR(rgba[1]) << 8) | D3DCOLOR(rgba[2]);
}

}  // namespace

// The stream may stand anywhere on entry: the size is taken from its end and the header from its
// start. A failed allocation gives null as well.
FogLumps* ReadLevelFogLumps(std::FILE* file) {
    BspHeader header;
    if (std::fseek(file, 0, SEEK_END) != 0) return nullptr;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0 || std::fread(&header, 1, sizeof header, file) != sizeof header)
        return nullptr;
    FogLumps lumps = ReadFogLumps(header, size, [file](int64_t offset, void* data, size_t bytes) {
        return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(data, 1, bytes, file) == bytes;
    });
    return new (std::nothrow) FogLumps(std::move(lumps));
}

LevelFog::LevelFog(IDirect3DDevice9* device, const FogLumps& lumps, const BspFace* faces, int32_t faceCount,
                   const ParmsOf& parmsOf, const Report& report)
    : device_(device) {
    for (const std::string& line : lumps.lines)
        report(line);
    fogs_.resize(lumps.fogs.size());
    for (size_t i = 0; i < lumps.fogs.size(); ++i) {
        // The fog points into `lumps`, which must therefore outlive this object and keep its fogs
        // where they are. fogs_ has the same order, so the fog number found below indexes it
        // directly.
        fogs_[i].volume = &lumps.fogs[i];
        fogs_[i].drawn = lumps.fogs[i].usable && parmsOf(lumps.fogs[i].shader, &fogs_[i].parms);
    }
    faceFog_.assign(size_t(std::max(faceCount, 0)), -1);
    int lines = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        int fog = -1;
        const FaceFog result = FogOfFace(faces[f].effect, lumps, &fog);
        if (result == FaceFog::kFogged) {
            // A face in a fog that is not drawn keeps -1, so FogOf answers as if it had no fog,
            // and it gets neither pass nor fade.
            if (fog >= 0 && size_t(fog) < fogs_.size() && fogs_[size_t(fog)].drawn) {
                faceFog_[size_t(f)] = fog;
                anyFogged_ = true;
            }
        } else if (result != FaceFog::kNone) {
            // Eleven bad faces give eight lines here and one after the loop that says 3 more.
            if (lines < kMaxFaceFogLines) report(FaceFogLine(f, faces[f].effect, result, lumps));
            ++lines;
        }
    }
    if (lines > kMaxFaceFogLines)
        report("fog: " + std::to_string(lines - kMaxFaceFogLines) + " more faces with fog numbers that cannot be used");
    // Without a fogged face or a device no image is made, and Draw returns early on the null
    // image.
    if (!anyFogged_ || device_ == nullptr) return;

    const std::vector<D3DCOLOR> texels = FogImage();
    if (FAILED(D3DXCreateTexture(device_, kFogImageWidth, kFogImageHeight, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                 &image_)) ||
        image_ == nullptr) {
        image_ = nullptr;
        return;
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(image_->LockRect(0, &locked, nullptr, 0))) {
        // Rows are copied one by one because the locked pitch may be wider than the image.
        if (locked.pBits != nullptr && locked.Pitch >= kFogImageWidth * 4)
            for (int y = 0; y < kFogImageHeight; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, texels.data() + y * kFogImageWidth,
                            kFogImageWidth * 4);
        image_->UnlockRect(0);
    }
}

LevelFog::~LevelFog() {
    if (image_ != nullptr) image_->Release();
}

void LevelFog::BeginFrame(const D3DXVECTOR3& eye, const D3DXVECTOR3& forward) {
    for (Fog& fog : fogs_)
        if (fog.drawn) fog.setup = MakeFogSetup(*fog.volume, fog.parms, eye, forward);
    vertices_.clear();
    for (auto& byDepth : indices_)
        for (auto& byCull : byDepth)
            byCull.clear();
    indexTotal_ = 0;
}

D3DCOLOR LevelFog::Faded(int32_t face, FogFade fade, const float position[3], D3DCOLOR color) const {
    const int fog = FogOf(face);
    if (fog < 0 || fade == FogFade::kNone) return color;
    // D3DCOLOR holds alpha in its top byte, while FadeByFog counts red, green, blue, alpha from 0.
    uint8_t rgba[4] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), uint8_t(color >> 24)};
    FadeByFog(fade, FogDensity(fogs_[size_t(fog)].setup, D3DXVECTOR3(position[0], position[1], position[2])), rgba);
    return ArgbOf(rgba);
}

// The face's vertices are appended once and its valid triangles go into one list, shifted by base:
// with 300 vertices already there, index 2 becomes 302.
void LevelFog::AddPass(int32_t face, bool lessEqual, CullType cull, const BspVertex* vertices, int32_t vertexCount,
                       const uint32_t* indices, int32_t indexCount) {
    const int fog = FogOf(face);
    if (fog < 0 || vertexCount <= 0) return;
    std::vector<uint32_t>& into = indices_[lessEqual ? 1 : 0][static_cast<int>(cull) % 3];
    // A face that would pass either limit is left out whole, before anything is added, so no index
    // is left without its vertex.
    if (vertices_.size() + size_t(vertexCount) > kMaxFogVertices || indexTotal_ + size_t(indexCount) > kMaxFogIndices)
        return;
    indexTotal_ += size_t(indexCount);
    const Fog& f = fogs_[size_t(fog)];
    // The whole face gets one colour; the change across it comes from the fog image, sampled at
    // the coordinates set below and multiplied in by Draw.
    const D3DCOLOR color = FogColor(f.parms, 1.0f);
    const uint32_t base = static_cast<uint32_t>(vertices_.size());
    for (int32_t v = 0; v < vertexCount; ++v) {
        LevelVertex out = MakeLevelVertex(vertices[v]);
        out.diffuse = color;
        FogTexCoord(f.setup, D3DXVECTOR3(vertices[v].position[0], vertices[v].position[1], vertices[v].position[2]),
                    out.textureCoord);
        vertices_.push_back(out);
    }
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        // An index past the face's own vertices would reach into another face's, so its triangle
        // is dropped.
        if (indices[t] >= uint32_t(vertexCount) || indices[t + 1] >= uint32_t(vertexCount) ||
            indices[t + 2] >= uint32_t(vertexCount))
            continue;
        for (int j = 0; j < 3; ++j)
            into.push_back(base + indices[t + j]);
    }
}

// Joins the lists in the order in which Draw walks them; Draw's running index offset is right only
// while both loops agree.
bool LevelFog::Upload() {
    all_.clear();
    for (const auto& byDepth : indices_)
        for (const auto& byCull : byDepth)
            all_.insert(all_.end(), byCull.begin(), byCull.end());
    return frame_.Upload(device_, vertices_, all_);
}

void LevelFog::Draw(IDirect3DVertexBuffer9* levelVertices, IDirect3DIndexBuffer9* levelIndices) {
    if (device_ == nullptr || image_ == nullptr || vertices_.empty() || indexTotal_ == 0) return;
    if (!Upload()) return;
    DWORD cull = D3DCULL_CW;
    DWORD srcBlend = D3DBLEND_ONE;
    DWORD dstBlend = D3DBLEND_ZERO;
    // The cull mode and blend factors are read first because they are put back at the end; the
    // other states end at fixed values.
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    device_->GetRenderState(D3DRS_SRCBLEND, &srcBlend);
    device_->GetRenderState(D3DRS_DESTBLEND, &dstBlend);
    device_->SetFVF(kLevelVertexFvf);
    device_->SetStreamSource(0, frame_.Vertices(), 0, kLevelVertexStride);
    device_->SetIndices(frame_.Indices());
    device_->SetTexture(0, image_);
    device_->SetTexture(1, nullptr);
    device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // The fog colour is laid over the surface by its alpha, and with depth writes off the pass
    // leaves the depth buffer as it found it.
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const UINT vertexCount = static_cast<UINT>(vertices_.size());
    const DWORD back = cull == D3DCULL_CW ? D3DCULL_CCW : D3DCULL_CW;
    const DWORD culls[3] = {cull, back, D3DCULL_NONE};  // CullType's order: front, back, none
    UINT first = 0;
    for (int depth = 0; depth < 2; ++depth) {
        // Equal passes only where the surface itself left its depth, which needs the same
        // positions as the surface was drawn with.
        device_->SetRenderState(D3DRS_ZFUNC, depth == 0 ? D3DCMP_EQUAL : D3DCMP_LESSEQUAL);
        for (int c = 0; c < 3; ++c) {
            const std::vector<uint32_t>& list = indices_[depth][c];
            if (list.empty()) continue;
            device_->SetRenderState(D3DRS_CULLMODE, culls[c]);
            device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertexCount, first,
                                          static_cast<UINT>(list.size() / 3));
            // Lists of 30 and 12 indices start at 0 and 30 and draw 10 and 4 triangles.
            first += static_cast<UINT>(list.size());
        }
    }
    // Ends with the same texture stage operations that LevelLook::DrawStages leaves, so later
    // drawing meets one set of states whether or not fog was drawn.
    device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_SRCBLEND, srcBlend);
    device_->SetRenderState(D3DRS_DESTBLEND, dstBlend);
    device_->SetRenderState(D3DRS_CULLMODE, cull);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, levelVertices, 0, kLevelVertexStride);
    device_->SetIndices(levelIndices);
}
