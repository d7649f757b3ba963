#include "dialects/odbc/dialect_odbc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_query_store.h"
#include "dialects/object_script.h"
#include "dialects/postgresql/postgresql_question_marks.h"
#include "dialects/splitter_support.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

// clang-format off
constinit const SKeywordInfo ODBC_KEYWORD_TABLE[kOdbcKeywordCount] = {
    Keyword(u"avg",      KW_FUNCTION, u"number!expr"),
    Keyword(u"CALL",     KW_RESERVED, nullptr),
    Keyword(u"count",    KW_FUNCTION, u"number![ALL | DISTINCT] expression"),
    Keyword(u"CURRENCY", KW_RESERVED, nullptr),
    Keyword(u"LONGCHAR", KW_RESERVED, nullptr),
    Keyword(u"max",      KW_FUNCTION, u"number!expr"),
    Keyword(u"min",      KW_FUNCTION, u"number!expr"),
    Keyword(u"NUMERIC",  KW_RESERVED, nullptr),
    Keyword(u"sum",      KW_FUNCTION, u"number!expr"),
    Keyword(u"TEXT",     KW_RESERVED, nullptr),
};
// clang-format on

namespace {

// The template file of this dialect is that of DBMS code 4.
constexpr int kTemplateCode = 4;

// The capabilities and the quoting rule come from the driver row.
constexpr SDialectTraits kTraits{
    .CommentStyles = COMMENT_DASHES | COMMENT_SLASHES,
    .VariablePrefix = u"l_",
    .Keywords = ODBC_KEYWORD_TABLE,
    .Texts = {.DatabaseFolder = u"Schemas",
              .RoutineSeparator = u"(",
              .StatementEnd = u";\r\n",
              .PartEnd = u";\r\n\r\n",
              .ExecLineEnd = u"\r\n"},
    .StringQuote = u"'",
};

constexpr const char16_t* kNotSupportedText = u"This feature is not supported by generic ODBC connection ( ";
constexpr const char16_t* kNoScriptText =
    u"Scripting for this type of object is not supported by generic ODBC connection";

// Object flags of the cache entries.
constexpr std::int32_t kObjectFlagListedAnywhere = 0x10000; // no schema or catalog: in scope everywhere
constexpr std::int32_t kObjectFlagGlobalTemporary = 0x2;
// Object-list filter bits of MatchesOwnerFilter that ask for the current database's objects.
constexpr DWORD kFilterCurrentDatabase = 0x7;
// The object types LoadObjectRows takes from the system-object list.
constexpr DWORD kListedTypes = OBJ_TABLE | OBJ_VIEW | OBJ_PROCEDURE | OBJ_FUNCTION;
// Object types that have columns or parameters to describe.
constexpr DWORD kDescribedTypes = OBJ_TABLE | OBJ_VIEW | OBJ_PROCEDURE | OBJ_FUNCTION;

// Input parameters carry this flag in the column description layout.
constexpr std::int32_t kColumnFlagInput = 0x1000;

// ODBC values read from the catalog results.
constexpr std::int32_t kSqlChar = 1;
constexpr std::int32_t kSqlNumeric = 2;
constexpr std::int32_t kSqlDecimal = 3;
constexpr std::int32_t kSqlVarchar = 12;
constexpr std::int32_t kSqlWVarchar = -9;
constexpr std::int32_t kSqlWChar = -8;
constexpr std::int32_t kSqlNoNulls = 0;
constexpr std::int32_t kSqlTableStat = 0;
constexpr std::int32_t kSqlParamInput = 1;
constexpr std::int32_t kSqlParamInputOutput = 2;
constexpr std::int32_t kSqlParamOutput = 4;
constexpr std::int32_t kSqlReturnValue = 5;

// Columns of the ODBC catalog results, counting from 1.
namespace tables { // SQLTables, SQLProcedures and the SQL lists in their layout
constexpr int kCatalog = 1, kSchema = 2, kName = 3, kType = 4;
}
namespace columns { // SQLColumns
constexpr int kTableName = 3, kName = 4, kDataType = 5, kTypeName = 6, kSize = 7, kDigits = 9, kNullable = 11;
}
namespace parameters { // SQLProcedureColumns
constexpr int kProcedureName = 3, kName = 4, kKind = 5, kTypeName = 7;
}
namespace statistics { // SQLStatistics
constexpr int kNonUnique = 4, kIndexName = 6, kType = 7, kPosition = 8, kColumnName = 9;
}
namespace primary_keys { // SQLPrimaryKeys
constexpr int kColumnName = 4, kSequence = 5, kName = 6;
}
namespace foreign_keys { // SQLForeignKeys
constexpr int kReferencedSchema = 2, kReferencedTable = 3, kReferencedColumn = 4, kColumnName = 8, kSequence = 9,
              kName = 12;
}
namespace special_columns { // SQLSpecialColumns
constexpr int kName = 2;
}
namespace object_rows { // object-list rows of LoadObjectRows
constexpr int kName = 1, kSchema = 2, kCatalog = 3, kType = 4, kSystem = 5;
}

// Drivers describe the columns of their catalog results with types of their
// own choosing (a sequence number may come as text, a name as a number), so
// values are read whatever their type (catalog_values.h). A number: the
// exact integer the driver gives, else the value clamped to the int range;
// `if_null` when the value is NULL or holds no number.
std::int32_t ReadInt(CDbCommand& command, int column, std::int32_t if_null) {
    if (command.IsNull(column)) {
        return if_null;
    }
    try {
        return command.GetAsInt(column);
    } catch (const DBException&) {
    }
    return catalog_values::WholeNumber(command, column, if_null);
}

// A catalog result must hold the columns its reader reads; a driver that
// returns fewer gets a message that names the function instead of a failed
// read.
bool HasResultColumns(CDbCommand& command, int needed, const char16_t* what) {
    const int count = command.GetColumnCount();
    if (count >= needed) {
        return true;
    }
    CString text(u"The ODBC driver returned ");
    AppendInt(text, count);
    text += u" columns for ";
    text += what;
    text += u"; at least ";
    AppendInt(text, needed);
    text += u" are needed";
    command.AddMessage(text, nullptr, 1, 0);
    return false;
}

// The catalog functions take table and procedure names as search patterns,
// in which "_" and "%" match any character: a table "a_b" also finds "axb".
// Rows of another object are left out.
bool IsRowOfObject(CDbCommand& command, int name_column, const SDbObject& object) {
    const CString name = catalog_values::Text(command, name_column);
    return name.IsEmpty() || EqualsNoCase(name, object.name);
}

// The type word of an SQLTables row's type text.
OBJECT_TYPE TableTypeOf(const CString& type_text) {
    if (EqualsNoCase(type_text, u"SYSTEM TABLE")) {
        return OBJ_SYSTEM | OBJ_TABLE;
    }
    if (EqualsNoCase(type_text, u"VIEW")) {
        return OBJ_VIEW;
    }
    if (EqualsNoCase(type_text, u"SYNONYM")) {
        return OBJ_SYNONYM;
    }
    if (EqualsNoCase(type_text, u"SYSTEM VIEW")) {
        return OBJ_SYSTEM | OBJ_VIEW;
    }
    return OBJ_TABLE;
}

// The type word of an object-list row's type letter, and its object flags;
// 0 for a letter the lists do not know.
OBJECT_TYPE ObjectRowTypeOf(char16_t letter, std::int32_t& flags) {
    flags = 0;
    switch (ToUpperChar(letter)) {
    case u'A':
        return OBJ_SYNONYM;
    case u'B':
    case u'T':
        return OBJ_TABLE;
    case u'F':
        return OBJ_FUNCTION;
    case u'G':
        flags = kObjectFlagGlobalTemporary;
        return OBJ_TABLE;
    case u'P':
        return OBJ_PROCEDURE;
    case u'Q':
        return OBJ_SEQUENCE;
    case u'R':
        return OBJ_TRIGGER;
    case u'V':
        return OBJ_VIEW;
    default:
        return 0;
    }
}

// ---- Keys and indexes ----------------------------------------------------------------------------
//
// The indexes (SQLStatistics), the primary key (SQLPrimaryKeys) and the
// foreign keys (SQLForeignKeys) arrive one row per column, in three steps.
// A row with sequence 1 starts a record. Any other row continues a record of
// its own step only, never one of another step: psqlodbc names a primary key
// and its index alike, and the SQLite driver gives every key a NULL name, so
// a name alone would join a key's columns to an index or to another key. In
// its step a row continues the latest record of its name (and, for a foreign
// key, of its referenced table) that ended with the sequence before the
// row's; failing that, the latest record of its name. A row that continues
// nothing starts a record, so no column is dropped.

enum class EKeyStep { Index, PrimaryKey, ForeignKey };

struct SKeyRecord {
    EKeyStep step = EKeyStep::Index;
    char16_t kind = u'I'; // 'I' unique index, 'Z' other index, 'P' primary key, 'R' foreign key
    CString name;
    bool no_name = false;
    std::vector<CString> columns;
    CString referenced_schema;
    CString referenced_table;
    std::vector<CString> referenced_columns;
    std::int32_t sequence = 0; // of the last row added
};

struct SKeyRow {
    EKeyStep step;
    char16_t kind;
    CString name;
    CString column;
    std::int32_t sequence;
    CString referenced_schema;
    CString referenced_table;
    CString referenced_column;
};

class KKeyCollector {
public:
    void Add(const SKeyRow& row) {
        SKeyRecord* record = row.sequence == 1 ? nullptr : FindContinued(row);
        if (record == nullptr) {
            SKeyRecord& started = m_records.emplace_back();
            started.step = row.step;
            started.kind = row.kind;
            started.name = row.name;
            started.no_name = row.step != EKeyStep::Index && row.name.IsEmpty();
            started.referenced_schema = row.referenced_schema;
            started.referenced_table = row.referenced_table;
            record = &started;
        }
        record->columns.push_back(row.column);
        if (row.step == EKeyStep::ForeignKey) {
            record->referenced_columns.push_back(row.referenced_column);
        }
        record->sequence = row.sequence;
    }

