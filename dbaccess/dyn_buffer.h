#pragma once
// SDynBuffer: the one growable byte block that holds every name, row record
// and value of a result set, addressed by 32-bit offsets from the first data
// byte. Copies share the block through an atomic reference count; the first
// change made through a copy whose block is shared (an append or a write in
// place) gives that copy a private block first, so a window can keep a
// snapshot of a result while the connection's own set is cleared and refilled.
//
// The block is laid out as {reference count, used, capacity} (three int32,
// 12 bytes) followed by the data; its size is rounded up to whole pages, and
// the capacity is that size less the header. A small block comes from the
// heap, a larger one is an anonymous mapping of its own. A private block grows
// at least doubling its capacity (a mapping by remapping its pages, no copy),
// so appends cost amortised O(1). A mapping's pages are readied a stretch at
// a time ahead of the appends (MakeBlockResident), not faulted in one by one.
// Offsets are int32: the data never exceeds
// kMaxDataBytes, and a request beyond it is refused like a failed allocation.
//
// Failures throw KException: "Out of memory" when the first block cannot be
// had, LangText("OutOfMemory") ("Out of memory. Partial results returned")
// when a block cannot grow; the buffer is then unchanged.
//
// One thread uses a buffer at a time; only the reference count of a shared
// block is touched by two threads at once.

#include <atomic>
#include <cstdint>
#include <cstring>

class SDynBuffer {
public:
    // Bytes of the header before the data.
    static constexpr int kHeaderBytes = 12;
    // Most data bytes a block may hold: every offset stays a positive int32.
    static constexpr std::int64_t kMaxDataBytes = 0x7FFFF000 - kHeaderBytes;

    SDynBuffer() = default;
    // Shares the other's block.
    SDynBuffer(const SDynBuffer& other) noexcept;
    SDynBuffer(SDynBuffer&& other) noexcept : m_block(other.m_block), m_ready(other.m_ready) {
        other.m_block = nullptr;
        other.m_ready = 0;
    }
    SDynBuffer& operator=(const SDynBuffer& other) noexcept;
    SDynBuffer& operator=(SDynBuffer&& other) noexcept;
    ~SDynBuffer() {
        Release();
    }

    // Appends `count` bytes and returns their offset. The bytes may lie inside
    // this buffer's own data. A count of 0 appends nothing and returns the
    // current end.
    int Append(const void* bytes, int count) {
        if (!HasPrivateRoom(count)) {
            return AppendSlow(bytes, count);
        }
        const int offset = m_block->used;
        if (count > 0) {
            std::memcpy(MutableData() + offset, bytes, static_cast<std::size_t>(count));
        }
        m_block->used = offset + count;
        return offset;
    }
    // Appends `count` zero bytes; returns their offset.
    int AppendZeros(int count) {
        if (!HasPrivateRoom(count)) {
            return AppendZerosSlow(count);
        }
        const int offset = m_block->used;
        std::memset(MutableData() + offset, 0, static_cast<std::size_t>(count));
        m_block->used = offset + count;
        return offset;
    }
    // Appends `count` bytes for the caller to write, returning their address
    // and their offset in `*offset`. The block is then this buffer's own, so
    // the caller writes straight through the address (no copy-on-write
    // check per write), and must write every byte before the next change of
    // the buffer. Throws as Append does, the buffer unchanged.
    unsigned char* AppendRoom(int count, int* offset) {
        if (!HasPrivateRoom(count)) {
            AppendRoomSlow(count);
        }
        *offset = m_block->used;
        m_block->used += count;
        return MutableData() + *offset;
    }
    // An appended 32-bit zero.
    int AppendZeroInt() {
        return AppendZeros(4);
    }
    // Appends UTF-16 text at an even offset and returns that offset. A count
    // of -1 appends the text and its terminating NUL (a null text: the NUL
    // alone); a count of 0 appends nothing and returns 0; a positive count
    // appends exactly that many units. The text may lie inside this buffer.
    int AppendText(const char16_t* text, int count = -1);
    // Pads the data to a multiple of `alignment` (a power of two up to 8).
    void Align(int alignment);

