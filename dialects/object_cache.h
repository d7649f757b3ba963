#pragma once
// KObjectCache: the objects a dialect has listed for a connection, for
// completion lists, colouring and object lookups. An ordered multiset of
// SDbObject by name ignoring case, so objects of one name (different owners
// or types) are neighbours, kept in the order they were inserted. Stored
// objects never move while they are stored: foreign-key records and callers
// may keep pointers to them until the cache is cleared or the object erased.
//
// One thread at a time, the const functions included (the first lookup or
// iteration after insertions puts the inserted objects in order): the
// connection's worker fills it during a request, the window thread reads it
// between requests. What the window thread reads while a request may run
// (painting, in a local event loop too) is the published copy instead
// (Publish, GetPublished): the worker publishes it when a request that
// changed the cache ends, the window thread before it hands a request over.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "dbaccess/db_object.h"
#include "platform/core/window_thread.h"

// The type of an owner entry: a pseudo object standing for an owner (schema)
// in completion lists; its name and owner are the owner's name.
inline constexpr OBJECT_TYPE OBJ_OWNER_ENTRY = 0x80000;

// The objects of a cache as they were when it was published, in the cache's
// order; none is added or removed once it is made, so any thread may read it
// while it holds it. Completion, on the window thread, notes on an object
// what it asked the server for (an object's members, a schema's objects
// read); painting, on that thread too, is the only other reader.
class KObjectSnapshot {
public:
    using const_iterator = std::vector<SDbObject>::const_iterator;

    explicit KObjectSnapshot(std::vector<SDbObject> objects, std::uint32_t type_summary = 0)
        : m_objects(std::move(objects)), m_type_summary(type_summary) {
    }
    // The lookups of KObjectCache of the same names, on the published copy.
    const SDbObject* FindByName(const char16_t* name) const;
    const SDbObject* Find(const SDbObject& pattern, bool ignore_type_and_id) const;
    const SDbObject* FindScoped(const SDbObject& pattern) const;
    std::size_t GetCount() const {
        return m_objects.size();
    }
    bool IsEmpty() const {
        return m_objects.empty();
    }
    const_iterator begin() const {
        return m_objects.begin();
    }
    const_iterator end() const {
        return m_objects.end();
    }
    // The cache's type summary when it was published.
    std::uint32_t GetTypeSummary() const {
        return m_type_summary;
    }

private:
    std::vector<SDbObject> m_objects; // in SDbObjectNameLess order
    std::uint32_t m_type_summary = 0;
};

class KObjectCache {
    // A place in the cache's order: the object and the hash of its name's
    // folded units (see MakeNameIndex).
    struct SEntry {
        SDbObject* object;
        std::uint32_t name_hash;
    };

public:
    // The stored objects in the cache's order. Valid until the next change
    // of the cache or the next lookup after a change.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = SDbObject;
        using difference_type = std::ptrdiff_t;
        using pointer = const SDbObject*;
        using reference = const SDbObject&;

        const_iterator() = default;
        explicit const_iterator(const SEntry* at) : m_at(at) {
        }
        reference operator*() const {
            return *m_at->object;
        }
        pointer operator->() const {
            return m_at->object;
        }
        reference operator[](difference_type offset) const {
            return *m_at[offset].object;
        }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        const_iterator& operator--() {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --m_at;
            return before;
        }
        const_iterator& operator+=(difference_type offset) {
            m_at += offset;
            return *this;
        }
        const_iterator& operator-=(difference_type offset) {
            m_at -= offset;
            return *this;
        }
        friend const_iterator operator+(const_iterator at, difference_type offset) {
            return at += offset;
        }
        friend const_iterator operator+(difference_type offset, const_iterator at) {
            return at += offset;
        }
        friend const_iterator operator-(const_iterator at, difference_type offset) {
            return at -= offset;
        }
        friend difference_type operator-(const_iterator a, const_iterator b) {
            return a.m_at - b.m_at;
        }
        friend bool operator==(const_iterator a, const_iterator b) = default;
        friend auto operator<=>(const_iterator a, const_iterator b) = default;

