/*
 * Keeps one moved copy of each deforming face per frame and hands out pointers into it. BeginFrame
 * sets the view and forgets the last frame's copies; the first Apply for a face then copies and
 * deforms it, and later calls in that frame, such as those for further stages, get the same copy.
 * A shader's deforms are worked out once and kept by its index.
 */
#include "extensions/look/level_deform.h"

#include "extensions/look/deform_shader.h"

DeformView DeformViewOf(const D3DXMATRIX& view, double time) {
    DeformView out;
    out.left = D3DXVECTOR3(view._11, view._21, view._31);
    out.up = D3DXVECTOR3(view._12, view._22, view._32);
    out.forward = D3DXVECTOR3(view._13, view._23, view._33);
    out.mirrored = false;
    out.time = time;
    return out;
}

void LevelDeform::BeginFrame(const D3DXMATRIX& view, double time) {
    view_ = DeformViewOf(view, time);
    slotOfFace_.clear();
    // Only the count goes back to 0; the meshes stay, so their storage serves the next frame's
    // faces.
    used_ = 0;
}

const LevelDeform::Deforms& LevelDeform::Of(int index, const ShaderModel& model) {
    if (size_t(index) >= deforms_.size()) {
        deforms_.resize(size_t(index) + 1);
        known_.resize(size_t(index) + 1, false);
    }
    Deforms& d = deforms_[size_t(index)];
    if (!known_[size_t(index)]) {
        d.count = DeformsOfShader(model, d.list);
        known_[size_t(index)] = true;
    }
    return d;
}

void LevelDeform::Apply(int index, const ShaderModel& model, int32_t face, const BspVertex** vertices,
                        int32_t* vertexCount, const uint32_t** indices, int32_t* indexCount, Report report,
                        void* context) {
    if (index < 0 || model.deformCount == 0) return;
    const Deforms& d = Of(index, model);
    if (d.count == 0) return;
    auto found = slotOfFace_.find(face);
    if (found == slotOfFace_.end()) {
        if (used_ == meshes_.size()) meshes_.emplace_back();
        DeformMesh& mesh = meshes_[used_];
        mesh.vertices.assign(*vertices, *vertices + *vertexCount);
        mesh.indices.assign(*indices, *indices + *indexCount);
        // The mesh is handed out whether or not the deforms succeed; the flag keeps a failing
        // shader to one report.
        if (!ApplyDeforms(d.list, d.count, view_, mesh) && !deforms_[size_t(index)].reported) {
            deforms_[size_t(index)].reported = true;
            if (report != nullptr)
                report(context, "shader " + model.name + ": autosprite on a face that is not made of quads");
        }
        found = slotOfFace_.emplace(face, used_++).first;
    }
    // The caller's pointers now lead into this mesh, whose slot goes to another face after the
    // next BeginFrame.
    const DeformMesh& mesh = meshes_[found->second];
    *vertices = mesh.vertices.data();
    *vertexCount = static_cast<int32_t>(mesh.vertices.size());
    *indices = mesh.indices.data();
    *indexCount = static_cast<int32_t>(mesh.indices.size() - mesh.indices.size() % 3);
}
