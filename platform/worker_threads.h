// A few threads for work that needs no device, such as preparing texels that the device thread then
// hands to Direct3D. Below the system code, with one branch per platform.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class WorkerThreads {
public:
    // At most `count` threads (and no more than the machine has cores), started with the first job.
    explicit WorkerThreads(unsigned count);
    ~WorkerThreads();  // waits for every job, running those not yet started itself
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs the job on one of the threads, in no particular order with the others.
    void Submit(std::function<void()> job);
    // Returns once every job submitted so far has run; the caller runs those not yet started.
    void Wait();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
