#include "dialects/dialect_mysql.h"

#include "dialects/splitter_support.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Transactions, text plan and password change.
constexpr DWORD kCapabilities = 0x400014;

} // namespace

const char16_t* CMySqlScriptor::GetDialectString(int index) {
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

const SKeywordInfo* CMySqlScriptor::GetKeywordTable(int& count) {
    count = 0;
    return nullptr;
}

bool CMySqlScriptor::HasCapability(DWORD capability) {
    return (kCapabilities & capability) != 0;
}

int CMySqlScriptor::GetCommentStyles() {
    return COMMENT_DASHES_BLANK | COMMENT_HASH;
}

bool CMySqlScriptor::IsScriptCommand(const char16_t* token_text) {
    return IsCommonScriptCommand(token_text, /*with_delimiter=*/true);
}

bool CMySqlScriptor::IsBatchSeparator(const char16_t* token_text) {
    return IsDelimiterSeparator(Delimiter, token_text);
}

void CMySqlScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CMySqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                      KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

int CMySqlScriptor::ScanStatement() {
    return ScanToDelimiter(Lexer, Delimiter);
}

bool CMySqlScriptor::RunScriptCommand(CString& statement) {
    if (!RunDelimiterLine(Lexer, Delimiter)) {
        return CSQLScriptor::RunScriptCommand(statement);
    }
    return false;
}
