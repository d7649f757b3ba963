// The script builders of CSQLScriptor shared by every dialect: the order of
// the parts of an object script, the GRANT statements, the SELECT, INSERT and
// UPDATE templates, execute scripts, the column lines of CREATE TABLE, and
// the reading of a routine's parameter list from its text. Keywords go
// through AppendKeyword, so they follow the keyword case option; names,
// user-defined types and values are written as they are.

#include "dialects/object_script.h"

#include <algorithm>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/db_object.h"
#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script_support.h"
#include "dialects/sql_scriptor.h"
#include "dialects/text_source.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Any of these asks BuildActionPart for its statements.
constexpr DWORD kActionPartFlags = SCRIPT_DROP | SCRIPT_SELECT_ALL | SCRIPT_DROP_BEFORE_CREATE | SCRIPT_TRUNCATE;
// Object flags read here.
constexpr std::int32_t kObjectFlagGlobalTemporary = 0x2;
constexpr std::int32_t kObjectFlagExisting = 0x100;
constexpr std::int32_t kObjectFlagTableValued = 0x8;
// Columns an INSERT template leaves out unless asked for every column.
constexpr std::int32_t kGeneratedColumnFlags = COLUMN_FLAG_TIMESTAMP | COLUMN_FLAG_IDENTITY | COLUMN_FLAG_COMPUTED;

// The part end after statements that each carry the statement end already.
// A part end that begins with the statement end (";\n" then ";\n\n") adds
// only what follows it: whole, it would end the last statement twice and
// leave an empty statement behind. A part end of its own kind (a batch
// separator line) is added whole.
void AppendPartEnd(CString& out, const char16_t* statement_end, const char16_t* part_end) {
    const std::u16string_view statement(TextOrEmpty(statement_end));
    std::u16string_view part(TextOrEmpty(part_end));
    if (!statement.empty() && part.starts_with(statement) && out.View().ends_with(statement)) {
        part.remove_prefix(statement.size());
    }
    AppendKeyword(out, CString(part).GetString());
}

CString KeywordCased(const char16_t* text) {
    CString cased(text);
    return IsKeywordLowerCase() ? cased.MakeLower() : cased.MakeUpper();
}

bool IsListLayout(DWORD layout_flags) {
    return (layout_flags & LAYOUT_LIST_LINES) != 0;
}

// One token of a routine parameter: a parenthesis or comma (`op`), or a text.
struct SParamToken {
    char16_t op;
    CString text;
};

bool IsDirectionWord(const CString& word) {
    return EqualsNoCase(word, u"IN") || EqualsNoCase(word, u"OUT") || EqualsNoCase(word, u"INOUT");
}

// A name token as the name it stands for: a quoted name without its quotes,
// a doubled closing quote inside it as one. The scripts quote the names
// they write themselves.
CString UnquotedName(const CString& token) {
    const int length = token.GetLength();
    if (length < 2) {
        return token;
    }
    const char16_t open = token[0];
    const char16_t close = open == u'[' ? u']' : open;
    if ((open != u'`' && open != u'"' && open != u'[') || token[length - 1] != close) {
        return token;
    }
    CString name;
    for (int index = 1; index < length - 1; ++index) {
        name += token[index];
        if (token[index] == close && index + 1 < length - 1 && token[index + 1] == close) {
            ++index;
        }
    }
    return name;
}

