/*
 * Writes an output under a temporary name beside its target and renames it into place, so the
 * target's name shows either the old content or the finished new one. Prepare has to succeed
 * before Commit: it creates the temporary file, and a non-empty temp_ marks that one is pending.
 * Discard, which failed commits and the destructor share, removes a pending file.
 */
#include "tools/bsprender/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::Discard() {
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool AtomicOutput::Prepare(const std::string& path, std::string& error) {
    Discard();
    if (path.empty() || path.back() == '/') {
        error = "cannot write '" + path + "': not a file name";
        return false;
    }
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        error = "cannot write '" + path + "': it is a folder";
        return false;
    }

    // The temporary file sits in the target's own folder because rename cannot cross file systems:
    // "out/a.png" gives "out/.a.png.tmp-XXXXXX". For "/a.png" the slash is at 0 and the folder
    // reported is "/".
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string pattern = prefix + "." + path.substr(prefix.size()) + ".tmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        int cause = errno;
        error = "cannot write into folder '" + folder + "': " + Reason(cause);
        return false;
    }
    ::close(fd);
    target_ = path;
    temp_ = buffer.data();
    return true;
}

bool AtomicOutput::Commit(const std::function<bool(const std::string& tempPath)>& write, std::string& error) {
    if (temp_.empty()) {
        error = "no output prepared";
        return false;
    }
    if (!write(temp_)) {
        error = "cannot write '" + target_ + "'";
        Discard();
        return false;
    }
    // mkstemp made the file 0600; give it the permissions an ordinary new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp_.c_str(), 0666 & ~mask);

    // Flushed before the rename, so that a crash does not leave the new name on unwritten data.
    int fd = ::open(temp_.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int cause = errno;
        error = "cannot write '" + target_ + "': " + Reason(cause);
        Discard();
        return false;
    }
    // The temporary name is gone after the rename; clearing it leaves the destructor nothing to
    // unlink.
    temp_.clear();
    return true;
}
