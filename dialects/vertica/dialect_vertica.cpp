/*
 * Answers catalog requests for a Vertica session and turns the answers into scripts, passing rows
 * from the server's column numbers into records and from there into the layouts of an SDBDataSet.
 * A request enters at RunCatalogOperation, and ReadOperationResult picks the reader for the
 * operation's answer. The key rows made by ReadKeyRows are shared: ReadKeyColumns picks a row key
 * from them, KeyPlace sorts them into a table script, and GenerateDDL takes an index's text from
 * them. PartText holds the statement being built, ScriptText collects the finished script, and
 * CurrentDatabase remembers the schema between calls.
 */
#include "dialects/vertica/dialect_vertica.h"

#include <algorithm>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog/catalog_keys.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/object_script_support.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// The closing row with a null name marks the end of the list.
constexpr SServerInfoItem kServerItems[] = {
    {u"Processes", OP_PROCESSES},
    {nullptr, 0},
};

constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TRANSACTIONS | CAP_TEXT_PLAN | CAP_CHANGE_PASSWORD,
    .CommentStyles = kDelimitedCommentStyles,
    .BatchSeparator = EBatchSeparator::ScriptDelimiter,
    // E'..' takes backslash escapes; $$..$$ and $tag$..$tag$ are strings.
    .LexRules = SQL_LEX_ESCAPE_STRINGS | SQL_LEX_DOLLAR_QUOTES,
    .ScriptCommands = EScriptCommands::CommonAndDelimiter,
    .Keywords = VERTICA_KEYWORD_TABLE,
    .Texts = kSchemaScriptTexts,
    // Tables, views, keys, foreign keys, indexes, checks, procedures,
    // functions and users.
    .SupportedObjectTypes = 0x20C7E,
    .Operations = VERTICA_OPERATIONS,
    .CatalogTemplate = kVerticaCatalogTemplate,
    .ServerInfoItems = kServerItems,
};

// What the object cache takes from the schema's list and from the system list.
constexpr DWORD kSchemaObjectMask = 0x80020C7E;
// Each bit here is also set in kSchemaObjectMask, so the system list contributes a narrower choice
// of object types than the schema's own list.
constexpr DWORD kSystemObjectMask = 0x80000C06;
// A column's data type is at most this long in the column layout.
constexpr int kMaxTypeLength = 255;
// The schema a session starts in.
constexpr const char16_t* kDefaultSchema = u"public";
// The longest column list and definition of a key row.
constexpr int kMaxKeyText = 1023;

using catalog_rows::EConvert;
using catalog_rows::JoinNames;
using catalog_rows::SCatalogKey;
using catalog_rows::SField;
using catalog_rows::SKeyColumnRow;

