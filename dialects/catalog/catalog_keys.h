#pragma once
// A table's keys as catalogs list them: one row per column of a key, the
// key's rows together and its first column at position 1. Every family that
// scripts keys reads such rows into SKeyColumnRow through a row map of its
// own (its column positions and conversions) and lets ReadKeys group them.

#include <cstdint>
#include <span>
#include <vector>

#include "dialects/catalog/catalog_row_map.h"
#include "foundation/string_functions.h"
#include "platform/core/c_string.h"

namespace catalog_rows {

// One column of a key, as a key query lists it. The referential fields are
// a foreign key's; a family whose query has no such column leaves it empty.
struct SKeyColumnRow {
    CString name;
    CString kind; // "PRIMARY KEY", "UNIQUE", "FOREIGN KEY" or a family's own
    CString column;
    std::int32_t position = 1;
    CString referenced_schema;
    CString referenced_table;
    CString referenced_column;
    CString match;
    CString update_rule;
    CString delete_rule;
    CString timing; // "DEFERRABLE [INITIALLY DEFERRED]" where the server has such keys; empty otherwise
};

// One key with its columns in the key's order.
struct SCatalogKey {
    CString name;
    CString kind;
    CString referenced_schema;
    CString referenced_table;
    CString match;
    CString update_rule;
    CString delete_rule;
    CString timing;
    std::vector<CString> columns;
    std::vector<CString> referenced_columns; // a foreign key's only

    bool IsForeign() const {
        return EqualsNoCase(kind, u"FOREIGN KEY");
    }
};

// The rows of the current result grouped into keys, in the order the query
// gives them. A row starts a key at position 1 or when its name is not the
// key before's: some servers repeat a foreign key's name in the rows of the
// table's other keys, and a server that lost a position still gets its keys
// apart. The cursor is left open.
std::vector<SCatalogKey> ReadKeys(CDbCommand& command, std::span<const SField<SKeyColumnRow>> map,
                                  CSQLScriptor* dialect = nullptr);

// The names joined by ", ", each as `write` gives it (quoted, say).
template <class Write> CString JoinNames(const std::vector<CString>& names, Write write) {
    CString list;
    for (const CString& name : names) {
        if (!list.IsEmpty()) {
            list += u", ";
        }
        list += write(name);
    }
    return list;
}
inline CString JoinNames(const std::vector<CString>& names) {
    return JoinNames(names, [](const CString& name) { return name; });
}

} // namespace catalog_rows
