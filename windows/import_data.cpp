#include "windows/import_data.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "dbaccess/data_set.h"
#include "dbaccess/db_object.h"
#include "dbaccess/server_date_text.h"
#include "dialects/sql_scriptor.h"
#include "dialects/string_literal.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/settings.h"
#include "foundation/sql_types.h"
#include "foundation/string_functions.h"
#include "grid/export/xlsx_reader.h"

namespace {

// A stored separator of -1 takes the program's own.
static_assert(kImportDecimalSeparator.default_value == -1 && kImportGroupSeparator.default_value == -1);

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

bool IsTextType(int value_type) {
    return value_type == DSV_TEXT || value_type == DSV_TEXT_FIXED;
}

bool IsNumberType(int value_type) {
    return value_type == DSV_INT || value_type == DSV_INT64 || value_type == DSV_DOUBLE;
}

CString Trimmed(const CString& text) {
    CString copy = text;
    copy.Trim();
    return copy;
}

// A time of day alone ("12:30", "07:05:09.25"), for time columns.
bool LooksLikeTimeOfDay(const CString& text) {
    return text.GetLength() >= 3 && IsDigit(text[0]) && text.Find(u':') > 0 && text.FindOneOf(u"-/") < 0;
}

} // namespace

// ---- Records ------------------------------------------------------------------------------------

// The reader delivers lines without their ends; its counters tell which end
// it consumed, so a line break inside a quoted field is rebuilt exactly.
const char16_t* KDelimitedRecordReader::LastLineEnd() {
    const int feeds = m_reader.GetLineFeedCount();
    const int returns = m_reader.GetCarriageReturnCount();
    const int pairs = m_reader.GetCrLfCount();
    const char16_t* end = u"";
    if (pairs != m_crlf_pairs) {
        end = u"\r\n";
    } else if (feeds != m_line_feeds) {
        end = u"\n";
    } else if (returns != m_carriage_returns) {
        end = u"\r";
    }
    m_line_feeds = feeds;
    m_carriage_returns = returns;
    m_crlf_pairs = pairs;
    return end;
}

void KDelimitedRecordReader::Rewind() {
    m_reader.Rewind();
    m_line = 0;
    m_record_line = 0;
    m_open_quote_line = 0;
    m_line_feeds = 0;
    m_carriage_returns = 0;
    m_crlf_pairs = 0;
}

// Field states: at the start of a field, inside an unquoted field, inside
// quotes, and just after a quote inside quotes (a second quote is a literal
// one, anything else closes the quotes). Text after a closing quote stays in
// the field, as lenient readers keep it. A quote still open at the end of the
// file is kept apart from one that closed, so that the caller can tell the
// user where it opened rather than take the rest of the file as one field.
bool KDelimitedRecordReader::ReadRecord(std::vector<SImportField>& fields) {
    fields.clear();
    m_open_quote_line = 0;
    // The file may be as large as it likes, a record not: the reader reads
    // ahead by a block at most, so this bounds the record.
    m_reader.SetByteLimit(m_reader.GetBytesRead() + kRecordByteLimit);
    CString line;
    if (!m_reader.ReadLine(line)) {
        return false;
    }
    ++m_line;
    m_record_line = m_line;
    enum class EState { Start, Plain, Quoted, QuoteInQuoted };
    EState state = EState::Start;
    SImportField field;
    int quote_line = 0;
    for (;;) {
        const std::u16string_view text = line.View();
        for (const char16_t ch : text) {
            switch (state) {
            case EState::Start:
                if (ch == u'"') {
                    field.quoted = true;
                    quote_line = m_line;
                    state = EState::Quoted;
                    continue;
                }
                state = EState::Plain;
                [[fallthrough]];
            case EState::Plain:
                if (ch == m_delimiter) {
                    fields.push_back(std::move(field));
                    field = SImportField();
                    state = EState::Start;
                    continue;
                }
                field.text.AppendChar(ch);
                continue;
            case EState::Quoted:
                if (ch == u'"') {
                    state = EState::QuoteInQuoted;
                } else {
                    field.text.AppendChar(ch);
                }
                continue;
            case EState::QuoteInQuoted:
                if (ch == u'"') {
                    field.text.AppendChar(u'"');
                    state = EState::Quoted;
                    continue;
                }
                if (ch == m_delimiter) {
                    fields.push_back(std::move(field));
                    field = SImportField();
                    state = EState::Start;
                    continue;
                }
                field.text.AppendChar(ch);
                state = EState::Plain;
                continue;
            }
        }
        const char16_t* line_end = LastLineEnd();
        if (state != EState::Quoted) {
            break;
        }
        // A line break inside quotes belongs to the field.
        if (!m_reader.ReadLine(line)) {
            m_open_quote_line = quote_line;
            break;
        }
        ++m_line;
        field.text += line_end;
    }
    fields.push_back(std::move(field));
    return true;
}

