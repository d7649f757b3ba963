/*
 * Folds the flat rows of a key query into one record per key in a single pass, taking a key's own
 * properties from its first row and one column from each row.
 */
#include "dialects/catalog/catalog_keys.h"

namespace catalog_rows {

std::vector<SCatalogKey> ReadKeys(CDbCommand& command, std::span<const SField<SKeyColumnRow>> map,
                                  CSQLScriptor* dialect) {
    std::vector<SCatalogKey> keys;
    for (const SKeyColumnRow& row : ReadRecords<SKeyColumnRow>(command, map, dialect)) {
        // The position test parts neighbouring keys of the same name: rows (fk, 1), (fk, 2), (fk,
        // 1) give two keys, the first of two columns and the second of one.
        if (row.position == 1 || keys.empty() || keys.back().name != row.name) {
            SCatalogKey& key = keys.emplace_back();
            key.name = row.name;
            key.kind = row.kind;
            key.referenced_schema = row.referenced_schema;
            key.referenced_table = row.referenced_table;
            key.match = row.match;
            key.update_rule = row.update_rule;
            key.delete_rule = row.delete_rule;
            key.timing = row.timing;
        }
        SCatalogKey& key = keys.back();
        key.columns.push_back(row.column);
        if (key.IsForeign()) {
            // Pushed in step with `columns`, so entry i of one list pairs with entry i of the
            // other.
            key.referenced_columns.push_back(row.referenced_column);
        }
    }
    return keys;
}

} // namespace catalog_rows
