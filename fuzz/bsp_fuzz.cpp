// libFuzzer target: any bytes as a level file, loaded on the recording device (with or without the
// curved surfaces) and drawn from a few positions. A crash, a sanitizer report, a leaked or
// over-released device object is a finding; so is a refusal without its text, a drawn face whose
// mesh indices leave its vertices, or an image made for a texture name that leaves the data folder.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bsp/bsp_level.h"
#include "bsp/bsp_refusal.h"
#include "extensions/gamedata/data_name.h"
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

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "bsp_fuzz: %s\n", what);
    std::abort();
}

// The loader's range tables against a plain scan of each drawn face's run, when that is cheap.
void CheckMeshIndices(const BspLevel& level) {
    int64_t work = 0;
    for (int32_t f = 0; f < level.faceCount; ++f)
        work += level.faces[f].meshIndexCount;
    if (work > (int64_t{1} << 22)) return;
    for (int32_t f = 0; f < level.faceCount; ++f) {
        const BspFace& face = level.faces[f];
        if (face.type != kFacePolygon && face.type != kFaceMesh) continue;
        for (int32_t k = 0; k < face.meshIndexCount; ++k) {
            int32_t index;
            std::memcpy(&index, level.meshIndices + (int64_t{face.firstMeshIndex} + k) * 4, sizeof index);
            if (index < 0 || index >= face.vertexCount) Finding("a loaded face has a mesh index outside its vertices");
        }
    }
}

void CheckTextures(const BspLevel& level) {
    for (int32_t i = 0; i < level.textureCount; ++i) {
        const char* name = level.textureRecords[i].name;
        if (level.textures[i] != nullptr && std::memchr(name, '\0', sizeof level.textureRecords[i].name) != nullptr &&
            !IsNameInsideData(name)) {
            Finding("an image was made for a name outside the data folder");
        }
    }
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
        level.extensions.entities = size > 0 && (data[0] & 2) != 0;
        if (!level.Load(InputPath().c_str())) {
            char reason[256];
            DescribeRefusal(level.Refusal(), reason, sizeof reason);
            if (std::strcmp(reason, "it is malformed") == 0) Finding("a refusal without its text");
            (void)RefusalLine("bspview", "x.bsp", level.Refusal());
        } else {
            CheckMeshIndices(level);
            CheckTextures(level);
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
