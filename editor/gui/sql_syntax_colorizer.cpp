/*
 * Turns a line of SQL into colour runs for drawing, and finds the partner of the bracket, region
 * line or block keyword at the caret. ParseLine makes one pass over a line and offers pieces to a
 * chain of scanners that share a scan position and a cookie. The cookie's bits carry open comments
 * and quotes to the next line, so a line must be parsed with the cookie of the line above it.
 * UpdateMatch stores the found pair in m_range, which ParseLine paints when it has an output to
 * fill. The matchers combine the buffer's stored cookies with a lexer of their own, started at the
 * caret.
 */
#include "editor/gui/sql_syntax_colorizer.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "dialects/sql_lexer.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_text_source.h"
#include "foundation/theme_colors.h"
#include "platform/core/text_case.h"

namespace {

// Rows of the theme colour table.
constexpr int kRowBackground = 2;
constexpr int kRowText = 3;
constexpr int kRowBackgroundAlt = 4;
constexpr int kRowTextAlt = 5;
constexpr int kRowCurrentLine = 8;
constexpr int kRowMatch = 9;
constexpr int kRowKeyword = 10;
constexpr int kRowTable = 11;
constexpr int kRowView = 12;
constexpr int kRowSysTable = 13;
constexpr int kRowProcedure = 14;
constexpr int kRowFunction = 15;
constexpr int kRowCommand = 16;
constexpr int kRowVariable = 17;
constexpr int kRowString = 18;
constexpr int kRowComment = 19;
constexpr int kRowMark0 = 20;

// Keeps bits 16 to 24 of the keyword flags, the ones that choose a colour. Lower bits must be
// masked off first, because KeywordColorKind compares the remaining value as a whole.
constexpr DWORD kKindFlagsMask = 0x1FF0000;
// Owner entries, schemas and packages are never coloured themselves.
constexpr DWORD kContainerTypes = 0x80000 | 0x40000 | 0x2000;

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

// The text starts with the prefix, ignoring case.
bool StartsWithNoCase(const char16_t* text, int length, std::u16string_view prefix) {
    // The length test must come first: the view below takes prefix.size() characters and would
    // otherwise read past a shorter text.
    if (length < static_cast<int>(prefix.size())) {
        return false;
    }
    return EqualsNoCaseView(std::u16string_view(text, prefix.size()), prefix);
}

int Find(const char16_t* text, int length, int from, std::u16string_view what) {
    // The result counts from the start of the text, not from `from`. A `from` at or past the end
    // simply gives -1, so callers may pass the position after a quote that opens at the end of the
    // line.
    const std::u16string_view view(text, length);
    const size_t at = view.find(what, from);
    return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

// The q-quote's delimiter is kept in the cookie's tag bits while the quote
// is open across lines; a delimiter beyond them cannot be kept.
constexpr DWORD kMaxKeptQDelimiter = PC_TAG_MASK >> PC_TAG_SHIFT;

// The length of the q-quote opener's prefix at h: 2 for q' and 3 for the
// national nq' (any case), when a delimiter follows; 0 for anything else.
int QQuoteAt(const char16_t* text, int length, int h) {
    // For "nq'[a]'" at h = 0 the n is stepped over, q and the quote are found at 1 and 2, and the
    // result is 3, the index of the delimiter relative to h. An "n" without a q-quote after it
    // gives 0 and is later read as an ordinary word.
    int at = h;
    if ((text[at] == u'n' || text[at] == u'N') && at + 1 < length) {
        ++at;
    }
    if ((text[at] != u'q' && text[at] != u'Q') || at + 2 >= length || text[at + 1] != u'\'') {
        return 0;
    }
    const char16_t delimiter = text[at + 2];
    // A quote or white space cannot be a delimiter, and one too large for the tag bits is refused
    // here, so that QCloserBits never has to cut a character short.
    if (delimiter == u'\'' || IsWhiteSpace(delimiter) || delimiter > kMaxKeptQDelimiter) {
        return 0;
    }
    return at + 2 - h;
}

// The tag bits of an open q-quote: none for the common q'[ ... ]', else
// the closing delimiter.
DWORD QCloserBits(char16_t close) {
    // Storing ] as zero works because no accepted quote closes with a zero character; QCloserOf
    // turns the zero back into ].
    return close == u']' ? 0u : static_cast<DWORD>(close) << PC_TAG_SHIFT;
}

// The closing delimiter of the q-quote the cookie holds open.
char16_t QCloserOf(DWORD cookie) {
    const auto close = static_cast<char16_t>((cookie & PC_TAG_MASK) >> PC_TAG_SHIFT);
    return close == u'\0' ? u']' : close;
}

// The closing quote of a quote open before `from`, or -1; with `escapes` a
// backslash takes the character after it into the quote.
int FindQuoteClose(const char16_t* text, int length, int from, char16_t quote, bool escapes) {
    // A doubled quote needs no case of its own. In 'it''s' the first quote closes at index 3, the
    // caller resumes at 4, finds a new quote there and closes it at 6, so the colour stays the
    // same throughout. A backslash as the last character moves past the end and leaves the quote
    // open.
    for (int at = from; at < length; ++at) {
        if (text[at] == u'\\' && escapes) {
            ++at;
            continue;
        }
        if (text[at] == quote) {
            return at;
        }
    }
    return -1;
}

// The length of the dollar-quote tag ("$$", "$body$") at `at`, or 0 (the
// lexer's rule, kept within the line).
int DollarTagAt(const char16_t* text, int length, int at) {
    if (at >= length || text[at] != u'$') {
        return 0;
    }
    const auto tag_char = [](char16_t ch, bool first) {
        return ch == u'_' || ch >= 0x80 || (first ? IsAlphaChar(ch) : IsAlphaNumericChar(ch));
    };
    int end = at + 1;
    // The first character of a tag may not be a digit, while later ones may. "$body$" gives 6 and
    // "$$" gives 2, but "$1$" stops at the digit and gives 0, so a numbered parameter does not
    // open a quote.
    if (end < length && tag_char(text[end], /*first=*/true)) {
        while (end < length && tag_char(text[end], /*first=*/false)) {
            ++end;
        }
    }
    return end < length && text[end] == u'$' ? end + 1 - at : 0;
}

// A tag's hash in the cookie: the tag itself does not fit in it.
DWORD TagHash(const char16_t* tag, int length) {
    // The tag is hashed with both its dollar signs, so opener and closer must be measured by
    // DollarTagAt alike. For "$$" the value goes 2, then 2 * 31 + 36 = 98, then 98 * 31 + 36 =
    // 3074, before it is shifted and masked to the tag bits.
    DWORD hash = static_cast<DWORD>(length);
    for (int index = 0; index < length; ++index) {
        hash = hash * 31 + tag[index];
    }
    return (hash << PC_TAG_SHIFT) & PC_TAG_MASK;
}

// "/*!" or "/*M!" at `at` (an executable comment's opener); its length with
// the version number after it, or 0.
int ExecutableOpenerAt(const char16_t* text, int length, int at) {
    if (at + 2 >= length || text[at] != u'/' || text[at + 1] != u'*') {
        return 0;
    }
    int end = at + 2;
    if (text[end] == u'M') {
        ++end;
    }
    if (end >= length || text[end] != u'!') {
        return 0;
    }
    ++end;
    while (end < length && text[end] >= u'0' && text[end] <= u'9') {
        ++end;
    }
    return end - at;
}

CString TrimmedRest(const char16_t* text, int length, int from) {
    // Clamping at zero makes a text that ends before `from` give an empty string instead of a
    // negative count.
    CString out(text + from, std::max(0, length - from));
    out.Trim();
    return out;
}

} // namespace

// ---- Colours -------------------------------------------------------------------------------

COLORREF CSqlSyntaxColorizer::GetColor(int kind) const {
    // Production connections swap the editor's own background and text rows for a second pair,
    // while item and column text keep the normal row. Kinds not listed here go to m_fallback, and
    // give 0 when none is set.
    switch (kind) {
    case EK_ITEM_TEXT:
    case EK_COLUMN:
    case EK_COLUMN_ALT:
        return ThemeColorByIndex(kRowText);
    case EK_BACKGROUND:
        return ThemeColorByIndex(m_production ? kRowBackgroundAlt : kRowBackground);
    case EK_TEXT:
        return ThemeColorByIndex(m_production ? kRowTextAlt : kRowText);
    case EK_SELECTION_BACK:
        return ThemeColorByIndex(m_focused ? CLR_T_SELECT_BACK : CLR_T_CTRL_BACK);
    case EK_MARGIN:
    case EK_MARGIN_UNFOCUSED:
        return ThemeColorByIndex(CLR_T_CTRL_BACK);
    case EK_KEYWORD:
        return ThemeColorByIndex(kRowKeyword);
    case EK_COMMENT:
        return ThemeColorByIndex(kRowComment);
    case EK_STRING:
        return ThemeColorByIndex(kRowString);
    case EK_TABLE:
        return ThemeColorByIndex(kRowTable);
    case EK_SYSTEM_TABLE:
        return ThemeColorByIndex(kRowSysTable);
    case EK_VIEW:
        return ThemeColorByIndex(kRowView);
    case EK_PROCEDURE:
        return ThemeColorByIndex(kRowProcedure);
    case EK_FUNCTION:
        return ThemeColorByIndex(kRowFunction);
    case EK_COMMAND:
        return ThemeColorByIndex(kRowCommand);
    case EK_VARIABLE:
    case EK_SUBST_VARIABLE:
        return ThemeColorByIndex(kRowVariable);
    case EK_MATCH:
        return ThemeColorByIndex(kRowMatch);
    case EK_MARK_FIRST:
    case EK_MARK_FIRST + 1:
    case EK_MARK_FIRST + 2:
    case EK_MARK_FIRST + 3:
        return ThemeColorByIndex(kRowMark0 + kind - EK_MARK_FIRST);
    case EK_CURRENT_LINE:
        return ThemeColorByIndex(kRowCurrentLine);
    default:
        return m_fallback ? m_fallback(kind) : 0;
    }
}

int CSqlSyntaxColorizer::KeywordColorKind(DWORD kind_flags, bool followed_by_paren) {
    kind_flags &= kKindFlagsMask;
    // The 0x20000 bit makes a word a function only in front of a parenthesis. A word flagged
    // 0x30000 is a function in "word(", and otherwise loses the bit, leaving 0x10000, which is a
    // keyword.
    if (kind_flags & 0x20000) {
        if (followed_by_paren) {
            return EK_FUNCTION;
        }
        kind_flags &= ~0x20000u;
    }
    // The remaining flags are compared as one value, so a combination that is not listed, such as
    // 0x110000, ends up as plain text.
    switch (kind_flags) {
    case 0x10000:
    case 0x200000:
        return EK_KEYWORD;
    case 0x20000:
    case 0x40000:
    case 0x60000:
        return EK_FUNCTION;
    case 0x80000:
        return EK_TABLE;
    case 0x100000:
        return EK_COMMAND;
    case 0x800000:
        return EK_VARIABLE;
    case 0x1000000:
        return EK_SUBST_VARIABLE;
    default:
        return EK_TEXT;
    }
}

// A piece of kind 19 to 23 is a background under the view's text colour;
// every other kind colours the text.
// Runs past the visible part are not kept: nothing draws them, and a line
// of megabytes would otherwise collect a run per token for every paint.
void CSqlSyntaxColorizer::AddColorRun(int position, int kind, std::vector<SColorRun>* runs) const {
    // Callers may pass a null output, which is how a re-parse without drawing runs through the
    // same scanners. Runs must arrive in ascending position, since only the last one is looked at
    // below.
    if (!runs || position > m_run_limit) {
        return;
    }
    SColorRun run;
    run.start = position;
    if (kind >= EK_MATCH && kind <= EK_MARK_FIRST + 3) {
        run.text = RunColor(EK_TEXT);
        run.back = RunColor(kind);
    } else {
        run.text = RunColor(kind);
        run.back = kDefaultColor;
    }
    if (!runs->empty()) {
        SColorRun& last = runs->back();
        // A second run at the same place replaces the first. Scanners rely on this: after a quote
        // closes, a text run is added at the next character, and the keyword that starts right
        // there simply overwrites it.
        if (last.start == position) {
            last.text = run.text;
            last.back = run.back;
            return;
        }
        // A run has no length and lasts until the next one starts, so a neighbour with the same
        // colours can be dropped without changing the picture.
        if (last.text == run.text && last.back == run.back) {
            return;
        }
    }
    runs->push_back(run);
}

// The theme is asked once per kind and line, not once per token.
COLORREF CSqlSyntaxColorizer::RunColor(int kind) const {
    // Kinds outside the table skip the cache. The shift below needs a kind under 32, as the known
    // colours are bits of one 32-bit value.
    if (kind < 0 || kind >= kRunColorKinds) {
        return GetColor(kind);
    }
    const uint32_t bit = 1u << kind;
    if (!(m_run_colors_known & bit)) {
        m_run_colors[kind] = GetColor(kind);
        m_run_colors_known |= bit;
    }
    return m_run_colors[kind];
}

bool CSqlSyntaxColorizer::IsMarkedWord(const char16_t* word, int length, int position,
                                       std::vector<SColorRun>* runs) const {
    const std::u16string_view view(word, length);
    // The word under the caret is tested before the marked words, so it wins when it is also
    // marked. The comparison ignores case and needs the whole word to match.
    if (!m_current_word.IsEmpty() && EqualsNoCaseView(view, m_current_word.View())) {
        AddColorRun(position, EK_MATCH, runs);
        return true;
    }
    for (int slot = 0; slot < kMarkWordCount; ++slot) {
        if (!m_mark_words[slot].IsEmpty() && EqualsNoCaseView(view, m_mark_words[slot].View())) {
            AddColorRun(position, EK_MARK_FIRST + slot, runs);
            return true;
        }
    }
    return false;
}

// ---- The line scanner ----------------------------------------------------------------------

int CSqlSyntaxColorizer::SkipOpenPiece(const char16_t* text, int length, int h, DWORD& cookie) const {
    if (cookie & PC_IN_COMMENT) {
        const bool nested = (m_rules & SQL_LEX_NESTED_COMMENTS) != 0;
        int depth = 1 + static_cast<int>((cookie & PC_DEPTH_MASK) >> PC_DEPTH_SHIFT);
        for (int at = h; at + 1 < length; ++at) {
            if (text[at] == u'*' && text[at + 1] == u'/') {
                ++at;
                if (--depth == 0) {
                    cookie &= ~(PC_IN_COMMENT | PC_DEPTH_MASK);
                    return at + 1;
                }
            } else if (nested && text[at] == u'/' && text[at + 1] == u'*') {
                ++at;
                ++depth;
            }
        }
        // The comment goes on below, so its depth is written back. The cap at 15 keeps the value
        // inside its bits, which means that nesting is tracked down to 16 levels.
        cookie = (cookie & ~PC_DEPTH_MASK) | (static_cast<DWORD>(std::min(depth - 1, 15)) << PC_DEPTH_SHIFT);
        return -1;
    }
    const bool escapes = (cookie & PC_ESCAPES) != 0;
    int close = -1;
    int after = 1;
    // The quote bits exclude each other, because a scanner sets one and then ends the line.
    // Backslashes matter here only if PC_ESCAPES was stored when the quote was opened, so the
    // closing rule stays that of the opening line.
    if (cookie & PC_IN_STRING) {
        close = FindQuoteClose(text, length, h, u'\'', escapes);
    } else if (cookie & PC_IN_DQ_STRING) {
        close = FindQuoteClose(text, length, h, u'"', escapes);
    } else if (cookie & PC_IN_BACKQUOTE) {
        close = Find(text, length, h, u"`");
    } else if (cookie & PC_IN_Q_STRING) {
        // A q-quote ends at the delimiter and the quote together, two characters, so a lone quote
        // or a lone delimiter inside it does not close it.
        const char16_t closer[] = {QCloserOf(cookie), u'\'', u'\0'};
        close = Find(text, length, h, closer);
        after = 2;
    } else if (cookie & PC_IN_DOLLAR) {
        // Each position is tried as the start of a tag. A dollar sign in the text or a tag with a
        // different hash is passed over, so "$a$" may stand inside a $body$ quote.
        for (int at = h; at < length; ++at) {
            const int tag = DollarTagAt(text, length, at);
            if (tag > 0 && TagHash(text + at, tag) == (cookie & PC_TAG_MASK)) {
                close = at;
                after = tag;
                break;
            }
        }
    }
    if (close < 0) {
        return -1;
    }
    // The tag bits go together with the quote bits, because the next q-quote or dollar quote
    // combines its own tag with OR. The bit of an open executable comment is not in this list and
    // survives the quote.
    cookie &=
        ~(PC_IN_STRING | PC_IN_DQ_STRING | PC_IN_BACKQUOTE | PC_IN_Q_STRING | PC_IN_DOLLAR | PC_ESCAPES | PC_TAG_MASK);
    return close + after;
}

// The line being scanned by ParseLine and its scanners; h is the scan
// position and cookie the state so far.
struct CSqlSyntaxColorizer::SLineScan {
    const char16_t* text = nullptr;
    int line = 0;
    int length = 0;
    std::vector<SColorRun>* runs = nullptr;
    // The visible part of the line as the caller gave it. ScanWord and ScanQuote read a negative
    // bound as no limit on that side.
    int first_column = -1;
    int last_column = -1;
    // Set when runs are wanted and at least one visible bound was given; without it, names and
    // keywords are not looked up.
    bool lookups = false;
    DWORD cookie = 0;
    int h = 0;
};

// One pass over the line with the scan position h. The state carried between
// lines is the cookie: inside a block comment (and how deep, where comments
// nest), inside a '..', "..", `..` or q'[ ... ]' quote, inside a dollar
// quote, after an executable comment's opener. Everything else (words,
// quotes closed on the line, operators) starts and ends on the line. Words are looked up only when they
// lie in the visible part and only while drawing (an output is given), so
// the buffer's re-parse after an edit does no lookups at all.
DWORD CSqlSyntaxColorizer::ParseLine(DWORD cookie, const char16_t* text, int line, int length,
                                     std::vector<SColorRun>* runs, int first_column, int last_column) {
    // Drops bits that describe a single line's match range, so what was highlighted on the line
    // above cannot leak into this one.
    cookie &= PC_STATE_MASK;
    m_rules = m_dialect ? m_dialect->GetLexRules() : 0;
    // The colour cache lives for one call. Focus, theme or production state may differ at the next
    // paint, and a kept colour would then be stale.
    m_run_colors_known = 0;
    // The drawing shows the run starting just past the last visible column.
    m_run_limit = last_column >= 0 ? last_column + 2 : INT_MAX;
    // The range bits are added only while drawing. A re-parse without an output must give the same
    // cookie whatever is highlighted at the moment.
    if (runs && m_range.IsSet()) {
        if (line > m_range.start_line && line < m_range.end_line) {
            cookie |= PC_RANGE_INSIDE;
        }
        // Column 0 covers the region match, which has zero lengths and is therefore not picked up
        // by ScanVariableOrMatch.
        if (line == m_range.start_line && m_range.start_column == 0) {
            cookie |= PC_RANGE_FIRST;
        }
        if (line == m_range.end_line && m_range.end_column == 0) {
            cookie |= PC_RANGE_LAST;
        }
    }
    // An empty line has nothing to scan but must hand on the open state, or a comment or quote
    // would end at the first blank line inside it.
    if (length <= 0 || !text) {
        return cookie & (PC_STATE_MASK | PC_RANGE_INSIDE);
    }
    SLineScan scan{text, line, length, runs, first_column, last_column};
    scan.lookups = runs != nullptr && !(first_column < 0 && last_column < 0);
    scan.cookie = cookie;
    // A reference into the scan, so that the loop sees each step the scanners make. A scanner that
    // returns Next must have moved it forward, or the loop would not end.
    int& h = scan.h;
    constexpr DWORD kOpenQuotes = PC_IN_STRING | PC_IN_DQ_STRING | PC_IN_BACKQUOTE | PC_IN_Q_STRING | PC_IN_DOLLAR;
    if (cookie & PC_IN_COMMENT) {
        // Only the colour is set here. The loop below finds the end of the comment, as it does for
        // one opened later on the same line.
        AddColorRun(0, EK_COMMENT, runs);
    } else if (cookie & kOpenQuotes) {
        // A backquoted name is an identifier and keeps the text colour, while the other open
        // quotes are coloured as strings.
        AddColorRun(0, (cookie & PC_IN_BACKQUOTE) ? EK_TEXT : EK_STRING, runs);
        h = SkipOpenPiece(text, length, 0, scan.cookie);
        if (h < 0) {
            return scan.cookie;
        }
        AddColorRun(h, EK_TEXT, runs);
    } else {
        AddColorRun(0, EK_TEXT, runs);
    }
    while (h < length) {
        // Read afresh in each round, because ScanCommentOrCommand may just have opened a comment.
        const bool in_comment = (scan.cookie & PC_IN_COMMENT) != 0;
        if (!in_comment && IsBlank(text[h])) {
            AddColorRun(h, EK_TEXT, runs);
            while (h < length && IsBlank(text[h])) {
                ++h;
            }
            continue;
        }
        if (in_comment) {
            // Inside a comment only its end counts: jump to it, so that a
            // comment opened above thousands of lines re-parses them fast.
            const int after = SkipOpenPiece(text, length, h, scan.cookie);
            if (after < 0) {
                return scan.cookie;
            }
            h = after;
            AddColorRun(h, EK_TEXT, runs);
            continue;
        }
        // Each scanner takes the piece at h or leaves it to the next one.
        EScanStep step = ScanCommentOrCommand(scan);
        // The order matters. Comments go first so that quotes inside them are ignored, and
        // prefixed strings go before words because the letter of q'..' or e'..' would otherwise be
        // taken as a word and its delimiter rule lost. The match range is tried before words so
        // that a matched BEGIN gets the match colour instead of the keyword colour.
        if (step == EScanStep::NotHere) {
            step = ScanPrefixedString(scan);
        }
        if (step == EScanStep::NotHere) {
            step = ScanQuote(scan);
        }
        if (step == EScanStep::NotHere) {
            step = ScanBracketName(scan);
        }
        if (step == EScanStep::NotHere) {
            step = ScanVariableOrMatch(scan);
        }
        if (step == EScanStep::NotHere) {
            step = ScanWord(scan);
        }
        // The rest of the line belongs to the piece just found. The position may still be short of
        // the end, so the cookie is what counts here.
        if (step == EScanStep::LineDone) {
            return scan.cookie;
        }
        // Nobody took the character, so it is an operator or other sign: one character of plain
        // text, and the scan goes on behind it.
        if (step == EScanStep::NotHere) {
            AddColorRun(h, EK_TEXT, runs);
            ++h;
        }
    }
    return scan.cookie;
}

// Block comments (plain and executable), a line comment, the CMD prefix.
CSqlSyntaxColorizer::EScanStep CSqlSyntaxColorizer::ScanCommentOrCommand(SLineScan& scan) {
    const char16_t* text = scan.text;
    const int length = scan.length;
    int& h = scan.h;
    const char16_t ch = text[h];
    const char16_t next = h + 1 < length ? text[h + 1] : u'\0';
    if (ch == u'/' && next == u'*') {
        // An executable comment holds SQL: only its opener and its end
        // take the comment colour.
        const int opener = (m_rules & SQL_LEX_EXECUTABLE_COMMENTS) ? ExecutableOpenerAt(text, length, h) : 0;
        AddColorRun(h, EK_COMMENT, scan.runs);
        if (opener > 0) {
            scan.cookie |= PC_IN_EXEC_COMMENT;
            h += opener;
            AddColorRun(h, EK_TEXT, scan.runs);
            return EScanStep::Next;
        }
        scan.cookie |= PC_IN_COMMENT;
        h += 2;
        return EScanStep::Next;
    }
    // Without an open executable comment the two characters are left to the other scanners and
    // become plain operators.
    if (ch == u'*' && next == u'/' && (scan.cookie & PC_IN_EXEC_COMMENT)) {
        AddColorRun(h, EK_COMMENT, scan.runs);
        scan.cookie &= ~PC_IN_EXEC_COMMENT;
        h += 2;
        AddColorRun(h, EK_TEXT, scan.runs);
        return EScanStep::Next;
    }
    // A line comment leaves no bit in the cookie, so the next line starts in the same state as
    // this one.
    if (m_dialect && m_dialect->IsCommentStart(text + h)) {
        AddColorRun(h, EK_COMMENT, scan.runs);
        return EScanStep::LineDone;
    }
    // Both neighbours are checked, so that CMD inside a longer identifier such as CMDLINE is not
    // taken. Nothing after the command is scanned, and a quote in it therefore cannot stay open
    // into the next line.
    if ((ch == u'c' || ch == u'C') && StartsWithNoCase(text + h, length - h, u"CMD") &&
        (h + 3 >= length || IsWhiteSpace(text[h + 3])) && (h == 0 || !IsIdentifierChar(text[h - 1]))) {
        AddColorRun(h, EK_COMMAND, scan.runs);
        AddColorRun(h + 3, EK_TEXT, scan.runs);
        return EScanStep::LineDone;
    }
    return EScanStep::NotHere;
}

// The quotes a prefix opens: q'<d> ... <d>' and nq'<d> ... <d>', e'...' and $tag$ ... $tag$.
CSqlSyntaxColorizer::EScanStep CSqlSyntaxColorizer::ScanPrefixedString(SLineScan& scan) {
    const char16_t* text = scan.text;
    const int length = scan.length;
    int& h = scan.h;
    const char16_t ch = text[h];
    const char16_t next = h + 1 < length ? text[h + 1] : u'\0';
    // For "q'[it's]'" at h = 0 the prefix is 2, the delimiter sits at 2 and the search for ]'
    // starts at 3. It passes the single quote at 5, finds the closer at 7 and moves h to 9.
    if (const int quote = QQuoteAt(text, length, h); quote > 0) {
        AddColorRun(h, EK_STRING, scan.runs);
        const char16_t close_char = QuoteDelimiterClose(text[h + quote]);
        const char16_t closer[] = {close_char, u'\'', u'\0'};
        const int close = Find(text, length, h + quote + 1, closer);
        if (close < 0) {
            // The closer travels with the state, since the next line cannot see which delimiter
            // opened the quote.
            scan.cookie |= PC_IN_Q_STRING | QCloserBits(close_char);
            return EScanStep::LineDone;
        }
        h = close + 2;
        AddColorRun(h, EK_TEXT, scan.runs);
        return EScanStep::Next;
    }
    if ((ch == u'e' || ch == u'E') && next == u'\'' && (m_rules & SQL_LEX_ESCAPE_STRINGS)) {
        AddColorRun(h, EK_STRING, scan.runs);
        // Backslash escapes apply to this form even when the dialect's plain quotes do not have
        // them, and PC_ESCAPES carries that difference to the next line.
        const int close = FindQuoteClose(text, length, h + 2, u'\'', /*escapes=*/true);
        if (close < 0) {
            scan.cookie |= PC_IN_STRING | PC_ESCAPES;
            return EScanStep::LineDone;
        }
        h = close + 1;
        AddColorRun(h, EK_TEXT, scan.runs);
        return EScanStep::Next;
    }
    if (ch == u'$' && (m_rules & SQL_LEX_DOLLAR_QUOTES)) {
        const int tag = DollarTagAt(text, length, h);
        if (tag > 0) {
            AddColorRun(h, EK_STRING, scan.runs);
            const DWORD hash = TagHash(text + h, tag);
            // The search works on a copy of the cookie. If the quote closes on this line the copy
            // is dropped and scan.cookie was never touched; if not, the copy already holds the
            // quote bit and the tag hash and becomes the new state.
            DWORD inside = scan.cookie | PC_IN_DOLLAR | hash;
            const int after = SkipOpenPiece(text, length, h + tag, inside);
            if (after < 0) {
                scan.cookie = inside;
                return EScanStep::LineDone;
            }
            h = after;
            AddColorRun(h, EK_TEXT, scan.runs);
            return EScanStep::Next;
        }
    }
    return EScanStep::NotHere;
}

// A '...' or "..." quote; a short one may be a marked word, a double-quoted
// one an object name.
CSqlSyntaxColorizer::EScanStep CSqlSyntaxColorizer::ScanQuote(SLineScan& scan) {
    const char16_t* text = scan.text;
    const int length = scan.length;
    std::vector<SColorRun>* runs = scan.runs;
    int& h = scan.h;
    const char16_t ch = text[h];
    if (ch != u'\'' && ch != u'"') {
        return EScanStep::NotHere;
    }
    const bool escapes = (m_rules & SQL_LEX_BACKSLASH_ESCAPES) != 0;
    const int close = FindQuoteClose(text, length, h + 1, ch, escapes);
    if (close < 0) {
        AddColorRun(h, EK_STRING, runs);
        // The escape rule is stored along with the kind of quote, because SkipOpenPiece looks at
        // the cookie and not at the dialect's rules.
        scan.cookie |= (ch == u'\'' ? PC_IN_STRING : PC_IN_DQ_STRING) | (escapes ? PC_ESCAPES : 0);
        return EScanStep::LineDone;
    }
    // A quote wholly outside the visible part gets no run and no comparison. Its end is still
    // found above, since the scan must resume behind it.
    const bool visible = runs && !(h >= scan.last_column && scan.last_column >= 0) && !(close + 1 <= scan.first_column);
    bool done = false;
    if (visible) {
        const int inner = close - h - 1;
        // Length counts both quotes. An empty quote has no word to compare, and a long one is
        // taken for data and not looked up.
        if (close - h + 1 <= kMaxLookupString && inner > 0) {
            // The run starts at h, so the quotes are highlighted together with the marked word
            // between them.
            if (IsMarkedWord(text + h + 1, inner, h, runs)) {
                scan.cookie |= PC_RANGE_INSIDE;
                done = true;
            } else if (ch == u'"' && m_dialect && scan.lookups) {
                const int kind = GetObjectColorKind(text + h + 1, inner, text, h + 1);
                // EK_TEXT means that no suitable object was found, and the piece then falls back
                // to the string colour. For a known object the quotes stay plain and just the name
                // is coloured.
                if (kind != EK_TEXT) {
                    AddColorRun(h, EK_TEXT, runs);
                    AddColorRun(h + 1, kind, runs);
                    AddColorRun(close, EK_TEXT, runs);
                    done = true;
                }
            }
        }
        if (!done) {
            AddColorRun(h, EK_STRING, runs);
        }
    }
    h = close + 1;
    if (visible && h < length) {
        AddColorRun(h, EK_TEXT, runs);
    }
    return EScanStep::Next;
}

// A [bracketed] or `backquoted` name.
CSqlSyntaxColorizer::EScanStep CSqlSyntaxColorizer::ScanBracketName(SLineScan& scan) {
    const char16_t* text = scan.text;
    const int length = scan.length;
    int& h = scan.h;
    const char16_t ch = text[h];
    if (ch != u'[' && ch != u'`') {
        return EScanStep::NotHere;
    }
    AddColorRun(h, EK_TEXT, scan.runs);
    const int close = Find(text, length, h + 1, ch == u'[' ? std::u16string_view(u"]") : std::u16string_view(u"`"));
    // An open bracket without a partner may be a subscript, so it does not run on: h moves past it
    // alone and what follows is scanned as usual.
    if (close < 0 && ch == u'`') {
        // A backquoted name runs on to the next line, as the lexer reads it.
        scan.cookie |= PC_IN_BACKQUOTE;
        return EScanStep::LineDone;
    }
    // An empty name and a name outside the visible part are not looked up; they are stepped over
    // in their plain colour.
    const bool visible = close > h + 1 && scan.lookups && !(h >= scan.last_column) && !(close <= scan.first_column);
    if (visible && m_dialect) {
        const int kind = GetObjectColorKind(text + h + 1, close - h - 1, text, h + 1);
        if (kind != EK_TEXT) {
            AddColorRun(h + 1, kind, scan.runs);
            h = close;
            return EScanStep::Next;
        }
    }
    // The name's characters are no quotes or words of their own.
    h = close < 0 ? h + 1 : close + 1;
    return EScanStep::Next;
}

// A $(variable), and the two ends of the match range.
CSqlSyntaxColorizer::EScanStep CSqlSyntaxColorizer::ScanVariableOrMatch(SLineScan& scan) {
    const char16_t* text = scan.text;
    const int length = scan.length;
    const int line = scan.line;
    std::vector<SColorRun>* runs = scan.runs;
    int& h = scan.h;
    const char16_t ch = text[h];
    const char16_t next = h + 1 < length ? text[h + 1] : u'\0';
    if (ch == u'$' && next == u'(') {
        AddColorRun(h, EK_TEXT, runs);
        // The parenthesis belongs to the variable here and would not come up as a piece of its
        // own, so a match that starts on it has to be painted at this point.
        if (runs && line == m_range.start_line && m_range.start_column == h + 1 && m_range.start_length > 0) {
            AddColorRun(h + 1, EK_MATCH, runs);
            scan.cookie |= PC_RANGE_FIRST | PC_RANGE_INSIDE;
        }
        const int close = Find(text, length, h + 2, u")");
        if (runs && close >= 0) {
            AddColorRun(h + 2, EK_VARIABLE, runs);
            // Stopping on the closing parenthesis and not behind it lets the next round compare it
            // with the end of the match range.
            h = close;
            return EScanStep::Next;
        }
        // Without a closing parenthesis, or without an output, only the two opening characters are
        // passed and the rest is scanned as ordinary code.
        h += 2;
        return EScanStep::Next;
    }
    // The length test keeps out region matches and a cleared range. Stepping over the whole length
    // keeps the word from being coloured a second time as a keyword.
    if (runs && line == m_range.start_line && m_range.start_column == h && m_range.start_length > 0) {
        AddColorRun(h, EK_MATCH, runs);
        h += m_range.start_length;
        scan.cookie |= PC_RANGE_FIRST | PC_RANGE_INSIDE;
        if (h < length) {
            AddColorRun(h, EK_TEXT, runs);
        }
        return EScanStep::Next;
    }
    // The end works like the start, but its length may span two words, such as END LOOP, when both
    // are on the same line.
    if (runs && line == m_range.end_line && m_range.end_column == h && m_range.end_length > 0) {
        AddColorRun(h, EK_MATCH, runs);
        h += m_range.end_length;
        scan.cookie |= PC_RANGE_LAST | PC_RANGE_INSIDE;
        if (h < length) {
            AddColorRun(h, EK_TEXT, runs);
        }
        return EScanStep::Next;
    }
    return EScanStep::NotHere;
}

// A word: looked up, and coloured as a keyword, a marked word or an object.
CSqlSyntaxColorizer::EScanStep CSqlSyntaxColorizer::ScanWord(SLineScan& scan) {
    const char16_t* text = scan.text;
    const int length = scan.length;
    std::vector<SColorRun>* runs = scan.runs;
    int& h = scan.h;
    if (!IsIdentifierChar(text[h])) {
        return EScanStep::NotHere;
    }
    int end = h;
    while (end < length && IsIdentifierChar(text[end])) {
        ++end;
    }
    // A word touching neither side of the visible part is skipped without a copy or a lookup,
    // which keeps painting a very long line cheap.
    const bool outside =
        (scan.first_column >= 0 && end <= scan.first_column) || (scan.last_column >= 0 && h >= scan.last_column);
    if (!runs || outside) {
        h = end;
        return EScanStep::Next;
    }
    if (!m_dialect || !scan.lookups) {
        AddColorRun(h, EK_TEXT, runs);
        h = end;
        return EScanStep::Next;
    }
    // Only a word that is looked up is copied (its first characters).
    char16_t word[kWordCapacity];
    // A longer word is cut to what the buffer holds with its terminator. MarkAll and the current
    // word are cut to the same length, so a long word still equals its marked form.
    const int stored = std::min(end - h, kWordCapacity - 1);
    std::copy(text + h, text + h + stored, word);
    word[stored] = u'\0';
    const SKeywordInfo* keyword = m_dialect->LookupKeyword(word, stored);
    DWORD flags = keyword ? (keyword->Flags & kKindFlagsMask) : 0;
    // After a dot a word is normally a column or object, so "t.date" loses its keyword colour and
    // goes to the object lookup. Words flagged 0x40000 keep theirs behind a dot.
    if (h > 0 && text[h - 1] == u'.' && !(flags & 0x40000)) {
        flags = 0;
    }
    // A mark wins over keyword and object colours, and the bit set with it reports to the caller
    // that the line has a highlight.
    if (IsMarkedWord(word, stored, h, runs)) {
        scan.cookie |= PC_RANGE_INSIDE;
    } else if (flags) {
        // Blanks between a name and its parenthesis are allowed, so "count (" is coloured like
        // "count(". The position h is not moved, as the blanks are a piece of their own.
        int after = end;
        while (after < length && IsBlank(text[after])) {
            ++after;
        }
        AddColorRun(h, KeywordColorKind(flags, after < length && text[after] == u'('), runs);
    } else {
        AddColorRun(h, GetObjectColorKind(word, stored, text, h), runs);
    }
    h = end;
    return EScanStep::Next;
}

bool CSqlSyntaxColorizer::IsCapitalizedWord(const char16_t* word, DWORD view_flags) {
    if (!m_dialect || !word) {
        return false;
    }
    // The word must end with a zero character, since its length is measured here.
    const int length = static_cast<int>(TextLength(word));
    const SKeywordInfo* keyword = m_dialect->LookupKeyword(word, length);
    // The never-capitalise flag beats both view options. After it, option 0x400 covers reserved
    // and rewritten words and 0x800 covers functions, independently of each other.
    if (!keyword || (keyword->Flags & KW_NEVER_CAPITALISE)) {
        return false;
    }
    if ((view_flags & 0x400) && (keyword->Flags & (KW_RESERVED | KW_REWRITE))) {
        return true;
    }
    return (view_flags & 0x800) && (keyword->Flags & KW_FUNCTION);
}

bool CSqlSyntaxColorizer::GetMatchRange(STextPos& start, STextPos& end) {
    // Column goes first and line second. Both positions are filled in even when no range is set,
    // so the return value has to be checked before they are used.
    start = {m_range.start_column, m_range.start_line};
    end = {m_range.end_column, m_range.end_line};
    return m_range.IsSet();
}

// ---- Object colours ------------------------------------------------------------------------

int CSqlSyntaxColorizer::GetObjectColorKind(const char16_t* word, int length, const char16_t* line_text, int position) {
    // A name that would not fit with its terminator is not looked up at all; a cut name could find
    // a different object.
    if (!m_dialect || length <= 0 || length >= kWordCapacity) {
        return EK_TEXT;
    }
    char16_t name[kWordCapacity];
    std::copy(word, word + length, name);
    name[length] = u'\0';
    // The published objects: painting also runs while the connection's
    // worker reloads the cache (a local event loop waiting for a request).
    const std::shared_ptr<const KObjectSnapshot> objects = m_dialect->Objects.GetPublished();
    // The shared pointer is held until the method returns and keeps the snapshot, and with it the
    // found object, alive if a new one is published meanwhile.
    const SDbObject* object = objects != nullptr ? objects->FindByName(name) : nullptr;
    // A "#" table the cache has not met is made here: the live cache is the
    // worker's.
    const std::optional<SDbObject> temp = object != nullptr ? std::nullopt : m_dialect->TempObjectEntry(name);
    // The pointer refers into the local optional, so it must not be kept beyond this call.
    if (temp) {
        object = &*temp;
    }
    if (!object) {
        return EK_TEXT;
    }
    const DWORD type = object->GetObjectType();
    if (type & kContainerTypes) {
        return EK_TEXT;
    }
    int kind = EK_TEXT;
    if (type & (OBJ_TABLE | OBJ_VIEW | OBJ_SYNONYM | OBJ_ALIAS)) {
        kind = EK_TABLE;
    } else if (type & (OBJ_PROCEDURE | OBJ_TRIGGER)) {
        kind = EK_PROCEDURE;
    } else if (type & (OBJ_FUNCTION | OBJ_MACRO)) {
        kind = EK_FUNCTION;
    } else if (type & OBJ_TYPE) {
        kind = EK_KEYWORD;
    }
    // An object type without a colour of its own ends here, before the qualifier is examined.
    if (kind == EK_TEXT) {
        return kind;
    }
    // The qualifier: the text before the '.' in front of the word.
    int dot = position - 1;
    // For the line "hr"."emp" with both names in double quotes, the word starts at 6. Index 5 is
    // its opening quote, so dot moves to 4, where the '.' makes the name qualified.
    if (dot >= 0 && (line_text[dot] == u'"' || line_text[dot] == u']')) {
        --dot; // the word was quoted: the quote before it
    }
    const bool qualified = dot >= 0 && line_text[dot] == u'.';
    auto qualifier_starts_with = [&](const char16_t* owner) {
        if (!owner || !*owner) {
            return false;
        }
        // Continuing that example, end is 4 and the quote at 3 takes it to 3. An owner "hr" of
        // length 2 then starts at 1 and is compared with the characters at 1 and 2.
        int end = dot;
        if (end > 0 && (line_text[end - 1] == u'"' || line_text[end - 1] == u']')) {
            --end;
        }
        const int owner_length = static_cast<int>(TextLength(owner));
        const int start = end - owner_length;
        if (start < 0) {
            return false;
        }
        return EqualsNoCaseView(std::u16string_view(line_text + start, owner_length), owner);
    };
    // Objects with one of these flags are coloured by their bare name, or with their owner in
    // front. A different qualifier leaves the name plain, apart from the next case.
    if (object->flags & (0x10 | 0x10000 | 0x100000)) {
        if (!qualified || qualifier_starts_with(object->owner)) {
            return kind;
        }
        // Accepts the form with an empty owner, as in "db..emp": the character before the dot is
        // another dot.
        if (m_dialect->HasCapability(CAP_DATABASE_QUALIFIER) && dot >= 1 && line_text[dot - 1] == u'.') {
            return kind;
        }
        return EK_TEXT;
    }
    // These objects need their parent as the qualifier, and without one the name stays plain.
    if (object->flags & 0x20) {
        return qualified && qualifier_starts_with(object->parent) ? kind : EK_TEXT;
    }
    // For the rest, a bare name counts only if it belongs to the current database and the dialect
    // has no database qualifier; otherwise the owner must be written in front.
    if (!qualified) {
        return m_dialect->IsCurrentDatabase(*object) && !m_dialect->HasCapability(CAP_DATABASE_QUALIFIER) ? kind
                                                                                                          : EK_TEXT;
    }
    return qualifier_starts_with(object->owner) ? kind : EK_TEXT;
}

// ---- Mark All ------------------------------------------------------------------------------

int CSqlSyntaxColorizer::MarkAll(const CString& word) {
    // The result tells what happened: -2 for an empty word, -1 when a mark was removed, otherwise
    // the slot that now holds the word and so decides its colour.
    if (word.IsEmpty()) {
        return -2;
    }
    const CString kept = word.GetLength() > kWordCapacity - 1 ? word.Left(kWordCapacity - 1) : word;
    for (int slot = 0; slot < kMarkWordCount; ++slot) {
        // Marking the same word again, in any case, takes the mark away. This loop must finish
        // before a free slot is looked for, or the word could end up in two slots.
        if (EqualsNoCaseView(m_mark_words[slot].View(), kept.View()) && !m_mark_words[slot].IsEmpty()) {
            m_mark_words[slot].Empty();
            return -1;
        }
    }
    for (int slot = 0; slot < kMarkWordCount; ++slot) {
        if (m_mark_words[slot].IsEmpty()) {
            m_mark_words[slot] = kept;
            return slot;
        }
    }
    // With all slots in use they are replaced in turn, starting from m_next_mark. The counter
    // moves only here, so filling a freed slot does not disturb the order.
    const int slot = m_next_mark;
    m_mark_words[slot] = kept;
    m_next_mark = (m_next_mark + 1) % kMarkWordCount;
    return slot;
}

// ---- Match highlighting --------------------------------------------------------------------

DWORD CSqlSyntaxColorizer::StateAt(int line, int index) {
    // The stored cookie of the line above is the state in which this line begins, and the first
    // line begins with 0. The caller must have checked m_buffer.
    const DWORD previous = line > 0 ? m_buffer->GetParseCookie(line - 1) : 0;
    const int length = std::min(index, m_buffer->GetLineLength(line));
    // Parsing stops at the index instead of the line's end, so the result is the state right
    // there. No output is given, hence no lookups and no range bits.
    return ParseLine(previous, m_buffer->GetLineText(line), line, length, nullptr, -1, -1);
}

bool CSqlSyntaxColorizer::IsCaretInCommentOrString(STextPos caret) const {
    if (!m_buffer || caret.y < 0 || caret.y >= m_buffer->GetLineCount()) {
        return false;
    }
    const DWORD line_cookie = m_buffer->GetParseCookie(caret.y);
    const DWORD previous = caret.y > 0 ? m_buffer->GetParseCookie(caret.y - 1) : 0;
    constexpr DWORD kOpen = PC_IN_COMMENT | PC_IN_STRING | PC_IN_Q_STRING | PC_IN_DQ_STRING | PC_IN_DOLLAR;
    // Open at the end of the line above and at the end of this one is taken as open all the way,
    // without looking at the text.
    if ((line_cookie & kOpen) && (previous & kOpen)) {
        return true;
    }
    const char16_t* text = m_buffer->GetLineText(caret.y);
    const int end = std::min(m_buffer->ColumnToChar(caret.y, caret.x), m_buffer->GetLineLength(caret.y));
    // A string open from above counts as one quote already seen, which shifts the odd and even
    // test at the end.
    int quotes = (previous & PC_IN_STRING) ? 1 : 0;
    for (int idx = end - 1; idx >= 0; --idx) {
        const char16_t ch = text[idx];
        // Both kinds of quote are counted together. With the caret behind "a = 'x" there is one,
        // which is odd, so it is inside; behind "'a' +" there are two, so it is outside.
        if (ch == u'\'' || ch == u'"') {
            ++quotes;
            continue;
        }
        if (idx + 1 < end) {
            const char16_t next = text[idx + 1];
            // A comment ended here, so whatever is further left cannot affect the caret and the
            // count stops.
            if (ch == u'*' && next == u'/') {
                break;
            }
            if ((ch == u'-' && next == u'-') || (ch == u'/' && next == u'/') || (ch == u'/' && next == u'*')) {
                return true;
            }
        }
    }
    return (quotes % 2) == 1;
}

bool CSqlSyntaxColorizer::UpdateMatch(STextPos caret, DWORD editor_options) {
    // Remembers whether an old highlight is about to vanish, because the view must then repaint
    // even if no new match is found.
    bool changed = m_range.IsSet();
    ClearRange();
    if (!m_dialect || !m_buffer || m_buffer->GetLineCount() == 0) {
        return changed;
    }
    const int length = m_buffer->GetLineLength(caret.y);
    const char16_t* text = m_buffer->GetLineText(caret.y);
    const int index = m_buffer->ColumnToChar(caret.y, caret.x);
    const char16_t at = index < length ? text[index] : u'\0';
    if (at == u'(' || at == u'{') {
        // The match call stands on the left of the OR so that it always runs; the other way round,
        // an old highlight would suppress the search for a new one.
        return MatchBracket(caret, at, at == u'(' ? u')' : u'}', editor_options) || changed;
    }
    if (at == u')' || at == u'}') {
        return changed;
    }
    if (StartsWithNoCase(text, length, u"--#")) {
        return MatchRegion(caret, editor_options) || changed;
    }
    bool repaint = false;
    // True here means that the word was dealt with, not that a range was set: BEGIN TRANSACTION
    // returns true without one. It keeps the statement highlighter from running on such words.
    if (!MatchBlockKeyword(caret, editor_options, repaint)) {
        if ((editor_options & EO_MATCH_STATEMENT) && m_statement_highlighter && !IsCaretInCommentOrString(caret)) {
            m_statement_highlighter(caret);
        }
    }
    return changed || repaint || m_range.IsSet();
}

bool CSqlSyntaxColorizer::MatchBracket(STextPos caret, char16_t open, char16_t close, DWORD editor_options) {
    if (!(editor_options & EO_MATCH_PARENTHESIS) || IsCaretInCommentOrString(caret) || !m_buffer) {
        return false;
    }
    const int index = m_buffer->ColumnToChar(caret.y, caret.x);
    CEditTextSource source(*m_buffer, caret.y, index);
    // Steps over the bracket at the caret, which is already counted by starting the depth at 1.
    source.Next();
    KSqlLexer lexer;
    lexer.Start(&source, m_dialect);
    // The lexer starts in the middle of the text and cannot see an opener to its left, so it must
    // be told when the caret is inside an executable comment.
    lexer.SetInExecutableComment((StateAt(caret.y, index) & PC_IN_EXEC_COMMENT) != 0);
    int depth = 1;
    for (;;) {
        const int kind = lexer.NextToken(/*keep_string_text=*/false);
        // The search is bounded, so an unclosed bracket in a large script costs a fixed number of
        // lines for each caret move.
        if (kind == TK_END || source.GetLine() > caret.y + kBracketLookahead) {
            return false;
        }
        // Working on tokens and not on characters keeps brackets in strings and comments out of
        // the count.
        if (kind != TK_OPERATOR) {
            continue;
        }
        // In "(a(b))" with the caret on the first bracket, the inner one raises the depth to 2,
        // the first closer takes it back to 1, and the second finds it at 1 and is the partner.
        if (lexer.IsOperator(close)) {
            if (depth == 1) {
                break;
            }
            --depth;
        } else if (lexer.IsOperator(open)) {
            ++depth;
        }
    }
    const int line = source.GetTokenLine();
    // The range is written only once the partner is known. On the failing paths it stays as
    // UpdateMatch cleared it.
    m_range.start_column = caret.x;
    m_range.start_line = caret.y;
    m_range.end_column = m_buffer->CharToColumn(line, source.GetTokenStart());
    m_range.end_line = line;
    m_range.start_length = 1;
    m_range.end_length = 1;
    return true;
}

bool CSqlSyntaxColorizer::MatchRegion(STextPos caret, DWORD editor_options) {
    if (!(editor_options & EO_MATCH_BLOCKS) || !m_buffer) {
        return false;
    }
    const char16_t* text = m_buffer->GetLineText(caret.y);
    const int length = m_buffer->GetLineLength(caret.y);
    static constexpr std::u16string_view kRegion = u"--#region";
    static constexpr std::u16string_view kEndRegion = u"--#endregion";
    bool downwards = false;
    CString name;
    // The text behind the keyword is the region's name. An end line searches upwards and a start
    // line downwards.
    if (StartsWithNoCase(text, length, kEndRegion)) {
        name = TrimmedRest(text, length, static_cast<int>(kEndRegion.size()));
    } else if (StartsWithNoCase(text, length, kRegion)) {
        name = TrimmedRest(text, length, static_cast<int>(kRegion.size()));
        downwards = true;
    } else {
        return false;
    }
    const int count = m_buffer->GetLineCount();
    const std::u16string_view partner = downwards ? kEndRegion : kRegion;
    for (int line = downwards ? caret.y + 1 : caret.y - 1; line >= 0 && line < count; line += downwards ? 1 : -1) {
        const char16_t* other = m_buffer->GetLineText(line);
        const int other_length = m_buffer->GetLineLength(line);
        if (!StartsWithNoCase(other, other_length, partner)) {
            continue;
        }
        // "--#region" is also the start of "--#regionX": the names decide.
        if (!downwards && StartsWithNoCase(other, other_length, kEndRegion)) {
            continue;
        }
        // Names must be equal apart from case and outer blanks, so differently named regions in
        // between are passed over. A region without a name pairs only with another one without a
        // name.
        const CString other_name = TrimmedRest(other, other_length, static_cast<int>(partner.size()));
        if (!EqualsNoCaseView(other_name.View(), name.View())) {
            continue;
        }
        // The partner of an end line lies above the caret, so the two lines are put in order;
        // ParseLine expects the start before the end.
        m_range.start_line = std::min(line, caret.y);
        m_range.end_line = std::max(line, caret.y);
        // Zero columns and lengths mark whole lines: no word is highlighted, and ParseLine sets
        // the first and last bits from the columns alone.
        m_range.start_column = 0;
        m_range.end_column = 0;
        m_range.start_length = 0;
        m_range.end_length = 0;
        return true;
    }
    return false;
}

// Block keywords: BEGIN and CASE, and the compound block keywords of the
// dialect (IF, FOR, WHILE, LOOP, REPEAT). The scan counts BEGIN ... END
// depth separately from the nesting of CASE and compound blocks, whose END
// is followed by their own word.
bool CSqlSyntaxColorizer::MatchBlockKeyword(STextPos caret, DWORD editor_options, bool& repaint) {
    repaint = false;
    if (!m_buffer) {
        return false;
    }
    const bool highlight_word = (editor_options & EO_HIGHLIGHT_CURRENT_WORD) != 0;
    // In a comment or string the word highlight is removed, and a repaint is asked for only if
    // there was one to remove.
    if (IsCaretInCommentOrString(caret)) {
        if (highlight_word && !m_current_word.IsEmpty()) {
            m_current_word.Empty();
            repaint = true;
        }
        return false;
    }
    const char16_t* text = m_buffer->GetLineText(caret.y);
    const int length = m_buffer->GetLineLength(caret.y);
    // The caret may stand beyond the end of the line, and the walk to the left below reads the
    // character before this index.
    const int index = std::min(m_buffer->ColumnToChar(caret.y, caret.x), length);
    int start = index;
    while (start > 0 && IsIdentifierChar(text[start - 1])) {
        --start;
    }
    int end = index;
    while (end < length && IsIdentifierChar(text[end])) {
        ++end;
    }
    const int word_length = end - start;
    if (highlight_word) {
        const CString old = m_current_word;
        m_current_word.Empty();
        // Keywords are left out, so resting on a SELECT does not light up the others in view. The
        // cut matches the length at which ScanWord compares.
        if (word_length > 0 && !m_dialect->LookupKeyword(text + start, word_length)) {
            m_current_word = CString(text + start, std::min(word_length, kWordCapacity - 1));
        }
        repaint = !(old == m_current_word);
    }
    if (!(editor_options & EO_MATCH_BLOCKS) || word_length == 0) {
        return false;
    }
    const int word_kind = GetKeywordTokenKind(text + start, word_length);
    if (word_kind != TK_KW_BEGIN && word_kind != TK_KW_CASE && !m_dialect->IsCompoundBlockKeyword(word_kind)) {
        return false;
    }
    CEditTextSource source(*m_buffer, caret.y, end);
    KSqlLexer lexer;
    lexer.Start(&source, m_dialect);
    lexer.SetInExecutableComment((StateAt(caret.y, end) & PC_IN_EXEC_COMMENT) != 0);
    const int first = lexer.NextToken(/*keep_string_text=*/false);
    // Nothing follows the word, so there is no block to match.
    if (first == TK_END) {
        return false;
    }
    // Returning true without a range stops UpdateMatch from treating the word as the start of a
    // block or of a statement.
    if (first == TK_SEMICOLON && (word_kind == TK_KW_LOOP || word_kind == TK_KW_CASE || word_kind == TK_KW_IF)) {
        return true; // the tail of END LOOP, END CASE or END IF
    }
    // BEGIN TRANSACTION opens a transaction and not a block, so no END is searched for.
    if (first == TK_KW_TRANSACTION && word_kind == TK_KW_BEGIN) {
        return true;
    }
    const bool for_is_block = m_dialect->IsCompoundBlockKeyword(TK_KW_FOR);
    // The block at the caret counts as depth 1, whatever its keyword. CASE and compound blocks met
    // on the way go into nesting, further BEGINs into depth.
    int depth = 1;
    int nesting = 0;
    int previous = TK_END;
    int current = first;
    int end_line = -1;
    int end_start = -1;
    // The first token has already been read for the tests above, so the first round uses it
    // instead of fetching another.
    for (bool first_round = true;; first_round = false) {
        if (!first_round) {
            previous = current;
            current = lexer.NextToken(/*keep_string_text=*/false);
        }
        if (current == TK_END || source.GetLine() > caret.y + kBlockLookahead) {
            return false;
        }
        // In a dialect with FOR blocks, the FOR of a cursor declaration would be counted as one.
        // The whole declaration is therefore skipped up to its semicolon.
        if (current == TK_KW_DECLARE && for_is_block) {
            while (current != TK_SEMICOLON && current != TK_END) {
                current = lexer.NextToken(/*keep_string_text=*/false);
            }
            continue;
        }
        // A CASE right after END is the tail of END CASE, whose END has already been counted. The
        // same test on the previous token guards the compound keywords below.
        if (current == TK_KW_CASE && previous != TK_KW_END) {
            ++nesting;
        } else if (current == TK_KW_TRANSACTION && previous == TK_KW_BEGIN) {
            // The BEGIN before it was counted as a block in the previous round, and this takes it
            // back.
            --depth;
        } else if (current == TK_KW_BEGIN) {
            ++depth;
        } else if (current != TK_KW_CASE && m_dialect->IsCompoundBlockKeyword(current) && previous != TK_KW_END) {
            ++nesting;
        } else if (current == TK_KW_END) {
            // An END closes open nesting first. From BEGIN, the text "CASE WHEN 1 THEN 2 END; END"
            // raises nesting to 1, the first END returns it to 0, and the second meets depth 1 and
            // is the partner.
            if (nesting > 0) {
                --nesting;
                continue;
            }
            if (depth == 1) {
                end_line = source.GetTokenLine();
                end_start = source.GetTokenStart();
                break;
            }
            --depth;
        }
    }
    m_range.start_column = m_buffer->CharToColumn(caret.y, start);
    m_range.start_line = caret.y;
    m_range.start_length = word_length;
    m_range.end_line = end_line;
    m_range.end_column = m_buffer->CharToColumn(end_line, end_start);
    // The length of the word END itself, extended below when the block's own keyword follows it.
    m_range.end_length = 3;
    const int after = lexer.NextToken(/*keep_string_text=*/false);
    // For LOOP closed by "END LOOP" at column 4, the end column is 4 and the second word runs from
    // 8 to 12, so the length becomes 12 - 4 = 8. A block opened by BEGIN keeps the plain END.
    if (after == word_kind && (word_kind == TK_KW_CASE || m_dialect->IsCompoundBlockKeyword(word_kind))) {
        const int after_line = source.GetTokenLine();
        const int after_end = source.GetTokenStart() + word_length;
        if (after_line == end_line) {
            m_range.end_length = m_buffer->CharToColumn(end_line, after_end) - m_range.end_column;
        } else {
            // A range end covers a single line, so when the keyword stands on a later line than
            // END, the highlight moves to the keyword alone.
            m_range.end_line = after_line;
            m_range.end_column = m_buffer->CharToColumn(after_line, source.GetTokenStart());
            m_range.end_length = word_length;
        }
    }
    return true;
}
