#include "dialects/oracle/dialect_oracle.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/password_change_prompt.h"
#include "dialects/catalog/catalog_values.h"
#include "dialects/catalog_operations.h"
#include "dialects/date_styles.h"
#include "dialects/splitter_support.h"
#include "foundation/exception.h"
#include "foundation/string_functions.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// A SET line that is SQL: SET TRANSACTION, SET ROLE, SET CONSTRAINT[S].
bool IsSqlSetLine(const char16_t* rest) {
    while (*rest == u' ' || *rest == u'\t') {
        ++rest;
    }
    int length = 0;
    while (IsAlphaChar(rest[length])) {
        ++length;
    }
    const std::u16string_view word(rest, static_cast<std::size_t>(length));
    return EqualsNoCaseView(word, u"TRANSACTION") || EqualsNoCaseView(word, u"ROLE") ||
           EqualsNoCaseView(word, u"CONSTRAINT") || EqualsNoCaseView(word, u"CONSTRAINTS");
}

constexpr const char16_t* kMissingNameText = u"Expected Variable name: ";
constexpr const char16_t* kMissingTypeText = u"Missing Variable type: [NUMBER | VARCHAR2 | REFCURSOR | CLOB] ";

} // namespace

const SKeywordInfo ORACLE_SCRIPT_COMMAND_TABLE[] = {
    Keyword(u"ACC", KW_SCRIPT_COMMAND, nullptr),       Keyword(u"ACCEPT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"APPEND", KW_SCRIPT_COMMAND, nullptr),    Keyword(u"ARCHIVE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"ATTRIBUTE", KW_SCRIPT_COMMAND, nullptr), Keyword(u"BRE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"BREAK", KW_SCRIPT_COMMAND, nullptr),     Keyword(u"BTI", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"BTITLE", KW_SCRIPT_COMMAND, nullptr),    Keyword(u"CHANGE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"CL", KW_SCRIPT_COMMAND, nullptr),        Keyword(u"CLEAR", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"COL", KW_SCRIPT_COMMAND, nullptr),       Keyword(u"COLUMN", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"COMP", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"COMPUTE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"CONN", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"CONNECT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"COPY", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"DEF", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"DEFINE", KW_SCRIPT_COMMAND, nullptr),    Keyword(u"DEL", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"DESC", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"DESCRIBE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"DISC", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"DISCONNECT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"ED", KW_SCRIPT_COMMAND, nullptr),        Keyword(u"EDIT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"EXEC", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"EXECUTE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"GET", KW_SCRIPT_COMMAND, nullptr),       Keyword(u"HELP", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"HOST", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"INPUT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"LIST", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"PASSWORD", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"PAUSE", KW_SCRIPT_COMMAND, nullptr),     Keyword(u"PRINT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"PROMPT", KW_SCRIPT_COMMAND, nullptr),    Keyword(u"QUIT", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"RECOVER", KW_SCRIPT_COMMAND, nullptr),   Keyword(u"REM", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"REPF", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"REPFOOTER", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"REPH", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"REPHEADER", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"REPORT", KW_SCRIPT_COMMAND, nullptr),    Keyword(u"RUN", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"SAVE", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"SET", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"SHOW", KW_SCRIPT_COMMAND, nullptr),      Keyword(u"SHUTDOWN", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"SPOOL", KW_SCRIPT_COMMAND, nullptr),     Keyword(u"START", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"STARTUP", KW_SCRIPT_COMMAND, nullptr),   Keyword(u"STORE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"TIMING", KW_SCRIPT_COMMAND, nullptr),    Keyword(u"TTITLE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"UNDEF", KW_SCRIPT_COMMAND, nullptr),     Keyword(u"UNDEFINE", KW_SCRIPT_COMMAND, nullptr),
    Keyword(u"WHENEVER", KW_SCRIPT_COMMAND, nullptr),  Keyword(u"XQUERY", KW_SCRIPT_COMMAND, nullptr),
};
const int ORACLE_SCRIPT_COMMAND_COUNT = static_cast<int>(std::size(ORACLE_SCRIPT_COMMAND_TABLE));

