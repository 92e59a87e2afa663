// Every object the recording device made, and what the objects reach back for: the log and the faults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/recording/recording_faults.h"
#include "platform/linux/d3d9_types.h"

namespace platform {

class RecordingTexture;
class RecordingSurface;
class RecordingVertexBuffer;
class RecordingIndexBuffer;
class RecordingFont;

// Objects are kept by kind in creation order (a label's number - 1); freed ones stay, so a further
// Release is counted, not a crash. Making an object logs nothing: the device logs its creation call.
class RecordingObjects {
public:
    RecordingObjects(std::vector<std::string>& calls, const RecordingFaults& faults);
    ~RecordingObjects();
    RecordingObjects(const RecordingObjects&) = delete;
    RecordingObjects& operator=(const RecordingObjects&) = delete;

    RecordingTexture* AddTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    RecordingVertexBuffer* AddVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    RecordingIndexBuffer* AddIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    RecordingFont* AddFont(INT height, UINT weight, std::string face);
    // A level's surface holds its texture while it lives.
    RecordingSurface* AddSurface(RecordingTexture* texture, UINT level);
    // The device's back buffer, made at the first call: memory of its size, a texture of one level
    // labelled "backbuffer", which is not one of the textures counted or numbered.
    RecordingTexture* BackBuffer(UINT width, UINT height);

    // The n-th object of a kind (1-based, as in the labels), or null.
    RecordingTexture* Texture(int n) const;
    RecordingSurface* Surface(int n) const;
    RecordingVertexBuffer* VertexBuffer(int n) const;
    RecordingIndexBuffer* IndexBuffer(int n) const;
    RecordingFont* Font(int n) const;
    // "tex#2" for an object made here, "null", or "foreign" for one made elsewhere.
    std::string LabelOf(const void* object) const;
    int Live() const;
    int OverReleases() const { return overReleases_; }  // Release calls on objects already at 0

    // For the objects.
    void Record(const std::string& call) { calls_.push_back(call); }
    void CountOverRelease() { ++overReleases_; }
    const RecordingFaults& Faults() const { return faults_; }

private:
    std::vector<std::string>& calls_;
    const RecordingFaults& faults_;
    int overReleases_ = 0;
    std::vector<std::unique_ptr<RecordingTexture>> textures_;
    std::vector<std::unique_ptr<RecordingSurface>> surfaces_;
    std::vector<std::unique_ptr<RecordingVertexBuffer>> vertexBuffers_;
    std::vector<std::unique_ptr<RecordingIndexBuffer>> indexBuffers_;
    std::vector<std::unique_ptr<RecordingFont>> fonts_;
    std::unique_ptr<RecordingTexture> backBuffer_;
};

}  // namespace platform
