// The zip archives (*.pk3) of a data folder, as the game reads them: only the central directories
// are read when the set is opened, members are inflated on demand, into memory only. Below the system
// code: on Linux over libzip; the Windows build has no archives (an open set is always empty).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A member as the index knows it.
struct ArchiveMember {
    std::string name;   // folded: lower case, '/' between components
    int archive = -1;   // rank of its archive in the search order, 0 searched first
    uint64_t size = 0;  // inflated size as the central directory claims it
};

// One member to read, and what came of it.
struct ArchiveRead {
    std::string name;            // as asked (any case, either slash)
    std::vector<uint8_t> bytes;  // the inflated member, when ok
    std::string problem;         // why not, when !ok
    bool ok = false;
};

class ArchiveSet {
public:
    // Indexes every "*.pk3" directly inside `folder` (case-insensitively), each in the background.
    // Archives are searched in reverse order of their file names compared without case, so a later
    // archive overrides an earlier one.
    static std::unique_ptr<ArchiveSet> Open(const std::string& folder);
    // The archives `first`, searched in their order before the folder's (an add-on over the game's
    // data, as the game lets a later archive override); one of them that also lies in the folder is
    // searched once, first. An empty folder adds none.
    static std::unique_ptr<ArchiveSet> Open(const std::string& folder, const std::vector<std::string>& first);
    // One line ("<archive>: <reason>", the path's control characters escaped) for each archive that
    // can't be used and for members skipped; each given once.
    std::vector<std::string> TakeProblems();
    ~ArchiveSet();
    ArchiveSet(const ArchiveSet&) = delete;
    ArchiveSet& operator=(const ArchiveSet&) = delete;

    int ArchiveCount() const;
    // The archive's path, for messages; rank as in ArchiveMember::archive.
    const std::string& ArchivePath(int rank) const;

    // The member the search finds first for `name` (ASCII case ignored, '\\' and '/' alike).
    bool Find(const char* name, ArchiveMember* member) const;
    // Every indexed member whose folded name starts with `prefix` and ends with `suffix` (both given
    // folded), each once, as the search finds it.
    std::vector<ArchiveMember> List(const char* prefix, const char* suffix) const;

    // Inflates one member, refusing one that is, claims to be or turns out to be over `maxBytes`.
    bool Read(const char* name, size_t maxBytes, std::vector<uint8_t>* bytes, std::string* problem);
    // Inflates many members on every core, in the background, in their order; each read as Read
    // would. Readers stay a bounded number of bytes ahead of the reads waited for and not yet
    // released. The set must outlive the batch.
    class Batch;
    std::unique_ptr<Batch> StartReads(std::vector<ArchiveRead> reads, size_t maxBytes);

private:
    struct Impl;
    explicit ArchiveSet(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class ArchiveSet::Batch {
public:
    ~Batch();  // waits for the reads still running
    // Read `index` of the batch, once it is done.
    ArchiveRead& Wait(size_t index);
    // Its bytes are no longer needed: readers may run further ahead.
    void Release(size_t index);

    struct Impl;
    explicit Batch(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// Called once at start-up, before any thread runs, by a program that will read archives: libzip
// converts every member's time as it reads a directory, and without TZ set the C library looks at
// /etc/localtime again for each one (3 times the cost of the whole index). Sets TZ to the zone the C
// library would use anyway, when it is not set.
void PrepareArchiveReading();

// A read-only stream over bytes in memory, which it takes over and frees when closed: a level read
// from an archive goes through the same reader as one on disk. Null where the platform has none.
std::FILE* OpenBytesAsFile(std::vector<uint8_t>&& bytes);

}  // namespace platform
