// Any bytes as a data folder's *.pk3: the index, then a few members read under a small limit. The
// first byte picks the mode: the bytes as the archive, or a sound archive that libzip writes from the
// input (members stored and deflated) and the input then damages, so the fuzzer reaches past the
// central directory without a seed corpus.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/data_archive.h"

namespace {

// One folder for the whole run, removed at exit; plain storage, so it outlives the exit handler.
char gFolder[] = "/tmp/archive-fuzz-XXXXXX";
char gArchive[sizeof gFolder + 9];

const char* Folder() {
    static const bool made = [] {
        if (::mkdtemp(gFolder) == nullptr) std::abort();
        std::snprintf(gArchive, sizeof gArchive, "%s/pak0.pk3", gFolder);
        std::atexit([] {
            std::remove(gArchive);
            ::rmdir(gFolder);
        });
        return true;
    }();
    (void)made;
    return gFolder;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Byte 1: member count; then per member a name length, a data length and a method bit, taken from
// the input in turn; damage as (position high, position low, value) triples from the input's end.
bool WriteDamagedArchive(const std::string& path, const uint8_t* data, size_t size) {
    if (size < 3) return false;
    const int members = 1 + data[1] % 6;
    const size_t damageCount = data[2] % 8;
    const uint8_t* rest = data + 3;
    const size_t restSize = size - 3;
    std::remove(path.c_str());
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) return false;
    size_t at = 0;
    auto next = [&]() -> uint8_t { return restSize ? rest[at++ % restSize] : uint8_t(at++); };
    for (int m = 0; m < members; ++m) {
        std::string name = "textures/m" + std::to_string(m % 4);
        const size_t nameBytes = next() % 4;
        for (size_t i = 0; i < nameBytes; ++i)
            name.push_back(char('A' + next() % 3));
        const size_t length = size_t(next()) * 37;
        const bool deflate = next() & 1;
        // libzip frees the buffer once it has written it, or when the source is freed; an empty
        // member has none.
        uint8_t* bytes = length > 0 ? static_cast<uint8_t*>(std::malloc(length)) : nullptr;
        if (length > 0 && bytes == nullptr) continue;
        for (size_t i = 0; i < length; ++i)
            bytes[i] = next() & 0x0F;
        zip_source_t* source = zip_source_buffer(zip, bytes, length, bytes != nullptr);
        if (source == nullptr) {
            std::free(bytes);
            continue;
        }
        const zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) {
            zip_source_free(source);
        } else {
            zip_set_file_compression(zip, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
    }
    zip_close(zip);

    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) return false;
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    for (size_t d = 0; d < damageCount && length > 0 && restSize >= 3 * (d + 1); ++d) {
        const uint8_t* triple = rest + restSize - 3 * (d + 1);
        std::fseek(file, long((size_t(triple[0]) << 8 | triple[1]) % size_t(length)), SEEK_SET);
        std::fputc(triple[2], file);
    }
    std::fclose(file);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = Folder();
    const std::string path = gArchive;
    const bool written =
        size > 0 && (data[0] & 1) ? WriteDamagedArchive(path, data, size) : WriteFile(path, data, size);
    if (!written) return 0;
    auto set = platform::ArchiveSet::Open(folder);
    std::vector<platform::ArchiveRead> reads;
    for (const platform::ArchiveMember& member : set->List("", "")) {
        if (reads.size() == 4) break;
        reads.emplace_back();
        reads.back().name = member.name;
    }
    const size_t count = reads.size();
    auto batch = set->StartReads(std::move(reads), 1 << 16);
    for (size_t i = 0; i < count; ++i)
        batch->Wait(i);
    set->TakeProblems();
    return 0;
}
