#pragma once
// KSharedStringPool: texts that many records share and that live until the
// program ends (object descriptors, settings names, language keys and texts).
// Interning gives one stable pointer per distinct text, so records holding
// pooled texts are copied as plain values and never free them.
//
// The texts live in a KStringPoolPages (local_string_pool.h) with 64 KB
// pages; the pointer returned points at the first character and is
// NUL-terminated. A pooled text is never written or freed while its pool
// lives, so readers need no lock. Equal texts (compared unit by unit, case
// sensitive, embedded NULs included) give the same pointer, except texts too
// long for a page (over 32765 units): each of those is stored on its own and
// every Intern of one gives a new copy.
//
// Intern takes the pool's own lock, a leaf lock: nothing else is locked while
// it is held. Any thread may intern.

#include <mutex>

#include "foundation/local_string_pool.h"

class KSharedStringPool {
public:
    KSharedStringPool();
    KSharedStringPool(const KSharedStringPool&) = delete;
    KSharedStringPool& operator=(const KSharedStringPool&) = delete;
    ~KSharedStringPool();

    // The pooled copy of the first `length` units of `text`; a negative
    // length measures up to the NUL. Exactly `length` units are read, so the
    // text need not be terminated there. A null text or a length of 0 gives
    // the pool's empty string. Throws std::bad_alloc when memory runs out,
    // leaving the pool unchanged.
    const char16_t* Intern(const char16_t* text, int length = -1);

    // The pool's shared empty string.
    const char16_t* GetEmpty() const {
        return m_pages.GetEmpty();
    }

private:
    std::mutex m_lock;
    KStringPoolPages m_pages;
};

// The pool of the database object descriptors, created on first use
// (thread-safe). Its texts stay valid until the process ends.
KSharedStringPool& ObjectStringPool();

// The pooled copy of the text in the process-wide pool of the settings and
// language texts (created on first use, thread-safe; a different pool from
// ObjectStringPool); its empty string for a null or empty text. The pointer
// stays valid until the process ends and must never be freed or written.
const char16_t* InternString(const char16_t* text);
