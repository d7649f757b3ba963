#include "dialects/object_cache.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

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
    // same way is meant, before one that differs only in case.
    const SDbObject* found = nullptr;
    for (auto position = first; position != last && found == nullptr; ++position) {
        if (std::u16string_view(position->name) == std::u16string_view(TextOrEmpty(pattern.name)) &&
            std::u16string_view(position->owner) == std::u16string_view(TextOrEmpty(pattern.owner))) {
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

KObjectCache::KObjectCache(const KObjectCache& other)
    : m_objects(other.m_objects), m_type_summary(other.m_type_summary) {
}

KObjectCache& KObjectCache::operator=(const KObjectCache& other) {
    if (this != &other) {
        m_objects = other.m_objects;
        m_type_summary = other.m_type_summary;
        m_changed_since_publish = true;
    }
    return *this;
}

const SDbObject& KObjectCache::Insert(const SDbObject& object) {
    m_changed_since_publish = true;
    const auto stored = m_objects.insert(object);
    if ((object.type & OBJ_SYSTEM) == 0) {
        m_type_summary |= object.type;
    }
    return *stored;
}

void KObjectCache::Clear() {
    m_changed_since_publish = true;
    m_objects.clear();
    m_type_summary = 0;
}

KObjectCache::const_iterator KObjectCache::Erase(const SDbObject* stored) {
    if (stored == nullptr) {
        return m_objects.end();
    }
    const auto [first, last] = m_objects.equal_range(*stored);
    for (auto position = first; position != last; ++position) {
        if (&*position == stored) {
            m_changed_since_publish = true;
            return m_objects.erase(position);
        }
    }
    return m_objects.end();
}

const SDbObject* KObjectCache::Find(const SDbObject& pattern, bool ignore_type_and_id) const {
    const auto [first, last] = m_objects.equal_range(NameKey(pattern.name));
    return FindIn(first, last, pattern, ignore_type_and_id);
}

const SDbObject* KObjectCache::FindByName(const char16_t* name) const {
    return FindNoCaseInMap(m_objects, name);
}

const SDbObject* KObjectCache::FindScoped(const SDbObject& pattern) const {
    const auto [first, last] = m_objects.equal_range(NameKey(pattern.name));
    return FindScopedIn(first, last, pattern);
}

// A copy of the whole set each time: painting looks names up while the
// worker may be refilling the set, and the copy is the price of never
// holding a lock between the two. It is made only after a change, once per
// request, and its objects are a few words each (their texts are interned).
void KObjectCache::Publish() {
    if (!m_changed_since_publish) {
        return;
    }
    std::shared_ptr<const KObjectSnapshot> published;
    try {
        published = std::make_shared<const KObjectSnapshot>(std::vector<SDbObject>(m_objects.begin(), m_objects.end()));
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
