// Opening a file that the data names: only a regular file is ever read, so a FIFO or a device in its
// place can't block the program. Below the system code, with one branch per platform.
#pragma once

#include <cstdio>
#include <string>

enum class FileOpenStatus {
    kOpened,
    kMissing,     // nothing at the path, or it can't be opened
    kNotRegular,  // a directory, FIFO, device or socket
};

// The file opened for reading in binary mode, or null with the reason in *status (when given); for
// kMissing errno then holds the system's reason.
std::FILE* OpenRegularFile(const char* path, FileOpenStatus* status = nullptr);

// `path` made absolute against the current folder, so it still names the same file after the
// folder changes. Where the current folder's own path is too long for the system's calls (Linux:
// PATH_MAX), the folder is reached through a descriptor held open for the run instead. An empty or
// absolute path is returned as it is.
std::string AbsoluteFilePath(const std::string& path);
