#pragma once
// Small pieces the dialects' statement splitting shares.

#include "dialects/sql_lexer.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

class CDbCommand;

// A dialect keeps the command of the running GetNextStatement (to declare and
// mark parameters on it while the lexer reads) only for that call: the
// pointer is null again however the call ends.
class KCommandScope {
public:
    KCommandScope(CDbCommand*& slot, CDbCommand* command) : m_slot(slot) {
        m_slot = command;
    }
    KCommandScope(const KCommandScope&) = delete;
    KCommandScope& operator=(const KCommandScope&) = delete;
    ~KCommandScope() {
        m_slot = nullptr;
    }

private:
    CDbCommand*& m_slot;
};

// IsBatchSeparator runs for every word the lexer reads, so these compare
// without a call into the case tables.
inline bool IsSemicolonText(const char16_t* text) {
    return text != nullptr && text[0] == u';' && text[1] == u'\0';
}
inline bool IsGoWord(const char16_t* text) {
    return text != nullptr && (text[0] == u'G' || text[0] == u'g') && (text[1] == u'O' || text[1] == u'o') &&
           text[2] == u'\0';
}

// The "DELIMITER" line of the dialects that take one (MySQL, Vertica):
// statements end at the text the line set, or at ";" when none is set.
// The delimiter counts only outside strings, quoted names and comments, as
// the server's own client finds it: "//" in 'https://..' or "$$" in a
// comment ends nothing. The lexer reads the strings with the dialect's
// escapes, so a backslash-escaped quote does not end one early.
inline bool IsDelimiterSeparator(const KFixedString64& delimiter, const char16_t* token_text) {
    if (delimiter.IsEmpty()) {
        return IsSemicolonText(token_text);
    }
    return EqualsNoCase(token_text, delimiter.GetText());
}
inline int ScanToDelimiter(KSqlLexer& lexer, const KFixedString64& delimiter) {
    bool saw_procedure = false;
    return lexer.ScanDelimitedStatement(delimiter.GetText(), /*skip_quotes=*/true, /*stop_at_var=*/false, saw_procedure,
                                        EBeginBlocks::kCompoundStatements);
}
// True when the script command was a "DELIMITER" line, now taken off the
// script and applied.
inline bool RunDelimiterLine(KSqlLexer& lexer, KFixedString64& delimiter) {
    if (!EqualsNoCaseView(lexer.GetTokenText().View(), u"DELIMITER")) {
        return false;
    }
    lexer.ReadRestOfLine();
    if (IsSemicolonText(lexer.GetTokenText().GetText())) {
        delimiter.Assign(u"");
    } else {
        delimiter.Assign(lexer.GetTokenText().GetText());
    }
    lexer.SkipLine();
    return true;
}
