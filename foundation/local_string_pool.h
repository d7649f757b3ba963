#pragma once
// String pools: interning gives one stable pointer per distinct text, so the
// records that hold pooled texts keep plain pointers and never free them.
//
// KStringPoolPages is the store under every pool. Texts are kept as
// {int32 length, characters, NUL} entries packed into pages of a fixed size;
// entries start on 4-byte boundaries and the pointer handed out points at the
// first character, NUL-terminated. Equal texts (compared unit by unit, case
// sensitive, embedded NULs included) give the same pointer as long as they
// are no longer than the pool's sharing limit; every Intern of a longer text
// stores a new copy in a block of its own. A text whose entry does not fit an
// empty page also gets a block of its own (and is still shared when within
// the limit). Nothing is freed or moved before the pool is destroyed.
//
// Memory: a page or block the system refuses throws std::bad_alloc before
// anything is handed out, and the pool keeps every text it had.
//
// KLocalStringPool<P> is the pool of one owner on one thread (no lock) with
// P-byte pages, sharing texts of up to P/2 characters: 4096 for the formula
// compiler's string constants, 8192 for the report grid's texts.
// KSharedStringPool (shared_string_pool.h) puts a lock around the same store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class KStringPoolPages {
public:
    // Obtains the first page and pools the empty text. Throws std::bad_alloc
    // when the page is refused.
    KStringPoolPages(std::size_t page_bytes, std::size_t longest_shared);
    KStringPoolPages(const KStringPoolPages&) = delete;
    KStringPoolPages& operator=(const KStringPoolPages&) = delete;
    ~KStringPoolPages();

    // The pooled copy of the first `length` units of `text`; a negative
    // length measures up to the NUL. Exactly `length` units are read, so the
    // text need not be terminated there. A null text or a length of 0 gives
    // the pool's empty string. Throws std::bad_alloc when a page or block is
    // refused, leaving every earlier text in place.
    const char16_t* Intern(const char16_t* text, int length = -1);

    // The pool's shared empty string.
    const char16_t* GetEmpty() const {
        return m_empty;
    }

private:
    struct Page {
        std::unique_ptr<std::byte[]> base;
        std::size_t used = 0;
    };
    // A shared copy in the hash table; a null text marks a free slot. The
    // hash and length are kept beside the pointer so that a probe touches
    // the text only when both match, and growing never hashes a text again.
    struct Slot {
        const char16_t* text;
        std::uint32_t hash;
        std::uint32_t length;
    };

    char16_t* Store(std::u16string_view text);
    char16_t* StoreAlone(std::u16string_view text);
    // The slot holding `text`, or the free slot where it would go.
    std::size_t Probe(std::u16string_view text, std::uint32_t hash) const;
    // Makes room for one more shared text; may move every slot.
    void MakeRoomForOne();

    std::size_t m_page_bytes;
    std::size_t m_longest_shared;
    std::vector<Page> m_pages; // the last one is the current page
    // The shared copies, open addressing with linear probing, at most half
    // full: an object list interns a million names at a time, so a probe
    // must cost one cache line and no allocation.
    std::unique_ptr<Slot[]> m_slots;
    std::size_t m_slot_mask = 0; // slot count - 1, a power of two less one
    std::size_t m_slots_used = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks; // texts stored alone
    const char16_t* m_empty = nullptr;
};

template <std::size_t P> class KLocalStringPool : public KStringPoolPages {
    static_assert(P % 4 == 0 && P >= 64, "pages hold 4-byte aligned entries");

public:
    static constexpr std::size_t kPageBytes = P;
    // Longer texts get a block of their own and a new copy each time.
    static constexpr std::size_t kLongestShared = P / 2;

    KLocalStringPool() : KStringPoolPages(kPageBytes, kLongestShared) {
    }
};

// Tests only: asked before every page or block a string pool obtains; true
// refuses it as the system does when memory runs out. nullptr stops asking.
using StringPoolRefusalHook = bool (*)(std::size_t bytes);
void SetStringPoolRefusalForTesting(StringPoolRefusalHook hook);
