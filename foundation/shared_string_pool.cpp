#include "foundation/shared_string_pool.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

constexpr std::size_t kBlockBytes = 65536;
// A record is {int32 length, characters, NUL}; records start on 4-byte
// boundaries so that the length field is aligned.
constexpr std::size_t kRecordOverheadBytes = sizeof(std::int32_t) + sizeof(char16_t);
constexpr std::size_t kRecordAlignment = 4;

std::size_t RecordBytes(std::size_t length) {
    return kRecordOverheadBytes + length * sizeof(char16_t);
}

std::unique_ptr<std::byte[]> AllocateBytes(std::size_t bytes) {
    return std::unique_ptr<std::byte[]>(new std::byte[bytes]);
}

// Writes the record at `at` and returns its first character.
char16_t* WriteRecord(std::byte* at, std::u16string_view text) {
    const auto length = static_cast<std::int32_t>(text.size());
    std::memcpy(at, &length, sizeof(length));
    auto* chars = reinterpret_cast<char16_t*>(at + sizeof(length));
    if (!text.empty()) {
        std::memcpy(chars, text.data(), text.size() * sizeof(char16_t));
    }
    chars[text.size()] = u'\0';
    return chars;
}

} // namespace

KSharedStringPool::KSharedStringPool() {
    m_blocks.push_back(Block{AllocateBytes(kBlockBytes), 0});
    m_empty = Store(std::u16string_view());
}

KSharedStringPool::~KSharedStringPool() = default;

const char16_t* KSharedStringPool::Intern(const char16_t* text, int length) {
    if (text == nullptr) {
        return m_empty;
    }
    const std::size_t units = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(length);
    if (units == 0) {
        return m_empty;
    }
    if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::bad_alloc(); // the record's length field could not hold it
    }
    const std::u16string_view key(text, units);
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_texts.find(key);
    if (found != m_texts.end()) {
        return found->data();
    }
    return Store(key);
}

// Called under the lock, or by the constructor. A text that fits into an empty
// block goes into the current block, or into a fresh one when the current
// block's free space is too small (the rest of the old block stays unused).
// The used position advances only once the text is in the map, so a failed
// insertion leaves no half-entered record behind.
char16_t* KSharedStringPool::Store(std::u16string_view text) {
    const std::size_t bytes = RecordBytes(text.size());
    if (bytes > kBlockBytes) {
        std::unique_ptr<std::byte[]> record = AllocateBytes(bytes);
        char16_t* chars = WriteRecord(record.get(), text);
        m_long_texts.push_back(std::move(record));
        return chars;
    }
    if (kBlockBytes - m_blocks.back().used < bytes) {
        m_blocks.push_back(Block{AllocateBytes(kBlockBytes), 0});
    }
    Block& block = m_blocks.back();
    char16_t* chars = WriteRecord(block.base.get() + block.used, text);
    m_texts.insert(std::u16string_view(chars, text.size()));
    block.used = (block.used + bytes + kRecordAlignment - 1) / kRecordAlignment * kRecordAlignment;
    return chars;
}

// Both process-wide pools are created on first use and never destroyed: the
// pointers they hand out must stay valid until the process ends, also for the
// destructors of other static objects and for threads still running at exit.
KSharedStringPool& ObjectStringPool() {
    static KSharedStringPool* const pool = new KSharedStringPool();
    return *pool;
}

const char16_t* InternString(const char16_t* text) {
    static KSharedStringPool* const pool = new KSharedStringPool();
    return pool->Intern(text);
}
