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
    AdviseHugePages(mapping, bytes);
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
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    AdviseHugePages(mapping, mapping_bytes);
    return mapping;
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

// Large blocks ask for huge pages. On a virtual machine whose hypervisor
// keeps the guest's page tables itself (as the one this was measured on),
// the first write to each 4 KiB page of a fresh block exits to the
// hypervisor, even after the guest kernel has populated the page: the exit
// is charged to the writing instruction and no page-fault count shows it. A
// fetch of 10 million one-integer rows (152 MiB in the block and the row
// array) spent a quarter to a third of its samples on the two stores that
// first touch each page; with huge pages all our per-row code took about 6%,
// and the zeroing of the 2 MiB pages falls in the populate call ahead of the
// writes (see MakeBlockResident) rather than in a fault. Blocks below
// kHugePageBlockBytes keep small pages: a huge page would mostly be unused
// there. Advice the kernel refuses (no huge pages configured) changes
// nothing.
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

void AdviseHugePages(void* mapping, std::size_t bytes) noexcept {
    if (mapping != nullptr && bytes >= kHugePageBlockBytes) {
        madvise(mapping, bytes, MADV_HUGEPAGE);
    }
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