    std::vector<SKeyRecord>& Records() {
        return m_records;
    }

private:
    SKeyRecord* FindContinued(const SKeyRow& row) {
        SKeyRecord* same_name = nullptr;
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
            if (it->step != row.step || it->name != row.name) {
                continue;
            }
            if (row.step == EKeyStep::ForeignKey &&
                (it->referenced_table != row.referenced_table || it->referenced_schema != row.referenced_schema)) {
                continue;
            }
            if (static_cast<std::int64_t>(it->sequence) + 1 == row.sequence) {
                return &*it;
            }
            if (same_name == nullptr) {
                same_name = &*it;
            }
        }
        return same_name;
    }

    std::vector<SKeyRecord> m_records;
};

} // namespace

// ---- Construction and constant answers --------------------------------------------------------------

CODBCScriptor::CODBCScriptor(int dbms_type)
    : CSQLScriptor(kTraits), DbmsType(dbms_type), Driver(&ODBC_DRIVER_TABLE[0]),
      SqliteTriggers(dbms_type == DBMS_SQLITE) {
    NulSpelling = SqliteTriggers ? ENulSpelling::PipesChar : ENulSpelling::Raw;
}

bool CODBCScriptor::HasCapability(DWORD capability) {
    return (Driver->Capabilities & capability) != 0;
}