    // Overwrites `count` bytes at `offset`, inside the used data; a shared
    // block is copied first, so no snapshot ever sees the change. The bytes
    // may lie inside this buffer's own data.
    void WriteAt(const void* bytes, int count, int offset) {
        if (m_block != nullptr && count > 0 && offset >= 0 && offset <= m_block->used - count &&
            m_block->refs.load(std::memory_order_acquire) == 1) {
            std::memmove(MutableData() + offset, bytes, static_cast<std::size_t>(count));
            return;
        }
        WriteAtSlow(bytes, count, offset);
    }
    // Drops the last `count` bytes of the data (a shared block is copied
    // first).
    void TrimEnd(int count);

    // Ensures a block of this buffer's own that can hold `data_bytes` bytes of
    // data in all (a shared block is copied; a smaller one grows).
    void Reserve(std::int64_t data_bytes);
    // Drops this buffer's reference; the block is freed with its last.
    void Release() noexcept;
    // Drops the data. A private block of at most kReusedBlockBytes is kept
    // for the next appends (a connection clears its result set before every
    // statement, and a map and unmap each time cost more than a short
    // statement); a shared or larger block is released.
    void Empty() noexcept;
    static constexpr std::int32_t kReusedBlockBytes = 1 << 20;
    // Drops the data and keeps a private block of any size for the next
    // appends; a shared block is released.
    void EmptyInPlace() noexcept;

    // Reading. Offsets come from the appends; the caller keeps them inside
    // GetUsed(). Addresses stay valid until the next change of this buffer.
    const unsigned char* Data() const {
        return m_block ? reinterpret_cast<const unsigned char*>(m_block) + kHeaderBytes : nullptr;
    }
    const unsigned char* At(int offset) const {
        return Data() + offset;
    }
    int GetUsed() const {
        return m_block ? m_block->used : 0;
    }
    int GetCapacity() const {
        return m_block ? m_block->capacity : 0;
    }
    // Data bytes that can be appended to before the next pages are readied
    // (at most the capacity).
    int GetReadyBytes() const {
        return m_block ? m_ready : 0;
    }
    bool IsEmpty() const {
        return m_block == nullptr;
    }
    // Number of buffers sharing the block; 0 without a block.
    int GetShareCount() const {
        return m_block ? m_block->refs.load(std::memory_order_acquire) : 0;
    }
    bool IsShared() const {
        return GetShareCount() > 1;
    }
    // Reads a plain value stored at an offset (any alignment).
    template <typename T> T ReadAt(int offset) const {
        T value;
        std::memcpy(&value, At(offset), sizeof(T));
        return value;
    }

    // Tests only: a smaller ceiling than kMaxDataBytes for the data of every
    // block, so that the refusal path can be reached without gigabytes; 0
    // restores the real limit.
    static void SetDataLimitForTesting(std::int64_t bytes);

private:
    struct Block {
        std::atomic<std::int32_t> refs;
        std::int32_t used;
        std::int32_t capacity;
    };
    static_assert(sizeof(Block) == kHeaderBytes, "the block header is three int32");

    unsigned char* MutableData() {
        return reinterpret_cast<unsigned char*>(m_block) + kHeaderBytes;
    }
    // A private block with room for `count` more bytes, their pages ready.
    bool HasPrivateRoom(int count) const {
        return m_block != nullptr && count >= 0 && m_ready - m_block->used >= count &&
               m_block->refs.load(std::memory_order_acquire) == 1;
    }
    int AppendSlow(const void* bytes, int count);
    void WriteAtSlow(const void* bytes, int count, int offset);
    int AppendZerosSlow(int count);
    // Makes the room AppendRoom hands out.
    void AppendRoomSlow(int count);
    // Makes room for `count` more bytes in a private block. When `*source`
    // points into the old data it is moved to the same place in the new.
    void MakeRoom(std::int64_t count, const void** source);
    // MakeRoom where the block is shared or too small, then the pages for
    // `count` more bytes readied.
    void EnsureRoom(std::int64_t count, const void** source);
    // Readies the pages up to `data_bytes` of data and a stretch beyond.
    void MakeReady(std::int64_t data_bytes) noexcept;

    Block* m_block = nullptr;
    // Data bytes whose pages are ready, at most the capacity; valid while
    // the block is private.
    int m_ready = 0;
};
