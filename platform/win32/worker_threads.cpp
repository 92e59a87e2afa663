// The Windows build's threads: none of its own, each job runs on the caller's thread as it is
// submitted, so the work is the same and only its order differs.
#include "platform/worker_threads.h"

namespace platform {

struct WorkerThreads::Impl {};

WorkerThreads::WorkerThreads(unsigned count) { (void)count; }

WorkerThreads::~WorkerThreads() = default;

void WorkerThreads::Submit(std::function<void()> job) { job(); }

void WorkerThreads::Wait() {}

}  // namespace platform