namespace {

// The explorer and script texts: schemas stand for databases, a routine's
// arguments follow its name in parentheses, PL/SQL locals begin "l_".
constexpr SScriptTexts kTexts{
    .DatabaseFolder = u"Schemas",
    .RoutineSeparator = u"(",
    .DefaultOwner = u"",
    .StatementEnd = u";\n",
    .PartEnd = u";\n\n",
    .ExecLineEnd = u"\n",
};

// SQL*Plus style references ("&name") and the common "$(name)"; a lone "/"
// ends a statement as ";" does; the SQL*Plus command words begin lines
// that are no SQL.
constexpr SDialectTraits kTraits{
    .Capabilities =
        CAP_TEXT_PLAN | CAP_AUTOCOMMIT | CAP_GRAPHICAL_PLAN | CAP_BULK_COPY | CAP_CHANGE_PASSWORD | CAP_TABLE_FUNCTIONS,
    .QuotingRule = QUOTE_MIXED_CASE | QUOTE_LOWER_CASE,
    .SubstOpen = u"&",
    .SubstClose = u"",
    .SubstOpen2 = u"$(",
    .SubstClose2 = u")",
    .VariablePrefix = u"l_",
    .BatchSeparator = EBatchSeparator::SemicolonOrSlash,
    .ScriptCommandTable =
        std::span<const SKeywordInfo>(ORACLE_SCRIPT_COMMAND_TABLE, std::size(ORACLE_SCRIPT_COMMAND_TABLE)),
    .Keywords = std::span<const SKeywordInfo>(ORACLE_KEYWORD_TABLE, kOracleKeywordCount),
    .Texts = kTexts,
    .StringQuote = u"'",
    .SupportedObjectTypes = 0x1FCFE,
    .Operations = ORACLE_OPERATIONS,
    .CatalogTemplate = kOracleCatalogTemplate,
    .ServerInfoItems = ORACLE_SERVER_INFO_ITEMS,
};

// ExecFlags bits of this dialect's connection options.
constexpr DWORD kExecServerOutput = 0x1000;    // DBMS_OUTPUT enabled, read after blocks
constexpr DWORD kExecMetadataScripts = 0x8000; // CREATE scripts from DBMS_METADATA
constexpr DWORD kExecDbaViews = 0x2000000;     // the DBA_ catalog views in place of ALL_
constexpr DWORD kPlanModes = EXEC_TEXT_PLAN | EXEC_GRAPHICAL_PLAN;

// Object flags the catalog sets and names are written from.
constexpr std::int32_t kPackagedRoutineFlag = 0x20;   // a routine of the package named by its parent
constexpr std::int32_t kPublicSynonymFlag = 0x100000; // owned by PUBLIC: named without an owner

// Version levels by the release number after "Release " in the banner.
// Every release from 12 on (18c, 19c, 21c, 23ai) has what level 4 reads:
// identity columns and DEFAULT ON NULL, which the older levels' column
// query leaves out of the scripts.
constexpr std::int32_t kDefaultLevel = 2;

std::int32_t ReleaseLevel(const CString& banner) {
    constexpr std::u16string_view kRelease = u"Release ";
    const std::u16string_view text = banner.View();
    const std::size_t at = text.find(kRelease);
    if (at == std::u16string_view::npos) {
        return kDefaultLevel;
    }
    std::size_t pos = at + kRelease.size();
    int major = 0;
    int digits = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9' && digits < 4) {
        major = major * 10 + (text[pos] - u'0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || pos >= text.size() || text[pos] != u'.') {
        return kDefaultLevel;
    }
    const char16_t minor = pos + 1 < text.size() ? text[pos + 1] : u'\0';
    if (major == 8) {
        return minor == u'0' ? 0 : minor == u'1' ? 1 : kDefaultLevel;
    }
    if (major == 11) {
        return 3;
    }
    return major >= 12 ? 4 : kDefaultLevel;
}

// The kind completion asks with for a name in the keyword table's functions:
// no cached routine stands for it.
constexpr int kFunctionKeywordKind = 0x20000;

constexpr const char16_t* kCurrentSchemaVariable = u"$(CURRENT_SCHEMA)";
constexpr const char16_t* kSkippedLineText = u"SQL*Plus command skipped: ";

// The columns of the two plan views, read from the plan table.
constexpr const char16_t* kGraphicalPlanColumns =
    u"SELECT ID, PARENT_ID, DEPTH, POSITION, OPERATION, COST, CPU_COST, IO_COST, CARDINALITY \"ROWS\", BYTES, "
    u"OPTIONS, OBJECT_TYPE, OBJECT_NAME, OPTIMIZER, SEARCH_COLUMNS, ACCESS_PREDICATES, FILTER_PREDICATES, TIME";
constexpr const char16_t* kTextPlanColumns =
    u"SELECT LPAD (' ', 2 * DEPTH) || OPERATION OPERATION, OBJECT_OWNER, OBJECT_NAME, OBJECT_TYPE, COST, CPU_COST, "
    u"IO_COST, CARDINALITY \"ROWS\", BYTES, TIME, OPTIONS, OPTIMIZER, SEARCH_COLUMNS, ACCESS_PREDICATES, "
    u"FILTER_PREDICATES, DEPTH";

// A statement id of EXPLAIN PLAN that two runs a millisecond apart do not
// share: the tick count, kept positive.
int NextPlanStatementId() {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return static_cast<int>(std::llabs(static_cast<long long>(ticks % std::numeric_limits<std::int32_t>::max())));
}

// The statement begins ALTER SESSION (which may switch the schema).
bool IsAlterSession(const char16_t* statement) {
    KSqlLexer lexer;
    CStringSource source(statement);
    lexer.Start(&source, nullptr);
    int kind = TK_COMMENT;
    while (kind == TK_COMMENT) {
        kind = lexer.NextToken(/*keep_string_text=*/false);
    }
    if (!EqualsNoCaseView(lexer.GetTokenText().View(), u"ALTER")) {
        return false;
    }
    do {
        kind = lexer.NextToken(/*keep_string_text=*/false);
    } while (kind == TK_COMMENT);
    return EqualsNoCaseView(lexer.GetTokenText().View(), u"SESSION");
}

// The text of the current line from `text` on, without its line feed or
// trailing blanks.
CString LineFrom(const char16_t* text) {
    int length = 0;
    while (text[length] != u'\0' && text[length] != u'\n') {
        ++length;
    }
    CString line(text, length);
    line.TrimRight();
    return line;
}

// The definition of a VARIABLE line from its type word on: the rest of the
// line without a "--" comment outside quotes or a closing ";".
CString VariableDefinition(const char16_t* text) {
    int length = 0;
    bool quoted = false;
    for (; text[length] != u'\0' && text[length] != u'\n'; ++length) {
        if (text[length] == u'\'') {
            quoted = !quoted;
        } else if (!quoted && text[length] == u'-' && text[length + 1] == u'-') {
            break;
        }
    }
    CString definition(text, length);
    definition.TrimRight();
    definition.TrimRight(u';');
    definition.TrimRight();
    return definition;
}

} // namespace