// Reads one parameter's tokens into a new row of the column description
// layout: name, type, direction flags, and "name type" as the DDL text.
void AddParameterRow(const std::vector<SParamToken>& tokens, SDBDataSet& data_set) {
    const std::size_t count = tokens.size();
    std::size_t index = 0;
    std::int32_t direction = 0;
    // A direction word is one only when a name or type follows it.
    if (count >= 2 && tokens[0].op == 0 && tokens[1].op == 0 && IsDirectionWord(tokens[0].text)) {
        direction = EqualsNoCase(tokens[0].text, u"IN")    ? 0
                    : EqualsNoCase(tokens[0].text, u"OUT") ? COLUMN_FLAG_OUTPUT
                                                           : COLUMN_FLAG_INPUT_OUTPUT;
        index = 1;
    }
    CString name;
    CString written_name;
    const bool named = tokens[index].op == 0 && index + 1 < count && tokens[index + 1].op != u'(';
    if (named) {
        written_name = tokens[index].text;
        name = UnquotedName(written_name);
        ++index;
    }
    CString type;
    bool after_open = false;
    int depth = 0;
    for (; index < count; ++index) {
        const SParamToken& token = tokens[index];
        if (token.op == 0 && depth == 0 && EqualsNoCase(token.text, u"DEFAULT")) {
            break; // the default value is no part of the type
        }
        if (token.op == u'(') {
            ++depth;
            type += u" (";
            after_open = true;
        } else if (token.op == u')') {
            --depth;
            type += u')';
        } else if (token.op == u',') {
            type += u", ";
            after_open = true;
        } else {
            if (!type.IsEmpty() && !after_open) {
                type += u' ';
            }
            type += token.text;
            after_open = false;
        }
    }
    type.Trim();
    CString described(written_name);
    if (!name.IsEmpty() && !type.IsEmpty()) {
        described += u' ';
    }
    described += type;
    described.TrimRight();

    const int row = data_set.AddRow();
    data_set.SetText(row, COLDESC_NAME, name);
    data_set.SetText(row, COLDESC_TYPE, type);
    data_set.SetInt(row, COLDESC_FLAGS, direction);
    data_set.SetText(row, COLDESC_DDL_TYPE, described);
}

} // namespace

CString& AppendCasedOutsideQuotes(CString& out, const char16_t* text, bool lower, bool blank_before_parenthesis) {
    char16_t quote = u'\0';
    for (const char16_t* ch = text; ch != nullptr && *ch != u'\0'; ++ch) {
        if (quote != u'\0') {
            // A doubled quote closes and reopens the value at once.
            quote = *ch == quote ? u'\0' : quote;
            out += *ch;
        } else if (*ch == u'\'' || *ch == u'"') {
            quote = *ch;
            out += *ch;
        } else if (*ch == u'(' && blank_before_parenthesis) {
            out += u" (";
        } else {
            out += lower ? ToLowerChar(*ch) : ToUpperChar(*ch);
        }
    }
    return out;
}

CString& AppendColumnType(CString& out, const char16_t* type) {
    if (!IsKeywordLowerCase() || type == nullptr) {
        return AppendKeyword(out, type);
    }
    return AppendCasedOutsideQuotes(out, type, /*lower=*/true, /*blank_before_parenthesis=*/false);
}

CString TemplateParameterLabel(std::u16string_view name) {
    CString label(name);
    for (const char16_t ch : {u'<', u'>', u',', u'|', u'\r', u'\n'}) {
        label.Replace(ch, u' ');
    }
    return label;
}

namespace {

// The error messages on the command; 0 without one.
std::size_t ErrorCount(const CDbCommand* command) {
    if (command == nullptr) {
        return 0;
    }
    return static_cast<std::size_t>(std::count_if(command->messages.begin(), command->messages.end(),
                                                  [](const SDbMessage& message) { return message.error != 0; }));
}

} // namespace

void ReportNoColumns(CDbCommand* command, const char16_t* name) {
    if (command == nullptr) {
        return;
    }
    CString text(u"No columns were found for table ");
    text += TextOrEmpty(name);
    text += u": its script is not written.";
    command->AddMessage(text, name, 1, 0);
}

void ReportNoDefinition(CDbCommand* command, const SDbObject& object) {
    if (command == nullptr) {
        return;
    }
    CString name;
    if (!IsEmptyText(object.owner)) {
        name = object.owner;
        name += u'.';
    }
    name += TextOrEmpty(object.name);
    CString text(u"The server gave no definition for ");
    text += name;
    text += u": its script is not written.";
    command->AddMessage(text, object.name, 1, 0);
}

