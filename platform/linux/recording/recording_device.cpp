// The recording device: state kept as received, every call logged.
#include <cmath>

#include "platform/linux/recording/call_text.h"
#include "platform/linux/recording_device.h"

namespace platform {

using recording::Call;
using recording::Float;
using recording::Num;

namespace {

// What the parameterless constructor uses: a windowed 800x600 back buffer with a D24S8 depth
// buffer; every field not set here stays zero.
D3DPRESENT_PARAMETERS DefaultParameters() {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    return p;
}

}  // namespace

RecordingDevice::RecordingDevice() : RecordingDevice(DefaultParameters()) {}

// The parameters are copied because they are needed twice: here for the initial state, and later
// in GetBackBuffer for the back buffer's size.
RecordingDevice::RecordingDevice(const D3DPRESENT_PARAMETERS& parameters) : parameters_(parameters) {
    state_.Reset(parameters_);
}

RecordingDevice::~RecordingDevice() = default;

ULONG RecordingDevice::AddRef() {
    Record("AddRef()");
    return ++refs_;
}

// Reaching zero frees nothing here; the count is only bookkeeping. A Release at zero is tallied in
// objects_ instead of wrapping the unsigned count round to its maximum.
ULONG RecordingDevice::Release() {
    Record("Release()");
    if (refs_ == 0) {
        objects_.CountOverRelease();
        return 0;
    }
    return --refs_;
}

// ---- creation ----

HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    (void)sharedHandle;
    const bool sizeOk = width > 0 && height > 0 && width <= d3d9::kMaxTextureSize && height <= d3d9::kMaxTextureSize;
    // The log shows the level count really made, not the one asked for. With a bad size there is
    // nothing to compute from, so the requested count is logged as it came.
    const UINT made = sizeOk ? d3d9::LevelsToMake(width, height, levels) : levels;
    // Built once, before the checks, so that a refused call and a successful one log the same
    // arguments and differ only in what follows the arrow: "null" or the new object's label.
    const std::string call =
        Call("CreateTexture", Num(width), Num(height), Num(made), Num(usage), Num(format), Num(pool));
    if (!texture || !sizeOk || d3d9::BytesPerTexel(format) == 0 || faults.createTexture) {
        Record(call + "->null");
        if (texture) *texture = nullptr;
        // Bad arguments win over the injected fault: with faults.createTexture set, a width of 0
        // or a null result pointer still gives D3DERR_INVALIDCALL, while a 64x64 request gives
        // D3DERR_OUTOFVIDEOMEMORY.
        return faults.createTexture && texture && sizeOk ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    }
    RecordingTexture* created = objects_.AddTexture(width, height, made, usage, format, pool);
    // Logged only after the object exists, since the label comes from it.
    Record(call + "->" + created->Label());
    *texture = created;
    return D3D_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) {
    (void)sharedHandle;
    const std::string call = Call("CreateVertexBuffer", Num(length), Num(usage), Num(fvf), Num(pool));
    // A zero-length buffer is refused, as Direct3D 9 refuses it.
    if (!vertexBuffer || length == 0 || faults.createVertexBuffer) {
        // An injected failure takes this same path, so neither the log nor the return code tells
        // it apart from a bad argument.
        Record(call + "->null");
        if (vertexBuffer) *vertexBuffer = nullptr;
        return D3DERR_INVALIDCALL;
    }
    RecordingVertexBuffer* buffer = objects_.AddVertexBuffer(length, usage, fvf, pool);
    Record(call + "->" + buffer->Label());
    *vertexBuffer = buffer;
    return D3D_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) {
    (void)sharedHandle;
    const std::string call = Call("CreateIndexBuffer", Num(length), Num(usage), Num(format), Num(pool));
    // Direct3D 9 has just these two index formats, 16-bit and 32-bit; texture formats are refused
    // here.
    const bool formatOk = format == D3DFMT_INDEX16 || format == D3DFMT_INDEX32;
    if (!indexBuffer || length == 0 || !formatOk || faults.createIndexBuffer) {
        Record(call + "->null");
        if (indexBuffer) *indexBuffer = nullptr;
        return D3DERR_INVALIDCALL;
    }
    RecordingIndexBuffer* buffer = objects_.AddIndexBuffer(length, usage, format, pool);
    Record(call + "->" + buffer->Label());
    *indexBuffer = buffer;
    return D3D_OK;
}

HRESULT RecordingDevice::CreateDeviceFont(INT height, UINT weight, LPCSTR faceName, ID3DXFont** font) {
    const std::string call = Call("CreateDeviceFont", Num(height), Num(weight), recording::Text(faceName, -1));
    if (!font || faults.createFont) {
        Record(call + "->null");
        if (font) *font = nullptr;
        // Not E_NOTIMPL, which would tell D3DX to fall back to its own FreeType font; E_FAIL keeps
        // this a real failure.
        return E_FAIL;
    }
    RecordingFont* made = objects_.AddFont(height, weight, faceName ? faceName : "");
    Record(call + "->" + made->Label());
    *font = made;
    return D3D_OK;
}

