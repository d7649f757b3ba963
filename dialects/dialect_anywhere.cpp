/*
 * Answers the questions the shared script code asks about a SQL Anywhere or IQ connection:
 * quoting, capabilities, comment styles and how a script is cut into statements. Both servers get
 * the same answers; what changes one of them is VersionLevel, which picks the quote pair.
 * GetNextStatement hands the cutting to the inherited SplitNextStatement, and batches end at the
 * word IsGoWord accepts.
 */
#include "dialects/dialect_anywhere.h"

#include "dialects/splitter_support.h"

namespace {

// Transactions, auto-commit, graphical plan, password change and
// table-valued functions.
constexpr DWORD kCapabilities = 0x10422006;

} // namespace

CASASybaseScriptor::CASASybaseScriptor(bool is_iq) : IsIQ(is_iq) {
}

const char16_t* CASASybaseScriptor::GetDialectString(int index) {
    // The quote pair: double quotes at level 0, square brackets above.
    if (index == DIALECT_QUOTE_PAIR) {
        return VersionLevel == 0 ? u"\"\"" : u"[]";
    }
    if (index == DIALECT_SUBST_OPEN) {
        return u"$(";
    }
    if (index == DIALECT_SUBST_CLOSE) {
        return u")";
    }
    // An index not handled above gets an empty string, not null, so the result can be read without
    // a null test.
    return u"";
}

const SKeywordInfo* CASASybaseScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CASASybaseScriptor::HasCapability(DWORD capability) {
    // One shared bit is enough: 0x3 gives true through 0x2, although 0x1 is not in the set.
    return (kCapabilities & capability) != 0;
}

int CASASybaseScriptor::GetCommentStyles() {
    return COMMENT_DASHES | COMMENT_SLASHES;
}

bool CASASybaseScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/false);
}

bool CASASybaseScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsGoWord(token_text);
}

void CASASybaseScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CASASybaseScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                          KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}