COracleScriptor::COracleScriptor() : CCatalogScriptor(kTraits) {
}

// ---- Session -----------------------------------------------------------------------------------------------

// The session's schema stands for the database: it starts as the login's
// database (or the user, whose schema a login opens), as the server folds
// an unquoted name.
bool COracleScriptor::DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                                          std::int32_t& /*session_id*/) {
    VersionLevel = kDefaultLevel;
    CString schema(!IsEmptyText(database) ? database : TextOrEmpty(user));
    schema.MakeUpper();
    CurrentDatabase.Assign(schema.GetString());
    if (command == nullptr) {
        return true;
    }
    const char16_t* answer = command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr);
    const CString banner(TextOrEmpty(answer));
    VersionLevel = ReleaseLevel(banner);
    LogServerBanner(banner);
    // None of these is needed to work: a server that refuses one leaves the
    // session as it is.
    try {
        HasDbaViews = command->Execute(u"SELECT * FROM SYS.DBA_OBJECTS WHERE 1 = 0", DBEXEC_CLOSE | DBEXEC_QUIET);
        if (!schema.IsEmpty()) {
            SetCurrentDatabase(command, schema);
        }
        command->Execute(u"BEGIN SYS.DBMS_APPLICATION_INFO.SET_MODULE ('Tarvon', NULL); END;",
                         DBEXEC_CLOSE | DBEXEC_QUIET);
    } catch (const DBException&) {
    }
    return true;
}

