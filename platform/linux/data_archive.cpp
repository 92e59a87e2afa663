#include "platform/data_archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <future>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/data_name_fold.h"
#include "platform/printable_name.h"

namespace platform {

namespace {

// Inflating runs on this many threads at most: beyond it the disk, not the cores, sets the pace.
const unsigned kMaxReadThreads = 8;
// Directories are read by this many threads at most, however many archives the folder holds.
const size_t kMaxIndexThreads = 4;
// Inflated bytes a batch holds ahead of its consumer, at most (give or take the reads under way).
const size_t kBatchBudget = size_t(256) << 20;
// 64 KiB. Requests below this go through the window, larger ones straight into libzip's buffer.
const size_t kSourceWindow = size_t(1) << 16;

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::strlen(suffix);
    // The length test comes first because the unsigned start position would wrap for a text
    // shorter than the suffix. An empty suffix matches any text, so List can be given one as no
    // filter.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The archive file as libzip reads it: positioned reads of one descriptor, and the size taken once.
// libzip's own file source asks the file system for the size at every directory entry, which costs
// more than reading the directory itself. The descriptor is held only while the directory is read
// and while a member is read (Attach/Detach): a folder of thousands of archives holds none between
// reads, so the descriptor limit never counts archives.
struct FileSource {
    int fd;
    zip_uint64_t size;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    zip_uint64_t position = 0;
    zip_error_t error{};
    std::vector<char> window;  // the bytes from windowStart on
    zip_uint64_t windowStart = 0;
};

zip_int64_t FileSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<FileSource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN: source->position = 0; return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t left = source->size - std::min(source->position, source->size);
            const size_t want = size_t(std::min(length, left));
            size_t done = 0;
            while (done < want) {
                // libzip reads the directory a few bytes at a time: those reads come from a window.
                const zip_uint64_t at = source->position + done;
                if (at >= source->windowStart && at < source->windowStart + source->window.size()) {
                    const size_t offset = size_t(at - source->windowStart);
                    const size_t count = std::min(want - done, source->window.size() - offset);
                    std::memcpy(static_cast<char*>(data) + done, source->window.data() + offset, count);
                    done += count;
                    continue;
                }
                const bool small = want - done < kSourceWindow;
                if (small) source->window.resize(kSourceWindow);
                char* target = small ? source->window.data() : static_cast<char*>(data) + done;
                const size_t ask =
                    small ? size_t(std::min<zip_uint64_t>(kSourceWindow, source->size - at)) : want - done;
                const ssize_t got = source->fd < 0 ? -1 : ::pread(source->fd, target, ask, off_t(at));
                if (source->fd < 0) errno = EBADF;
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    source->window.clear();
                    zip_error_set(&source->error, ZIP_ER_READ, errno);
                    return -1;
                }
                if (small) {
                    source->window.resize(size_t(got));
                    source->windowStart = at;
                }
                if (got == 0) break;
                if (!small) done += size_t(got);
            }
            source->position += done;
            return zip_int64_t(done);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = source->size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_FREE:
            if (source->fd >= 0) ::close(source->fd);
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t target =
                zip_source_seek_compute_offset(source->position, source->size, data, length, &source->error);
            if (target < 0) return -1;
            source->position = zip_uint64_t(target);
            return 0;
        }
        case ZIP_SOURCE_TELL: return zip_int64_t(source->position);
        case ZIP_SOURCE_ACCEPT_EMPTY: return 0;  // an empty .pk3 is a broken one
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_ACCEPT_EMPTY, -1);
        default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

// Only a regular file is read, so a directory or FIFO named *.pk3 is refused without blocking. -1
// with the reason when it can't be opened.
int OpenArchiveFile(const std::string& path, struct stat* info, std::string* problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        *problem = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return -1;
    }
    if (::fstat(fd, info) != 0) {
        *problem = std::string("cannot be opened (") + std::strerror(errno) + ")";
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info->st_mode)) {
        *problem = "not a regular file";
        ::close(fd);
        return -1;
    }
    return fd;
}

// The descriptor again, for one member's read; the file must still be the one indexed.
bool Attach(FileSource* source, std::string* problem) {
    if (source->fd >= 0) return true;
    struct stat info;
    const int fd = OpenArchiveFile(source->path, &info, problem);
    if (fd < 0) return false;
    if (info.st_dev != source->device || info.st_ino != source->inode || zip_uint64_t(info.st_size) != source->size) {
        ::close(fd);
        *problem = "the archive was replaced since it was indexed";
        return false;
    }
    source->fd = fd;
    return true;
}

