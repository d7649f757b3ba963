// The DB2 dialect's catalog operations and its object cache. A session is in
// one schema, which stands for the database: the cache holds the objects of
// that schema, the system objects of the catalog schemas, on z/OS the
// synonyms, and the schemas.

#include <cmath>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/db2/dialect_db2.h"
#include "dialects/remaining_script.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// What the cache takes from the schema's list, the system list and the z/OS
// synonyms.
constexpr DWORD kObjectListMask = 0x119CFE;
constexpr DWORD kSystemObjectMask = 0x2C06;
constexpr DWORD kSynonymMask = OBJ_SYNONYM;

// The z/OS levels of the operation table.
constexpr std::int32_t kLastZosLevel = 1;

// Object-list rows (blocks 1 to 6, 34, 44 and 47), by column: name, schema,
// specific name (the parent text of a routine or trigger), type letter,
// system mark, function type ("T": a table function), base schema and base
// name (of an alias or synonym), created, altered. A row is read as far as
// its letter asks: a list holds many rows of kinds the cache does not keep
// (nicknames, or the system procedures a mask leaves out).
namespace object_rows {
constexpr int kName = 1, kSchema = 2, kSpecific = 3, kLetter = 4, kSystem = 5, kFunctionType = 6, kBaseSchema = 7,
              kBaseName = 8, kCreated = 9, kAltered = 10;
} // namespace object_rows
constexpr int kObjectRowColumns = 10;

// The object type and flags of a type letter of the object lists; type 0
// for the letters the cache does not keep (nicknames, hierarchy tables, ...).
struct SKind {
    OBJECT_TYPE type = 0;
    std::int32_t flags = 0;
};
SKind KindOfLetter(char16_t letter) {
    switch (letter) {
    case u'A':
        return {OBJ_ALIAS, 0};
    case u'B':
        return {OBJ_TABLE, CDB2ServerScriptor::kObjectFlagNativeFile};
    case u'C':
        return {OBJ_VIEW, CDB2ServerScriptor::kObjectFlagNativeFile};
    case u'F':
        return {OBJ_FUNCTION, 0};
    case u'G':
        return {OBJ_TABLE, CDB2ServerScriptor::kObjectFlagTemporaryTable};
    case u'M':
    case u'S':
        return {OBJ_TABLE, CDB2ServerScriptor::kObjectFlagMaterialized};
    case u'P':
        return {OBJ_PROCEDURE, 0};
    case u'Q':
        return {OBJ_SEQUENCE, 0};
    case u'R':
        return {OBJ_TRIGGER, 0};
    case u'T':
    case u'U':
        return {OBJ_TABLE, 0};
    case u'V':
    case u'W':
        return {OBJ_VIEW, 0};
    case u'Z':
        return {OBJ_SYNONYM, 0};
    default:
        return {};
    }
}

// A date column as a whole day number of the OLE calendar; 0 for NULL.
std::int32_t DayNumber(double ole_date) {
    if (ole_date == 0 || !std::isfinite(ole_date)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::floor(ole_date));
}

bool StartsWithSys(const CString& owner) {
    return owner.GetLength() >= 3 && ToUpperChar(owner[0]) == u'S' && ToUpperChar(owner[1]) == u'Y' &&
           ToUpperChar(owner[2]) == u'S';
}

} // namespace

// ---- Catalog operations ------------------------------------------------------------------------------------

bool CDB2ServerScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, DWORD flags) {
    SDbObject target = object;
    if (IsEmptyText(target.owner)) {
        target.owner = target.schema;
    }
    return RunQueriedOperation(command, target, data_set, operation, flags);
}

// A script query defines its parameters with VARIABLE lines and marks their
// uses with "?" words, as the query window's scripts do; its first statement
// is the one sent.
bool CDB2ServerScriptor::ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags) {
    if (query[0] != u'.') {
        return command->Execute(query, flags);
    }
    // The query lives in QueryText, which the split may use: it is copied.
    // The template's scripts end at ";"; a script of the query window may be
    // half run with a delimiter of its own, which this split leaves as it is.
    KRemainingScript script{CString(query + 1)};
    CString statement;
    const CString split_state = GetSplitState();
    StatementDelimiter.Assign(u";");
    bool split = GetNextStatement(nullptr, command, statement, script, /*enable_variables=*/true);
    // The script's VARIABLE lines define their parameters before the
    // statement they are for.
    while (split && RunVariableLine(command, statement)) {
        split = GetNextStatement(nullptr, command, statement, script, /*enable_variables=*/true);
    }
    SetSplitState(split_state);
    if (!split) {
        command->AddMessage(u"The catalog script holds no statement to run.", nullptr, 1, 0);
        return false;
    }
    return command->Execute(statement, flags);
}