// A negative option word is a toggle request: only its auto-commit bit
// counts, and switches auto-commit over.
void COracleScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    if (options >= 0) {
        ExecFlags = static_cast<DWORD>(options);
    } else if ((static_cast<DWORD>(options) & EXEC_AUTOCOMMIT) != 0) {
        ExecFlags ^= EXEC_AUTOCOMMIT;
    }
    if (command != nullptr) {
        try {
            command->Execute((ExecFlags & kExecServerOutput) != 0 ? u"BEGIN\nSYS.DBMS_OUTPUT.ENABLE;\nEND;"
                                                                  : u"BEGIN\nSYS.DBMS_OUTPUT.DISABLE;\nEND;",
                             DBEXEC_CLOSE | DBEXEC_QUIET);
            command->Control(DBCTL_TRANSACTION_MODE, static_cast<int>(ExecFlags), nullptr, nullptr, nullptr);
            if ((ExecFlags & kExecMetadataScripts) != 0) {
                // Scripts come from DBMS_METADATA only where the package is
                // there to write them.
                ExecFlags &= ~kExecMetadataScripts;
                if (command->Execute(u"SELECT * FROM ALL_OBJECTS WHERE OBJECT_TYPE = 'PACKAGE' AND OBJECT_NAME = "
                                     u"'DBMS_METADATA'",
                                     DBEXEC_QUIET)) {
                    if (command->FetchRow(/*trim=*/true)) {
                        ExecFlags |= kExecMetadataScripts;
                    }
                    command->CloseCursor();
                }
            }
        } catch (const DBException&) {
        }
    }
    if ((ExecFlags & kExecDbaViews) != 0 && !HasDbaViews) {
        ExecFlags &= ~kExecDbaViews;
    }
    // "$(CURRENT_SCHEMA).PLAN_TABLE" leaves ".PLAN_TABLE": the schema is put
    // back in front of the dot when a plan is asked for, as the session's
    // schema may have changed by then.
    PlanTable = TextOrEmpty(plan_table);
    PlanTable.Replace(kCurrentSchemaVariable, u"");
}

// The name goes to the server quoted, exactly as written; Oracle names
// cannot hold a double quote, and one would end the quoted name and let the
// rest of it run as SQL, so such a name is refused.
bool COracleScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (IsEmptyText(name)) {
        return true;
    }
    if (std::u16string_view(name).find(u'"') != std::u16string_view::npos) {
        if (command != nullptr) {
            command->AddMessage(u"A schema name cannot hold a double quote: ", nullptr, 1, 0).text += name;
        }
        return false;
    }
    if (command != nullptr) {
        CString statement(u"ALTER SESSION SET current_schema = \"");
        statement += name;
        statement += u'"';
        if (!command->Execute(statement, DBEXEC_CLOSE | DBEXEC_QUIET)) {
            return false;
        }
    }
    CString schema(name);
    schema.MakeUpper();
    CurrentDatabase.Assign(schema.GetString());
    m_session_schema.Empty();
    m_schema_unknown = false;
    return true;
}

// The server is asked only when the schema may have changed behind the
// dialect's back (an ALTER SESSION the user ran): asking runs a query on the
// command, which would close a result still being read in blocks.
const char16_t* COracleScriptor::GetCurrentDatabase(CDbCommand* command) {
    if (command == nullptr || (!m_schema_unknown && !CurrentDatabase.IsEmpty())) {
        return !m_session_schema.IsEmpty() ? m_session_schema.GetString() : CurrentDatabase.GetText();
    }
    m_schema_unknown = false;
    m_session_schema.Empty();
    try {
        if (command->Execute(u"SELECT SYS_CONTEXT ('USERENV', 'SESSION_SCHEMA') FROM DUAL", DBEXEC_QUIET)) {
            while (command->FetchRow(/*trim=*/true)) {
                m_session_schema = catalog_values::Text(*command, 1);
            }
            command->CloseCursor();
        }
    } catch (const DBException&) {
    }
    return !m_session_schema.IsEmpty() ? m_session_schema.GetString() : CurrentDatabase.GetText();
}

void COracleScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void COracleScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool COracleScriptor::ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int /*reserved*/) {
    if (command == nullptr) {
        return false;
    }
    CString new_password;
    if (!PromptPasswordChange(*command, password, new_password, 0)) {
        return true;
    }
    if (command->Control(DBCTL_CHANGE_PASSWORD, 0, TextOrEmpty(user), password, new_password) == nullptr) {
        return false;
    }
    password = new_password;
    return true;
}

