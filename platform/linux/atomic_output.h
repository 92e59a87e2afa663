// Writing a file so that it appears whole or not at all: the data goes to a temporary file in
// the target's folder, which is then renamed over the target. Only a new file or a regular file is
// replaced; the temporary file goes also when a signal ends the program (any but SIGKILL). One
// output at a time may be prepared. Errors name the path with its control characters escaped, and
// say why (the system's reason, such as "No space left on device").
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class AtomicOutput {
public:
    AtomicOutput() = default;
    ~AtomicOutput();  // removes the temporary file unless it was committed
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // Makes the temporary file now, so that an unwritable folder, or a folder, FIFO, device or
    // symbolic link at the path, is found before any work is done. False with the reason in error.
    bool Prepare(const std::string& path, std::string& error);

    // write fills the file at the path it is given and returns false on failure. Then the
    // temporary file replaces the target. On any failure the temporary file is removed.
    bool Commit(const std::function<bool(const std::string& tempPath)>& write, std::string& error);

    const std::string& TempPath() const { return temp_; }

    // Also keeps the temporary file's path (or "" when there is none) in `buffer`: memory shared
    // with a parent process, which removes the file when this process ends where no handler runs.
    static void ShareTemporaryPath(char* buffer, size_t size);

private:
    void Discard();

    std::string target_;
    std::string temp_;  // empty when there is none
};

// The bytes as the whole file at path, through an AtomicOutput. False with the reason in error.
bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error);
