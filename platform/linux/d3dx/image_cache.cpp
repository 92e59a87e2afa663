/*
 * Shares decoded images between users of the same key and limits the memory charged for them. Add
 * charges a record against the budget, and Find returns it while someone still holds it; the cache
 * itself has only weak references. A record's Decode queues the work on the decode pool, or joins
 * a decode that is still held, and consumers wait on its ready completion before reading the
 * levels. Destroying the record returns its charge through Forget, and the end of the last live
 * decode frees the kept file buffers.
 */
#include "platform/linux/d3dx/image_cache.h"

#include <cstdio>
#include <atomic>
#include <cstring>

#include "platform/linux/memory_release.h"

namespace platform::d3dx {

namespace {

// Each step can be undone, so different inputs give different outputs while every input bit gets
// spread over the word.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// When the last decode of a load is consumed, the memory its decoders freed goes back.
std::atomic<int> liveDecodes{0};

constexpr size_t kKeptFileBuffers = 32;
constexpr size_t kLargestKeptFileBuffer = size_t(16) << 20;

struct FileBuffers {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> free;
};

// Allocated once and never deleted, so a decode that ends during process exit still finds the
// mutex and the list.
FileBuffers& FreeFileBuffers() {
    static FileBuffers* buffers = new FileBuffers();
    return *buffers;
}

}  // namespace

// Eight bytes at a time, two lanes with different multipliers: hashing a texture file costs far
// less than decoding it.
ImageKey MemoryImageKey(const uint8_t* data, size_t size) {
    uint64_t a = 0x9e3779b97f4a7c15ull ^ size, b = 0xc2b2ae3d27d4eb4full + size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        a = (a ^ w) * 0x100000001b3ull;
        a = (a << 29) | (a >> 35);
        b = (b + w) * 0x9fb21c651e98df25ull;
        b ^= b >> 31;
    }
    // The last 0 to 7 bytes, padded with zeros. Padding cannot make files of different length
    // share a key, because the size is part of it.
    uint64_t tail = 0;
    std::memcpy(&tail, data + i, size - i);
    a = Mix(a ^ tail);
    b = Mix(b + tail);
    return ImageKey{ImageKey::kMemory, a, b, size, 0};
}

std::vector<uint8_t> TakeFileBuffer(size_t size) {
    FileBuffers& buffers = FreeFileBuffers();
    std::lock_guard<std::mutex> lock(buffers.mutex);
    // The smallest that holds the file, else the largest (grown once, then kept).
    size_t best = buffers.free.size();
    for (size_t i = 0; i < buffers.free.size(); ++i) {
        const size_t capacity = buffers.free[i].capacity();
        if (best == buffers.free.size()) {
            best = i;
            continue;
        }
        const size_t chosen = buffers.free[best].capacity();
        const bool fits = capacity >= size, chosenFits = chosen >= size;
        // For a 5 MB file and kept buffers of 4, 8 and 6 MB this picks 6; with only 2 and 4 it
        // picks 4. The result may therefore be smaller than size, and in any case comes back with
        // length 0, so the caller has to resize it.
        if ((fits && (!chosenFits || capacity < chosen)) || (!fits && !chosenFits && capacity > chosen)) best = i;
    }
    if (best == buffers.free.size()) return {};
    std::vector<uint8_t> buffer = std::move(buffers.free[best]);
    buffers.free.erase(buffers.free.begin() + ptrdiff_t(best));
    return buffer;
}

void GiveFileBuffer(std::vector<uint8_t> buffer) {
    if (buffer.capacity() > kLargestKeptFileBuffer) return;
    // Drops the contents but keeps the capacity, which is what TakeFileBuffer chooses by.
    buffer.clear();
    FileBuffers& buffers = FreeFileBuffers();
    std::lock_guard<std::mutex> lock(buffers.mutex);
    if (buffers.free.size() < kKeptFileBuffers) buffers.free.push_back(std::move(buffer));
}

ImageDecode::ImageDecode() { ++liveDecodes; }

