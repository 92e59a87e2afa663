#include "platform/data_archive.h"

#include <dirent.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/file_access.h"

namespace platform {

namespace {

// Inflating runs on this many threads at most: beyond it the disk, not the cores, sets the pace.
const unsigned kMaxReadThreads = 8;
const size_t kReadChunk = size_t(1) << 16;

std::string Fold(const char* name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c == '\\') {
            c = '/';
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Opened by our regular-file rule, so a directory or FIFO named *.pk3 is refused without blocking.
zip_t* OpenZip(const std::string& path, std::string* problem) {
    FileOpenStatus status;
    std::FILE* file = OpenRegularFile(path.c_str(), &status);
    if (file == nullptr) {
        *problem = status == FileOpenStatus::kNotRegular ? "not a regular file" : "cannot be opened";
        return nullptr;
    }
    const int fd = ::dup(::fileno(file));
    std::fclose(file);
    if (fd < 0) {
        *problem = "cannot be opened";
        return nullptr;
    }
    int code = 0;
    zip_t* zip = zip_fdopen(fd, 0, &code);
    if (zip == nullptr) {
        ::close(fd);  // left to us on failure
        *problem = "not a usable zip archive (" + ZipErrorText(code) + ")";
    }
    return zip;
}

struct Entry {
    int archive;
    zip_uint64_t index;
    uint64_t size;
};

// libzip's handles are not shared between threads: each reader takes a handle of its own, and handles
// are kept for the next reader.
struct Archive {
    std::string path;
    std::mutex mutex;
    std::vector<zip_t*> idle;

    ~Archive() {
        for (zip_t* zip : idle)
            zip_discard(zip);
    }
    zip_t* Take(std::string* problem) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!idle.empty()) {
                zip_t* zip = idle.back();
                idle.pop_back();
                return zip;
            }
        }
        return OpenZip(path, problem);
    }
    void Give(zip_t* zip) {
        std::lock_guard<std::mutex> lock(mutex);
        idle.push_back(zip);
    }
};

bool ReadEntry(zip_t* zip, const Entry& entry, const std::string& folded, size_t maxBytes, std::vector<uint8_t>* bytes,
               std::string* problem) {
    // A handle opened after the index was made must still see the same member at the same place.
    const char* name = zip_get_name(zip, entry.index, ZIP_FL_ENC_RAW);
    if (name == nullptr || Fold(name) != folded) {
        *problem = "the archive changed since it was indexed";
        return false;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(zip, entry.index, 0, &stat) != 0) {
        *problem = zip_strerror(zip);
        return false;
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        *problem = "encrypted";
        return false;
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(stat.comp_method, 0)) {
        *problem = "compression method " + std::to_string(stat.comp_method) + " is not supported";
        return false;
    }
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > maxBytes) {
        *problem = "claims " + std::to_string(stat.size) + " bytes, over the limit of " + std::to_string(maxBytes);
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip, entry.index, 0);
    if (file == nullptr) {
        *problem = zip_strerror(zip);
        return false;
    }
    // Counted while inflating: the claimed size is only a claim.
    bytes->clear();
    bytes->reserve((stat.valid & ZIP_STAT_SIZE) ? size_t(stat.size) : 0);
    bool ok = true;
    for (;;) {
        const size_t done = bytes->size();
        const size_t want = std::min(kReadChunk, maxBytes + 1 - done);
        bytes->resize(done + want);
        const zip_int64_t got = zip_fread(file, bytes->data() + done, want);
        if (got < 0) {
            *problem = zip_file_strerror(file);
            ok = false;
            break;
        }
        bytes->resize(done + size_t(got));
        if (bytes->size() > maxBytes) {
            *problem = "inflates past the limit of " + std::to_string(maxBytes) + " bytes";
            ok = false;
            break;
        }
        if (got == 0) break;
    }
    zip_fclose(file);
    if (!ok) *bytes = std::vector<uint8_t>();
    return ok;
}

}  // namespace

struct ArchiveSet::Impl {
    std::vector<std::unique_ptr<Archive>> archives;  // in search order
    std::unordered_map<std::string, Entry> entries;  // by folded name, the first in search order
};

ArchiveSet::ArchiveSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ArchiveSet::~ArchiveSet() = default;

