/*
 * Builds, parses and edits ODBC connection strings of the form "key=value;". Writing goes through
 * one quoting routine, and reading goes through one parser that undoes that quoting and records
 * where each attribute sits in the source text. Lookup, removal and password hiding all work from
 * that parser, the latter two copying the text between the recorded offsets unchanged. The connect
 * text is assembled from the request's fields first and the user's options after them. Quoting and
 * parsing must change together, or written values would no longer read back the same.
 */
#include "dbaccess/odbc/odbc_connection_text.h"

#include <string_view>

#include "foundation/secret_text.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"

namespace {

// Braces are needed where a bare value would not survive ParseConnectionText: a ';' would end it
// early, a leading '{' would open a quoted value, and blanks at either end would be trimmed. '='
// is not on the list, since only the first one after the key separates: "K=a=b;" reads back as
// "a=b".
bool NeedsBraces(std::u16string_view value) {
    // front() and back() are undefined on an empty view, so this test has to come first.
    if (value.empty()) {
        return false;
    }
    return value.find_first_of(u";{}") != std::u16string_view::npos || IsWhiteSpace(value.front()) ||
           IsWhiteSpace(value.back());
}

// Returns a view into the caller's characters, not a copy, so the underlying text must outlive the
// result. Text made only of blanks gives an empty view.
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsWhiteSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsWhiteSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsPasswordKey(const CString& key) {
    return key.CompareNoCase(u"PWD") == 0 || key.CompareNoCase(u"PASSWORD") == 0;
}

// Up to the first ':' and after it; `has_colon` says whether there was one.
void SplitAtColon(const CString& server, CString& host, CString& rest, bool& has_colon) {
    const int colon = server.Find(u':');
    has_colon = colon >= 0;
    host = has_colon ? server.Left(colon) : server;
    rest = has_colon ? server.Mid(colon + 1) : CString();
}

} // namespace

CString QuoteConnectionValue(const char16_t* value) {
    // A string_view must not be built from a null pointer, so null is treated as an empty value.
    const std::u16string_view text(value != nullptr ? value : u"");
    if (!NeedsBraces(text)) {
        return CString(text);
    }
    CString quoted(u'{');
    for (const char16_t ch : text) {
        quoted += ch;
        // A closing brace is doubled so that it can't be taken for the end of the value: "a}b"
        // becomes "{a}}b}".
        if (ch == u'}') {
            quoted += u'}';
        }
    }
    quoted += u'}';
    return quoted;
}

// Only the value is quoted; the key is written as given. The closing ';' lets calls follow one
// another without a separator check.
void AppendConnectionAttribute(CString& text, const char16_t* key, const char16_t* value) {
    text += key;
    text += u'=';
    text += QuoteConnectionValue(value);
    text += u';';
}

