// The common splitting loop of the dialects (CSQLScriptor::SplitNextStatement)
// and its hooks' base behaviour.
//
// Each call reads the remaining script through a string source placed at its
// first untaken character; the scanner finds where the next statement ends,
// and everything it read is taken off the remaining script by moving the
// script's offset. Nothing is erased or copied but the statement itself, so a
// script of any size is split in one pass. Script commands, bind-variable
// lines and blank statements (comments only, empty batches) are handled in
// the same call, which goes on until it has a statement or the script is used
// up.

#include "dialects/sql_scriptor.h"

#include <algorithm>

#include "foundation/exception.h"
#include "platform/core/check.h"
#include "platform/core/text_case.h"

namespace {

// VariablesEnabled holds the caller's choice for one GetNextStatement call,
// and is false again however the call ends.
class CVariablesScope {
public:
    CVariablesScope(bool& flag, bool enabled) : m_flag(flag) {
        m_flag = enabled;
    }
    CVariablesScope(const CVariablesScope&) = delete;
    CVariablesScope& operator=(const CVariablesScope&) = delete;
    ~CVariablesScope() {
        m_flag = false;
    }

private:
    bool& m_flag;
};

// A separator made of letters ("GO", "GO 5") stands on a line of its own:
// what follows it there (a comment) is not SQL.
bool IsSeparatorWord(const KSqlLexer::TokenText& text) {
    int index = 0;
    while (index < text.GetLength() && IsAlphaChar(text[index])) {
        ++index;
    }
    if (index == 0) {
        return false;
    }
    while (index < text.GetLength() && IsWhiteSpace(text[index])) {
        ++index;
    }
    while (index < text.GetLength() && text[index] >= u'0' && text[index] <= u'9') {
        ++index;
    }
    return index == text.GetLength();
}

// The repeat count of a separator line ("GO 5" is 5); 1 without one. The
// lexer took the line as a separator only with a count in range.
std::int32_t SeparatorRepeatCount(const KSqlLexer::TokenText& text) {
    std::int64_t count = 0;
    for (int index = 0; index < text.GetLength(); ++index) {
        if (text[index] >= u'0' && text[index] <= u'9') {
            count = count * 10 + (text[index] - u'0');
        }
    }
    return count >= 1 && count <= kMaxGoRepeat ? static_cast<std::int32_t>(count) : 1;
}

// The length of text[0, length) without its trailing white space.
int TrimmedLength(const char16_t* text, int length) {
    while (length > 0 && IsWhiteSpace(text[length - 1])) {
        --length;
    }
    return length;
}

} // namespace

bool CSQLScriptor::IsCommonScriptCommand(const char16_t* word, bool with_delimiter) {
    if (word == nullptr) {
        return false;
    }
    const std::u16string_view text(word);
    return EqualsNoCaseView(text, u"$DEFINE") || EqualsNoCaseView(text, u"CMD") ||
           (with_delimiter && EqualsNoCaseView(text, u"DELIMITER"));
}

int CSQLScriptor::ScanStatement() {
    return Lexer.ScanToSeparator(/*trigger_bodies=*/false, ScanAtLineStart);
}

bool CSQLScriptor::RunScriptCommand(CString& statement) {
    const std::u16string_view word = Lexer.GetTokenText().View();
    if (EqualsNoCaseView(word, u"$DEFINE")) {
        DefineVariable();
        Lexer.SkipLine();
        return false;
    }
    if (!EqualsNoCaseView(word, u"CMD")) {
        Lexer.SkipLine();
        return false;
    }
    // Read from the text itself: the lexer's token text would clip a long
    // command at 255 characters.
    const char16_t* rest = Lexer.GetSource()->GetCurrentText();
    int length = 0;
    while (rest[length] != u'\0' && rest[length] != u'\n') {
        ++length;
    }
    Lexer.ReadRestOfLine();
    int first = 0;
    while (first < length && IsWhiteSpace(rest[first])) {
        ++first;
    }
    statement = u"CMD ";
    statement.Append(rest + first, TrimmedLength(rest + first, length - first));
    return true;
}

void CSQLScriptor::DeclareBindVariable() {
    Lexer.SkipLine();
}

void CSQLScriptor::FinishStatement(CString& /*statement*/, int /*end_kind*/) {
}

bool CSQLScriptor::SplitNextStatement(ITextSource* source, CString& statement, KRemainingScript& remaining,
                                      bool enable_variables) {
    statement.Empty();
    StatementRepeatCount = 1;
    if (source == nullptr && remaining.IsBlank()) {
        remaining.Clear();
        return false;
    }
    const CVariablesScope variables(VariablesEnabled, enable_variables);
    Lexer.SetLineCount(0);
    Lexer.SetStatementStartLine(0);
    if (source != nullptr) {
        Lexer.Start(source, this);
        ScanAtLineStart = true;
        ScanStatement();
        return true;
    }
    CStringSource script;
    for (;;) {
        // An empty batch's count ("GO 5" before anything) repeats nothing.
        StatementRepeatCount = 1;
        script.SetText(remaining.GetText());
        Lexer.Start(&script, this);
        ScanAtLineStart = remaining.GetOffset() == 0 || remaining.GetText()[-1] == u'\n';
        const int end_kind = ScanStatement();
        const char16_t* text = script.GetText();
        int start = Lexer.GetStatementStart();
        int end = script.GetPosition();
        switch (end_kind) {
        case TK_BATCH_SEPARATOR:
        case TK_SEMICOLON:
            end = script.GetTokenStart();
            if (IsSeparatorWord(Lexer.GetTokenText())) {
                StatementRepeatCount = SeparatorRepeatCount(Lexer.GetTokenText());
                Lexer.SkipLine();
            }
            break;
        case TK_SCRIPT_COMMAND:
            start = end = 0;
            if (RunScriptCommand(statement)) {
                remaining.Consume(script.GetPosition());
                return true;
            }
            break;
        case TK_VAR:
        case TK_VARIABLE:
            start = end = 0;
            try {
                DeclareBindVariable();
            } catch (const KException&) {
                // The line is taken off, so a caller that goes on after the
                // message does not meet it again.
                Lexer.SkipLine();
                remaining.Consume(script.GetPosition());
                throw;
            }
            break;
        default:
            break;
        }
        const int consumed = script.GetPosition();
        if (consumed == 0) {
            // Every scanner moves on unless only white space is left; a stop
            // here would repeat forever.
            TW_CHECK_OR_RECOVER(remaining.IsBlank(), "a statement scanner did not move");
            remaining.Clear();
            return false;
        }
        // The scanners start a statement at its first character that is not
        // white space, so trimming both ends costs only the blanks.
        end = std::max(end, start);
        while (start < end && IsWhiteSpace(text[start])) {
            ++start;
        }
        end = start + TrimmedLength(text + start, end - start);
        if (end > start) {
            statement = CString(text + start, end - start);
            remaining.Consume(consumed);
            FinishStatement(statement, end_kind);
            return true;
        }
        remaining.Consume(consumed);
        if (remaining.IsBlank()) {
            remaining.Clear();
            return false;
        }
    }
}
