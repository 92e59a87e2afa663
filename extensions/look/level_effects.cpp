// The look's hooks into its effects: the sky before the level, the fog after it, and the deformed
// geometry of a face, each reached through the look's own state.
#include "bsp/bsp_level.h"
#include "extensions/gamedata/data_name.h"
#include "extensions/gamedata/game_data.h"
#include "extensions/look/fog_shader.h"
#include "extensions/look/level_deform.h"
#include "extensions/look/level_fog.h"
#include "extensions/look/level_look.h"
#include "extensions/look/level_sky.h"
#include "extensions/look/shader_parse.h"

// The look's hook: the sky faces the level's loop marked visible, before the level is drawn.
void LevelLook::DrawSky() {
    if (level_.device == nullptr || faceShader_.empty() || level_.faceVisibility.words == nullptr) return;
    visible_.clear();
    for (int32_t i = 0; i < level_.faceCount; ++i) {
        if (!sky_->IsSky(faceShader_[size_t(i)])) continue;
        if ((level_.faceVisibility.words[i >> 5] & (1u << (i & 31))) == 0) continue;
        visible_.push_back(i);
    }
    if (visible_.empty()) return;
    D3DXMATRIX view;
    level_.device->GetTransform(D3DTS_VIEW, &view);
    // The eye from the view's rotation and translation (the rotation is orthonormal).
    const D3DXVECTOR3 eye(-(view._41 * view._11 + view._42 * view._12 + view._43 * view._13),
                          -(view._41 * view._21 + view._42 * view._22 + view._43 * view._23),
                          -(view._41 * view._31 + view._42 * view._32 + view._43 * view._33));
    sky_->Draw(
        visible_, faceShader_,
        [this](int32_t face, const BspVertex** v, int32_t* n, const uint32_t** i, int32_t* m) {
            return FaceGeometry(face, v, n, i, m);
        },
        eye, ShaderTime(), level_.vertexBuffer, level_.indexBuffer);
}

// The look's hooks.
void LevelLook::MakeFog() {
    if (level_.fogLumps == nullptr || level_.fogLumps->fogs.empty()) return;
    GameData& data = FoldersOf(level_.extensions).ForCurrentFolder(level_.extensions.archives);
    auto parmsOf = [&data](const std::string& shader, FogParms* parms) {
        const ShaderTable& table = data.Shaders();
        auto found = table.find(FoldDataName(shader.data(), shader.size()));
        if (found == table.end()) return false;
        const ShaderModel model = ParseShaderModel(found->first, found->second.script, found->second.body);
        return FogParmsOfShader(model, parms);
    };
    fog_ = std::make_unique<LevelFog>(level_.device, *level_.fogLumps, level_.faces, level_.faceCount, parmsOf,
                                      [&data](const std::string& line) { data.Report(line); });
    if (!fog_->Any()) fog_.reset();
}

void LevelLook::DrawFog() {
    if (fog_ == nullptr || level_.device == nullptr || level_.faceVisibility.words == nullptr) return;
    for (int32_t i = 0; i < level_.faceCount; ++i) {
        if (fog_->FogOf(i) < 0 || !IsDrawnFace(level_, i)) continue;
        if ((level_.faceVisibility.words[i >> 5] & (1u << (i & 31))) == 0) continue;
        const int shader = faceShader_[size_t(i)];
        if (shader < -1 || (sky_ != nullptr && sky_->IsSky(shader))) continue;  // not drawn, or the sky
        FogPass pass = FogPass::kEqual;  // the level loop's faces: the game's implicit opaque shader
        CullType cull = CullType::kFront;
        if (shader >= 0) {
            const ShaderModel& model = shaders_[size_t(shader)].model;
            if (model.polygonOffset) continue;  // its depth is not the one the pass would find
            pass = FogPassOfShaderModel(model);
            cull = model.cull;
        }
        if (pass == FogPass::kNone) continue;
        const BspVertex* in = nullptr;
        const uint32_t* indices = nullptr;
        int32_t count = 0;
        int32_t indexCount = 0;
        if (!FaceGeometry(i, &in, &count, &indices, &indexCount)) continue;
        if (deform_ != nullptr && shader >= 0) DeformFace(i, &in, &count, &indices, &indexCount);
        fog_->AddPass(i, pass == FogPass::kLessEqual, cull, in, count, indices, indexCount);
    }
    fog_->Draw(level_.vertexBuffer, level_.indexBuffer);
}

void LevelLook::BeginEffects(D3DXVECTOR3 eye, double time) {
    D3DXMATRIX view;
    level_.device->GetTransform(D3DTS_VIEW, &view);
    if (deform_ != nullptr) deform_->BeginFrame(view, time);
    if (fog_ != nullptr) fog_->BeginFrame(eye, D3DXVECTOR3(view._13, view._23, view._33));
}

// The look's hook: a face's geometry, deformed when its shader deforms.
void LevelLook::DeformFace(int32_t face, const BspVertex** vertices, int32_t* vertexCount, const uint32_t** indices,
                           int32_t* indexCount) {
    const int index = faceShader_[size_t(face)];
    if (index < 0 || size_t(index) >= shaders_.size()) return;
    // The data folder is asked for only when there is a line: finding it costs a getcwd.
    deform_->Apply(
        index, shaders_[size_t(index)].model, face, vertices, vertexCount, indices, indexCount,
        [](void* context, const std::string& line) {
            const LevelExtensions& extensions = *static_cast<const LevelExtensions*>(context);
            FoldersOf(extensions).ForCurrentFolder(extensions.archives).Report(line);
        },
        const_cast<LevelExtensions*>(&level_.extensions));
}