void CDB2ServerScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text, int /*operation*/) {
    if (VersionLevel != 5) {
        return;
    }
    text.Replace(u"--0", u"");
    if (VersionSubLevel > 6) {
        text.Replace(u"--7", u"");
    }
}

// ---- Object cache ------------------------------------------------------------------------------------------

bool CDB2ServerScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                         const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                         DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Set(database, database, nullptr, nullptr, 0, 0);
    // Each list stands alone: one the server refuses (a view the user may
    // not read) leaves the others to load.
    LoadListInto(command, pattern, OP_OBJECTS, kObjectListMask, Objects);
    LoadListInto(command, pattern, OP_SYSTEM_OBJECTS_ALT, kSystemObjectMask, Objects);
    LoadRowCounts(command, pattern);
    command->CloseCursor();
    if (VersionLevel <= kLastZosLevel && CurrentSchemaSupported) {
        LoadListInto(command, pattern, OP_SYNONYMS, kSynonymMask, Objects);
    }
    // The keys cost a look at every constraint of the schema: they are read
    // when first asked for (GetForeignKeys), with the same answers.
    DeferForeignKeys(pattern, /*detailed=*/false);
    LoadSchemaEntries(command, pattern, filters);
    command->CloseCursor();
    return true;
}

void CDB2ServerScriptor::LoadListInto(CDbCommand* command, const SDbObject& pattern, int operation, DWORD mask,
                                      KObjectCache& cache) {
    try {
        const char16_t* query = GetObjectQuery(pattern, operation);
        if (!IsEmptyText(query) && command->Execute(query, 0)) {
            LoadObjectRows(command, cache, mask);
        }
    } catch (const DBException&) {
    }
    command->CloseCursor();
}

bool CDB2ServerScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    using namespace object_rows;
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    SDbObject entry;
    CString parent;
    // Names keep their blanks: a quoted name may end in one; the letters and
    // the base schema (CHAR columns on older servers) are trimmed.
    while (command->FetchRow(/*trim=*/false)) {
        CString letter = catalog_values::Text(*command, kLetter);
        letter.Trim();
        const SKind kind = KindOfLetter(letter.GetLength() == 1 ? letter[0] : u'\0');
        if ((kind.type & type_mask) == 0) {
            continue;
        }
        const CString name = catalog_values::Text(*command, kName);
        const CString schema = catalog_values::Text(*command, kSchema);
        OBJECT_TYPE type = kind.type;
        std::int32_t flags = kind.flags;
        if (type == OBJ_FUNCTION) {
            CString function_type = catalog_values::Text(*command, kFunctionType);
            function_type.Trim();
            if (function_type.View() == u"T") {
                flags |= kObjectFlagTableFunction;
            }
        }
        if (catalog_values::WholeNumber(*command, kSystem, 0) != 0 || StartsWithSys(schema)) {
            type |= OBJ_SYSTEM;
        }
        if (kind.type == OBJ_ALIAS || kind.type == OBJ_SYNONYM) {
            parent = catalog_values::Text(*command, kBaseSchema);
            parent.Trim();
            parent += u'.';
            parent += catalog_values::Text(*command, kBaseName);
        } else {
            parent = catalog_values::Text(*command, kSpecific);
        }
        entry.Init();
        entry.Set(schema, schema, name, parent, type, flags);
        entry.created = DayNumber(catalog_values::Number(*command, kCreated, 0));
        entry.altered = DayNumber(catalog_values::Number(*command, kAltered, 0));
        cache.Insert(entry);
    }
    return true;
}

// An alias or synonym is described as the table its parent names
// ("schema.name"); everything else as the engine describes it.
bool CDB2ServerScriptor::DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        const char16_t* text) {
    const OBJECT_TYPE type = object.GetObjectType();
    if (type != OBJ_ALIAS && type != OBJ_SYNONYM) {
        return CSQLScriptor::DescribeObject(command, object, data_set, text);
    }
    const CString target(TextOrEmpty(object.parent));
    const int dot = target.Find(u'.');
    if (dot <= 0 || dot + 1 >= target.GetLength()) {
        ScriptText.Empty();
        return true;
    }
    const CString owner = target.Left(dot);
    const CString name = target.Mid(dot + 1);
    SDbObject table;
    table.Set(owner, owner, name, nullptr, OBJ_TABLE, 0);
    return CSQLScriptor::DescribeObject(command, table, data_set, text);
}