// Object-list rows (operations 2 and 3): name, schema, type letter,
// is-system, row count, created, altered.
struct SObjectRow {
    CString name;
    CString schema;
    // Only the first letter counts, and in upper case: LoadObjectRows knows F, P, T and V and
    // skips a row with anything else.
    CString type;
    bool system = false;
    double rows = -1.0;
    // Tells a count the server gave from a null one, so that an unknown count is not stored as a
    // number.
    bool has_rows = false;
    double created = 0;
    double altered = 0;
};
// The columns a result must have before LoadObjectRows reads it. Created and altered, in columns 6
// and 7, are optional and stay 0 when the query does not supply them.
constexpr int kObjectRowColumns = 5;
// Column 5 feeds two fields: the count itself and whether it was there at all.
constexpr SField<SObjectRow> kObjectMap[] = {
    {1, &SObjectRow::name},
    {2, &SObjectRow::schema},
    {3, &SObjectRow::type},
    {4, &SObjectRow::system, EConvert::Mark},
    {5, &SObjectRow::rows, EConvert::Number, -1.0},
    {5, &SObjectRow::has_rows, EConvert::NotNull},
    {.column = 6, .field = &SObjectRow::created, .convert = EConvert::Number, .optional = true},
    {.column = 7, .field = &SObjectRow::altered, .convert = EConvert::Number, .optional = true},
};
// Column rows (operation 200): name, data type, position, default,
// is-nullable.
struct SColumnRow {
    CString name;
    CString data_type;
    std::int32_t position = 0;
    CString default_text;
    // False when the server gave null for is-nullable. Such a column is scripted without NOT NULL,
    // because ReadColumnRows needs a known answer that reads as false.
    bool nullable_known = false;
    CString nullable;
};
constexpr SField<SColumnRow> kColumnMap[] = {
    {1, &SColumnRow::name},
    {2, &SColumnRow::data_type},
    {3, &SColumnRow::position, EConvert::Integer},
    {4, &SColumnRow::default_text},
    {5, &SColumnRow::nullable_known, EConvert::NotNull},
    {5, &SColumnRow::nullable, EConvert::Trimmed},
};
// Key rows (operation 210): one per column of a constraint, ordered by the
// constraint's name. The position is the same for every row, so ReadKeys
// tells the keys apart by the change of name.
constexpr SField<SKeyColumnRow> kKeyMap[] = {
    {1, &SKeyColumnRow::name},
    {2, &SKeyColumnRow::kind},
    {3, &SKeyColumnRow::column},
    {4, &SKeyColumnRow::position, EConvert::Integer, 0},
    {5, &SKeyColumnRow::referenced_schema},
    {6, &SKeyColumnRow::referenced_table},
    {7, &SKeyColumnRow::referenced_column},
};
// Permission rows (operation 208): kind, privilege, grantee, -, grantor.
constexpr catalog_rows::SCell kPermissionMap[] = {
    {.column = 1, .layout = PERM_KIND},    {.column = 2, .layout = PERM_ACTION},
    {.column = 3, .layout = PERM_GRANTEE}, {.column = 0, .layout = PERM_COLUMNS},
    {.column = 5, .layout = PERM_GRANTOR}, {.column = 0, .layout = PERM_GRANT_OPTION, .convert = EConvert::Integer},
};

// EXPORT_OBJECTS answers one row whose one column is the object's CREATE text.
constexpr int kExportTextColumn = 1;

// The index layout's order column and the order of each kind of key.
constexpr int kIndexOrderColumn = 11;
// These two columns of the index layout are filled for rows other than foreign keys; a foreign key
// carries its target inside its definition instead.
constexpr int kIndexReferencedTable = 3;
constexpr int kIndexReferencedColumns = 4;
constexpr int kKeyOrderPrimary = 1;
constexpr int kKeyOrderUnique = 2;
// The numbers serve both as sort order and as a mark stored in the row, which KeyPlace reads back.
// A kind outside the three gets 0 and therefore sorts before the primary key.
constexpr int kKeyOrderForeign = 8;

// The server answers is-nullable as a boolean, which drivers hand over as
// 0/1 or as its spelling.
bool ReadsAsFalse(const CString& value) {
    // The comparison ignores case and wants the whole value, so "F" and "False" match while "off"
    // does not. A value outside the list, the empty one included, counts as not false, which
    // leaves the column nullable.
    for (const char16_t* spelling : {u"0", u"f", u"false", u"n", u"no"}) {
        if (EqualsNoCase(value, spelling)) {
            return true;
        }
    }
    return false;
}

// A text within the limit comes back unchanged; a longer one keeps its first `length` characters,
// with nothing added to show the cut.
CString Clipped(CString text, int length) {
    if (text.GetLength() > length) {
        text = text.Left(length);
    }
    return text;
}

// A '...' literal that reads back as the text: its quotes doubled.
CString QuotedLiteral(const CString& text) {
    CString literal = text;
    // The inner quotes are doubled before the outer ones are added, otherwise the outer ones would
    // be doubled too. The text it's becomes 'it''s'.
    literal.Replace(u"'", u"''");
    return CString(u"'") + literal + u"'";
}

} // namespace

CVerticaScriptor::CVerticaScriptor() : CDelimitedCatalogScriptor(kTraits) {
}

bool CVerticaScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_WHILE || keyword_kind == TK_KW_LOOP ||
           keyword_kind == TK_KW_REPEAT;
}

// ---- Session -----------------------------------------------------------------------------------------------

