// The Teradata dialect's catalog operations and object cache.

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_cache.h"
#include "dialects/teradata/dialect_teradata.h"
#include "foundation/shared_string_pool.h"

namespace {

// Object-list columns (operations 2 and 3).
constexpr int kListName = 1, kListKind = 3, kListSystem = 4, kListDatabase = 5, kListCreated = 6, kListAltered = 7;

// The object type of a table-kind letter; 0 for kinds the cache does not keep
// (indexes, join indexes, table functions).
OBJECT_TYPE ObjectTypeOfTableKind(const CString& kind) {
    // Any text that is not exactly one character, the empty one included, gives 0. Type 0 matches
    // no mask, so LoadObjectRows drops the row.
    if (kind.GetLength() != 1) {
        return 0;
    }
    switch (kind[0]) {
    case u'A':
    case u'B':
    case u'F':
    case u'S':
        return OBJ_FUNCTION;
    case u'E':
    case u'P':
        return OBJ_PROCEDURE;
    case u'G':
        return OBJ_TRIGGER;
    case u'M':
        return OBJ_MACRO;
    case u'O':
    case u'T':
        return OBJ_TABLE;
    case u'V':
        return OBJ_VIEW;
    default:
        return 0;
    }
}

std::int32_t DayNumber(CDbCommand& command, int column) {
    return static_cast<std::int32_t>(catalog_values::Number(command, column, 0.0));
}

} // namespace

bool CTeradataSqlScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                               int operation, DWORD flags) {
    // RunQueriedOperation takes no flags, so they travel in this member. ReadOperationResult picks
    // them up and sets the member back to 0.
    m_operation_flags = flags;
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CTeradataSqlScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                           const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                           DWORD /*flags*/) {
    // A load that does not start counts as success; nothing is read.
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Init();
    // The database name stands for both schema and owner, matching the entries that LoadObjectRows
    // inserts.
    pattern.schema = database;
    pattern.owner = database;
    LoadObjectLists(command, pattern, OP_OBJECTS, 0x80231C7E, 0x80000C06, filters);
    return true;
}

bool CTeradataSqlScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    // A result with fewer than seven columns is taken as holding no objects, not as a failure.
    if (command == nullptr || command->GetColumnCount() < kListAltered) {
        return true;
    }
    SDbObject entry;
    while (command->FetchRow(/*trim=*/true)) {
        OBJECT_TYPE type = ObjectTypeOfTableKind(catalog_values::Text(*command, kListKind));
        // The mask is tested before OBJ_SYSTEM is added, so that bit alone cannot make a row pass.
        if ((type & type_mask) == 0) {
            continue;
        }
        // Any text other than "0" marks a system object, an empty one too.
        if (catalog_values::Text(*command, kListSystem) != u"0") {
            type |= OBJ_SYSTEM;
        }
        // Text returns a temporary that ends with this statement; the interned copy outlives it,
        // so the pointer can be used below.
        const char16_t* name = InternString(catalog_values::Text(*command, kListName).GetString());
        const char16_t* database = InternString(catalog_values::Text(*command, kListDatabase).GetString());
        entry.Init();
        entry.Set(database, database, name, nullptr, type, 0);
        entry.created = DayNumber(*command, kListCreated);
        entry.altered = DayNumber(*command, kListAltered);
        cache.Insert(entry);
    }
    return true;
}

void CTeradataSqlScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text,
                                                         int /*operation*/) {
    if (text.Find(u"<:QCD:>") >= 0) {
        ReplacePlaceholder(text, u"<:QCD:>", QcdName);
    }
}
