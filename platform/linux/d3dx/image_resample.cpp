/*
 * Builds the texel storage of a texture and the filtered images in it. LayOutLevels comes first:
 * it fixes each level's size and offset and allocates one buffer for all of them. Level 0 must
 * then be written, for which StretchBilinear can be used, before GenerateMips derives every later
 * level from the one before it. The offsets in TextureLevels are what ties these steps together.
 */
#include "platform/linux/d3dx/image_resample.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace platform::d3dx {

namespace {
// In bytes, so a 128x128 level (16384 texels, exactly 64 KiB) is already mapped and anything
// smaller comes from new[].
constexpr size_t kMappedTexelBytes = size_t(64) << 10;
constexpr size_t kHugePageBytes = size_t(2) << 20;
}  // namespace

// mappedBytes has to be the length given to mmap, since munmap needs it; zero marks a new[]
// buffer.
void TexelRelease::operator()(uint32_t* texels) const {
    if (mappedBytes)
        munmap(texels, mappedBytes);
    else
        delete[] texels;
}

// A count of zero takes the new[] path, which matters because mmap refuses a zero length.
TexelBuffer AllocateTexels(size_t count) {
    const size_t bytes = count * sizeof(uint32_t);
    if (bytes < kMappedTexelBytes) return TexelBuffer(new uint32_t[count], TexelRelease{0});
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not null; throwing bad_alloc makes both paths fail
    // alike.
    if (pages == MAP_FAILED) throw std::bad_alloc();
    // Fewer, larger page faults for the worker that fills it, where the system allows.
    if (bytes >= kHugePageBytes) madvise(pages, bytes, MADV_HUGEPAGE);
    return TexelBuffer(static_cast<uint32_t*>(pages), TexelRelease{bytes});
}

// 300 gives 512, and 0 or 1 gives 1. The second condition ends the loop at the top bit: another
// shift would make p zero and the loop endless for larger values.
unsigned RoundUpToPowerOfTwo(unsigned value) {
    unsigned p = 1;
    while (p < value && p < 0x80000000u)
        p <<= 1;
    return p;
}

int FullMipLevelCount(int width, int height) {
    int side = std::max(width, height);
    int count = 1;
    while (side > 1) {
        side >>= 1;
        ++count;
    }
    return count;
}

// A 4x2 texture with 3 levels gets offsets 0, 8 and 10 and 11 texels in total. Sides stop at 1, so
// a levelCount beyond the full chain adds further 1x1 levels.
void LayOutLevels(int width, int height, int levelCount, TextureLevels* out) {
    out->levels.clear();
    size_t total = 0;
    for (int i = 0; i < levelCount; ++i) {
        out->levels.push_back(TextureLevel{total, width, height});
        total += size_t(width) * size_t(height);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    out->texels = AllocateTexels(total);
    out->texelCount = total;
}

namespace {

// Source texel pair and the weight of the second one (0..256) for each destination coordinate.
struct Tap {
    int first;
    int second;
    uint32_t weight;
};

void ComputeTaps(int srcSize, int dstSize, std::vector<Tap>* taps) {
    taps->resize(size_t(dstSize));
    const double scale = double(srcSize) / double(dstSize);
    for (int i = 0; i < dstSize; ++i) {
        // The half-texel shifts align centres. Going from 2 to 4 texels, the positions are -0.25,
        // 0.25, 0.75 and 1.25; clamping makes the outer two 0 and 1, and the inner two get weights
        // 64 and 192.
        double s = (i + 0.5) * scale - 0.5;
        s = std::clamp(s, 0.0, double(srcSize - 1));
        const int first = int(s);
        // At the last source texel there is no right neighbour, so the pair repeats it.
        const int second = std::min(first + 1, srcSize - 1);
        (*taps)[size_t(i)] = Tap{first, second, uint32_t(std::lround((s - first) * 256.0))};
    }
}

uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        // The weights sum to 256 and 128 rounds to nearest. The largest result is 255, so no
        // channel carries into the next.
        out |= (((ca * (256 - w) + cb * w) + 128) >> 8) << shift;
    }
    return out;
}

}  // namespace

void StretchBilinear(const uint32_t* src, int srcWidth, int srcHeight, uint32_t* dst, int dstWidth, int dstHeight) {
    if (srcWidth == dstWidth && srcHeight == dstHeight) {
        std::copy(src, src + size_t(srcWidth) * size_t(srcHeight), dst);
        return;
    }
    std::vector<Tap> columns, rows;
    ComputeTaps(srcWidth, dstWidth, &columns);
    ComputeTaps(srcHeight, dstHeight, &rows);
    for (int y = 0; y < dstHeight; ++y) {
        const Tap& row = rows[size_t(y)];
        const uint32_t* a = src + size_t(row.first) * size_t(srcWidth);
        const uint32_t* b = src + size_t(row.second) * size_t(srcWidth);
        uint32_t* out = dst + size_t(y) * size_t(dstWidth);
        for (int x = 0; x < dstWidth; ++x) {
            const Tap& c = columns[size_t(x)];
            // Blends along the two source rows first, then between them.
            const uint32_t top = Lerp(a[c.first], a[c.second], c.weight);
            const uint32_t bottom = Lerp(b[c.first], b[c.second], c.weight);
            out[x] = Lerp(top, bottom, row.weight);
        }
    }
}

void GenerateMips(TextureLevels* t) {
    for (size_t i = 1; i < t->levels.size(); ++i) {
        const TextureLevel& from = t->levels[i - 1];
        const TextureLevel& to = t->levels[i];
        const uint32_t* src = t->texels.get() + from.offset;
        uint32_t* dst = t->texels.get() + to.offset;
        // A side of 1 has no neighbour, so its step is zero and the same texel is read twice. A
        // 2x1 level thus averages its two texels, each counted twice, and the divisor stays 4.
        const int dx = from.width > 1 ? 1 : 0;
        const int dy = from.height > 1 ? from.width : 0;
        const int xStep = from.width > 1 ? 2 : 1;
        const int yStep = from.height > 1 ? 2 : 1;
        for (int y = 0; y < to.height; ++y) {
            const uint32_t* line = src + size_t(y) * size_t(yStep) * size_t(from.width);
            uint32_t* out = dst + size_t(y) * size_t(to.width);
            for (int x = 0; x < to.width; ++x) {
                const uint32_t* p = line + size_t(x) * size_t(xStep);
                const uint32_t q[4] = {p[0], p[dx], p[dy], p[dx + dy]};
                uint32_t texel = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    const uint32_t sum = ((q[0] >> shift) & 0xFF) + ((q[1] >> shift) & 0xFF) +
                                         ((q[2] >> shift) & 0xFF) + ((q[3] >> shift) & 0xFF);
                    // Adding 2 rounds to nearest: 0, 0, 1, 1 sums to 2 and gives 1, not 0.
                    texel |= ((sum + 2) >> 2) << shift;
                }
                out[x] = texel;
            }
        }
    }
}

}  // namespace platform::d3dx
