#include "dialects/db2/dialect_db2.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/date_styles.h"
#include "dialects/splitter_support.h"
#include "dialects/sql_lexer.h"
#include "dialects/text_source.h"
#include "foundation/exception.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// The statement delimiter starts as ";" and a "--#SET" line changes it.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TEXT_PLAN | CAP_AUTOCOMMIT | CAP_GRAPHICAL_PLAN | CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_REM,
    // The server folds a bare name to upper case.
    .QuotingRule = QUOTE_MIXED_CASE | QUOTE_LOWER_CASE | QUOTE_NON_ASCII,
    .VariablePrefix = u"l_",
    .BatchSeparator = EBatchSeparator::ScriptDelimiter,
    .Keywords = DB2_KEYWORD_TABLE,
    .Texts =
        {
            .DatabaseFolder = u"Schemas",
            .RoutineSeparator = u"(",
            .StatementEnd = u";\n",
            .PartEnd = u";\n\n",
            .ExecLineEnd = u"\n",
        },
    .StringQuote = u"'",
    // Tables, views, keys, foreign keys, indexes, checks, sequences,
    // procedures, functions, triggers, synonyms, user types and aliases.
    .SupportedObjectTypes = 0x119CFE,
    .Operations = DB2_OPERATIONS,
    .CatalogTemplate = kDB2CatalogTemplate,
    .ServerInfoItems = DB2_SERVER_INFO_ITEMS,
};

// The version levels (the columns of DB2_OPERATIONS).
constexpr std::int32_t kLevelZosOld = 0;  // z/OS up to 8
constexpr std::int32_t kLevelZos = 1;     // z/OS 9 and 10
constexpr std::int32_t kLevelISeries = 2; // iSeries
constexpr std::int32_t kLevelLuw7 = 3;
constexpr std::int32_t kLevelLuw8 = 4; // and any LUW release the banner does not name
constexpr std::int32_t kLevelLuw9 = 5; // 9 and 10, with the minor release in VersionSubLevel

constexpr const char16_t* kCurrentSchemaQuery = u"SELECT CURRENT SCHEMA FROM SYSIBM.SYSDUMMY1";
// Execute flags of the session statements: closed at once, quiet.
constexpr int kSessionStatement = DBEXEC_CLOSE | DBEXEC_QUIET;
constexpr DWORD kPlanModes = EXEC_TEXT_PLAN | EXEC_GRAPHICAL_PLAN;
constexpr const char16_t* kQueryNumberPlaceholder = u"<:QUERYNO:>";
// The first word of the statement a VAR line of a run becomes; no statement
// of the server's begins so.
constexpr std::u16string_view kVariableLineWord = u"VAR ";

bool Holds(const CString& text, const char16_t* part) {
    return text.Find(part) >= 0;
}

// A query number of EXPLAIN that two runs a millisecond apart do not share:
// the tick count, kept positive and within the server's INTEGER.
std::int32_t NextQueryNumber() {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return static_cast<std::int32_t>(
        std::llabs(static_cast<long long>(ticks % std::numeric_limits<std::int32_t>::max())));
}

// The statement may move the session to another schema: SET SCHEMA, SET
// CURRENT SCHEMA, SET CURRENT_SCHEMA or SET CURRENT SQLID (z/OS, where the
// SQL id is the default schema), comments before it passed over.
bool MaySetSchema(const char16_t* statement) {
    KSqlLexer lexer;
    CStringSource source(statement);
    lexer.Start(&source, nullptr);
    const auto next_word = [&lexer]() {
        int kind = TK_COMMENT;
        while (kind == TK_COMMENT) {
            kind = lexer.NextToken(/*keep_string_text=*/false);
        }
        return CString(lexer.GetTokenText().GetText());
    };
    if (!EqualsNoCaseView(next_word().View(), u"SET")) {
        return false;
    }
    CString word = next_word();
    if (EqualsNoCaseView(word.View(), u"CURRENT")) {
        word = next_word();
        return EqualsNoCaseView(word.View(), u"SCHEMA") || EqualsNoCaseView(word.View(), u"SQLID");
    }
    return EqualsNoCaseView(word.View(), u"SCHEMA") || EqualsNoCaseView(word.View(), u"CURRENT_SCHEMA");
}

