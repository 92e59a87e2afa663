// JPEG through TurboJPEG: baseline and progressive, greyscale or colour.
#include <turbojpeg.h>

#include <algorithm>

#include "platform/linux/d3dx/image_decode.h"

namespace platform::d3dx {
namespace {

// A TurboJPEG handle is not safe to share between threads; each decoding thread keeps its own.
class JpegHandle {
public:
    JpegHandle() : handle_(tjInitDecompress()) {}
    ~JpegHandle() {
        if (handle_) tjDestroy(handle_);
    }
    JpegHandle(const JpegHandle&) = delete;
    JpegHandle& operator=(const JpegHandle&) = delete;
    tjhandle get() const { return handle_; }

private:
    tjhandle handle_;
};

tjhandle ThreadJpegHandle() {
    thread_local JpegHandle handle;
    return handle.get();
}

uint32_t ReadBigEndian16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// Walks the marker segments from SOI to the first SOS and requires an EOI after it. Entropy-coded
// data never holds FF D9 (FF is stuffed as FF 00), so the last FF D9 of the file ends the image: a
// file cut short has none past its first scan, and is refused here instead of decoding as grey.
bool HasCompleteStructure(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t pos = 2;
    for (;;) {
        while (pos < size && data[pos] == 0xFF && pos + 1 < size && data[pos + 1] == 0xFF)
            ++pos;
        if (pos + 1 >= size || data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xDA) break;
        if (marker == 0xD9 || marker == 0x00) return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size) return false;
        const uint32_t length = ReadBigEndian16(data + pos + 2);
        if (length < 2) return false;
        pos += 2 + length;
    }
    for (size_t i = size - 1; i > pos + 1; --i) {
        if (data[i] == 0xD9 && data[i - 1] == 0xFF) return true;
    }
    return false;
}

}  // namespace

bool ProbeJpeg(const uint8_t* data, size_t size, ImageInfo* info, int maxDimension) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return false;
    if (size > 0xFFFFFFFFu) return false;
    tjhandle handle = ThreadJpegHandle();
    if (!handle) return false;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colorspace) != 0) {
        return false;
    }
    if (width <= 0 || height <= 0 || width > maxDimension || height > maxDimension) return false;
    // TurboJPEG cannot turn CMYK into RGB.
    if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return false;
    if (!HasCompleteStructure(data, size)) return false;
    *info = ImageInfo{ImageKind::Jpeg, width, height, false};
    return true;
}

void DecodeJpeg(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels) {
    const size_t count = size_t(info.width) * size_t(info.height);
    std::fill(texels, texels + count, 0xFF808080u);
    tjhandle handle = ThreadJpegHandle();
    if (!handle) return;
    // A corrupt body is not an error here: libjpeg decodes what it can and the rest stays grey.
    // LIMITSCANS stops a progressive file with absurdly many scans from taking minutes.
    tjDecompress2(handle, data, static_cast<unsigned long>(size), reinterpret_cast<unsigned char*>(texels), info.width,
                  info.width * 4, info.height, TJPF_BGRA, TJFLAG_LIMITSCANS);
}

}  // namespace platform::d3dx
