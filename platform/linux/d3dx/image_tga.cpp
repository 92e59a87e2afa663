// Truevision TGA: true colour (15, 16, 24, 32 bits), 8-bit greyscale and 8-bit colour-mapped,
// uncompressed or run-length encoded, in either row order and either column order.
#include <algorithm>
#include <cstring>

#include "platform/linux/d3dx/image_decode.h"

namespace platform::d3dx {
namespace {

constexpr size_t kHeaderSize = 18;

// Each run-length type is its plain type plus 8, which rle() and baseType() depend on.
enum TgaType : uint8_t {
    kColorMapped = 1,
    kTrueColor = 2,
    kGrey = 3,
    kRleColorMapped = 9,
    kRleTrueColor = 10,
    kRleGrey = 11,
};

// Filled field by field by ReadHeader, not copied over from the file bytes, because the compiler
// pads the struct and the file's 16-bit fields sit at odd offsets too.
struct TgaHeader {
    uint8_t idLength;
    uint8_t colorMapType;
    uint8_t imageType;
    uint16_t colorMapFirst;
    uint16_t colorMapLength;
    uint8_t colorMapEntryBits;
    uint16_t width;
    uint16_t height;
    uint8_t pixelBits;
    uint8_t descriptor;  // bits 0-3 alpha bits, bit 4 right-to-left, bit 5 top row first

