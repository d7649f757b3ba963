/*
 * Gives the SQL Server answers to the script code: quoting by server level, capabilities, comment
 * styles, owner filtering and the words that cut a script. GetNextStatement passes its source on
 * to the inherited SplitNextStatement, while batches end at the word IsGoWord accepts instead of
 * at a semicolon.
 */
#include "dialects/dialect_sqlserver.h"

#include "dialects/splitter_support.h"

namespace {

// Database qualifier, transactions, all plan modes, statistics, parse only,
// bulk copy, password change and table-valued functions; no auto-commit command.
constexpr DWORD kCapabilities = 0x10630077;

// These two values must equal the keyword kinds that callers pass to IsProcedureKeyword; if the
// numbering changes, they have to change with it.
constexpr int kKindProc = 52;
constexpr int kKindProcedure = 53;

} // namespace

const char16_t* CSQLServerScriptor::GetDialectString(int index) {
    // The quote pair: square brackets; double quotes on a 6.5 server (level 0).
    if (index == DIALECT_QUOTE_PAIR) {
        // VersionLevel is read on each call, so a pair fetched before the level is set can differ
        // from one fetched later.
        return VersionLevel == 0 ? u"\"\"" : u"[]";
    }
    if (index == DIALECT_SUBST_OPEN) {
        return u"$(";
    }
    if (index == DIALECT_SUBST_CLOSE) {
        return u")";
    }
    return u"";
}

const SKeywordInfo* CSQLServerScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CSQLServerScriptor::HasCapability(DWORD capability) {
    // Any shared bit gives true: 0xC passes through 0x4, though 0x8 is not in the set.
    return (kCapabilities & capability) != 0;
}

int CSQLServerScriptor::GetCommentStyles() {
    return COMMENT_DASHES | COMMENT_SLASHES;
}

bool CSQLServerScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    return MatchesOwnerScope(object, scope, flags);
}

bool CSQLServerScriptor::IsProcedureKeyword(int keyword_kind) {
    return keyword_kind == kKindProcedure || keyword_kind == kKindProc;
}

bool CSQLServerScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/false);
}

bool CSQLServerScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsGoWord(token_text);
}

void CSQLServerScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CSQLServerScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                          KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}