CString TemplateVariableName(const char16_t* prefix, std::u16string_view column, const std::vector<CString>& taken) {
    CString base(TextOrEmpty(prefix));
    for (const char16_t ch : column) {
        base += IsAlphaNumericChar(ch) || ch == u'_' ? ch : u'_';
    }
    base.MakeLower();
    const auto is_taken = [&taken](const CString& name) {
        return std::any_of(taken.begin(), taken.end(),
                           [&name](const CString& other) { return EqualsNoCaseView(other.View(), name.View()); });
    };
    CString name = base;
    for (int suffix = 2; is_taken(name); ++suffix) {
        name = base;
        name += u'_';
        AppendInt(name, suffix);
    }
    return name;
}

const char16_t* GetListSeparator(DWORD layout_flags, const char16_t* default_separator) {
    if ((layout_flags & LAYOUT_LIST_LINES) == LAYOUT_LIST_LINES) {
        return u"\n\t,\n\t";
    }
    if ((layout_flags & LAYOUT_COMMA_FIRST) != 0) {
        return u"\n\t, ";
    }
    if ((layout_flags & LAYOUT_COMMA_LAST) != 0) {
        return u",\n\t";
    }
    if ((layout_flags & (LAYOUT_NO_COMMAS | LAYOUT_NO_COMMAS_ALT)) != 0) {
        return u"\n\t";
    }
    return default_separator;
}

const char16_t* CSQLScriptor::BuildObjectScript(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                                DWORD script_flags, DWORD layout_flags) {
    ScriptText.Empty();
    ClearNameFault();
    if (command != nullptr) {
        command->messages.clear();
    }
    if ((script_flags & SCRIPT_SESSION_SETUP) != 0) {
        BuildSessionSetup(ScriptText, command, object);
    }
    if ((script_flags & SCRIPT_USE) != 0) {
        BuildActionPart(ScriptText, command, object, SCRIPT_USE);
        script_flags &= ~SCRIPT_USE;
    }
    if ((script_flags & kActionPartFlags) != 0) {
        const int before = ScriptText.GetLength();
        BuildActionPart(ScriptText, command, object, script_flags);
        if ((script_flags & SCRIPT_TERMINATOR) != 0 && ScriptText.GetLength() > before) {
            AppendPartEnd(ScriptText, GetDialectString(DIALECT_STATEMENT_END), GetDialectString(DIALECT_PART_END));
        }
    }
    if ((script_flags & SCRIPT_CREATE) != 0 && !GenerateDDL(command, object, data_set, script_flags, layout_flags)) {
        return nullptr;
    }
    if ((script_flags & (SCRIPT_GRANTS | SCRIPT_GRANT_PUBLIC)) != 0) {
        BuildGrantScripts(ScriptText, command, object, data_set, script_flags);
    }
    if ((script_flags & SCRIPT_DML_TEMPLATES) != 0) {
        const std::size_t errors = ErrorCount(command);
        BuildDmlTemplates(ScriptText, command, object, data_set, script_flags, layout_flags);
        // Templates that could not be written leave their error: a template
        // of no columns would pass for the table's.
        if (ErrorCount(command) > errors) {
            ScriptText.Empty();
            return nullptr;
        }
    }
    if ((script_flags & SCRIPT_EXECUTE) != 0) {
        GenerateExecScript(ScriptText, command, object, data_set, script_flags, layout_flags);
    }
    // A script with a name left out would name another object, or none.
    if (ReportNameFault(command)) {
        ScriptText.Empty();
        return nullptr;
    }
    CString prologue;
    BuildScriptPrologue(prologue, ScriptText);
    if (!prologue.IsEmpty()) {
        prologue += ScriptText;
        ScriptText = prologue;
    }
    return ScriptText.GetString();
}

bool CSQLScriptor::BuildSelectScript(CString& out, const SDbObject& object) {
    ClearNameFault();
    return BuildActionPart(out, nullptr, object, SCRIPT_SELECT_ALL | SCRIPT_WITH_OWNER);
}

bool CSQLScriptor::BuildActionPart(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    PartText.Empty();
    BuildActionScript(PartText, command, object, script_flags);
    SubstitutePlaceholders(object, PartText, 0, script_flags);
    if (!GetNameFault().IsEmpty()) {
        return false;
    }
    out += PartText;
    return true;
}