    bool rle() const { return imageType >= kRleColorMapped; }
    uint8_t baseType() const { return rle() ? uint8_t(imageType - 8) : imageType; }
    int alphaBits() const { return descriptor & 0x0F; }
    bool rightToLeft() const { return (descriptor & 0x10) != 0; }
    bool topDown() const { return (descriptor & 0x20) != 0; }
    // Rounds up to whole bytes, so 15-bit pixels take 2 bytes.
    size_t pixelBytes() const { return (pixelBits + 7u) / 8u; }
    size_t colorMapEntryBytes() const { return (colorMapEntryBits + 7u) / 8u; }
    // Without a colour map the length and entry size are ignored, so leftover values there cannot
    // shift the pixel offset.
    size_t colorMapBytes() const { return colorMapType == 1 ? size_t(colorMapLength) * colorMapEntryBytes() : 0; }
    size_t colorMapOffset() const { return kHeaderSize + idLength; }
    size_t pixelOffset() const { return colorMapOffset() + colorMapBytes(); }
};

uint16_t ReadLittle16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Needs kHeaderSize readable bytes; ProbeTga checks this before calling. Bytes 8 to 11 are
// skipped, as nothing here uses them.
TgaHeader ReadHeader(const uint8_t* p) {
    TgaHeader h;
    h.idLength = p[0];
    h.colorMapType = p[1];
    h.imageType = p[2];
    h.colorMapFirst = ReadLittle16(p + 3);
    h.colorMapLength = ReadLittle16(p + 5);
    h.colorMapEntryBits = p[7];
    h.width = ReadLittle16(p + 12);
    h.height = ReadLittle16(p + 14);
    h.pixelBits = p[16];
    h.descriptor = p[17];
    return h;
}

bool IsColorDepth(int bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// TGA has no magic number, so a file is taken as TGA only when every header field is one that a
// writer produces.
bool HeaderIsSane(const TgaHeader& h) {
    if (h.colorMapType > 1 || (h.descriptor & 0xC0) != 0) return false;
    if (h.width == 0 || h.height == 0) return false;
    // Checked for true-colour and grey files as well, since a map they carry still has to be
    // stepped over by its size to reach the pixels.
    if (h.colorMapType == 1 && (!IsColorDepth(h.colorMapEntryBits) || h.colorMapLength == 0)) return false;
    switch (h.imageType) {
        case kColorMapped:
        case kRleColorMapped: return h.colorMapType == 1 && h.pixelBits == 8;
        case kTrueColor:
        case kRleTrueColor: return IsColorDepth(h.pixelBits);
        case kGrey:
        case kRleGrey: return h.pixelBits == 8;
        default: return false;
    }
}

// Walks the packets without decoding, so a body that runs short is refused before anything is
// allocated for it.
bool RleBodyIsComplete(const uint8_t* data, size_t size, size_t pos, size_t pixelCount, size_t pixelBytes) {
    // Counts pixels, not rows, because a packet may run on from one row into the next.
    size_t done = 0;
    while (done < pixelCount) {
        if (pos >= size) return false;
        const uint8_t packet = data[pos++];
        // The low seven bits hold the count less one and the top bit marks a repeat. 0x83 is four
        // pixels from one stored value; 0x03 is four pixels stored one after another.
        const size_t run = (packet & 0x7Fu) + 1;
        const size_t bytes = (packet & 0x80) ? pixelBytes : run * pixelBytes;
        // pos is at most size here, so the subtraction cannot wrap, whereas the test guarantees
        // that the step below stays inside the data.
        if (size - pos < bytes) return false;
        pos += bytes;
        done += run;
    }
    // The last packet may have carried done past pixelCount; that is accepted, and DecodeTga cuts
    // the surplus.
    return true;
}

// Repeating the top bits at the bottom covers the full range: 31 becomes 255 and 16 becomes 132,
// where a plain shift would stop at 248.
uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// Stored bytes run blue, green, red, alpha. The 16-bit form keeps red in bits 10-14, green in 5-9
// and blue in 0-4.
uint32_t ColorTexel(const uint8_t* p, int bits, bool alpha16) {
    switch (bits) {
        case 15:
        case 16: {
            const uint32_t w = ReadLittle16(p);
            // The top bit counts as alpha only when alpha16 is set; otherwise the texel is opaque
            // whatever that bit holds.
            const uint32_t a = (alpha16 && !(w & 0x8000)) ? 0u : 0xFFu;
            return (a << 24) | (Expand5((w >> 10) & 31) << 16) | (Expand5((w >> 5) & 31) << 8) | Expand5(w & 31);
        }
        case 24: return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        default: return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
}

// Turns one stored pixel into a texel: the palette for colour-mapped files (indices outside it
// give opaque black), otherwise the pixel's own bits.
class PixelReader {
public:
    // Expands the colour map once into all 256 slots, so that a pixel byte can index it without a
    // range check. The map must lie wholly inside the data, which ProbeTga ensures by checking the
    // pixel offset that follows it.
    PixelReader(const uint8_t* data, const TgaHeader& h) : type_(h.baseType()), bits_(h.pixelBits) {
        alpha16_ = h.alphaBits() > 0;
        if (type_ != kColorMapped) return;
        const uint8_t* map = data + h.colorMapOffset();
        const bool mapAlpha16 = h.colorMapEntryBits == 16 && alpha16_;
        for (int i = 0; i < 256; ++i) {
            // The map may start above index 0: with colorMapFirst 16 and length 4, only indices 16
            // to 19 come from the file.
            const int entry = i - h.colorMapFirst;
            palette_[i] =
                (entry >= 0 && entry < h.colorMapLength)
                    ? ColorTexel(map + size_t(entry) * h.colorMapEntryBytes(), h.colorMapEntryBits, mapAlpha16)
                    : 0xFF000000u;
        }
    }

    uint32_t operator()(const uint8_t* p) const {
        if (type_ == kColorMapped) return palette_[*p];
        // The multiplication copies the grey value into all three colour channels: 0x40 becomes
        // 0xFF404040.
        if (type_ == kGrey) return 0xFF000000u | (uint32_t(*p) * 0x010101u);
        return ColorTexel(p, bits_, alpha16_);
    }

private:
    uint8_t type_;
    int bits_;
    bool alpha16_ = false;
    uint32_t palette_[256] = {};
};

// Places pixels in file order into an upright texture, whichever corner the file starts from.
class TexelWriter {
public:
    TexelWriter(uint32_t* texels, const TgaHeader& h)
        : texels_(texels), width_(h.width), height_(h.height), topDown_(h.topDown()), rightToLeft_(h.rightToLeft()) {
        StartRow();
    }

    // May be called at most width x height times; there is no bounds check of its own.
    void Put(uint32_t texel) {
        row_[rightToLeft_ ? width_ - 1 - column_ : column_] = texel;
        if (++column_ == width_) {
            column_ = 0;
            ++fileRow_;
            // After the last row no new one is started, as its index would fall outside the
            // texture (-1 for a bottom-up file).
            if (fileRow_ < height_) StartRow();
        }
    }

private:
    void StartRow() {
        // In a bottom-up file of height 4, file row 0 lands in texture row 3.
        const int y = topDown_ ? fileRow_ : height_ - 1 - fileRow_;
        row_ = texels_ + size_t(y) * size_t(width_);
    }

    uint32_t* texels_;
    uint32_t* row_ = nullptr;
    int width_, height_;
    bool topDown_, rightToLeft_;
    int column_ = 0;
    int fileRow_ = 0;
};

}  // namespace

// Writes info only on success. DecodeTga does not check each pixel read, so the length checks made
// here are what keep it inside the data.
bool ProbeTga(const uint8_t* data, size_t size, ImageInfo* info, int maxDimension) {
    if (size < kHeaderSize) return false;
    const TgaHeader h = ReadHeader(data);
    if (!HeaderIsSane(h)) return false;
    if (h.width > maxDimension || h.height > maxDimension) return false;
    const size_t offset = h.pixelOffset();
    // Has to come before the body checks: both subtract the offset or position from size, which
    // would wrap if it were larger.
    if (offset > size) return false;
    const size_t pixelCount = size_t(h.width) * h.height;
    if (h.rle()) {
        if (!RleBodyIsComplete(data, size, offset, pixelCount, h.pixelBytes())) return false;
    } else if ((size - offset) / h.pixelBytes() < pixelCount) {
        return false;
    }
    bool alpha = false;
    // 32-bit colours count as having alpha whatever the descriptor says, 16-bit ones only if it
    // declares alpha bits. Grey files have none.
    if (h.baseType() == kTrueColor) {
        alpha = h.pixelBits == 32 || (h.pixelBits == 16 && h.alphaBits() > 0);
    } else if (h.baseType() == kColorMapped) {
        alpha = h.colorMapEntryBits == 32 || (h.colorMapEntryBits == 16 && h.alphaBits() > 0);
    }
    *info = ImageInfo{ImageKind::Tga, h.width, h.height, alpha};
    return true;
}

void DecodeTga(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels) {
    (void)info;
    // The header is read again because ImageInfo does not carry the row order, the packing or the
    // colour map.
    const TgaHeader h = ReadHeader(data);
    const PixelReader read(data, h);
    TexelWriter out(texels, h);
    const size_t pixelBytes = h.pixelBytes();
    const size_t pixelCount = size_t(h.width) * h.height;
    size_t pos = h.pixelOffset();
    if (!h.rle()) {
        for (size_t i = 0; i < pixelCount; ++i, pos += pixelBytes)
            out.Put(read(data + pos));
        return;
    }
    size_t done = 0;
    while (done < pixelCount && pos < size) {
        const uint8_t packet = data[pos++];
        // A run may cross rows; the last one is cut at the image's end.
        const size_t run = std::min<size_t>((packet & 0x7Fu) + 1, pixelCount - done);
        if (packet & 0x80) {
            // A repeat packet stores its pixel once, so it is converted once and pos moves by a
            // single pixel.
            const uint32_t texel = read(data + pos);
            pos += pixelBytes;
            for (size_t i = 0; i < run; ++i)
                out.Put(texel);
        } else {
            for (size_t i = 0; i < run; ++i, pos += pixelBytes)
                out.Put(read(data + pos));
        }
        // As run was cut to what remained, done ends exactly at pixelCount and Put is never called
        // beyond the last texel.
        done += run;
    }
}

}  // namespace platform::d3dx
