#include "dialects/oracle/dialect_oracle.h"

#include <iterator>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/splitter_support.h"
#include "foundation/exception.h"
#include "foundation/log.h"
#include "foundation/string_functions.h"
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
    .BatchSeparator = EBatchSeparator::SemicolonOrSlash,
    .ScriptCommandTable =
        std::span<const SKeywordInfo>(ORACLE_SCRIPT_COMMAND_TABLE, std::size(ORACLE_SCRIPT_COMMAND_TABLE)),
    .Keywords = std::span<const SKeywordInfo>(ORACLE_KEYWORD_TABLE, kOracleKeywordCount),
    .SupportedObjectTypes = 0x1FCFE,
    .Operations = ORACLE_OPERATIONS,
    .CatalogTemplate = kOracleCatalogTemplate,
    .ServerInfoItems = ORACLE_SERVER_INFO_ITEMS,
};

} // namespace

COracleScriptor::COracleScriptor() : CCatalogScriptor(kTraits) {
}

bool COracleScriptor::DetectServerVersion(CDbCommand* command, const char16_t* /*server*/, const char16_t* /*user*/,
                                          std::int32_t& /*session_id*/) {
    VersionLevel = 0;
    if (command != nullptr) {
        const char16_t* banner = command->Control(DBCTL_SERVER_VERSION, 0, nullptr, nullptr, nullptr);
        if (banner != nullptr) {
            KLog(kLogInformation) << banner;
        }
    }
    return true;
}

bool COracleScriptor::ExecuteStatement(CDbCommand* command, SDBDataSet& /*data_set*/, const char16_t* statement) {
    if (command == nullptr) {
        return false;
    }
    // A plan or parse-only run must not run the statement itself: with no
    // plan form yet, it is refused.
    if ((ExecFlags & (EXEC_PLAN_MODES | EXEC_PARSE_ONLY)) != 0) {
        command->AddMessage(u"Execution plans and parse-only runs are not supported for Oracle yet", u"", 1, 0);
        return false;
    }
    return command->Execute(statement, DBEXEC_KEEP_ON_ERROR);
}

void COracleScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    CCatalogScriptor::InitSession(command, options, plan_table);
    if (command != nullptr) {
        command->Control(DBCTL_TRANSACTION_MODE, options, nullptr, nullptr, nullptr);
    }
}

bool COracleScriptor::OnWord(const char16_t* token_text) {
    const bool bind_name = token_text[0] == u':' && (IsAlphaNumericChar(token_text[1]) || token_text[1] == u'_');
    if (VariablesEnabled && BindCommand != nullptr && bind_name) {
        BindCommand->SetParameter(token_text);
    }
    return true;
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
// has no meaning here, and its line is passed over.
bool COracleScriptor::RunScriptCommand(CString& statement) {
    const std::u16string_view word = Lexer.GetTokenText().View();
    if (!EqualsNoCaseView(word, u"EXEC") && !EqualsNoCaseView(word, u"EXECUTE")) {
        return CSQLScriptor::RunScriptCommand(statement);
    }
    const char16_t* rest = Lexer.GetSource()->GetCurrentText();
    int length = 0;
    while (rest[length] != u'\0' && rest[length] != u'\n') {
        ++length;
    }
    Lexer.ReadRestOfLine();
    CString call(rest, length);
    call.Trim();
    call.TrimRight(u';');
    call.TrimRight();
    if (call.IsEmpty()) {
        return false;
    }
    statement = u"BEGIN ";
    statement += call;
    statement += u"; END;";
    // The line was read as text, not tokens: its ":name" binds and "&name"
    // references are reported as a statement's would be.
    KSqlLexer call_lexer;
    CStringSource call_source(call.GetString());
    call_lexer.Start(&call_source, this);
    while (call_lexer.NextToken(/*keep_string_text=*/false) != TK_END) {
    }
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
    const CString type(Lexer.GetTokenText().GetText());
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

void COracleScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void COracleScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool COracleScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (command != nullptr) {
        return false;
    }
    CurrentDatabase.Assign(name != nullptr ? name : u"");
    return true;
}

const char16_t* COracleScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase.GetText();
}

bool COracleScriptor::ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) {
    return CCatalogScriptor::ChangePassword(command, user, password, reserved);
}

const char16_t* COracleScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteQualifiedName(out, object.owner, object.name, flags);
}

DWORD COracleScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool COracleScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'_';
}
