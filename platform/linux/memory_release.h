// Gives memory the allocator keeps after large frees back to the system, off the caller's thread.
// After a level's decodes are consumed, or its textures go, the freed pages would otherwise stay
// resident in the caches of the threads that used them. Linking this also keeps large blocks out
// of the heap altogether (memory_release.cpp).
#pragma once

namespace platform {

// Asks for one release soon; requests made while one is pending are merged into it.
void ReleaseFreedMemorySoon();

// Waits until no release is pending or running (tests and tools that measure memory).
void WaitForMemoryRelease();

}  // namespace platform
