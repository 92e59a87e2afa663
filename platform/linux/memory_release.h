// Gives memory the allocator keeps after large frees back to the system, off the caller's thread.
// After a level's decodes are consumed, or its textures go, the freed pages would otherwise stay
// resident in the caches of the threads that used them. Linking this also keeps large blocks out
// of the heap altogether (memory_release.cpp).
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Asks for one release soon; requests made while one is pending are merged into it.
void ReleaseFreedMemorySoon();

// Frees the bytes on the release thread: unmapping a large block is no work for the device thread.
void FreeSoon(std::vector<uint8_t> bytes);

// Waits until no release is pending or running (tests and tools that measure memory).
void WaitForMemoryRelease();

// The process's resident size now (VmRSS), in kB; 0 where it can't be read.
long ResidentKb();

}  // namespace platform
