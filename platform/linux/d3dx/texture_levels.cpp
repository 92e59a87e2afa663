#include "platform/linux/d3dx/texture_levels.h"

#include <vector>

namespace platform::d3dx {

TextureShape ShapeFor(const ImageInfo& info) {
    const int width = int(RoundUpToPowerOfTwo(unsigned(info.width)));
    const int height = int(RoundUpToPowerOfTwo(unsigned(info.height)));
    return TextureShape{width, height, FullMipLevelCount(width, height)};
}

void BuildLevels(const uint8_t* data, size_t size, const ImageInfo& info, TextureLevels* out) {
    const TextureShape shape = ShapeFor(info);
    LayOutLevels(shape.width, shape.height, shape.levelCount, out);
    if (shape.width == info.width && shape.height == info.height) {
        DecodeImage(data, size, info, out->Level(0));
    } else {
        // The image before stretching, in a buffer each worker keeps for its next image; a very
        // large one is given back rather than held for good.
        constexpr size_t kKeptScratchTexels = size_t(4) << 20;
        thread_local std::vector<uint32_t> scratch;
        const size_t texels = size_t(info.width) * size_t(info.height);
        if (scratch.size() < texels) scratch.resize(texels);
        DecodeImage(data, size, info, scratch.data());
        StretchBilinear(scratch.data(), info.width, info.height, out->Level(0), shape.width, shape.height);
        if (scratch.size() > kKeptScratchTexels) std::vector<uint32_t>().swap(scratch);
    }
    GenerateMips(out);
}

}  // namespace platform::d3dx
