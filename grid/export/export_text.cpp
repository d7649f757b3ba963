/*
 * Turns cell texts and column names into output that stays well formed, and gathers that output
 * into large pieces. Both value writers run their input through one filter that drops units XML
 * forbids, and differ only in what they do with the units that remain. The name builder replaces
 * bad units instead of dropping them. Apart from the batch writer, which passes its text on to the
 * output and empties it, the writers only append to the caller's string, so nothing is kept
 * between calls.
 */
#include "grid/export/export_text.h"

#include "foundation/buffered_output.h"

namespace {

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}

// Name characters of XML 1.0 (fifth edition) within the BMP; characters
// beyond it (surrogate pairs) are allowed after the first position only by
// the callers.
bool IsXmlNameStart(char16_t ch) {
    // The colon is left out although XML's grammar permits it, so "a:b" becomes "a_b" and cannot
    // be taken for a namespace prefix.
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') || ch == u'_' || (ch >= 0xC0 && ch <= 0xD6) ||
           (ch >= 0xD8 && ch <= 0xF6) || (ch >= 0xF8 && ch <= 0x2FF) || (ch >= 0x370 && ch <= 0x37D) ||
           (ch >= 0x37F && ch <= 0x1FFF) || (ch >= 0x200C && ch <= 0x200D) || (ch >= 0x2070 && ch <= 0x218F) ||
           (ch >= 0x2C00 && ch <= 0x2FEF) || (ch >= 0x3001 && ch <= 0xD7FF) || (ch >= 0xF900 && ch <= 0xFDCF) ||
           (ch >= 0xFDF0 && ch <= 0xFFFD);
}

bool IsXmlNameChar(char16_t ch) {
    return IsXmlNameStart(ch) || ch == u'-' || ch == u'.' || (ch >= u'0' && ch <= u'9') || ch == 0xB7 ||
           (ch >= 0x300 && ch <= 0x36F) || (ch >= 0x203F && ch <= 0x2040);
}

// Calls `emit` for each unit that may stay, with whether it is one half of a
// valid surrogate pair; unpaired surrogates and forbidden units are skipped.
template <typename Emit> void ForEachAllowed(std::u16string_view text, Emit emit) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t ch = text[pos];
        if (IsHighSurrogate(ch)) {
            // A high surrogate with no low one after it is dropped alone; the unit that follows is
            // judged on the next pass, so 0xD83D before 'A' still yields "A".
            if (pos + 1 < text.size() && IsLowSurrogate(text[pos + 1])) {
                emit(ch);
                emit(text[pos + 1]);
                ++pos;
            }
            continue;
        }
        // IsXmlCharAllowed accepts surrogates, so a stray low one has to be caught here.
        if (IsLowSurrogate(ch) || !IsXmlCharAllowed(ch)) {
            continue;
        }
        emit(ch);
    }
}

} // namespace

void ResetText(CString& text) {
    if (!text.IsEmpty()) {
        text.Delete(0, text.GetLength());
    }
}

void WriteBatch(IBufferedOutput& output, CString& batch, bool all) {
    // Below the threshold nothing is written unless `all` is set, so a caller must finish with
    // `all` true or the last rows stay in the batch.
    if (batch.GetLength() >= kExportBatchChars || (all && !batch.IsEmpty())) {
        output.WriteUnits(batch.View());
        ResetText(batch);
    }
}

bool IsXmlCharAllowed(char16_t ch) {
    if (ch < 0x20) {
        return ch == u'\t' || ch == u'\n' || ch == u'\r';
    }
    return ch != 0xFFFE && ch != 0xFFFF;
}

void AppendMarkupText(CString& out, std::u16string_view text, bool attribute) {
    ForEachAllowed(text, [&](char16_t ch) {
        switch (ch) {
        case u'&':
            out += u"&amp;";
            return;
        case u'<':
            out += u"&lt;";
            return;
        case u'>':
            out += u"&gt;";
            return;
        case u'"':
            out += u"&quot;";
            return;
        case u'\'':
            out += attribute ? u"&apos;" : u"'";
            return;
        case u'\r':
            // Written as a reference in element content too, because parsers normalize a bare CR
            // to LF.
            out += u"&#13;";
            return;
        case u'\n':
            out += attribute ? u"&#10;" : u"\n";
            return;
        case u'\t':
            out += attribute ? u"&#9;" : u"\t";
            return;
        default:
            out.AppendChar(ch);
        }
    });
}

// Markup characters pass through unchanged: "&amp;" stays "&amp;", and a raw '<' would break the
// document, so the input must already be escaped.
void AppendXmlValue(CString& out, std::u16string_view escaped, bool attribute) {
    ForEachAllowed(escaped, [&](char16_t ch) {
        if (ch == u'\r') {
            out += u"&#13;";
        } else if (attribute && ch == u'\n') {
            out += u"&#10;";
        } else if (attribute && ch == u'\t') {
            out += u"&#9;";
        } else {
            out.AppendChar(ch);
        }
    });
}

// Different names can give the same result ("a b" and "a_b" both give "a_b"), so uniqueness is up
// to the caller. Null counts as empty.
CString MakeXmlName(const char16_t* name, int position) {
    const std::u16string_view text(name != nullptr ? name : u"");
    CString result;
    if (text.empty()) {
        result.Format(u"COLUMN%d", position);
        return result;
    }
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t ch = text[pos];
        if (IsHighSurrogate(ch) && pos + 1 < text.size() && IsLowSurrogate(text[pos + 1])) {
            // Characters U+10000 to U+EFFFF are name characters.
            if (result.IsEmpty()) {
                result.AppendChar(u'_');
            }
            result.AppendChar(ch);
            result.AppendChar(text[pos + 1]);
            ++pos;
            continue;
        }
        // An empty result marks the first position, which works because each pass appends at least
        // one unit. "1st col" becomes "_1st_col".
        const bool allowed = result.IsEmpty() ? IsXmlNameStart(ch) : IsXmlNameChar(ch);
        if (allowed) {
            result.AppendChar(ch);
        } else if (result.IsEmpty() && IsXmlNameChar(ch)) {
            result.AppendChar(u'_'); // a digit, '-' or '.' may not begin a name
            result.AppendChar(ch);
        } else {
            result.AppendChar(u'_');
        }
    }
    return result;
}

void AppendDelimitedName(CString& out, std::u16string_view name, std::u16string_view delimiter) {
    bool quote = name.find_first_of(u"\"\r\n") != std::u16string_view::npos;
    // Searching for an empty delimiter would match at position 0 and quote every name, hence the
    // check.
    if (!delimiter.empty() && name.find(delimiter) != std::u16string_view::npos) {
        quote = true;
    }
    if (!quote) {
        out.Append(name.data(), static_cast<int>(name.size()));
        return;
    }
    out.AppendChar(u'"');
    for (const char16_t ch : name) {
        if (ch == u'"') {
            out.AppendChar(u'"');
        }
        out.AppendChar(ch);
    }
    out.AppendChar(u'"');
}
