// The images an exported level carries, as glTF takes them: JPEG files as they came, everything
// else re-encoded as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BspLevel;

struct EncodedImage {
    std::string mimeType;  // "image/jpeg" or "image/png"
    std::vector<uint8_t> bytes;
};

// The image file of a texture record whose texture loaded, read again from the data folder: the
// record's own file, else (with shaders on) its shader's editor image or first stage image, else the
// file of exactly its name. False, and no bytes, when the texture did not load or its file can't be
// read. Not for several threads at once (the data search is shared).
bool ReadTextureFile(const BspLevel& level, int32_t record, std::vector<uint8_t>* bytes);

// Image file bytes as glTF takes them: JPEG and PNG kept byte for byte, TGA decoded and encoded as
// PNG. False for anything else.
bool ToGltfImage(std::vector<uint8_t> bytes, EncodedImage* image);

// width x height texels, 4 bytes each (R, G, B, A), top row first, as a PNG file in memory.
bool EncodePngRgba(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* png);
