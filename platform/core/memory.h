#pragma once
// How a program keeps the memory it frees.

namespace orv::platform {

// Keeps freed memory in the process for the next allocation instead of handing it back to
// the system after every large block (glibc's default, which makes zlib's state of each
// archive entry and each picture ImageMagick decodes page-fault in anew): blocks of any
// size come from the heap, and the heap gives memory back only when more than 64 MiB is
// free at its end. Process-wide: programs call it at their start; libraries leave their
// host's allocator alone. Returns false when the allocator refused a setting.
bool keepFreedMemoryInProcess();

// Lets every thread allocate from the one heap, so that a block one thread frees serves the
// next picture whichever thread asks for it. With a heap of its own per thread (glibc's
// default) each heap keeps its free memory for its own thread, and blocks too large for a
// thread's heap land in the main heap beside them: the memory held grows with the work done.
// Process-wide, set before any thread starts; returns false when the allocator refused it.
bool shareOneHeapBetweenThreads();

} // namespace orv::platform
