#include "dbaccess/mapped_array.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older headers lack the name
#endif

namespace {

constexpr std::size_t kPageBytes = 4096;

// Cleared when the kernel answers that it has no MADV_POPULATE_WRITE (EINVAL
// before 5.14): the pages are then faulted in as they are written, as before.
std::atomic<bool> g_populate_works{true};
std::atomic<bool> g_populate_refused_for_testing{false};

bool IsHeapBlock(std::size_t bytes) {
    return bytes <= kMappedArrayHeapBytes;
}

void* MapBlock(std::size_t bytes) {
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    return mapping;
}

} // namespace

std::size_t ArrayBlockBytes(std::size_t bytes) {
    if (IsHeapBlock(bytes)) {
        return bytes;
    }
    return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
}

// Three roads: heap to heap (realloc), heap to a first mapping (one copy of
// a block of at most kMappedArrayHeapBytes), mapping to a larger mapping
// (mremap moves page-table entries, not data).
void* ResizeArrayBlock(void* old_block, std::size_t old_bytes, std::size_t new_bytes, std::size_t used_bytes) {
    if (IsHeapBlock(new_bytes)) {
        return std::realloc(old_block, new_bytes);
    }
    const std::size_t mapping_bytes = ArrayBlockBytes(new_bytes);
    if (old_block == nullptr || IsHeapBlock(old_bytes)) {
        void* mapping = MapBlock(mapping_bytes);
        if (mapping != nullptr && old_block != nullptr) {
            std::memcpy(mapping, old_block, used_bytes);
            std::free(old_block);
        }
        return mapping;
    }
    void* mapping = RemapBlock(old_block, ArrayBlockBytes(old_bytes), mapping_bytes, used_bytes);
    return mapping == MAP_FAILED ? nullptr : mapping;
}

void FreeArrayBlock(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (IsHeapBlock(bytes)) {
        std::free(block);
        return;
    }
    munmap(block, ArrayBlockBytes(bytes));
}

// Blocks keep small pages; they are not advised to take huge ones. Huge
// pages come from the kernel's large free blocks, which a virtual machine
// whose balloon reports free memory hands back to the host: every 2 MiB page
// of a fresh block then had to be zeroed in memory the host gives anew, and
// readying 160 MiB (10 million one-integer rows) took 0.9 to 3.7 s, against
// 0.05 to 0.12 s in small pages. Where the kernel compacts memory for advised
// ranges, the advice stalls the same call on a bare machine. Small pages cost
// a fault each only where they are not readied ahead (MakeBlockResident),
// and the writes after that showed no cost per page.
// The thread sanitizer sees no mremap: the history of the range a block
// moved from stays, and the range it moved to has none, so a block that
// another thread's block once held reads as that thread's. Under it a
// growth is a new mapping, a copy and an unmap, which it follows.
#if defined(__SANITIZE_THREAD__)
#define TW_REMAP_BY_COPY 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TW_REMAP_BY_COPY 1
#endif
#endif

void* RemapBlock(void* mapping, std::size_t old_bytes, std::size_t new_bytes,
                 [[maybe_unused]] std::size_t kept_bytes) noexcept {
#ifdef TW_REMAP_BY_COPY
    void* moved = mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (moved != MAP_FAILED) {
        std::memcpy(moved, mapping, std::min(kept_bytes, old_bytes));
        munmap(mapping, old_bytes);
    }
    return moved;
#else
    return mremap(mapping, old_bytes, new_bytes, MREMAP_MAYMOVE);
#endif
}

void SetPopulateRefusedForTesting(bool refused) noexcept {
    g_populate_refused_for_testing.store(refused, std::memory_order_relaxed);
}

// Faulting in a fresh page costs an exception, a page allocation and a return
// for every 4 KiB, dear on a virtual machine; one madvise readies hundreds of
// pages in one entry. The stretch grows with what is held (a fixed fraction),
// so the calls stay few for a large block while what is readied and unused
// stays a bounded part of it.
std::size_t MakeBlockResident(void* block, std::size_t block_bytes, std::size_t ready_bytes, std::size_t needed_bytes,
                              std::size_t used_bytes) noexcept {
    if (block == nullptr) {
        return 0;
    }
    if (IsHeapBlock(block_bytes)) {
        return block_bytes; // small, and the heap's pages are mostly touched already
    }
    if (needed_bytes <= ready_bytes) {
        return ready_bytes;
    }
    const std::size_t stretch =
        std::clamp(used_bytes / kResidentStretchDivisor, kResidentStretchMinBytes, kResidentStretchMaxBytes);
    const std::size_t end = std::min(block_bytes, (needed_bytes + stretch + kPageBytes - 1) / kPageBytes * kPageBytes);
    const std::size_t first = ready_bytes / kPageBytes * kPageBytes;
    if (end <= first || g_populate_refused_for_testing.load(std::memory_order_relaxed) ||
        !g_populate_works.load(std::memory_order_relaxed)) {
        return end;
    }
    auto* start = static_cast<unsigned char*>(block) + first;
    if (reinterpret_cast<std::uintptr_t>(start) % kPageBytes != 0) {
        return end; // not a mapping after all; nothing to ready
    }
    if (madvise(start, end - first, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
        g_populate_works.store(false, std::memory_order_relaxed);
    }
    // On any other failure (no memory now) the writes fault the pages in, and
    // fail there as they would have without this.
    return end;
}
