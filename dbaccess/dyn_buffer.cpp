#include "dbaccess/dyn_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <new>

#include "dbaccess/mapped_array.h"
#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "platform/core/check.h"
#include "platform/core/text_case.h"

namespace {

constexpr std::int64_t kPageBytes = 4096;

std::atomic<std::int64_t> g_data_limit{0}; // 0: SDynBuffer::kMaxDataBytes

std::int64_t DataLimit() {
    const std::int64_t limit = g_data_limit.load(std::memory_order_relaxed);
    return limit > 0 ? limit : SDynBuffer::kMaxDataBytes;
}

// Bytes of the mapping that holds `data_bytes` of data after the header.
std::size_t MappingBytes(std::int64_t data_bytes) {
    const std::int64_t total = data_bytes + SDynBuffer::kHeaderBytes;
    return static_cast<std::size_t>((total + kPageBytes - 1) / kPageBytes * kPageBytes);
}

int CapacityOf(std::size_t mapping_bytes) {
    const std::int64_t capacity = static_cast<std::int64_t>(mapping_bytes) - SDynBuffer::kHeaderBytes;
    return static_cast<int>(std::min(capacity, DataLimit()));
}

// The mapping is what the capacity was rounded from; recomputed when the block
// is unmapped or remapped.
std::size_t MappingOfCapacity(int capacity) {
    return MappingBytes(capacity);
}

// Blocks of up to this many bytes come from the heap, larger ones are
// mappings of their own. A script of short statements makes and drops one
// small result after another (each window snapshot keeps one): a mapping per
// result cost a map, and at its end an unmap whose TLB shootdown reaches every
// processor, and that was a quarter of the window's time in a run of
// `SELECT 1`s. Large blocks stay mappings, which grow by remapping pages
// without a copy. The size alone tells which a block is: both kinds have the
// same page-rounded sizes.
constexpr std::size_t kHeapBlockBytes = 64 * 1024;

void* AllocateBlock(std::size_t bytes) {
    if (bytes <= kHeapBlockBytes) {
        return std::malloc(bytes);
    }
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return nullptr;
    }
    return mapping;
}

void FreeBlock(void* block, std::size_t bytes) {
    if (bytes <= kHeapBlockBytes) {
        std::free(block);
        return;
    }
    munmap(block, bytes);
}

// A private block of `old_bytes` grown to `new_bytes`, its data kept; null
// (the old block untouched) when that fails.
void* GrowBlock(void* block, std::size_t old_bytes, std::size_t new_bytes) {
    if (old_bytes > kHeapBlockBytes) {
        void* mapping = RemapBlock(block, old_bytes, new_bytes, old_bytes);
        return mapping == MAP_FAILED ? nullptr : mapping;
    }
    if (new_bytes <= kHeapBlockBytes) {
        return std::realloc(block, new_bytes);
    }
    void* grown = AllocateBlock(new_bytes);
    if (grown != nullptr) {
        std::memcpy(grown, block, old_bytes);
        std::free(block);
    }
    return grown;
}

// A large block keeps small pages, readied a stretch at a time ahead of the
// writes (mapped_array.cpp says why it asks for no huge pages).

[[noreturn]] void ThrowFirstBlockFailure() {
    throw KException(CString(u"Out of memory"));
}

[[noreturn]] void ThrowGrowthFailure() {
    throw KException(CString(LangText(u"OutOfMemory")));
}

bool PointsInto(const void* source, const unsigned char* data, int used) {
    const auto address = reinterpret_cast<std::uintptr_t>(source);
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    return source != nullptr && data != nullptr && address >= first && address < first + static_cast<unsigned>(used);
}

} // namespace

void SDynBuffer::SetDataLimitForTesting(std::int64_t bytes) {
    g_data_limit.store(std::clamp<std::int64_t>(bytes, 0, kMaxDataBytes), std::memory_order_relaxed);
}

