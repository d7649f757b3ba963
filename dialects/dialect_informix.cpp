/*
 * Gives the Informix answers to the script code and picks the lexer's own Informix scan for
 * finding the end of a statement. Names take double quotes under the mixed-case rule, owner
 * filtering goes to the shared MatchesOwnerScope, and a semicolon is the batch separator.
 */
#include "dialects/dialect_informix.h"

#include "dialects/splitter_support.h"

namespace {

// Database qualifier and transactions.
constexpr DWORD kCapabilities = 0x5;

} // namespace

const char16_t* CInformixSqlScriptor::GetDialectString(int index) {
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

const SKeywordInfo* CInformixSqlScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CInformixSqlScriptor::HasCapability(DWORD capability) {
    // True when at least one asked bit is set: 0x6 passes through 0x4, while 0x2 alone gives
    // false.
    return (kCapabilities & capability) != 0;
}

int CInformixSqlScriptor::GetQuotingRule() {
    return QUOTE_MIXED_CASE;
}

bool CInformixSqlScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    return MatchesOwnerScope(object, scope, flags);
}

bool CInformixSqlScriptor::IsScriptCommand(const char16_t* token_text) {
    // Unlike the dialects that separate batches with IsGoWord, this one asks the shared test to
    // include the delimiter command.
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/true);
}

bool CInformixSqlScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsSemicolonText(token_text);
}

void CInformixSqlScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CInformixSqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                            KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int CInformixSqlScriptor::ScanStatement() {
    // The lexer holds the read position, so the scan needs no arguments; only its end kind is
    // returned.
    return Lexer.ScanInformixStatement();
}
