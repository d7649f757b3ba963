#include "dbaccess/mapped_array.h"

#include <sys/mman.h>

#include <cstdlib>

namespace {

constexpr std::size_t kPageBytes = 4096;

bool IsHeapBlock(std::size_t bytes) {
    return bytes <= kMappedArrayHeapBytes;
}

void* MapBlock(std::size_t bytes) {
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : mapping;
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
    void* mapping = mremap(old_block, ArrayBlockBytes(old_bytes), mapping_bytes, MREMAP_MAYMOVE);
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