SDynBuffer::SDynBuffer(const SDynBuffer& other) noexcept : m_block(other.m_block) {
    if (m_block) {
        m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    // m_ready stays 0: this copy readies pages only once the block is its own.
}

SDynBuffer& SDynBuffer::operator=(const SDynBuffer& other) noexcept {
    if (m_block == other.m_block) {
        return *this;
    }
    if (other.m_block) {
        other.m_block->refs.fetch_add(1, std::memory_order_relaxed);
    }
    Release();
    m_block = other.m_block;
    m_ready = 0;
    return *this;
}

SDynBuffer& SDynBuffer::operator=(SDynBuffer&& other) noexcept {
    if (this != &other) {
        Release();
        m_block = other.m_block;
        m_ready = other.m_ready;
        other.m_block = nullptr;
        other.m_ready = 0;
    }
    return *this;
}

void SDynBuffer::Release() noexcept {
    if (!m_block) {
        return;
    }
    // The last owner must see every write the others made before letting go.
    if (m_block->refs.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        FreeBlock(m_block, MappingOfCapacity(m_block->capacity));
    }
    m_block = nullptr;
    m_ready = 0;
}

void SDynBuffer::Empty() noexcept {
    if (m_block != nullptr && m_block->capacity <= kReusedBlockBytes &&
        m_block->refs.load(std::memory_order_acquire) == 1) {
        m_block->used = 0;
        return;
    }
    Release();
}

void SDynBuffer::EmptyInPlace() noexcept {
    if (m_block != nullptr && m_block->refs.load(std::memory_order_acquire) == 1) {
        m_block->used = 0;
        return;
    }
    Release();
}

void SDynBuffer::Reserve(std::int64_t data_bytes) {
    if (m_block && m_block->capacity >= data_bytes && m_block->refs.load(std::memory_order_acquire) == 1) {
        return;
    }
    const std::int64_t used = GetUsed();
    const void* none = nullptr;
    MakeRoom(std::max<std::int64_t>(data_bytes - used, 0), &none);
}

// Growth keeps the doubling rule: a block that must grow takes at least twice
// its capacity, so n appends copy or remap O(n) bytes in all. A private block
// grows with mremap, which moves page-table entries rather than data, so even
// a block of a gigabyte grows without copying it. A shared block is copied
// into a fresh mapping and the other owners keep the old one untouched.
void SDynBuffer::MakeRoom(std::int64_t count, const void** source) {
    const std::int64_t limit = DataLimit();
    if (!m_block) {
        if (count < 0 || count > limit) {
            ThrowFirstBlockFailure();
        }
        const std::size_t bytes = MappingBytes(std::max<std::int64_t>(count, 1));
        void* mapping = AllocateBlock(bytes);
        if (mapping == nullptr) {
            ThrowFirstBlockFailure();
        }
        m_block = new (mapping) Block{};
        m_block->refs.store(1, std::memory_order_relaxed);
        m_block->used = 0;
        m_block->capacity = CapacityOf(bytes);
        m_ready = 0;
        return;
    }

    const int used = m_block->used;
    const int capacity = m_block->capacity;
    const std::int64_t needed = static_cast<std::int64_t>(used) + count;
    if (count < 0 || needed > limit) {
        ThrowGrowthFailure();
    }
    const bool shared = m_block->refs.load(std::memory_order_acquire) != 1;
    std::int64_t wanted = capacity;
    if (needed > capacity) {
        wanted = std::min(std::max<std::int64_t>(2 * static_cast<std::int64_t>(capacity), needed), limit);
    }
    const std::size_t bytes = MappingBytes(wanted);
    std::ptrdiff_t source_offset = -1;
    if (source && PointsInto(*source, Data(), used)) {
        source_offset = static_cast<const unsigned char*>(*source) - Data();
    }

    if (!shared) {
        const std::size_t old_bytes = MappingOfCapacity(capacity);
        void* mapping = GrowBlock(m_block, old_bytes, bytes);
        if (mapping == nullptr) {
            ThrowGrowthFailure();
        }
        if (old_bytes <= kHeapBlockBytes && bytes > kHeapBlockBytes) {
            m_ready = 0; // a fresh mapping; a remapped one keeps its pages
        }
        m_block = static_cast<Block*>(mapping);
        m_block->capacity = CapacityOf(bytes);
    } else {
        void* mapping = AllocateBlock(bytes);
        if (mapping == nullptr) {
            ThrowGrowthFailure();
        }
        // The copy's pages readied before the copy writes them.
        const std::size_t ready =
            MakeBlockResident(mapping, bytes, 0, static_cast<std::size_t>(kHeaderBytes + needed), kHeaderBytes + used);
        Block* copy = new (mapping) Block{};
        copy->refs.store(1, std::memory_order_relaxed);
        copy->used = used;
        copy->capacity = CapacityOf(bytes);
        std::memcpy(reinterpret_cast<unsigned char*>(copy) + kHeaderBytes, Data(), static_cast<std::size_t>(used));
        Release();
        m_block = copy;
        m_ready = static_cast<int>(std::min<std::size_t>(ready - kHeaderBytes, copy->capacity));
    }
    if (source_offset >= 0) {
        *source = MutableData() + source_offset;
    }
}

void SDynBuffer::EnsureRoom(std::int64_t count, const void** source) {
    if (m_block == nullptr || m_block->capacity - m_block->used < count ||
        m_block->refs.load(std::memory_order_acquire) != 1) {
        MakeRoom(count, source);
    }
    MakeReady(m_block->used + count);
}

void SDynBuffer::MakeReady(std::int64_t data_bytes) noexcept {
    if (data_bytes <= m_ready) {
        return;
    }
    const int capacity = m_block->capacity;
    const std::size_t ready = MakeBlockResident(m_block, MappingOfCapacity(capacity), kHeaderBytes + m_ready,
                                                static_cast<std::size_t>(kHeaderBytes + data_bytes),
                                                static_cast<std::size_t>(kHeaderBytes + m_block->used));
    m_ready = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(ready) - kHeaderBytes, capacity));
}

