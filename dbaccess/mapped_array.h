#pragma once
// SMappedArray<T>: a growable array of plain records whose large blocks grow
// in place. A small array lives on the heap; once it needs more than
// kMappedArrayHeapBytes it moves into an anonymous mapping of its own, which
// then grows by remapping its pages (no copy), at least doubling its
// capacity. Growing a large array therefore never holds the old and the new
// block side by side, and the pages of the capacity not used yet are never
// touched, so a result set's row array costs about its own size at every
// point of a fetch.
//
// A mapped block is made resident a stretch at a time ahead of the adds
// (MakeBlockResident): one system call readies the pages of the next stretch
// where touching them one by one would take a page fault each. The stretch is
// a bounded fraction of what is held, so the pages readied and not used yet
// stay small beside the array.
//
// Elements are moved as raw memory and never constructed or destroyed one by
// one, so T must be trivially copyable; slots beyond the count hold no
// meaningful value. A capacity beyond an int32 count, or memory that cannot
// be had, is refused with std::bad_alloc and the array is left as it was.
// One thread uses an array at a time.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

// Largest block kept on the heap; a larger one is a mapping.
inline constexpr std::size_t kMappedArrayHeapBytes = 64 * 1024;

// The block behind an SMappedArray: `old_block` (null for none) holding
// `used_bytes` of data in a block of `old_bytes`, replaced by a block of
// `new_bytes` with the same data first. Null, leaving the old block whole,
// when the memory cannot be had.
void* ResizeArrayBlock(void* old_block, std::size_t old_bytes, std::size_t new_bytes, std::size_t used_bytes);
// Frees a block of `bytes` made by ResizeArrayBlock (null: nothing).
void FreeArrayBlock(void* block, std::size_t bytes) noexcept;
// The bytes a block asked for `bytes` really holds (a mapping is whole pages).
std::size_t ArrayBlockBytes(std::size_t bytes);

// Readies the pages of a block of `block_bytes` (a heap block: all of it at
// once) so that at least `needed_bytes` from its start can be written without
// a page fault, and a stretch beyond them as well: a bounded part of
// `used_bytes` (at least kResidentStretchMinBytes, at most
// kResidentStretchMaxBytes). `ready_bytes` says how much was readied before.
// Returns the new ready size, never beyond the block. Where the kernel cannot
// populate pages the pages are left to be faulted in as they are written.
std::size_t MakeBlockResident(void* block, std::size_t block_bytes, std::size_t ready_bytes, std::size_t needed_bytes,
                              std::size_t used_bytes) noexcept;
inline constexpr std::size_t kResidentStretchMinBytes = 1024 * 1024;
inline constexpr std::size_t kResidentStretchMaxBytes = 32 * 1024 * 1024;
// The stretch readied beyond what is used is at most used / this.
inline constexpr std::size_t kResidentStretchDivisor = 16;
// A private anonymous mapping of `old_bytes` grown to `new_bytes`, moved
// where it must be, its first `kept_bytes` kept; MAP_FAILED (the old mapping
// untouched) when that fails.
void* RemapBlock(void* mapping, std::size_t old_bytes, std::size_t new_bytes, std::size_t kept_bytes) noexcept;
// Tests only: behave as a kernel that refuses to populate pages (true), or
// as this one (false).
void SetPopulateRefusedForTesting(bool refused) noexcept;

