#include <png.h>

#include <cstring>

#include "platform/linux/headless_device.h"

namespace platform {

bool SavePng(const char* path, const uint32_t* argb, int width, int height) {
    if (!path || !argb || width <= 0 || height <= 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    // 0xAARRGGBB words are B, G, R, A bytes on a little-endian machine: written as they are.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texel words are read as bytes");
    image.format = PNG_FORMAT_BGRA;
    const int ok = png_image_write_to_file(&image, path, 0, argb, 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace platform
