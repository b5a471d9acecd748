#include "platform/memory/allocator_tuning.h"

#include <malloc.h>

namespace tembrel {

namespace {

// Allocations up to this size come from the heap, so that socket and body pieces are reused, not mapped anew.
constexpr int kMmapThresholdBytes = 2 * 1024 * 1024;
// Freed heap kept before the top is returned to the kernel: room for the pieces of one upload in flight.
constexpr int kTrimThresholdBytes = 16 * 1024 * 1024;

} // namespace

void tuneAllocatorForStreaming()
{
#if defined(__GLIBC__)
    // Setting either value also stops glibc from moving them on its own after large frees.
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}

} // namespace tembrel
