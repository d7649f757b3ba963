#pragma once
// Names of the families whose scripts run in "GO" batches on the same engine
// (SQL Server and Sybase ASE): "#" temporary tables, "##" global ones, and
// "@" local variables.

#include <optional>

#include "dbaccess/db_object.h"
#include "dialects/keyword_tables.h"
#include "dialects/object_cache.h"
#include "platform/core/tw_types.h"

// KW_TEMP_OBJECT for a name of a "#" table ("#t", "##t"; not "###"),
// KW_LOCAL_VARIABLE for an "@" variable (not an "@@" global), else 0.
inline DWORD ClassifyGoBatchName(const char16_t* text, int length) {
    if (text == nullptr || length < 2) {
        return 0;
    }
    if (text[0] == u'#') {
        const bool local = text[1] != u'#';
        const bool global = length >= 3 && text[1] == u'#' && text[2] != u'#';
        return local || global ? KW_TEMP_OBJECT : 0;
    }
    return text[0] == u'@' && text[1] != u'@' ? KW_LOCAL_VARIABLE : 0;
}

// The entry of a "#" table (a table with `temporary_flag`, no owner, schema
// or parent); none for any other name. The server keeps such tables out of
// the catalog the object list reads, so they are known by their use.
inline std::optional<SDbObject> TempTableEntry(const char16_t* name, std::int32_t temporary_flag) {
    if (name == nullptr || name[0] != u'#' || name[1] == u'\0') {
        return std::nullopt;
    }
    SDbObject entry;
    entry.Set(nullptr, nullptr, name, nullptr, OBJ_TABLE, temporary_flag);
    return entry;
}

// The cache entry of a "#" table, added the first time it is asked for;
// null for any other name.
inline const SDbObject* FindOrAddTempTable(KObjectCache& objects, const char16_t* name, std::int32_t temporary_flag) {
    const std::optional<SDbObject> entry = TempTableEntry(name, temporary_flag);
    if (!entry) {
        return nullptr;
    }
    if (const SDbObject* found = objects.FindByName(name)) {
        return found;
    }
    return &objects.Insert(*entry);
}
