// Any bytes through the texture file loaders: probe, decode, stretch, mips. The first byte picks
// the mode: raw bytes as a file, or a JPEG that TurboJPEG encodes from the input and the input
// then damages, so the fuzzer reaches deep into JPEG bodies without a seed corpus.
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/d3dx/texture_levels.h"

namespace {

void Load(const uint8_t* data, size_t size) {
    using namespace platform::d3dx;
    ImageInfo info;
    // A smaller limit than a device's keeps each run quick; the checks are the same.
    if (!ProbeImage(data, size, &info, 1024)) return;
    TextureLevels levels;
    BuildLevels(data, size, info, &levels);
}

// Bytes 1-4: width, height, subsampling and progressive; the rest: pixels, then damage as
// (position high, position low, value) triples taken from the input's end.
std::vector<uint8_t> DamagedJpeg(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    if (size < 5) return out;
    const int width = 1 + data[1] % 48, height = 1 + data[2] % 48;
    static const int kSubsampling[] = {TJSAMP_444, TJSAMP_422, TJSAMP_420, TJSAMP_GRAY};
    const int subsampling = kSubsampling[data[3] % 4];
    const int flags = (data[3] & 4) ? TJFLAG_PROGRESSIVE : 0;
    const size_t damageCount = data[4] % 8;
    const uint8_t* rest = data + 5;
    const size_t restSize = size - 5;
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = restSize ? rest[i % restSize] : uint8_t(i);

    tjhandle handle = tjInitCompress();
    if (!handle) return out;
    unsigned char* jpeg = nullptr;
    unsigned long jpegSize = 0;
    if (tjCompress2(handle, pixels.data(), width, width * 3, height, TJPF_RGB, &jpeg, &jpegSize, subsampling,
                    50 + data[1] % 50, flags) == 0) {
        out.assign(jpeg, jpeg + jpegSize);
    }
    tjFree(jpeg);
    tjDestroy(handle);
    for (size_t d = 0; d < damageCount && restSize >= 3 * (d + 1) && !out.empty(); ++d) {
        const uint8_t* m = rest + restSize - 3 * (d + 1);
        out[((size_t(m[0]) << 8) | m[1]) % out.size()] = m[2];
    }
    // Damage may also cut the file short.
    if ((data[4] & 0x80) && !out.empty()) out.resize(out.size() - (data[4] & 0x3F) % out.size());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 4 == 3) {
        const std::vector<uint8_t> jpeg = DamagedJpeg(data, size);
        Load(jpeg.data(), jpeg.size());
    } else {
        Load(data, size);
    }
    return 0;
}
