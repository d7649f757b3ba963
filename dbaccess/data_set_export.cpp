// The export text of one result-set cell: SQL literals, delimited text, XML,
// HTML and plain text (ICellExportFormatter).

#include "dbaccess/data_set.h"

#include <algorithm>
#include <string_view>

#include "grid/format/value_format.h"
#include "platform/core/number_text.h"

namespace {

// Bytes of a byte string turned into hexadecimal digits per step.
constexpr int kHexPieceBytes = 64;
// Flags of the export forms of dates: no time at midnight, a fraction of the
// second only when there is one.
constexpr unsigned kExportDateFlags = kDateTimeOmitZeroTime | kDateTimeFraction;
// The quote of delimited fields that must be quoted when no quote is chosen.
constexpr char16_t kDefaultFieldQuote = u'"';

void AppendView(CString& out, std::u16string_view text) {
    if (!text.empty()) {
        out.Append(text.data(), static_cast<int>(text.size()));
    }
}

// Appends the text with each of the special characters replaced by its
// entity; runs between them go in whole.
void AppendEscaped(CString& out, std::u16string_view text, bool xml) {
    std::size_t run = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t* entity = nullptr;
        switch (text[pos]) {
        case u'&':
            entity = u"&amp;";
            break;
        case u'<':
            entity = u"&lt;";
            break;
        case u'>':
            entity = u"&gt;";
            break;
        case u'"':
            entity = u"&quot;";
            break;
        case u'\'':
            entity = xml ? u"&apos;" : nullptr;
            break;
        default:
            break;
        }
        if (!entity) {
            continue;
        }
        AppendView(out, text.substr(run, pos - run));
        out += entity;
        run = pos + 1;
    }
    AppendView(out, text.substr(run));
}

// The text between quotes, each quote inside it doubled.
void AppendQuoted(CString& out, std::u16string_view text, char16_t quote) {
    out.AppendChar(quote);
    std::size_t run = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] == quote) {
            AppendView(out, text.substr(run, pos + 1 - run));
            out.AppendChar(quote);
            run = pos + 1;
        }
    }
    AppendView(out, text.substr(run));
    out.AppendChar(quote);
}

// True when a delimited field must be quoted to read back as one field: it
// holds the quote, a line break or the field delimiter. One pass, since every
// text of an export goes through it.
bool NeedsFieldQuotes(std::u16string_view text, char16_t quote, std::u16string_view separator) {
    const char16_t first = separator.empty() ? u'\0' : separator.front();
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char16_t ch = text[pos];
        if (ch == quote || ch == u'\r' || ch == u'\n') {
            return true;
        }
        if (ch == first && first != u'\0' && text.substr(pos, separator.size()) == separator) {
            return true;
        }
    }
    return false;
}

// One field of delimited text. A field holding the delimiter, the quote or a
// line break would split or shift the columns when read back, so it is quoted
// (RFC 4180) even when no quote was chosen for the kind of value; so is an
// empty text, as "", since NULL is the empty field.
void AppendDelimitedField(CString& out, std::u16string_view text, char16_t quote, const char16_t* delimiter) {
    const char16_t field_quote = quote ? quote : kDefaultFieldQuote;
    const std::u16string_view separator(delimiter ? delimiter : u",");
    if (quote != 0 || text.empty() || NeedsFieldQuotes(text, field_quote, separator)) {
        AppendQuoted(out, text, field_quote);
    } else {
        AppendView(out, text);
    }
}

} // namespace

bool SDBDataSet::FormatCellForExport(int row, int column, unsigned flags, CString& out) {
    return FormatCell(row, column, flags, out, u'\'', u'\'');
}

void SDBDataSet::AppendExportDouble(CString& out, double value, const SDbColumn& col, unsigned flags,
                                    const char16_t* delimiter) {
    if (flags & kExportSqlLiteral) {
        // Generated SQL names the stored value, not what the column shows.
        AppendSqlDoubleLiteral(out, value);
        return;
    }
    const bool sql_number = (flags & kExportSqlNumber) != 0;
    const int decimals = col.decimals < 0 ? -1 : col.decimals;
    // A huge or tiny value takes the exponent form, which always fits.
    FormatDoubleText(decimals, sql_number ? kNumberDecimalDot : 0u, m_work, value);
    const std::u16string_view text = m_work.View();
    if (flags & kExportDelimited) {
        AppendDelimitedField(out, text, 0, delimiter);
    } else {
        AppendView(out, text);
    }
}

void SDBDataSet::AppendExportDateTime(CString& out, const SDateTime& value, const SDbColumn& col, unsigned flags,
                                      char16_t date_quote, const char16_t* delimiter) {
    const bool sql = (flags & (kExportSqlLiteral | kExportSqlNumber)) != 0;
    if ((flags & kExportXml) && !sql) {
        FormatDateTimeByIndex(m_work, value, kDateIso, kTimeIso, kExportDateFlags);
        AppendView(out, m_work.View());
        return;
    }
    if (flags & kExportDelimited) {
        FormatDateTimeByIndex(m_work, value, kDateIso, kTimeHHmmss, kExportDateFlags);
        AppendDelimitedField(out, m_work.View(), date_quote, delimiter);
        return;
    }
    FormatDateTimeText(m_work, value, &col.format, /*use_format=*/true);
    if (sql && date_quote) {
        out.AppendChar(date_quote);
        AppendView(out, m_work.View());
        out.AppendChar(date_quote);
        return;
    }
    AppendView(out, m_work.View());
}

