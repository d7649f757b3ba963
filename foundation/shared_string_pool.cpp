#include "foundation/shared_string_pool.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t kPageBytes = 65536;
// The longest text whose entry ({int32 length, characters, NUL}) fits a page.
constexpr std::size_t kLongestShared = (kPageBytes - sizeof(std::int32_t) - sizeof(char16_t)) / sizeof(char16_t);

} // namespace

KSharedStringPool::KSharedStringPool() : m_pages(kPageBytes, kLongestShared) {
}

KSharedStringPool::~KSharedStringPool() = default;

const char16_t* KSharedStringPool::Intern(const char16_t* text, int length) {
    // The empty string is fixed when the pool is made: the many empty texts
    // of object records take no lock.
    if (text == nullptr || length == 0 || (length < 0 && text[0] == u'\0')) {
        return m_pages.GetEmpty();
    }
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pages.Intern(text, length);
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