char16_t SniffDelimiter(const CString& line) {
    bool quoted = false;
    for (const char16_t ch : line.View()) {
        if (ch == u'"') {
            quoted = !quoted;
        } else if (!quoted && (ch == u'\t' || ch == u',' || ch == u'|')) {
            return ch;
        }
    }
    return u'\t';
}

bool IsBlankRecord(const std::vector<SImportField>& record) {
    return record.size() == 1 && !record.front().quoted && Trimmed(record.front().text).IsEmpty();
}

// ---- Column map ---------------------------------------------------------------------------------

std::vector<SImportMapping> MapHeaderFields(const std::vector<SImportField>& header, const SDBDataSet& set) {
    std::vector<SImportMapping> mappings;
    std::vector<bool> taken(static_cast<std::size_t>(set.GetColumnCount()), false);
    for (int field = 0; field < static_cast<int>(header.size()); ++field) {
        const CString name = Trimmed(header[static_cast<std::size_t>(field)].text);
        if (name.IsEmpty()) {
            continue;
        }
        for (int column = 0; column < set.GetColumnCount(); ++column) {
            if (!taken[static_cast<std::size_t>(column)] && name.CompareNoCase(set.GetColumnName(column)) == 0) {
                taken[static_cast<std::size_t>(column)] = true;
                mappings.push_back(SImportMapping{field, column});
                break;
            }
        }
    }
    return mappings;
}

std::vector<SImportMapping> MapAllColumns(const SDBDataSet& set) {
    std::vector<SImportMapping> mappings;
    for (int column = 0; column < set.GetColumnCount(); ++column) {
        mappings.push_back(SImportMapping{column, column});
    }
    return mappings;
}

// ---- Values -------------------------------------------------------------------------------------

SImportNumberFormat SImportNumberFormat::Program() {
    SImportNumberFormat format;
    format.decimal = GetDecimalSeparator() != 0 ? GetDecimalSeparator() : u'.';
    format.group = GetThousandsSeparator() != format.decimal ? GetThousandsSeparator() : u'\0';
    return format;
}

CString SImportNumberFormat::NotANumberText(const CString& field) const {
    CString text(u"'");
    text += field;
    text += u"' is not a number written with the decimal separator '";
    text.AppendChar(decimal);
    if (group == 0) {
        text += u"' and no digit groups.";
        return text;
    }
    text += u"' and the digit group separator '";
    text.AppendChar(group);
    text += u"'.";
    return text;
}

SImportNumberFormat SImportNumberFormat::Saved() {
    const SImportNumberFormat program = Program();
    const int decimal = ReadSetting(kImportDecimalSeparator);
    const int group = ReadSetting(kImportGroupSeparator);
    SImportNumberFormat format;
    format.decimal = decimal > 0 ? static_cast<char16_t>(decimal) : program.decimal;
    format.group = group >= 0 ? static_cast<char16_t>(group) : program.group;
    return format;
}

namespace {

bool IsGroupSeparator(char16_t ch, char16_t group) {
    if (group == 0) {
        return false;
    }
    if (group == u' ') {
        return ch == u' ' || ch == u'\u00A0' || ch == u'\u202F';
    }
    return ch == group;
}

} // namespace