    private:
        const SEntry* m_at = nullptr;
    };

    KObjectCache() = default;
    // A copy has the objects and the type summary; it has published nothing
    // and is not worker-owned.
    KObjectCache(const KObjectCache& other);
    KObjectCache& operator=(const KObjectCache& other);

    // Stores a copy after the objects of the same name and returns it. The
    // object's type bits join the type summary unless its type word has the
    // system bit.
    const SDbObject& Insert(const SDbObject& object);
    // Removes every object and resets the type summary.
    void Clear();
    // Removes `stored`, which must be the address of a stored object (as Find
    // returned it); returns the position after it, or end() when the object
    // is not stored here (nothing is removed).
    const_iterator Erase(const SDbObject* stored);

    // The first stored object whose name, owner and schema equal the
    // pattern's ignoring case, and, unless `ignore_type_and_id`, whose type
    // word and id equal the pattern's too; null when none does.
    const SDbObject* Find(const SDbObject& pattern, bool ignore_type_and_id) const;
    // The first stored object of that name ignoring case, or null.
    const SDbObject* FindByName(const char16_t* name) const;
    // The lookup behind CSQLScriptor::FindObject: among the objects of the
    // pattern's name, the first whose name and owner are the pattern's
    // exactly, else the first whose owner equals the pattern's ignoring
    // case (else the first of the name). A pattern owner that differs from the object's
    // still matches when the object has no parent or when its parent is that
    // owner (a column qualified by its table); a pattern schema must equal
    // the object's. Null when nothing matches.
    const SDbObject* FindScoped(const SDbObject& pattern) const;
    // The lookups, begin(), end(), Erase and Publish put the objects inserted
    // since the last of them in order first; out of memory that throws
    // std::bad_alloc and leaves the cache as it was.

    std::size_t GetCount() const {
        CheckCaller();
        return m_sorted.size() + m_pending.size();
    }
    bool IsEmpty() const {
        return GetCount() == 0;
    }
    // The OR of the type bits of every non-system object inserted since the
    // last Clear.
    std::uint32_t GetTypeSummary() const {
        CheckCaller();
        return m_type_summary;
    }
    const_iterator begin() const {
        Settle();
        return const_iterator(m_sorted.data());
    }
    const_iterator end() const {
        Settle();
        return const_iterator(m_sorted.data() + m_sorted.size());
    }

    // Makes the objects as they are now the published copy, unless nothing
    // changed since the last time. Only the thread that may change the cache
    // calls it. Out of memory, the older copy stays published.
    void Publish();
    // The copy last published; null before the first Publish. Any thread.
    std::shared_ptr<const KObjectSnapshot> GetPublished() const;

    // From now on the cache is a connection's, filled by its worker: every
    // function above but GetPublished checks that the window thread does not
    // call it (platform/core/window_thread.h). The window reads the
    // published copy instead, which is what it may read while the worker
    // refills the cache.
    void MarkWorkerOwned() {
        m_worker_owned = true;
    }

private:
    void CheckCaller() const {
        if (m_worker_owned) {
            CheckNotWindowThread("a connection's live object cache");
        }
    }
    // Puts the pending objects into m_sorted.
    void Settle() const;
    // The stored objects of that name ignoring case, after Settle.
    std::pair<const_iterator, const_iterator> NameRange(const char16_t* name) const;
    // Makes m_name_index; out of memory it stays empty.
    void MakeNameIndex() const;
    // Forgets the name index: m_sorted changed.
    void DropNameIndex() const;
    // A copy of `object` in the blocks, where it stays until Clear.
    SDbObject* Place(const SDbObject& object);
    void CopyFrom(const KObjectCache& other);

    // The objects live in blocks that never grow past their capacity, so a
    // stored object never moves. An erased object's place stays unused until
    // Clear.
    std::vector<std::vector<SDbObject>> m_blocks;
    // A load inserts its objects in the server's order, a million at a time:
    // they wait in insertion order and are sorted at once at the first
    // lookup or iteration, which costs a fraction of a balanced tree's
    // insertions. m_sorted is in SDbObjectNameLess order, objects of one name
    // in the order they were inserted.
    mutable std::vector<SEntry> m_sorted;
    mutable std::vector<SDbObject*> m_pending;
    // Where each name starts in m_sorted, by the hash of its folded units
    // (open addressing, at most half full): a binary search over a million
    // objects reads a score of objects and names scattered in memory, and a
    // load looks up every table of the foreign keys it reads. Made once the
    // lookups since m_sorted last changed outnumber a share of the objects,
    // so that a cache that changes between lookups never pays for it.
    struct SNameSlot {
        std::uint32_t hash;
        std::uint32_t position; // 0xFFFFFFFF in a free slot
    };
    mutable std::vector<SNameSlot> m_name_index;
    mutable std::size_t m_lookups_unindexed = 0;
    std::uint32_t m_type_summary = 0;
    bool m_changed_since_publish = true;
    bool m_worker_owned = false;

    mutable std::mutex m_published_mutex;
    std::shared_ptr<const KObjectSnapshot> m_published; // under m_published_mutex
};
