// What a test tells the recording device to get wrong, so the code above it meets each failure.
#pragma once

namespace platform {

struct RecordingFaults {
    bool createTexture = false;
    bool createVertexBuffer = false;
    bool createIndexBuffer = false;
    bool createFont = false;
    bool lock = false;  // every Lock and LockRect fails
    bool beginScene = false;
    // Bytes added to every locked texture row, so that a pitch other than width x texel shows.
    int texturePitchPadding = 0;
};

}  // namespace platform