CString& CSQLScriptor::AppendUseLine(CString& out, const char16_t* use_template) {
    CString line;
    AppendKeyword(line, use_template);
    if (!CurrentDatabase.IsEmpty()) {
        ReplacePlaceholder(line, u"<:schema:>", QuoteIdentifier(CurrentDatabase.View(), u'\0'));
    }
    out += line;
    return AppendKeyword(out, GetDialectString(DIALECT_PART_END));
}

bool CSQLScriptor::BuildGrantScripts(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags) {
    const OBJECT_TYPE type = object.GetObjectType();
    // An object of a kind without a type of its own has its rights, if any,
    // in its own script (GenerateDDL sees SCRIPT_GRANTS).
    if (type == OBJ_TRIGGER || type == OBJ_SEQUENCE || IsExtraObject(object)) {
        return true;
    }
    if ((script_flags & SCRIPT_GRANT_PUBLIC) != 0) {
        BuildPublicGrant(out, command, object, script_flags);
    }
    if ((script_flags & SCRIPT_GRANTS) == 0) {
        return true;
    }
    if (!RunCatalogOperation(command, object, data_set, OP_PERMISSIONS, script_flags)) {
        return false;
    }
    if (data_set.GetRowCount() == 0 || data_set.GetColumnCount() < kPermissionColumns) {
        return true;
    }
    for (int row = 0; row < data_set.GetRowCount(); ++row) {
        if (data_set.IsNull(row, PERM_ACTION)) {
            continue;
        }
        const char16_t* kind = TextOrEmpty(data_set.GetText(row, PERM_KIND));
        const char16_t* columns = data_set.GetText(row, PERM_COLUMNS);
        PartText.Empty();
        GetGrantTemplate(PartText, command, object);
        SubstitutePlaceholders(object, PartText, 0, script_flags);
        ReplacePlaceholder(PartText, u"<:grant:>", KeywordCased(kind));
        ReplacePlaceholder(PartText, u"<:action:>", KeywordCased(data_set.GetText(row, PERM_ACTION)));
        CString column_list;
        if (!IsEmptyText(columns)) {
            column_list = u" (";
            column_list += columns;
            column_list += u')';
        }
        ReplacePlaceholder(PartText, u"<:columns:>", column_list);
        out += PartText;
        AppendKeyword(out, EqualsNoCase(kind, u"REVOKE") ? u" FROM " : u" TO ");
        out += QuoteIdentifier(TextOrEmpty(data_set.GetText(row, PERM_GRANTEE)), u'\0');
        if (data_set.GetIntOrZero(row, PERM_GRANT_OPTION) == 1) {
            out += u' ';
            AppendKeyword(out, u"WITH GRANT OPTION");
        }
        AppendKeyword(out, GetDialectString(DIALECT_STATEMENT_END));
    }
    out += u'\n';
    return true;
}

void CSQLScriptor::AppendFunctionSelect(CString& out, const SDbObject& object) {
    AppendKeyword(out, u"SELECT ");
    if ((object.flags & kObjectFlagTableValued) != 0) {
        AppendKeyword(out, u"* FROM ");
    }
}

bool CSQLScriptor::BuildPublicGrant(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) {
    const char16_t* action = nullptr;
    const bool table_valued = (object.flags & kObjectFlagTableValued) != 0;
    switch (object.GetObjectType()) {
    case OBJ_TABLE:
        action = u"ALL";
        break;
    case OBJ_VIEW:
        action = u"SELECT";
        break;
    case OBJ_FUNCTION:
        action = table_valued ? u"SELECT" : u"EXECUTE";
        break;
    case OBJ_PROCEDURE:
    case OBJ_TRIGGER:
    case OBJ_MACRO:
        action = u"EXECUTE";
        break;
    default:
        action = table_valued ? u"SELECT" : nullptr;
        break;
    }
    if (action == nullptr) {
        return true;
    }
    PartText.Empty();
    GetGrantTemplate(PartText, command, object);
    ReplacePlaceholder(PartText, u"<:grant:>", KeywordCased(u"GRANT"));
    ReplacePlaceholder(PartText, u"<:columns:>", u"");
    SubstitutePlaceholders(object, PartText, 0, script_flags);
    ReplacePlaceholder(PartText, u"<:action:>", KeywordCased(action));
    out += PartText;
    AppendKeyword(out, u" TO PUBLIC");
    AppendKeyword(out, GetDialectString(DIALECT_PART_END));
    return true;
}

