// The Windows build reads loose files only: a set of archives there is always empty.
#include "platform/data_archive.h"

namespace platform {

// Empty, but it must be defined before the destructor below, where unique_ptr needs the complete
// type.
struct ArchiveSet::Impl {};

ArchiveSet::ArchiveSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveSet::~ArchiveSet() = default;

std::unique_ptr<ArchiveSet> ArchiveSet::Open(const std::string& folder) {
    (void)folder;
    // The folder isn't looked at, so even one that doesn't exist gives a usable, empty set and not
    // null.
    return std::unique_ptr<ArchiveSet>(new ArchiveSet(std::make_unique<Impl>()));
}

std::unique_ptr<ArchiveSet> ArchiveSet::Open(const std::string& folder, const std::vector<std::string>& first) {
    (void)first;
    return Open(folder);
}

std::vector<std::string> ArchiveSet::TakeProblems() { return {}; }

int ArchiveSet::ArchiveCount() const { return 0; }

const std::string& ArchiveSet::ArchivePath(int rank) const {
    (void)rank;
    // Static, so the returned reference stays valid after the call; any rank gives this same empty
    // string.
    static const std::string kNone;
    return kNone;
}

bool ArchiveSet::Find(const char* name, ArchiveMember* member) const {
    (void)name;
    (void)member;
    // The member is left as it was, so callers must check the result before using it.
    return false;
}

std::vector<ArchiveMember> ArchiveSet::List(const char* prefix, const char* suffix) const {
    (void)prefix;
    (void)suffix;
    return {};
}

bool ArchiveSet::Read(const char* name, size_t maxBytes, std::vector<uint8_t>* bytes, std::string* problem) {
    (void)name;
    (void)maxBytes;
    // Drops what the caller's buffer held, so old contents can't pass for the result. Both output
    // pointers must be non-null.
    bytes->clear();
    *problem = "not in any archive";
    return false;
}

struct ArchiveSet::Batch::Impl {
    std::vector<ArchiveRead> reads;
};

ArchiveSet::Batch::Batch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveSet::Batch::~Batch() = default;

ArchiveRead& ArchiveSet::Batch::Wait(size_t index) { return impl_->reads[index]; }

// Empties only the bytes: the entry stays with its ok and problem, and the other indexes don't
// shift.
void ArchiveSet::Batch::Release(size_t index) { impl_->reads[index].bytes.clear(); }

std::unique_ptr<ArchiveSet::Batch> ArchiveSet::StartReads(std::vector<ArchiveRead> reads, size_t maxBytes) {
    auto impl = std::make_unique<Batch::Impl>();
    impl->reads = std::move(reads);
    // Every read finishes here, before the batch is returned, which is why Wait only has to index
    // the list.
    for (ArchiveRead& read : impl->reads)
        read.ok = Read(read.name.c_str(), maxBytes, &read.bytes, &read.problem);
    return std::make_unique<Batch>(std::move(impl));
}

void PrepareArchiveReading() {}

std::FILE* OpenBytesAsFile(std::vector<uint8_t>&& bytes) {
    bytes.clear();
    return nullptr;
}

}  // namespace platform
