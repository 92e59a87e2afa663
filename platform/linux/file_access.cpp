/*
 * Opens regular files for reading without blocking on special ones, and makes relative paths
 * absolute so they outlast a change of working folder. The two functions are independent; the
 * folder descriptors kept by the second are the only state.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

std::FILE* OpenRegularFile(const char* path, FileOpenStatus* status) {
    FileOpenStatus ignored;
    FileOpenStatus& result = status != nullptr ? *status : ignored;
    // Stands for every failure not singled out below, so a refused permission or a failed fdopen
    // also reports kMissing.
    result = FileOpenStatus::kMissing;
    // Non-blocking, so that opening a FIFO with no writer returns at once; checked before any read.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat info;
    const bool measured = ::fstat(fd, &info) == 0;
    if (!measured || !S_ISREG(info.st_mode)) {
        if (measured && (S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) ||
                         S_ISBLK(info.st_mode) || S_ISSOCK(info.st_mode))) {
            result = FileOpenStatus::kNotRegular;
        }
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag was needed only for the open; the caller gets an ordinary blocking stream.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    result = FileOpenStatus::kOpened;
    return file;
}

std::string AbsoluteFilePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::vector<char> folder(PATH_MAX);
    if (::getcwd(folder.data(), folder.size()) != nullptr) return std::string(folder.data()) + "/" + path;
    // These two errors mean the folder's own path is too long; any other failure returns the
    // relative path unchanged.
    if (errno != ERANGE && errno != ENAMETOOLONG) return path;
    // One descriptor for each such folder, whichever the program was in when it asked.
    static std::mutex mutex;
    // Keyed by device and inode; the descriptors stay open because returned paths name them.
    static std::map<std::pair<dev_t, ino_t>, int> folders;
    struct stat info;
    if (::stat(".", &info) != 0) return path;
    std::lock_guard<std::mutex> lock(mutex);
    auto [found, added] = folders.try_emplace({info.st_dev, info.st_ino}, -1);
    if (added) found->second = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (found->second < 0) return path;
    return "/proc/self/fd/" + std::to_string(found->second) + "/" + path;
}
