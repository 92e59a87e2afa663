// What the recording device's objects reach back for: the log, the faults asked for, the count of
// needless releases, and the store a texture makes its level surfaces in.
#pragma once

#include <string>

#include "platform/linux/d3d9_types.h"
#include "platform/linux/recording/recording_faults.h"

namespace platform {

class RecordingSurface;
class RecordingTexture;

class RecordingHome {
public:
    virtual void Record(const std::string& call) = 0;
    virtual void CountOverRelease() = 0;
    virtual const RecordingFaults& Faults() const = 0;
    // A level's surface holds its texture while it lives.
    virtual RecordingSurface* AddSurface(RecordingTexture* texture, UINT level) = 0;

protected:
    ~RecordingHome() = default;
};

}  // namespace platform
