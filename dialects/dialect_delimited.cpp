#include "dialects/dialect_delimited.h"

#include "dialects/splitter_support.h"

int CDelimitedScriptor::GetCommentStyles() {
    return COMMENT_DASHES_BLANK | COMMENT_HASH;
}

bool CDelimitedScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/true);
}

bool CDelimitedScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsDelimiterSeparator(Delimiter, token_text);
}

void CDelimitedScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CDelimitedScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                          KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

CString CDelimitedScriptor::GetSplitState() {
    return CString(Delimiter.GetText());
}

void CDelimitedScriptor::SetSplitState(const CString& state) {
    Delimiter.Assign(state.View());
}

int CDelimitedScriptor::ScanStatement() {
    return ScanToDelimiter(Lexer, Delimiter);
}

bool CDelimitedScriptor::RunScriptCommand(CString& statement) {
    if (!RunDelimiterLine(Lexer, Delimiter)) {
        return CSQLScriptor::RunScriptCommand(statement);
    }
    return false;
}
