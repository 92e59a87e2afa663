#include "platform/linux/memory_release.h"

#include <malloc.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// Blocks this large are mapped from the system and unmapped when freed. glibc would otherwise
// raise its threshold to the largest block freed so far (up to 32 MB), after which a level's
// texture storage and decoded images come from the heap, and the holes a replaced level leaves
// there stay resident between the next level's blocks.
constexpr int kMappedBlockBytes = 256 << 10;
// Fixing the mapping threshold also fixes the trimming one at its default of 128 KB, and the GL's
// per-frame scene memory then moves the heap's top down and up again every frame: a system call
// and fresh zeroed pages each time. The heap keeps up to this much free at its top; what a
// replaced level leaves is still handed back by the release below (malloc_trim).
constexpr int kKeptTopBytes = 4 << 20;
const bool kThresholdFixed =
    mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kKeptTopBytes) == 1;

// glibc gives each thread that allocates an arena of its own, reserving 64 MB of address space for
// each, up to 8 per core; with a thread per core (decoders, llvmpipe's rasterisers) the address
// space a level needs would grow with the machine. Two arenas serve our threads as fast (their
// blocks are few and large), so the program needs as much on 15 cores as on 2.
constexpr int kArenas = 2;
// A thread's stack reserves the stack limit (usually 8 MB) unless told otherwise; none of our
// threads nor the GL's need more than this.
constexpr size_t kThreadStackBytes = size_t(2) << 20;

bool BoundThreadMemory() {
    bool bounded = mallopt(M_ARENA_MAX, kArenas) == 1;
    pthread_attr_t attributes;
    if (pthread_getattr_default_np(&attributes) == 0) {
        size_t stack = 0;
        if (pthread_attr_getstacksize(&attributes, &stack) == 0 && stack > kThreadStackBytes)
            bounded = pthread_attr_setstacksize(&attributes, kThreadStackBytes) == 0 &&
                      pthread_setattr_default_np(&attributes) == 0 && bounded;
        pthread_attr_destroy(&attributes);
    }
    return bounded;
}
const bool kThreadMemoryBounded = BoundThreadMemory();

class Releaser {
public:
    static Releaser& Shared() {
        // Never destroyed: the thread may be waiting when the process exits.
        static Releaser* releaser = new Releaser();
        return *releaser;
    }

    void Request() {
        if (!started_) {
            malloc_trim(0);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requested_ = true;
        }
        wake_.notify_all();
    }

    void Free(std::vector<uint8_t> bytes) {
        if (!started_) return;  // freed here, on the caller's thread
        {
            std::lock_guard<std::mutex> lock(mutex_);
            doomed_.push_back(std::move(bytes));
        }
        wake_.notify_all();
    }

    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !requested_ && !running_ && doomed_.empty(); });
    }

private:
    // Without a thread (none can be made when the address space is short) the caller does the work.
    Releaser() {
        try {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
        }
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return requested_ || !doomed_.empty(); });
            std::vector<std::vector<uint8_t>> doomed;
            doomed.swap(doomed_);
            const bool trim = requested_;
            requested_ = false;
            running_ = true;
            lock.unlock();
            doomed.clear();
            if (trim) malloc_trim(0);
            lock.lock();
            running_ = false;
            if (!requested_ && doomed_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::vector<uint8_t>> doomed_;
    bool requested_ = false;
    bool running_ = false;
    bool started_ = false;
};

}  // namespace

void ReleaseFreedMemorySoon() { Releaser::Shared().Request(); }

void FreeSoon(std::vector<uint8_t> bytes) { Releaser::Shared().Free(std::move(bytes)); }

void WaitForMemoryRelease() { Releaser::Shared().Wait(); }

long ResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace platform