// ---- Statements and plans ----------------------------------------------------------------------------------

// The schema is quoted where it needs it: one switched to as "My Schema"
// is remembered as MY SCHEMA.
CString COracleScriptor::PlanTableName() {
    if (PlanTable.IsEmpty()) {
        return CString();
    }
    CString table;
    if (PlanTable[0] == u'.') {
        table = QuoteIdentifier(CurrentDatabase.View(), u'\0');
        ClearNameFault();
    }
    table += PlanTable;
    return table;
}

// A plan is EXPLAIN PLAN under a statement id of its own, then a query of
// that id's rows in the plan table; the statement itself never runs.
bool COracleScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    // The splitter's notes on the lines it passed over stand at the end of
    // the command's messages, which the run clears: they are taken out and
    // put before what the run says. Only the notes of this split are: what
    // else is there is a statement's before, which the run would clear.
    std::vector<SDbMessage> notes;
    std::vector<SDbMessage>& messages = command->messages;
    const std::size_t note_count = m_split_notes.size();
    if (note_count > 0 && messages.size() >= note_count) {
        const auto first = messages.end() - static_cast<std::ptrdiff_t>(note_count);
        bool ours = true;
        for (std::size_t index = 0; index < note_count && ours; ++index) {
            ours = first[static_cast<std::ptrdiff_t>(index)].text == m_split_notes[index];
        }
        if (ours) {
            notes.assign(std::make_move_iterator(first), std::make_move_iterator(messages.end()));
            messages.erase(first, messages.end());
        }
    }
    m_split_notes.clear();
    if (IsAlterSession(statement)) {
        m_schema_unknown = true;
    }
    const bool done = (ExecFlags & kPlanModes) != 0 ? ExplainStatement(command, statement)
                                                    : command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
    if (!notes.empty()) {
        command->messages.insert(command->messages.begin(), std::make_move_iterator(notes.begin()),
                                 std::make_move_iterator(notes.end()));
    }
    return done;
}

bool COracleScriptor::ExplainStatement(CDbCommand* command, const char16_t* statement) {
    CString id;
    id.Format(u"%d", FixedPlanStatementId != 0 ? FixedPlanStatementId : NextPlanStatementId());
    const CString table = PlanTableName();
    CString explain(u"EXPLAIN PLAN SET STATEMENT_ID = '");
    explain += id;
    explain += u'\'';
    if (!table.IsEmpty()) {
        explain += u" INTO ";
        explain += table;
    }
    explain += u" FOR ";
    explain += statement;
    // Not quiet: a plan the server refuses (no plan table, a statement it
    // cannot explain) says why.
    if (!command->Execute(explain, 0)) {
        return false;
    }
    command->CloseCursor();
    CString query;
    if ((ExecFlags & EXEC_GRAPHICAL_PLAN) != 0) {
        command->resultKind = RESULT_KIND_XML_PLAN;
        query = kGraphicalPlanColumns;
    } else {
        query = kTextPlanColumns;
    }
    query += u" FROM ";
    query += table.IsEmpty() ? CString(u"PLAN_TABLE") : table;
    query += u" WHERE STATEMENT_ID = '";
    query += id;
    query += u"' ORDER BY ID, DEPTH";
    return command->Execute(query, 0);
}

// ---- Splitting ---------------------------------------------------------------------------------------------

bool COracleScriptor::OnWord(const char16_t* token_text) {
    const bool bind_name = token_text[0] == u':' && (IsAlphaNumericChar(token_text[1]) || token_text[1] == u'_');
    if (VariablesEnabled && BindCommand != nullptr && bind_name) {
        BindCommand->SetParameter(token_text);
    }
    return true;
}

bool COracleScriptor::IsScriptCommand(const char16_t* token_text) {
    return CSQLScriptor::IsScriptCommand(token_text) ||
           (token_text != nullptr && EqualsNoCaseView(std::u16string_view(token_text), u"EXIT"));
}

