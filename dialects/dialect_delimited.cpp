#include "dialects/dialect_delimited.h"

#include "dialects/splitter_support.h"

bool CDelimitedScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsDelimiterSeparator(Delimiter, token_text);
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
