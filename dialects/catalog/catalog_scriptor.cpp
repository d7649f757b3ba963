/*
 * Runs catalog operations for a dialect and writes the script pieces that catalog-based dialects
 * share. A queried operation gets its text and is sent in StartCatalogOperation, and
 * ReadOperationResult then moves the rows into the data set. The script writers also read rows
 * into a data set first and then append text built from them to ScriptText or to the caller's
 * string. Members such as OperationFlags, PartText and CurrentDatabase carry state between these
 * steps, so the order within a method matters.
 */
#include "dialects/catalog/catalog_scriptor.h"

#include <utility>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/password_change_prompt.h"
#include "dialects/catalog/catalog_row_map.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"

namespace {

// Rows of the dependency queries, and the columns of the dependency layout
// they fill.
struct SDependencyRow {
    std::int32_t direction = 0; // not 0: an object that uses this one; 0: one it uses
    CString schema;
    CString name;
    CString kind;
    CString columns;
};
constexpr catalog_rows::SField<SDependencyRow> kDependencyMap[] = {
    {1, &SDependencyRow::direction, catalog_rows::EConvert::Integer},
    {2, &SDependencyRow::schema},
    {3, &SDependencyRow::name},
    {4, &SDependencyRow::kind},
    {5, &SDependencyRow::columns},
};
namespace dependency_rows {
constexpr int kNameColumn = 0, kKindColumn = 1, kColumnsColumn = 2;
} // namespace dependency_rows

} // namespace

// Sends nothing to the server; it only keeps the options as the execution flags.
void CCatalogScriptor::InitSession(CDbCommand* /*command*/, std::int32_t options, const char16_t* /*plan_table*/) {
    ExecFlags = static_cast<DWORD>(options);
}

// The query has three meanings. Null is an unsupported operation and fails; an empty string is an
// operation with nothing to send, which succeeds without needing a command; other text is
// executed. `runs` tells the caller whether a statement was sent whose result can be read, and it
// is meaningful only when the return value is true.
bool CCatalogScriptor::StartCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                             int operation, bool& runs) {
    runs = false;
    const char16_t* query = PrepareOperationResult(object, data_set, operation);
    if (query == nullptr) {
        ReportUnsupportedOperation(command, operation);
        return false;
    }
    runs = query[0] != u'\0';
    return !runs || (command != nullptr && ExecuteCatalogQuery(command, query, 0));
}

bool CCatalogScriptor::ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags) {
    return command->Execute(query, flags);
}

void CCatalogScriptor::EndCatalogQuery(CDbCommand* command) {
    command->CloseCursor();
}

bool CCatalogScriptor::RunQueriedOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           int operation, DWORD flags) {
    // The scope needs a name: an unnamed temporary would end at the semicolon, before the
    // operation runs. As a local it lasts until the returned call has finished.
    const KOperationFlagsScope scope(OperationFlags, flags);
    return RunQueriedOperation(command, object, data_set, operation);
}

// Takes the RunCatalogOperation path instead of the queried one; the flags are passed on as an
// argument as well as through OperationFlags.
bool CCatalogScriptor::RunReaderOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                          int operation, DWORD flags) {
    const KOperationFlagsScope scope(OperationFlags, flags);
    return RunCatalogOperation(command, object, data_set, operation, flags);
}

bool CCatalogScriptor::RunQueriedOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                           int operation) {
    bool runs = false;
    if (!StartCatalogOperation(command, object, data_set, operation, runs)) {
        return false;
    }
    // Transaction statements give no rows, so their result is not read.
    switch (operation) {
    case OP_BEGIN_TRANSACTION:
    case OP_COMMIT:
    case OP_ROLLBACK:
        return true;
    default:
        return ReadOperationResult(command, object, data_set, operation, runs);
    }
}

bool CCatalogScriptor::ReadOperationResult(CDbCommand* command, const SDbObject& /*object*/, SDBDataSet& data_set,
                                           int operation, bool runs) {
    if (operation == OP_PERMISSIONS) {
        return ReadPermissionRows(command, data_set);
    }
    if (operation == OP_DEPENDENCIES) {
        // With no statement sent there is no cursor to read: the operation counts as done and the
        // data set stays as PrepareOperationResult left it.
        return !runs || ReadDependencyRows(command, data_set);
    }
    return !runs || command->Fetch(data_set, 0, 0);
}