int CODBCScriptor::GetQuotingRule() {
    return Driver->QuotingRule;
}

DWORD CODBCScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CODBCScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'_';
}

DWORD CODBCScriptor::GetSupportedObjectTypes() {
    return 0;
}

bool CODBCScriptor::CanScriptObjectType(OBJECT_TYPE type) {
    return type == OBJ_TABLE || (SqliteTriggers && type == OBJ_VIEW);
}

const SOperationRow* CODBCScriptor::GetOperationTable() {
    return Driver->Operations;
}

const char16_t* CODBCScriptor::GetCatalogQuery(int query_number) {
    return GetCatalogQueryText(kTemplateCode, query_number);
}

const SServerInfoItem* CODBCScriptor::GetServerInfoItems() {
    static const SServerInfoItem kItems[] = {
        {u"Catalogs / Schemas", OP_DATABASES},
        {u"Tables", OP_TABLES},
        {u"Procedures", OP_PROCEDURES},
        {nullptr, 0},
    };
    return kItems;
}

CString& CODBCScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}

// ---- Session -----------------------------------------------------------------------------------------------

void CODBCScriptor::InitSession(CDbCommand* /*command*/, std::int32_t options, const char16_t* /*plan_table*/) {
    ExecFlags = static_cast<DWORD>(options);
}

void CODBCScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CODBCScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CODBCScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    return command != nullptr && SendStatement(*command, statement, DBEXEC_KEEP_ON_ERROR);
}

bool CODBCScriptor::SendStatement(CDbCommand& command, const char16_t* statement, int flags) {
    if (m_postgresql_server) {
        return SendPostgreSqlStatement(command, statement, flags, PostgreSqlLexRules());
    }
    return command.Execute(statement, flags);
}

bool CODBCScriptor::DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                                        std::int32_t& /*session_id*/) {
    VersionLevel = -1;
    CString banner;
    if (command != nullptr) {
        banner = command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr);
    }
    LogServerBanner(banner);
    constexpr std::u16string_view kSqlite = u"SQLite";
    SqliteTriggers = DbmsType == DBMS_SQLITE || EqualsNoCaseView(banner.View().substr(0, kSqlite.size()), kSqlite);
    NulSpelling = SqliteTriggers ? ENulSpelling::PipesChar : ENulSpelling::Raw;
    constexpr std::u16string_view kPostgreSql = u"PostgreSQL";
    m_postgresql_server = EqualsNoCaseView(banner.View().substr(0, kPostgreSql.size()), kPostgreSql);
    Driver = FindOdbcDriverRow(DbmsType, banner);
    if (Driver == nullptr) {
        const bool catalogs =
            command != nullptr && command->Control(DBCTL_CATALOG_SUPPORT, 0, nullptr, nullptr, nullptr) != nullptr;
        Driver = &GetGenericOdbcDriverRow(catalogs);
    }
    VersionLevel = Driver->VersionLevel;

    if (!IsEmptyText(database)) {
        CurrentDatabase.Assign(database);
        SetCurrentDatabase(command, database);
    } else if (!HasCapability(CAP_DATABASE_QUALIFIER)) {
        // Without catalogs the user's schema is the current one.
        CurrentDatabase.Assign(user != nullptr ? user : u"");
    } else if (command != nullptr) {
        // Without a database the driver's own catalog is the current one;
        // switching to an empty name would only draw an error.
        const char16_t* catalog = command->Control(DBCTL_GET_CATALOG, 0, nullptr, nullptr, nullptr);
        CurrentDatabase.Assign(catalog != nullptr ? catalog : u"");
    } else {
        CurrentDatabase.Assign(u"");
    }
    return true;
}

bool CODBCScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    const CString wanted(name);
    if (command != nullptr && HasCapability(CAP_DATABASE_QUALIFIER) &&
        command->Control(DBCTL_SET_CATALOG, 0, wanted, nullptr, nullptr) == nullptr) {
        return false;
    }
    CurrentDatabase.Assign(wanted.GetString());
    return true;
}

const char16_t* CODBCScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command != nullptr && HasCapability(CAP_DATABASE_QUALIFIER)) {
        if (const char16_t* catalog = command->Control(DBCTL_GET_CATALOG, 0, nullptr, nullptr, nullptr)) {
            return catalog;
        }
    }
    return CurrentDatabase.GetText();
}

// ---- Names -------------------------------------------------------------------------------------------------

bool CODBCScriptor::WritesMidnightTime(bool as_timestamp) const {
    return as_timestamp && SqliteTriggers.load();
}

void CODBCScriptor::AppendSpecialDoubleLiteral(CString& out, double value) {
    if (SqliteTriggers.load() && std::isnan(value)) {
        out += u"NULL";
        return;
    }
    CSQLScriptor::AppendSpecialDoubleLiteral(out, value);
}

const char16_t* CODBCScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    const bool entry = (object.GetObjectType() & (OBJ_SCHEMA | OBJ_OWNER_ENTRY)) != 0;
    bool with_owner = false;
    if (!entry && !IsEmptyText(object.owner)) {
        with_owner = (flags & NAME_WITH_OWNER) != 0 ||
                     ((flags & NAME_OWNER_IF_OTHER) != 0 && !CurrentDatabase.EqualsNoCase(object.owner));
    }
    return WriteQualifiedName(out, with_owner ? object.owner : nullptr, object.name, flags);
}