// The window goes too: a folder of thousands of archives would otherwise keep 64 KB for each.
void Detach(FileSource* source) {
    if (source->fd >= 0) ::close(source->fd);
    source->fd = -1;
    std::vector<char>().swap(source->window);
    source->windowStart = 0;
}

zip_t* OpenZip(const std::string& path, FileSource** opened, std::string* problem) {
    struct stat info;
    const int fd = OpenArchiveFile(path, &info, problem);
    if (fd < 0) return nullptr;
    auto* state = new FileSource{fd, zip_uint64_t(info.st_size), path, info.st_dev, info.st_ino, 0, {}, {}, 0};
    zip_error_init(&state->error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(FileSourceCallback, state, &error);
    if (source == nullptr) {
        ::close(fd);
        zip_error_fini(&state->error);
        delete state;
        *problem = std::string("cannot be read (") + zip_error_strerror(&error) + ")";
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        *problem = std::string("not a usable zip archive (") + zip_error_strerror(&error) + ")";
        zip_source_free(source);  // closes the descriptor
    } else {
        *opened = state;
    }
    zip_error_fini(&error);
    return zip;
}

// Where a member lies: archive is the rank in search order, index the place in that archive's
// directory. The size is only what the directory claims until ReadEntry has checked it.
struct Entry {
    int archive;
    zip_uint64_t index;
    uint64_t size;
};

// libzip's handles are not shared between threads: one handle per archive, held only while a
// member's compressed bytes are read; inflating runs outside the lock, so readers share the cores.
struct Archive {
    std::string path;
    std::mutex mutex;
    zip_t* zip = nullptr;                            // null when the archive can't be used
    FileSource* file = nullptr;                      // zip's source, which zip frees
    std::unordered_map<std::string, Entry> entries;  // by folded name, the first of duplicates
    std::vector<std::string> problems;

    ~Archive() {
        if (zip != nullptr) zip_discard(zip);
    }
};

bool ReadCompressed(Archive& archive, const Entry& entry, const std::string& folded, size_t maxBytes, zip_stat_t* stat,
                    std::vector<uint8_t>* raw, std::string* problem) {
    std::lock_guard<std::mutex> lock(archive.mutex);
    zip_t* zip = archive.zip;
    if (!Attach(archive.file, problem)) return false;
    struct Detacher {
        FileSource* file;
        ~Detacher() { Detach(file); }
    } detacher{archive.file};
    const char* name = zip_get_name(zip, entry.index, ZIP_FL_ENC_RAW);
    if (name == nullptr || FoldDataName(name) != folded) {
        *problem = "not in the archive's directory";
        return false;
    }
    zip_stat_init(stat);
    if (zip_stat_index(zip, entry.index, 0, stat) != 0) {
        *problem = zip_strerror(zip);
        return false;
    }
    if ((stat->valid & ZIP_STAT_ENCRYPTION_METHOD) && stat->encryption_method != ZIP_EM_NONE) {
        *problem = "encrypted";
        return false;
    }
    if (!(stat->valid & ZIP_STAT_COMP_METHOD) ||
        (stat->comp_method != ZIP_CM_STORE && stat->comp_method != ZIP_CM_DEFLATE)) {
        *problem = "compression method " + std::to_string(stat->comp_method) + " is not supported";
        return false;
    }
    if (!(stat->valid & ZIP_STAT_SIZE) || !(stat->valid & ZIP_STAT_COMP_SIZE)) {
        *problem = "no size in the directory";
        return false;
    }
    if (stat->size > maxBytes) {
        *problem = "claims " + std::to_string(stat->size) + " bytes, over the limit of " + std::to_string(maxBytes);
        return false;
    }
    // Deflate never grows data by more than a few bytes in a thousand; more than that is a lie.
    if (stat->comp_size > stat->size + stat->size / 64 + 1024) {
        *problem = "compressed size " + std::to_string(stat->comp_size) + " does not fit its size " +
                   std::to_string(stat->size);
        return false;
    }
    zip_file_t* file = zip_fopen_index(zip, entry.index, ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        *problem = std::string("no member where the directory places it (") + zip_strerror(zip) + ")";
        return false;
    }
    raw->resize(size_t(stat->comp_size));
    size_t done = 0;
    bool ok = true;
    while (done < raw->size()) {
        const zip_int64_t got = zip_fread(file, raw->data() + done, raw->size() - done);
        if (got < 0) {
            *problem = std::string("unreadable (") + zip_file_strerror(file) + ")";
            ok = false;
            break;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    if (ok && done != raw->size()) {
        *problem = "the archive ends inside the member";
        ok = false;
    }
    zip_fclose(file);
    return ok;
}

// Inflated into a buffer of the size the directory claims, which the limit has already bounded: a
// stream that would produce more stops at the buffer's end.
bool Inflate(const std::vector<uint8_t>& raw, size_t claimed, std::vector<uint8_t>* bytes, std::string* problem) {
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    // Each thread keeps one decompressor for all its reads, freed when the thread ends: setting
    // one up for each member would cost time, and two threads can't use the same one at once.
    thread_local std::unique_ptr<libdeflate_decompressor, Free> decompressor(libdeflate_alloc_decompressor());
    if (decompressor == nullptr) {
        *problem = "cannot start inflating";
        return false;
    }
    bytes->resize(claimed + 1);  // never empty, so the buffer has an address
    size_t produced = 0;
    // The decoder is told of claimed bytes only, not the spare one. Because produced is passed, a
    // stream that ends early still counts as a success, and ReadEntry finds the difference in
    // length.
    const libdeflate_result result =
        libdeflate_deflate_decompress(decompressor.get(), raw.data(), raw.size(), bytes->data(), claimed, &produced);
    bytes->resize(produced);
    switch (result) {
        case LIBDEFLATE_SUCCESS: return true;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            *problem = "inflates past the " + std::to_string(claimed) + " bytes its directory claims";
            return false;
        default: *problem = "corrupt compressed data"; return false;
    }
}

// Holds the archive's lock only inside ReadCompressed; inflating and checking follow without it.
// On success bytes has the whole member, on failure it is empty and problem says why.
bool ReadEntry(Archive& archive, const Entry& entry, const std::string& folded, size_t maxBytes,
               std::vector<uint8_t>* bytes, std::string* problem) {
    zip_stat_t stat;
    std::vector<uint8_t> raw;
    bytes->clear();
    if (!ReadCompressed(archive, entry, folded, maxBytes, &stat, &raw, problem)) return false;
    bool ok = true;
    if (stat.comp_method == ZIP_CM_STORE) {
        *bytes = std::move(raw);
    } else {
        ok = Inflate(raw, size_t(stat.size), bytes, problem);
    }
    // For a stored member this compares the two sizes in the directory, since its raw bytes are
    // the result.
    if (ok && bytes->size() != stat.size) {
        *problem = "holds " + std::to_string(bytes->size()) + " bytes, not the " + std::to_string(stat.size) +
                   " its directory claims";
        ok = false;
    }
    if (ok && (stat.valid & ZIP_STAT_CRC) && libdeflate_crc32(0, bytes->data(), bytes->size()) != stat.crc) {
        *problem = "checksum mismatch";
        ok = false;
    }
    // Assigning a new vector gives the memory back, which clear() would not.
    if (!ok) *bytes = std::vector<uint8_t>();
    return ok;
}

// Reads the archive's central directory into its index.
void IndexArchive(Archive& archive, int rank) {
    std::string problem;
    archive.zip = OpenZip(archive.path, &archive.file, &problem);
    if (archive.zip == nullptr) {
        archive.problems.push_back(PrintableName(archive.path) + ": " + problem);
        return;
    }

    const zip_int64_t count = zip_get_num_entries(archive.zip, 0);
    long long duplicates = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* memberName = zip_get_name(archive.zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (memberName == nullptr || memberName[0] == '\0' || EndsWith(memberName, "/")) continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.zip, zip_uint64_t(i), 0, &stat) != 0) continue;
        if (!archive.entries.emplace(FoldDataName(memberName), Entry{rank, zip_uint64_t(i), stat.size}).second)
            ++duplicates;
    }
    Detach(archive.file);  // the directory is in memory now
    if (duplicates > 0) {
        archive.problems.push_back(PrintableName(archive.path) + ": " + std::to_string(duplicates) +
                                   " duplicate member names; the first of each is used");
    }
}

}  // namespace

