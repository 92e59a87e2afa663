// Icons: .ico files decoded to RGBA pixels, handed out as HICON.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/win32_types.h"

namespace platform::win32 {

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // top row first, 4 bytes a pixel
};

// Decodes the first image of a .ico file (uncompressed 24 or 32 bits per pixel, with its AND
// mask); nullopt for anything else or a malformed file.
std::optional<IconImage> DecodeIcoFile(std::span<const uint8_t> file);

// The image behind an icon handle from LoadIconA; null for a stock or unknown handle.
const IconImage* IconImageOf(HICON icon);

}  // namespace platform::win32
