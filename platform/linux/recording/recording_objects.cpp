// The recording device's objects, kept by kind so tests can reach each one by its label's number.
#include "platform/linux/recording/recording_objects.h"

#include "platform/linux/recording/call_text.h"
#include "platform/linux/recording/recording_resources.h"

namespace platform {

using recording::Num;

namespace {

// The lower bound matters as much as the upper: 0 would pass the size test and then wrap the
// index. With two objects, 1 and 2 give indices 0 and 1, while 0, 3 and negative numbers give
// null.
template <typename T>
T* Nth(const std::vector<std::unique_ptr<T>>& objects, int n) {
    return n >= 1 && static_cast<size_t>(n) <= objects.size() ? objects[static_cast<size_t>(n) - 1].get() : nullptr;
}

template <typename T>
int CountLive(const std::vector<std::unique_ptr<T>>& objects) {
    int live = 0;
    for (const auto& object : objects)
        live += object->Live() ? 1 : 0;
    return live;
}

// Takes the number from the current size, so it must run before the new object is stored: with two
// textures held, the next is "tex#3". The Add methods meet this by building the label as an
// argument of the push_back call. As freed objects stay in their vector, a number is not given out
// twice.
template <typename T>
std::string NextLabel(const char* kind, const std::vector<std::unique_ptr<T>>& objects) {
    return kind + Num(static_cast<long long>(objects.size()) + 1);
}

}  // namespace

// Both references are kept, not copied, so the log and the faults must outlive this object. A
// fault switched on later also reaches objects that already exist.
RecordingObjects::RecordingObjects(std::vector<std::string>& calls, const RecordingFaults& faults)
    : calls_(calls), faults_(faults) {}

// Defined here because the header only forward-declares the object classes, and unique_ptr needs
// the complete types to delete them.
RecordingObjects::~RecordingObjects() = default;

RecordingTexture* RecordingObjects::AddTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                               D3DPOOL pool) {
    textures_.push_back(std::make_unique<RecordingTexture>(this, NextLabel("tex#", textures_), width, height, levels,
                                                           usage, format, pool));
    return textures_.back().get();
}

RecordingVertexBuffer* RecordingObjects::AddVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool) {
    vertexBuffers_.push_back(
        std::make_unique<RecordingVertexBuffer>(this, NextLabel("vb#", vertexBuffers_), length, usage, fvf, pool));
    return vertexBuffers_.back().get();
}

RecordingIndexBuffer* RecordingObjects::AddIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool) {
    indexBuffers_.push_back(std::make_unique<RecordingIndexBuffer>(this, NextLabel("ib#", indexBuffers_), length, usage,
                                                                   static_cast<DWORD>(format), pool));
    return indexBuffers_.back().get();
}

RecordingFont* RecordingObjects::AddFont(INT height, UINT weight, std::string face) {
    fonts_.push_back(
        std::make_unique<RecordingFont>(this, NextLabel("font#", fonts_), height, weight, std::move(face)));
    return fonts_.back().get();
}

RecordingSurface* RecordingObjects::AddSurface(RecordingTexture* texture, UINT level) {
    // The new surface starts with a count of 1, which belongs to whoever asked for it.
    surfaces_.push_back(std::make_unique<RecordingSurface>(this, NextLabel("surf#", surfaces_), texture, level));
    // One reference per surface, however often that surface is AddRef'd. A texture at 1 goes to 2
    // here; if the caller then releases the texture it stays live at 1 until the surface is freed.
    texture->TakeSurfaceReference();
    return surfaces_.back().get();
}

RecordingTexture* RecordingObjects::BackBuffer(UINT width, UINT height) {
    // The size counts only at the first call; later calls return the same texture whatever they
    // pass.
    if (!backBuffer_) {
        backBuffer_ = std::make_unique<RecordingTexture>(this, "backbuffer", width, height, 1, D3DUSAGE_RENDERTARGET,
                                                         D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT);
    }
    return backBuffer_.get();
}

RecordingTexture* RecordingObjects::Texture(int n) const { return Nth(textures_, n); }
RecordingSurface* RecordingObjects::Surface(int n) const { return Nth(surfaces_, n); }
RecordingVertexBuffer* RecordingObjects::VertexBuffer(int n) const { return Nth(vertexBuffers_, n); }
RecordingIndexBuffer* RecordingObjects::IndexBuffer(int n) const { return Nth(indexBuffers_, n); }
RecordingFont* RecordingObjects::Font(int n) const { return Nth(fonts_, n); }

// The classes here have several bases, so an object's own address may differ from that of its
// interface. Each candidate is therefore cast to the interface type before the comparison, and
// callers must pass the interface pointer, not a pointer to another base.
std::string RecordingObjects::LabelOf(const void* object) const {
    if (!object) return "null";
    for (const auto& t : textures_)
        if (static_cast<const IDirect3DBaseTexture9*>(t.get()) == object) return t->Label();
    for (const auto& b : vertexBuffers_)
        if (static_cast<const IDirect3DVertexBuffer9*>(b.get()) == object) return b->Label();
    for (const auto& b : indexBuffers_)
        if (static_cast<const IDirect3DIndexBuffer9*>(b.get()) == object) return b->Label();
    return "foreign";
}

// Counts objects with references left, not objects held. A surface still in use adds itself and
// also keeps its texture in the count.
int RecordingObjects::Live() const {
    return CountLive(textures_) + CountLive(surfaces_) + CountLive(vertexBuffers_) + CountLive(indexBuffers_) +
           CountLive(fonts_);
}

}  // namespace platform