// Each archive is indexed on a thread of its own, and a search waits only for the archives it has
// to look in: a name found in the first archive needs no other index.
struct ArchiveSet::Impl {
    std::vector<std::unique_ptr<Archive>> archives;  // in search order
    // One promise and one shared future for each archive, by rank. Open fills these vectors before
    // it starts the first indexer, so they don't move while threads use them.
    std::vector<std::promise<void>> promises;
    std::vector<std::shared_future<void>> indexed;
    std::atomic<size_t> nextToIndex{0};
    std::vector<std::thread> indexers;

    // The indexers use the members above, so they must end first. They don't stop early:
    // destroying a set soon after opening it waits until every archive is indexed.
    ~Impl() {
        for (std::thread& indexer : indexers)
            indexer.join();
    }
    // Archives are taken in search order, so the first ones are ready first.
    void IndexAll() {
        // The atomic increment gives each rank to one thread. Each thread also takes one rank past
        // the end before it stops, so 2 archives and 2 threads leave the counter at 4.
        for (size_t rank = nextToIndex++; rank < archives.size(); rank = nextToIndex++) {
            IndexArchive(*archives[rank], static_cast<int>(rank));
            // Lets the waiting searches go on, and makes what the indexer wrote visible to them.
            promises[rank].set_value();
        }
    }
    const Archive& Indexed(size_t rank) const {
        indexed[rank].wait();
        return *archives[rank];
    }
    // The first archive in search order that has the name wins. The entry points into that
    // archive's map, so it is good as long as the set lives. A miss has waited for every index.
    bool Locate(const std::string& folded, const Entry** entry) const {
        for (size_t rank = 0; rank < archives.size(); ++rank) {
            const Archive& archive = Indexed(rank);
            auto found = archive.entries.find(folded);
            if (found != archive.entries.end()) {
                *entry = &found->second;
                return true;
            }
        }
        return false;
    }
};

