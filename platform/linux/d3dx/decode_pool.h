// Worker threads, one for each core but the device thread's, shared by every texture load:
// decoding, stretching and mip generation run there while the device thread goes on reading files,
// creating textures and uploading the ones that are ready.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::d3dx {

class DecodePool {
public:
    static DecodePool& Shared();

    explicit DecodePool(unsigned threadCount);
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // At the back of the queue, or with `first` at its front: a short job the device thread needs
    // before the decodes already waiting.
    void Submit(std::function<void()> job, bool first = false);

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Set once by the job that produces a result, awaited by whoever consumes it.
class Completion {
public:
    void Signal();
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool signalled_ = false;
};

}  // namespace platform::d3dx
