// libFuzzer target: any bytes as a level file, loaded on the recording device (with or without the
// curved surfaces) and drawn from a few positions. A crash, a sanitizer report, a leaked or
// over-released device object is a finding.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bsp/bsp_level.h"
#include "platform/linux/recording_device.h"

namespace {

const std::string& InputPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/bsp_fuzz_" + std::to_string(getpid()) + ".bsp";
    }();
    return path;
}

bool WriteInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

D3DXVECTOR3 VertexPosition(const BspLevel& level, int32_t index) {
    const float* p = level.vertices[index].position;
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!WriteInput(data, size)) return 0;
    platform::RecordingDevice device;
    {
        BspLevel level;
        level.SetDevice(&device);
        // The magic is never examined, so its first byte can choose: "IBSP" draws the patches.
        level.extensions.patches = size > 0 && (data[0] & 1) != 0;
        if (level.Load(InputPath().c_str())) {
            level.Render(D3DXVECTOR3(0, 0, 0));
            level.Render(D3DXVECTOR3(NAN, INFINITY, -INFINITY));
            level.Render(D3DXVECTOR3(1e30f, -1e30f, 1e-30f));
            if (level.vertexCount > 0) {
                level.Render(VertexPosition(level, 0));
                level.Render(VertexPosition(level, level.vertexCount / 2));
                level.Render(VertexPosition(level, level.vertexCount - 1));
            }
        }
    }
    if (device.LiveObjects() != 0 || device.OverReleases() != 0) {
        std::fprintf(stderr, "bsp_fuzz: %d objects left alive, %d over-released\n", device.LiveObjects(),
                     device.OverReleases());
        std::abort();
    }
    return 0;
}
