#include "dialects/informix/dialect_informix.h"

#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_DATABASE_QUALIFIER | CAP_TRANSACTIONS,
    // The server folds a bare name to lower case.
    .QuotingRule = QUOTE_MIXED_CASE | QUOTE_UPPER_CASE | QUOTE_NON_ASCII,
    .VariablePrefix = u"l_",
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .Keywords = INFORMIX_KEYWORD_TABLE,
    .ScopedOwnerFilter = true,
    .Texts = kSchemaScriptTexts,
    .StringQuote = u"'",
    .SupportedObjectTypes = 0x39CFE,
    .Operations = INFORMIX_OPERATIONS,
    .CatalogTemplate = kInformixCatalogTemplate,
    .ServerInfoItems = INFORMIX_SERVER_INFO_ITEMS,
};

// What the object cache takes from the database's list and from the
// system list.
constexpr DWORD kObjectListMask = 0x80039CFE;
constexpr DWORD kSystemObjectMask = 0x80000C06;

// The first major version read as level 1.
constexpr std::int32_t kLevelOneMajor = 11;

constexpr const char16_t* kVersionQuery =
    u"SELECT dbinfo ('version', 'major') FROM systables WHERE tabname = 'systables'";
constexpr const char16_t* kCurrentDatabaseQuery =
    u"SELECT sqc_currdb FROM sysmaster:syssqlcurall WHERE sqc_sessionid = dbinfo('sessionid')";

// Object-list rows (operations 2 and 3).
struct SObjectRow {
    CString name;
    CString owner;
    CString database;
    CString code; // T, L, V, P, S, R, t, f
    bool system = false;
    double rows = -1;
    CString parent; // empty for NULL, which sets no parent either
    std::int32_t id = 0;
    std::int32_t created = 0;
};
constexpr int kObjectRowColumns = 9;
constexpr catalog_rows::SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::owner, catalog_rows::EConvert::Trimmed},
    {3, &SObjectRow::database, catalog_rows::EConvert::Trimmed},
    {4, &SObjectRow::code, catalog_rows::EConvert::Trimmed},
    // A number: read as one, not through the text reader, which a number
    // column refuses at the cost of an exception a row.
    {5, &SObjectRow::system, catalog_rows::EConvert::Positive},
    {6, &SObjectRow::rows, catalog_rows::EConvert::Number, -1},
    {7, &SObjectRow::parent},
    {8, &SObjectRow::id, catalog_rows::EConvert::Integer},
    {9, &SObjectRow::created, catalog_rows::EConvert::Integer},
};

// The object type of a type code of the object list; 0 for a code that is
// not listed. Codes are case-sensitive: "t" is a procedure, "T" a table.
OBJECT_TYPE ObjectTypeOfCode(std::u16string_view code) {
    if (code.size() != 1) {
        return 0;
    }
    switch (code[0]) {
    case u'T':
    case u'L':
        return OBJ_TABLE;
    case u'V':
        return OBJ_VIEW;
    case u'P':
    case u'S':
        return OBJ_SYNONYM;
    case u'R':
        return OBJ_TRIGGER;
    case u't':
        return OBJ_PROCEDURE;
    case u'f':
        return OBJ_FUNCTION;
    default:
        return 0;
    }
}

// A database name the DATABASE statement takes as it is: letters, digits
// and the characters of names, with "@server" and a path's separators.
bool IsPlainDatabaseName(const char16_t* name) {
    for (const char16_t* at = name; *at != u'\0'; ++at) {
        const char16_t ch = *at;
        const bool plain = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                           ch == u'_' || ch == u'$' || ch == u'#' || ch == u'@' || ch >= 0x80;
        if (!plain) {
            return false;
        }
    }
    return true;
}

} // namespace

CInformixSqlScriptor::CInformixSqlScriptor() : CCatalogScriptor(kTraits) {
}

int CInformixSqlScriptor::ScanStatement() {
    return Lexer.ScanInformixStatement();
}

// ---- Session ------------------------------------------------------------------------------------------------

bool CInformixSqlScriptor::DetectServerVersion(CDbCommand* command, const char16_t* /*server*/,
                                               const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    VersionLevel = 0;
    if (command == nullptr || !command->Execute(kVersionQuery, DBEXEC_QUIET)) {
        return true;
    }
    std::int32_t major = 0;
    while (command->FetchRow(/*trim=*/true)) {
        major = catalog_values::WholeNumber(*command, 1, 0);
    }
    command->CloseCursor();
    VersionLevel = major >= kLevelOneMajor ? 1 : 0;
    return true;
}

bool CInformixSqlScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    return command != nullptr && command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
}

void CInformixSqlScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CInformixSqlScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CInformixSqlScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    const char16_t* text = TextOrEmpty(name);
    if (command != nullptr) {
        // The name goes into the statement as it is when it is a plain word;
        // anything else (a blank, a semicolon) is quoted, so it can neither
        // split the statement nor add one.
        CString statement(u"DATABASE ");
        if (IsPlainDatabaseName(text)) {
            statement += text;
        } else {
            const CString quoted = QuoteIdentifier(text, u'\0');
            if (quoted.IsEmpty()) {
                ReportNameFault(command);
                ClearNameFault();
                return false;
            }
            statement += quoted;
        }
        if (!command->Execute(statement, 0)) {
            return false;
        }
        command->CloseCursor();
    }
    CurrentDatabase.Assign(text);
    return true;
}

const char16_t* CInformixSqlScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr) {
        return CurrentDatabase.GetText();
    }
    PartText = CurrentDatabase.GetText();
    if (!command->Execute(kCurrentDatabaseQuery, DBEXEC_QUIET)) {
        return PartText.GetString();
    }
    while (command->FetchRow(/*trim=*/true)) {
        PartText = catalog_values::Text(*command, 1);
    }
    command->CloseCursor();
    return PartText.GetString();
}

bool CInformixSqlScriptor::ChangePassword(CDbCommand* /*command*/, const char16_t* /*user*/, CString& /*password*/,
                                          int /*reserved*/) {
    return true;
}

// ---- Names --------------------------------------------------------------------------------------------------

const char16_t* CInformixSqlScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    bool with_owner = false;
    if (!IsEmptyText(object.owner)) {
        with_owner = (flags & NAME_WITH_OWNER) != 0 ||
                     ((flags & NAME_OWNER_IF_OTHER) != 0 && !EqualsNoCase(object.owner, CurrentDatabase.GetText()));
    }
    return WriteQualifiedName(out, with_owner ? object.owner : nullptr, object.name, flags & NAME_QUOTED);
}

DWORD CInformixSqlScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

// A bare name is a letter or '_', then letters, digits, '_' and '$'.
bool CInformixSqlScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return ch == u'_' || (ch == u'$' && !first_position);
}

CString& CInformixSqlScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}

bool CInformixSqlScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_WHILE || keyword_kind == TK_KW_LOOP ||
           keyword_kind == TK_KW_REPEAT;
}

// EXECUTE PROCEDURE and CALL name routines of their own kind; a routine in
// a query's FROM or select list is left to the caller.
DWORD CInformixSqlScriptor::RoutineKindToObjectType(int keyword_kind) {
    if (keyword_kind == TK_KW_FROM || keyword_kind == TK_KW_SELECT) {
        return 0;
    }
    if (keyword_kind == TK_KW_EXECUTE) {
        return OBJ_PROCEDURE;
    }
    if (keyword_kind == TK_KW_CALL) {
        return OBJ_FUNCTION;
    }
    return OBJ_PROCEDURE | OBJ_FUNCTION | OBJ_MACRO;
}

// ---- Catalog and object cache --------------------------------------------------------------------------------

bool CInformixSqlScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                               int operation, DWORD flags) {
    const DWORD outer = m_operation_flags;
    m_operation_flags = flags;
    const bool done = RunQueriedOperation(command, object, data_set, operation);
    m_operation_flags = outer;
    return done;
}

bool CInformixSqlScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                           const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                           DWORD /*flags*/) {
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    SDbObject pattern;
    pattern.Set(database, nullptr, nullptr, nullptr, 0, 0);
    LoadObjectLists(command, pattern, OP_OBJECTS, kObjectListMask, kSystemObjectMask, filters);
    AddOwnerEntries(Objects, database);
    return true;
}

bool CInformixSqlScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    const bool with_rows = (ExecFlags & EXEC_DISPLAY_ROW_COUNT) != 0;
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        OBJECT_TYPE type = ObjectTypeOfCode(row.code.View());
        if ((type & type_mask & OBJ_TYPE_MASK) == 0) {
            continue;
        }
        std::int32_t object_flags = row.code == u"L" ? kObjectFlagListedAsL : 0;
        if (row.system) {
            type |= OBJ_SYSTEM;
        } else {
            object_flags |= kObjectFlagUser;
        }
        entry.Init();
        entry.Set(row.database, row.owner, row.name, row.parent, type, object_flags);
        if (with_rows && row.rows >= 0) {
            entry.number = row.rows;
        }
        entry.id = row.id;
        entry.created = row.created;
        cache.Insert(entry);
    }
    return true;
}

void CInformixSqlScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                         int /*operation*/) {
}
