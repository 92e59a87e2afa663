#include "platform/linux/d3dx/decode_pool.h"

#include <algorithm>
#include <system_error>

namespace platform::d3dx {

DecodePool& DecodePool::Shared() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; that and a single core both
    // give one worker, while eight cores give seven.
    static DecodePool pool(cores > 1 ? cores - 1 : 1);
    return pool;
}

// As many threads as the system gives; with none, each job runs on the thread that submits it.
DecodePool::DecodePool(unsigned threadCount) {
    threads_.reserve(threadCount);
    try {
        for (unsigned i = 0; i < threadCount; ++i)
            threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    }
}

// Queued jobs still run before the workers end, so nobody waits forever on a Completion.
DecodePool::~DecodePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void DecodePool::Submit(std::function<void()> job, bool first) {
    if (threads_.empty()) {
        job();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (first) {
            jobs_.push_front(std::move(job));
        } else {
            jobs_.push_back(std::move(job));
        }
    }
    wake_.notify_one();
}

void DecodePool::Work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so other workers can take jobs meanwhile and the job
        // itself may call Submit.
        job();
    }
}

void Completion::Signal() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
    }
    done_.notify_all();
}

void Completion::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return signalled_; });
}

}  // namespace platform::d3dx