bool CODBCScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    if (scope != nullptr) {
        return !IsEmptyText(scope->owner) && EqualsNoCase(scope->owner, object.owner);
    }
    if ((flags & kFilterCurrentDatabase) != 0) {
        const char16_t* home = HasCapability(CAP_DATABASE_QUALIFIER) ? object.schema : object.owner;
        if (CurrentDatabase.EqualsNoCase(home)) {
            return true;
        }
    }
    return object.GetObjectType() == OBJ_OWNER_ENTRY || (object.flags & kObjectFlagListedAnywhere) != 0;
}

void CODBCScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text, int /*operation*/) {
    // The catalog calls take a missing catalog or schema as a null argument,
    // not as a name: the literal around the placeholder goes with it.
    for (const char16_t* placeholder : {u"'<:schema:>'", u"'<:owner:>'", u"<:schema:>", u"<:owner:>"}) {
        ReplacePlaceholder(text, placeholder, u"NULL");
    }
}

// ---- Object cache -----------------------------------------------------------------------------------------

KObjectCache& CODBCScriptor::CacheFor(const char16_t* owner, const char16_t* database) {
    if (HasCapability(CAP_DATABASE_QUALIFIER) || EqualsNoCase(owner, database)) {
        return Objects;
    }
    return MoreObjects;
}

bool CODBCScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                    const std::vector<KNameFilter>* /*filters*/, SDBDataSet& /*data_set*/,
                                    DWORD /*flags*/) {
    const char16_t* home = database != nullptr ? database : u"";
    SDbObject pattern;
    if (HasCapability(CAP_DATABASE_QUALIFIER)) {
        pattern.Set(home, nullptr, nullptr, nullptr, 0, 0);
    } else {
        pattern.Set(nullptr, home, nullptr, nullptr, 0, 0);
    }
    Objects.Clear();
    MoreObjects.Clear();
    if (command == nullptr) {
        return true;
    }
    LoadTableList(command, pattern, home);
    if (Driver->DbmsType == DBMS_KDB) {
        return true;
    }
    LoadProcedureList(command, pattern, home);
    const char16_t* system_objects = GetObjectQuery(pattern, OP_SYSTEM_OBJECTS_ALT);
    if (!IsEmptyText(system_objects) && command->Execute(system_objects, 0)) {
        LoadObjectRows(command, Objects, kListedTypes);
    }
    if (HasCapability(CAP_DATABASE_QUALIFIER)) {
        AddOwnerEntries(Objects, home);
    }
    LoadSchemaList(command, pattern);
    return true;
}

void CODBCScriptor::LoadTableList(CDbCommand* command, const SDbObject& pattern, const char16_t* database) {
    const char16_t* query = GetObjectQuery(pattern, OP_TABLES);
    if (IsEmptyText(query) || !command->Execute(query, 0)) {
        return;
    }
    SDbObject entry;
    if (Driver->DbmsType == DBMS_KDB) {
        // Every column of every table, the columns of one table together.
        if (!HasResultColumns(*command, tables::kName, u"the table list")) {
            return;
        }
        CString previous;
        while (command->FetchRow(/*trim=*/true)) {
            const CString name = catalog_values::Text(*command, tables::kName);
            if (EqualsNoCase(name, previous)) {
                continue;
            }
            previous = name;
            entry.Set(nullptr, nullptr, name, nullptr, OBJ_TABLE, 0);
            Objects.Insert(entry);
        }
        return;
    }
    if (!HasResultColumns(*command, tables::kType, u"SQLTables")) {
        return;
    }
    while (command->FetchRow(/*trim=*/true)) {
        const CString catalog = catalog_values::Text(*command, tables::kCatalog);
        const CString owner = catalog_values::Text(*command, tables::kSchema);
        const CString name = catalog_values::Text(*command, tables::kName);
        const CString& schema = catalog.IsEmpty() ? owner : catalog;
        const OBJECT_TYPE type = TableTypeOf(catalog_values::Text(*command, tables::kType));
        if (catalog.IsEmpty() && owner.IsEmpty()) {
            // A driver without catalogs and schemas (SQLite's): every object
            // is the current database's, its views as views.
            entry.Set(nullptr, nullptr, name, nullptr, type, kObjectFlagListedAnywhere);
            Objects.Insert(entry);
            continue;
        }
        entry.Set(schema, owner, name, nullptr, type, 0);
        CacheFor(owner, database).Insert(entry);
    }
}

void CODBCScriptor::LoadProcedureList(CDbCommand* command, const SDbObject& pattern, const char16_t* database) {
    const char16_t* query = GetObjectQuery(pattern, OP_PROCEDURES);
    if (IsEmptyText(query) || !command->Execute(query, 0) ||
        !HasResultColumns(*command, tables::kName, u"SQLProcedures")) {
        return;
    }
    SDbObject entry;
    while (command->FetchRow(/*trim=*/true)) {
        const CString catalog = catalog_values::Text(*command, tables::kCatalog);
        const CString owner = catalog_values::Text(*command, tables::kSchema);
        const CString& schema = catalog.IsEmpty() ? owner : catalog;
        entry.Set(schema, owner, catalog_values::Text(*command, tables::kName), nullptr, OBJ_PROCEDURE, 0);
        CacheFor(owner, database).Insert(entry);
    }
}

void CODBCScriptor::LoadSchemaList(CDbCommand* command, const SDbObject& pattern) {
    const char16_t* query = GetObjectQuery(pattern, OP_DATABASES);
    const int column = HasCapability(CAP_DATABASE_QUALIFIER) ? tables::kCatalog : tables::kSchema;
    if (IsEmptyText(query) || !command->Execute(query, 0) || !HasResultColumns(*command, column, u"the schema list")) {
        return;
    }
    SDbObject entry;
    while (command->FetchRow(/*trim=*/true)) {
        if (command->IsNull(column)) {
            continue;
        }
        const CString name = catalog_values::Text(*command, column);
        entry.Set(name, name, name, nullptr, OBJ_SCHEMA, 0);
        Objects.Insert(entry);
    }
}

