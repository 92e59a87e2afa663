/*
 * Draws the skies of a level, showing the far box and the cloud stages where visible sky faces
 * cover the view. At load, AddShader registers a look shader as a sky and gathers its box images
 * and cloud coordinates. Draw then sums the coverage of the visible faces per sky, turns it into
 * meshes, collects these as batches through AddMesh, uploads the shared buffers and issues one
 * draw call a batch. The frame's lists are refilled on each Draw, and a batch points into skies_,
 * so no sky may be added between building and drawing.
 */
#include "extensions/look/level_sky.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "extensions/look/sky_shader.h"
#include "extensions/look/tcmod.h"
#include "extensions/look/waveform.h"

namespace {

// Truncates rather than rounds: 0.5 becomes 127.5 and so 127. The negated test also sends NaN to
// 0, and the limits come before the cast because converting an out-of-range float to an integer is
// undefined.
uint8_t ToByte(float unit) {
    const float scaled = unit * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// The far plane of a left-handed perspective projection (z' = z zf / (zf - zn) - zn zf / (zf - zn)).
float FarPlaneOf(const D3DXMATRIX& projection) {
    // With near n and far f, _33 is f / (f - n) and _43 is -n times that, so _43 / (1 - _33) gives
    // f back: for n = 1 and f = 5, -1.25 / -0.25 = 5. An infinite far plane has _33 = 1 and would
    // divide by zero; it ends at 4096, like a result that is not finite or not above 1.
    const float q = projection._33;
    const float distance = std::fabs(q - 1.0f) > 1e-7f ? projection._43 / (1.0f - q) : 0.0f;
    return std::isfinite(distance) && distance > 1.0f ? std::min(distance, 1.0e7f) : 4096.0f;
}

}  // namespace

// Only the exact value "1" counts; "true" or "01" leave the effects on.
bool LookPlain() {
    const char* plain = std::getenv("BSPVIEW_LOOK_PLAIN");
    return plain != nullptr && std::strcmp(plain, "1") == 0;
}

LevelSky::LevelSky(IDirect3DDevice9* device, IDirect3DTexture9* white, IDirect3DTexture9* defaultImage)
    : device_(device), white_(white), defaultImage_(defaultImage) {}

LevelSky::~LevelSky() = default;

// A shader that SkyParmsOfShader turns down is passed over and IsSky stays false for it. The model
// and the image lists are copied, but the textures are plain pointers that this class does not
// release, so they must outlive the last Draw. stageImages needs a list for each of the model's
// stages.
void LevelSky::AddShader(int index, const ShaderModel& model, const std::vector<IDirect3DTexture9*>* stageImages,
                         const ImageLoader& load) {
    if (index < 0) return;
    SkyParms parms;
    if (!SkyParmsOfShader(model, &parms)) return;
    // Indexed by the look's shader number, with -1 for those that are no sky: adding shader 3
    // first gives -1, -1, -1, 0.
    if (size_t(index) >= skyOf_.size()) skyOf_.resize(size_t(index) + 1, -1);
    skyOf_[size_t(index)] = static_cast<int32_t>(skies_.size());
    Sky& sky = skies_.emplace_back();
    sky.model = model;
    for (int s = 0; s < model.stageCount && s < kMaxShaderStages; ++s)
        sky.stageImages[s] = stageImages[s];
    const std::vector<std::string> names = SkyBoxImageNames(parms.farBox);
    for (size_t i = 0; i < names.size() && i < size_t(kSkySides); ++i) {
        sky.box[i] = load(names[i]);
        // The first image alone decides whether there is a box, so it is tested before the default
        // image takes the place of a missing one. With the first found and the third missing, the
        // box is drawn and the third side shows the default image.
        if (i == 0) sky.drawBox = sky.box[0] != nullptr;
        if (sky.box[i] == nullptr) sky.box[i] = defaultImage_;
    }
    if (model.stageCount > 0) sky.clouds = std::make_unique<CloudTexCoords>(parms.cloudHeight);
}

// Colour and texture coordinates are worked out here, per vertex, so the batches differ on the
// device only in texture, blend and addressing. A null texture drops the mesh, which is how a
// lightmap stage or one without an image draws nothing. A null stage is a box side: white,
// coordinates unchanged.
void LevelSky::AddMesh(const SkyMesh& mesh, IDirect3DTexture9* texture, const ShaderStage* stage, double time) {
    if (mesh.indices.empty() || texture == nullptr) return;
    // Taken before anything is appended, so the current list sizes are where this mesh starts.
    Batch batch{texture,
                stage,
                static_cast<int32_t>(vertices_.size()),
                static_cast<int32_t>(mesh.vertices.size()),
                static_cast<int32_t>(indices_.size()),
                static_cast<int32_t>(mesh.indices.size() / 3)};
    D3DCOLOR color = 0xFFFFFFFFu;
    if (stage != nullptr) {
        uint8_t rgb[3] = {255, 255, 255};
        if (stage->rgbGen == RgbGen::kWave)
            rgb[0] = rgb[1] = rgb[2] = ToByte(EvaluateWaveClamped(stage->rgbWave, time));
        if (stage->rgbGen == RgbGen::kConst)
            for (int c = 0; c < 3; ++c)
                rgb[c] = ToByte(stage->constColor[c]);
        uint8_t alpha = 255;
        if (stage->alphaGen == AlphaGen::kConst) alpha = ToByte(stage->constAlpha);
        if (stage->alphaGen == AlphaGen::kWave) alpha = ToByte(EvaluateWaveClamped(stage->alphaWave, time));
        color = (D3DCOLOR(alpha) << 24) | (D3DCOLOR(rgb[0]) << 16) | (D3DCOLOR(rgb[1]) << 8) | D3DCOLOR(rgb[2]);
    }
    for (const SkyVertex& in : mesh.vertices) {
        LevelVertex out{};
        std::memcpy(out.position, in.position, sizeof out.position);
        out.diffuse = color;
        float st[2] = {in.textureCoord[0], in.textureCoord[1]};
        if (stage != nullptr) ApplyTcMods(stage->tcMods, stage->tcModCount, time, in.position, st);
        out.textureCoord[0] = st[0];
        out.textureCoord[1] = st[1];
        vertices_.push_back(out);
    }
    // Indices stay relative to the mesh, since the draw call adds baseVertex. One past the mesh's
    // vertices becomes 0, so that it cannot reach into another batch.
    for (uint32_t i : mesh.indices)
        indices_.push_back(i < mesh.vertices.size() ? i : 0);
    batches_.push_back(batch);
}

bool LevelSky::Upload() { return frame_.Upload(device_, vertices_, indices_); }

void LevelSky::Draw(const std::vector<int32_t>& faces, const std::vector<int32_t>& faceShader,
                    const FaceGeometry& geometry, D3DXVECTOR3 eye, double time, IDirect3DVertexBuffer9* levelVertices,
                    IDirect3DIndexBuffer9* levelIndices) {
    if (device_ == nullptr || skies_.empty()) return;
    for (Sky& sky : skies_) {
        sky.coverage.Clear();
        sky.seen = false;
    }
    // Coverage is gathered over the whole list before any mesh is built, because the faces of one
    // sky may be scattered among those of others.
    for (int32_t face : faces) {
        if (face < 0 || size_t(face) >= faceShader.size() || !IsSky(faceShader[size_t(face)])) continue;
        Sky& sky = skies_[size_t(skyOf_[size_t(faceShader[size_t(face)])])];
        const BspVertex* in = nullptr;
        const uint32_t* faceIndices = nullptr;
        int32_t count = 0;
        int32_t indexCount = 0;
        if (!geometry(face, &in, &count, &faceIndices, &indexCount) || count <= 0) continue;
        positions_.resize(size_t(count));
        for (int32_t v = 0; v < count; ++v)
            positions_[size_t(v)] = D3DXVECTOR3(in[v].position[0], in[v].position[1], in[v].position[2]);
        sky.coverage.AddTriangles(eye, positions_.data(), positions_.size(), faceIndices, size_t(indexCount));
        sky.seen = true;
    }

    D3DXMATRIX view;
    D3DXMATRIX projection;
    device_->GetTransform(D3DTS_VIEW, &view);
    device_->GetTransform(D3DTS_PROJECTION, &projection);
    const float zFar = FarPlaneOf(projection);
    vertices_.clear();
    indices_.clear();
    batches_.clear();
    SkyFrame frame;
    for (Sky& sky : skies_) {
        if (!sky.seen) continue;
        BuildSkyFrame(sky.coverage, sky.drawBox, sky.clouds.get(), zFar, frame);
        for (int side = 0; side < kSkySides; ++side)
            AddMesh(frame.box[side], sky.box[SkySideImage(side)], nullptr, time);
        for (int s = 0; s < sky.model.stageCount; ++s) {
            const ShaderStage& stage = sky.model.stages[s];
            IDirect3DTexture9* texture = stage.map == StageMap::kWhite ? white_ : nullptr;
            const std::vector<IDirect3DTexture9*>& images = sky.stageImages[s];
            if (stage.map == StageMap::kImage && !images.empty()) {
                // The frame number wraps round: at 1.3 seconds and 4 frames a second, 5.2 becomes
                // 5, and 5 % 3 picks image 2 of three. The range test keeps the cast to an integer
                // defined; outside it the first image is shown.
                int64_t image = 0;
                const double frames = time * stage.animFrequency;
                if (images.size() > 1 && std::isfinite(frames) && frames > 0.0 && frames < 1e15)
                    image = static_cast<int64_t>(frames) % int64_t(images.size());
                texture = images[size_t(image)];
            }
            AddMesh(frame.clouds, texture, &stage, time);
        }
    }
    // Leaves before the first Set call, so there is no device state to put back.
    if (batches_.empty() || !Upload()) return;

    D3DVIEWPORT9 viewport;
    device_->GetViewport(&viewport);
    D3DVIEWPORT9 atFarPlane = viewport;
    // A depth range of 1 to 1 puts the sky's pixels at the greatest depth whatever their distance,
    // and with depth writes off the level drawn later can cover them.
    atFarPlane.MinZ = atFarPlane.MaxZ = 1.0f;
    DWORD cull = D3DCULL_CW;
    DWORD srcBlend = D3DBLEND_ONE;
    DWORD dstBlend = D3DBLEND_ZERO;
    device_->GetRenderState(D3DRS_CULLMODE, &cull);
    device_->GetRenderState(D3DRS_SRCBLEND, &srcBlend);
    device_->GetRenderState(D3DRS_DESTBLEND, &dstBlend);
    const D3DXMATRIX skyView = SkyViewMatrix(view);
    device_->SetTransform(D3DTS_VIEW, &skyView);
    device_->SetViewport(&atFarPlane);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->SetFVF(kLevelVertexFvf);
    device_->SetStreamSource(0, frame_.Vertices(), 0, kLevelVertexStride);
    device_->SetIndices(frame_.Indices());
    device_->SetTexture(1, nullptr);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The order of the batches matters: box first, then the stages in script order, as a blending
    // stage mixes with what is already there.
    for (const Batch& batch : batches_) {
        // Box sides are clamped because wrapping would filter in texels from the opposite edge and
        // show seams.
        const bool clamp = batch.stage == nullptr || batch.stage->clamp;
        device_->SetSamplerState(0, D3DSAMP_ADDRESSU, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        device_->SetSamplerState(0, D3DSAMP_ADDRESSV, clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP);
        const bool blends = batch.stage != nullptr && batch.stage->srcBlend != 0;
        device_->SetRenderState(D3DRS_ALPHABLENDENABLE, blends ? TRUE : FALSE);
        if (blends) {
            device_->SetRenderState(D3DRS_SRCBLEND, batch.stage->srcBlend);
            device_->SetRenderState(D3DRS_DESTBLEND, batch.stage->dstBlend);
        }
        device_->SetTexture(0, batch.texture);
        device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, batch.baseVertex, 0, batch.vertexCount,
                                      static_cast<UINT>(batch.firstIndex), static_cast<UINT>(batch.triangleCount));
    }

    // View, viewport, cull mode and blend factors return to their saved values; blending, depth
    // writes and addressing go to fixed ones, whatever they were before.
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetViewport(&viewport);
    device_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device_->SetRenderState(D3DRS_SRCBLEND, srcBlend);
    device_->SetRenderState(D3DRS_DESTBLEND, dstBlend);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, cull);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    // The level's loop set its texture stages before this; put them back.
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device_->SetTexture(0, nullptr);
    device_->SetFVF(kLevelVertexFvf);
    device_->SetStreamSource(0, levelVertices, 0, kLevelVertexStride);
    device_->SetIndices(levelIndices);
}
