#include "foundation/local_string_pool.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace {

// An entry is {int32 length, characters, NUL}; entries start on 4-byte
// boundaries so that the length field is aligned.
constexpr std::size_t kEntryOverheadBytes = sizeof(std::int32_t) + sizeof(char16_t);
constexpr std::size_t kEntryAlignment = 4;

constexpr std::size_t kFirstSlotCount = 64;

std::atomic<StringPoolRefusalHook> g_refusal_hook{nullptr};

std::uint64_t Mix(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

// Four units at a time, then a full mix: names are short and most differ
// only in their last digits, which the mix spreads over every bit.
std::uint32_t HashUnits(std::u16string_view text) {
    constexpr std::uint64_t kStep = 0x9e3779b97f4a7c15ULL;
    std::uint64_t hash = text.size() * kStep;
    const char16_t* at = text.data();
    std::size_t left = text.size();
    for (; left >= 4; left -= 4, at += 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, sizeof(word));
        hash = ((hash << 5 | hash >> 59) ^ word) * kStep;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, left * sizeof(char16_t));
        hash = ((hash << 5 | hash >> 59) ^ word) * kStep;
    }
    return static_cast<std::uint32_t>(Mix(hash));
}

std::size_t EntryBytes(std::size_t length) {
    return kEntryOverheadBytes + length * sizeof(char16_t);
}

std::size_t Aligned(std::size_t bytes) {
    return (bytes + kEntryAlignment - 1) / kEntryAlignment * kEntryAlignment;
}

// The system's refusal is taken as it comes (a null block) and turned into
// the one out-of-memory signal of the pools, so no caller ever sees a pointer
// into memory that was not obtained.
std::unique_ptr<std::byte[]> ObtainBytes(std::size_t bytes) {
    const StringPoolRefusalHook refuse = g_refusal_hook.load(std::memory_order_acquire);
    std::byte* block = (refuse != nullptr && refuse(bytes)) ? nullptr : new (std::nothrow) std::byte[bytes];
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<std::byte[]>(block);
}

// Writes the entry at `at` and returns its first character.
char16_t* WriteEntry(std::byte* at, std::u16string_view text) {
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

void SetStringPoolRefusalForTesting(StringPoolRefusalHook hook) {
    g_refusal_hook.store(hook, std::memory_order_release);
}

KStringPoolPages::KStringPoolPages(std::size_t page_bytes, std::size_t longest_shared)
    : m_page_bytes(page_bytes), m_longest_shared(longest_shared) {
    m_slots = std::make_unique<Slot[]>(kFirstSlotCount);
    m_slot_mask = kFirstSlotCount - 1;
    m_pages.push_back(Page{ObtainBytes(m_page_bytes), 0});
    m_empty = Store(std::u16string_view());
}

KStringPoolPages::~KStringPoolPages() = default;

const char16_t* KStringPoolPages::Intern(const char16_t* text, int length) {
    if (text == nullptr) {
        return m_empty;
    }
    const std::size_t units = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<std::size_t>(length);
    if (units == 0) {
        return m_empty;
    }
    if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::bad_alloc(); // the entry's length field could not hold it
    }
    const std::u16string_view key(text, units);
    if (units > m_longest_shared) {
        return StoreAlone(key);
    }
    const std::uint32_t hash = HashUnits(key);
    std::size_t slot = Probe(key, hash);
    if (m_slots[slot].text != nullptr) {
        return m_slots[slot].text;
    }
    if ((m_slots_used + 1) * 2 > m_slot_mask + 1) {
        MakeRoomForOne();
        slot = Probe(key, hash);
    }
    // The slot is taken only once the text is stored, so a page refused
    // leaves no slot pointing at nothing.
    char16_t* chars = Store(key);
    m_slots[slot] = Slot{chars, hash, static_cast<std::uint32_t>(units)};
    ++m_slots_used;
    return chars;
}

std::size_t KStringPoolPages::Probe(std::u16string_view text, std::uint32_t hash) const {
    const auto length = static_cast<std::uint32_t>(text.size());
    for (std::size_t slot = hash & m_slot_mask;; slot = (slot + 1) & m_slot_mask) {
        const Slot& at = m_slots[slot];
        if (at.text == nullptr) {
            return slot;
        }
        if (at.hash == hash && at.length == length &&
            std::memcmp(at.text, text.data(), text.size() * sizeof(char16_t)) == 0) {
            return slot;
        }
    }
}

// Doubles the table: the slots move by their kept hashes, without reading
// a text. Memory refused leaves the table as it was.
void KStringPoolPages::MakeRoomForOne() {
    const std::size_t count = (m_slot_mask + 1) * 2;
    std::unique_ptr<Slot[]> slots(new Slot[count]());
    const std::size_t mask = count - 1;
    for (std::size_t old_slot = 0; old_slot <= m_slot_mask; ++old_slot) {
        const Slot& moved = m_slots[old_slot];
        if (moved.text == nullptr) {
            continue;
        }
        std::size_t slot = moved.hash & mask;
        while (slots[slot].text != nullptr) {
            slot = (slot + 1) & mask;
        }
        slots[slot] = moved;
    }
    m_slots = std::move(slots);
    m_slot_mask = mask;
}

// A text goes into the current page, or into a fresh one when the current
// page's free space is too small (the rest of the old page stays unused).
char16_t* KStringPoolPages::Store(std::u16string_view text) {
    const std::size_t bytes = EntryBytes(text.size());
    if (bytes > m_page_bytes) {
        return StoreAlone(text);
    }
    if (m_page_bytes - m_pages.back().used < bytes) {
        m_pages.push_back(Page{ObtainBytes(m_page_bytes), 0});
    }
    Page& page = m_pages.back();
    char16_t* chars = WriteEntry(page.base.get() + page.used, text);
    page.used = Aligned(page.used + bytes);
    return chars;
}

// Room in the block list is made first, so that nothing can fail once the
// block is written.
char16_t* KStringPoolPages::StoreAlone(std::u16string_view text) {
    std::unique_ptr<std::byte[]> block = ObtainBytes(EntryBytes(text.size()));
    char16_t* chars = WriteEntry(block.get(), text);
    if (m_blocks.size() == m_blocks.capacity()) {
        m_blocks.reserve(m_blocks.size() * 2 + 1);
    }
    m_blocks.push_back(std::move(block));
    return chars;
}