constexpr char16_t kFirstNonAsciiUnit = 0x80;

// After a VAR word: the line goes on with a name, as DeclareBindVariable
// reads one (a word, "?" and all), not with a literal or the line's end.
bool VariableLineHasName(const char16_t* rest) {
    if (rest == nullptr) {
        return false;
    }
    while (*rest == u' ' || *rest == u'\t') {
        ++rest;
    }
    const char16_t ch = *rest;
    return IsAlphaNumericChar(ch) || ch == u'?' || ch == u'_' || ch == u'$' || ch == u'#' || ch == u'@' ||
           ch >= kFirstNonAsciiUnit;
}

// The text after `prefix` at `text` when the text begins with it (ignoring
// case) and a blank or the end of the line follows; null otherwise.
const char16_t* AfterWord(const char16_t* text, std::u16string_view prefix) {
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (text[index] == u'\0' || ToUpperChar(text[index]) != prefix[index]) {
            return nullptr;
        }
    }
    const char16_t next = text[prefix.size()];
    return (next == u'\0' || IsWhiteSpace(next)) ? text + prefix.size() : nullptr;
}

const char16_t* SkipLineBlanks(const char16_t* text) {
    while (*text == u' ' || *text == u'\t') {
        ++text;
    }
    return text;
}

} // namespace

CDB2ServerScriptor::CDB2ServerScriptor() : CCatalogScriptor(kTraits) {
}

// ---- Session ------------------------------------------------------------------------------------------------

void CDB2ServerScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* /*plan_table*/) {
    if (options >= 0) {
        ExecFlags = static_cast<DWORD>(options);
    } else if ((static_cast<DWORD>(options) & EXEC_AUTOCOMMIT) != 0) {
        ExecFlags ^= EXEC_AUTOCOMMIT;
    }
    if (command != nullptr) {
        command->Control(DBCTL_TRANSACTION_MODE, static_cast<int>(ExecFlags), nullptr, nullptr, nullptr);
    }
}

// The schema of a session is the login's database, else the user's own
// schema, in capitals as the server folds an unquoted name.
bool CDB2ServerScriptor::DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                                             std::int32_t& /*session_id*/) {
    CString schema(!IsEmptyText(database) ? database : TextOrEmpty(user));
    schema.MakeUpper();
    CurrentDatabase.Assign(schema.GetString());
    CurrentSchemaSupported = true;
    m_schema_unknown = false;
    VersionSubLevel = 0;
    VersionLevel = kLevelLuw8;
    if (command == nullptr) {
        return true;
    }
    const CString banner(TextOrEmpty(command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr)));
    LogServerBanner(banner);
    switch (command->GetDbmsType()) {
    case DBMS_DB2_ZOS:
        VersionLevel = Holds(banner, u"V09.") || Holds(banner, u"V10.") ? kLevelZos : kLevelZosOld;
        break;
    case DBMS_DB2_ISERIES:
        VersionLevel = kLevelISeries;
        break;
    default:
        if (Holds(banner, u"V07.")) {
            VersionLevel = kLevelLuw7;
        } else if (Holds(banner, u"V09.") || Holds(banner, u"V10.")) {
            VersionLevel = kLevelLuw9;
            if (Holds(banner, u"V09.05.")) {
                VersionSubLevel = 5;
            } else if (Holds(banner, u"V09.07.") || Holds(banner, u"V10.")) {
                VersionSubLevel = 7;
            }
        }
        break;
    }
    // CURRENT SCHEMA came to z/OS with release 8: release 7 is asked
    // whether it knows it, and a refusal or an error means it does not.
    if (command->GetDbmsType() == DBMS_DB2_ZOS && Holds(banner, u"V07.")) {
        CurrentSchemaSupported = false;
        try {
            CurrentSchemaSupported = command->Execute(kCurrentSchemaQuery, DBEXEC_QUIET);
            command->CloseCursor();
        } catch (const DBException&) {
            CurrentSchemaSupported = false;
        }
    }
    // A server that refuses the schema leaves the session in the login's.
    try {
        SetCurrentDatabase(command, schema);
    } catch (const DBException&) {
    }
    return true;
}

