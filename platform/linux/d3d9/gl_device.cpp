// The GL device's life: the back buffer, the GL objects, resource creation and deferred fills.
#include "platform/linux/d3d9/gl_device.h"

#include <algorithm>

namespace platform::d3d9 {

GlDevice::GlDevice(std::unique_ptr<GlHost> host, const D3DPRESENT_PARAMETERS& parameters)
    : host_(std::move(host)), parameters_(parameters) {
    state_.Reset(parameters_);
}

// The order matters: the context must be current before any GL call, and the pipeline comes before
// the store, which asks the draw path whether it pools textures. initialized_ is set last, so a
// failure part way leaves it false, and the destructor releases what was made.
bool GlDevice::Initialize() {
    if (!MakeCurrent()) return false;
    const int width = static_cast<int>(parameters_.BackBufferWidth);
    const int height = static_cast<int>(parameters_.BackBufferHeight);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // GL refuses a renderbuffer above its limit: where that is 16384, a width of 16385 fails here,
    // before anything is made.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) return false;
    if (!backBuffer_.Create(width, height)) return false;

    pipeline_.Initialize();
    store_.Initialize(pipeline_.Path().PoolsTextures());
    if (!text_.Create()) return false;

    // The back buffer starts black, as a fresh swap chain does.
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // The clear covered the whole buffer with stencil 0, so the tracker may start from one uniform
    // value.
    backBuffer_.Stencil().Reset(0);
    // Setup called GL directly, so nothing cached about its state is kept past this point.
    InvalidateGlCache();
    host_->SetStateLostHandler([this] { InvalidateGlCache(); });
    initialized_ = true;
    return true;
}

GlDevice::~GlDevice() {
    store_.WaitForFills();
    // Deleting needs this device's context: the names mean nothing in another one, so they are
    // left alone when it cannot be made current.
    if (MakeCurrent()) DestroyGlObjects();
}

void GlDevice::DestroyGlObjects() {
    pipeline_.Release();
    store_.Release();
    text_.Release();
    backBuffer_.Release();
}

// The device's own references and those of its resources are counted apart, and it is deleted when
// both reach zero, whichever is last. With refs_ at 1 and two back buffer surfaces alive, Release
// returns 0 and the device stays; the second surface's DropForResource deletes it. After the
// delete only the local count may be read.
ULONG GlDevice::Release() {
    // A release too many while resources keep the device alive must not wrap the unsigned count.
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
    // The caller's pointer stays null until the texture has proved valid; a failed one is given up
    // through its own Release.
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

void GlDevice::ForgetTexture(GlTexture* texture) {
    // One texture may be bound to several stages, so the loop goes on past a match. The program is
    // marked too, since the shader key can depend on which stages hold a texture.
    for (auto& bound : bound_.textures)
        if (bound == texture) {
            pipeline_.Changing(kDirtyTextures | kDirtyProgram);
            bound = nullptr;
            pipeline_.Path().TexturesForgotten();
        }
    store_.TextureGone(texture);
}

void GlDevice::ForgetBuffer(GlVertexBuffer* buffer) {
    if (bound_.stream == buffer) {
        pipeline_.Changing(kDirtyLayout);
        bound_.stream = nullptr;
    }
    // Done even when the buffer is not the current stream: its name may still be cached from an
    // earlier bind or an upload.
    pipeline_.Bindings().BufferGone(buffer->data.Name());
}

void GlDevice::ForgetBuffer(GlIndexBuffer* buffer) {
    if (bound_.indices == buffer) {
        pipeline_.Changing(kDirtyIndices);
        bound_.indices = nullptr;
    }
    pipeline_.Bindings().BufferGone(buffer->data.Name());
}

bool GlDevice::TextureBound(const StoredTexture* texture) const {
    // An empty stage never matches, not even when the texture asked about is null.
    for (const GlTexture* bound : bound_.textures)
        if (bound && static_cast<const StoredTexture*>(bound) == texture) return true;
    return false;
}

// The bound pointers stay right when a texture's storage moves; only what was translated from them
// is stale. The program is not marked, because the same stages still hold textures.
void GlDevice::BoundTextureMoved(const StoredTexture* texture) {
    for (const GlTexture* bound : bound_.textures)
        if (bound && static_cast<const StoredTexture*>(bound) == texture) {
            pipeline_.Changing(kDirtyTextures);
            pipeline_.Path().TexturesForgotten();
        }
}

// ---- textures made through the extensions ----

void GlDevice::DeferTextureFill(IDirect3DTexture9* texture, std::function<void()> waitReady,
                                std::function<void()> fill) {
    auto* ours = dynamic_cast<GlTexture*>(texture);
    // The store can only queue textures of this class, so the fill of any other runs at once on
    // the calling thread, still after its wait.
    if (!ours) {
        waitReady();
        fill();
        return;
    }
    store_.Defer(ours, std::move(waitReady), std::move(fill));
}

void GlDevice::CompleteDeferredFills() { store_.CompleteDeferredFills(); }

HRESULT GlDevice::CreateImageTexture(const std::shared_ptr<void>& image, UINT width, UINT height, UINT levels,
                                     D3DFORMAT format, IDirect3DTexture9** texture, bool* fresh) {
    if (!texture || !fresh || !image) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // Writing to one of the textures copies the storage first, GPU side.
    if (!store_.SharesImages()) return E_NOTIMPL;
    if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize || BytesPerTexel(format) == 0)
        return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_NOTAVAILABLE;
    levels = LevelsToMake(width, height, levels);
    std::shared_ptr<GlTextureStorage> storage = store_.ImageStorage(image, width, height, levels, format, fresh);
    // Failure is read from the storage itself, so ImageStorage has to return an object even when
    // GL could not make the texture.
    if (storage->failed) return D3DERR_OUTOFVIDEOMEMORY;
    *texture = new GlTexture(this, std::move(storage), 0, D3DPOOL_MANAGED);
    return D3D_OK;
}

bool GlDevice::WriteTextureLevel(IDirect3DTexture9* texture, UINT level, const void* texels, size_t pitch) {
    auto* ours = dynamic_cast<GlTexture*>(texture);
    // The cast also accepts a texture of another device, whose storage belongs to that device's
    // store, so the host is compared as well.
    if (!ours || ours->Host() != this) return false;
    ours->WriteLevel(level, texels, pitch);
    return true;
}

bool GlDevice::AdoptTextureLevel(IDirect3DTexture9* texture, UINT level, std::vector<uint8_t>* texels) {
    auto* ours = dynamic_cast<GlTexture*>(texture);
    // False covers both a texture that is not this device's, whose texels are left untouched, and
    // a level that AdoptLevel turned down.
    return ours != nullptr && ours->Host() == this && ours->AdoptLevel(level, texels);
}

}  // namespace platform::d3d9
