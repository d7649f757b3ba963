#include "dialects/object_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <string_view>

#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// The blocks objects are stored in: small for the few objects most caches
// hold, doubling to blocks of about a megabyte for a large load.
constexpr std::size_t kFirstBlockObjects = 64;
constexpr std::size_t kLargestBlockObjects = 16384;
// Up to this many objects inserted since the last lookup go into the order
// one by one (a binary search and a move each); more are sorted together.
constexpr std::size_t kFewPending = 8;

// The name index is made after max(kLookupsBeforeIndex, objects /
// kObjectsPerIndexLookup) lookups, for caches of kSmallestIndexed objects or
// more: a cache that changes between a few lookups keeps searching.
constexpr std::size_t kLookupsBeforeIndex = 64;
constexpr std::size_t kObjectsPerIndexLookup = 256;
constexpr std::size_t kSmallestIndexed = 4096;
constexpr std::uint32_t kFreeSlot = 0xFFFFFFFFu;

// Orders the cache's entries by their objects' names.
struct SNameLess {
    template <typename Entry> bool operator()(const Entry& a, const Entry& b) const {
        return CompareNoCase(a.object->name, b.object->name) < 0;
    }
};
constexpr SNameLess NameLess{};

// ---- Sorting inserted objects by name ---------------------------------------------------------------------
//
// A load inserts a million objects in no name order; comparing their names
// in a sort would read two names scattered over the string pool at every
// step. Instead each name gets a key of 64 bits holding its first units
// folded as CompareNoCase folds them, and the sort compares keys alone. A
// level's key holds the unit it starts at in full (16 bits), then up to six
// more units below 0x7F in 7 bits each; a unit at 0x7F or above ends the key
// with the mark 0x7F, and the next level starts at that unit. A name that
// ends leaves zeros. So keys order as the names' first units do, and names
// whose keys tie agree up to where the next level starts: each run of ties
// is keyed again from there and sorted alone, until the names end. Ties of
// whole names are ordered by insertion. Runs that go past kDeepestLevel
// (names sharing a long prefix) are sorted by comparing the rest of their
// names.

constexpr int kNarrowSlots = 6;
constexpr int kNarrowBits = 7;
constexpr int kWideShift = 48;
constexpr unsigned kNarrowMark = 0x7F;
constexpr int kDeepestLevel = 8;

unsigned FoldUnit(char16_t unit) {
    const unsigned value = unit;
    if (value < 0x80u) {
        return value - 0x41u < 26u ? value + 0x20u : value; // 'A'..'Z' to 'a'..'z'
    }
    return ToLowerChar(unit);
}

struct SLevelKey {
    std::uint64_t key;
    std::size_t next; // the unit the next level starts at
    bool ended;       // the name ends within this level
};

// The key of the level of `name` that starts at unit `from`; the name has no
// NUL before it.
SLevelKey LevelKey(const char16_t* name, std::size_t from) {
    if (name[from] == 0) {
        return {0, from, true};
    }
    std::uint64_t key = std::uint64_t{FoldUnit(name[from])} << kWideShift;
    std::size_t at = from + 1;
    int shift = kWideShift;
    for (int slot = 0; slot < kNarrowSlots; ++slot, ++at) {
        shift -= kNarrowBits;
        if (name[at] == 0) {
            return {key, at, true};
        }
        const unsigned folded = FoldUnit(name[at]);
        if (folded >= kNarrowMark) {
            return {key | std::uint64_t{kNarrowMark} << shift, at, false};
        }
        key |= std::uint64_t{folded} << shift;
    }
    return {key, at, false};
}