// The plan is EXPLAIN under a query number of its own, then the query of
// that number's plan rows; the statement itself never runs.
bool CDB2ServerScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    // A VAR line of the script defines its parameter now, after the
    // statements before it ran; nothing reaches the server.
    if (RunVariableLine(command, statement)) {
        command->CloseCursor();
        return true;
    }
    if ((ExecFlags & kPlanModes) == 0) {
        if (MaySetSchema(statement)) {
            m_schema_unknown = true;
        }
        return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
    }
    CString number;
    AppendInt(number, FixedQueryNumber != 0 ? FixedQueryNumber : NextQueryNumber());
    PartText = u"EXPLAIN ALL SET QUERYNO = ";
    PartText += number;
    PartText += u" FOR ";
    PartText += statement;
    if (!command->Execute(PartText, 0)) {
        return false;
    }
    command->CloseCursor();
    const char16_t* plan_query = GetOperationQuery(OP_DB2_PLAN);
    if (IsEmptyText(plan_query)) {
        // iSeries keeps no plan table a query could read: the explain ran,
        // and says so.
        command->AddMessage(u"This server keeps no plan rows to show; the statement was explained only.", nullptr, 0,
                            0);
        return true;
    }
    PartText = plan_query;
    ReplacePlaceholder(PartText, kQueryNumberPlaceholder, number);
    if ((ExecFlags & EXEC_GRAPHICAL_PLAN) != 0) {
        command->resultKind = RESULT_KIND_XML_PLAN;
    }
    const bool done = command->Execute(PartText, 0);
    if (done) {
        command->messages.clear();
    }
    return done;
}

void CDB2ServerScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CDB2ServerScriptor::ResetSession(CDbCommand* /*command*/) {
}

// The name goes as a string constant, which the server takes as it is
// written: a schema of mixed case or with an apostrophe in its name is the
// one meant, and no text of the name can end the statement early.
bool CDB2ServerScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    // No schema is named by an empty name: the session stays where it is.
    if (IsEmptyText(name)) {
        return true;
    }
    if (command != nullptr && CurrentSchemaSupported) {
        CString statement(u"SET CURRENT SCHEMA = '");
        CString value(TextOrEmpty(name));
        value.Replace(u"'", u"''");
        statement += value;
        statement += u'\'';
        if (!command->Execute(statement, kSessionStatement)) {
            command->CloseCursor();
            return false;
        }
    }
    CurrentDatabase.Assign(TextOrEmpty(name));
    m_schema_unknown = false;
    return true;
}

const char16_t* CDB2ServerScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr || !CurrentSchemaSupported || !m_schema_unknown) {
        return CurrentDatabase.GetText();
    }
    m_schema_unknown = false;
    try {
        if (command->Execute(kCurrentSchemaQuery, DBEXEC_QUIET)) {
            if (command->FetchRow(/*trim=*/false)) {
                PartText = catalog_values::Text(*command, 1);
                PartText.TrimRight();
                CurrentDatabase.Assign(PartText.GetString());
            }
            command->CloseCursor();
        }
    } catch (const DBException&) {
    }
    return CurrentDatabase.GetText();
}

// ---- Names --------------------------------------------------------------------------------------------------

const char16_t* CDB2ServerScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    bool with_owner = false;
    if (!IsEmptyText(object.owner)) {
        // Schemas "APP" and "app" are two: the owner is left out only when
        // it is exactly the current one.
        with_owner = (flags & NAME_WITH_OWNER) != 0 || ((flags & NAME_OWNER_IF_OTHER) != 0 &&
                                                        CurrentDatabase.View() != std::u16string_view(object.owner));
    }
    return WriteQualifiedName(out, with_owner ? object.owner : nullptr, object.name, flags);
}

const char16_t* CDB2ServerScriptor::FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                                          bool /*as_timestamp*/) {
    out.Truncate(0);
    out.AppendChar(u'\'');
    if (value.HasDate() && value.HasTime()) {
        out.AppendDateTime(value, u"yyyy-MM-dd", u"HH:mm:ssf", kDateTimeAppend);
    } else {
        const SDateStyle& row = GetDateStyle(std::min(style, 13));
        out.AppendDateTime(value, GetDateFormatEntry(row.DateFormat).picture,
                           GetTimeFormatEntry(row.TimeFormat).picture, kDateTimeAppend | kDateTimeOmitZeroTime);
    }
    out.AppendChar(u'\'');
    return out.GetText();
}

