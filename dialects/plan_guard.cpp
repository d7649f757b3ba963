#include "dialects/plan_guard.h"

#include <algorithm>
#include <string>

#include "dbaccess/db_command.h"
#include "platform/core/text_case.h"

namespace {

constexpr std::u16string_view kReadingStarts[] = {u"SELECT", u"VALUES", u"TABLE", u"SHOW", u"WITH"};
constexpr std::u16string_view kWritingWords[] = {u"INSERT",  u"UPDATE", u"DELETE", u"MERGE", u"INTO",   u"TRUNCATE",
                                                 u"DROP",    u"CREATE", u"ALTER",  u"GRANT", u"REVOKE", u"EXEC",
                                                 u"EXECUTE", u"CALL",   u"COPY",   u"LOCK"};

bool IsWordChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || ch == u'_' || ch == u'$' || ch == u'#' || ch == u'@';
}

// The position after the quoted part that starts at `at` with `close` as
// its closing character (doubled, it stands for itself); the end of an
// unclosed one.
std::size_t QuotedEnd(std::u16string_view text, std::size_t at, char16_t close) {
    for (std::size_t pos = at + 1; pos < text.size(); ++pos) {
        if (text[pos] != close) {
            continue;
        }
        if (pos + 1 < text.size() && text[pos + 1] == close) {
            ++pos;
            continue;
        }
        return pos + 1;
    }
    return text.size();
}

} // namespace

// The words are read as a lexer would, past literals, quoted names and
// comments, so a word inside a string ("SELECT 'DELETE'") writes nothing.
// An unknown first word counts as writing: the rule errs toward not running.
bool ReadsDataOnly(std::u16string_view statement) {
    bool first = true;
    std::size_t at = 0;
    while (at < statement.size()) {
        const char16_t ch = statement[at];
        const char16_t next = at + 1 < statement.size() ? statement[at + 1] : u'\0';
        if (ch == u'-' && next == u'-') {
            at = std::min(statement.find(u'\n', at), statement.size());
        } else if (ch == u'/' && next == u'*') {
            const std::size_t close = statement.find(u"*/", at + 2);
            at = close == std::u16string_view::npos ? statement.size() : close + 2;
        } else if (ch == u'\'' || ch == u'"' || ch == u'`') {
            at = QuotedEnd(statement, at, ch);
        } else if (ch == u'[') {
            at = QuotedEnd(statement, at, u']');
        } else if (IsWordChar(ch)) {
            const std::size_t start = at;
            while (at < statement.size() && IsWordChar(statement[at])) {
                ++at;
            }
            std::u16string word(statement.substr(start, at - start));
            std::transform(word.begin(), word.end(), word.begin(), [](char16_t c) { return ToUpperChar(c); });
            if (first &&
                std::find(std::begin(kReadingStarts), std::end(kReadingStarts), word) == std::end(kReadingStarts)) {
                return false;
            }
            if (std::find(std::begin(kWritingWords), std::end(kWritingWords), word) != std::end(kWritingWords)) {
                return false;
            }
            first = false;
        } else {
            ++at;
        }
    }
    return !first;
}

void ReportActualPlanNotRun(CDbCommand* command) {
    if (command == nullptr) {
        return;
    }
    command->AddMessage(u"The actual plan is had only by running the statement, and this statement changes data: "
                        u"it was not run. The estimated plan shows it without running it.",
                        nullptr, 1, 0);
}
