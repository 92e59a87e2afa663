// The Direct3D 9 device over OpenGL 3.3 core, shared by the headless and the windowed device.
//
// State is kept as received (DeviceState); setters compare, store and mark what changed. At draw
// time the changed parts are translated to GL once, for whichever draw path the device was made
// with (gl_draw_path.h); the path gathers the draws into GL draws.
#pragma once

#include <epoxy/gl.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/linux/d3d9/clip_reject.h"
#include "platform/linux/d3d9/device_state.h"
#include "platform/linux/d3d9/gl_draw_path.h"
#include "platform/linux/d3d9/gl_host.h"
#include "platform/linux/d3d9/gl_resources.h"
#include "platform/linux/d3d9/gl_shader.h"
#include "platform/linux/device_extensions.h"

namespace platform::d3d9 {

// Textures of one size, level count and format share an array texture, one layer each, so a
// frame binds a handful of arrays once instead of a texture per change (llvmpipe copies its whole
// fragment state on every binding change). Arrays are made at the size a load needs (GL clears
// every layer it allocates) and go when their last layer is freed.
struct TexturePool {
    UINT width, height, levels;
    D3DFORMAT format;
    GLuint name = 0;
    std::vector<GlTextureStorage*> layers;  // null where free; size = capacity
    size_t used = 0;
};

// What a device holds, for tests that check a level leaves nothing behind.
struct GlResourceCounts {
    size_t textures = 0;  // texture objects
    size_t storages = 0;  // their GL storages (textures showing one image share one)
    size_t arrays = 0;    // array textures of the pools
    size_t buffers = 0;   // vertex and index buffers
    size_t storageBytes = 0;
};

class GlDevice : public IDirect3DDevice9, public DeviceExtensions {
public:
    GlDevice(std::unique_ptr<GlHost> host, const D3DPRESENT_PARAMETERS& parameters);
    ~GlDevice() override;
    GlDevice(const GlDevice&) = delete;
    GlDevice& operator=(const GlDevice&) = delete;

    // Makes the back buffer and the GL objects; false when the context is unusable.
    bool Initialize();

    ULONG WINAPI AddRef() override { return ++refs_; }
    ULONG WINAPI Release() override;

    HRESULT WINAPI CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                 IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT WINAPI CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                      IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
    HRESULT WINAPI CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                     IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;

    HRESULT WINAPI SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT WINAPI GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT WINAPI SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT WINAPI SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT WINAPI SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT WINAPI LightEnable(DWORD index, BOOL enable) override;
    HRESULT WINAPI SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT WINAPI GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT WINAPI SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT WINAPI GetViewport(D3DVIEWPORT9* viewport) override;

