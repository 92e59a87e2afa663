#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "extensions/options/command_line.h"
#include "platform/data_archive.h"
#include "platform/linux/atomic_output.h"
#include "tools/bsprender/batch_run.h"
#include "tools/bsprender/catalog_write.h"
#include "tools/bsprender/render_job.h"

namespace {

// The render runs in a child process: under a memory limit the GL's compiler aborts, or faults, when
// a mapping fails, and no handler in that process can be trusted then. The parent waits, removes
// the child's temporary output and says what ran out.
constexpr size_t kSharedPathBytes = 4096;

volatile pid_t gChild = 0;
volatile std::sig_atomic_t gForwarded = 0;

extern "C" void ForwardSignal(int signal) {
    gForwarded = signal;
    if (gChild > 0) ::kill(gChild, signal);
}

// Every signal whose default ends a process: sent to the parent, it ends the render the same way.
const int kForwardedSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                 SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                                 SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

template <typename Each>
void ForEachForwardedSignal(Each each) {
    for (int signal : kForwardedSignals)
        each(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        each(signal);
}

int RenderHere(const CommandLine& options) {
    try {
        return RunRenderJob(options);
    } catch (const std::bad_alloc&) {
        std::fputs("bsprender: out of memory\n", stderr);
        return kExitFailed;
    }
}

std::string LimitText() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::string();
    return " (the address space is limited to " + std::to_string(limit.rlim_cur >> 20) + " MB)";
}

int RenderInChild(const CommandLine& options) {
    void* shared = ::mmap(nullptr, kSharedPathBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return RenderHere(options);
    char* temporary = static_cast<char*>(shared);
    temporary[0] = '\0';
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) return RenderHere(options);
    if (child == 0) {
        // A parent killed outright (SIGKILL) takes the render with it, and its temporary file.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) std::_Exit(kExitFailed);
        AtomicOutput::ShareTemporaryPath(temporary, kSharedPathBytes);
        const int code = RenderHere(options);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    gChild = child;
    ForEachForwardedSignal([](int signal) {
        struct sigaction previous;
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = ForwardSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    });
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (temporary[0] != '\0') ::unlink(temporary);
    const int ended = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    if (gForwarded != 0) {
        // Stopped from outside: ended by the same signal, as the render itself would have been.
        ::signal(gForwarded, SIG_DFL);
        ::raise(gForwarded);
    }
    const std::string limit = LimitText();
    if (!limit.empty()) {
        std::fprintf(stderr, "bsprender: ran out of memory%s\n", limit.c_str());
    } else {
        std::fprintf(stderr, "bsprender: the render stopped: %s\n", strsignal(ended));
    }
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    CommandLine options;
    std::string error;
    if (!ParseCommandLine(Program::kRender, args, options, error)) {
        std::fprintf(stderr, "bsprender: %s (see bsprender --help)\n", error.c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(Usage(Program::kRender).c_str(), stdout);
        return kExitRendered;
    }
    // A reader of stdout that has gone costs the statistics line, not the image already written.
    ::signal(SIGPIPE, SIG_IGN);
    // llvmpipe starts a rasteriser thread per core, each with its own stack and scratch memory;
    // under an address-space limit (a thumbnail host's) two draw a picture as well, so the run
    // needs as much on any number of cores as on two.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        ::setenv("LP_NUM_THREADS", "2", 0);
    }
    if (!options.catalogDir.empty()) return RunCatalog(options.catalogDir);
    if (options.archives || !options.batchList.empty()) platform::PrepareArchiveReading();
    // A collection run forks a worker of its own for each level.
    if (!options.batchList.empty()) return RunBatch(options);
    return RenderInChild(options);
}