// The integer part is read as digit groups: the groups seen so far decide
// whether a separator may follow, so "1,234,567" reads and "1,23" or "12,3456"
// do not. A file whose separators differ from the import's settings then
// fails on its row instead of giving another number ("1,5" is not 15).
bool ReadImportNumber(std::u16string_view text, const SImportNumberFormat& format, bool whole, CString& out) {
    constexpr int kGroupDigits = 3;
    std::size_t pos = 0;
    CString number;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        if (text[pos] == u'-') {
            number.AppendChar(u'-');
        }
        ++pos;
    }
    int digits = 0;
    int group_digits = 0;
    bool grouped = false;
    for (; pos < text.size(); ++pos) {
        const char16_t ch = text[pos];
        if (IsDigit(ch)) {
            number.AppendChar(ch);
            ++digits;
            ++group_digits;
            if (grouped && group_digits > kGroupDigits) {
                return false;
            }
            continue;
        }
        if (!IsGroupSeparator(ch, format.group) || ch == format.decimal) {
            break;
        }
        // A separator needs a group of one to three digits before it (three
        // after the first) and digits after it.
        if (group_digits == 0 || group_digits > kGroupDigits || (grouped && group_digits != kGroupDigits) ||
            pos + 1 >= text.size() || !IsDigit(text[pos + 1])) {
            return false;
        }
        grouped = true;
        group_digits = 0;
    }
    if (grouped && group_digits != kGroupDigits) {
        return false;
    }
    if (digits == 0) {
        number.AppendChar(u'0');
    }
    const int whole_length = number.GetLength();
    int fraction_digits = 0;
    bool fraction_zero = true;
    if (pos < text.size() && text[pos] == format.decimal) {
        ++pos;
        number.AppendChar(u'.');
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            number.AppendChar(text[pos]);
            ++fraction_digits;
            fraction_zero = fraction_zero && text[pos] == u'0';
        }
        if (fraction_digits == 0 || (whole && fraction_zero)) {
            number = number.Left(whole_length);
        }
    }
    if (digits + fraction_digits == 0) {
        return false;
    }
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        if (whole) {
            return false;
        }
        number.AppendChar(u'e');
        ++pos;
        if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
            number.AppendChar(text[pos]);
            ++pos;
        }
        const std::size_t exponent_start = pos;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
            number.AppendChar(text[pos]);
        }
        if (pos == exponent_start) {
            return false;
        }
    }
    if (pos != text.size() || (whole && !fraction_zero)) {
        return false;
    }
    out = std::move(number);
    return true;
}

namespace {

CString DateTimeFieldText(const SDateTime& date) {
    char buffer[48];
    if (date.HasDate()) {
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%06u", date.Year(), date.Month(),
                      date.Day(), date.Hour(), date.Minute(), date.Second(), date.Microsecond());
    } else {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%06u", date.Hour(), date.Minute(), date.Second(),
                      date.Microsecond());
    }
    return CString(std::u16string(buffer, buffer + std::char_traits<char>::length(buffer)).c_str());
}

CString AsciiText(const char* begin, const char* end) {
    return CString(std::u16string(begin, end).c_str());
}

} // namespace

SImportField SheetCellField(const SXlsxCell& cell, int value_type, int column_flags, const SImportNumberFormat& format,
                            bool date1904) {
    constexpr int kTextDigits = 15;
    SImportField field;
    const bool number_column = (column_flags & kColumnNumericText) != 0 || IsNumberType(value_type);
    switch (cell.kind) {
    case EXlsxCellKind::Text:
        field.text = Trimmed(CString(cell.text.c_str()));
        return field;
    case EXlsxCellKind::Boolean:
        field.text = number_column ? (cell.number != 0 ? u"1" : u"0") : (cell.number != 0 ? u"TRUE" : u"FALSE");
        return field;
    case EXlsxCellKind::Number: {
        if (value_type == DSV_DATETIME || (column_flags & kColumnDateTimeText) != 0) {
            SDateTime date;
            if (date.FromOleDate(SerialToOleDate(cell.number, date1904))) {
                field.text = DateTimeFieldText(date);
            }
            return field;
        }
        char digits[64];
        if (!number_column) {
            const int length = std::snprintf(digits, sizeof digits, "%.*g", kTextDigits, cell.number);
            field.text = AsciiText(digits, digits + length);
            return field;
        }
        // Whole numbers in full: "1e+15" would not read into an integer column.
        constexpr double kWholeInFull = 1e19;
        const bool whole = std::trunc(cell.number) == cell.number && std::fabs(cell.number) < kWholeInFull;
        const auto written = whole
                                 ? std::to_chars(digits, digits + sizeof digits, cell.number, std::chars_format::fixed)
                                 : std::to_chars(digits, digits + sizeof digits, cell.number);
        field.text = AsciiText(digits, written.ptr);
        if (format.decimal != u'.') {
            field.text.Replace(u'.', format.decimal);
        }
        return field;
    }
    case EXlsxCellKind::Date: {
        SDateTime date;
        if (date.FromOleDate(cell.number)) {
            field.text = DateTimeFieldText(date);
        }
        return field;
    }
    default:
        return field;
    }
}

