#include "dialects/db2/dialect_db2.h"

#include "dbaccess/db_command.h"
#include "dialects/splitter_support.h"
#include "foundation/exception.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// The statement delimiter starts as ";" and a "--#SET" line changes it.
constexpr SDialectTraits kTraits{
    .Capabilities = CAP_TEXT_PLAN | CAP_AUTOCOMMIT | CAP_GRAPHICAL_PLAN | CAP_TABLE_FUNCTIONS,
    .CommentStyles = COMMENT_DASHES | COMMENT_REM,
    .QuotingRule = QUOTE_MIXED_CASE,
    .BatchSeparator = EBatchSeparator::ScriptDelimiter,
    .Operations = DB2_OPERATIONS,
    .CatalogTemplate = kDB2CatalogTemplate,
    .ServerInfoItems = DB2_SERVER_INFO_ITEMS,
};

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

void CDB2ServerScriptor::InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) {
    CCatalogScriptor::InitSession(command, options, plan_table);
}

bool CDB2ServerScriptor::DetectServerVersion(CDbCommand* /*command*/, const char16_t* /*database*/,
                                             const char16_t* /*user*/, std::int32_t& /*session_id*/) {
    return true;
}

bool CDB2ServerScriptor::ExecuteStatement(CDbCommand* /*command*/, SDBDataSet& /*data_set*/,
                                          const char16_t* /*statement*/) {
    return false;
}

void CDB2ServerScriptor::SetPlanMode(CDbCommand* /*command*/, bool /*off*/) {
}

void CDB2ServerScriptor::ResetSession(CDbCommand* /*command*/) {
}

bool CDB2ServerScriptor::SetCurrentDatabase(CDbCommand* command, const char16_t* name) {
    if (command != nullptr) {
        return false;
    }
    CurrentDatabase.Assign(name != nullptr ? name : u"");
    return true;
}

const char16_t* CDB2ServerScriptor::GetCurrentDatabase(CDbCommand* /*command*/) {
    return CurrentDatabase.GetText();
}

const char16_t* CDB2ServerScriptor::FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) {
    return WriteQualifiedName(out, object.owner, object.name, flags);
}

DWORD CDB2ServerScriptor::ClassifyName(const char16_t* /*text*/, int /*length*/) {
    return 0;
}

bool CDB2ServerScriptor::IsIdentifierChar(char16_t ch, bool /*first_position*/) {
    return ch == u'_';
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
    return Lexer.ScanDelimitedStatement(StatementDelimiter.GetText(), /*skip_quotes=*/true, /*stop_at_var=*/true,
                                        m_saw_procedure);
}

void CDB2ServerScriptor::DeclareBindVariable() {
    // The name is a definition, not a use: it must not reach OnWord.
    Lexer.SetHandler(nullptr);
    ITextSource* source = Lexer.GetSource();
    int kind = TK_END;
    if (Lexer.SkipBlanks(/*stop_at_line_feed=*/true) && source->Peek() != u'\n') {
        kind = Lexer.NextToken(/*keep_string_text=*/false);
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
    if (ParameterCommand != nullptr) {
        ParameterCommand->FindParameter(name.GetString(), specification.GetString());
    }
}
