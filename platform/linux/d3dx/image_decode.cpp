// Chooses the decoder by content, so a TGA named .jpg (or the reverse) still loads.
#include "platform/linux/d3dx/image_decode.h"

namespace platform::d3dx {

bool ProbeImage(const uint8_t* data, size_t size, ImageInfo* info, int maxDimension) {
    if (!data || !info) return false;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
        return ProbeJpeg(data, size, info, maxDimension);
    }
    return ProbeTga(data, size, info, maxDimension);
}

void DecodeImage(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels) {
    if (info.kind == ImageKind::Jpeg) {
        DecodeJpeg(data, size, info, texels);
    } else {
        DecodeTga(data, size, info, texels);
    }
}

}  // namespace platform::d3dx