bool CODBCScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || !HasResultColumns(*command, object_rows::kType, u"the object list")) {
        return true;
    }
    const bool has_system_mark = command->GetColumnCount() >= object_rows::kSystem;
    SDbObject entry;
    while (command->FetchRow(/*trim=*/true)) {
        const CString type_text = catalog_values::Text(*command, object_rows::kType);
        std::int32_t object_flags = 0;
        OBJECT_TYPE type = type_text.IsEmpty() ? 0 : ObjectRowTypeOf(type_text[0], object_flags);
        if (type == 0 || (type & type_mask) == 0) {
            continue;
        }
        if (has_system_mark && ReadInt(*command, object_rows::kSystem, 0) != 0) {
            type |= OBJ_SYSTEM;
        }
        const CString owner = catalog_values::Text(*command, object_rows::kSchema);
        const CString catalog = catalog_values::Text(*command, object_rows::kCatalog);
        entry.Set(catalog.IsEmpty() ? owner : catalog, owner, catalog_values::Text(*command, object_rows::kName),
                  nullptr, type, object_flags);
        cache.Insert(entry);
    }
    return true;
}

// ---- Catalog operations ------------------------------------------------------------------------------------

bool CODBCScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        int operation, DWORD /*flags*/) {
    const char16_t* query = PrepareOperationResult(object, data_set, operation);
    if (query == nullptr) {
        if (command != nullptr) {
            CString text(kNotSupportedText);
            AppendInt(text, operation);
            text += u')';
            command->AddMessage(text, nullptr, 1, 0);
        }
        return false;
    }
    const bool runs = query[0] != u'\0';
    if (runs && (command == nullptr || !command->Execute(query, 0))) {
        return false;
    }
    switch (operation) {
    case OP_DATABASES:
        if (!runs) {
            return true;
        }
        if (!command->Fetch(data_set, 0, 0)) {
            return false;
        }
        // Column 0 always holds the database or schema name.
        if (!HasCapability(CAP_DATABASE_QUALIFIER) && data_set.GetColumnCount() >= 2) {
            for (int row = 0; row < data_set.GetRowCount(); ++row) {
                if (data_set.IsNull(row, 1)) {
                    data_set.SetNull(row, 0);
                } else {
                    data_set.SetText(row, 0, CString(data_set.GetText(row, 1)));
                }
            }
        }
        return true;
    case OP_PERMISSIONS:
    case OP_DEPENDENCIES:
        return true;
    case OP_COLUMNS:
        return ReadColumnRows(command, object, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        return ReadParameterRows(command, object, data_set);
    case OP_INDEX_LAYOUT:
        return ReadIndexRows(command, object, data_set);
    case OP_KEY_COLUMNS:
        return ReadKeyColumns(command, object, data_set);
    default:
        return !runs || command->Fetch(data_set, 0, 0);
    }
}

// A character type gets its length, a decimal its precision and scale,
// unless the driver's type name already carries them.
bool CODBCScriptor::ReadColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (command == nullptr) {
        return true;
    }
    if (!HasResultColumns(*command, columns::kDigits, u"SQLColumns")) {
        return false;
    }
    const bool has_nullable = command->GetColumnCount() >= columns::kNullable;
    while (command->FetchRow(/*trim=*/true)) {
        if (!IsRowOfObject(*command, columns::kTableName, object)) {
            continue;
        }
        CString type = catalog_values::Text(*command, columns::kTypeName);
        type.MakeUpper();
        CString ddl_type(type);
        const std::int32_t data_type = ReadInt(*command, columns::kDataType, 0);
        const bool has_size = !command->IsNull(columns::kSize);
        const bool sized = ddl_type.IsEmpty() || ddl_type[ddl_type.GetLength() - 1] != u')';
        if (sized && has_size &&
            (data_type == kSqlChar || data_type == kSqlVarchar || data_type == kSqlWVarchar ||
             data_type == kSqlWChar)) {
            ddl_type += u" (";
            AppendInt(ddl_type, ReadInt(*command, columns::kSize, 0));
            ddl_type += u')';
        } else if (sized && has_size && (data_type == kSqlDecimal || data_type == kSqlNumeric) &&
                   !EqualsNoCase(type, u"money")) {
            ddl_type += u'(';
            AppendInt(ddl_type, ReadInt(*command, columns::kSize, 0));
            if (!command->IsNull(columns::kDigits)) {
                ddl_type += u',';
                AppendInt(ddl_type, ReadInt(*command, columns::kDigits, 0));
            }
            ddl_type += u')';
        }
        const bool not_null = has_nullable && ReadInt(*command, columns::kNullable, 1) == kSqlNoNulls;

        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, catalog_values::Text(*command, columns::kName));
        data_set.SetText(row, COLDESC_TYPE, type);
        data_set.SetInt(row, COLDESC_LENGTH, 0);
        data_set.SetInt(row, COLDESC_SCALE, 0);
        data_set.SetInt(row, COLDESC_FLAGS, not_null ? COLUMN_FLAG_NOT_NULL : 0);
        data_set.SetText(row, COLDESC_DDL_TYPE, ddl_type);
        CString suffix;
        if (not_null) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    return true;
}

