#pragma once
// KLargeAllocator<T>: the allocator of the engine's and the text source's
// big arrays (the text of a file, the class table). A block of 2 MiB or more
// is mapped on its own and marked for huge pages, so the first touch of a
// text of hundreds of megabytes takes a fault per 2 MiB rather than per
// 4 KiB page, and its lookups miss the TLB far less; smaller blocks come
// from the heap. Where huge pages are not offered the mark is ignored.

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

template <typename T> class KLargeAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kLargeBytes = std::size_t{2} << 20;

    KLargeAllocator() = default;
    template <typename U> KLargeAllocator(const KLargeAllocator<U>&) noexcept {
    }

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) {
            return static_cast<T*>(::operator new(bytes));
        }
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) {
            throw std::bad_alloc();
        }
        madvise(block, bytes, MADV_HUGEPAGE);
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBytes) {
            ::operator delete(block);
        } else {
            munmap(block, bytes);
        }
    }

    template <typename U> bool operator==(const KLargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T> using KLargeVector = std::vector<T, KLargeAllocator<T>>;