ArchiveSet::ArchiveSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr can delete Impl only where its full type is known.
ArchiveSet::~ArchiveSet() = default;

std::unique_ptr<ArchiveSet> ArchiveSet::Open(const std::string& folder) {
    return Open(folder, std::vector<std::string>());
}

std::unique_ptr<ArchiveSet> ArchiveSet::Open(const std::string& folder, const std::vector<std::string>& first) {
    auto impl = std::make_unique<Impl>();
    std::vector<std::string> names;
    if (!folder.empty() || first.empty()) {
        if (DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str())) {
            while (const dirent* item = ::readdir(directory)) {
                if (EndsWith(FoldDataName(item->d_name), ".pk3")) names.push_back(item->d_name);
            }
            ::closedir(directory);
        }
    }
    // The game reads the archives in name order and lets the later ones override: searched last first.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string x = FoldDataName(a.c_str());
        const std::string y = FoldDataName(b.c_str());
        return x != y ? x > y : a > b;
    });
    std::vector<std::string> paths = first;
    // The same file by another name is one archive: known by device and inode.
    std::vector<std::pair<dev_t, ino_t>> firstFiles;
    for (const std::string& path : first) {
        struct stat info;
        if (::stat(path.c_str(), &info) == 0) firstFiles.emplace_back(info.st_dev, info.st_ino);
    }
    for (const std::string& name : names) {
        std::string path = folder.empty() ? name : folder + "/" + name;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0 &&
            std::find(firstFiles.begin(), firstFiles.end(), std::make_pair(info.st_dev, info.st_ino)) !=
                firstFiles.end()) {
            continue;
        }
        paths.push_back(std::move(path));
    }
    for (const std::string& path : paths) {
        auto archive = std::make_unique<Archive>();
        archive->path = path;
        impl->archives.push_back(std::move(archive));
        impl->promises.emplace_back();
        impl->indexed.push_back(impl->promises.back().get_future().share());
    }
    const size_t indexers = std::min<size_t>(impl->archives.size(), kMaxIndexThreads);
    Impl* work = impl.get();
    try {
        for (size_t i = 0; i < indexers; ++i)
            impl->indexers.emplace_back([work] { work->IndexAll(); });
    } catch (const std::system_error&) {
    }
    if (impl->indexers.empty()) work->IndexAll();  // no thread to be had: indexed here
    return std::unique_ptr<ArchiveSet>(new ArchiveSet(std::move(impl)));
}

// Waits until every archive is indexed, then moves the messages out, so a second call returns
// none. The lists are changed without a lock: call it from one thread at a time.
std::vector<std::string> ArchiveSet::TakeProblems() {
    std::vector<std::string> problems;
    for (size_t rank = 0; rank < impl_->archives.size(); ++rank) {
        impl_->indexed[rank].wait();
        for (std::string& problem : impl_->archives[rank]->problems)
            problems.push_back(std::move(problem));
        impl_->archives[rank]->problems.clear();
    }
    return problems;
}