bool CVerticaScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*server*/,
                                           const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    // No query is sent, and session_id keeps the value the caller gave it.
    VersionLevel = 0;
    return true;
}

bool CVerticaScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    if ((ExecFlags & EXEC_TEXT_PLAN) == 0) {
        return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
    }
    // PartText is overwritten before the statement is appended, so `statement` must not point into
    // PartText itself. The buffer is shared with ReadKeyColumns and GenerateDDL, and its text
    // lasts only until the next of them builds something.
    PartText = u"EXPLAIN ";
    PartText += statement;
    return command->Execute(PartText, DBEXEC_KEEP_ON_ERROR);
}

void CVerticaScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CVerticaScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CVerticaScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    // An empty name is a success that leaves CurrentDatabase as it was.
    if (IsEmptyText(name)) {
        return true;
    }
    // Without a command the schema is only remembered. LoadObjectCache later falls back on it when
    // it is called without a schema name.
    if (command == nullptr) {
        CurrentDatabase.Assign(name);
        return true;
    }
    return SendDatabaseSwitch(command, name, u"SET SEARCH_PATH TO ", CString());
}

const char16_t* CVerticaScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase.GetText();
}

// The prompt leaves the old password as typed in `password` before the
// statement is written: the server wants it to let a user change their own.
bool CVerticaScriptor::ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int /*reserved*/) {
    // `password` is captured by reference because the lambda must see what the prompt left in it,
    // not its value at the time of this call. With the new password it's and the old one abc, the
    // statement ends in IDENTIFIED BY 'it''s' REPLACE 'abc'.
    return RunPasswordChange(command, password, [this, user, &password](const CString& new_password) {
        CString statement(u"ALTER USER ");
        statement += QuoteIdentifier(TextOrEmpty(user), u'\0');
        statement += u" IDENTIFIED BY ";
        statement += QuotedLiteral(new_password);
        statement += u" REPLACE ";
        statement += QuotedLiteral(password);
        return statement;
    });
}

// ---- Catalog -----------------------------------------------------------------------------------------------

bool CVerticaScriptor::RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           int operation, DWORD /*flags*/) {
    // The row key is derived from the key list and has no reader of its own in
    // ReadOperationResult. ReadKeyColumns calls this method again with OP_INDEX_LAYOUT, which does
    // not take this branch, so the nesting ends after one step.
    if (operation == OP_KEY_COLUMNS) {
        return ReadKeyColumns(command, object, data_set);
    }
    return RunQueriedOperation(command, object, data_set, operation);
}