// Puts a heading wherever the direction changes, so the query has to return its rows sorted by
// direction: 0, 0, 1 gives two headings, while 0, 1, 0 would give three. In an empty data set a
// first row (0, "s", "t") becomes a blank row, "References", a blank row and then "s.t".
bool CCatalogScriptor::ReadDependencyRows(CDbCommand* command, SDBDataSet& data_set) {
    // -1 matches neither direction, so the first row always opens a heading.
    int direction = -1;
    for (const SDependencyRow& used : catalog_rows::ReadRecords<SDependencyRow>(*command, kDependencyMap)) {
        // Any value other than 0 counts as 1, so rows with 1 and 2 share one heading.
        const int row_direction = used.direction != 0 ? 1 : 0;
        if (row_direction != direction) {
            direction = row_direction;
            data_set.AddRow();
            data_set.SetText(data_set.AddRow(), dependency_rows::kNameColumn,
                             direction == 0 ? u"References" : u"Dependents");
            data_set.AddRow();
        }
        CString name = used.schema;
        // An object without a schema is shown by its name alone, with no leading dot.
        if (!name.IsEmpty()) {
            name += u'.';
        }
        name += used.name;
        const int row = data_set.AddRow();
        data_set.SetText(row, dependency_rows::kNameColumn, name);
        data_set.SetText(row, dependency_rows::kKindColumn, used.kind);
        data_set.SetText(row, dependency_rows::kColumnsColumn, used.columns);
    }
    // ReadRecords leaves the cursor open, so it is closed here.
    EndCatalogQuery(command);
    return true;
}

// The lists are cleared before the command is checked, so a null command fails but still leaves no
// objects of an earlier load behind.
bool CCatalogScriptor::StartObjectCacheLoad(CDbCommand* command) {
    Objects.Clear();
    MoreObjects.Clear();
    ClearForeignKeys();
    return command != nullptr;
}

// The letters are matched in upper case only. Note that 'B' is a table and 'T' a trigger; any
// other letter gives 0, no type.
OBJECT_TYPE CCatalogScriptor::ObjectTypeOfKind(char16_t kind) {
    switch (kind) {
    case u'B':
        return OBJ_TABLE;
    case u'F':
        return OBJ_FUNCTION;
    case u'V':
        return OBJ_VIEW;
    case u'T':
        return OBJ_TRIGGER;
    default:
        return 0;
    }
}

bool CCatalogScriptor::SendDatabaseSwitch(CDbCommand* command, const char16_t* name, const char16_t* prefix,
                                          const CString& tail) {
    const CString quoted = QuoteIdentifier(TextOrEmpty(name), u'\0');
    // An empty result for a name that is not empty means the name could not be quoted. The fault
    // is cleared once reported so that it doesn't carry over to a later name, and nothing is sent.
    if (quoted.IsEmpty() && !IsEmptyText(name)) {
        ReportNameFault(command);
        ClearNameFault();
        return false;
    }
    PartText = prefix;
    PartText += quoted;
    PartText += tail;
    if (!command->Execute(PartText, DBEXEC_QUIET)) {
        return false;
    }
    command->CloseCursor();
    // Set only after the server has accepted the switch, and to the unquoted name, because other
    // methods compare it with plain owner names.
    CurrentDatabase.Assign(name);
    return true;
}

// When the prompt returns false, no statement is sent and the password stays as it was, yet the
// result is true. A true result therefore does not prove that the password changed.
bool CCatalogScriptor::RunPasswordChange(CDbCommand* command, CString& password,
                                         const std::function<CString(const CString& new_password)>& statement_for) {
    if (command == nullptr) {
        return false;
    }
    CString new_password;
    if (!PromptPasswordChange(*command, password, new_password, 0)) {
        return true;
    }
    PartText = statement_for(new_password);
    const bool changed = command->Execute(PartText, DBEXEC_CLOSE);
    // The statement was built from the new password, so its text is not left in the shared buffer.
    PartText.Empty();
    if (changed) {
        // The caller's password is replaced only after the statement has succeeded, so after a
        // failure it still holds the old one.
        password = new_password;
    }
    return changed;
}

// Both lists go into Objects, told apart by their masks. LoadObjectList swallows a DBException, so
// a failure in the first does not keep the second, the foreign keys or the schema entries from
// being handled.
void CCatalogScriptor::LoadObjectLists(CDbCommand* command, const SDbObject& pattern, int list_operation,
                                       DWORD schema_mask, DWORD system_mask, const std::vector<KNameFilter>* filters) {
    LoadObjectList(command, pattern, list_operation, schema_mask);
    LoadObjectList(command, pattern, OP_SYSTEM_OBJECTS, system_mask);
    DeferForeignKeys(pattern, /*detailed=*/false);
    LoadSchemaEntries(command, pattern, filters);
}

// A null or empty query means there is nothing to list. If reading throws partway, the exception
// ends this list only, without a report from here.
void CCatalogScriptor::LoadObjectList(CDbCommand* command, const SDbObject& pattern, int operation, DWORD mask) {
    try {
        const char16_t* query = GetObjectQuery(pattern, operation);
        if (query != nullptr && query[0] != u'\0' && command->Execute(query, 0)) {
            LoadObjectRows(command, Objects, mask);
        }
    } catch (const DBException&) {
    }
}