std::unique_ptr<ArchiveSet> ArchiveSet::Open(const std::string& folder, std::vector<std::string>* problems) {
    auto impl = std::make_unique<Impl>();
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* item = ::readdir(directory)) {
            if (EndsWith(Fold(item->d_name), ".pk3")) names.push_back(item->d_name);
        }
        ::closedir(directory);
    }
    // The game reads the archives in name order and lets the later ones override: searched last first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string x = Fold(a.c_str());
        const std::string y = Fold(b.c_str());
        return x != y ? x > y : a > b;
    });

    for (const std::string& name : names) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        std::string problem;
        zip_t* zip = OpenZip(path, &problem);
        if (zip == nullptr) {
            problems->push_back(path + ": " + problem);
            continue;
        }
        const int rank = static_cast<int>(impl->archives.size());
        const zip_int64_t count = zip_get_num_entries(zip, 0);
        long long duplicates = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* memberName = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
            if (memberName == nullptr || memberName[0] == '\0' || EndsWith(memberName, "/")) continue;
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0) continue;
            auto placed = impl->entries.emplace(Fold(memberName), Entry{rank, zip_uint64_t(i), stat.size});
            if (!placed.second && placed.first->second.archive == rank) ++duplicates;
        }
        if (duplicates > 0) {
            problems->push_back(path + ": " + std::to_string(duplicates) +
                                " duplicate member names; the first of each is used");
        }
        auto archive = std::make_unique<Archive>();
        archive->path = path;
        archive->idle.push_back(zip);
        impl->archives.push_back(std::move(archive));
    }
    return std::unique_ptr<ArchiveSet>(new ArchiveSet(std::move(impl)));
}

int ArchiveSet::ArchiveCount() const { return static_cast<int>(impl_->archives.size()); }

const std::string& ArchiveSet::ArchivePath(int rank) const {
    static const std::string kNone;
    return rank >= 0 && rank < ArchiveCount() ? impl_->archives[size_t(rank)]->path : kNone;
}

bool ArchiveSet::Find(const char* name, ArchiveMember* member) const {
    std::string folded = Fold(name);
    auto found = impl_->entries.find(folded);
    if (found == impl_->entries.end()) return false;
    if (member != nullptr) *member = ArchiveMember{std::move(folded), found->second.archive, found->second.size};
    return true;
}

std::vector<ArchiveMember> ArchiveSet::List(const char* prefix, const char* suffix) const {
    std::vector<ArchiveMember> members;
    const size_t prefixLength = std::strlen(prefix);
    for (const auto& [name, entry] : impl_->entries) {
        if (name.compare(0, prefixLength, prefix) == 0 && EndsWith(name, suffix)) {
            members.push_back(ArchiveMember{name, entry.archive, entry.size});
        }
    }
    std::sort(members.begin(), members.end(), [](const ArchiveMember& a, const ArchiveMember& b) {
        return a.archive != b.archive ? a.archive < b.archive : a.name < b.name;
    });
    return members;
}

bool ArchiveSet::Read(const char* name, size_t maxBytes, std::vector<uint8_t>* bytes, std::string* problem) {
    const std::string folded = Fold(name);
    auto found = impl_->entries.find(folded);
    if (found == impl_->entries.end()) {
        *problem = "not in any archive";
        return false;
    }
    Archive& archive = *impl_->archives[size_t(found->second.archive)];
    zip_t* zip = archive.Take(problem);
    if (zip == nullptr) return false;
    const bool ok = ReadEntry(zip, found->second, folded, maxBytes, bytes, problem);
    archive.Give(zip);
    return ok;
}

void ArchiveSet::ReadMany(std::vector<ArchiveRead>& reads, size_t maxBytes) {
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < reads.size(); i = next++) {
            ArchiveRead& read = reads[i];
            read.ok = Read(read.name.c_str(), maxBytes, &read.bytes, &read.problem);
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>({cores, kMaxReadThreads, reads.size()});
    std::vector<std::thread> threads;
    for (size_t i = 1; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
}

namespace {

struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

ssize_t ReadMemory(void* cookie, char* buffer, size_t size) {
    auto* stream = static_cast<MemoryStream*>(cookie);
    const size_t count = std::min(size, stream->bytes.size() - stream->position);
    std::memcpy(buffer, stream->bytes.data() + stream->position, count);
    stream->position += count;
    return static_cast<ssize_t>(count);
}

int SeekMemory(void* cookie, off64_t* offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(cookie);
    long long base = 0;
    if (whence == SEEK_CUR) base = static_cast<long long>(stream->position);
    if (whence == SEEK_END) base = static_cast<long long>(stream->bytes.size());
    const long long target = base + *offset;
    if (target < 0 || target > static_cast<long long>(stream->bytes.size())) return -1;
    stream->position = static_cast<size_t>(target);
    *offset = target;
    return 0;
}

int CloseMemory(void* cookie) {
    delete static_cast<MemoryStream*>(cookie);
    return 0;
}

}  // namespace

std::FILE* OpenBytesAsFile(std::vector<uint8_t>&& bytes) {
    auto* stream = new MemoryStream{std::move(bytes), 0};
    cookie_io_functions_t functions{ReadMemory, nullptr, SeekMemory, CloseMemory};
    std::FILE* file = ::fopencookie(stream, "rb", functions);
    if (file == nullptr) delete stream;
    return file;
}

}  // namespace platform