    HRESULT WINAPI Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                         DWORD stencil) override;
    HRESULT WINAPI BeginScene() override;
    HRESULT WINAPI EndScene() override;
    HRESULT WINAPI Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                           const RGNDATA* dirtyRegion) override;
    HRESULT WINAPI GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                 IDirect3DSurface9** surface) override;  // gl_back_buffer.cpp

    HRESULT WINAPI SetFVF(DWORD fvf) override;
    HRESULT WINAPI SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                   UINT stride) override;
    HRESULT WINAPI SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT WINAPI SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT WINAPI DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT WINAPI DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                        UINT numVertices, UINT startIndex, UINT primitiveCount) override;

    // DeviceExtensions.
    void DrawTextQuads(const TextDrawList& list) override;
    void ForgetTextAtlas(const void* atlasKey) override;
    void DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                          std::function<void()> fill) override;
    void CompleteDeferredFills() override;
    HRESULT CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                               D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) override;
    bool WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) override;
    bool AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) override;
    GlResourceCounts ResourceCounts() const;

    // The back buffer, top row first, as 0xAARRGGBB (opaque: the back buffer has no alpha).
    bool ReadBack(std::vector<uint32_t>& argb, int& width, int& height);
    // Waits until the GL has finished every command given so far.
    void Finish();

    // For the resources.
    void HoldForResource() { ++resourceRefs_; }
    void DropForResource();
    bool MakeCurrent() { return host_ && host_->MakeCurrent(); }
    void FlushBatch() {
        if (path_ && path_->Pending()) path_->Flush();
    }
    void ForgetTexture(GlTexture* texture);
    void ForgetVertexBuffer(GlVertexBuffer* buffer);
    void ForgetIndexBuffer(GlIndexBuffer* buffer);
    void RunPendingFill(GlTexture* texture);
    void BindTextureForUpload(GLuint texture);
    void BindBufferForUpload(GLuint buffer);
    bool Pooled() const { return path_->PoolsTextures(); }
    GLenum TextureTarget() const { return path_->TextureTarget(); }
    // Texture storage (gl_texture_pool.cpp).
    void TextureMade() { ++textureCount_; }
    void StorageMade(GlTextureStorage* storage);
    void StorageGone(GlTextureStorage* storage);
    void StorageFreed();
    void OweRelease();
    // Gives every storage still waiting a layer (of the kind of `like`, or all), in arrays sized
    // for all of them at once.
    void PlaceStorages(const GlTextureStorage* like = nullptr);
    void ReadStorageLevel(const GlTextureStorage& storage, UINT level, uint8_t* out);
    void CopyStorage(const GlTextureStorage& from, GlTextureStorage& to);
    void TextureMoved(GlTexture* texture);
    void OweSettle(GlTexture* texture);
    void RunTextureFills(GlTexture* texture);
    // Frames the GL has not finished (gl_frame_latency.cpp).
    void FramePresented();
    // Flushes what was drawn so far, so the rasteriser starts on it while the device goes on, when
    // the GL has finished all it was given before; false (nothing flushed) while it has not.
    bool FlushWhenCaughtUp();

    enum Dirty : uint32_t {
        kDirtyProgram = 1u << 0,  // stage operations, which stages have textures, vertex format, lighting
        kDirtyMatrix = 1u << 1,   // world, view, projection
        kDirtyRaster = 1u << 2,   // depth, cull, fill, blend
        kDirtyViewport = 1u << 3,
        kDirtyTextures = 1u << 4,
        kDirtySamplers = 1u << 5,
        kDirtyLayout = 1u << 6,  // stream source or vertex format
        kDirtyIndices = 1u << 7,
        kDirtyConstants = 1u << 8,  // texture factor, lit colour, viewport size
        kDirtyAll = 0x1FF,
    };

    // What GL currently has, to skip redundant calls; shared with the draw paths.
    struct GlCache {
        GLuint program;
        GLuint vao;
        GLuint arrayBuffer;
        GLuint copyBuffer;
        GLuint elementBuffer;  // of the device's vertex array
        GLuint activeUnit;
        GLuint unitTextures[32];
        GLuint layoutBuffer;
        UINT layoutOffset;
        UINT layoutStride;
        DWORD layoutFvf;
        bool layoutValid;
    };

    // For the draw paths.
    GlCache& Cache() { return gl_; }
    GlTexture* BoundTexture(int stage) const { return textures_[stage]; }
    GlIndexBuffer* Indices() const { return indices_; }
    GLuint VertexArray() const { return vao_; }
    GLint MaxArrayLayers() const { return maxArrayLayers_; }
    bool Blending() const { return state_.renderStates[D3DRS_ALPHABLENDENABLE] != FALSE; }
    // Whether drawing some of the pending triangles' depth first leaves every pixel as it is: depth
    // tested with LESSEQUAL and written, no blending, solid fill, positions transformed by the
    // device. The last triangle at a pixel's nearest depth still wins, as every one at that depth
    // passes and the depth already there only rejects farther ones sooner.
    bool DepthFirstKeepsPixels() const;
    // What the vertex shader does to a position (world, view, projection and the pixel-centre move).
    const ClipTransform& CurrentClipTransform();
    // The bound vertex stream from its offset on: bytes, their count and the vertex stride.
    const uint8_t* StreamBytes(size_t* length, UINT* stride) const;
    const D3DVIEWPORT9& Viewport() const { return state_.viewport; }
    // Draws with the current program's depth-only twin and colour writes off; false when there is none.
    bool DrawDepthOnly(GLuint elements, GLuint lowest, GLuint highest, GLsizei count);
    // A state change: the pending draws go first.
    void Changing(uint32_t dirtyBits) {
        FlushBatch();
        dirty_ |= dirtyBits;
    }
    void BindElements(GLuint buffer);
    void BindArrayBuffer(GLuint buffer);
    void BindTextureUnit(GLuint unit, GLenum target, GLuint texture);

