// Image files that D3DXCreateTextureFromFileA reads (JPEG and TGA), decoded in memory. Probing is
// cheap and refuses anything that cannot be decoded in full; decoding may then run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/d3d9/device_state.h"

namespace platform::d3dx {

enum class ImageKind { Jpeg, Tga };

// The device's largest texture side; larger images are refused before any allocation made from the
// declared size.
constexpr int kMaxImageDimension = static_cast<int>(d3d9::kMaxTextureSize);

struct ImageInfo {
    ImageKind kind;
    int width;
    int height;
    bool hasAlpha;  // the texture needs A8R8G8B8 rather than X8R8G8B8
};

// Recognises the bytes by content (JPEG by its markers, TGA by a sane header), checks the
// dimensions against maxDimension and that the body is long enough for them.
bool ProbeImage(const uint8_t* data, size_t size, ImageInfo* info, int maxDimension = kMaxImageDimension);

// Writes width x height texels, top row first, each a D3DCOLOR (0xAARRGGBB; alpha 255 when the
// image has none). Only for bytes that ProbeImage accepted with this info. A body that turns out
// corrupt part-way leaves the undecoded texels mid grey: the texture still shows what was read.
void DecodeImage(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels);

// Per format, used by ProbeImage and DecodeImage.
bool ProbeJpeg(const uint8_t* data, size_t size, ImageInfo* info, int maxDimension);
void DecodeJpeg(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels);
bool ProbeTga(const uint8_t* data, size_t size, ImageInfo* info, int maxDimension);
void DecodeTga(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels);

}  // namespace platform::d3dx