// The templates are appended to what `out` holds already, so a CREATE
// script keeps its text when templates follow it.
void CSQLScriptor::BuildDmlTemplates(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                     DWORD script_flags, DWORD layout_flags) {
    CString name;
    FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags | SCRIPT_WITH_OWNER)) {
        if (ErrorCount(command) == 0) {
            ReportNoColumns(command, object.name);
        }
        return;
    }
    const int rows = data_set.GetColumnCount() > COLDESC_DDL_TYPE ? data_set.GetRowCount() : 0;
    if (rows == 0) {
        ReportNoColumns(command, object.name);
        return;
    }
    auto quoted_name = [&](int row) {
        return QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0');
    };
    // A column's variable is a name of its own, whatever the column's name
    // holds: a quote or a blank would end it in the middle.
    std::vector<CString> variables;
    for (int row = 0; row < rows; ++row) {
        variables.push_back(TemplateVariableName(GetDialectString(DIALECT_VARIABLE_PREFIX),
                                                 TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), variables));
    }
    auto variable = [&](int row) { return variables[static_cast<std::size_t>(row)]; };
    const bool list_layout = IsListLayout(layout_flags);
    const bool parameters = (script_flags & SCRIPT_INSERT_PARAMETERS) != 0;

    if ((script_flags & SCRIPT_SELECT) != 0) {
        AppendKeyword(out, u"SELECT");
        out += list_layout ? u"\n\t" : u" ";
        for (int row = 0; row < rows; ++row) {
            if (row > 0) {
                out += GetListSeparator(layout_flags, u", ");
            }
            out += quoted_name(row);
        }
        AppendKeyword(out, u"\nFROM ");
        out += name;
        out += u'\n';
    }

    if ((script_flags & SCRIPT_INSERT) != 0) {
        const bool all_columns = (script_flags & SCRIPT_INSERT_ALL_COLUMNS) != 0;
        auto included = [&](int row) {
            return all_columns || (data_set.GetIntOrZero(row, COLDESC_FLAGS) & kGeneratedColumnFlags) == 0;
        };
        AppendKeyword(out, u"INSERT INTO ");
        out += name;
        out += list_layout ? u"\n\t(\n\t" : u" (";
        bool first = true;
        for (int row = 0; row < rows; ++row) {
            if (!included(row)) {
                continue;
            }
            if (!first) {
                out += GetListSeparator(layout_flags, u", ");
            }
            first = false;
            out += quoted_name(row);
        }
        out += list_layout ? u"\n\t)" : u")";
        AppendKeyword(out, u"\nVALUES");
        out += list_layout ? u"\n\t(\n\t" : u" (";
        if (!parameters) {
            out += u'^'; // where the editor puts the caret
        }
        first = true;
        for (int row = 0; row < rows; ++row) {
            if (!included(row)) {
                continue;
            }
            if (!first) {
                out += GetListSeparator(layout_flags, u", ");
            }
            first = false;
            if (!parameters) {
                out += variable(row);
                continue;
            }
            const std::int32_t column_flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
            out += u'<';
            AppendInt(out, column_flags);
            out += u'|';
            out += TemplateParameterLabel(quoted_name(row).View());
            out += u',';
            out += TextOrEmpty(data_set.GetText(row, COLDESC_DDL_TYPE));
            out += u',';
            if ((column_flags & COLUMN_FLAG_UNIQUEIDENTIFIER) != 0) {
                out += u"NEWID()";
            }
            out += u'>';
        }
        if (list_layout) {
            out += u"\n\t";
        }
        // The line feed keeps a following template off this line.
        out += u")\n";
    }

    if ((script_flags & SCRIPT_UPDATE) != 0) {
        AppendKeyword(out, u"UPDATE ");
        out += name;
        AppendKeyword(out, u"\nSET ");
        for (int row = 0; row < rows; ++row) {
            if (row > 0) {
                out += GetListSeparator(layout_flags, u",\n\t");
            }
            out += quoted_name(row);
            out += u" = ";
            if (row == 0 && !parameters) {
                out += u'^';
            }
            out += variable(row);
        }
        out += u'\n';
    }
}

