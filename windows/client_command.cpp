/*
 * Recognises the CMD lines of a script and turns each into an SClientCommand for the window to act
 * on; nothing is performed here. ParseClientCommand checks the leading word, then draws the
 * keyword and its argument from a KCommandReader and picks a branch by them. EXPORT excel and
 * FORMAT group pass the same reader to a helper, which goes on from the token after the argument.
 * File paths and messages are cut from the raw text instead, so that the lexer does not split
 * them. An unknown keyword leaves the kind at kNone.
 */
#include "windows/client_command.h"

#include <string_view>

#include "dialects/sql_lexer.h"
#include "dialects/text_source.h"
#include "platform/core/text_case.h"

namespace {

// Must stay in upper case, because IsClientCommand raises only the statement's characters before
// it compares.
constexpr std::u16string_view kCommandWord = u"CMD";

// A client command's tokens as the user wrote them, read with the dialect's
// lexer so that quotes and comments follow the dialect's rules.
class KCommandReader {
public:
    KCommandReader(const char16_t* text, IParseHandler* dialect) : m_source(text) {
        m_lexer.Start(&m_source, dialect);
    }

    // The next token's text without the blanks around it and, for a string
    // or a quoted name, without its quotes; empty at the end.
    CString Next() {
        m_kind = m_lexer.NextToken(/*keep_string_text=*/true);
        // Comments can follow one another, hence the loop. Afterwards m_kind is the kind of the
        // token returned, which AtEnd and IsOperator go by.
        while (m_kind == TK_COMMENT) {
            m_kind = m_lexer.NextToken(/*keep_string_text=*/true);
        }
        // An empty result alone does not mean the end, since an empty quoted string gives one too;
        // callers ask AtEnd.
        if (m_kind == TK_END) {
            return CString();
        }
        std::u16string_view token(m_source.GetTokenText(), static_cast<std::size_t>(m_source.GetTokenLength()));
        // The blanks go first so that the quotes are the outermost characters when one is cut from
        // each end.
        while (!token.empty() && IsWhiteSpace(token.front())) {
            token.remove_prefix(1);
        }
        while (!token.empty() && IsWhiteSpace(token.back())) {
            token.remove_suffix(1);
        }
        if ((m_kind == TK_STRING || m_kind == TK_QUOTED_NAME) && token.size() >= 2) {
            token = token.substr(1, token.size() - 2);
        }
        return CString(token);
    }
    bool AtEnd() const {
        return m_kind == TK_END;
    }
    // Judges the last token by its kind as well as its text, so a quoted '=' is an argument and
    // not an operator.
    bool IsOperator(char16_t op) {
        return (m_kind == TK_OPERATOR || m_kind == TK_SEMICOLON) && m_source.GetTokenLength() > 0 && ContainsOnly(op);
    }
    // What follows the last token read, blanks before it dropped.
    const char16_t* Rest() const {
        const char16_t* rest = m_source.GetCurrentText();
        while (*rest != u'\0' && IsWhiteSpace(*rest)) {
            ++rest;
        }
        return rest;
    }

private:
    // True when the token is the character once, with blanks allowed around it: " = " passes,
    // while "==" fails at its second character.
    bool ContainsOnly(char16_t op) const {
        const std::u16string_view token(m_source.GetTokenText(), static_cast<std::size_t>(m_source.GetTokenLength()));
        bool found = false;
        for (const char16_t ch : token) {
            if (ch == op && !found) {
                found = true;
            } else if (!IsWhiteSpace(ch)) {
                return false;
            }
        }
        return found;
    }

    CStringSource m_source;
    KSqlLexer m_lexer;
    int m_kind = TK_END;
};

bool Is(const CString& word, std::u16string_view keyword) {
    return EqualsNoCaseView(word.View(), keyword);
}

CString TrimmedRest(const char16_t* rest) {
    CString text(rest);
    text.Trim();
    return text;
}

// Drops one pair of enclosing quotes (single or double) from a path.
CString Unquoted(CString text) {
    // Takes the quotes off only as a matching pair; a lone quote has length 1 and stays.
    const int length = text.GetLength();
    if (length >= 2 && (text[0] == u'\'' || text[0] == u'"') && text[length - 1] == text[0]) {
        return text.Mid(1, length - 2);
    }
    return text;
}

// Reads name and value pairs up to the end of the command, skipping other words. "TAB = Sales
// FORMAT = SMART" gives the text Sales and the flags 0x1 | 0x2 = 0x3. With no options the command
// is still a complete export.
SClientCommand ReadExcelExport(KCommandReader& reader) {
    SClientCommand command;
    command.kind = EClientCommand::kExport;
    command.export_flags = kPendingExportExcel;
    for (CString word = reader.Next(); !reader.AtEnd(); word = reader.Next()) {
        const bool is_tab = Is(word, u"TAB");
        if (!is_tab && !Is(word, u"FORMAT")) {
            continue;
        }
        CString value = reader.Next();
        // The "=" is optional: without it the token just read is already the value.
        if (reader.IsOperator(u'=')) {
            value = reader.Next();
        }
        if (is_tab) {
            command.text = value;
        } else if (Is(value, u"SMART")) {
            command.export_flags |= kPendingExportSmart;
        } else if (Is(value, u"DISPLAY")) {
            command.export_flags |= kPendingExportDisplayed;
        }
    }
    return command;
}

SClientCommand ReadGroupList(KCommandReader& reader) {
    SClientCommand command;
    command.kind = EClientCommand::kGroup;
    bool totals = false;
    // Titles before the first "group" or "total" count as group columns: "a, b total c" gives the
    // groups a and b and the total c.
    for (CString word = reader.Next(); !reader.AtEnd(); word = reader.Next()) {
        if (reader.IsOperator(u';')) {
            break;
        }
        if (reader.IsOperator(u',')) {
            continue;
        }
        if (Is(word, u"group")) {
            totals = false;
        } else if (Is(word, u"total")) {
            totals = true;
        } else if (!word.IsEmpty()) {
            (totals ? command.total_columns : command.group_columns).push_back(word);
        }
    }
    return command;
}

} // namespace

