/*
 * Turns the bytes of a probed image into a full mip chain on the CPU. Both sides are rounded up to
 * powers of two; an image that already has that size is decoded straight into level 0, any other
 * is decoded into a scratch buffer and stretched into it. The mip step comes last, once level 0 is
 * filled. The scratch pool is one object for the whole process, and its mutex lets several threads
 * build at once.
 */
#include "platform/linux/d3dx/texture_levels.h"

#include <mutex>
#include <vector>

namespace platform::d3dx {

TextureShape ShapeFor(const ImageInfo& info) {
    const int width = int(RoundUpToPowerOfTwo(unsigned(info.width)));
    const int height = int(RoundUpToPowerOfTwo(unsigned(info.height)));
    return TextureShape{width, height, FullMipLevelCount(width, height)};
}

namespace {

// Buffers for images before stretching, shared by the workers: taken for one image, given back
// after it, and released once no decode is in flight.
class ScratchBuffers {
public:
    struct Buffer {
        TexelBuffer texels;
        size_t count = 0;
    };

    // First fit: a larger buffer serves too and keeps its own count, so one made for 512x512 can
    // hold a 300x200 image and still goes back as 512x512. A new buffer is allocated after the
    // lock is dropped, so other workers don't wait for it.
    Buffer Take(size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (size_t i = 0; i < free_.size(); ++i) {
                if (free_[i].count < count) continue;
                Buffer found = std::move(free_[i]);
                free_.erase(free_.begin() + ptrdiff_t(i));
                return found;
            }
        }
        return Buffer{AllocateTexels(count), count};
    }

    void Give(Buffer buffer) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(buffer));
    }

    void Release() {
        // Declared before the lock, so it is destroyed after the mutex is released and the freeing
        // holds nobody up.
        std::vector<Buffer> gone;
        std::lock_guard<std::mutex> lock(mutex_);
        gone.swap(free_);
    }

private:
    std::mutex mutex_;
    std::vector<Buffer> free_;
};

ScratchBuffers& Scratch() {
    static ScratchBuffers* scratch = new ScratchBuffers();
    return *scratch;
}

}  // namespace

void ReleaseScratchBuffers() { Scratch().Release(); }

void BuildLevels(const uint8_t* data, size_t size, const ImageInfo& info, TextureLevels* out) {
    const TextureShape shape = ShapeFor(info);
    LayOutLevels(shape.width, shape.height, shape.levelCount, out);
    if (shape.width == info.width && shape.height == info.height) {
        DecodeImage(data, size, info, out->Level(0));
    } else {
        ScratchBuffers::Buffer image = Scratch().Take(size_t(info.width) * size_t(info.height));
        DecodeImage(data, size, info, image.texels.get());
        StretchBilinear(image.texels.get(), info.width, info.height, out->Level(0), shape.width, shape.height);
        Scratch().Give(std::move(image));
    }
    GenerateMips(out);
}

}  // namespace platform::d3dx