DWORD CDB2ServerScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CDB2ServerScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return ch == u'#' || ch == u'$' || ch == u'@' || (ch == u'_' && !first_position);
}

bool CDB2ServerScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_FOR || keyword_kind == TK_KW_WHILE ||
           keyword_kind == TK_KW_LOOP || keyword_kind == TK_KW_REPEAT;
}

bool CDB2ServerScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    if (scope != nullptr) {
        return !IsEmptyText(scope->owner) && EqualsNoCase(scope->owner, TextOrEmpty(object.owner));
    }
    if ((flags & (0x1 | 0x4)) != 0 && EqualsNoCase(TextOrEmpty(object.owner), CurrentDatabase.GetText())) {
        return true;
    }
    return object.GetObjectType() == OBJ_OWNER_ENTRY;
}

// ---- Statement splitting ------------------------------------------------------------------------------------

bool CDB2ServerScriptor::IsBatchSeparator(const char16_t* token_text) {
    return EqualsNoCase(token_text, StatementDelimiter.GetText());
}

// "--#SET DELIMITER x" (the form of this dialect) and "--#SET TERMINATOR x"
// (the form of the server's command-line processor) change the delimiter of
// the statements that follow, while a script is split for running.
void CDB2ServerScriptor::CollectVariable(const char16_t* text) {
    if (!VariablesEnabled || text == nullptr) {
        return;
    }
    const char16_t* setting = AfterWord(text, u"--#SET");
    if (setting != nullptr) {
        setting = SkipLineBlanks(setting);
        const char16_t* value = AfterWord(setting, u"DELIMITER");
        if (value == nullptr) {
            value = AfterWord(setting, u"TERMINATOR");
        }
        if (value != nullptr) {
            value = SkipLineBlanks(value);
            int length = 0;
            while (value[length] != u'\0' && value[length] != u'\n') {
                ++length;
            }
            while (length > 0 && IsWhiteSpace(value[length - 1])) {
                --length;
            }
            if (length > 0) {
                StatementDelimiter.Assign(std::u16string_view(value, static_cast<std::size_t>(length)));
            }
        }
    }
    CSQLScriptor::CollectVariable(text);
}

bool CDB2ServerScriptor::OnWord(const char16_t* token_text) {
    return MarkQuestionParameter(ParameterCommand, token_text);
}

std::vector<CString> CDB2ServerScriptor::FindUndefinedParameters(CDbCommand* command, const CString& statement) {
    std::vector<CString> names;
    if (command == nullptr || statement.Find(u'?') < 0 || statement.View().starts_with(kVariableLineWord)) {
        return names;
    }
    // Read outside a split (VariablesEnabled is off), so the words mark
    // nothing and "--#SET" comments change no delimiter.
    CStringSource source(statement.GetString());
    KSqlLexer lexer;
    lexer.Start(&source, this);
    for (int kind = lexer.NextToken(/*keep_string_text=*/false); kind != TK_END;
         kind = lexer.NextToken(/*keep_string_text=*/false)) {
        const char16_t* word = lexer.GetTokenText().GetText();
        if (kind != TK_WORD || word[0] != u'?' || word[1] == u'\0' || word[2] == u'\0') {
            continue;
        }
        const CString name(word);
        const bool listed = std::any_of(names.begin(), names.end(),
                                        [&name](const CString& known) { return known.CompareNoCase(name) == 0; });
        const bool declared = std::any_of(m_declared_names.begin(), m_declared_names.end(),
                                          [&name](const CString& known) { return known.CompareNoCase(name) == 0; });
        if (name.Find(u'$', 1) < 0 && !listed && !declared && !command->HasParameter(name.GetString())) {
            names.push_back(name);
        }
    }
    return names;
}

