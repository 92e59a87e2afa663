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

#include "platform/printable_name.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string Quoted(const std::string& path) {
    std::string quoted(1, '\'');
    quoted += platform::PrintableName(path);
    quoted += '\'';
    return quoted;
}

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

// The temporary file is removed also when a signal ends the program: every signal whose default
// action ends the process (SIGKILL and SIGSTOP can't be caught) gets a handler that unlinks the file
// (async-signal-safe) and lets the signal end the program as it would have. A signal the caller
// ignores or handles itself is left alone.
const int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                              SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                              SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
constexpr int kMaxSignals = 64;
char* volatile gArmedPath = nullptr;  // the temporary file's path, owned by gArmedStorage
std::string gArmedStorage;
struct sigaction gPrevious[kMaxSignals + 1];
bool gInstalled[kMaxSignals + 1];

extern "C" void RemoveTemporaryAndStop(int signal) {
    if (char* path = gArmedPath) ::unlink(path);
    // SA_RESETHAND has put the default action back; it takes effect once the handler returns (a
    // fault's instruction runs again and faults again).
    ::raise(signal);
}

template <typename Each>
void ForEachEndingSignal(Each each) {
    for (int signal : kEndingSignals)
        each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal <= kMaxSignals; ++signal)
        each(signal);
}

char* gSharedPath = nullptr;
size_t gSharedSize = 0;

void Arm(const std::string& temp) {
    gArmedStorage = temp;
    gArmedPath = gArmedStorage.data();
    if (gSharedPath != nullptr && temp.size() < gSharedSize) std::memcpy(gSharedPath, temp.c_str(), temp.size() + 1);
    ForEachEndingSignal([](int signal) {
        struct sigaction previous;
        gInstalled[signal] = false;
        // A signal the caller ignores (a job started in the background) stays ignored.
        if (::sigaction(signal, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) ||
            previous.sa_handler != SIG_DFL)
            return;
        struct sigaction action {};
        action.sa_handler = RemoveTemporaryAndStop;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        gInstalled[signal] = ::sigaction(signal, &action, &gPrevious[signal]) == 0;
    });
}

void Disarm() {
    ForEachEndingSignal([](int signal) {
        if (gInstalled[signal]) ::sigaction(signal, &gPrevious[signal], nullptr);
        gInstalled[signal] = false;
    });
    gArmedPath = nullptr;
    gArmedStorage.clear();
    if (gSharedPath != nullptr) gSharedPath[0] = '\0';
}

// The temporary file's name: ".<name>.tmp-XXXXXX" beside the target, the name shortened where the
// folder's file system would refuse the longer one, so any name the file system takes is written.
std::string TemporaryPattern(const std::string& folder, const std::string& prefix, const std::string& name) {
    const std::string suffix = ".tmp-XXXXXX";
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    std::string base = "." + name;
    if (base.size() + suffix.size() > size_t(limit) && size_t(limit) > suffix.size() + 1)
        base.resize(size_t(limit) - suffix.size());
    return prefix + base + suffix;
}

}  // namespace

AtomicOutput::~AtomicOutput() { Discard(); }

void AtomicOutput::ShareTemporaryPath(char* buffer, size_t size) {
    gSharedPath = size > 0 ? buffer : nullptr;
    gSharedSize = size;
    if (gSharedPath != nullptr) gSharedPath[0] = '\0';
}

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
        error = "cannot write " + Quoted(path) + ": not a file name";
        return false;
    }
    std::string problem = TargetProblem(path);
    if (!problem.empty()) {
        error = "cannot write " + Quoted(path) + ": " + problem;
        return false;
    }

    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string pattern = TemporaryPattern(folder, prefix, path.substr(prefix.size()));
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    int fd = ::mkstemp(buffer.data());
    if (fd < 0) {
        int cause = errno;
        error = "cannot write into folder " + Quoted(folder) + ": " + Reason(cause);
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
    // The writer's last failing call leaves the reason in errno (a full disk: ENOSPC).
    errno = 0;
    if (!write(temp_)) {
        int cause = errno;
        error = "cannot write " + Quoted(target_) + (cause != 0 ? ": " + Reason(cause) : std::string());
        Discard();
        return false;
    }
    // mkstemp made the file 0600; give it the permissions an ordinary new file gets.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temp_.c_str(), 0666 & ~mask);

    // Some file systems report a full disk only when the data reaches it.
    int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
        int cause = errno;
        ::close(fd);
        if (!synced) {
            error = "cannot write " + Quoted(target_) + ": " + Reason(cause);
            Discard();
            return false;
        }
    }
    // Looked at again: something else may have taken the name while the frame was drawn.
    std::string problem = TargetProblem(target_);
    if (!problem.empty()) {
        error = "cannot write " + Quoted(target_) + ": " + problem;
        Discard();
        return false;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        int cause = errno;
        error = "cannot write " + Quoted(target_) + ": " + Reason(cause);
        Discard();
        return false;
    }
    temp_.clear();
    Disarm();
    return true;
}

bool WriteFileWhole(const std::string& path, const std::string& bytes, std::string& error) {
    AtomicOutput output;
    if (!output.Prepare(path, error)) return false;
    return output.Commit(
        [&](const std::string& tempPath) {
            std::FILE* file = std::fopen(tempPath.c_str(), "wb");
            if (file == nullptr) return false;
            const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            return std::fclose(file) == 0 && written;
        },
        error);
}
