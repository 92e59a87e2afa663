/*
 * Opens a path for reading as a stdio stream, and hands the stream out just when fstat shows the
 * opened descriptor to be a regular file.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* OpenRegularFile(const char* path, FileOpenStatus* status) {
    FileOpenStatus ignored;
    FileOpenStatus& result = status != nullptr ? *status : ignored;
    // Stays the answer for a failed open, fstat or fdopen too, so a file without read permission
    // also comes back as kMissing.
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
    // O_NONBLOCK was for the open alone; if the flags can't be read, the stream keeps it.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    result = FileOpenStatus::kOpened;
    return file;
}