// With NAME_OWNER_IF_OTHER alone, owner "sales" is written when the current database is "Sales",
// because the comparison is exact. NAME_WITH_OWNER writes any owner that is not empty; with
// neither flag the name stands alone.
const char16_t* CCatalogScriptor::WriteSchemaQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    bool with_schema = false;
    if (object.owner != nullptr && object.owner[0] != u'\0') {
        // Schemas whose names differ by case alone are two schemas: writing
        // the schema when it was not needed costs nothing, leaving it out
        // names the other one.
        with_schema = (flags & NAME_WITH_OWNER) != 0 || ((flags & NAME_OWNER_IF_OTHER) != 0 &&
                                                         CurrentDatabase.View() != std::u16string_view(object.owner));
    }
    return WriteQualifiedName(out, with_schema ? object.owner : nullptr, object.name, flags);
}

namespace {
// ClassifyAtVariable: a server variable ("@@name").
constexpr DWORD kClassServerVariable = 0x40000;
// Owner filter bits that ask for the objects of the current database.
constexpr DWORD kFilterCurrentDatabase = 0x1 | 0x4;
} // namespace

// "@@version" is a server variable; "@x" and a lone "@" are local ones. `length` bounds the look
// at the second character, so "@@" passed with length 1 counts as local. Null, empty or other text
// gives 0.
DWORD CCatalogScriptor::ClassifyAtVariable(const char16_t* text, int length) {
    if (text == nullptr || length < 1 || text[0] != u'@') {
        return 0;
    }
    if (length >= 2 && text[1] == u'@') {
        return kClassServerVariable;
    }
    return KW_LOCAL_VARIABLE;
}

// A dollar sign may continue a name but not start it: "a$b" passes, "$a" does not.
bool CCatalogScriptor::IsUnderscoreDollarIdentifierChar(char16_t ch, bool first_position) {
    return ch == u'_' || (ch == u'$' && !first_position);
}

// A scope decides alone and the flags are then ignored; a scope without an owner matches nothing.
// Without a scope, objects of the current database pass if the flags ask for them, and otherwise
// only owner entries do.
bool CCatalogScriptor::MatchesSchemaOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) const {
    if (scope != nullptr) {
        return !IsEmptyText(scope->owner) && EqualsNoCase(scope->owner, object.owner);
    }
    if ((flags & kFilterCurrentDatabase) != 0 && CurrentDatabase.EqualsNoCase(object.owner)) {
        return true;
    }
    return object.GetObjectType() == OBJ_OWNER_ENTRY;
}

CString& CCatalogScriptor::AppendSchemaGrantTemplate(CString& out) {
    return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
}

// The pieces are appended in a fixed order, so several flags together still give a script that
// selects the database first and drops before anything that follows. The two DROP branches cover
// different object types, so an object does not get the line twice even with both flags set.
bool CCatalogScriptor::AppendSchemaActionScript(CString& out, const SDbObject& object, DWORD script_flags,
                                                bool drops_triggers) {
    const OBJECT_TYPE type = object.GetObjectType();
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    if ((script_flags & SCRIPT_USE) != 0) {
        AppendUseLine(out, u"USE <:schema:>");
    }
    if ((script_flags & SCRIPT_DROP) != 0 && (type == OBJ_TABLE || type == OBJ_VIEW)) {
        AppendKeyword(out, u"DROP <:object_type:> IF EXISTS <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_TRUNCATE) != 0) {
        AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
        out += end;
    }
    // An ALTER needs the object to exist, so the drop is left out when the script alters it.
    if ((script_flags & SCRIPT_DROP_BEFORE_CREATE) != 0 && (script_flags & SCRIPT_ALTER) == 0 &&
        (type == OBJ_PROCEDURE || type == OBJ_FUNCTION || (drops_triggers && type == OBJ_TRIGGER))) {
        AppendKeyword(out, u"DROP <:object_type:> IF EXISTS <:[owner.object]:>");
        out += end;
    }
    if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
        AppendKeyword(out, u"SELECT * FROM <:[owner.object]:>");
        out += end;
    }
    return true;
}

