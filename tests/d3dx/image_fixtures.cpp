/*
 * Makes test pictures in memory and turns them into TGA or JPEG bytes that a test can write to
 * disk. EncodeTga emits the header, image ID and palette, then puts the pixels into the order the
 * origin asks for and writes them plain or in run-length packets through one shared pixel writer.
 * EncodeJpeg leaves the encoding to TurboJPEG.
 */
#include "tests/d3dx/image_fixtures.h"

#include <turbojpeg.h>

#include <algorithm>

namespace d3dx_test {

Picture Quadrants(int width, int height) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Odd sides give the spare column or row to the right and bottom: a width of 5 splits
            // into 2 and 3.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            uint32_t c = !bottom ? (!right ? 0xFFFF0000u : 0xC000FF00u) : (!right ? 0x800000FFu : 0x40FFFFFFu);
            p.texels[size_t(y) * width + x] = c;
        }
    }
    return p;
}

namespace {

// Low byte first, as TGA stores its 16-bit fields.
void Put16(std::vector<uint8_t>* out, int v) {
    out->push_back(uint8_t(v & 0xFF));
    out->push_back(uint8_t((v >> 8) & 0xFF));
}

// A plain mean without luminance weights: pure red gives 255 / 3 = 85.
uint8_t Grey(uint32_t c) { return uint8_t((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3); }

void PutColor(std::vector<uint8_t>* out, uint32_t c, int bits) {
    if (bits == 16 || bits == 15) {
        // Five bits per channel with the top bit of alpha in bit 15: 0xFFFF0000 becomes 0xFC00.
        const int w = (((c >> 19) & 31) << 10) | (((c >> 11) & 31) << 5) | ((c >> 3) & 31) | ((c >> 31) ? 0x8000 : 0);
        Put16(out, w);
        return;
    }
    // TGA stores blue first, then green, red and, at 32 bits, alpha.
    out->push_back(uint8_t(c & 0xFF));
    out->push_back(uint8_t((c >> 8) & 0xFF));
    out->push_back(uint8_t((c >> 16) & 0xFF));
    if (bits == 32) out->push_back(uint8_t(c >> 24));
}

}  // namespace

std::vector<uint8_t> EncodeTga(const Picture& picture, const TgaOptions& o) {
    // Types 9 to 11 are the run-length forms of 1 to 3, so the low three bits give the base kind:
    // 10 & 7 = 2.
    const int base = o.imageType & 7;
    const bool rle = o.imageType >= 9;
    std::vector<uint32_t> palette;
    if (base == 1) {
        for (uint32_t c : picture.texels) {
            // Colours enter in order of first appearance. An index is one byte, hence the limit of
            // 256.
            if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
        }
    }
    const int alphaBits = o.alphaBits >= 0 ? o.alphaBits : (o.bits == 32 || o.paletteBits == 32 ? 8 : 0);
    // The low bits carry the alpha depth; 0x20 says the top row comes first, 0x10 that columns run
    // right to left.
    int descriptor = alphaBits;
    if (o.origin == TgaOrigin::TopLeft) descriptor |= 0x20;
    if (o.origin == TgaOrigin::BottomRight) descriptor |= 0x10;

    std::vector<uint8_t> out;
    // Must match the three ID bytes written after the header.
    out.push_back(3);  // an image ID, which readers must skip
    out.push_back(base == 1 ? 1 : 0);
    out.push_back(uint8_t(o.imageType));
    Put16(&out, 0);
    Put16(&out, int(palette.size()));
    out.push_back(uint8_t(base == 1 ? o.paletteBits : 0));
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, picture.width);
    Put16(&out, picture.height);
    out.push_back(uint8_t(o.bits));
    out.push_back(uint8_t(descriptor));
    out.insert(out.end(), {'I', 'D', '!'});
    for (uint32_t c : palette)
        PutColor(&out, c, o.paletteBits);

    // Pixels in file order.
    std::vector<uint32_t> order;
    for (int row = 0; row < picture.height; ++row) {
        // Unless the origin is top left, the bottom row is written first.
        const int y = o.origin == TgaOrigin::TopLeft ? row : picture.height - 1 - row;
        for (int col = 0; col < picture.width; ++col) {
            const int x = o.origin == TgaOrigin::BottomRight ? picture.width - 1 - col : col;
            order.push_back(picture.At(x, y));
        }
    }
    auto putPixel = [&](uint32_t c) {
        if (base == 3) {
            out.push_back(Grey(c));
        } else if (base == 1) {
            out.push_back(uint8_t(std::find(palette.begin(), palette.end(), c) - palette.begin()));
        } else {
            PutColor(&out, c, o.bits);
        }
    };
    if (!rle) {
        for (uint32_t c : order)
            putPixel(c);
        return out;
    }
    // Runs of equal pixels as run packets, everything else as raw packets of one pixel, so both
    // kinds appear; runs may cross rows.
    for (size_t i = 0; i < order.size();) {
        size_t run = 1;
        while (i + run < order.size() && run < 128 && order[i + run] == order[i])
            ++run;
        if (run > 1) {
            // The high bit marks a run and the low seven hold its length less one, so five equal
            // pixels give 0x84 and 128 is the longest run.
            out.push_back(uint8_t(0x80 | (run - 1)));
            putPixel(order[i]);
        } else {
            out.push_back(0);
            putPixel(order[i]);
        }
        i += run;
    }
    return out;
}

std::vector<uint8_t> EncodeJpeg(const Picture& picture, bool progressive, int quality) {
    tjhandle handle = tjInitCompress();
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // A texel 0xAARRGGBB lies in little-endian memory as B, G, R, A. The null buffer makes
    // TurboJPEG allocate the output, which is copied before tjFree; 4:4:4 keeps colour at full
    // resolution.
    tjCompress2(handle, reinterpret_cast<const unsigned char*>(picture.texels.data()), picture.width, picture.width * 4,
                picture.height, TJPF_BGRA, &buffer, &size, TJSAMP_444, quality, progressive ? TJFLAG_PROGRESSIVE : 0);
    std::vector<uint8_t> out(buffer, buffer + size);
    tjFree(buffer);
    tjDestroy(handle);
    return out;
}

}  // namespace d3dx_test
