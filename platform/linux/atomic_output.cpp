#include "platform/linux/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Reason(int error) { return std::strerror(error); }

// What may be replaced: nothing at all, or a regular file. A FIFO or device is written through, not
// replaced, and a symbolic link would be replaced itself rather than what it names, so neither is
// the image file the user asked for. Empty when the target may be written.
std::string TargetProblem(const std::string& path) {
    struct stat existing;
    if (::lstat(path.c_str(), &existing) != 0) return std::string();  // nothing there, or the folder fails later
    if (S_ISREG(existing.st_mode)) return std::string();
    if (S_ISDIR(existing.st_mode)) return "it is a folder";
    if (S_ISLNK(existing.st_mode)) return "it is a symbolic link";
    return "not a regular file";
}

// The temporary file is removed also when the program is stopped by SIGINT or SIGTERM: the handler
// unlinks it (async-signal-safe) and lets the signal end the program as it would have.
const int kStopSignals[] = {SIGINT, SIGTERM};
char gArmedPath[4096];
volatile std::sig_atomic_t gArmed = 0;
struct sigaction gPrevious[2];
bool gInstalled[2];

extern "C" void RemoveTemporaryAndStop(int signal) {
    if (gArmed != 0) ::unlink(gArmedPath);
    // SA_RESETHAND has put the default action back; it takes effect once the handler returns.
    ::raise(signal);
}

void Arm(const std::string& temp) {
    if (temp.size() >= sizeof gArmedPath) return;
    std::memcpy(gArmedPath, temp.c_str(), temp.size() + 1);
    gArmed = 1;
    for (int i = 0; i < 2; ++i) {
        struct sigaction previous;
        gInstalled[i] = false;
        // A signal the caller ignores (a job started in the background) stays ignored.
        if (::sigaction(kStopSignals[i], nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndStop;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        gInstalled[i] = ::sigaction(kStopSignals[i], &action, &gPrevious[i]) == 0;
    }
}

void Disarm() {
    for (int i = 0; i < 2; ++i) {
        if (gInstalled[i]) ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
        gInstalled[i] = false;
    }
    gArmed = 0;
}

}  // namespace

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::Discard() {
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
        Disarm();
    }
}

bool AtomicOutput::Prepare(const std::string& path, std::string& error) {
    Discard();
    if (path.empty() || path.back() == '/') {
        error = "cannot write '" + path + "': not a file name";
        return false;
    }
    std::string problem = TargetProblem(path);
    if (!problem.empty()) {
        error = "cannot write '" + path + "': " + problem;
        return false;
    }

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
    Arm(temp_);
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

    int fd = ::open(temp_.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // Looked at again: something else may have taken the name while the frame was drawn.
    std::string problem = TargetProblem(target_);
    if (!problem.empty()) {
        error = "cannot write '" + target_ + "': " + problem;
        Discard();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int cause = errno;
        error = "cannot write '" + target_ + "': " + Reason(cause);
        Discard();
        return false;
    }
    temp_.clear();
    Disarm();
    return true;
}
