#pragma once
// What the template tests of the catalog families read a query block with:
// the uses of each block in a family's operation table, and a small scanner
// that masks literals, quoted names and comments so that the structure of a
// query (its parentheses, its select list, its placeholders) can be checked
// whatever names are filled in.

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"

namespace template_shape {

// What tells one family's SQL from another's for the scanner.
struct SSyntax {
    bool bracket_names = false; // [name] quotes a name
    bool at_in_words = false;   // '@' stands in names (local variables)
};

inline bool IsBuiltin(int number) {
    return number >= QUERY_BEGIN_TRANSACTION && number <= QUERY_NO_ROWS;
}

// Every (operation, level) of the table with the query number it names.
struct SUse {
    int operation;
    int level;
    int number;
};
inline std::vector<SUse> TableUses(const SOperationRow* operations, int levels) {
    std::vector<SUse> uses;
    for (const SOperationRow* row = operations; row->id != OP_TABLE_END; ++row) {
        for (int level = 0; level < levels; ++level) {
            uses.push_back(SUse{row->id, level, row->queries[level]});
        }
    }
    return uses;
}

// The levels and operations that use each template block.
inline std::map<int, std::vector<SUse>> UsesByBlock(const SOperationRow* operations, int levels) {
    std::map<int, std::vector<SUse>> by_block;
    for (const SUse& use : TableUses(operations, levels)) {
        if (use.number > 0 && !IsBuiltin(use.number)) {
            by_block[use.number].push_back(use);
        }
    }
    return by_block;
}

// The text with comments dropped and the insides of literals and quoted
// names masked, so that two texts of the same structure compare equal
// whatever names were filled in.
struct SShape {
    bool ok = true;    // every literal, quoted name and comment closed; parentheses balanced
    std::string fault; // what was wrong
    std::u16string masked;
    bool quote_in_comment = false;
};

inline SShape Scan(std::u16string_view text, const SSyntax& syntax) {
    SShape shape;
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto fail = [&](const char* what) {
        if (shape.ok) {
            shape.ok = false;
            shape.fault = what;
        }
    };
    while (i < n) {
        const char16_t ch = text[i];
        if (ch == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n') {
                shape.quote_in_comment |= text[i] == u'\'' || text[i] == u'"';
                ++i;
            }
            continue;
        }
        if (ch == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const std::size_t end = text.find(u"*/", i + 2);
            if (end == std::u16string_view::npos) {
                fail("unclosed comment");
                break;
            }
            for (std::size_t k = i; k < end; ++k) {
                shape.quote_in_comment |= text[k] == u'\'' || text[k] == u'"';
            }
            i = end + 2;
            continue;
        }
        if (ch == u'\'' || ch == u'"' || (syntax.bracket_names && ch == u'[')) {
            const char16_t close = ch == u'[' ? u']' : ch;
            std::size_t k = i + 1;
            bool closed = false;
            while (k < n) {
                if (text[k] == close) {
                    if (k + 1 < n && text[k + 1] == close) {
                        k += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++k;
            }
            if (!closed) {
                fail(ch == u'\'' ? "unclosed literal" : "unclosed quoted name");
                break;
            }
            shape.masked += ch;
            shape.masked += u'?';
            shape.masked += close;
            i = k + 1;
            continue;
        }
        if (ch == u'(') {
            ++depth;
        } else if (ch == u')') {
            if (--depth < 0) {
                fail("closing parenthesis without an opening one");
            }
        }
        shape.masked += ch;
        ++i;
    }
    if (depth > 0) {
        fail("unclosed parenthesis");
    }
    return shape;
}

inline bool IsWordChar(char16_t ch, const SSyntax& syntax) {
    return (ch < 0x80 && std::isalnum(static_cast<unsigned char>(ch)) != 0) || ch == u'_' || ch == u'#' || ch == u'$' ||
           (syntax.at_in_words && ch == u'@');
}

inline std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& ch : out) {
        if (ch >= u'a' && ch <= u'z') {
            ch = static_cast<char16_t>(ch - u'a' + u'A');
        }
    }
    return out;
}

// The position of the keyword at parenthesis depth 0 of masked text, from
// `from` on, or npos.
inline std::size_t FindTopLevelWord(const std::u16string& masked, std::u16string_view word, std::size_t from,
                                    const SSyntax& syntax) {
    const std::u16string upper = Upper(masked);
    int depth = 0;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        if (upper[i] == u'(') {
            ++depth;
        } else if (upper[i] == u')') {
            --depth;
        } else if (depth == 0 && i >= from && upper.compare(i, word.size(), word) == 0 &&
                   (i == 0 || !IsWordChar(upper[i - 1], syntax)) &&
                   (i + word.size() >= upper.size() || !IsWordChar(upper[i + word.size()], syntax))) {
            return i;
        }
    }
    return std::u16string::npos;
}

// The number of items in the select list of a query that begins with
// SELECT (after blanks), or -1 for any other statement (EXEC, IF ...).
inline int SelectListCount(std::u16string_view query, const SSyntax& syntax) {
    const SShape shape = Scan(query, syntax);
    const std::u16string& masked = shape.masked;
    const std::size_t start = masked.find_first_not_of(u" \t\r\n");
    if (start == std::u16string::npos || Upper(masked.substr(start, 6)) != u"SELECT" ||
        (start + 6 < masked.size() && IsWordChar(masked[start + 6], syntax))) {
        return -1;
    }
    std::size_t end = masked.size();
    for (std::u16string_view word : {u"FROM", u"WHERE", u"UNION", u"ORDER"}) {
        end = std::min(end, FindTopLevelWord(masked, word, start + 6, syntax));
    }
    int items = 1;
    int depth = 0;
    for (std::size_t i = start + 6; i < end; ++i) {
        if (masked[i] == u'(') {
            ++depth;
        } else if (masked[i] == u')') {
            --depth;
        } else if (masked[i] == u',' && depth == 0) {
            ++items;
        }
    }
    return items;
}

// The "<:name:>" placeholders of a text.
inline std::vector<std::u16string> PlaceholdersOf(std::u16string_view text) {
    std::vector<std::u16string> names;
    for (std::size_t at = text.find(u"<:"); at != std::u16string_view::npos; at = text.find(u"<:", at + 2)) {
        const std::size_t end = text.find(u":>", at + 2);
        if (end != std::u16string_view::npos &&
            text.substr(at + 2, end - at - 2).find_first_of(u"<\n") == std::u16string_view::npos) {
            names.emplace_back(text.substr(at + 2, end - at - 2));
        }
    }
    return names;
}

// The text with each placeholder turned into a plain word.
inline std::u16string WithoutPlaceholders(std::u16string_view text) {
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(u"<:"); at != std::u16string_view::npos; at = text.find(u"<:", copied)) {
        const std::size_t end = text.find(u":>", at + 2);
        if (end == std::u16string_view::npos) {
            break;
        }
        out.append(text.substr(copied, at - copied));
        out.push_back(u'P');
        copied = end + 2;
    }
    out.append(text.substr(copied));
    return out;
}

inline std::u16string ReplaceAll(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    std::u16string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(from); at != std::u16string_view::npos; at = text.find(from, copied)) {
        out.append(text.substr(copied, at - copied));
        out.append(to);
        copied = at + from.size();
    }
    out.append(text.substr(copied));
    return out;
}

} // namespace template_shape