bool SDBDataSet::FormatCell(int row, int column, unsigned flags, CString& out, char16_t text_quote, char16_t date_quote,
                            const char16_t* delimiter) {
    if (!IsCell(row, column)) {
        return false;
    }
    const int offset = ValueOffset(row, column);
    SDbColumn scratch;
    const SDbColumn& col = ColumnOfValue(m_columns[column], offset, scratch);
    const bool html = (flags & kExportHtml) != 0;
    if (offset == 0) {
        if (flags & (kExportSqlLiteral | kExportSqlNumber)) {
            out += u"NULL";
        }
        if (html) {
            out += u"<td>&nbsp;</td>";
        }
        return true;
    }
    if (html) {
        out += u"<td>";
    }
    const bool is_unsigned = (col.flags & kColumnUnsigned) != 0;
    switch (col.value_type) {
    case DSV_TEXT: {
        const std::u16string_view text = TextViewAt(offset);
        if (col.flags & kColumnHexText) {
            // Some drivers hand a binary value over as the server's own
            // literal (X'00FF'): a prefix in front would make it no literal
            // at all, and its "0x" form would read as a number there.
            const bool literal =
                text.size() >= 3 && (text[0] == u'X' || text[0] == u'x') && text[1] == u'\'' && text.back() == u'\'';
            if (literal) {
                AppendView(out, text);
                break;
            }
            const bool x_form = (col.flags & kColumnBinaryXLiteral) != 0;
            out += x_form ? u"X'" : u"0x";
            AppendView(out, text);
            if (x_form) {
                out.AppendChar(u'\'');
            }
            break;
        }
        if (col.flags & kColumnNumericText) {
            if (flags == kExportHtml) {
                // The column's scale when known; else every digit the value holds,
                // whatever the decimals of floating numbers.
                const int decimals = col.decimals >= 0 ? col.decimals : -1;
                FormatNumberString(m_work, text.data(), decimals, col.format.number_format);
            } else {
                const bool sql_number = (flags & (kExportSqlNumber | kExportSqlLiteral)) != 0;
                FormatNumberString(m_work, text.data(), -1,
                                   sql_number ? (kNumberTrimZeros | kNumberDecimalDot) : kNumberTrimZeros);
            }
            if (flags & kExportDelimited) {
                AppendDelimitedField(out, m_work.View(), 0, delimiter);
            } else {
                AppendView(out, m_work.View());
            }
            break;
        }
        if (!(flags & (kExportPlain | kExportXml | kExportHtml))) {
            if (flags & kExportDelimited) {
                AppendDelimitedField(out, text, text_quote, delimiter);
                break;
            }
            if (!text_quote) {
                AppendView(out, text);
                break;
            }
            if (flags & kExportSqlLiteral) {
                AppendQuoted(out, text, text_quote);
            } else {
                out.AppendChar(text_quote);
                AppendView(out, text);
                out.AppendChar(text_quote);
            }
            break;
        }
        if ((flags & kExportXml) && !(col.flags & kColumnNoXmlEscape)) {
            AppendEscaped(out, text, /*xml=*/true);
            break;
        }
        if (html) {
            AppendEscaped(out, text, /*xml=*/false);
            break;
        }
        AppendView(out, text);
        break;
    }
    case DSV_INT: {
        const auto value = m_buffer.ReadAt<std::int32_t>(offset);
        char16_t digits[24];
        const int length =
            is_unsigned ? UIntToText(static_cast<std::uint32_t>(value), digits) : IntToText(value, digits);
        out.Append(digits, length);
        break;
    }
    case DSV_INT64: {
        const auto value = m_buffer.ReadAt<std::int64_t>(offset);
        char16_t digits[24];
        const int length =
            is_unsigned ? UIntToText(static_cast<std::uint64_t>(value), digits) : IntToText(value, digits);
        out.Append(digits, length);
        break;
    }
    case DSV_DOUBLE: {
        const double value = m_buffer.ReadAt<double>(offset);
        if (html) {
            AppendView(out, FormatDoubleFor(value, col, /*display=*/true));
        } else {
            AppendExportDouble(out, value, col, flags, delimiter);
        }
        break;
    }
    case DSV_DATETIME:
        AppendExportDateTime(out, m_buffer.ReadAt<SDateTime>(offset), col, flags, date_quote, delimiter);
        break;
    case DSV_BINARY: {
        const int count = m_buffer.ReadAt<std::int32_t>(offset);
        const bool decode_form = (flags & kExportSqlLiteral) != 0 && (col.flags & kColumnBinaryHexDecode) != 0;
        const bool x_form = !decode_form && (col.flags & kColumnBinaryXLiteral) != 0;
        out += decode_form ? u"decode('" : x_form ? u"X'" : u"0x";
        out.Preallocate(out.GetLength() + 2 * count + 1);
        for (int done = 0; done < count; done += kHexPieceBytes) {
            m_work.Assign(u"");
            // The block does not move while the pieces are read.
            FormatBinaryHex(m_work, m_buffer.At(offset + 4 + done), std::min(kHexPieceBytes, count - done));
            AppendView(out, m_work.View());
        }
        if (decode_form) {
            out += u"', 'hex')";
        } else if (x_form) {
            out.AppendChar(u'\'');
        }
        break;
    }
    default:
        break;
    }
    if (html) {
        out += u"</td>";
    }
    return true;
}
