// JPEG: probed through TurboJPEG, decoded through libjpeg's scanline interface (the same library)
// so a body that fails part-way leaves its decoded rows and only the rest is filled grey.
// Baseline and progressive, greyscale or colour.
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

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

namespace {

// More scans than any encoder writes: a progressive file with thousands of tiny scans would
// otherwise take minutes.
constexpr int kMaxScans = 500;

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
void Quiet(j_common_ptr, int) {}
void Silent(j_common_ptr) {}

void LimitScans(j_common_ptr info) {
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->progressive_mode && decoder->input_scan_number > kMaxScans) JumpOut(info);
}

}  // namespace

void DecodeJpeg(const uint8_t* data, size_t size, const ImageInfo& info, uint32_t* texels) {
    const size_t width = size_t(info.width);
    jpeg_decompress_struct decoder;
    JpegFailure failure;
    jpeg_progress_mgr progress{};
    volatile int rowsDone = 0;
    decoder.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JumpOut;
    failure.manager.emit_message = Quiet;
    failure.manager.output_message = Silent;
    if (setjmp(failure.jump)) {
        // A corrupt body is not an error here: what was decoded shows, the rest is mid grey.
        jpeg_destroy_decompress(&decoder);
        std::fill(texels + size_t(rowsDone) * width, texels + size_t(info.height) * width, 0xFF808080u);
        return;
    }
    jpeg_create_decompress(&decoder);
    progress.progress_monitor = LimitScans;
    decoder.progress = &progress;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);
    decoder.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&decoder);
    if (decoder.output_width != JDIMENSION(info.width) || decoder.output_height != JDIMENSION(info.height) ||
        decoder.output_components != 4) {
        JumpOut(reinterpret_cast<j_common_ptr>(&decoder));
    }
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (decoder.output_scanline < decoder.output_height) {
        const JDIMENSION first = decoder.output_scanline;
        const int count = int(std::min<JDIMENSION>(kBatch, decoder.output_height - first));
        for (int i = 0; i < count; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(texels + (size_t(first) + size_t(i)) * width);
        if (jpeg_read_scanlines(&decoder, rows, JDIMENSION(count)) == 0)
            JumpOut(reinterpret_cast<j_common_ptr>(&decoder));
        rowsDone = int(decoder.output_scanline);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
}

}  // namespace platform::d3dx
