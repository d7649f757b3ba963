#include "foundation/secret_text.h"

#include <cstddef>

#include "platform/core/text_case.h"

namespace {

constexpr std::u16string_view kSecretWords[] = {u"PASS", u"PW",   u"SECRET", u"TOKEN",  u"KEY",
                                                u"CRED", u"AUTH", u"COOKIE", u"PRIVATE"};

bool IsBlankOrTab(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

bool IsNameChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || ch == u'_' || ch == u'-' || ch == u'.';
}

// True when a blank at `pos` starts the next "name=value" of a text that
// separates them by blanks: blanks, a name, then '='.
bool StartsNextAttribute(std::u16string_view text, std::size_t pos) {
    while (pos < text.size() && IsWhiteSpace(text[pos])) {
        ++pos;
    }
    const std::size_t name_start = pos;
    while (pos < text.size() && IsNameChar(text[pos])) {
        ++pos;
    }
    return pos > name_start && pos < text.size() && text[pos] == u'=';
}

// Where the value that starts at `start` ends: a value in braces or quotes
// runs to its closing mark (a doubled "}}" or quote stays inside), any other
// to the next ';', or to a blank that the next "name=" follows: a password
// may hold blanks, and what is not surely another attribute is taken for a
// part of it.
std::size_t ValueEnd(std::u16string_view text, std::size_t start) {
    if (start >= text.size()) {
        return start;
    }
    const char16_t open = text[start];
    const char16_t close = open == u'{' ? u'}' : open;
    if (open == u'{' || open == u'\'' || open == u'"') {
        std::size_t pos = start + 1;
        while (pos < text.size()) {
            if (text[pos] == close) {
                if (pos + 1 < text.size() && text[pos + 1] == close) {
                    pos += 2;
                    continue;
                }
                return pos + 1;
            }
            ++pos;
        }
        return pos;
    }
    std::size_t pos = start;
    while (pos < text.size() && text[pos] != u';' && !(IsWhiteSpace(text[pos]) && StartsNextAttribute(text, pos))) {
        ++pos;
    }
    while (pos > start && IsWhiteSpace(text[pos - 1])) {
        --pos;
    }
    return pos;
}

// The URL password that starts after `scheme_end` ("://"), as a range; an
// empty range when the URL has none. The password may hold what a URL should
// have escaped ('/', '@', a blank): it runs from the first ':' to the last
// '@' before the end of the text or its next ';' or quote, unless a '/' or
// '@' comes before that ':' (it is no user's then: "me@host/a:b@c") or the
// ':' is a port's ("host:8080/a@b").
void FindUrlPasswordIn(std::u16string_view text, std::size_t scheme_end, std::size_t span_end, std::size_t& start,
                       std::size_t& end) {
    start = end = scheme_end;
    const std::u16string_view span = text.substr(scheme_end, span_end - scheme_end);
    const std::size_t colon = span.find(u':');
    const std::size_t at = span.rfind(u'@');
    if (colon == std::u16string_view::npos || at == std::u16string_view::npos || at < colon ||
        span.substr(0, colon).find_first_of(u"/@?# \t") != std::u16string_view::npos) {
        return;
    }
    const std::size_t slash = span.find(u'/', colon);
    // Digits between the ':' and a '/' are a port ("host:8080/a@b"), unless
    // what follows the '@' is a host with a path or a port of its own: then
    // the digits began a password ("root:12345/x@host/db").
    const std::u16string_view after_at = span.substr(at + 1);
    const bool host_after_at = after_at.find_first_of(u"/:") != std::u16string_view::npos;
    if (slash < at && !host_after_at) {
        bool port = slash > colon + 1;
        for (std::size_t pos = colon + 1; pos < slash && port; ++pos) {
            port = span[pos] >= u'0' && span[pos] <= u'9';
        }
        if (port) {
            return;
        }
    }
    start = scheme_end + colon + 1;
    end = scheme_end + at;
}

// The URL password that starts after `scheme_end`: first within the URL up
// to its next ';' (a connection text's separator); when no password ends
// there, the ';' is taken for a part of one ("u:p;w@h") and the span runs
// to the next quote or the end.
void FindUrlPassword(std::u16string_view text, std::size_t scheme_end, std::size_t& start, std::size_t& end) {
    const auto span_end = [&](bool past_semicolon) {
        std::size_t pos = scheme_end;
        while (pos < text.size() && (past_semicolon || text[pos] != u';') && text[pos] != u'\'' && text[pos] != u'"') {
            ++pos;
        }
        return pos;
    };
    FindUrlPasswordIn(text, scheme_end, span_end(/*past_semicolon=*/false), start, end);
    if (end > start) {
        return;
    }
    FindUrlPasswordIn(text, scheme_end, span_end(/*past_semicolon=*/true), start, end);
}

// Where a word of a value may start: the start of the text, or after a blank,
// a separator of a connection text or a quote.
bool IsWordBoundary(char16_t ch) {
    return IsWhiteSpace(ch) || ch == u'=' || ch == u';' || ch == u',' || ch == u'\'' || ch == u'"';
}

// A word boundary that a connect string's password may hold.
bool IsInsidePasswordBoundary(char16_t ch) {
    return IsWhiteSpace(ch) || ch == u';' || ch == u',';
}

// A connect string whose password is quoted ("user/\"p@ss w\"@service"):
// the user name ends at `slash`, and the quoted password runs to its closing
// quote. False when there is no user name before the '/', or no closing quote.
bool FindQuotedConnectPassword(std::u16string_view text, std::size_t floor, std::size_t slash, std::size_t& start,
                               std::size_t& end) {
    if (slash + 1 >= text.size() || text[slash + 1] != u'"') {
        return false;
    }
    std::size_t user_start = slash;
    while (user_start > floor && IsNameChar(text[user_start - 1])) {
        --user_start;
    }
    if (user_start == slash || (user_start > floor && !IsWordBoundary(text[user_start - 1]))) {
        return false;
    }
    const std::size_t close = text.find(u'"', slash + 2);
    if (close == std::u16string_view::npos) {
        return false;
    }
    start = slash + 1;
    end = close + 1;
    return true;
}

// Whether a connect string's user name and '/' start at `start`: a name,
// then a '/'. Returns the position after the '/', or 0.
std::size_t AfterConnectUser(std::u16string_view text, std::size_t start, std::size_t limit) {
    std::size_t slash = start;
    while (slash < limit && IsNameChar(text[slash])) {
        ++slash;
    }
    return slash > start && slash < limit && text[slash] == u'/' ? slash + 1 : 0;
}

// The password of a connect string "user/password@service" whose last '@'
// is at `at`, as a range; an empty range when no word from `floor` on
// starts with a user name and a '/'. The password may hold '/', '@' and
// blanks: the nearest such word before `at` starts it. A path such as
// "/home/me@x" has no user name before its first '/' and so is left alone.
void FindConnectPassword(std::u16string_view text, std::size_t floor, std::size_t at, std::size_t& start,
                         std::size_t& end) {
    start = end = at;
    std::size_t word_start = at;
    while (word_start > floor) {
        while (word_start > floor && !IsWordBoundary(text[word_start - 1])) {
            --word_start;
        }
        if (const std::size_t password = AfterConnectUser(text, word_start, at); password != 0) {
            start = password;
            return;
        }
        // A blank, ';' or ',' may stand inside the password; any other
        // boundary ends it.
        if (word_start == floor || !IsInsidePasswordBoundary(text[word_start - 1])) {
            return;
        }
        --word_start;
    }
}

// The client tools that take a password as a switch on their command line,
// by the way they take it.
enum class EPasswordSwitch {
    None,
    Glued,    // "-psecret" (the MySQL and MariaDB clients; their "-P" is a port)
    Separate, // "-P secret" or "-Psecret" (the SQL Server and Sybase clients)
};

std::size_t WordEnd(std::u16string_view text, std::size_t start) {
    while (start < text.size() && !IsWhiteSpace(text[start])) {
        ++start;
    }
    return start;
}

std::size_t NextWordStart(std::u16string_view text, std::size_t pos) {
    while (pos < text.size() && IsWhiteSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

// The tool a text runs, by the name of any of its words (a path's last part).
EPasswordSwitch PasswordSwitchOf(std::u16string_view text) {
    static constexpr std::u16string_view kGlued[] = {u"mysql",   u"mysqldump",    u"mysqladmin",   u"mysqlimport",
                                                     u"mariadb", u"mariadb-dump", u"mariadb-admin"};
    static constexpr std::u16string_view kSeparate[] = {u"sqlcmd", u"osql", u"isql", u"bcp", u"bsql"};
    for (std::size_t start = NextWordStart(text, 0); start < text.size();
         start = NextWordStart(text, WordEnd(text, start))) {
        std::u16string_view word = text.substr(start, WordEnd(text, start) - start);
        if (const std::size_t slash = word.rfind(u'/'); slash != std::u16string_view::npos) {
            word.remove_prefix(slash + 1);
        }
        for (const std::u16string_view tool : kGlued) {
            if (EqualsNoCaseView(word, tool)) {
                return EPasswordSwitch::Glued;
            }
        }
        for (const std::u16string_view tool : kSeparate) {
            if (EqualsNoCaseView(word, tool)) {
                return EPasswordSwitch::Separate;
            }
        }
    }
    return EPasswordSwitch::None;
}

// The password a word starting at `start` gives as a switch of the tool, or
// as "USER name USING password" (a CONNECT statement): its range, empty when
// the word gives none.
void FindSwitchPassword(std::u16string_view text, std::size_t start, EPasswordSwitch tool, std::size_t& hide_start,
                        std::size_t& hide_end) {
    hide_start = hide_end = start;
    const std::size_t end = WordEnd(text, start);
    const std::u16string_view word = text.substr(start, end - start);
    const auto next_word = [&] {
        hide_start = NextWordStart(text, end);
        hide_end = WordEnd(text, hide_start);
    };
    if (tool == EPasswordSwitch::Glued && word.size() > 2 && word.substr(0, 2) == u"-p") {
        hide_start = start + 2;
        hide_end = end;
    } else if (tool == EPasswordSwitch::Separate && word.substr(0, 2) == u"-P") {
        if (word.size() > 2) {
            hide_start = start + 2;
            hide_end = end;
        } else {
            next_word();
        }
    } else if (EqualsNoCaseView(word, u"USING") && start > 0) {
        // The word two before names the user: "USER scott USING tiger".
        std::size_t before = start;
        for (int word_idx = 0; word_idx < 2 && before > 0; ++word_idx) {
            while (before > 0 && IsWhiteSpace(text[before - 1])) {
                --before;
            }
            while (before > 0 && !IsWhiteSpace(text[before - 1])) {
                --before;
            }
        }
        if (EqualsNoCaseView(text.substr(before, WordEnd(text, before) - before), u"USER")) {
            next_word();
        }
    }
}

} // namespace

bool IsSecretName(std::u16string_view name) {
    for (const std::u16string_view word : kSecretWords) {
        if (name.size() < word.size()) {
            continue;
        }
        for (std::size_t at = 0; at + word.size() <= name.size(); ++at) {
            if (EqualsNoCaseView(name.substr(at, word.size()), word)) {
                return true;
            }
        }
    }
    return false;
}

CString HideSecretValues(std::u16string_view text) {
    CString result;
    std::size_t copied = 0;
    std::size_t pos = 0;
    const EPasswordSwitch tool = PasswordSwitchOf(text);
    while (pos < text.size()) {
        std::size_t hide_start = 0;
        std::size_t hide_end = 0;
        const bool word_start = !IsWhiteSpace(text[pos]) && (pos == 0 || IsWhiteSpace(text[pos - 1]));
        if (word_start) {
            FindSwitchPassword(text, pos, tool, hide_start, hide_end);
        }
        if (hide_end > hide_start) {
            // Taken below.
        } else if (text[pos] == u'=') {
            // Blanks may stand on either side of the '=' ("Pwd = x").
            std::size_t name_end = pos;
            while (name_end > copied && IsBlankOrTab(text[name_end - 1])) {
                --name_end;
            }
            std::size_t name_start = name_end;
            while (name_start > 0 && IsNameChar(text[name_start - 1])) {
                --name_start;
            }
            if (name_start < name_end && IsSecretName(text.substr(name_start, name_end - name_start))) {
                hide_start = pos + 1;
                while (hide_start < text.size() && IsBlankOrTab(text[hide_start])) {
                    ++hide_start;
                }
                hide_end = ValueEnd(text, hide_start);
            }
        } else if (text[pos] == u'/' && FindQuotedConnectPassword(text, copied, pos, hide_start, hide_end)) {
            // Taken whole below.
        } else if (text.substr(pos, 3) == u"://") {
            FindUrlPassword(text, pos + 3, hide_start, hide_end);
        } else if (text[pos] == u'@') {
            // The last '@' of the word ends a password that holds one.
            std::size_t at = pos;
            for (std::size_t next = pos + 1; next < text.size() && !IsWordBoundary(text[next]); ++next) {
                if (text[next] == u'@') {
                    at = next;
                }
            }
            FindConnectPassword(text, copied, at, hide_start, hide_end);
        }
        if (hide_end > hide_start) {
            result.Append(text.data() + copied, static_cast<int>(hide_start - copied));
            result += kHiddenSecretText;
            copied = hide_end;
            pos = hide_end;
            continue;
        }
        ++pos;
    }
    result.Append(text.data() + copied, static_cast<int>(text.size() - copied));
    return result;
}

CString EnvironmentEntryForLog(std::u16string_view entry) {
    const std::size_t equals = entry.find(u'=');
    if (equals == std::u16string_view::npos) {
        return HideSecretValues(entry);
    }
    CString result(entry.substr(0, equals + 1));
    if (IsSecretName(entry.substr(0, equals))) {
        result += kHiddenSecretText;
        return result;
    }
    const std::u16string_view value = entry.substr(equals + 1);
    // A whole value "user/password" is a connect string without its service.
    if (const std::size_t password = AfterConnectUser(value, 0, value.size());
        password != 0 && password < value.size() &&
        value.find_first_of(u"/@=;", password) == std::u16string_view::npos) {
        result.Append(value.data(), static_cast<int>(password));
        result += kHiddenSecretText;
        return result;
    }
    result += HideSecretValues(value);
    return result;
}
