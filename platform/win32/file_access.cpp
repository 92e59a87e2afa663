/*
 * Opens a file for reading once its path has proved to name a file on disk, and makes relative
 * paths absolute. The opening goes in steps: the attributes rule out directories, a short-lived
 * handle rules out devices, and only then does fopen make the stream the caller gets. A system
 * call that fails on the way has its error translated to errno.
 */
#include "platform/file_access.h"

#include <windows.h>

#include <cerrno>

namespace {

// errno for the last error of a file call, as the C runtime would have set it.
void SetErrnoFromLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        default: errno = EIO; break;
    }
}

}  // namespace

std::FILE* OpenRegularFile(const char* path, FileOpenStatus* status) {
    FileOpenStatus ignored;
    FileOpenStatus& result = status != nullptr ? *status : ignored;
    // Stays kMissing whenever a call fails, even for a file that exists but is denied; errno then
    // tells EACCES from ENOENT.
    result = FileOpenStatus::kMissing;
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetErrnoFromLastError();
        return nullptr;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        result = FileOpenStatus::kNotRegular;
        return nullptr;
    }
    // Device names (CON, NUL, COM1, pipes) are not disk files.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        SetErrnoFromLastError();
        return nullptr;
    }
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) {
        result = FileOpenStatus::kNotRegular;
        return nullptr;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file != nullptr) result = FileOpenStatus::kOpened;
    return file;
}

std::string AbsoluteFilePath(const std::string& path) {
    if (path.empty()) return path;
    char absolute[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, absolute, NULL);
    // When the buffer is too small the call returns the size it needs, so 300 means nothing usable
    // was written. That and 0 both give the path back unchanged.
    return length > 0 && length < MAX_PATH ? std::string(absolute, length) : path;
}