ImageDecode::~ImageDecode() {
    if (--liveDecodes == 0) {
        ReleaseScratchBuffers();
        std::vector<std::vector<uint8_t>> gone;
        {
            std::lock_guard<std::mutex> lock(FreeFileBuffers().mutex);
            // Swapped out under the lock and freed after it, so other threads do not wait while
            // the buffers are released.
            gone.swap(FreeFileBuffers().free);
        }
        ReleaseFreedMemorySoon();
    }
}

// Forget locks the cache's mutex, so the last reference to a record must not be dropped by code
// that holds it.
ImageRecord::~ImageRecord() { ImageCache::Shared().Forget(this); }

std::shared_ptr<ImageDecode> ImageRecord::CurrentDecode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return decode_.lock();
}

std::shared_ptr<ImageDecode> ImageRecord::Decode(std::vector<uint8_t>* bytes,
                                                 const std::shared_ptr<ImageRecord>& self) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A decode in progress or still held is shared, and the caller's bytes are then left
    // untouched. They are taken only when a new decode starts.
    if (auto current = decode_.lock()) return current;
    auto decode = std::make_shared<ImageDecode>();
    decode->record = self;
    decode->bytes.swap(*bytes);
    // Only a weak reference: the decoded levels go away with their last user, and a later call
    // decodes again from new bytes.
    decode_ = decode;
    // The captured pointer keeps the decode, and through it the record whose info is read, alive
    // until the job ends, even if the caller has let go.
    DecodePool::Shared().Submit([decode] {
        BuildLevels(decode->bytes.data(), decode->bytes.size(), decode->record->info, &decode->levels);
        GiveFileBuffer(std::move(decode->bytes));
        decode->bytes = std::vector<uint8_t>();
        // Must follow BuildLevels, since a waiting thread reads the levels as soon as it wakes.
        decode->ready.Signal();
    });
    return decode;
}

ImageCache& ImageCache::Shared() {
    // Never destroyed: records may outlive every static (a texture released at exit).
    static ImageCache* cache = new ImageCache();
    return *cache;
}

std::shared_ptr<ImageRecord> ImageCache::Find(const ImageKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = records_.find(key);
    // An entry whose record has just died may still be in the map until Forget runs; lock() then
    // gives null, the same as no entry.
    return found == records_.end() ? nullptr : found->second.lock();
}

std::shared_ptr<ImageRecord> ImageCache::Add(const ImageKey& key, const ImageInfo& info, const char* what) {
    const TextureShape shape = ShapeFor(info);
    size_t bytes = 0;
    // Four bytes per texel over all levels, no side going below 1: a 4 x 2 shape with three levels
    // counts (8 + 2 + 1) * 4 = 44 bytes.
    for (int i = 0, w = shape.width, h = shape.height;
         i<shape.levelCount; ++i, w = w> 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1)
        bytes += size_t(w) * size_t(h) * 4;
    std::lock_guard<std::mutex> lock(mutex_);
    // The first test keeps budget_ - bytes from wrapping below zero, and comparing this way avoids
    // an overflow in charged_ + bytes.
    if (bytes > budget_ || charged_ > budget_ - bytes) {
        std::fprintf(stderr, "textures: %s: more than %zu MB of decoded images; counted as missing\n", what,
                     budget_ >> 20);
        return nullptr;
    }
    auto record = std::make_shared<ImageRecord>(key, info, bytes);
    charged_ += bytes;
    records_[key] = record;
    return record;
}

void ImageCache::Forget(ImageRecord* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    charged_ -= record->bytes;
    auto found = records_.find(record->key);
    // Add may have put a new record under the same key already. That entry has not expired and
    // must stay.
    if (found != records_.end() && found->second.expired()) records_.erase(found);
}

void ImageCache::SetBudget(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A lower budget evicts nothing; Add refuses new records until enough old ones are gone.
    budget_ = bytes;
}

size_t ImageCache::Budget() {
    std::lock_guard<std::mutex> lock(mutex_);
    return budget_;
}

size_t ImageCache::Charged() {
    std::lock_guard<std::mutex> lock(mutex_);
    return charged_;
}

}  // namespace platform::d3dx