private:
    struct PendingFill {
        GlTexture* texture;
        std::function<void()> waitReady;
        std::function<void()> fill;
    };

    struct TextAtlas {
        GLuint texture = 0;
        int width = 0;
        int height = 0;
        uint64_t version = 0;
    };

    bool ApplyState();  // false: the draw is dropped
    bool ApplyProgram();
    void ApplyMatrix();
    void ApplyRaster();
    void ApplyViewport();
    void ApplySamplers();
    bool ApplyLayout();
    bool CanReachPixels(IndexedDraw& draw);
    // What the rejection finds for a draw under the current view; vertices() gives its DrawVertices.
    template <typename Vertices>
    DrawReach Judge(DrawRecord& record, const Vertices& vertices);
    // What the draws need of the vertex format, found again only when it changes.
    struct FormatSizes {
        DWORD fvf = 0;  // the zero format has neither a position nor a size
        int positionSize = 0;
        UINT vertexSize = 0;
    };
    const FormatSizes& CurrentFormatSizes();
    // The whole vertices in the bound stream after its offset, divided out again only when the
    // stream's length, offset or stride changes.
    struct StreamVertices {
        UINT length = 0, offset = 0, stride = 0;
        uint64_t count = 0;
    };
    uint64_t StreamVertexCount(UINT stride);
    void BindFramebuffer();
    void InvalidateGlCache();
    unsigned BoundTextureMask() const;
    void DestroyGlObjects();
    bool MakePool(UINT width, UINT height, UINT levels, D3DFORMAT format, size_t capacity);
    void ForgetPool(TexturePool* pool);
    void CreateTextObjects();
    void ForgetFramesInFlight();

    std::unique_ptr<GlHost> host_;
    D3DPRESENT_PARAMETERS parameters_;
    DeviceState state_;
    ULONG refs_ = 1;
    ULONG resourceRefs_ = 0;
    bool initialized_ = false;
    bool inScene_ = false;
    uint32_t dirty_ = kDirtyAll;

    // Bindings as received.
    DWORD fvf_ = 0;
    GlTexture* textures_[kStageCount] = {};
    GlVertexBuffer* stream_ = nullptr;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    GlIndexBuffer* indices_ = nullptr;

    // GL objects.
    GLuint fbo_ = 0;
    GLuint frameTarget_ = 0;  // what this frame draws into: fbo_, or the host's (FrameTarget)
    bool frameTargetChosen_ = false;
    // The back buffer's stencil holds stencilValue_ everywhere (only clears write stencil).
    bool stencilUniform_ = true;
    uint8_t stencilValue_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint vao_ = 0;
    GLuint samplers_[kShaderStages] = {};
    ShaderCache shaders_;
    ShaderKey currentKey_{};
    ShaderProgram* program_ = nullptr;
    uint64_t matrixSerial_ = 1;
    uint64_t constantsSerial_ = 1;
    float worldViewProjection_[16] = {};
    ClipTransform clipTransform_{};  // what the vertex shader does to a position, for rejection
    bool clipTransformValid_ = false;
    ClipPlanes clipPlanes_{};  // the same, for the test of a draw's box
    uint64_t viewSerial_ = 0;  // counts the clip transforms made: what a draw's record was judged under
    DrawBoundsCache drawBounds_;
    bool rejectsOutside_ = false;  // the path's RejectsOutsideDraws, asked once
    FormatSizes formatSizes_;
    StreamVertices streamVertices_;

    GlCache gl_{};
    std::array<DWORD, kRenderStateCount> appliedRender_{};
    std::array<std::array<DWORD, kSamplerStateCount>, kShaderStages> appliedSampler_{};
    D3DVIEWPORT9 appliedViewport_{};
    bool viewportValid_ = false;

    std::vector<PendingFill> pendingFills_;
    // Frames to go after a load before the memory freed around it (the old level, the first
    // frames' shader compiles) is given back, and the time it is given back by when frames are
    // slow; 0 when none is owed.
    int presentsUntilRelease_ = 0;
    std::chrono::steady_clock::time_point releaseBy_;
    std::vector<GlTexture*> unsettled_;  // written through locks, not yet uploaded

    // Frames presented and not yet finished by the GL, and a frame's part flushed early
    // (FlushWhenCaughtUp): a ring, oldest at framesOldest_. Direct3D 9 queues up to three frames;
    // two keep the GL busy while the next is recorded.
    static constexpr size_t kFramesInFlight = 2;
    std::array<GLsync, kFramesInFlight + 1> framesInFlight_{};
    size_t framesOldest_ = 0;
    size_t framesQueued_ = 0;

    // Texture storage.
    std::vector<GlTextureStorage*> unplaced_;  // pooled, waiting for a layer
    std::map<const void*, std::weak_ptr<GlTextureStorage>> imageStorages_;
    size_t storageCount_ = 0;
    size_t textureCount_ = 0;
    bool copyImage_ = false;    // glCopyImageSubData
    bool getSubImage_ = false;  // glGetTextureSubImage

    std::unique_ptr<DrawPath> path_;
    // Texture pools (when the path pools textures).
    GLint maxArrayLayers_ = 256;
    std::vector<std::unique_ptr<TexturePool>> pools_;

    // Text.
    std::map<const void*, TextAtlas> atlases_;
    GLuint textProgram_ = 0;
    GLint textColorLocation_ = -1;
    GLint textTargetLocation_ = -1;
    GLint textAtlasSizeLocation_ = -1;
    GLuint textVao_ = 0;
    GLuint textBuffer_ = 0;
    GLuint textSampler_ = 0;
    std::vector<float> textVertices_;
};

}  // namespace platform::d3d9
