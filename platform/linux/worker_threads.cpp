/*
 * Runs submitted jobs on threads started as the queue needs them, up to a limit set at
 * construction. One mutex guards the queue, the running count and the stop flag, and is released
 * while a queued job runs. Waiting lends the calling thread to the queue, then sleeps until
 * nothing is queued or running; destruction does the same before it stops and joins the threads.
 */
#include "platform/worker_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

struct WorkerThreads::Impl {
    unsigned most = 1;
    std::mutex mutex;
    std::condition_variable wake;  // a job, or the end
    std::condition_variable idle;  // every job run
    std::deque<std::function<void()>> jobs;
    size_t running = 0;
    bool stopping = false;
    std::vector<std::thread> threads;

    // The caller takes jobs not yet started rather than wait for a thread to be free.
    void Help() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            ++running;
            lock.unlock();
            job();
            lock.lock();
            --running;
        }
        idle.wait(lock, [this] { return jobs.empty() && running == 0; });
    }

    // A job must not throw, since that would end the process here, nor wait for this pool, since
    // its own place in running would keep the count above 0.
    void Work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            // Reached with an empty queue only when stopping, so jobs still queued are run before
            // a thread leaves.
            if (jobs.empty()) return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            ++running;
            lock.unlock();
            job();
            lock.lock();
            --running;
            if (jobs.empty() && running == 0) idle.notify_all();
        }
    }
};

WorkerThreads::WorkerThreads(unsigned count) : impl_(std::make_unique<Impl>()) {
    const unsigned cores = std::thread::hardware_concurrency();
    // At least 1 and at most the core count: 8 asked on 4 cores gives 4. A core count of 0 means
    // unknown and sets no cap.
    impl_->most = count == 0 ? 1 : (cores != 0 && count > cores ? cores : count);
}

WorkerThreads::~WorkerThreads() {
    impl_->Help();
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    for (std::thread& thread : impl_->threads)
        thread.join();
}

void WorkerThreads::Submit(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->jobs.push_back(std::move(job));
    // Adds a thread when queued jobs outnumber free threads: with 2 threads, 1 running and 2 jobs
    // queued, 2 > 1 starts a third.
    if (impl_->threads.size() < impl_->most && impl_->jobs.size() > impl_->threads.size() - impl_->running) {
        try {
            impl_->threads.emplace_back([impl = impl_.get()] { impl->Work(); });
        } catch (const std::system_error&) {
            // Settles for the threads already there, so later calls do not try again.
            impl_->most = unsigned(impl_->threads.size());
        }
    }
    if (impl_->threads.empty()) {
        // No thread could be started: the caller runs it.
        std::function<void()> now = std::move(impl_->jobs.back());
        impl_->jobs.pop_back();
        lock.unlock();
        now();
        return;
    }
    impl_->wake.notify_one();
}

void WorkerThreads::Wait() { impl_->Help(); }

}  // namespace platform