bool IsClientCommand(const char16_t* statement) {
    if (statement == nullptr) {
        return false;
    }
    while (*statement != u'\0' && IsWhiteSpace(*statement)) {
        ++statement;
    }
    // A statement shorter than the word fails at its terminating null, which equals no letter, so
    // the pointer does not run past the end.
    for (const char16_t ch : kCommandWord) {
        if (ToUpperChar(*statement) != ch) {
            return false;
        }
        ++statement;
    }
    // The word must end here: "CMDX" is no client command, while "cmd" alone is one and later
    // parses to kNone.
    return *statement == u'\0' || IsWhiteSpace(*statement);
}

SClientCommand ParseClientCommand(const CString& statement, IParseHandler* dialect) {
    SClientCommand command;
    if (!IsClientCommand(statement.GetString())) {
        return command;
    }
    const char16_t* text = statement.GetString();
    // Needs no test for the end, as IsClientCommand has already found the word behind these
    // blanks.
    while (IsWhiteSpace(*text)) {
        ++text;
    }
    KCommandReader reader(text + kCommandWord.size(), dialect);
    const CString keyword = reader.Next();
    // The argument is read before the keyword is looked at, so in each branch the reader already
    // stands behind it. "RESULTS = grid" and "RESULTS grid" arrive here alike.
    CString argument = reader.Next();
    if (reader.IsOperator(u'=')) {
        argument = reader.Next();
    }
    if (Is(keyword, u"RESULTS")) {
        if (Is(argument, u"grid") || Is(argument, u"text")) {
            command.kind = EClientCommand::kResultsInGrid;
            command.on = Is(argument, u"grid");
        }
    } else if (Is(keyword, u"EXPORT")) {
        if (Is(argument, u"excel")) {
            command = ReadExcelExport(reader);
        } else if (Is(argument, u"file")) {
            // Taken raw so that blanks inside a path survive. The trim comes first, because
            // Unquoted looks for the quotes at the very ends; an empty path leaves kNone.
            command.text = Unquoted(TrimmedRest(reader.Rest()));
            if (!command.text.IsEmpty()) {
                command.kind = EClientCommand::kExport;
                command.export_flags = kPendingExportFile;
            }
        }
    } else if (Is(keyword, u"DIFF")) {
        command.kind = EClientCommand::kExport;
        command.export_flags = kPendingExportDiff;
        command.text = argument;
    } else if (Is(keyword, u"PRINT_MESSAGE")) {
        // The text as written, from just after the keyword (or its "=").
        KCommandReader again(text + kCommandWord.size(), dialect);
        // The first reader has already consumed the start of the message as the argument. This one
        // stops after the keyword, and Rest drops the blanks, so an "=" would be the first
        // character.
        again.Next();
        const char16_t* rest = again.Rest();
        if (*rest == u'=') {
            ++rest;
        }
        CString message(rest);
        message.TrimLeft();
        message.TrimRight();
        // Each end loses at most one quote, independently of the other. The second test checks for
        // empty again, as a message of a single quote is used up by the first.
        if (!message.IsEmpty() && message[0] == u'\'') {
            message.Delete(0);
        }
        if (!message.IsEmpty() && message[message.GetLength() - 1] == u'\'') {
            message.Delete(message.GetLength() - 1);
        }
        command.kind = EClientCommand::kPrintMessage;
        command.text = message;
    } else if (Is(keyword, u"RESULTS_ONLY")) {
        if (Is(argument, u"Y") || Is(argument, u"N")) {
            command.kind = EClientCommand::kResultTextOnly;
            command.on = Is(argument, u"Y");
        }
    } else if (Is(keyword, u"result_current") || Is(keyword, u"result_new") || Is(keyword, u"result_name")) {
        if (!argument.IsEmpty()) {
            command.kind = Is(keyword, u"result_current") ? EClientCommand::kResultCurrent
                           : Is(keyword, u"result_new")   ? EClientCommand::kResultNew
                                                          : EClientCommand::kResultName;
            command.text = argument;
        }
    } else if (Is(keyword, u"FORMAT")) {
        if (Is(argument, u"transpose")) {
            command.kind = EClientCommand::kTranspose;
        } else if (Is(argument, u"group")) {
            command = ReadGroupList(reader);
        }
    }
    return command;
}