bool COracleScriptor::GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement,
                                       KRemainingScript& remaining, bool enable_variables) {
    const KCommandScope binds(BindCommand, command);
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int COracleScriptor::ScanStatement() {
    const int kind = Lexer.ScanOracleStatement(m_statement_is_block);
    if (kind == TK_SCRIPT_COMMAND && EqualsNoCaseView(Lexer.GetTokenText().View(), u"SET") &&
        IsSqlSetLine(Lexer.GetSource()->GetCurrentText())) {
        // The statement starts at SET, where the scan stopped.
        Lexer.SetHandler(this);
        return Lexer.SkipToStatementEnd();
    }
    return kind;
}

// EXEC[UTE] is SQL*Plus shorthand for an anonymous block around one call;
// every other command word stands for a setting or action of SQL*Plus that
// has no meaning here: its line is passed over, and a run says so, so that
// a script that relied on it is not taken to have done it.
bool COracleScriptor::RunScriptCommand(CString& statement) {
    const std::u16string_view word = Lexer.GetTokenText().View();
    if (!EqualsNoCaseView(word, u"EXEC") && !EqualsNoCaseView(word, u"EXECUTE")) {
        const bool sqlplus_word =
            ClassifyName(word.data(), static_cast<int>(word.size())) != 0 || EqualsNoCaseView(word, u"EXIT");
        if (BindCommand != nullptr && sqlplus_word) {
            CString line(word.data(), static_cast<int>(word.size()));
            line += LineFrom(Lexer.GetSource()->GetCurrentText());
            SDbMessage& note = BindCommand->AddMessage(kSkippedLineText, nullptr, 0, 0);
            note.text += line;
            m_split_notes.push_back(note.text);
        }
        return CSQLScriptor::RunScriptCommand(statement);
    }
    const char16_t* rest = Lexer.GetSource()->GetCurrentText();
    int length = 0;
    while (rest[length] != u'\0' && rest[length] != u'\n') {
        ++length;
    }
    Lexer.ReadRestOfLine();
    // The line was read as text, not tokens: its ":name" binds and "&name"
    // references are reported as a statement's would be. A comment after
    // the call is left out, or it would hide the "; END;" put after it.
    const CString line(rest, length);
    KSqlLexer call_lexer;
    CStringSource call_source(line.GetString());
    call_lexer.Start(&call_source, this);
    int call_end = 0;
    for (int kind = call_lexer.NextToken(/*keep_string_text=*/false); kind != TK_END;
         kind = call_lexer.NextToken(/*keep_string_text=*/false)) {
        if (kind != TK_COMMENT) {
            call_end = call_source.GetPosition();
        }
    }
    CString call(rest, call_end);
    call.Trim();
    call.TrimRight(u';');
    call.TrimRight();
    if (call.IsEmpty()) {
        return false;
    }
    statement = u"BEGIN ";
    statement += call;
    statement += u"; END;";
    return true;
}

void COracleScriptor::DeclareBindVariable() {
    // The scanner has detached the handler: the name is a declaration, not a
    // use. Name and type must stand on the VAR line itself.
    ITextSource* source = Lexer.GetSource();
    const auto read_on_line = [&]() -> int {
        if (!Lexer.SkipBlanks(/*stop_at_line_feed=*/true) || source->Peek() == u'\n') {
            Lexer.GetTokenTextBuffer().Truncate(0);
            return TK_END;
        }
        return Lexer.NextToken(/*keep_string_text=*/false);
    };
    if (read_on_line() != TK_WORD) {
        throw KException(CString(kMissingNameText) + Lexer.GetTokenText().GetText());
    }
    CString name(Lexer.GetTokenText().GetText());
    if (name[0] != u':') {
        name.Insert(0, u':');
    }
    if (read_on_line() != TK_WORD) {
        throw KException(CString(kMissingTypeText) + Lexer.GetTokenText().GetText());
    }
    // The type is the rest of the line from its word on: "VARCHAR2(30)"
    // keeps its length, which the back end sizes the variable by.
    const CString type = VariableDefinition(source->GetTokenText());
    Lexer.SkipLine();
    if (BindCommand != nullptr) {
        BindCommand->FindParameter(name.GetString(), type.GetString());
    }
}

void COracleScriptor::FinishStatement(CString& statement, int end_kind) {
    if (m_statement_is_block && end_kind == TK_SEMICOLON) {
        statement += u';';
    }
}

// ---- Names and literals ------------------------------------------------------------------------------------

const char16_t* COracleScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    const bool quoted = (flags & NAME_QUOTED) != 0;
    out.Empty();
    const auto append = [&](const char16_t* part) {
        out += quoted ? QuoteIdentifier(TextOrEmpty(part), u'\0') : CString(TextOrEmpty(part));
    };
    const bool public_synonym = (object.flags & kPublicSynonymFlag) != 0;
    if (!IsEmptyText(object.owner) && !public_synonym &&
        ((flags & NAME_WITH_OWNER) != 0 ||
         ((flags & NAME_OWNER_IF_OTHER) != 0 && !EqualsNoCase(object.owner, CurrentDatabase.GetText())))) {
        append(object.owner);
        out += u'.';
    }
    if ((object.flags & kPackagedRoutineFlag) != 0 && !IsEmptyText(object.parent)) {
        append(object.parent);
        out += u'.';
    }
    append(object.name);
    return out.GetString();
}