EImportValue AppendImportValue(CString& out, const SImportField& field, int value_type, int column_flags,
                               const SImportNumberFormat& format, CSQLScriptor& dialect) {
    const bool numeric_text = (column_flags & kColumnNumericText) != 0;
    // A date-time kept as the server's text takes the server's own forms
    // (ISO order, an infinity, a time past a day) as they are, for the
    // server to judge, and a date in the user's form as any date-time
    // column does.
    const bool date_text = (column_flags & kColumnDateTimeText) != 0;
    // The literal as this server reads it back unchanged: MariaDB takes a
    // backslash in '...' as an escape unless the session says otherwise.
    const SStringLiteralForm literal_form = dialect.GetStringLiteralForm();
    if (IsTextType(value_type) && !numeric_text && !date_text) {
        // The export writes an empty text as "" and NULL as an empty field,
        // so a quoted empty field is an empty text.
        if (field.text.IsEmpty() && !field.quoted) {
            out += u"NULL";
        } else {
            AppendStringLiteral(out, field.text.View(), literal_form);
        }
        return EImportValue::Written;
    }
    if (field.text.IsEmpty()) {
        out += u"NULL";
        return EImportValue::Written;
    }
    const CString value = Trimmed(field.text);
    if (value.IsEmpty()) {
        out += u"NULL";
        return EImportValue::Written;
    }
    if (date_text && IsServerDateTimeForm(value.View())) {
        AppendStringLiteral(out, value.View(), literal_form);
        return EImportValue::Written;
    }
    if (value_type == DSV_DATETIME || date_text) {
        SDateTime parsed;
        if (!parsed.Parse(value.GetString()) &&
            !(LooksLikeTimeOfDay(value) && ParseTimeOfDay(parsed, value.GetString()))) {
            return EImportValue::BadDate;
        }
        KFixedString256 literal;
        out += dialect.FormatDateTimeLiteral(literal, parsed, -1, (column_flags & kColumnTimestamp) != 0);
        return EImportValue::Written;
    }
    if (numeric_text || IsNumberType(value_type)) {
        CString number;
        if (!ReadImportNumber(value.View(), format, /*whole=*/value_type == DSV_INT || value_type == DSV_INT64,
                              number)) {
            return EImportValue::BadNumber;
        }
        out += number;
        return EImportValue::Written;
    }
    AppendStringLiteral(out, value.View(), literal_form);
    return EImportValue::Written;
}

// ---- Statements ---------------------------------------------------------------------------------

CString BuildImportPrefix(CSQLScriptor& dialect, const CString& qualified_table, const SDBDataSet& set,
                          const std::vector<SImportMapping>& mappings) {
    CString prefix = u"INSERT INTO ";
    prefix += qualified_table;
    prefix += u" (";
    for (std::size_t idx = 0; idx < mappings.size(); ++idx) {
        if (idx > 0) {
            prefix += u", ";
        }
        prefix += dialect.QuoteIdentifier(TextOrEmpty(set.GetColumnName(mappings[idx].column)), u'\0');
    }
    prefix += u") VALUES (";
    return prefix;
}

EImportValue BuildImportStatement(CString& out, const CString& prefix, const std::vector<SImportField>& record,
                                  const std::vector<SImportMapping>& mappings, const SDBDataSet& set,
                                  const SImportNumberFormat& format, CSQLScriptor& dialect, CString& bad_field) {
    out = prefix;
    bool first = true;
    for (const SImportMapping& mapping : mappings) {
        if (mapping.field >= static_cast<int>(record.size())) {
            break;
        }
        if (!first) {
            out += u", ";
        }
        first = false;
        const SImportField& field = record[static_cast<std::size_t>(mapping.field)];
        const SDbColumn* column = set.GetColumn(mapping.column);
        // A variant column takes values as the type it held.
        const int type = column != nullptr && column->value_type == DSV_VARIANT ? column->held_type
                                                                                : set.GetColumnType(mapping.column);
        const EImportValue written =
            AppendImportValue(out, field, type, column != nullptr ? column->flags : 0, format, dialect);
        if (written != EImportValue::Written) {
            bad_field = field.text;
            return written;
        }
    }
    out += u")";
    return EImportValue::Written;
}

CString BuildProbeStatement(CSQLScriptor& dialect, const SDbObject& table, const CString& qualified_table) {
    CString select;
    dialect.BuildSelectScript(select, table);
    // The generated statement ends with the dialect's terminator ("GO" on a
    // line of its own, ';'), which must not stand before the WHERE.
    CString terminator = dialect.GetDialectString(DIALECT_STATEMENT_END);
    terminator.Trim();
    for (bool trimmed = true; trimmed;) {
        select.TrimRight();
        trimmed = false;
        if (!terminator.IsEmpty() && select.GetLength() >= terminator.GetLength() &&
            select.Right(terminator.GetLength()).CompareNoCase(terminator) == 0) {
            select = select.Left(select.GetLength() - terminator.GetLength());
            trimmed = true;
        }
        if (!select.IsEmpty() && select[select.GetLength() - 1] == u';') {
            select = select.Left(select.GetLength() - 1);
            trimmed = true;
        }
    }
    select.TrimLeft();
    if (select.IsEmpty()) {
        select = u"SELECT * FROM ";
        select += qualified_table;
    }
    select += u" WHERE 1=0";
    return select;
}