bool CSQLScriptor::BuildExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                   DWORD script_flags, DWORD layout_flags) {
    if (!RunCatalogOperation(command, object, data_set, OP_PROCEDURE_PARAMETERS, script_flags)) {
        return true;
    }
    const int rows = data_set.GetColumnCount() > COLDESC_DDL_TYPE ? data_set.GetRowCount() : 0;
    auto is_output = [&](int row) { return (data_set.GetIntOrZero(row, COLDESC_FLAGS) & COLUMN_FLAG_OUTPUT) != 0; };
    // A parameter's name is a variable's, "@" and all, as the catalog gives
    // it: bracketed, the server would read a name instead.
    auto quoted_name = [&](int row) {
        const char16_t* name = TextOrEmpty(data_set.GetText(row, COLDESC_NAME));
        return name[0] == u'@' ? CString(name) : QuoteIdentifier(name, u'\0');
    };
    const char16_t* line_end = GetDialectString(DIALECT_EXEC_LINE_END);
    const OBJECT_TYPE type = object.GetObjectType();
    const bool is_function = type == OBJ_FUNCTION;
    bool has_output = false;

    if (type == OBJ_PROCEDURE) {
        for (int row = 0; row < rows; ++row) {
            if (!is_output(row)) {
                continue;
            }
            has_output = true;
            AppendKeyword(out, u"DECLARE ");
            out += TextOrEmpty(data_set.GetText(row, COLDESC_DDL_TYPE));
            out += line_end;
        }
        AppendKeyword(out, u"EXECUTE ");
    } else {
        AppendFunctionSelect(out, object);
    }
    CString name;
    out += FormatQualifiedName(object, name, NAME_WITH_OWNER | NAME_QUOTED);
    out += u' ';
    if (is_function) {
        out += u'(';
    }
    for (int row = 0; row < rows; ++row) {
        if (row > 0) {
            out += GetListSeparator(layout_flags, u", ");
        }
        if (is_output(row)) {
            out += quoted_name(row);
            AppendKeyword(out, u" OUT");
            continue;
        }
        out += u'<';
        out += TemplateParameterLabel(quoted_name(row).View());
        out += u',';
        out += TextOrEmpty(data_set.GetText(row, COLDESC_TYPE));
        out += u",>";
    }
    if (is_function) {
        out += u')';
    }
    out += line_end;
    if (!has_output) {
        return true;
    }
    // One column per output value, named after its parameter.
    AppendKeyword(out, u"SELECT ");
    bool first = true;
    for (int row = 0; row < rows; ++row) {
        if (!is_output(row)) {
            continue;
        }
        if (!first) {
            out += u", ";
        }
        first = false;
        const char16_t* parameter = TextOrEmpty(data_set.GetText(row, COLDESC_NAME));
        out += u'"';
        out += parameter;
        out += u"\" = ";
        out += parameter;
    }
    out += line_end;
    return true;
}