// to_date and to_timestamp with the style's own mask, so the literal reads
// the same whatever the session's NLS date format.
void COracleScriptor::AppendSpecialDoubleLiteral(CString& out, double value) {
    if (value == 0.0) {
        CSQLScriptor::AppendSpecialDoubleLiteral(out, value);
        return;
    }
    out += std::isnan(value) ? u"BINARY_DOUBLE_NAN"
           : value < 0       ? u"-BINARY_DOUBLE_INFINITY"
                             : u"BINARY_DOUBLE_INFINITY";
}

const char16_t* COracleScriptor::FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                                       bool as_timestamp) {
    const SDateStyle& row = GetDateStyle(style);
    const char16_t* date_picture = GetDateFormatEntry(row.DateFormat).picture;
    out.Truncate(0);
    if (as_timestamp) {
        out.Append(u"to_timestamp ('");
        out.AppendDateTime(value, date_picture, u"HH:mm:ssf", kDateTimeAppend);
        out.Append(u"', '");
        out.Append(row.DateMask);
        out.Append(u" HH24:MI:SS.FF')");
        return out.GetText();
    }
    const bool has_date = value.HasDate();
    const bool has_time = !has_date || value.HasTime();
    out.Append(u"to_date ('");
    out.AppendDateTime(value, has_date ? date_picture : nullptr,
                       has_time ? GetTimeFormatEntry(row.TimeFormat).picture : nullptr,
                       kDateTimeAppend | kDateTimeOmitZeroTime);
    out.Append(u"', '");
    if (has_date) {
        out.Append(row.DateMask);
    }
    if (has_date && has_time) {
        out.AppendChar(u' ');
    }
    if (has_time) {
        out.Append(row.TimeMask);
    }
    out.Append(u"')");
    return out.GetText();
}

DWORD COracleScriptor::ClassifyName(const char16_t* text, int length) {
    if (text == nullptr || length <= 0) {
        return 0;
    }
    const SKeywordInfo* command = FindKeywordInTable(
        std::span<const SKeywordInfo>(ORACLE_SCRIPT_COMMAND_TABLE, std::size(ORACLE_SCRIPT_COMMAND_TABLE)),
        std::u16string_view(text, static_cast<std::size_t>(length)));
    return command != nullptr ? command->Flags : 0;
}

bool COracleScriptor::IsIdentifierChar(char16_t ch, bool first_position) {
    return !first_position && (ch == u'#' || ch == u'$' || ch == u'_');
}

bool COracleScriptor::IsCompoundBlockKeyword(int keyword_kind) {
    return keyword_kind == TK_KW_IF || keyword_kind == TK_KW_LOOP;
}

// A routine after FROM or SELECT is a function (or one of a package's); a
// CALL names no cached kind.
DWORD COracleScriptor::RoutineKindToObjectType(int keyword_kind) {
    if (keyword_kind == TK_KW_FROM || keyword_kind == TK_KW_SELECT) {
        return OBJ_FUNCTION | OBJ_PACKAGE;
    }
    if (keyword_kind == TK_KW_CALL || keyword_kind == kFunctionKeywordKind) {
        return 0;
    }
    return OBJ_PROCEDURE | OBJ_FUNCTION | OBJ_PACKAGE;
}