std::uint64_t MixBits(std::uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

// A hash of the name's units folded as CompareNoCase folds them: names
// equal ignoring case hash alike.
std::uint32_t FoldedNameHash(const char16_t* name) {
    constexpr std::uint64_t kStep = 0x9e3779b97f4a7c15ULL;
    std::uint64_t hash = kStep;
    std::uint64_t word = 0;
    int filled = 0;
    for (; *name != 0; ++name) {
        word = word << 16 | FoldUnit(*name);
        if (++filled == 4) {
            hash = ((hash << 5 | hash >> 59) ^ word) * kStep;
            word = 0;
            filled = 0;
        }
    }
    hash = ((hash << 5 | hash >> 59) ^ word ^ static_cast<std::uint64_t>(filled) << 62) * kStep;
    return static_cast<std::uint32_t>(MixBits(hash));
}

struct SKeyed {
    std::uint64_t key;
    std::uint32_t order;     // the insertion order
    std::uint32_t name_hash; // FoldedNameHash, taken in the same pass (it fits the padding)
};

// A function object rather than a function, so that the sort inlines it.
struct SKeyedLess {
    bool operator()(const SKeyed& a, const SKeyed& b) const {
        return a.key != b.key ? a.key < b.key : a.order < b.order;
    }
};

// The positions of `objects` (in insertion order) sorted by name ignoring
// case, objects of one name in insertion order, with their names' hashes.
// The names are read in insertion order, which is mostly their order in
// memory, and then only where keys tie. Out of memory it throws.
std::vector<SKeyed> SortedByName(const std::vector<SDbObject*>& objects) {
    struct SRun {
        std::size_t first;
        std::size_t last;
        std::size_t from; // the unit its keys start at
        int level;
    };
    const std::size_t count = objects.size();
    std::vector<SKeyed> keyed(count);
    for (std::size_t position = 0; position < count; ++position) {
        const char16_t* name = objects[position]->name;
        keyed[position] = {LevelKey(name, 0).key, static_cast<std::uint32_t>(position), FoldedNameHash(name)};
    }
    std::vector<SRun> runs = {{0, count, 0, 0}};
    while (!runs.empty()) {
        const SRun run = runs.back();
        runs.pop_back();
        const auto first = keyed.begin() + static_cast<std::ptrdiff_t>(run.first);
        const auto last = keyed.begin() + static_cast<std::ptrdiff_t>(run.last);
        if (run.level >= kDeepestLevel) {
            std::sort(first, last, [&objects, &run](const SKeyed& a, const SKeyed& b) {
                const int order = CompareNoCase(objects[a.order]->name + run.from, objects[b.order]->name + run.from);
                return order != 0 ? order < 0 : a.order < b.order;
            });
            continue;
        }
        std::sort(first, last, SKeyedLess());
        for (std::size_t tie = run.first; tie < run.last;) {
            std::size_t tie_end = tie + 1;
            while (tie_end < run.last && keyed[tie_end].key == keyed[tie].key) {
                ++tie_end;
            }
            const SLevelKey level =
                tie_end - tie > 1 ? LevelKey(objects[keyed[tie].order]->name, run.from) : SLevelKey{0, 0, true};
            if (!level.ended) {
                for (std::size_t position = tie; position < tie_end; ++position) {
                    keyed[position].key = LevelKey(objects[keyed[position].order]->name, level.next).key;
                }
                runs.push_back({tie, tie_end, level.next, run.level + 1});
            }
            tie = tie_end;
        }
    }
    return keyed;
}

// Room for one more element, growing as push_back would, so that the
// push_back after it cannot fail.
template <typename T> void ReserveOneMore(std::vector<T>& list) {
    if (list.size() == list.capacity()) {
        list.reserve(std::max<std::size_t>(list.capacity() * 2, kFirstBlockObjects));
    }
}

bool SameText(const char16_t* a, const char16_t* b) {
    return CompareNoCase(a, b) == 0;
}

SDbObject NameKey(const char16_t* name) {
    SDbObject key;
    key.name = name != nullptr ? name : u"";
    return key;
}

// The lookups over the run of objects of the pattern's name, [first, last).
template <typename Iterator>
const SDbObject* FindIn(Iterator first, Iterator last, const SDbObject& pattern, bool ignore_type_and_id) {
    for (auto position = first; position != last; ++position) {
        const SDbObject& object = *position;
        if (!SameText(object.owner, pattern.owner) || !SameText(object.schema, pattern.schema)) {
            continue;
        }
        if (!ignore_type_and_id && (object.type != pattern.type || object.id != pattern.id)) {
            continue;
        }
        return &object;
    }
    return nullptr;
}

template <typename Iterator> const SDbObject* FindScopedIn(Iterator first, Iterator last, const SDbObject& pattern) {
    if (first == last) {
        return nullptr;
    }
    // Servers that keep "T" and "t" apart list both; the one written the
    // same way is meant, before one that differs only in case, whether the
    // owner is written too or left to the server.
    const std::u16string_view name(TextOrEmpty(pattern.name));
    const std::u16string_view owner(TextOrEmpty(pattern.owner));
    const SDbObject* found = nullptr;
    for (auto position = first; position != last && found == nullptr; ++position) {
        if (std::u16string_view(position->name) == name && std::u16string_view(position->owner) == owner) {
            found = &*position;
        }
    }
    for (auto position = first; position != last && found == nullptr; ++position) {
        if (std::u16string_view(position->name) == name &&
            (owner.empty() || SameText(position->owner, pattern.owner))) {
            found = &*position;
        }
    }
    for (auto position = first; position != last && found == nullptr; ++position) {
        if (SameText(position->owner, pattern.owner)) {
            found = &*position;
        }
    }
    if (found == nullptr) {
        found = &*first;
    }
    if (!IsEmptyText(pattern.owner) && !SameText(found->owner, pattern.owner) && !IsEmptyText(found->parent) &&
        !SameText(found->parent, pattern.owner)) {
        return nullptr;
    }
    if (!IsEmptyText(pattern.schema) && !SameText(found->schema, pattern.schema)) {
        return nullptr;
    }
    return found;
}

} // namespace

