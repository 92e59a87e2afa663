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
        DecodeImage(data, size, info, out->texels.data());
    } else {
        std::vector<uint32_t> image(size_t(info.width) * size_t(info.height));
        DecodeImage(data, size, info, image.data());
        StretchBilinear(image.data(), info.width, info.height, out->texels.data(), shape.width, shape.height);
    }
    GenerateMips(out);
}

}  // namespace platform::d3dx
