/*
 * Gives the Teradata answers to the script code and adds two things to the splitting. While
 * GetNextStatement runs, OnWord passes named parameters to the command; after a scan that met a
 * procedure, FinishStatement puts a semicolon back on the text. ParameterCommand and
 * m_saw_procedure carry this state between the steps.
 */
#include "dialects/dialect_teradata.h"

#include "dbaccess/db_command.h"
#include "dialects/splitter_support.h"

namespace {

// Transactions, text and graphical plans, password change.
constexpr DWORD kCapabilities = 0x420014;

} // namespace

const char16_t* CTeradataSqlScriptor::GetDialectString(int index) {
    if (index == DIALECT_QUOTE_PAIR) {
        return u"\"\"";
    }
    if (index == DIALECT_SUBST_OPEN) {
        return u"$(";
    }
    if (index == DIALECT_SUBST_CLOSE) {
        return u")";
    }
    return u"";
}

const SKeywordInfo* CTeradataSqlScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CTeradataSqlScriptor::HasCapability(DWORD capability) {
    return (kCapabilities & capability) != 0;
}

int CTeradataSqlScriptor::GetCommentStyles() {
    return COMMENT_DASHES | COMMENT_SLASHES;
}

bool CTeradataSqlScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/true);
}

bool CTeradataSqlScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsSemicolonText(token_text);
}

void CTeradataSqlScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CTeradataSqlScriptor::OnWord(const char16_t* token_text) {
    // Needs at least two characters after the question mark: "?ab" is registered, "?a" and a lone
    // "?" are not. The tests run left to right, so a short token is never read past its
    // terminator.
    if (VariablesEnabled && ParameterCommand != nullptr && token_text[0] == u'?' && token_text[1] != u'\0' &&
        token_text[2] != u'\0') {
        ParameterCommand->SetParameter(token_text);
    }
    return true;
}

bool CTeradataSqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement,
                                            KRemainingScript& remaining, bool enable_variables) {
    // Must be a named local set up before the split, so that OnWord finds this command in
    // ParameterCommand for the whole call.
    const KCommandScope parameters(ParameterCommand, command);
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int CTeradataSqlScriptor::ScanStatement() {
    // Cleared before each scan; otherwise a procedure found earlier could add a semicolon to a
    // later plain statement.
    m_saw_procedure = false;
    return Lexer.ScanBlockStatement(/*stop_at_var=*/false, m_saw_procedure);
}

void CTeradataSqlScriptor::FinishStatement(CString& statement, int /*end_kind*/) {
    if (m_saw_procedure) {
        // The procedure's closing semicolon belongs to its text, so "END" becomes "END;".
        statement += u';';
    }
}