bool CVerticaScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           int operation, bool runs) {
    switch (operation) {
    case OP_COLUMNS:
        return ReadColumnRows(command, data_set);
    case OP_PROCEDURE_PARAMETERS:
    case OP_FUNCTION_PARAMETERS:
        // The parameters are parsed out of the routine's CREATE text, taken from the first row
        // only and untrimmed. When no row arrives, nothing is parsed and the result is still true,
        // so the caller sees a routine without parameters rather than an error.
        if (command->FetchRow(/*trim=*/false) && command->GetColumnCount() >= kExportTextColumn) {
            ParseRoutineParameters(catalog_values::Text(*command, kExportTextColumn), data_set);
        }
        command->CloseCursor();
        return true;
    case OP_PERMISSIONS:
        return catalog_rows::ReadLayoutRows(*command, kPermissionMap, data_set);
    case OP_INDEX_LAYOUT:
        return ReadKeyRows(command, object, data_set);
    default:
        return CCatalogScriptor::ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CVerticaScriptor::ReadColumnRows(CDbCommand* command, SDBDataSet& data_set) {
    for (const SColumnRow& column : catalog_rows::ReadRecords<SColumnRow>(*command, kColumnMap)) {
        // Both conditions are needed: a null answer leaves `nullable` without a meaningful text,
        // and only a known false forbids nulls.
        const bool not_null = column.nullable_known && ReadsAsFalse(column.nullable);
        // One text serves as both the displayed type and the type in the script, cut to the
        // layout's limit first.
        const CString type = InKeywordCase(Clipped(column.data_type, kMaxTypeLength));
        const int row = data_set.AddRow();
        data_set.SetText(row, COLDESC_NAME, column.name);
        data_set.SetInt(row, COLDESC_NUMBER, column.position);
        data_set.SetText(row, COLDESC_TYPE, type);
        data_set.SetText(row, COLDESC_DDL_TYPE, type);
        data_set.SetText(row, COLDESC_DEFAULT, column.default_text);
        data_set.SetInt(row, COLDESC_FLAGS, not_null ? COLUMN_FLAG_NOT_NULL : 0);
        // The suffix is what follows the type in the column's definition, and each part brings its
        // own leading space. A column that forbids nulls and has the default 0 gets " NOT NULL
        // DEFAULT 0"; a nullable column without a default gets an empty suffix.
        CString suffix;
        if (not_null) {
            AppendKeyword(suffix, u" NOT NULL");
        }
        if (!column.default_text.IsEmpty()) {
            suffix += u' ';
            AppendKeyword(suffix, u"DEFAULT");
            suffix += u' ';
            suffix += column.default_text;
        }
        data_set.SetText(row, COLDESC_DDL_SUFFIX, suffix);
    }
    command->CloseCursor();
    return true;
}

// One row per constraint in the index layout, with its definition: the
// primary key first, then the unique keys, then the foreign keys. Names are
// quoted where they must be, and a referenced table of another schema is
// named with its schema, so that the script makes the same key.
bool CVerticaScriptor::ReadKeyRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // The rows are gathered into whole keys before the cursor is closed; everything below works on
    // these records and needs the server no more.
    const std::vector<SCatalogKey> keys = catalog_rows::ReadKeys(*command, kKeyMap);
    command->CloseCursor();
    auto quoted = [this](const CString& name) { return QuoteIdentifier(name.View(), u'\0'); };
    auto order_of = [](const SCatalogKey& key) {
        switch (key.kind.IsEmpty() ? u'\0' : key.kind[0]) {
        case u'P':
            return kKeyOrderPrimary;
        case u'U':
            return kKeyOrderUnique;
        case u'F':
            return kKeyOrderForeign;
        default:
            return 0;
        }
    };
    // The sort moves pointers, not keys. They stay valid because `keys` is const and outlives the
    // loop that uses them.
    std::vector<const SCatalogKey*> ordered;
    for (const SCatalogKey& key : keys) {
        ordered.push_back(&key);
    }
    // The sort must be stable so that keys of one kind keep the order in which the query gave
    // them. Foreign key a, unique b, primary c and unique d come out as c, b, d, a.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&order_of](const SCatalogKey* a, const SCatalogKey* b) { return order_of(*a) < order_of(*b); });
    for (const SCatalogKey* entry : ordered) {
        const SCatalogKey& key = *entry;
        const int row = data_set.AddRow();
        // This list holds the plain names and is what ReadKeyColumns later picks up. The
        // definition below joins the same columns again with each name quoted where needed.
        const CString columns = Clipped(JoinNames(key.columns), kMaxKeyText);
        data_set.SetText(row, INDEX_NAME, key.name);
        data_set.SetText(row, INDEX_TABLE, object.name);
        data_set.SetText(row, INDEX_KIND, key.kind);
        data_set.SetInt(row, INDEX_NO_NAME, 0);
        data_set.SetText(row, INDEX_COLUMNS, columns);
        const char16_t kind = key.kind.IsEmpty() ? u'\0' : key.kind[0];
        CString definition;
        int order = 0;
        switch (kind) {
        case u'P':
            // A primary key named PRIMARY counts as unnamed: its name is blanked and the
            // definition starts at PRIMARY KEY. One named pk_a on column id gives CONSTRAINT pk_a
            // PRIMARY KEY (id).
            if (EqualsNoCase(key.name, u"PRIMARY")) {
                data_set.SetInt(row, INDEX_NO_NAME, 1);
                data_set.SetText(row, INDEX_NAME, u"");
            } else {
                AppendKeyword(definition, u"CONSTRAINT ");
                definition += quoted(key.name);
                definition += u' ';
            }
            AppendKeyword(definition, u"PRIMARY KEY");
            order = kKeyOrderPrimary;
            break;
        case u'U':
            data_set.SetInt(row, INDEX_NO_NAME, EqualsNoCase(key.name, u"UNIQUE") ? 1 : 0);
            data_set.SetText(row, INDEX_UNIQUE, InKeywordCase(CString(u"UNIQUE")));
            AppendKeyword(definition, u"CONSTRAINT ");
            definition += quoted(key.name);
            AppendKeyword(definition, u" UNIQUE");
            order = kKeyOrderUnique;
            break;
        case u'F':
            // A constraint named like its own kind has no name worth scripting, so the CONSTRAINT
            // part is left out.
            if (EqualsNoCase(key.name, u"FOREIGN KEY")) {
                data_set.SetInt(row, INDEX_NO_NAME, 1);
            } else {
                AppendKeyword(definition, u"CONSTRAINT ");
                definition += quoted(key.name);
                definition += u' ';
            }
            definition += u"FOREIGN KEY";
            order = kKeyOrderForeign;
            break;
        default:
            break;
        }
        // A row of an unknown kind keeps order 0 and gets no column list, so its definition stays
        // empty.
        if (order != 0) {
            definition += u" (";
            definition += JoinNames(key.columns, quoted);
            definition += u')';
        }
        if (order == kKeyOrderForeign) {
            AppendKeyword(definition, u" REFERENCES ");
            // The schema is written only when it is known and differs, ignoring case, from the
            // table's own. For a table in public, key fk_c on c_id pointing to sales.customers
            // gives CONSTRAINT fk_c FOREIGN KEY (c_id) REFERENCES sales.customers (id); a target
            // in public would be named without a schema.
            if (!key.referenced_schema.IsEmpty() && !EqualsNoCase(key.referenced_schema, object.owner)) {
                definition += quoted(key.referenced_schema);
                definition += u'.';
            }
            definition += quoted(key.referenced_table);
            definition += u" (";
            definition += JoinNames(key.referenced_columns, quoted);
            definition += u')';
        } else {
            data_set.SetText(row, kIndexReferencedTable, key.referenced_table);
            if (order != kKeyOrderUnique) {
                data_set.SetText(row, kIndexReferencedColumns, JoinNames(key.referenced_columns));
            }
        }
        // KeyPlace depends on this number to tell a foreign key from the keys that belong in the
        // table body.
        data_set.SetInt(row, kIndexOrderColumn, order);
        data_set.SetText(row, INDEX_DDL, Clipped(definition, kMaxKeyText));
    }
    return true;
}

// The row key of an edit: the primary key's columns, else a unique key's.
bool CVerticaScriptor::ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set) {
    // data_set first receives the whole key list and serves as working space; the chosen key's
    // columns are set into it at the end.
    if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, 0)) {
        return false;
    }
    int chosen = -1;
    // The kinds are tried in order of preference, and the search stops after the first kind that
    // has a row. Within a kind the last matching row wins, since the inner loop runs to its end.
    for (const char16_t* wanted : {u"PRIMARY KEY", u"UNIQUE"}) {
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (EqualsNoCase(data_set.GetText(row, INDEX_KIND), wanted)) {
                chosen = row;
            }
        }
        if (chosen >= 0) {
            break;
        }
    }
    if (chosen < 0) {
        return true;
    }
    // The list is copied out first because its text belongs to a row of data_set, the same object
    // that is then handed over to take the key columns.
    PartText = TextOrEmpty(data_set.GetText(chosen, INDEX_COLUMNS));
    SetKeyColumnRows(data_set, PartText);
    return true;
}

