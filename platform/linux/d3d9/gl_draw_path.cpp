// The choice of draw path, made once per device, and the multi-draw batch two paths share.
#include "platform/linux/d3d9/gl_draw_path.h"

#include <cstdlib>
#include <string>

namespace platform::d3d9 {

std::unique_ptr<DrawPath> MakeDrawPath(DrawContext& device, GlBindings& bindings, FrameLatency& frames) {
    // Pooled textures need sampler arrays indexed per draw and a unit per slot; the pooled path's
    // multi-draw also needs gl_DrawIDARB, the merged path a spare vertex attribute. The plain path
    // works on any 3.3 core GL.
    GLint units = 0, attributes = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
    const bool arrays = (epoxy_gl_version() >= 40 || epoxy_has_gl_extension("GL_ARB_gpu_shader5")) &&
                        units >= kShaderStages * kPoolSlots;
    const bool pooled = arrays && epoxy_has_gl_extension("GL_ARB_shader_draw_parameters");
    const bool merged = arrays && attributes > kAttrDraw;

    // BSPVIEW_GL_PATH picks a path by name (tests and measurements); one this GL cannot serve
    // falls back to the default choice below.
    const char* setting = std::getenv("BSPVIEW_GL_PATH");
    const std::string wanted = setting ? setting : "";
    if (wanted == "plain") return MakePlainPath(device, bindings, frames);
    if (wanted == "pooled" && pooled) return MakePooledPath(device, bindings, frames);
    if (merged) return MakeMergedPath(device, bindings, frames);
    if (pooled) return MakePooledPath(device, bindings, frames);
    return MakePlainPath(device, bindings, frames);
}

void MultiDrawBatch::Add(const IndexedDraw& draw) {
    mode = draw.mode;
    indexType = draw.indexType;
    counts.push_back(draw.count);
    offsets.push_back(draw.Offset());
    bases.push_back(draw.baseVertex);
}

void MultiDrawBatch::Draw() const {
    if (counts.empty()) return;
    if (counts.size() == 1) {
        glDrawElementsBaseVertex(mode, counts[0], indexType, const_cast<void*>(offsets[0]), bases[0]);
    } else {
        glMultiDrawElementsBaseVertex(mode, counts.data(), indexType, const_cast<const void* const*>(offsets.data()),
                                      static_cast<GLsizei>(counts.size()), bases.data());
    }
}

void MultiDrawBatch::Clear() {
    counts.clear();
    offsets.clear();
    bases.clear();
}

}  // namespace platform::d3d9