// ---- state ----

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Recorded before the check, so the log also holds calls that are then refused. The other
    // state setters keep this order too.
    Record(Call("SetRenderState", Num(state), Num(value)));
    // The state is used directly as an array index below, so this check must come first.
    if (!d3d9::ValidRenderState(state)) return D3DERR_INVALIDCALL;
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    Record(Call("GetRenderState", Num(state)));
    // On refusal *value is left untouched; the call has been logged either way.
    if (!value || !d3d9::ValidRenderState(state)) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    Record(Call("SetSamplerState", Num(sampler), Num(type), Num(value)));
    // Covers both indices of the table: the sampler number and the state type.
    if (!d3d9::ValidSamplerState(sampler, type)) return D3DERR_INVALIDCALL;
    state_.samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    Record(Call("SetTextureStageState", Num(stage), Num(type), Num(value)));
    // Stage and type are checked together because both index the table below.
    if (!d3d9::ValidStageState(stage, type)) return D3DERR_INVALIDCALL;
    state_.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material) {
    Record(Call("SetMaterial", recording::Material(material)));
    // A null material is logged but leaves the stored one as it was.
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    return D3D_OK;
}

HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable) {
    Record(Call("LightEnable", Num(index), Num(enable ? 1 : 0)));
    // A light beyond the table is ignored, yet the call still succeeds. Any nonzero enable counts
    // as on: 5 is logged as 1 and stored as TRUE.
    if (index < d3d9::kLightCount) state_.lightEnabled[index] = enable ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    Record(Call("SetTransform", Num(type), recording::Matrix(matrix)));
    // Transform types are mapped to slots of a compact table; a negative slot means the type has
    // no place in it, and it must be rejected before the cast to size_t turns it into a huge
    // index.
    const int slot = d3d9::TransformSlotOf(type);
    if (!matrix || slot < 0) return D3DERR_INVALIDCALL;
    state_.transforms[static_cast<size_t>(slot)] = *matrix;
    return D3D_OK;
}

HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    Record(Call("GetTransform", Num(type)));
    // The same mapping as in SetTransform, so a matrix is read back from the slot it was written
    // to.
    const int slot = d3d9::TransformSlotOf(type);
    if (!matrix || slot < 0) return D3DERR_INVALIDCALL;
    *matrix = state_.transforms[static_cast<size_t>(slot)];
    return D3D_OK;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    Record(Call("SetViewport", recording::Viewport(viewport)));
    if (!viewport) return D3DERR_INVALIDCALL;
    // Kept exactly as received, with no clamping to the back buffer, so GetViewport returns the
    // same values.
    state_.viewport = *viewport;
    return D3D_OK;
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport) {
    Record("GetViewport()");
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state_.viewport;
    return D3D_OK;
}

// ---- frame ----

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    // Logging is the whole effect: no pixels exist to clear, and the arguments are not checked.
    Record(Call("Clear", Num(count), recording::Rects(count, rects), Num(flags), recording::Color(color), Float(z),
                Num(stencil)));
    return D3D_OK;
}

HRESULT RecordingDevice::BeginScene() {
    Record("BeginScene()");
    // The injected fault leaves inScene_ alone, so after a failed first BeginScene an EndScene is
    // refused as unmatched.
    if (faults.beginScene) return E_FAIL;
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT RecordingDevice::EndScene() {
    Record("EndScene()");
    // Scenes don't nest: each successful EndScene needs a successful BeginScene before it.
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                                 const RGNDATA* dirtyRegion) {
    // The window and the dirty region are logged only as present or null, so the text doesn't
    // depend on handle or pointer values.
    Record(Call("Present", recording::Rect(sourceRect), recording::Rect(destRect),
                std::string(destWindowOverride ? "hwnd" : "null"), std::string(dirtyRegion ? "region" : "null")));
    // The hook is optional and runs after the call has been recorded. An open scene does not stop
    // Present.
    if (onPresent) onPresent();
    return D3D_OK;
}

HRESULT RecordingDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                       IDirect3DSurface9** surface) {
    const std::string call = Call("GetBackBuffer", Num(swapChain), Num(backBuffer), Num(type));
    // There is one swap chain with one back buffer, so only index 0 of each is accepted.
    if (!surface || swapChain != 0 || backBuffer != 0 || type != D3DBACKBUFFER_TYPE_MONO) {
        Record(call + "->null");
        return D3DERR_INVALIDCALL;
    }
    // Each successful call adds a surface object of its own, with its own label, sized by the
    // presentation parameters the device was made with.
    RecordingSurface* made =
        objects_.AddSurface(objects_.BackBuffer(parameters_.BackBufferWidth, parameters_.BackBufferHeight), 0);
    Record(call + "->" + made->Label());
    *surface = made;
    return D3D_OK;
}