bool CVerticaScriptor::LoadObjectCache(CDbCommand* command, const char16_t* database,
                                       const std::vector<KNameFilter>* filters, SDBDataSet& /*data_set*/,
                                       DWORD /*flags*/) {
    // When the load does not start there is nothing to list, and this too is reported as success.
    if (!StartObjectCacheLoad(command)) {
        return true;
    }
    // Until a schema is chosen the session works in the one every database
    // has and every search path starts from; an empty name would list
    // nothing at all.
    const char16_t* schema = !IsEmptyText(database)       ? database
                             : !CurrentDatabase.IsEmpty() ? CurrentDatabase.GetText()
                                                          : kDefaultSchema;
    // Only an empty CurrentDatabase is filled in. Listing schema sales while the session works in
    // public leaves CurrentDatabase at public.
    if (CurrentDatabase.IsEmpty()) {
        CurrentDatabase.Assign(schema);
    }
    SDbObject pattern;
    // The schema stands in both leading parts of the name, just as LoadObjectRows sets it for the
    // entries it inserts.
    pattern.Set(schema, schema, nullptr, nullptr, 0, 0);
    LoadObjectLists(command, pattern, OP_OBJECTS, kSchemaObjectMask, kSystemObjectMask, filters);
    command->MoreResults();
    return true;
}

