// How the GL device turns Direct3D draws into GL draws. The device translates the state (program,
// raster, viewport, samplers, vertex layout) the same way for every path; a path decides how
// textures reach the shader and how draws are gathered into GL draws. The path is chosen once, when
// the device is made (MakeDrawPath).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/gl_shader.h"

namespace platform::d3d9 {

class GlDevice;
class GlTexture;
struct TexturePool;

// One indexed draw, its ranges already checked against the bound buffers.
struct IndexedDraw {
    GLenum mode;
    GLenum indexType;
    UINT indexSize;
    UINT startIndex;
    INT baseVertex;
    GLsizei count;
    uint64_t vertexCount;  // vertices in the stream after its offset
    // Whether the GL may have to clip one of its triangles (known only to paths that reject draws;
    // when true the draw must reach the GL as a draw of its own).
    bool mayClip = true;
    const void* Offset() const { return reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * indexSize); }
};

// How a path gives the shader its textures.
enum TexturePath : uint8_t {
    kPathPlain,   // one texture per stage, bound per change
    kPathPooled,  // array layers from the draw table, indexed by gl_DrawIDARB
    kPathMerged,  // array layers from the draw table, indexed by a per-vertex draw attribute
};

class DrawPath : public ShaderContributor {
public:
    explicit DrawPath(GlDevice& device) : device_(device) {}
    virtual ~DrawPath() = default;
    DrawPath(const DrawPath&) = delete;
    DrawPath& operator=(const DrawPath&) = delete;

    virtual TexturePath Kind() const = 0;
    // Makes the path's GL objects and binds the stage samplers to its units.
    virtual void Initialize(const GLuint* samplers) = 0;
    // Deletes them (the context is current).
    virtual void Release() {}
    // Whether draws that cannot reach a pixel are skipped (the plain path draws all it is given).
    virtual bool RejectsOutsideDraws() const { return true; }

    // Whether the shader key says which stages have a texture (a path that binds them per stage).
    virtual bool KeysTexturePresence() const { return false; }
    // Textures: whether they live in pools of array textures, and the target they are bound as.
    virtual bool PoolsTextures() const { return false; }
    GLenum TextureTarget() const { return PoolsTextures() ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D; }
    // A stage's texture is about to change; presence: whether it goes from none to one or back.
    virtual void TextureChanging(DWORD stage, bool presenceChanges) = 0;
    // The device forgot a bound texture.
    virtual void TexturesForgotten() {}
    // An array texture is deleted: nothing may name it any more.
    virtual void PoolGone(const TexturePool* pool) { (void)pool; }
    // Binds the stage textures (when the device marked them changed).
    virtual void ApplyTextures() {}

    // Draws with the state applied. A path may hold draws back until Flush.
    virtual HRESULT DrawIndexed(const IndexedDraw& draw) = 0;
    virtual void DrawArrays(GLenum mode, GLint first, GLsizei count) = 0;
    virtual bool Pending() const = 0;
    virtual void Flush() = 0;
    // GL's state was changed behind the device's back.
    virtual void Invalidate() {}
    // A scene begins: per-scene budgets start again.
    virtual void SceneBegins() {}

protected:
    GlDevice& device_;
};

// Indexed draws of one mode and index type, gathered for one glMultiDrawElementsBaseVertex.
struct MultiDrawBatch {
    std::vector<GLsizei> counts;
    std::vector<const void*> offsets;
    std::vector<GLint> bases;
    GLenum mode = GL_TRIANGLES;
    GLenum indexType = GL_UNSIGNED_INT;

    size_t Size() const { return counts.size(); }
    bool Fits(const IndexedDraw& draw) const {
        return counts.empty() || (draw.mode == mode && draw.indexType == indexType);
    }
    void Add(const IndexedDraw& draw);
    void Draw() const;
    void Clear();
};

// The path for this GL, or the one BSPVIEW_GL_PATH names (plain, pooled, merged) when the GL can
// serve it.
std::unique_ptr<DrawPath> MakeDrawPath(GlDevice& device);

// The paths, each in a file of its own.
std::unique_ptr<DrawPath> MakePlainPath(GlDevice& device);
std::unique_ptr<DrawPath> MakePooledPath(GlDevice& device);
std::unique_ptr<DrawPath> MakeMergedPath(GlDevice& device);

}  // namespace platform::d3d9
