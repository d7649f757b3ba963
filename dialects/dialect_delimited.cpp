/*
 * Splits scripts whose statement end can change midway. A delimiter line run by RunScriptCommand
 * changes Delimiter, and IsBatchSeparator and ScanStatement then read that same field, so the new
 * end applies from the next scan on.
 */
#include "dialects/dialect_delimited.h"

#include "dialects/splitter_support.h"

template <class Base> bool TDelimitedScriptor<Base>::IsBatchSeparator(const char16_t* token_text) {
    return IsDelimiterSeparator(Delimiter, token_text);
}

template <class Base> CString TDelimitedScriptor<Base>::GetSplitState() {
    return CString(Delimiter.GetText());
}

// Takes back a text that GetSplitState returned; an empty one restores the ";" ending.
template <class Base> void TDelimitedScriptor<Base>::SetSplitState(const CString& state) {
    Delimiter.Assign(state.View());
}

template <class Base> int TDelimitedScriptor<Base>::ScanStatement() {
    return ScanToDelimiter(this->Lexer, Delimiter);
}

template <class Base> bool TDelimitedScriptor<Base>::RunScriptCommand(CString& statement) {
    if (!RunDelimiterLine(this->Lexer, Delimiter)) {
        // Names CSQLScriptor outright, so a RunScriptCommand override in Base would be passed
        // over.
        return CSQLScriptor::RunScriptCommand(statement);
    }
    return false;
}

// The bodies live in this file, so a further Base needs its own line here and in the header's
// extern list.
template class TDelimitedScriptor<CScaffoldScriptor>;
template class TDelimitedScriptor<CCatalogScriptor>;