bool CVerticaScriptor::LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) {
    // A missing command or a result with too few columns is taken as an empty list, not as a
    // failure.
    if (command == nullptr || command->GetColumnCount() < kObjectRowColumns) {
        return true;
    }
    const bool row_counts = (ExecFlags & EXEC_DISPLAY_ROW_COUNT) != 0;
    SDbObject entry;
    SObjectRow row;
    while (command->FetchRow(/*trim=*/true)) {
        // The record starts afresh for each row, so no value of the previous row can carry over
        // into a field the result does not supply.
        row = SObjectRow();
        catalog_rows::ReadRecord<SObjectRow>(*command, kObjectMap, row);
        OBJECT_TYPE type = 0;
        switch (row.type.IsEmpty() ? u'\0' : row.type[0]) {
        case u'F':
            type = OBJ_FUNCTION;
            break;
        case u'P':
            type = OBJ_PROCEDURE;
            break;
        case u'T':
            type = OBJ_TABLE;
            break;
        case u'V':
            type = OBJ_VIEW;
            break;
        default:
            break;
        }
        // Unknown letters and types outside the mask are dropped. The test comes before OBJ_SYSTEM
        // is added, so the mask is compared with the object's kind alone.
        if (type == 0 || (type & type_mask) == 0) {
            continue;
        }
        if (row.system) {
            type |= OBJ_SYSTEM;
        }
        entry.Init();
        entry.Set(row.schema, row.schema, row.name, nullptr, type, 0);
        // The count is stored only when row counts are switched on and the server gave one;
        // otherwise the entry keeps what Init and Set left there.
        if (row_counts && row.has_rows) {
            entry.number = static_cast<std::int32_t>(row.rows);
        }
        entry.created = static_cast<std::int32_t>(row.created);
        entry.altered = static_cast<std::int32_t>(row.altered);
        cache.Insert(entry);
    }
    return true;
}

void CVerticaScriptor::SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& /*text*/,
                                                     int /*operation*/) {
}

// ---- Names and scripts ---------------------------------------------------------------------------------------

void CVerticaScriptor::AppendSpecialDoubleLiteral(CString& out, double value) {
    AppendCastFloatWord(out, value);
}

const char16_t* CVerticaScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteSchemaQualifiedName(object, out, flags);
}

DWORD CVerticaScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CVerticaScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return IsUnderscoreDollarIdentifierChar(ch, first_position);
}

bool CVerticaScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    return MatchesSchemaOwnerFilter(object, scope, flags);
}

CString& CVerticaScriptor::GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    return AppendSchemaGrantTemplate(out);
}

bool CVerticaScriptor::BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& object,
                                         DWORD script_flags) {
    return AppendSchemaActionScript(out, object, script_flags, false);
}

