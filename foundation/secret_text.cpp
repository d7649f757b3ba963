#include "foundation/secret_text.h"

#include <cstddef>

#include "platform/core/text_case.h"

namespace {

constexpr std::u16string_view kSecretWords[] = {u"PASS",       u"PW",   u"SECRET", u"TOKEN",  u"KEY",
                                                u"CREDENTIAL", u"AUTH", u"COOKIE", u"PRIVATE"};

bool IsNameChar(char16_t ch) {
    return IsAlphaNumericChar(ch) || ch == u'_' || ch == u'-' || ch == u'.';
}

// Where the value that starts at `start` ends: a value in braces or quotes
// runs to its closing mark (a doubled "}}" or quote stays inside), any other
// to the next ';' or blank.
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
    while (pos < text.size() && text[pos] != u';' && !IsWhiteSpace(text[pos])) {
        ++pos;
    }
    return pos;
}

// The URL password that starts after `scheme_end` ("://"), as a range; an
// empty range when the URL has none.
void FindUrlPassword(std::u16string_view text, std::size_t scheme_end, std::size_t& start, std::size_t& end) {
    start = end = scheme_end;
    std::size_t authority_end = scheme_end;
    while (authority_end < text.size() && text[authority_end] != u'/' && text[authority_end] != u'?' &&
           text[authority_end] != u'#' && !IsWhiteSpace(text[authority_end])) {
        ++authority_end;
    }
    const std::u16string_view authority = text.substr(scheme_end, authority_end - scheme_end);
    const std::size_t at = authority.rfind(u'@');
    if (at == std::u16string_view::npos) {
        return;
    }
    const std::size_t colon = authority.substr(0, at).find(u':');
    if (colon == std::u16string_view::npos) {
        return;
    }
    start = scheme_end + colon + 1;
    end = scheme_end + at;
}

// Where a word of a value may start: the start of the text, or after a blank,
// a separator of a connection text or a quote.
bool IsWordBoundary(char16_t ch) {
    return IsWhiteSpace(ch) || ch == u'=' || ch == u';' || ch == u',' || ch == u'\'' || ch == u'"';
}

// The password of a connect string "user/password@service" whose '@' is at
// `at`, as a range; an empty range when the word before `at` (from no
// earlier than `floor`) is not a user name, a '/' and a password. A path
// such as "/home/me@x" or "a/b/c@d" has no user name before its first '/'
// and so is left alone.
void FindConnectPassword(std::u16string_view text, std::size_t floor, std::size_t at, std::size_t& start,
                         std::size_t& end) {
    start = end = at;
    std::size_t word_start = at;
    while (word_start > floor && !IsWordBoundary(text[word_start - 1])) {
        --word_start;
    }
    std::size_t slash = word_start;
    while (slash < at && IsNameChar(text[slash])) {
        ++slash;
    }
    if (slash == word_start || slash >= at || text[slash] != u'/') {
        return;
    }
    if (text.substr(slash + 1, at - slash - 1).find(u'/') != std::u16string_view::npos) {
        return;
    }
    start = slash + 1;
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
    while (pos < text.size()) {
        std::size_t hide_start = 0;
        std::size_t hide_end = 0;
        if (text[pos] == u'=') {
            std::size_t name_start = pos;
            while (name_start > 0 && IsNameChar(text[name_start - 1])) {
                --name_start;
            }
            if (name_start < pos && IsSecretName(text.substr(name_start, pos - name_start))) {
                hide_start = pos + 1;
                hide_end = ValueEnd(text, hide_start);
            }
        } else if (text.substr(pos, 3) == u"://") {
            FindUrlPassword(text, pos + 3, hide_start, hide_end);
        } else if (text[pos] == u'@') {
            FindConnectPassword(text, copied, pos, hide_start, hide_end);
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
    result += HideSecretValues(entry.substr(equals + 1));
    return result;
}