int ArchiveSet::ArchiveCount() const { return static_cast<int>(impl_->archives.size()); }

const std::string& ArchiveSet::ArchivePath(int rank) const {
    static const std::string kNone;
    // Any rank outside the range is accepted and gets the static string, so the reference stays
    // valid after the call.
    return rank >= 0 && rank < ArchiveCount() ? impl_->archives[size_t(rank)]->path : kNone;
}

bool ArchiveSet::Find(const char* name, ArchiveMember* member) const {
    std::string folded = FoldDataName(name);
    const Entry* entry = nullptr;
    if (!impl_->Locate(folded, &entry)) return false;
    if (member != nullptr) *member = ArchiveMember{std::move(folded), entry->archive, entry->size};
    return true;
}

// Prefix and suffix are compared with folded names but not folded themselves, so they have to be
// given in lower case with forward slashes.
std::vector<ArchiveMember> ArchiveSet::List(const char* prefix, const char* suffix) const {
    std::vector<ArchiveMember> members;
    std::unordered_map<std::string, bool> seen;
    const size_t prefixLength = std::strlen(prefix);
    for (size_t rank = 0; rank < impl_->archives.size(); ++rank) {
        for (const auto& [name, entry] : impl_->Indexed(rank).entries) {
            // The archives come in search order, so the first to bring a name into seen is the one
            // Read would use; copies in later archives are left out.
            if (name.compare(0, prefixLength, prefix) == 0 && EndsWith(name, suffix) &&
                seen.emplace(name, true).second) {
                members.push_back(ArchiveMember{name, entry.archive, entry.size});
            }
        }
    }
    // The maps have no order of their own. Sorting by rank and then name gives the same list each
    // time, with one archive's members together.
    std::sort(members.begin(), members.end(), [](const ArchiveMember& a, const ArchiveMember& b) {
        return a.archive != b.archive ? a.archive < b.archive : a.name < b.name;
    });
    return members;
}

bool ArchiveSet::Read(const char* name, size_t maxBytes, std::vector<uint8_t>* bytes, std::string* problem) {
    const std::string folded = FoldDataName(name);
    const Entry* entry = nullptr;
    if (!impl_->Locate(folded, &entry)) {
        *problem = "not in any archive";
        return false;
    }
    return ReadEntry(*impl_->archives[size_t(entry->archive)], *entry, folded, maxBytes, bytes, problem);
}

// Readers run ahead of the consumer only while the bytes it has not yet released stay under a budget;
// the read the consumer waits for always goes ahead, so the budget can't hold it up.
struct ArchiveSet::Batch::Impl {
    // Not owned; the reader threads call its Read, so it has to outlive the batch.
    ArchiveSet* set;
    size_t maxBytes;
    std::vector<ArchiveRead> reads;
    std::vector<bool> done;  // guarded by mutex
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    size_t wanted = 0;       // the furthest read the consumer has waited for
    size_t outstanding = 0;  // bytes read and not yet released
    bool stopping = false;
    std::vector<std::thread> threads;

    void Work() {
        for (size_t i = next++; i < reads.size(); i = next++) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // With wanted at 5 and 300 MiB outstanding, read 5 goes ahead while read 6 sleeps
                // until releases bring the total below 256 MiB or the consumer waits for 6.
                changed.wait(lock, [&] { return stopping || i <= wanted || outstanding < kBatchBudget; });
                // The read taken is dropped and its done flag stays false, so nobody may still be
                // in Wait when the batch is destroyed.
                if (stopping) return;
            }
            // No lock is needed for the read itself: it belongs to this thread until done[i] is
            // set under the mutex, and the consumer looks at it only after that.
            ArchiveRead& read = reads[i];
            read.ok = set->Read(read.name.c_str(), maxBytes, &read.bytes, &read.problem);
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[i] = true;
                outstanding += read.bytes.size();
            }
            // Consumers waiting for done and readers waiting for budget share this condition, so
            // waking just one could wake the wrong one.
            changed.notify_all();
        }
    }
};

