/*
 * Gives the Sybase ASE answers to the script code. They follow the SQL Server ones in comment
 * styles, owner filtering and batch words, but names take double quotes at every server level. The
 * constructor also sets the name of the temporary database, so it can be read before a server has
 * been asked.
 */
#include "dialects/dialect_sybase.h"

#include "dialects/splitter_support.h"
#include "foundation/shared_string_pool.h"

namespace {

// As SQL Server, without the actual plan.
constexpr DWORD kCapabilities = 0x10620077;

// Must stay equal to the kinds passed to IsProcedureKeyword, as a mismatch would make it miss
// procedures without any error.
constexpr int kKindProc = 52;
constexpr int kKindProcedure = 53;

} // namespace

// TempDatabase is a bare pointer that frees nothing, so a name assigned later should also come
// from the pool, or at least outlive this object.
CSQLSybaseScriptor::CSQLSybaseScriptor() : TempDatabase(ObjectStringPool().Intern(u"tempdb")) {
}

const char16_t* CSQLSybaseScriptor::GetDialectString(int index) {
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

const SKeywordInfo* CSQLSybaseScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CSQLSybaseScriptor::HasCapability(DWORD capability) {
    // The bit 0x10000 is absent here, so asking for it alone gives false.
    return (kCapabilities & capability) != 0;
}

int CSQLSybaseScriptor::GetCommentStyles() {
    return COMMENT_DASHES | COMMENT_SLASHES;
}

bool CSQLSybaseScriptor::MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) {
    return MatchesOwnerScope(object, scope, flags);
}

bool CSQLSybaseScriptor::IsProcedureKeyword(int keyword_kind) {
    return keyword_kind == kKindProcedure || keyword_kind == kKindProc;
}

bool CSQLSybaseScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/false);
}

bool CSQLSybaseScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsGoWord(token_text);
}

void CSQLSybaseScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CSQLSybaseScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                          KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}
