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
    if (Delimiter.IsEmpty()) {
        return IsSemicolonText(token_text);
    }
    return EqualsNoCase(token_text, Delimiter.GetText());
}

void CMySqlScriptor::CollectVariable(const char16_t* text) {
    CollectVariableReference(text);
}

bool CMySqlScriptor::GetNextStatement(ITextSource* source, CDbCommand* /*command*/, CString& statement,
                                      KRemainingScript& remaining, bool enable_variables) {
    return SplitNextStatement(source, statement, remaining, enable_variables);
}

// The delimiter search is blind to strings and comments: a delimiter such as
// "//" or "$$" is chosen because the script's text does not hold it, and a
// blind search cannot be thrown off by a quote it reads differently from the
// server (a backslash escape, say).
int CMySqlScriptor::ScanStatement() {
    bool saw_procedure = false;
    return Lexer.ScanDelimitedStatement(Delimiter.GetText(), /*skip_quotes=*/false, /*stop_at_var=*/false,
                                        saw_procedure);
}

bool CMySqlScriptor::RunScriptCommand(CString& statement) {
    if (!EqualsNoCaseView(Lexer.GetTokenText().View(), u"DELIMITER")) {
        return CSQLScriptor::RunScriptCommand(statement);
    }
    Lexer.ReadRestOfLine();
    if (IsSemicolonText(Lexer.GetTokenText().GetText())) {
        Delimiter.Assign(u"");
    } else {
        Delimiter.Assign(Lexer.GetTokenText().GetText());
    }
    Lexer.SkipLine();
    return false;
}
