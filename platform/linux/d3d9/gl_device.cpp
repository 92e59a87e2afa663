// The GL device's life: the back buffer, the GL objects, resource creation and deferred fills.
#include "platform/linux/d3d9/gl_device.h"

#include <algorithm>

namespace platform::d3d9 {

GlDevice::GlDevice(std::unique_ptr<GlHost> host, const D3DPRESENT_PARAMETERS& parameters)
    : host_(std::move(host)), parameters_(parameters) {
    state_.Reset(parameters_);
}

bool GlDevice::Initialize() {
    if (!MakeCurrent()) return false;
    const int width = static_cast<int>(parameters_.BackBufferWidth);
    const int height = static_cast<int>(parameters_.BackBufferHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return false;

    glGenRenderbuffers(1, &colorBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glGenRenderbuffers(1, &depthBuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    frameTarget_ = fbo_;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;

    glGenVertexArrays(1, &vao_);
    glGenSamplers(kShaderStages, samplers_);

    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxArrayLayers_);
    copyImage_ = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
    getSubImage_ = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_get_texture_sub_image");
    path_ = MakeDrawPath(*this);
    path_->Initialize(samplers_);
    shaders_ = std::make_unique<ShaderCache>(std::vector<const ShaderContributor*>{path_.get(), &StateShaderParts()},
                                             RuleUniformNames());
    rejectsOutside_ = path_->RejectsOutsideDraws();
    CreateTextObjects();
    if (!textProgram_) return false;

    // The back buffer starts black, as a fresh swap chain does.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    stencilUniform_ = true;
    stencilValue_ = 0;
    InvalidateGlCache();
    host_->SetStateLostHandler([this] { InvalidateGlCache(); });
    initialized_ = true;
    return true;
}

void GlDevice::InvalidateGlCache() {
    gl_.program = ~0u;
    gl_.vao = ~0u;
    gl_.arrayBuffer = ~0u;
    gl_.copyBuffer = ~0u;
    gl_.elementBuffer = ~0u;
    gl_.activeUnit = ~0u;
    std::fill(std::begin(gl_.unitTextures), std::end(gl_.unitTextures), ~0u);
    gl_.layoutValid = false;
    appliedRender_.fill(0xFFFFFFFFu);
    for (auto& sampler : appliedSampler_)
        sampler.fill(0xFFFFFFFFu);
    viewportValid_ = false;
    program_ = nullptr;
    if (path_) path_->Invalidate();
    dirty_ = kDirtyAll;
}

GlDevice::~GlDevice() {
    for (auto& pending : pendingFills_)
        pending.waitReady();
    pendingFills_.clear();
    if (MakeCurrent()) DestroyGlObjects();
}

void GlDevice::DestroyGlObjects() {
    ForgetFramesInFlight();
    if (shaders_) shaders_->Release();
    for (auto& pool : pools_)
        glDeleteTextures(1, &pool->name);
    pools_.clear();
    if (path_) path_->Release();
    for (auto& [key, atlas] : atlases_)
        glDeleteTextures(1, &atlas.texture);
    atlases_.clear();
    if (textProgram_) glDeleteProgram(textProgram_);
    if (textVao_) glDeleteVertexArrays(1, &textVao_);
    if (textBuffer_) glDeleteBuffers(1, &textBuffer_);
    if (textSampler_) glDeleteSamplers(1, &textSampler_);
    if (samplers_[0]) glDeleteSamplers(kShaderStages, samplers_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
}

ULONG GlDevice::Release() {
    if (refs_ == 0) return 0;
    const ULONG left = --refs_;
    // Resources still alive keep the device (and its context) until they go.
    if (left == 0 && resourceRefs_ == 0) delete this;
    return left;
}

void GlDevice::DropForResource() {
    if (resourceRefs_ > 0 && --resourceRefs_ == 0 && refs_ == 0) delete this;
}

// ---- creation ----

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    (void)sharedHandle;
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize || BytesPerTexel(format) == 0)
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    auto* made = new GlTexture(this, width, height, LevelsToMake(width, height, levels), usage, format, pool);
    if (!made->Valid()) {
        made->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    (void)fvf, (void)pool, (void)sharedHandle;
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    // A zero-length buffer is refused, as Direct3D 9 refuses it.
    if (length == 0) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    *vertexBuffer = new GlVertexBuffer(this, length, usage);
    return D3D_OK;
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
    (void)pool, (void)sharedHandle;
    if (!indexBuffer) return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    *indexBuffer = new GlIndexBuffer(this, length, usage, format);
    return D3D_OK;
}

// ---- what resources ask of the device ----

void GlDevice::BindTextureForUpload(GLuint texture) {
    if (gl_.activeUnit != kUploadUnit) {
        glActiveTexture(GL_TEXTURE0 + kUploadUnit);
        gl_.activeUnit = kUploadUnit;
    }
    if (gl_.unitTextures[kUploadUnit] != texture) {
        glBindTexture(path_->TextureTarget(), texture);
        gl_.unitTextures[kUploadUnit] = texture;
    }
}

void GlDevice::BindTextureUnit(GLuint unit, GLenum target, GLuint texture) {
    if (gl_.unitTextures[unit] == texture) return;
    if (gl_.activeUnit != unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        gl_.activeUnit = unit;
    }
    glBindTexture(target, texture);
    gl_.unitTextures[unit] = texture;
}

void GlDevice::BindElements(GLuint buffer) {
    if (gl_.elementBuffer == buffer) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gl_.elementBuffer = buffer;
}

void GlDevice::BindArrayBuffer(GLuint buffer) {
    if (gl_.arrayBuffer == buffer) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl_.arrayBuffer = buffer;
}

void GlDevice::BindBufferForUpload(GLuint buffer) {
    // GL_COPY_WRITE_BUFFER touches neither the vertex array's element buffer nor the draw bindings.
    if (gl_.copyBuffer != buffer) {
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
        gl_.copyBuffer = buffer;
    }
}

void GlDevice::ForgetTexture(GlTexture* texture) {
    for (auto& bound : textures_)
        if (bound == texture) {
            Changing(kDirtyTextures | kDirtyProgram);
            bound = nullptr;
            path_->TexturesForgotten();
        }
    for (auto it = pendingFills_.begin(); it != pendingFills_.end();) {
        if (it->texture == texture) {
            it->waitReady();  // the producer must be done with it before it goes
            it = pendingFills_.erase(it);
        } else {
            ++it;
        }
    }
    unsettled_.erase(std::remove(unsettled_.begin(), unsettled_.end(), texture), unsettled_.end());
    --textureCount_;
}

void GlDevice::ForgetVertexBuffer(GlVertexBuffer* buffer) {
    if (stream_ == buffer) {
        Changing(kDirtyLayout);
        stream_ = nullptr;
    }
    if (gl_.arrayBuffer == buffer->data.Name()) gl_.arrayBuffer = ~0u;
    if (gl_.copyBuffer == buffer->data.Name()) gl_.copyBuffer = ~0u;
    gl_.layoutValid = false;
}

void GlDevice::ForgetIndexBuffer(GlIndexBuffer* buffer) {
    if (indices_ == buffer) {
        Changing(kDirtyIndices);
        indices_ = nullptr;
    }
    if (gl_.elementBuffer == buffer->data.Name()) gl_.elementBuffer = ~0u;
    if (gl_.copyBuffer == buffer->data.Name()) gl_.copyBuffer = ~0u;
}

// ---- deferred fills ----

void GlDevice::DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                                std::function<void()> fill) {
    auto* ours = dynamic_cast<GlTexture*>(texture);
    if (!ours) {
        waitReady();
        fill();
        return;
    }
    // A second fill for the same texture replaces nothing: both run, in order.
    ours->pendingFill = true;
    pendingFills_.push_back(PendingFill{ours, std::move(waitReady), std::move(fill)});
}

bool GlDevice::AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) {
    auto* ours = dynamic_cast<GlTexture*>(texture);
    return ours != nullptr && ours->Device() == this && ours->AdoptLevel(level, texels);
}

// Before a draw: its deferred fills, the levels written through locks, and a place in GL.
void GlDevice::RunPendingFill(GlTexture* texture) {
    texture->pendingFill = false;
    RunTextureFills(texture);
    unsettled_.erase(std::remove(unsettled_.begin(), unsettled_.end(), texture), unsettled_.end());
    texture->Settle();
    if (!texture->Storage()->Placed()) PlaceStorages(texture->Storage().get());
}

// Kind by kind: each kind's array is made just before the decodes that fill it are consumed (and
// freed), so the decoded levels and the arrays they go to are not all alive at once.
void GlDevice::CompleteDeferredFills() {
    while (!pendingFills_.empty()) {
        const std::shared_ptr<GlTextureStorage> kind = pendingFills_.front().texture->Storage();
        PlaceStorages(kind.get());
        std::vector<GlTexture*> same;
        for (const PendingFill& pending : pendingFills_) {
            const GlTextureStorage& s = *pending.texture->Storage();
            if (s.width == kind->width && s.height == kind->height && s.levels == kind->levels &&
                s.format == kind->format && std::find(same.begin(), same.end(), pending.texture) == same.end())
                same.push_back(pending.texture);
        }
        for (GlTexture* texture : same)
            RunTextureFills(texture);
    }
    PlaceStorages();
    std::vector<GlTexture*> owed;
    owed.swap(unsettled_);
    for (GlTexture* texture : owed) {
        texture->Settle();
        texture->pendingFill = false;
    }
}

}  // namespace platform::d3d9