template <typename T> class SMappedArray {
    static_assert(std::is_trivially_copyable_v<T>, "SMappedArray moves its elements as raw memory");

public:
    static constexpr int kMinCapacity = 8;

    SMappedArray() = default;
    SMappedArray(const SMappedArray& other) {
        *this = other;
    }
    SMappedArray(SMappedArray&& other) noexcept
        : m_data(other.m_data), m_count(other.m_count), m_capacity(other.m_capacity), m_ready(other.m_ready) {
        other.m_data = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
        other.m_ready = 0;
    }
    ~SMappedArray() {
        Free();
    }

    // Copies the elements into a block of this array's own; an empty source
    // frees this array's block.
    SMappedArray& operator=(const SMappedArray& other) {
        if (this == &other) {
            return *this;
        }
        if (other.m_count == 0) {
            Free();
            return *this;
        }
        const int kept = m_count;
        m_count = 0; // nothing of the old elements needs to move
        try {
            Reserve(other.m_count);
        } catch (const std::bad_alloc&) {
            m_count = kept;
            throw;
        }
        std::memcpy(static_cast<void*>(m_data), other.m_data, Bytes(other.m_count));
        m_count = other.m_count;
        return *this;
    }
    SMappedArray& operator=(SMappedArray&& other) noexcept {
        if (this != &other) {
            Free();
            std::swap(m_data, other.m_data);
            std::swap(m_count, other.m_count);
            std::swap(m_capacity, other.m_capacity);
            std::swap(m_ready, other.m_ready);
        }
        return *this;
    }

    int GetCount() const {
        return m_count;
    }
    int GetCapacity() const {
        return m_capacity;
    }
    // Elements that can be added before the next pages are readied.
    int GetReadyCapacity() const {
        return m_ready;
    }
    bool IsEmpty() const {
        return m_count == 0;
    }
    T* GetData() {
        return m_data;
    }
    const T* GetData() const {
        return m_data;
    }

    T& operator[](int index) {
        assert(index >= 0 && index < m_count && "SMappedArray index out of range");
        return m_data[index];
    }
    const T& operator[](int index) const {
        assert(index >= 0 && index < m_count && "SMappedArray index out of range");
        return m_data[index];
    }

    T* begin() {
        return m_data;
    }
    T* end() {
        return m_data + m_count;
    }
    const T* begin() const {
        return m_data;
    }
    const T* end() const {
        return m_data + m_count;
    }

    // Ensures room for `min_capacity` elements: at least kMinCapacity, and at
    // least twice the count when the block must grow.
    void Reserve(int min_capacity) {
        if (min_capacity <= m_capacity) {
            return;
        }
        const std::int64_t doubled = 2 * static_cast<std::int64_t>(m_count);
        const std::int64_t wanted = std::max<std::int64_t>({min_capacity, doubled, kMinCapacity});
        const std::int64_t capacity = std::min<std::int64_t>(wanted, kMaxCapacity);
        if (capacity < min_capacity) {
            throw std::bad_alloc();
        }
        const std::size_t asked = Bytes(static_cast<int>(capacity));
        void* block = ResizeArrayBlock(m_data, Bytes(m_capacity), asked, Bytes(m_count));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        if (block != m_data && !IsMapping(m_capacity)) {
            m_ready = 0; // a fresh mapping, or a heap block made ready below
        }
        m_data = static_cast<T*>(block);
        const std::size_t held = ArrayBlockBytes(asked) / sizeof(T);
        m_capacity = static_cast<int>(std::min<std::size_t>(held, kMaxCapacity));
        if (!IsMapping(m_capacity)) {
            m_ready = m_capacity;
        }
    }

    // Room for `count` elements, their pages ready: an Add up to that count
    // neither grows the block nor readies pages.
    void ReadyFor(int count) {
        Reserve(count);
        MakeReady(count);
    }

    // Appends a copy of the element (which may be one of this array's own)
    // and returns its index.
    int Add(const T& element) {
        if (m_count == m_ready) {
            const T copy = element;
            Reserve(m_count + 1);
            MakeReady(m_count + 1);
            m_data[m_count] = copy;
        } else {
            m_data[m_count] = element;
        }
        return m_count++;
    }

    // Empties the array and keeps its block for the next adds, so that an
    // array refilled to about the same count writes into pages it has
    // touched before instead of mapping and faulting in fresh ones.
    void RemoveAll() noexcept {
        m_count = 0;
    }

    // Frees the block; the array becomes empty.
    void Free() noexcept {
        FreeArrayBlock(m_data, Bytes(m_capacity));
        m_data = nullptr;
        m_count = 0;
        m_capacity = 0;
        m_ready = 0;
    }

private:
    static constexpr std::int64_t kMaxCapacity = std::numeric_limits<std::int32_t>::max() / sizeof(T);

    static std::size_t Bytes(int count) {
        return static_cast<std::size_t>(std::max(count, 0)) * sizeof(T);
    }
    static bool IsMapping(int capacity) {
        return Bytes(capacity) > kMappedArrayHeapBytes;
    }
    // Readies the pages for `count` elements and the stretch after them.
    void MakeReady(int count) {
        if (count <= m_ready) {
            return;
        }
        const std::size_t block_bytes = ArrayBlockBytes(Bytes(m_capacity));
        const std::size_t ready = MakeBlockResident(m_data, block_bytes, Bytes(m_ready), Bytes(count), Bytes(m_count));
        m_ready = static_cast<int>(std::min<std::size_t>(ready / sizeof(T), static_cast<std::size_t>(m_capacity)));
    }

    T* m_data = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_ready = 0; // elements whose pages are ready, at most the capacity
};
