// The image files the process has made textures from, so that identical files are decoded once,
// and the budget of decoded texels they may hold between them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/linux/d3dx/decode_pool.h"
#include "platform/linux/d3dx/texture_levels.h"

namespace platform::d3dx {

// A file by its identity (device, inode, size, modification time), bytes in memory by their
// content (two independent 64-bit hashes and the length).
struct ImageKey {
    enum Kind { kFile, kMemory } kind;
    uint64_t a, b, c, d;
    bool operator<(const ImageKey& o) const {
        return std::tie(kind, a, b, c, d) < std::tie(o.kind, o.a, o.b, o.c, o.d);
    }
};
ImageKey MemoryImageKey(const uint8_t* data, size_t size);

struct ImageDecode;

// One image known to the process. Its decoded size counts against the budget for as long as
// anything made from it lives: a device storage showing it, a decode in flight.
class ImageRecord {
public:
    ImageRecord(const ImageKey& key, const ImageInfo& info, size_t bytes) : key(key), info(info), bytes(bytes) {}
    ~ImageRecord();
    ImageRecord(const ImageRecord&) = delete;
    ImageRecord& operator=(const ImageRecord&) = delete;

    // The decode in flight or not yet consumed, or a new one started on the pool from these bytes.
    std::shared_ptr<ImageDecode> Decode(std::vector<uint8_t>* bytes, const std::shared_ptr<ImageRecord>& self);
    std::shared_ptr<ImageDecode> CurrentDecode();

    const ImageKey key;
    const ImageInfo info;
    const size_t bytes;  // every level, decoded

private:
    std::mutex mutex_;
    std::weak_ptr<ImageDecode> decode_;
};

// File bytes to texture levels, on the decode pool; whoever fills a texture waits for ready.
struct ImageDecode {
    ImageDecode();
    ~ImageDecode();
    ImageDecode(const ImageDecode&) = delete;
    ImageDecode& operator=(const ImageDecode&) = delete;

    std::shared_ptr<ImageRecord> record;
    std::vector<uint8_t> bytes;  // freed once decoded
    TextureLevels levels;
    Completion ready;
};

// Buffers that file bytes are read into, handed back once decoded: the device thread reads the next
// files into pages the workers are done with instead of fresh ones. Released with the last decode.
std::vector<uint8_t> TakeFileBuffer(size_t size);
void GiveFileBuffer(std::vector<uint8_t> buffer);

class ImageCache {
public:
    static ImageCache& Shared();

    // The image known by key, if anything made from it lives.
    std::shared_ptr<ImageRecord> Find(const ImageKey& key);
    // A new record, charged against the budget; null (after a line on stderr naming `what`) when
    // the budget would be passed.
    std::shared_ptr<ImageRecord> Add(const ImageKey& key, const ImageInfo& info, const char* what);

    void SetBudget(size_t bytes);
    size_t Budget();
    size_t Charged();

private:
    friend class ImageRecord;
    void Forget(ImageRecord* record);

    std::mutex mutex_;
    std::map<ImageKey, std::weak_ptr<ImageRecord>> records_;
    size_t budget_ = size_t(1) << 30;
    size_t charged_ = 0;
};

}  // namespace platform::d3dx
