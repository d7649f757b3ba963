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

std::atomic<StringPoolRefusalHook> g_refusal_hook{nullptr};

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
    const auto found = m_texts.find(key);
    if (found != m_texts.end()) {
        return found->data();
    }
    return Store(key);
}

// A text goes into the current page, or into a fresh one when the current
// page's free space is too small (the rest of the old page stays unused). The
// used position advances only once the text is in the set, so a failure
// leaves no half-entered text behind.
char16_t* KStringPoolPages::Store(std::u16string_view text) {
    const bool shared = text.size() <= m_longest_shared;
    const std::size_t bytes = EntryBytes(text.size());
    if (!shared || bytes > m_page_bytes) {
        return StoreAlone(text, shared);
    }
    if (m_page_bytes - m_pages.back().used < bytes) {
        m_pages.push_back(Page{ObtainBytes(m_page_bytes), 0});
    }
    Page& page = m_pages.back();
    char16_t* chars = WriteEntry(page.base.get() + page.used, text);
    m_texts.insert(std::u16string_view(chars, text.size()));
    page.used = Aligned(page.used + bytes);
    return chars;
}

// Room in the block list is made first, so that once the text is in the set
// nothing can fail and leave the set pointing at a freed block.
char16_t* KStringPoolPages::StoreAlone(std::u16string_view text, bool shared) {
    std::unique_ptr<std::byte[]> block = ObtainBytes(EntryBytes(text.size()));
    char16_t* chars = WriteEntry(block.get(), text);
    m_blocks.reserve(m_blocks.size() + 1);
    if (shared) {
        m_texts.insert(std::u16string_view(chars, text.size()));
    }
    m_blocks.push_back(std::move(block));
    return chars;
}
