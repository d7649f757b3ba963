#pragma once
// Text helpers the exporters share: markup escaping, XML names and values
// that always give a well-formed document, delimited field names.

#include <string_view>

#include "platform/core/c_string.h"

class IBufferedOutput;

// Characters of the buffered writer behind a file export: large enough that
// a file gets few, big writes.
inline constexpr int kExportBufferChars = 32768;

// Characters a row writer gathers before handing them to the output in one
// piece: at least a buffer's worth, so the piece goes past the writer's
// buffer straight to its sink, and each character is copied once on its way.
inline constexpr int kExportBatchChars = kExportBufferChars;

// Empties the text but keeps its block, so that a text rebuilt for every row
// is allocated once per export rather than once per row.
void ResetText(CString& text);

// Hands the rows gathered in `batch` to the output once they reach
// kExportBatchChars, or whatever is gathered when `all`; the batch is then
// emptied, its block kept.
void WriteBatch(IBufferedOutput& output, CString& batch, bool all);

// Appends the text, whose length is known, without measuring it again.
inline void AppendView(CString& out, std::u16string_view text) {
    if (text.size() == 1) {
        out.AppendChar(text.front());
    } else if (!text.empty()) {
        out.Append(text.data(), static_cast<int>(text.size()));
    }
}

// True for a UTF-16 unit XML 1.0 allows in a document (surrogates are judged
// as pairs by the callers).
bool IsXmlCharAllowed(char16_t ch);

// Appends the text with & < > " (and ' in an attribute) as entities; units
// XML forbids (control characters, U+FFFE, U+FFFF, unpaired surrogates) are
// dropped, and in an attribute tab, CR and LF are written as character
// references so that a parser does not turn them into blanks.
void AppendMarkupText(CString& out, std::u16string_view text, bool attribute);

// Appends a value the result set already escaped for XML: forbidden units
// are dropped, CR is written as "&#13;" (a parser would turn CR LF into LF),
// and in an attribute tab and LF as references too.
void AppendXmlValue(CString& out, std::u16string_view escaped, bool attribute);

// The name itself when it is a valid XML element name without a colon;
// otherwise every unit that may not stand in a name becomes '_', a name
// that may not start as it does gets a leading '_', and an empty name
// becomes "COLUMN" and the 1-based position.
CString MakeXmlName(const char16_t* name, int position);

// A column name as a delimited field: quoted with '"' (quotes doubled) when
// it holds the delimiter, a quote or a line break.
void AppendDelimitedName(CString& out, std::u16string_view name, std::u16string_view delimiter);