bool CODBCScriptor::ReadParameterRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (command == nullptr) {
        return true;
    }
    if (!HasResultColumns(*command, parameters::kTypeName, u"SQLProcedureColumns")) {
        return false;
    }
    while (command->FetchRow(/*trim=*/true)) {
        const std::int32_t kind = ReadInt(*command, parameters::kKind, 0);
        if (kind == kSqlReturnValue || !IsRowOfObject(*command, parameters::kProcedureName, object)) {
            continue;
        }
        const CString name = catalog_values::Text(*command, parameters::kName);
        CString type = catalog_values::Text(*command, parameters::kTypeName);
        type.MakeUpper();
        CString text(name);
        text += u' ';
        text += type;
        const CString described(text);
        std::int32_t flags = 0;
        if (kind == kSqlParamInput) {
            flags = kColumnFlagInput;
        } else if (kind == kSqlParamInputOutput) {
            AppendKeyword(text, u" INOUT");
            flags = COLUMN_FLAG_INPUT_OUTPUT;
        } else if (kind == kSqlParamOutput) {
            AppendKeyword(text, u" OUT");
            flags = COLUMN_FLAG_OUTPUT;
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, name);
        data_set.SetText(row, COLDESC_TYPE, type);
        data_set.SetText(row, COLDESC_DDL_TYPE, described);
        data_set.SetInt(row, COLDESC_FLAGS, flags);
        data_set.SetText(row, COLDESC_DDL_SUFFIX, text);
    }
    return true;
}

bool CODBCScriptor::ReadIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    if (command == nullptr) {
        return true;
    }
    KKeyCollector collector;
    if (HasResultColumns(*command, statistics::kColumnName, u"SQLStatistics")) {
        while (command->FetchRow(/*trim=*/true)) {
            if (ReadInt(*command, statistics::kType, kSqlTableStat) == kSqlTableStat) {
                continue;
            }
            const bool unique = ReadInt(*command, statistics::kNonUnique, 0) == 0;
            collector.Add({EKeyStep::Index, unique ? u'I' : u'Z',
                           catalog_values::Text(*command, statistics::kIndexName),
                           catalog_values::Text(*command, statistics::kColumnName),
                           ReadInt(*command, statistics::kPosition, 1), CString(), CString(), CString()});
        }
    }
    // The keys' own results are read when they come; a driver that fails
    // them leaves the keys out of the list.
    const char16_t* query = GetObjectQuery(object, OP_ODBC_PRIMARY_KEY);
    if (!IsEmptyText(query) && command->Execute(query, 0) &&
        HasResultColumns(*command, primary_keys::kName, u"SQLPrimaryKeys")) {
        while (command->FetchRow(/*trim=*/true)) {
            collector.Add({EKeyStep::PrimaryKey, u'P', catalog_values::Text(*command, primary_keys::kName),
                           catalog_values::Text(*command, primary_keys::kColumnName),
                           ReadInt(*command, primary_keys::kSequence, 1), CString(), CString(), CString()});
        }
    }
    query = GetObjectQuery(object, OP_ODBC_FOREIGN_KEYS);
    if (!IsEmptyText(query) && command->Execute(query, 0) &&
        HasResultColumns(*command, foreign_keys::kName, u"SQLForeignKeys")) {
        while (command->FetchRow(/*trim=*/true)) {
            collector.Add({EKeyStep::ForeignKey, u'R', catalog_values::Text(*command, foreign_keys::kName),
                           catalog_values::Text(*command, foreign_keys::kColumnName),
                           ReadInt(*command, foreign_keys::kSequence, 1),
                           catalog_values::Text(*command, foreign_keys::kReferencedSchema),
                           catalog_values::Text(*command, foreign_keys::kReferencedTable),
                           catalog_values::Text(*command, foreign_keys::kReferencedColumn)});
        }
    }

    auto quoted = [this](const CString& name) { return QuoteIdentifier(name.View(), u'\0'); };
    auto joined = [&quoted](const std::vector<CString>& names, bool quote) {
        CString list;
        for (const CString& name : names) {
            if (!list.IsEmpty()) {
                list += u", ";
            }
            list += quote ? quoted(name) : name;
        }
        return list;
    };
    CString table_name;
    FormatQualifiedName(object, table_name, NAME_QUOTED);
    for (SKeyRecord& record : collector.Records()) {
        // No server lets a key be named by a reserved word without quotes:
        // such a name ("PRIMARY") is the server's own, and writing it would
        // break the script.
        if (record.kind == u'P' && !record.no_name) {
            const SKeywordInfo* keyword = LookupKeyword(record.name, record.name.GetLength());
            record.no_name = keyword != nullptr && KeywordForcesQuoting(keyword->Flags);
        }
        const int row = data_set.AddRow();
        data_set.SetText(row, INDEX_NAME, record.name);
        data_set.SetText(row, INDEX_TABLE, object.name);
        data_set.SetInt(row, INDEX_NO_NAME, record.no_name ? 1 : 0);
        data_set.SetText(row, INDEX_COLUMNS, joined(record.columns, /*quote=*/false));
        CString ddl;
        if (record.kind == u'I' || record.kind == u'Z') {
            const bool unique = record.kind == u'I';
            data_set.SetText(row, INDEX_KIND, u"INDEX");
            data_set.SetText(row, INDEX_UNIQUE, unique ? u"UNIQUE" : u"NONUNIQUE");
            AppendKeyword(ddl, u"CREATE ");
            if (unique) {
                AppendKeyword(ddl, u"UNIQUE ");
            }
            AppendKeyword(ddl, u"INDEX ");
            ddl += quoted(record.name);
            AppendKeyword(ddl, u"\n\tON ");
            ddl += table_name;
        } else {
            const char16_t* kind_text = record.kind == u'P' ? u"PRIMARY KEY" : u"FOREIGN KEY";
            data_set.SetText(row, INDEX_KIND, kind_text);
            if (!record.no_name) {
                AppendKeyword(ddl, u"CONSTRAINT ");
                ddl += quoted(record.name);
                ddl += u' ';
            }
            AppendKeyword(ddl, kind_text);
        }
        ddl += u" (";
        ddl += joined(record.columns, /*quote=*/true);
        ddl += u')';
        if (record.kind == u'R') {
            AppendKeyword(ddl, u" REFERENCES ");
            if (!record.referenced_schema.IsEmpty()) {
                ddl += quoted(record.referenced_schema);
                ddl += u'.';
            }
            ddl += quoted(record.referenced_table);
            ddl += u" (";
            ddl += joined(record.referenced_columns, /*quote=*/true);
            ddl += u')';
        }
        data_set.SetText(row, INDEX_DDL, ddl);
    }
    return true;
}