// Uses one data set twice, first for the columns and then for the keys, so whatever is needed from
// the columns must be written before ReadTableKeys. A failure there returns with the body in
// ScriptText still unclosed. Definitions that can't stand inside the parentheses are collected in
// `after` for the caller.
bool CCatalogScriptor::WriteTableBody(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                      DWORD script_flags, DWORD layout_flags, CString& after) {
    if (!ReadTableColumns(command, object, data_set, script_flags)) {
        return false;
    }
    if (data_set.GetRowCount() == 0 && !TableMayHaveNoColumns()) {
        ReportNoColumns(command, object.name);
        return false;
    }
    BuildTableBody(object, ScriptText, data_set, script_flags, layout_flags);
    // The table's checks are taken from the first row only, and have to be read before the key
    // rows are loaded.
    if (data_set.GetRowCount() > 0 && !IsEmptyText(data_set.GetText(0, COLDESC_TABLE_CHECKS))) {
        ScriptText += u",\n\t";
        ScriptText += data_set.GetText(0, COLDESC_TABLE_CHECKS);
    }
    if (!ReadTableKeys(command, object, data_set, script_flags)) {
        return false;
    }
    const char16_t* terminator = GetDialectString(DIALECT_PART_END);
    const char16_t* separator = GetListSeparator(layout_flags, u",\n\t");
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        const char16_t* definition = data_set.GetText(row, INDEX_DDL);
        if (IsEmptyText(definition)) {
            continue;
        }
        const EKeyPlace place = KeyPlace(data_set, row);
        // Such a key is a statement of its own, so it gets a terminator instead of a list
        // separator.
        if (place == EKeyPlace::AfterTable) {
            after += definition;
            after += terminator;
            continue;
        }
        if (place == EKeyPlace::ForeignKey && (script_flags & SCRIPT_NO_FOREIGN_KEYS) != 0) {
            continue;
        }
        // The separator goes before each definition, as the columns already stand in the list; the
        // last key then needs no special case.
        ScriptText += separator;
        ScriptText += definition;
    }
    ScriptText += u"\n\t)";
    return true;
}

// False makes WriteTableBody report a table without columns as an error.
bool CCatalogScriptor::TableMayHaveNoColumns() const {
    return false;
}

// The @ stays outside the quotes: with backticks, the name a b becomes @`a b`.
CString CCatalogScriptor::AtUserVariable(const char16_t* name) {
    CString variable(u'@');
    variable += QuoteIdentifier(name, u'\0');
    return variable;
}

// For a procedure p with an input a and an output b, both int, and UserVariables, it writes SET @b
// = NULL, then CALL with (<a,int,>, @b), then SELECT @b. If the parameters can't be read, it
// returns true with nothing appended.
bool CCatalogScriptor::WriteCallExecScript(CString& out, CDbCommand* command, const SDbObject& object,
                                           SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags,
                                           DWORD name_flags, char16_t label_quote, EOutputParameters outputs) {
    const bool procedure = object.GetObjectType() == OBJ_PROCEDURE;
    if (!RunCatalogOperation(command, object, data_set, procedure ? OP_PROCEDURE_PARAMETERS : OP_FUNCTION_PARAMETERS,
                             script_flags)) {
        return true;
    }
    const char16_t* end = GetDialectString(DIALECT_STATEMENT_END);
    // Unless user variables are asked for, no parameter counts as an output, and each one is
    // written as a placeholder.
    auto is_output = [&data_set, outputs](int row) {
        return outputs == EOutputParameters::UserVariables &&
               (data_set.GetIntOrZero(row, COLDESC_FLAGS) & (COLUMN_FLAG_OUTPUT | COLUMN_FLAG_INPUT_OUTPUT)) != 0;
    };
    bool any_output = false;
    if (procedure) {
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (is_output(row)) {
                any_output = true;
                AppendKeyword(out, u"SET ");
                out += AtUserVariable(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
                out += u" = ";
                AppendKeyword(out, u"NULL");
                out += end;
            }
        }
        AppendKeyword(out, u"CALL ");
    } else {
        AppendFunctionSelect(out, object);
    }
    CString name;
    // The owner and the quotes are asked for whatever name flags the caller passed.
    out += FormatQualifiedName(object, name, name_flags | NAME_WITH_OWNER | NAME_QUOTED);
    out += u" (";
    const char16_t* separator = GetListSeparator(layout_flags, u", ");
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (row > 0) {
            out += separator;
        }
        if (is_output(row)) {
            out += AtUserVariable(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
            continue;
        }
        // A placeholder has three parts, the label, the type and an empty value, as in <a,int,>.
        out += u'<';
        out += TemplateParameterLabel(
            QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), label_quote).View());
        out += u',';
        out += TextOrEmpty(data_set.GetText(row, COLDESC_TYPE));
        out += u",>";
    }
    out += u')';
    out += end;
    // Reads back the variables handed to CALL, in parameter order. `first` follows the outputs and
    // not the rows, because row 0 may be an input.
    if (any_output) {
        AppendKeyword(out, u"SELECT ");
        bool first = true;
        for (int row = 0; row < data_set.GetRowCount(); ++row) {
            if (is_output(row)) {
                out += first ? u"" : u", ";
                out += AtUserVariable(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)));
                first = false;
            }
        }
        out += end;
    }
    out += u'\n';
    return true;
}
