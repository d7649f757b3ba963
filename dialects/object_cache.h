#pragma once
// KObjectCache: the objects a dialect has listed for a connection, for
// completion lists, colouring and object lookups. An ordered multiset of
// SDbObject by name ignoring case, so objects of one name (different owners
// or types) are neighbours, kept in the order they were inserted. Stored
// objects never move while they are stored: foreign-key records and callers
// may keep pointers to them until the cache is cleared or the object erased.
//
// One thread at a time: the connection's worker fills it during a request,
// the window thread reads it between requests.

#include <cstddef>
#include <cstdint>
#include <set>

#include "dbaccess/db_object.h"

// The type of an owner entry: a pseudo object standing for an owner (schema)
// in completion lists; its name and owner are the owner's name.
inline constexpr OBJECT_TYPE OBJ_OWNER_ENTRY = 0x80000;

class KObjectCache {
public:
    using Set = std::multiset<SDbObject, SDbObjectNameLess>;
    using const_iterator = Set::const_iterator;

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

    std::size_t GetCount() const {
        return m_objects.size();
    }
    bool IsEmpty() const {
        return m_objects.empty();
    }
    // The OR of the type bits of every non-system object inserted since the
    // last Clear.
    std::uint32_t GetTypeSummary() const {
        return m_type_summary;
    }
    const_iterator begin() const {
        return m_objects.begin();
    }
    const_iterator end() const {
        return m_objects.end();
    }

private:
    Set m_objects;
    std::uint32_t m_type_summary = 0;
};
