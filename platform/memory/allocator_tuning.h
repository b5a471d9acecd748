#pragma once

namespace tembrel {

// A fast upload passes mebibyte pieces between the socket, the body queue and the file workers. With glibc's
// defaults the heap top is handed back to the kernel as soon as a few of them are freed, and the next pieces fault
// their pages in again: over TLS that costs as much CPU as the decryption. Keeping a bounded amount of freed heap
// (and keeping those pieces on the heap at all) removes that churn; memory stays bounded by the pieces in flight
// plus the kept margin, whatever the file size. Call once at process start.
void tuneAllocatorForStreaming();

} // namespace tembrel