const SDbObject* KObjectSnapshot::FindByName(const char16_t* name) const {
    const SDbObject key = NameKey(name);
    const auto found = std::lower_bound(m_objects.begin(), m_objects.end(), key, SDbObjectNameLess());
    if (found == m_objects.end() || !SameText(found->name, key.name)) {
        return nullptr;
    }
    return &*found;
}

const SDbObject* KObjectSnapshot::Find(const SDbObject& pattern, bool ignore_type_and_id) const {
    const auto [first, last] =
        std::equal_range(m_objects.begin(), m_objects.end(), NameKey(pattern.name), SDbObjectNameLess());
    return FindIn(first, last, pattern, ignore_type_and_id);
}

const SDbObject* KObjectSnapshot::FindScoped(const SDbObject& pattern) const {
    const auto [first, last] =
        std::equal_range(m_objects.begin(), m_objects.end(), NameKey(pattern.name), SDbObjectNameLess());
    return FindScopedIn(first, last, pattern);
}

KObjectCache::KObjectCache(const KObjectCache& other) : m_type_summary(other.m_type_summary) {
    CopyFrom(other);
}

KObjectCache& KObjectCache::operator=(const KObjectCache& other) {
    if (this != &other) {
        Clear();
        CopyFrom(other);
        m_type_summary = other.m_type_summary;
    }
    return *this;
}

void KObjectCache::CopyFrom(const KObjectCache& other) {
    other.Settle();
    m_sorted.reserve(other.m_sorted.size());
    for (const SEntry& entry : other.m_sorted) {
        m_sorted.push_back(SEntry{Place(*entry.object), entry.name_hash});
    }
}

SDbObject* KObjectCache::Place(const SDbObject& object) {
    if (m_blocks.empty() || m_blocks.back().size() == m_blocks.back().capacity()) {
        const std::size_t capacity =
            m_blocks.empty() ? kFirstBlockObjects : std::min(m_blocks.back().capacity() * 2, kLargestBlockObjects);
        ReserveOneMore(m_blocks);
        std::vector<SDbObject> block;
        block.reserve(capacity);
        m_blocks.push_back(std::move(block));
    }
    std::vector<SDbObject>& block = m_blocks.back();
    block.push_back(object); // within its capacity: nothing moves
    return &block.back();
}

const SDbObject& KObjectCache::Insert(const SDbObject& object) {
    CheckCaller();
    ReserveOneMore(m_pending);
    SDbObject* stored = Place(object);
    m_pending.push_back(stored);
    m_changed_since_publish = true;
    if ((object.type & OBJ_SYSTEM) == 0) {
        m_type_summary |= object.type;
    }
    return *stored;
}

void KObjectCache::Clear() {
    CheckCaller();
    m_changed_since_publish = true;
    m_sorted.clear();
    DropNameIndex();
    m_pending.clear();
    m_blocks.clear();
    m_type_summary = 0;
}

// A few objects go to their places one by one; more are sorted together and
// merged. Every step that may fail comes before the first change.
void KObjectCache::Settle() const {
    CheckCaller();
    if (m_pending.empty()) {
        return;
    }
    if (m_pending.size() <= kFewPending) {
        const std::size_t needed = m_sorted.size() + m_pending.size();
        if (needed > m_sorted.capacity()) {
            m_sorted.reserve(std::max(needed, m_sorted.capacity() * 2));
        }
        DropNameIndex();
        for (SDbObject* object : m_pending) {
            const SEntry entry{object, FoldedNameHash(object->name)};
            m_sorted.insert(std::upper_bound(m_sorted.begin(), m_sorted.end(), entry, NameLess), entry);
        }
        m_pending.clear();
        return;
    }
    const std::size_t count = m_pending.size();
    const std::vector<SKeyed> sorted = SortedByName(m_pending);
    std::vector<SEntry> batch(count);
    for (std::size_t position = 0; position < count; ++position) {
        batch[position] = SEntry{m_pending[sorted[position].order], sorted[position].name_hash};
    }
    if (!m_sorted.empty()) {
        std::vector<SEntry> merged;
        merged.reserve(m_sorted.size() + count);
        // Stable: the objects in order before come before later ones of
        // their name.
        std::merge(m_sorted.begin(), m_sorted.end(), batch.begin(), batch.end(), std::back_inserter(merged), NameLess);
        batch.swap(merged);
    }
    DropNameIndex();
    m_sorted.swap(batch);
    m_pending.clear();
}