// Returns the attributes in text order, duplicates included. Each one's start and end form a
// half-open range in the original text that takes in its trailing ';'. In "UID=bob;PWD={a;b}}c};"
// the second attribute has start 8, end 21 and value "a;b}c".
std::vector<SConnectionAttribute> ParseConnectionText(const char16_t* text) {
    std::vector<SConnectionAttribute> attributes;
    const std::u16string_view all(text != nullptr ? text : u"");
    const std::size_t length = all.size();
    std::size_t pos = 0;
    while (pos < length) {
        // Blanks and stray semicolons between attributes belong to no range, so ";;A=1" gives a
        // single attribute starting at 2.
        while (pos < length && (IsWhiteSpace(all[pos]) || all[pos] == u';')) {
            ++pos;
        }
        if (pos >= length) {
            break;
        }
        SConnectionAttribute attribute;
        attribute.start = static_cast<int>(pos);
        // Stopping at ';' as well as '=' keeps a key without a value from swallowing its
        // neighbour: "A;B=1" gives "A" with an empty value, then "B".
        const std::size_t key_end = all.find_first_of(u"=;", pos);
        const std::size_t key_stop = key_end == std::u16string_view::npos ? length : key_end;
        attribute.key = CString(Trimmed(all.substr(pos, key_stop - pos)));
        pos = key_stop;
        if (pos < length && all[pos] == u'=') {
            ++pos;
            // Blanks after '=' are passed over before the brace test, so "K= {x}" still counts as
            // braced.
            while (pos < length && (all[pos] == u' ' || all[pos] == u'\t')) {
                ++pos;
            }
            if (pos < length && all[pos] == u'{') {
                // Braced: everything up to the closing brace, "}}" standing for '}'.
                ++pos;
                while (pos < length) {
                    if (all[pos] == u'}') {
                        // The doubled brace has to be tested before a single one is accepted as
                        // the end. If no closing brace comes, the value runs to the end of the
                        // text.
                        if (pos + 1 < length && all[pos + 1] == u'}') {
                            attribute.value += u'}';
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        break;
                    }
                    attribute.value += all[pos++];
                }
                // Anything between the closing brace and the next ';' is left out of the value but
                // stays inside the attribute's range.
                const std::size_t semicolon = all.find(u';', pos);
                pos = semicolon == std::u16string_view::npos ? length : semicolon;
            } else {
                const std::size_t semicolon = all.find(u';', pos);
                const std::size_t stop = semicolon == std::u16string_view::npos ? length : semicolon;
                attribute.value = CString(Trimmed(all.substr(pos, stop - pos)));
                pos = stop;
            }
        }
        if (pos < length && all[pos] == u';') {
            ++pos;
        }
        attribute.end = static_cast<int>(pos);
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

// Keys match without regard to case and the first match wins. True means the key is present, even
// with an empty value; on a miss, `value` is cleared.
bool FindConnectionValue(const char16_t* text, const char16_t* key, CString& value) {
    for (const SConnectionAttribute& attribute : ParseConnectionText(text)) {
        if (attribute.key.CompareNoCase(key) == 0) {
            value = attribute.value;
            return true;
        }
    }
    value.Empty();
    return false;
}

// Drops every attribute with this key, not just the first, and keeps the rest as written, quoting
// included. Removing DRIVER from "A=1;DRIVER=x;B=2" copies offsets 0 to 4 and then from 13, giving
// "A=1;B=2".
CString RemoveConnectionAttribute(const char16_t* text, const char16_t* key) {
    const CString all(text);
    CString result;
    int kept_from = 0;
    for (const SConnectionAttribute& attribute : ParseConnectionText(text)) {
        if (attribute.key.CompareNoCase(key) != 0) {
            continue;
        }
        result += all.Mid(kept_from, attribute.start - kept_from);
        kept_from = attribute.end;
    }
    result += all.Mid(kept_from);
    result.Trim();
    return result;
}

CString HideConnectionPassword(const char16_t* text) {
    const CString all(text);
    CString result;
    int kept_from = 0;
    for (const SConnectionAttribute& attribute : ParseConnectionText(text)) {
        if (!IsPasswordKey(attribute.key)) {
            continue;
        }
        // Keep "key=" as written, replace everything up to the attribute's end.
        const int equals = all.Find(u'=', attribute.start);
        // A password key without '=' would otherwise pick up a later attribute's sign: in
        // "PWD;UID=bob" the search finds 7, but the attribute ends at 4.
        if (equals < 0 || equals >= attribute.end) {
            continue;
        }
        result += all.Mid(kept_from, equals + 1 - kept_from);
        result += kHiddenSecretText;
        // The range being replaced includes the terminator, so it is put back to keep the next
        // attribute separate.
        const bool had_semicolon = attribute.end > 0 && all[attribute.end - 1] == u';';
        if (had_semicolon) {
            result += u';';
        }
        kept_from = attribute.end;
    }
    result += all.Mid(kept_from);
    return result;
}

// Judges by the file name alone, so a directory that happens to contain a driver's name has no
// effect.
EOdbcDriverFamily ClassifyDriverFile(const char16_t* file) {
    if (file == nullptr) {
        return EOdbcDriverFamily::Other;
    }
    const CString path(file);
    const int slash = path.ReverseFind(u'/');
    // Without a slash ReverseFind gives -1, and Mid(0) takes the whole text.
    const CString name = path.Mid(slash + 1);
    if (IndexOfNoCase(name, u"psqlodbc") >= 0) {
        return EOdbcDriverFamily::PostgreSql;
    }
    if (IndexOfNoCase(name, u"sqlite3odbc") >= 0) {
        return EOdbcDriverFamily::Sqlite3;
    }
    if (IndexOfNoCase(name, u"maodbc") >= 0) {
        return EOdbcDriverFamily::MariaDb;
    }
    return EOdbcDriverFamily::Other;
}

// Returns defaults for the driver family, leaving out those the user's options already name. With
// "fetch=50" in the options, PostgreSql yields just "UseDeclareFetch=1;". Presence alone decides,
// so an empty value in the options also suppresses the default.
CString DriverAttributes(EOdbcDriverFamily family, const char16_t* options) {
    CString attributes;
    CString ignored;
    const auto add = [&](const char16_t* key, const char16_t* value) {
        if (!FindConnectionValue(options, key, ignored)) {
            AppendConnectionAttribute(attributes, key, value);
        }
    };
    switch (family) {
    case EOdbcDriverFamily::PostgreSql: {
        add(u"UseDeclareFetch", u"1");
        CString rows;
        rows.Format(u"%d", kPostgreSqlFetchRows);
        add(u"Fetch", rows);
        break;
    }
    case EOdbcDriverFamily::Sqlite3:
        add(u"StepAPI", u"1");
        break;
    case EOdbcDriverFamily::MariaDb:
        add(u"NO_CACHE", u"1");
        add(u"CHARSET", u"utf8mb4");
        break;
    case EOdbcDriverFamily::Other:
        break;
    }
    return attributes;
}

CString BuildConnectionText(const SOdbcConnectText& request) {
    CString text;
    if (!request.driver_name.IsEmpty()) {
        // Always braced: driver names hold blanks.
        text += u"DRIVER={";
        // The braces are written by hand here rather than by QuoteConnectionValue, so closing
        // braces in the name must be doubled here too.
        CString name = request.driver_name;
        name.Replace(u"}", u"}}");
        text += name;
        text += u"};";
    }
    const DBMS_TYPE type = request.dbms_type;
    CString host;
    CString port;
    bool has_colon = false;
    SplitAtColon(request.server, host, port, has_colon);

    const char16_t* key = u"SERVER";
    if (type == DBMS_INFORMIX) {
        // The key changes with the form of the server: "db1:1526" becomes
        // "HOST=db1;SERVICE=1526;", while a plain "ifx" becomes "SERVER=ifx;".
        key = request.server.Find(u':', 1) >= 1 ? u"HOST" : u"SERVER";
    } else if (type == DBMS_KDB) {
        key = request.user.IsEmpty() ? u"DSN" : u"DBQ";
    } else if (type == DBMS_SQLITE) {
        key = u"DSN";
    } else if (type == DBMS_TERADATA) {
        key = u"DBCNAME";
    } else if (type == DBMS_HIVE) {
        key = u"HOST";
    }

    if (type == DBMS_KDB) {
        // Here host and port stay together in one value. A PORT from the options is joined on only
        // if the server has no colon of its own: "h" with "PORT=5" gives "h:5".
        CString server = request.server;
        CString option_port;
        if (!has_colon && FindConnectionValue(request.options, u"PORT", option_port)) {
            server += u':';
            server += option_port;
        }
        AppendConnectionAttribute(text, key, server);
    } else if (type == DBMS_SQLITE) {
        // With a database the file alone is named; the server is not a source
        // then. A server that is a path names the file as well: taken for a
        // source name, the driver would open a temporary database in its
        // place, and the work done there would be lost.
        if (request.database.IsEmpty() && request.server.Find(u'/') >= 0) {
            AppendConnectionAttribute(text, u"DATABASE", request.server);
        } else if (request.database.IsEmpty()) {
            AppendConnectionAttribute(text, key, request.server);
        }
    } else {
        AppendConnectionAttribute(text, key, host);
        if (has_colon) {
            AppendConnectionAttribute(text, type == DBMS_INFORMIX ? u"SERVICE" : u"PORT", port);
        }
    }
    // The SQLite branch above writes DATABASE only when this field is empty, so the two can't both
    // add it.
    if (!request.database.IsEmpty()) {
        AppendConnectionAttribute(text, u"DATABASE", request.database);
    }
    // The password depends on the user: with no user name, neither is written.
    if (!request.user.IsEmpty()) {
        AppendConnectionAttribute(text, u"UID", request.user);
        AppendConnectionAttribute(text, u"PWD", request.password);
    }
    if (type == DBMS_SQL_SERVER && !request.application.IsEmpty()) {
        AppendConnectionAttribute(text, u"APP", request.application);
    }
    // Takes DRIVER out of the options so that it can't compete with the one written from
    // driver_name.
    const CString options = RemoveConnectionAttribute(request.options, u"DRIVER");
    if (!options.IsEmpty()) {
        text += options;
        // The options may end without a ';', and an attribute appended next would then run into
        // their last value.
        if (options[options.GetLength() - 1] != u';') {
            text += u';';
        }
    }
    // The dialect quotes a name that holds an upper-case letter (a bare one
    // the server would fold to lower case); without DELIMIDENT the session
    // would read those quotes as a string. The user's options may say
    // otherwise.
    CString delimident;
    if (type == DBMS_INFORMIX && !FindConnectionValue(request.options, u"DELIMIDENT", delimident)) {
        AppendConnectionAttribute(text, u"DELIMIDENT", u"y");
    }
    return text;
}