// The SQLite3 driver's name of the row id, its key for a table without one.
constexpr const char16_t* kSqliteRowIdName = u"_ROWID_";

bool CODBCScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    data_set.Clear();
    data_set.AddNumberedColumn(DSV_TEXT, 0);
    if (command == nullptr) {
        return true;
    }
    if (!HasResultColumns(*command, special_columns::kName, u"SQLSpecialColumns")) {
        return false;
    }
    std::vector<CString> names;
    while (command->FetchRow(/*trim=*/true)) {
        names.push_back(catalog_values::Text(*command, special_columns::kName));
    }
    if (SqliteTriggers && !names.empty()) {
        command->CloseCursor();
        names = SqliteRowKey(*command, object, names);
    }
    for (const CString& name : names) {
        data_set.SetText(data_set.AddRow(), 0, name);
    }
    return true;
}

// The SQLite3 driver offers the first unique index it finds as the row key,
// a nullable or partial one too: many rows may hold NULL there, and rows
// outside the predicate repeat values freely. A key the driver named is kept
// when it is the primary key or a unique index without predicate over NOT
// NULL columns; else such an index is looked for, else the row id names the
// row, as the driver itself answers for a table without keys. The driver
// answers the row id for an INTEGER PRIMARY KEY too, which is that column
// under its own name: the result holds the column, not the row id.
std::vector<CString> CODBCScriptor::SqliteRowKey(CDbCommand& command, const SDbObject& object,
                                                 const std::vector<CString>& offered) {
    CString table(TextOrEmpty(object.name));
    table.Replace(u"'", u"''");
    struct SColumn {
        CString name;
        bool not_null = false;
        int key_position = 0;
        bool integer = false;
    };
    std::vector<SColumn> columns;
    CString query(u"SELECT name, \"notnull\", pk, type FROM pragma_table_info('");
    query += table;
    query += u"')";
    if (!command.Execute(query, DBEXEC_QUIET)) {
        return offered;
    }
    while (command.FetchRow(/*trim=*/false)) {
        columns.push_back({catalog_values::Text(command, 1), catalog_values::WholeNumber(command, 2, 0) != 0,
                           static_cast<int>(catalog_values::WholeNumber(command, 3, 0)),
                           EqualsNoCase(catalog_values::Text(command, 4), u"INTEGER")});
    }
    command.CloseCursor();
    std::vector<std::pair<int, CString>> primary;
    for (const SColumn& column : columns) {
        if (column.key_position > 0) {
            primary.emplace_back(column.key_position, column.name);
        }
    }
    std::sort(primary.begin(), primary.end());
    std::vector<CString> primary_names;
    for (const auto& entry : primary) {
        primary_names.push_back(entry.second);
    }
    if (!primary_names.empty() && primary_names == offered) {
        return offered;
    }
    const auto row_id_alias = std::find_if(columns.begin(), columns.end(), [&primary](const SColumn& column) {
        return primary.size() == 1 && column.key_position == 1 && column.integer;
    });
    if (row_id_alias != columns.end()) {
        return {row_id_alias->name};
    }
    const auto not_null = [&columns](const CString& name) {
        return std::any_of(columns.begin(), columns.end(), [&name](const SColumn& column) {
            return column.not_null && EqualsNoCase(column.name, name);
        });
    };
    // Unique indexes without a predicate, each with its columns in order;
    // an expression's column has no name.
    query = u"SELECT il.name, ii.name FROM pragma_index_list('";
    query += table;
    query += u"') il, pragma_index_info(il.name) ii WHERE il.\"unique\" = 1 AND il.partial = 0 "
             u"ORDER BY il.seq, ii.seqno";
    std::vector<std::pair<CString, std::vector<CString>>> indexes;
    std::vector<CString> unusable;
    if (!command.Execute(query, DBEXEC_QUIET)) {
        return offered;
    }
    while (command.FetchRow(/*trim=*/false)) {
        const CString index = catalog_values::Text(command, 1);
        if (indexes.empty() || indexes.back().first != index) {
            indexes.emplace_back(index, std::vector<CString>());
        }
        if (command.IsNull(2) || !not_null(catalog_values::Text(command, 2))) {
            unusable.push_back(index);
        }
        indexes.back().second.push_back(catalog_values::Text(command, 2));
    }
    command.CloseCursor();
    std::vector<CString> chosen;
    for (const auto& [index, index_columns] : indexes) {
        if (std::find(unusable.begin(), unusable.end(), index) != unusable.end()) {
            continue;
        }
        if (index_columns == offered) {
            return offered;
        }
        if (chosen.empty()) {
            chosen = index_columns;
        }
    }
    if (!chosen.empty()) {
        return chosen;
    }
    return {CString(kSqliteRowIdName)};
}

// ---- Descriptions and scripts ------------------------------------------------------------------------------