KObjectCache::const_iterator KObjectCache::Erase(const SDbObject* stored) {
    if (stored == nullptr) {
        return end();
    }
    Settle();
    const SEntry key{const_cast<SDbObject*>(stored), 0};
    const auto [first, last] = std::equal_range(m_sorted.begin(), m_sorted.end(), key, NameLess);
    for (auto position = first; position != last; ++position) {
        if (position->object == stored) {
            m_changed_since_publish = true;
            DropNameIndex();
            const auto after = m_sorted.erase(position);
            return const_iterator(m_sorted.data() + (after - m_sorted.begin()));
        }
    }
    return end();
}

const SDbObject* KObjectCache::Find(const SDbObject& pattern, bool ignore_type_and_id) const {
    const auto [first, last] = NameRange(pattern.name);
    return FindIn(first, last, pattern, ignore_type_and_id);
}

const SDbObject* KObjectCache::FindByName(const char16_t* name) const {
    const auto [first, last] = NameRange(name);
    return first != last ? &*first : nullptr;
}

const SDbObject* KObjectCache::FindScoped(const SDbObject& pattern) const {
    const auto [first, last] = NameRange(pattern.name);
    return FindScopedIn(first, last, pattern);
}

std::pair<KObjectCache::const_iterator, KObjectCache::const_iterator>
KObjectCache::NameRange(const char16_t* name) const {
    Settle();
    SDbObject key = NameKey(name);
    const SEntry* const objects = m_sorted.data();
    if (m_name_index.empty() && m_sorted.size() >= kSmallestIndexed && m_sorted.size() < kFreeSlot &&
        ++m_lookups_unindexed >= std::max(kLookupsBeforeIndex, m_sorted.size() / kObjectsPerIndexLookup)) {
        MakeNameIndex();
    }
    if (m_name_index.empty()) {
        const auto [first, last] = std::equal_range(m_sorted.begin(), m_sorted.end(), SEntry{&key, 0}, NameLess);
        return {const_iterator(objects + (first - m_sorted.begin())),
                const_iterator(objects + (last - m_sorted.begin()))};
    }
    const std::uint32_t hash = FoldedNameHash(key.name);
    const std::size_t mask = m_name_index.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const SNameSlot& at = m_name_index[slot];
        if (at.position == kFreeSlot) {
            return {end(), end()};
        }
        if (at.hash != hash || CompareNoCase(objects[at.position].object->name, key.name) != 0) {
            continue;
        }
        std::size_t last = at.position + 1;
        while (last < m_sorted.size() && CompareNoCase(objects[last].object->name, key.name) == 0) {
            ++last;
        }
        return {const_iterator(objects + at.position), const_iterator(objects + last)};
    }
}

// Objects of one name are neighbours in m_sorted: only the first of each
// gets a slot.
void KObjectCache::MakeNameIndex() const {
    m_lookups_unindexed = 0;
    std::size_t slots = kFirstBlockObjects;
    while (slots < m_sorted.size() * 2) {
        slots *= 2;
    }
    std::vector<SNameSlot> index;
    try {
        index.assign(slots, SNameSlot{0, kFreeSlot});
    } catch (const std::bad_alloc&) {
        return; // the lookups go on searching
    }
    const std::size_t mask = slots - 1;
    std::uint32_t previous_hash = 0;
    for (std::size_t position = 0; position < m_sorted.size(); ++position) {
        const std::uint32_t hash = m_sorted[position].name_hash;
        if (position > 0 && hash == previous_hash &&
            CompareNoCase(m_sorted[position - 1].object->name, m_sorted[position].object->name) == 0) {
            continue;
        }
        previous_hash = hash;
        std::size_t slot = hash & mask;
        while (index[slot].position != kFreeSlot) {
            slot = (slot + 1) & mask;
        }
        index[slot] = SNameSlot{hash, static_cast<std::uint32_t>(position)};
    }
    m_name_index.swap(index);
}

void KObjectCache::DropNameIndex() const {
    m_name_index.clear();
    m_lookups_unindexed = 0;
}

// A copy of the whole set each time: painting looks names up while the
// worker may be refilling the set, and the copy is the price of never
// holding a lock between the two. It is made only after a change, once per
// request, and its objects are a few words each (their texts are interned).
void KObjectCache::Publish() {
    CheckCaller();
    if (!m_changed_since_publish) {
        return;
    }
    std::shared_ptr<const KObjectSnapshot> published;
    try {
        Settle();
        std::vector<SDbObject> objects;
        objects.reserve(m_sorted.size());
        for (const SEntry& entry : m_sorted) {
            objects.push_back(*entry.object);
        }
        published = std::make_shared<const KObjectSnapshot>(std::move(objects), m_type_summary);
    } catch (const std::bad_alloc&) {
        // Painting goes on with the older copy; the next Publish tries again.
        return;
    }
    m_changed_since_publish = false;
    std::lock_guard lock(m_published_mutex);
    m_published = std::move(published);
}

std::shared_ptr<const KObjectSnapshot> KObjectCache::GetPublished() const {
    std::lock_guard lock(m_published_mutex);
    return m_published;
}
