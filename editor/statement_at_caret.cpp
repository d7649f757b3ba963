#include "editor/statement_at_caret.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialects/remaining_script.h"
#include "dialects/sql_scriptor.h"
#include "editor/text_buffer.h"
#include "foundation/exception.h"
#include "platform/core/text_case.h"

// The splitter hands back each statement's text and takes it off the front of
// the remaining script, but not where in the script the text stood. The
// lexer tells how many line feeds came before the statement's first token and
// where the statement began in the text of its last scan; that scan began
// where the call began unless blank statements or script commands came first.
// So the statement is looked for where the lexer says, checked against the
// text returned, and otherwise searched for on its first line.

namespace {

class CScriptText {
public:
    explicit CScriptText(const CTextBuffer& buffer) {
        const int count = buffer.GetLineCount();
        m_starts.reserve(count);
        for (int line = 0; line < count; ++line) {
            m_starts.push_back(m_text.GetLength());
            m_text.Append(buffer.GetLineText(line), buffer.GetLineLength(line));
            if (line + 1 < count) {
                m_text += u'\n';
            }
        }
    }

    const CString& Text() const {
        return m_text;
    }
    int Length() const {
        return m_text.GetLength();
    }
    char16_t At(int offset) const {
        return m_text.GetString()[offset];
    }
    int LineStart(int line) const {
        return m_starts[line];
    }
    int LineEnd(int line) const {
        return line + 1 < static_cast<int>(m_starts.size()) ? m_starts[line + 1] - 1 : Length();
    }
    int LineCount() const {
        return static_cast<int>(m_starts.size());
    }
    int LineOf(int offset) const {
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
        return static_cast<int>(it - m_starts.begin()) - 1;
    }
    bool Matches(int offset, const char16_t* text, int length) const {
        return offset >= 0 && offset + length <= Length() &&
               std::memcmp(m_text.GetString() + offset, text, sizeof(char16_t) * length) == 0;
    }
    int SkipWhiteSpace(int offset, int limit) const {
        while (offset < limit && IsWhiteSpace(At(offset))) {
            ++offset;
        }
        return offset;
    }
    int TrimBack(int offset, int floor) const {
        while (offset > floor && IsWhiteSpace(At(offset - 1))) {
            --offset;
        }
        return offset;
    }

private:
    CString m_text;
    std::vector<int> m_starts;
};

struct SFoundRange {
    int start;
    int end;
};

// Where the statement the splitter just returned stands in the script, given
// the offsets before and after the call.
SFoundRange LocateStatement(const CScriptText& script, CSQLScriptor& dialect, const CString& statement, int before,
                            int after) {
    const int statement_line =
        std::min(script.LineOf(before) + dialect.Lexer.GetStatementStartLine(), script.LineCount() - 1);
    int first_line_length = statement.Find(u'\n');
    if (first_line_length < 0) {
        first_line_length = statement.GetLength();
    }
    const char16_t* text = statement.GetString();

    int start = script.SkipWhiteSpace(before + dialect.Lexer.GetStatementStart(), after);
    const bool at_lexer_start =
        start < after && script.LineOf(start) == statement_line && script.Matches(start, text, first_line_length);
    if (!at_lexer_start) {
        start = -1;
        const int from = std::max(before, script.LineStart(statement_line));
        const int to = std::min(after, script.LineEnd(statement_line));
        for (int offset = from; offset < to; ++offset) {
            if (script.Matches(offset, text, first_line_length)) {
                start = offset;
                break;
            }
        }
        if (start < 0) {
            // A script command the splitter rewrote ("CMD  x" gives "CMD x"):
            // its text begins at the first character of its line.
            start = script.SkipWhiteSpace(std::max(before, script.LineStart(statement_line)), after);
        }
    }
    if (script.Matches(start, text, statement.GetLength())) {
        return {start, start + statement.GetLength()};
    }
    int end = script.TrimBack(after, start);
    if (end > start && script.At(end - 1) == u';') {
        end = script.TrimBack(end - 1, start);
    }
    return {start, end};
}

} // namespace

SStatementRange FindStatementAt(CSQLScriptor& dialect, const CTextBuffer& buffer, int line, int char_index,
                                const char16_t* separator) {
    SStatementRange result;
    if (buffer.GetLineCount() == 0) {
        return result;
    }
    const CScriptText script(buffer);
    line = std::clamp(line, 0, script.LineCount() - 1);
    char_index = std::clamp(char_index, 0, buffer.GetLineLength(line));
    const int caret = script.LineStart(line) + char_index;

    KRemainingScript remaining(script.Text());
    CString statement;
    for (;;) {
        const int before = remaining.GetOffset();
        bool taken = false;
        try {
            taken = dialect.GetNextStatement(nullptr, nullptr, statement, remaining, /*enable_variables=*/false);
        } catch (const KException&) {
            // A malformed declaration line: the splitter has taken it off.
            if (remaining.GetOffset() == before) {
                break;
            }
            continue;
        }
        if (!taken) {
            break;
        }
        const int after = remaining.GetOffset();
        const SFoundRange range = LocateStatement(script, dialect, statement, before, after);
        // The terminator and the blanks before it still belong to the
        // statement: a caret just after "SELECT 1;" means that statement.
        const int owned_end = std::max(script.TrimBack(after, range.start), range.end);
        if (caret > owned_end) {
            continue;
        }
        result.found = true;
        result.first_line = script.LineOf(range.start);
        result.first_char = range.start - script.LineStart(result.first_line);
        result.end_line = script.LineOf(range.end);
        result.end_char = range.end - script.LineStart(result.end_line);
        buffer.GetText(result.first_line, result.first_char, result.end_line, result.end_char, result.text, separator);
        return result;
    }
    return result;
}