// ---- drawing ----

HRESULT RecordingDevice::SetFVF(DWORD fvf) {
    Record(Call("SetFVF", Num(fvf)));
    // Any FVF code is accepted and remembered without being decoded.
    bound_.fvf = fvf;
    return D3D_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                         UINT stride) {
    // The buffer is logged by label, not by address. Offset and stride live only in this log
    // entry; the bound state keeps just the buffer.
    Record(Call("SetStreamSource", Num(streamNumber), objects_.LabelOf(streamData), Num(offsetInBytes), Num(stride)));
    // Only stream 0 is modelled; a call for another stream is logged and leaves the binding
    // unchanged.
    if (streamNumber != 0) return D3DERR_INVALIDCALL;
    bound_.stream = streamData;
    return D3D_OK;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indexData) {
    Record(Call("SetIndices", objects_.LabelOf(indexData)));
    bound_.indices = indexData;
    return D3D_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    Record(Call("SetTexture", Num(stage), objects_.LabelOf(texture)));
    // Stages 0 to 7 exist, matching the 8 simultaneous textures that GetDeviceCaps reports; the
    // check also bounds the array index below.
    if (stage >= 8) return D3DERR_INVALIDCALL;
    bound_.textures[stage] = texture;
    return D3D_OK;
}

HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    // Draws are recorded without looking at the scene flag or the bound buffers, so one outside a
    // scene succeeds as well.
    Record(Call("DrawPrimitive", Num(type), Num(startVertex), Num(primitiveCount)));
    return D3D_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount) {
    // The base vertex index is signed and may be negative; nothing is compared with the buffers'
    // sizes.
    Record(Call("DrawIndexedPrimitive", Num(type), Num(baseVertexIndex), Num(minVertexIndex), Num(numVertices),
                Num(startIndex), Num(primitiveCount)));
    return D3D_OK;
}

// ---- the Direct3D object ----

ULONG RecordingDirect3D::AddRef() {
    calls.push_back("AddRef()");
    return ++refs_;
}

ULONG RecordingDirect3D::Release() {
    calls.push_back("Release()");
    // Stays at zero on surplus calls, and nothing is deleted when it gets there.
    return refs_ ? --refs_ : 0;
}

HRESULT RecordingDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) {
    calls.push_back(Call("GetDeviceCaps", Num(adapter), Num(deviceType)));
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = D3DCAPS9{};
    caps->DeviceType = deviceType;
    caps->AdapterOrdinal = adapter;
    // Comes from this object's own field, so whoever sets it decides what the device claims to
    // support. Caps not assigned here read as zero.
    caps->DevCaps = devCaps;
    // The same limit CreateTexture enforces, so a nonzero size within the reported caps is not
    // refused for being too large.
    caps->MaxTextureWidth = caps->MaxTextureHeight = d3d9::kMaxTextureSize;
    caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
    return D3D_OK;
}

HRESULT RecordingDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                                        D3DPRESENT_PARAMETERS* presentationParameters,
                                        IDirect3DDevice9** returnedDeviceInterface) {
    calls.push_back(Call("CreateDevice", Num(adapter), Num(deviceType), std::string(focusWindow ? "hwnd" : "null"),
                         Num(behaviorFlags)));
    // The count and the last arguments are updated before any check, so failed attempts can be
    // inspected too; null parameters are remembered as an all-zero structure.
    ++createDeviceCount;
    lastAdapter = adapter;
    lastDeviceType = deviceType;
    lastFocusWindow = focusWindow;
    lastBehaviorFlags = behaviorFlags;
    lastPresentParameters = presentationParameters ? *presentationParameters : D3DPRESENT_PARAMETERS{};
    if (!presentationParameters || !returnedDeviceInterface) return D3DERR_INVALIDCALL;
    // Tested after the arguments, so a null pointer gives D3DERR_INVALIDCALL even while failure is
    // being forced.
    if (failCreateDevice) {
        *returnedDeviceInterface = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    // This object owns its devices, and they live until it goes, whatever their reference counts.
    // Growing the vector moves the owning pointers, not the devices, so pointers handed out
    // earlier stay valid.
    devices_.push_back(std::make_unique<RecordingDevice>(*presentationParameters));
    // A plain pointer into devices_; a failed CreateDevice leaves it on the previous device.
    lastDevice = devices_.back().get();
    *returnedDeviceInterface = lastDevice;
    return D3D_OK;
}

}  // namespace platform