void CSQLScriptor::BuildTableBody(const SDbObject& object, CString& out, SDBDataSet& data_set, DWORD script_flags,
                                  DWORD layout_flags) {
    AppendKeyword(out, u"CREATE ");
    if ((object.flags & kObjectFlagGlobalTemporary) != 0) {
        AppendKeyword(out, u"GLOBAL TEMPORARY ");
    }
    if ((object.flags & kObjectFlagExisting) != 0) {
        AppendKeyword(out, u"EXISTING ");
    }
    AppendKeyword(out, u"TABLE ");
    CString name;
    out += FormatQualifiedName(object, name, script_flags | NAME_QUOTED);
    out += u"\n\t(\n\t";

    const int rows = data_set.GetColumnCount() > COLDESC_DDL_TYPE ? data_set.GetRowCount() : 0;
    // The names as written, so the types line up also after quoted names.
    std::vector<CString> names;
    int width = 0;
    for (int row = 0; row < rows; ++row) {
        names.push_back(QuoteIdentifier(TextOrEmpty(data_set.GetText(row, COLDESC_NAME)), u'\0'));
        width = std::max(width, names.back().GetLength());
    }
    int counted = 0;
    for (int row = 0; row < rows; ++row) {
        const std::int32_t column_flags = data_set.GetIntOrZero(row, COLDESC_FLAGS);
        const bool inherited = (column_flags & COLUMN_FLAG_INHERITED) != 0;
        if (inherited) {
            // The comment takes a line of its own, so the column it names
            // stays out of the statement.
            if (counted > 0) {
                out += u"\n\t";
            }
        } else {
            if (counted > 0) {
                out += GetListSeparator(layout_flags, u",\n\t");
            } else if ((layout_flags & LAYOUT_COMMA_FIRST) != 0) {
                out += u"  ";
            }
            ++counted;
        }
        CString line = names[row];
        line += CString(u' ', std::max(1, width + 1 - names[row].GetLength()));
        if ((column_flags & COLUMN_FLAG_COMPUTED) == 0) {
            const char16_t* type = TextOrEmpty(data_set.GetText(row, COLDESC_DDL_TYPE));
            if ((column_flags & COLUMN_FLAG_USER_TYPE) != 0) {
                line += type;
            } else {
                AppendColumnType(line, type);
            }
        }
        line += TextOrEmpty(data_set.GetText(row, COLDESC_DDL_SUFFIX));
        if (!inherited) {
            out += line;
            continue;
        }
        // A line break in the name or its default would end the comment
        // and put the rest into the statement.
        line.Replace(u'\r', u' ');
        line.Replace(u'\n', u' ');
        out += u"-- inherited ";
        out += line;
        out += u"\n\t";
    }
}

// The list is read token by token with the dialect's lexer (strings keep
// their text); the tokens of one parameter, up to the comma or closing
// parenthesis at the list's own level, are collected first and then read as
// [IN | OUT | INOUT] [name] type [DEFAULT ...]. The type's tokens are joined
// with single blanks and its parentheses written as " (", ", " and ")".
void CSQLScriptor::ParseRoutineParameters(const char16_t* text, SDBDataSet& data_set) {
    if (data_set.GetColumnCount() < kColumnDescriptionColumns && data_set.GetRowCount() == 0) {
        data_set.Clear();
        AddColumnDescriptionLayout(data_set);
    }
    if (data_set.GetColumnCount() < kColumnDescriptionColumns || IsEmptyText(text)) {
        return;
    }
    CStringSource source(text);
    KSqlLexer lexer;
    lexer.Start(&source, this);
    auto next = [&lexer]() {
        int kind = lexer.NextToken(/*keep_string_text=*/true);
        while (kind == TK_COMMENT) {
            kind = lexer.NextToken(/*keep_string_text=*/true);
        }
        return kind;
    };
    auto operator_of = [&lexer]() -> char16_t {
        for (const char16_t op : {u'(', u')', u','}) {
            if (lexer.IsOperator(op)) {
                return op;
            }
        }
        return 0;
    };

    int kind = next();
    while (kind != TK_END && !lexer.IsOperator(u'(')) {
        kind = next();
    }
    if (kind == TK_END) {
        return;
    }
    kind = next();
    std::vector<SParamToken> tokens;
    while (kind != TK_END) {
        tokens.clear();
        int depth = 0;
        while (kind != TK_END) {
            const char16_t op = operator_of();
            if (depth == 0 && (op == u',' || op == u')')) {
                break;
            }
            depth += op == u'(' ? 1 : op == u')' ? -1 : 0;
            tokens.push_back(SParamToken{op, CString(lexer.GetTokenText().GetText())});
            kind = next();
        }
        const bool list_ends = kind == TK_END || lexer.IsOperator(u')');
        if (!tokens.empty()) {
            AddParameterRow(tokens, data_set);
        }
        if (list_ends) {
            break;
        }
        kind = next();
    }
}