void CDB2ServerScriptor::DefineTextParameter(CDbCommand* command, const CString& name, const CString& value) {
    if (command == nullptr) {
        return;
    }
    // The definition reads the text between the outer quotes as it stands:
    // an apostrophe inside needs no doubling.
    CString definition(u"'");
    definition += value;
    definition += u"' VARCHAR";
    command->FindParameter(name.GetString(), definition.GetString());
    command->SetParameter(name.GetString());
}

CString CDB2ServerScriptor::GetSplitState() {
    return CString(StatementDelimiter.GetText());
}

void CDB2ServerScriptor::SetSplitState(const CString& state) {
    StatementDelimiter.Assign(state.View());
}

bool CDB2ServerScriptor::GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement,
                                          KRemainingScript& remaining, bool enable_variables) {
    const KCommandScope parameters(ParameterCommand, command);
    const bool taken = SplitNextStatement(source, statement, remaining, enable_variables);
    // A delimiter holds for the rest of one script only.
    if (source != nullptr || remaining.IsBlank()) {
        StatementDelimiter.Assign(u";");
    }
    return taken;
}

// Inside strings and comments a delimiter such as "@" is text; a statement
// glued to it ("END@") still ends there.
int CDB2ServerScriptor::ScanStatement() {
    m_saw_procedure = false;
    m_at_variable_line = false;
    const int kind = Lexer.ScanDelimitedStatement(StatementDelimiter.GetText(), /*skip_quotes=*/true,
                                                  /*stop_at_var=*/true, m_saw_procedure);
    // A line without a name is left to the splitter, which refuses it and
    // takes it off the script.
    if ((kind == TK_VAR || kind == TK_VARIABLE) && VariablesEnabled && ParameterCommand != nullptr &&
        VariableLineHasName(Lexer.GetSource()->GetCurrentText())) {
        m_at_variable_line = true;
        return TK_SCRIPT_COMMAND;
    }
    return kind;
}

void CDB2ServerScriptor::DeclareBindVariable() {
    // The name is a definition, not a use: it must not reach OnWord.
    Lexer.SetHandler(nullptr);
    ITextSource* source = Lexer.GetSource();
    int kind = TK_END;
    if (Lexer.SkipBlanks(/*stop_at_line_feed=*/true) && source->Peek() != u'\n') {
        // The token is named in the message, a quoted one too.
        kind = Lexer.NextToken(/*keep_string_text=*/true);
    }
    if (kind != TK_WORD) {
        throw KException(CString(u"Expected Variable name: ") + Lexer.GetTokenText().GetText());
    }
    CString name(Lexer.GetTokenText().GetText());
    if (name[0] != u'?') {
        name.Insert(0, u'?');
    }
    const char16_t* rest = source->GetCurrentText();
    int length = 0;
    while (rest[length] != u'\0' && rest[length] != u'\n') {
        ++length;
    }
    CString specification(rest, length);
    specification.Trim();
    Lexer.SkipLine();
    if (ParameterCommand == nullptr) {
        return;
    }
    m_declaration = kVariableLineWord;
    m_declaration += name;
    m_declaration += u' ';
    m_declaration += specification;
    const bool known = std::any_of(m_declared_names.begin(), m_declared_names.end(),
                                   [&name](const CString& declared) { return declared.CompareNoCase(name) == 0; });
    if (!known) {
        m_declared_names.push_back(name);
    }
}

bool CDB2ServerScriptor::RunScriptCommand(CString& statement) {
    if (!m_at_variable_line) {
        return CCatalogScriptor::RunScriptCommand(statement);
    }
    m_at_variable_line = false;
    DeclareBindVariable();
    statement = std::move(m_declaration);
    m_declaration.Empty();
    return true;
}

bool CDB2ServerScriptor::RunVariableLine(CDbCommand* command, const char16_t* statement) {
    const std::u16string_view text(TextOrEmpty(statement));
    if (!text.starts_with(kVariableLineWord)) {
        return false;
    }
    const std::u16string_view rest = text.substr(std::u16string_view(kVariableLineWord).size());
    const std::size_t blank = rest.find(u' ');
    const CString name(rest.substr(0, blank));
    const CString specification(blank == std::u16string_view::npos ? std::u16string_view() : rest.substr(blank + 1));
    if (command != nullptr) {
        command->FindParameter(name.GetString(), specification.GetString());
    }
    return true;
}