bool CODBCScriptor::DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& /*data_set*/,
                                   const char16_t* /*text*/) {
    ScriptText.Empty();
    const OBJECT_TYPE type = object.GetObjectType();
    if ((type & kDescribedTypes) == 0) {
        return true;
    }
    const bool routine = (type & (OBJ_PROCEDURE | OBJ_FUNCTION)) != 0;
    const int operation = !routine                ? OP_COLUMNS
                          : type == OBJ_PROCEDURE ? OP_PROCEDURE_PARAMETERS
                                                  : OP_FUNCTION_PARAMETERS;
    const char16_t* query = GetObjectQuery(object, operation);
    if (command == nullptr || IsEmptyText(query)) {
        return true;
    }
    const int type_column = routine ? parameters::kTypeName : columns::kTypeName;
    if (command->Execute(query, DBEXEC_QUIET) && command->GetColumnCount() >= type_column) {
        while (command->FetchRow(/*trim=*/true)) {
            if (routine) {
                ScriptText += u'!';
                ScriptText += catalog_values::Text(*command, parameters::kName);
                ScriptText += u' ';
            } else {
                if (!ScriptText.IsEmpty()) {
                    ScriptText += u'!';
                }
                ScriptText += catalog_values::Text(*command, columns::kName);
                ScriptText += u'|';
            }
            ScriptText += catalog_values::Text(*command, type_column);
        }
    }
    if (ScriptText.IsEmpty()) {
        ScriptText = u"!";
    }
    return true;
}

bool CODBCScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/,
                                      DWORD script_flags) {
    // Each statement is ended, so that a DROP followed by a CREATE or a
    // SELECT stays two statements.
    if ((script_flags & SCRIPT_DROP) != 0) {
        AppendKeyword(out, u"DROP <:object_type:> <:[owner.object]:>");
        out += GetDialectString(DIALECT_STATEMENT_END);
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += GetDialectString(DIALECT_STATEMENT_END);
    }
    if ((script_flags & SCRIPT_SELECT_ALL) == 0) {
        return false;
    }
    out += u"SELECT * FROM <:[owner.object]:>";
    out += GetDialectString(DIALECT_STATEMENT_END);
    return true;
}

bool CODBCScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                                DWORD layout_flags) {
    if (SqliteTriggers) {
        return GenerateSqliteDDL(command, object);
    }
    CString source;
    FormatQualifiedName(object, source, script_flags | NAME_OWNER_IF_OTHER | NAME_QUOTED);
    if (object.GetObjectType() != OBJ_TABLE) {
        if (command != nullptr) {
            command->AddMessage(kNoScriptText, source.GetString(), 1, -1);
        }
        return false;
    }
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
        return false;
    }
    if (data_set.GetRowCount() == 0) {
        ReportNoColumns(command, object.name);
        return false;
    }
    BuildTableBody(object, ScriptText, data_set, script_flags, layout_flags);
    PartText.Empty();
    if (RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
        // The index of a key (named as the key, or the unique index on the
        // primary key's columns) comes with the key: creating it again would
        // fail.
        auto is_key_index = [&data_set](int row) {
            const CString name(data_set.GetText(row, INDEX_NAME));
            const CString columns(data_set.GetText(row, INDEX_COLUMNS));
            const bool unique = EqualsNoCase(data_set.GetText(row, INDEX_UNIQUE), u"UNIQUE");
            for (int key = 0; key < data_set.GetRowCount(); ++key) {
                const char16_t* kind = data_set.GetText(key, INDEX_KIND);
                if (EqualsNoCase(kind, u"INDEX")) {
                    continue;
                }
                if (!name.IsEmpty() && name == CString(data_set.GetText(key, INDEX_NAME))) {
                    return true;
                }
                if (unique && EqualsNoCase(kind, u"PRIMARY KEY") &&
                    columns == CString(data_set.GetText(key, INDEX_COLUMNS))) {
                    return true;
                }
            }
            return false;
        };
        const char16_t* separator = GetListSeparator(layout_flags & LAYOUT_LIST_LINES, u",\r\n\t");
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (!EqualsNoCase(data_set.GetText(row, INDEX_KIND), u"INDEX")) {
                ScriptText += separator;
                ScriptText += data_set.GetText(row, INDEX_DDL);
            } else if (!is_key_index(row)) {
                PartText += data_set.GetText(row, INDEX_DDL);
                AppendKeyword(PartText, GetDialectString(DIALECT_PART_END));
            }
        }
    }
    ScriptText += GetDialectString(DIALECT_EXEC_LINE_END);
    ScriptText += u"\t)";
    ScriptText += GetDialectString(DIALECT_PART_END);
    ScriptText += PartText;
    return true;
}

bool CODBCScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                       DWORD script_flags, DWORD layout_flags) {
    AppendKeyword(out, u"CALL ");
    if (!RunCatalogOperation(command, object, data_set, OP_PROCEDURE_PARAMETERS, script_flags)) {
        return true;
    }
    CString name;
    out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    // The arguments in parentheses, as every server's CALL takes them, each
    // a template parameter of name, type and an empty value.
    out += GetDialectString(DIALECT_ROUTINE_SEPARATOR);
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (row > 0) {
            out += GetListSeparator(layout_flags & LAYOUT_LIST_LINES, u", ");
        }
        out += u'<';
        out += TemplateParameterLabel(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
        out += u',';
        out += data_set.GetText(row, COLDESC_TYPE);
        out += u",>";
    }
    out += u')';
    out += GetDialectString(DIALECT_EXEC_LINE_END);
    return true;
}

// ---- Statement splitting --------------------------------------------------------------------------------

unsigned CODBCScriptor::GetLexRules() {
    return SqliteTriggers ? SQL_LEX_TERMINATOR_LINES : 0u;
}

int CODBCScriptor::ScanStatement() {
    return Lexer.ScanToSeparator(/*trigger_bodies=*/SqliteTriggers, ScanAtLineStart);
}
