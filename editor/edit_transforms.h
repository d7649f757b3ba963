#pragma once
// Text transforms of the edit commands that need no view: copying a selection
// as a string literal of a programming language, stepping over characters made
// of two UTF-16 units, tab stops, blank lines, line comment prefixes and the
// block between blank lines. The edit view calls these; they are kept apart so
// that they can be tested without a display.

#include <string_view>

#include "platform/core/c_string.h"

class CTextBuffer;

// Kinds of "copy as source" (the kind numbers of the copy commands).
inline constexpr int kCopyPlain = 0;
inline constexpr int kCopyCpp = 1;
inline constexpr int kCopyCSharp = 2;
inline constexpr int kCopyJava = 4;

// The text (lines joined by CR LF) as a string constant of the language:
//   C++:  static const TCHAR szSQL[] = _T("line 1\n")
//         	_T("line 2");
//   C#:   const string szSQL = @"line 1" + "\n" +
//         	@"line 2";
//   Java: String szSQL = "line 1\n" +
//         	"line 2";
// Kinds other than plain trim white space at both ends first. C++ and Java
// escape backslashes and double quotes; C# pieces are verbatim strings, in
// which a double quote is doubled and a backslash stays as it is. Every line
// but the last keeps its line break inside the constant, so that a line
// comment does not swallow the next line and words on adjacent lines do not
// run together. Plain copies the text unchanged; an unknown kind too.
CString FormatAsSourceLiteral(std::u16string_view text, int kind);

// The index where the character before `index` starts: index - 2 when a
// surrogate pair ends at it, else index - 1; 0 at the start.
int PrevCharBoundary(const char16_t* text, int length, int index);
// The index after the character at `index`: index + 2 for a surrogate pair,
// else index + 1; never beyond length.
int NextCharBoundary(const char16_t* text, int length, int index);

// Columns from `column` to the next tab stop (1 to tab_size).
int TabWidthAt(int column, int tab_size);
// The tab stop before `column`: the multiple of the tab size below it, or
// column - tab_size when it stands on a stop; never below 0.
int PrevTabStop(int column, int tab_size);

// Only blanks, tabs, CR and LF, or nothing.
bool IsBlankText(const char16_t* text, int length);
// The line begins (at character 0) with `prefix`, ignoring case.
bool StartsWithNoCase(const char16_t* text, int length, std::u16string_view prefix);

// The paragraph around a line for Execute Block and Select Text Block. `first`
// is the line after the nearest blank line at or above `line` (line 0 when
// none; `line` itself when it is blank); `blank_after` is the first blank line
// at or below `first`, or the line count when none. Execute Block runs the
// lines from `first` to `blank_after` limited to the last line (on a blank
// line that line alone); Select Text Block selects from the start of `first`
// to the start of `blank_after` (the end of the text when it is the line
// count).
struct SLineBlock {
    int first = 0;
    int blank_after = 0;
};
SLineBlock FindBlockAtLine(const CTextBuffer& buffer, int line);
