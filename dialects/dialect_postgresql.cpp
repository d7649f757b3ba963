/*
 * Gives the PostgreSQL answers to the script code and picks the lexer's PostgreSQL scan for
 * statements. The capability answer depends on session state: InitSession in the base stores
 * ExecFlags, and HasCapability reads them to choose between two sets.
 */
#include "dialects/dialect_postgresql.h"

#include "dialects/splitter_support.h"

namespace {

// Transactions, text and actual plans and password change; with every
// schema loaded, completion also writes names qualified by their schema.
constexpr DWORD kCapabilities = 0x410014;
// Equals kCapabilities plus the bit 0x80000 (0x410014 + 0x80000 = 0x490014). A capability meant
// for both modes has to go into both constants.
constexpr DWORD kCapabilitiesAllSchemas = 0x490014;

} // namespace

const char16_t* CPostgreSqlScriptor::GetDialectString(int index) {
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

const SKeywordInfo* CPostgreSqlScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CPostgreSqlScriptor::HasCapability(DWORD capability) {
    // The set is chosen on each call, so a caller that keeps the answer must ask again after
    // ExecFlags change. For example, 0x80000 gives false without EXEC_LOAD_ALL_SCHEMAS and true
    // with it.
    return (((ExecFlags & EXEC_LOAD_ALL_SCHEMAS) != 0 ? kCapabilitiesAllSchemas : kCapabilities) & capability) != 0;
}

int CPostgreSqlScriptor::GetQuotingRule() {
    return QUOTE_MIXED_CASE;
}

bool CPostgreSqlScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/true);
}

bool CPostgreSqlScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsSemicolonText(token_text);
}

void CPostgreSqlScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CPostgreSqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                           KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int CPostgreSqlScriptor::ScanStatement() {
    return Lexer.ScanPostgresStatement();
}
