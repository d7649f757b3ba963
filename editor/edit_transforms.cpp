/*
 * Collects text helpers for an editor that work on the characters passed in and keep no state
 * between calls. FormatAsSourceLiteral turns text into a string constant of a programming
 * language, driven by a small table of framings. The rest answer questions about positions:
 * character boundaries that respect surrogate pairs, tab stops, and the block of non-blank lines
 * around a given line, which reads the buffer without changing it.
 */
#include "editor/edit_transforms.h"

#include <algorithm>

#include "editor/text_buffer.h"
#include "platform/core/text_case.h"

namespace {

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// The framing of one language: what opens the constant, what opens and closes
// each piece, what stands between two pieces, and how the piece's characters
// are escaped.
struct SLiteralForm {
    std::u16string_view head;       // before the first piece's opening
    std::u16string_view open;       // opens each piece
    std::u16string_view line_break; // inside a piece that a line follows
    std::u16string_view close;      // closes each piece
    std::u16string_view joiner;     // between two pieces, before the CR LF and tab
    std::u16string_view tail;       // after the last piece
    bool verbatim;                  // quotes doubled, backslashes kept
};

// The forms are static, so the returned pointer stays valid. A C# verbatim string has no \n
// escape, so its line break is a separate ordinary "\n" in the joiner, while C++ and Java put it
// inside the piece.
const SLiteralForm* FindForm(int kind) {
    static const SLiteralForm kCpp{u"static const TCHAR szSQL[] = ", u"_T(\"", u"\\n", u"\")", u"", u";", false};
    static const SLiteralForm kCSharp{u"const string szSQL = ", u"@\"", u"", u"\"", u" + \"\\n\" +", u";", true};
    static const SLiteralForm kJava{u"String szSQL = ", u"\"", u"\\n", u"\"", u" +", u";", false};
    switch (kind) {
    case kCopyCpp:
        return &kCpp;
    case kCopyCSharp:
        return &kCSharp;
    case kCopyJava:
        return &kJava;
    default:
        return nullptr;
    }
}

void AppendEscaped(CString& out, std::u16string_view piece, bool verbatim) {
    for (const char16_t ch : piece) {
        if (ch == u'"') {
            out += verbatim ? u"\"\"" : u"\\\"";
        } else if (ch == u'\\' && !verbatim) {
            out += u"\\\\";
        } else {
            out += ch;
        }
    }
}

} // namespace

CString FormatAsSourceLiteral(std::u16string_view text, int kind) {
    const SLiteralForm* form = FindForm(kind);
    // An unknown kind returns the text as it came, without the trimming below.
    if (form == nullptr) {
        return CString(text);
    }
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsWhiteSpace(text[first])) {
        ++first;
    }
    while (last > first && IsWhiteSpace(text[last - 1])) {
        --last;
    }
    text = text.substr(first, last - first);

    CString out(form->head);
    std::size_t start = 0;
    // Each pass writes one line as one piece. For Java, "a", CR LF, "b" gives "a\n" + on the first
    // line and "b"; on the second. Text that is all white space still gives one empty piece, so
    // the constant stays complete.
    for (;;) {
        std::size_t end = text.find(u'\n', start);
        const bool more = end != std::u16string_view::npos;
        std::size_t piece_end = more ? end : text.size();
        // Drops the CR of a CR LF, so both line endings give the same result. A CR elsewhere in
        // the line stays.
        if (piece_end > start && text[piece_end - 1] == u'\r') {
            --piece_end;
        }
        out += form->open;
        AppendEscaped(out, text.substr(start, piece_end - start), form->verbatim);
        if (more) {
            out += form->line_break;
        }
        out += form->close;
        if (!more) {
            break;
        }
        out += form->joiner;
        out += u"\r\n\t";
        start = end + 1;
    }
    out += form->tail;
    return out;
}

int PrevCharBoundary(const char16_t* text, int length, int index) {
    index = std::min(index, length);
    if (index <= 0) {
        return 0;
    }
    // Steps over a surrogate pair as one character; a lone surrogate counts as a character of its
    // own.
    if (index >= 2 && IsLowSurrogate(text[index - 1]) && IsHighSurrogate(text[index - 2])) {
        return index - 2;
    }
    return index - 1;
}

int NextCharBoundary(const char16_t* text, int length, int index) {
    if (index >= length) {
        return length;
    }
    if (index < 0) {
        return 0;
    }
    if (index + 1 < length && IsHighSurrogate(text[index]) && IsLowSurrogate(text[index + 1])) {
        return index + 2;
    }
    return index + 1;
}

int TabWidthAt(int column, int tab_size) {
    if (tab_size <= 0) {
        return 1;
    }
    // Columns count from 0. With tabs of 4, column 5 gives 3 and column 4 gives a full 4, so the
    // width is never 0.
    return tab_size - column % tab_size;
}

int PrevTabStop(int column, int tab_size) {
    if (tab_size <= 0 || column <= 0) {
        return 0;
    }
    // On a stop it goes back a whole tab, otherwise to the stop just passed: with tabs of 4, both
    // 8 and 6 give 4.
    const int below = column % tab_size == 0 ? column - tab_size : column - column % tab_size;
    return std::max(below, 0);
}

// Text of length 0 is blank too, so empty lines also separate blocks in FindBlockAtLine.
bool IsBlankText(const char16_t* text, int length) {
    for (int index = 0; index < length; ++index) {
        if (!IsWhiteSpace(text[index])) {
            return false;
        }
    }
    return true;
}

bool StartsWithNoCase(const char16_t* text, int length, std::u16string_view prefix) {
    // An empty prefix matches nothing, and the length check keeps the view below inside the text.
    if (prefix.empty() || length < static_cast<int>(prefix.size())) {
        return false;
    }
    return EqualsNoCaseView(std::u16string_view(text, prefix.size()), prefix);
}

SLineBlock FindBlockAtLine(const CTextBuffer& buffer, int line) {
    const int count = buffer.GetLineCount();
    SLineBlock block;
    // Must come before the clamp, whose upper bound would be -1 for an empty buffer.
    if (count == 0) {
        return block;
    }
    line = std::clamp(line, 0, count - 1);
    const auto blank = [&buffer](int index) {
        return IsBlankText(buffer.GetLineText(index), buffer.GetLineLength(index));
    };
    int above = line;
    while (above >= 0 && !blank(above)) {
        --above;
    }
    block.first = std::min(line, above + 1);
    int below = block.first;
    while (below < count && !blank(below)) {
        ++below;
    }
    block.blank_after = below;
    return block;
}
