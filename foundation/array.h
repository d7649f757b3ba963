#pragma once
// KArray<T>: a growable array of plain records that costs one pointer when
// empty. The object is a pointer to the first element of one allocation laid
// out as {capacity int32, count int32, elements}; a null pointer is an empty
// array with no storage. Elements are moved as raw memory and never
// constructed or destroyed one by one, so T must be trivially copyable; slots
// beyond the count are kept zero-filled.
//
// The first allocation holds at least 8 elements; growing for one more element
// doubles the capacity, so appends are amortised O(1). A capacity beyond what
// an int32 count (or the address space) can describe is refused with
// std::bad_alloc and the array is left as it was; so is a failed allocation.

#include <algorithm>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "platform/core/check.h"

template <typename T> class KArray {
    static_assert(std::is_trivially_copyable_v<T>, "KArray moves its elements as raw memory");

public:
    static constexpr int kMinCapacity = 8;

    KArray() = default;
    KArray(const KArray& other) {
        *this = other;
    }
    KArray(KArray&& other) noexcept : m_data(other.m_data) {
        other.m_data = nullptr;
    }
    ~KArray() {
        Free();
    }

    // Copies the elements. An empty source frees this array's block; otherwise
    // the block is reused when it is large enough, so the capacity may stay
    // larger than the source's.
    KArray& operator=(const KArray& other) {
        if (this == &other) {
            return *this;
        }
        if (other.IsEmpty()) {
            Free();
            return *this;
        }
        const int count = other.GetCount();
        Reserve(count);
        std::memcpy(static_cast<void*>(m_data), other.m_data, Bytes(count));
        ZeroSlots(count, GetCount());
        SetCount(count);
        return *this;
    }
    KArray& operator=(KArray&& other) noexcept {
        if (this != &other) {
            Free();
            m_data = other.m_data;
            other.m_data = nullptr;
        }
        return *this;
    }

    int GetCount() const {
        return m_data == nullptr ? 0 : Header()[kCountSlot];
    }
    int GetCapacity() const {
        return m_data == nullptr ? 0 : Header()[kCapacitySlot];
    }
    bool IsEmpty() const {
        return GetCount() == 0;
    }
    T* GetData() {
        return m_data;
    }
    const T* GetData() const {
        return m_data;
    }

    T& operator[](int index) {
        assert(index >= 0 && index < GetCount() && "KArray index out of range");
        return m_data[index];
    }
    const T& operator[](int index) const {
        assert(index >= 0 && index < GetCount() && "KArray index out of range");
        return m_data[index];
    }

    T* begin() {
        return m_data;
    }
    T* end() {
        return m_data + GetCount();
    }
    const T* begin() const {
        return m_data;
    }
    const T* end() const {
        return m_data + GetCount();
    }

    // Ensures room for `min_capacity` elements. An empty array allocates
    // max(min_capacity, 8) zeroed slots. A smaller block is replaced by one of
    // max(min_capacity, 2 x count) slots: asked for one more element when full,
    // that doubles the capacity. A large enough block is left alone.
    void Reserve(int min_capacity) {
        if (m_data == nullptr) {
            const int capacity = std::max(min_capacity, kMinCapacity);
            RefuseBeyondLimit(capacity);
            T* data = Allocate(capacity);
            m_data = data;
            SetCapacity(capacity);
            SetCount(0);
            return;
        }
        if (GetCapacity() >= min_capacity) {
            return;
        }
        RefuseBeyondLimit(min_capacity);
        const int count = GetCount();
        const std::int64_t doubled = std::min<std::int64_t>(2 * static_cast<std::int64_t>(count), kMaxCapacity);
        const int capacity = static_cast<int>(std::max<std::int64_t>(min_capacity, doubled));
        T* data = Allocate(capacity);
        std::memcpy(static_cast<void*>(data), m_data, Bytes(count));
        Deallocate(m_data);
        m_data = data;
        SetCapacity(capacity);
        SetCount(count);
    }

    // Inserts a copy of the element before `index`; an index below 0 or above
    // the count appends. Returns the index used. The element may be one of this
    // array's own.
    int InsertAt(int index, const T& element) {
        alignas(T) unsigned char value[sizeof(T)];
        std::memcpy(value, &element, sizeof(T));
        const int count = GetCount();
        RefuseBeyondLimit(static_cast<std::int64_t>(count) + 1);
        if (index < 0 || index > count) {
            index = count;
        }
        Reserve(count + 1);
        std::memmove(static_cast<void*>(m_data + index + 1), m_data + index, Bytes(count - index));
        std::memcpy(static_cast<void*>(m_data + index), value, sizeof(T));
        SetCount(count + 1);
        return index;
    }
    int Add(const T& element) {
        return InsertAt(-1, element);
    }

    // InsertAt at the index of `position` (the end for an empty array or an
    // address outside the elements). Returns the new element's address, valid
    // until the array next grows.
    T* InsertAtPos(const T* position, const T& element) {
        const int index = InsertAt(IndexOf(position), element); // may move the block
        return m_data + index;
    }

    // Removes the element at `position` when it is one of the elements,
    // moving the rest down. Returns `position`, which then holds the element
    // that followed (or is the end).
    T* EraseAt(T* position) {
        const int index = IndexOf(position);
        const int count = GetCount();
        if (index < 0 || index >= count) {
            return position;
        }
        std::memmove(static_cast<void*>(m_data + index), m_data + index + 1, Bytes(count - index - 1));
        ZeroSlots(count - 1, count);
        SetCount(count - 1);
        return position;
    }

    // Makes the array `count` copies of `value` (none for a count of 0 or
    // less, which still allocates the first block).
    void Fill(int count, const T& value) {
        alignas(T) unsigned char copy[sizeof(T)];
        std::memcpy(copy, &value, sizeof(T));
        count = std::max(count, 0);
        Reserve(count);
        const int old_count = GetCount();
        TW_CHECK(count <= GetCapacity(), "Reserve makes room for the whole fill");
        for (int item_idx = 0; item_idx < count; ++item_idx) {
            std::memcpy(static_cast<void*>(m_data + item_idx), copy, sizeof(T));
        }
        ZeroSlots(count, old_count);
        SetCount(count);
    }

    // Index of the first element equal to `value`; -1 when there is none.
    int Find(const T& value) const requires std::equality_comparable<T> {
        const int count = GetCount();
        for (int item_idx = 0; item_idx < count; ++item_idx) {
            if (m_data[item_idx] == value) {
                return item_idx;
            }
        }
        return -1;
    }

    // Removes the first element equal to `value`; false when there is none.
    bool Remove(const T& value) requires std::equality_comparable<T> {
        const int index = Find(value);
        if (index < 0) {
            return false;
        }
        EraseAt(m_data + index);
        return true;
    }

    // Stable sort with a strict-weak-order "less" predicate taking two
    // elements.
    template <typename Less> void StableSort(Less less) {
        if (GetCount() < 2) {
            return;
        }
        std::stable_sort(begin(), end(), less);
    }

    // Sets the count to 0 and keeps the block for reuse.
    void RemoveAll() {
        if (m_data == nullptr) {
            return;
        }
        ZeroSlots(0, GetCount());
        SetCount(0);
    }

    // Frees the block; the array becomes null.
    void Free() {
        if (m_data != nullptr) {
            Deallocate(m_data);
            m_data = nullptr;
        }
    }

private:
    // The block starts with the two int32s and the elements follow at the
    // element's alignment, so the header is padded for over-aligned types.
    static constexpr std::size_t kAlignment = std::max(alignof(T), alignof(std::int64_t));
    static constexpr std::size_t kHeaderBytes = std::max(kAlignment, 2 * sizeof(std::int32_t));
    static constexpr std::size_t kMaxCapacity = std::min<std::size_t>(
        std::numeric_limits<std::int32_t>::max(), (std::numeric_limits<std::size_t>::max() - kHeaderBytes) / sizeof(T));
    static constexpr int kCapacitySlot = -2;
    static constexpr int kCountSlot = -1;

    static void RefuseBeyondLimit(std::int64_t capacity) {
        if (capacity > static_cast<std::int64_t>(kMaxCapacity)) {
            throw std::bad_alloc();
        }
    }
    static std::size_t Bytes(int count) {
        return static_cast<std::size_t>(count) * sizeof(T);
    }

    // A zero-filled block for `capacity` elements; returns the address of the
    // first element.
    static T* Allocate(int capacity) {
        const std::size_t bytes = kHeaderBytes + Bytes(capacity);
        auto* block = static_cast<unsigned char*>(::operator new(bytes, std::align_val_t(kAlignment)));
        std::memset(block, 0, bytes);
        return reinterpret_cast<T*>(block + kHeaderBytes);
    }
    static void Deallocate(T* data) {
        ::operator delete(reinterpret_cast<unsigned char*>(data) - kHeaderBytes, std::align_val_t(kAlignment));
    }

    std::int32_t* Header() const {
        return reinterpret_cast<std::int32_t*>(m_data);
    }
    void SetCapacity(int capacity) {
        Header()[kCapacitySlot] = capacity;
    }
    void SetCount(int count) {
        Header()[kCountSlot] = count;
    }
    void ZeroSlots(int first, int end) {
        if (end > first) {
            std::memset(static_cast<void*>(m_data + first), 0, Bytes(end - first));
        }
    }

    // Index of an address inside the block, or -1 when it is not an element
    // slot of this array. Compared as integers: the address may belong to
    // another object entirely.
    int IndexOf(const T* position) const {
        if (m_data == nullptr || position == nullptr) {
            return -1;
        }
        const auto first = reinterpret_cast<std::uintptr_t>(m_data);
        const auto address = reinterpret_cast<std::uintptr_t>(position);
        if (address < first || (address - first) % sizeof(T) != 0) {
            return -1;
        }
        const std::uintptr_t index = (address - first) / sizeof(T);
        return index <= static_cast<std::uintptr_t>(GetCount()) ? static_cast<int>(index) : -1;
    }

    T* m_data = nullptr;
};