ArchiveSet::Batch::Batch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ArchiveSet::Batch::~Batch() {
    {
        // Set under the mutex so that no reader can test the flag, miss the notification and then
        // sleep for good. Reads already under way finish before the join.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    for (std::thread& thread : impl_->threads)
        thread.join();
}

ArchiveRead& ArchiveSet::Batch::Wait(size_t index) {
    if (impl_->threads.empty() && !impl_->done[index]) {
        // No reader thread could be made: the read is done here, when it is wanted.
        ArchiveRead& read = impl_->reads[index];
        read.ok = impl_->set->Read(read.name.c_str(), impl_->maxBytes, &read.bytes, &read.problem);
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->done[index] = true;
        impl_->outstanding += read.bytes.size();
        return read;
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (index > impl_->wanted) {
        impl_->wanted = index;
        impl_->changed.notify_all();
    }
    impl_->changed.wait(lock, [&] { return impl_->done[index]; });
    return impl_->reads[index];
}

void ArchiveSet::Batch::Release(size_t index) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The bytes of an unfinished read still belong to its reader thread, so the call does nothing.
    if (!impl_->done[index]) return;
    // Must come before the vector is replaced, and takes off the size Work added, so the caller
    // leaves the length of bytes alone until then. A second release takes off 0.
    impl_->outstanding -= impl_->reads[index].bytes.size();
    impl_->reads[index].bytes = std::vector<uint8_t>();
    impl_->changed.notify_all();
}

std::unique_ptr<ArchiveSet::Batch> ArchiveSet::StartReads(std::vector<ArchiveRead> reads, size_t maxBytes) {
    auto impl = std::make_unique<Batch::Impl>();
    impl->set = this;
    impl->maxBytes = maxBytes;
    impl->reads = std::move(reads);
    impl->done.assign(impl->reads.size(), false);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>({cores, kMaxReadThreads, impl->reads.size()});
    Batch::Impl* work = impl.get();
    try {
        for (size_t i = 0; i < threads; ++i)
            impl->threads.emplace_back([work] { work->Work(); });
    } catch (const std::system_error&) {
    }
    return std::make_unique<Batch>(std::move(impl));
}

namespace {

// position stays within 0 and bytes.size(): seeks outside are refused, and a read moves it by no
// more than what is left. The subtraction in ReadMemory relies on that.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

ssize_t ReadMemory(void* cookie, char* buffer, size_t size) {
    auto* stream = static_cast<MemoryStream*>(cookie);
    // With 10 bytes and position 8, a request for 4096 gets 2 and the next one 0, which stdio
    // takes as end of file.
    const size_t count = std::min(size, stream->bytes.size() - stream->position);
    std::memcpy(buffer, stream->bytes.data() + stream->position, count);
    stream->position += count;
    return static_cast<ssize_t>(count);
}

// stdio passes the distance in *offset and reads the new position back from it. With 100 bytes,
// SEEK_END and -10 lead to 90; for SEEK_SET the base stays 0.
int SeekMemory(void* cookie, off64_t* offset, int whence) {
    auto* stream = static_cast<MemoryStream*>(cookie);
    long long base = 0;
    if (whence == SEEK_CUR) base = static_cast<long long>(stream->position);
    if (whence == SEEK_END) base = static_cast<long long>(stream->bytes.size());
    const long long target = base + *offset;
    // The size itself is a valid target, so a caller can seek to the end to learn the length. A
    // refused seek leaves the position as it was.
    if (target < 0 || target > static_cast<long long>(stream->bytes.size())) return -1;
    stream->position = static_cast<size_t>(target);
    *offset = target;
    return 0;
}

int CloseMemory(void* cookie) {
    // Runs from fclose, which is what frees the bytes.
    delete static_cast<MemoryStream*>(cookie);
    return 0;
}

}  // namespace

// With TZ unset, glibc checks the zone file again at local time conversions; naming the file
// spares that. The 0 keeps a TZ that is already set. setenv mustn't run while other threads read
// the environment, so call this before any archive set is opened.
void PrepareArchiveReading() { ::setenv("TZ", ":/etc/localtime", 0); }

std::FILE* OpenBytesAsFile(std::vector<uint8_t>&& bytes) {
    auto* stream = new MemoryStream{std::move(bytes), 0};
    // No write function is given, in keeping with the read-only mode.
    cookie_io_functions_t functions{ReadMemory, nullptr, SeekMemory, CloseMemory};
    std::FILE* file = ::fopencookie(stream, "rb", functions);
    // No stream means no close call, so the state is freed here; the caller's bytes are gone in
    // this case too.
    if (file == nullptr) delete stream;
    return file;
}

}  // namespace platform