bool CVerticaScriptor::GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                   DWORD script_flags, DWORD layout_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* terminator = GetDialectString(DIALECT_PART_END);
    switch (type) {
    case OBJ_TABLE: {
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        // WriteTableBody hands back here the statements that must follow the table. They are
        // appended after the terminator, because the table's own statement has to be closed before
        // they can stand in the script.
        CString indexes;
        if (!WriteTableBody(command, object, data_set, script_flags, layout_flags, indexes)) {
            return false;
        }
        ScriptText += terminator;
        ScriptText += indexes;
        return true;
    }
    case OBJ_VIEW:
    case OBJ_PROCEDURE:
    case OBJ_FUNCTION: {
        if ((script_flags & SCRIPT_CREATE) == 0) {
            return true;
        }
        // The set is emptied before the command is checked, so even a failed call leaves no rows
        // from an earlier object behind.
        data_set.Clear();
        if (command == nullptr) {
            return false;
        }
        // The scope is the name with its schema, each part quoted where it
        // must be, inside a literal: the server exports this object whatever
        // the search path and whatever characters the name holds.
        CString name;
        FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
        // A name that cannot be written properly stops here, before it becomes part of a
        // statement.
        if (ReportNameFault(command)) {
            return false;
        }
        // The name is quoted twice, first as an identifier and then as a literal. A view it's in
        // schema public is first written public."it's" and arrives in the statement as
        // 'public."it''s"'.
        PartText = u"SELECT EXPORT_OBJECTS('', ";
        PartText += QuotedLiteral(name);
        PartText += u", false)";
        if (!command->Execute(PartText, 0)) {
            return false;
        }
        CString text;
        // Text from several rows is joined as it comes, with no separator. Trimming is off because
        // spaces or line breaks at a row's edge are part of the definition.
        while (command->FetchRow(/*trim=*/false)) {
            if (command->GetColumnCount() >= kExportTextColumn) {
                text += catalog_values::Text(*command, kExportTextColumn);
            }
        }
        command->CloseCursor();
        // The export ends its statement itself; the script ends each part.
        text.TrimRight();
        // An answer without text counts as a failure and is reported, so that the script does not
        // end up with a lone terminator for this object.
        if (text.IsEmpty()) {
            ReportNoDefinition(command, object);
            return false;
        }
        // This works only after the trimming above, since a line break behind the semicolon would
        // hide it. "CREATE VIEW v AS SELECT 1;" followed by a line break loses both, and then gets
        // the script's own terminator, which need not be a semicolon.
        if (!text.IsEmpty() && text[text.GetLength() - 1] == u';') {
            text = text.Left(text.GetLength() - 1);
        }
        ScriptText += text;
        ScriptText += terminator;
        return true;
    }
    case OBJ_INDEX:
        if (!RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags)) {
            return false;
        }
        // The definition comes ready-made from ReadKeyRows. When the list is empty ScriptText is
        // left alone and the result is still true.
        if (data_set.GetRowCount() > 0) {
            ScriptText = TextOrEmpty(data_set.GetText(0, INDEX_DDL));
            ScriptText += terminator;
        }
        return true;
    default:
        return true;
    }
}

bool CVerticaScriptor::ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                        DWORD script_flags) {
    return RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags);
}

bool CVerticaScriptor::ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags) {
    // The rows arrive already sorted by kind and carry the order number, so KeyPlace can be asked
    // about each of them without another query.
    return RunCatalogOperation(command, object, data_set, OP_INDEX_LAYOUT, script_flags);
}

CCatalogScriptor::EKeyPlace CVerticaScriptor::KeyPlace(const SDBDataSet& keys, int row) {
    // `keys` must be in the index layout that ReadKeyRows fills, as both columns read here come
    // from it. A primary or unique key has order 1 or 2 and goes into the table body; order 8
    // makes a foreign key.
    if (EqualsNoCase(keys.GetText(row, INDEX_KIND), u"INDEX")) {
        return EKeyPlace::AfterTable;
    }
    return keys.GetIntOrZero(row, kIndexOrderColumn) == kKeyOrderForeign ? EKeyPlace::ForeignKey : EKeyPlace::Body;
}

// The server's routines take arguments only, and a session has no variables
// to receive a value in, so every parameter is a value to fill in.
bool CVerticaScriptor::GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                          SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags) {
    return WriteCallExecScript(out, command, object, data_set, script_flags, layout_flags, /*name_flags=*/0, u'.',
                               EOutputParameters::Arguments);
}