int SDynBuffer::AppendSlow(const void* bytes, int count) {
    if (count < 0) {
        ThrowGrowthFailure();
    }
    EnsureRoom(count, &bytes);
    const int offset = m_block->used;
    if (count > 0) {
        std::memmove(MutableData() + offset, bytes, static_cast<std::size_t>(count));
    }
    m_block->used = offset + count;
    return offset;
}

int SDynBuffer::AppendZerosSlow(int count) {
    if (count < 0) {
        ThrowGrowthFailure();
    }
    const void* none = nullptr;
    EnsureRoom(count, &none);
    const int offset = m_block->used;
    std::memset(MutableData() + offset, 0, static_cast<std::size_t>(count));
    m_block->used = offset + count;
    return offset;
}

void SDynBuffer::AppendRoomSlow(int count) {
    if (count < 0) {
        m_block ? ThrowGrowthFailure() : ThrowFirstBlockFailure();
    }
    const void* none = nullptr;
    EnsureRoom(count, &none);
}

int SDynBuffer::AppendText(const char16_t* text, int count) {
    if (count == 0) {
        return 0;
    }
    if (!text) {
        count = -1; // the NUL alone
    }
    std::int64_t units = count;
    if (count < 0) {
        units = static_cast<std::int64_t>(TextLength(text)) + 1;
    }
    const int pad = GetUsed() & 1;
    const std::int64_t bytes = pad + 2 * units;
    if (bytes > kMaxDataBytes) {
        m_block ? ThrowGrowthFailure() : ThrowFirstBlockFailure();
    }
    const void* source = text;
    if (!HasPrivateRoom(static_cast<int>(bytes))) {
        EnsureRoom(bytes, &source);
    }
    unsigned char* target = MutableData() + m_block->used;
    if (pad) {
        *target++ = 0;
    }
    const int offset = m_block->used + pad;
    const std::size_t text_bytes = static_cast<std::size_t>(2 * units);
    if (count < 0) {
        // The text and its NUL; a null text stores the NUL alone.
        if (text_bytes > 2) {
            std::memmove(target, source, text_bytes - 2);
        }
        target[text_bytes - 2] = 0;
        target[text_bytes - 1] = 0;
    } else {
        std::memmove(target, source, text_bytes);
    }
    m_block->used = offset + static_cast<int>(text_bytes);
    return offset;
}

void SDynBuffer::Align(int alignment) {
    assert(alignment > 0 && alignment <= 8 && (alignment & (alignment - 1)) == 0 && "alignment is a power of two");
    const int used = GetUsed();
    const int pad = (alignment - (used & (alignment - 1))) & (alignment - 1);
    if (pad > 0) {
        AppendZeros(pad);
    }
}

void SDynBuffer::WriteAtSlow(const void* bytes, int count, int offset) {
    if (!TW_CHECK_OR_RECOVER(m_block && offset >= 0 && count >= 0 && offset <= m_block->used - count,
                             "write inside the used data") ||
        count == 0) {
        return;
    }
    const void* source = bytes;
    if (m_block->refs.load(std::memory_order_acquire) != 1) {
        MakeRoom(0, &source);
    }
    std::memmove(MutableData() + offset, source, static_cast<std::size_t>(count));
}

void SDynBuffer::TrimEnd(int count) {
    if (!m_block || count <= 0) {
        return;
    }
    if (m_block->refs.load(std::memory_order_acquire) != 1) {
        const void* none = nullptr;
        MakeRoom(0, &none);
    }
    m_block->used -= std::min(count, m_block->used);
}
