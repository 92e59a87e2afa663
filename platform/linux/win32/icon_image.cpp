// .ico decoding and LoadIconA. Only the forms a resource compiler accepts for our icon are read:
// an uncompressed DIB of 24 or 32 bits per pixel, stored bottom-up at twice its height with the
// 1-bit transparency mask after the colour rows.
#include "platform/linux/win32/icon_image.h"

#include <map>
#include <memory>

#include "platform/linux/resource_table.h"
#include "platform/linux/win32_functions.h"

namespace platform::win32 {
namespace {

// Low byte first, as .ico and DIB fields are stored: bytes 28 00 give 0x28, that is 40. Nothing is
// bounds-checked here, so a caller must already know that at + 1 lies inside the span.
uint32_t Read16(std::span<const uint8_t> bytes, size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

// The halves are unsigned 32-bit values, so shifting the upper one by 16 cannot overflow into a
// sign bit.
uint32_t Read32(std::span<const uint8_t> bytes, size_t at) { return Read16(bytes, at) | (Read16(bytes, at + 2) << 16); }

// Its address is the HICON given out, so an instance must stay where it was allocated.
struct IconHandle {
    IconImage image;
};

// Keyed by resource id. LoadIconA only adds entries, which keeps each HICON it returned valid for
// the rest of the run.
std::map<uint16_t, std::unique_ptr<IconHandle>>& LoadedIcons() {
    static auto& icons = *new std::map<uint16_t, std::unique_ptr<IconHandle>>;  // never destroyed
    return icons;
}

// Windows' stock icons: handles without pixels of ours.
HICON StockIcon() {
    // Its address is never in LoadedIcons, so IconImageOf finds no pixels for it.
    static int stock;
    return reinterpret_cast<HICON>(&stock);
}

}  // namespace

// Each size is checked before the bytes it covers are read: directory and first entry, then the
// DIB header, then the rows.
std::optional<IconImage> DecodeIcoFile(std::span<const uint8_t> file) {
    constexpr size_t kDirectorySize = 6;
    constexpr size_t kEntrySize = 16;
    constexpr size_t kInfoHeaderSize = 40;
    if (file.size() < kDirectorySize + kEntrySize || Read16(file, 0) != 0 || Read16(file, 2) != 1 ||
        Read16(file, 4) == 0) {
        return std::nullopt;
    }
    size_t imageSize = Read32(file, kDirectorySize + 8);
    size_t imageOffset = Read32(file, kDirectorySize + 12);
    // The offset is tested first so that the subtraction cannot wrap. At least 40 bytes must
    // remain, which covers the header reads below.
    if (imageOffset > file.size() || imageSize > file.size() - imageOffset || imageSize < kInfoHeaderSize) {
        return std::nullopt;
    }
    std::span<const uint8_t> dib = file.subspan(imageOffset, imageSize);
    size_t headerSize = Read32(dib, 0);
    int32_t width = static_cast<int32_t>(Read32(dib, 4));
    int32_t doubledHeight = static_cast<int32_t>(Read32(dib, 8));
    uint32_t bitCount = Read16(dib, 14);
    uint32_t compression = Read32(dib, 16);
    // A negative height, which would mean top-down rows, is refused. The limits also keep the
    // products below small: at most 256 by 256 pixels.
    if (headerSize < kInfoHeaderSize || headerSize > dib.size() || width <= 0 || width > 256 || doubledHeight <= 0 ||
        doubledHeight > 512 || doubledHeight % 2 != 0 || compression != 0 || (bitCount != 24 && bitCount != 32)) {
        return std::nullopt;
    }
    int height = doubledHeight / 2;
    // Rows are padded to whole 32-bit words. For width 17 at 24 bits, 408 bits round up to 13
    // words, 52 bytes; its mask row takes 4 bytes.
    size_t colourStride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
    size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    size_t colourBytes = colourStride * height;
    size_t maskBytes = maskStride * height;
    if (dib.size() - headerSize < colourBytes + maskBytes) {
        return std::nullopt;
    }
    std::span<const uint8_t> colour = dib.subspan(headerSize, colourBytes);
    std::span<const uint8_t> mask = dib.subspan(headerSize + colourBytes, maskBytes);

    IconImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    size_t pixelBytes = bitCount / 8;
    for (int row = 0; row < height; ++row) {
        size_t sourceRow = static_cast<size_t>(height - 1 - row);  // stored bottom-up
        for (int column = 0; column < width; ++column) {
            const uint8_t* source = &colour[sourceRow * colourStride + column * pixelBytes];
            // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted right by 5.
            bool transparent = (mask[sourceRow * maskStride + column / 8] >> (7 - column % 8)) & 1;
            uint8_t* target = &image.rgba[(static_cast<size_t>(row) * width + column) * 4];
            // DIB pixels are stored blue, green, red.
            target[0] = source[2];
            target[1] = source[1];
            target[2] = source[0];
            uint8_t alpha = bitCount == 32 ? source[3] : 255;
            // A set mask bit wins over the alpha stored in a 32-bit pixel.
            target[3] = transparent ? 0 : alpha;
        }
    }
    return image;
}

// Compares addresses and dereferences only a match, so a stale or foreign handle value can be
// passed.
const IconImage* IconImageOf(HICON icon) {
    for (const auto& [id, handle] : LoadedIcons()) {
        if (reinterpret_cast<HICON>(handle.get()) == icon) {
            return &handle->image;
        }
    }
    return nullptr;
}

}  // namespace platform::win32

using namespace platform::win32;

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (name == nullptr || !IS_INTRESOURCE(name)) {
        return nullptr;
    }
    uint16_t id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    if (instance == nullptr) {
        // Only the system's icons come without an instance.
        return id >= 32512 && id <= 32518 ? StockIcon() : nullptr;
    }
    auto& icons = LoadedIcons();
    auto it = icons.find(id);
    // Repeated loads share one handle and decode once; failures are not remembered and are tried
    // again.
    if (it != icons.end()) {
        return reinterpret_cast<HICON>(it->second.get());
    }
    const platform::IconResource* resource = platform::FindIconResource(id);
    if (resource == nullptr) {
        return nullptr;
    }
    std::optional<IconImage> image = DecodeIcoFile(resource->icoFile);
    if (!image) {
        return nullptr;
    }
    auto handle = std::make_unique<IconHandle>(IconHandle{std::move(*image)});
    // Moving the unique_ptr into the map leaves the IconHandle at this address.
    HICON result = reinterpret_cast<HICON>(handle.get());
    icons.emplace(id, std::move(handle));
    return result;
}
