// Any bytes through the texture file loaders: probe, decode, stretch, mips.
#include <cstddef>
#include <cstdint>

#include "platform/linux/d3dx/texture_levels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::d3dx;
    ImageInfo info;
    // A smaller limit than a device's keeps each run quick; the checks are the same.
    if (!ProbeImage(data, size, &info, 1024)) return 0;
    TextureLevels levels;
    BuildLevels(data, size, info, &levels);
    return 0;
}
