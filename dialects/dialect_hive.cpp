/*
 * Gives the Hive and Impala answers to the script code: backquotes around names, a fixed
 * capability set, and statements that end at a semicolon. GetNextStatement leaves the work to the
 * inherited SplitNextStatement and ignores the command it is given.
 */
#include "dialects/dialect_hive.h"

#include "dialects/splitter_support.h"

namespace {

// Transactions, text plan and table-valued functions.
constexpr DWORD kCapabilities = 0x10000014;

} // namespace

const char16_t* CHiveSqlScriptor::GetDialectString(int index) {
    if (index == DIALECT_QUOTE_PAIR) {
        return u"``";
    }
    if (index == DIALECT_SUBST_OPEN) {
        return u"$(";
    }
    if (index == DIALECT_SUBST_CLOSE) {
        return u")";
    }
    return u"";
}

const SKeywordInfo* CHiveSqlScriptor::GetKeywordTable(int& count) {
    // The count goes to zero together with the null table, so a loop over count entries never
    // touches the pointer.
    count = 0;
    return nullptr;
}

bool CHiveSqlScriptor::HasCapability(DWORD capability) {
    // A mask of several bits asks for any of them: 0x5 gives true through 0x4, though 0x1 is
    // missing.
    return (kCapabilities & capability) != 0;
}

bool CHiveSqlScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/true);
}

bool CHiveSqlScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsSemicolonText(token_text);
}

void CHiveSqlScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CHiveSqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                        KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}
