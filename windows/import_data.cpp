#include "windows/import_data.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_object.h"
#include "dialects/sql_scriptor.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/sql_types.h"
#include "foundation/string_functions.h"

namespace {

bool IsDigit(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

bool IsTextType(int value_type) {
    return value_type == DSV_TEXT || value_type == DSV_TEXT_FIXED;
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
    m_line_feeds = 0;
    m_carriage_returns = 0;
    m_crlf_pairs = 0;
}

// Field states: at the start of a field, inside an unquoted field, inside
// quotes, and just after a quote inside quotes (a second quote is a literal
// one, anything else closes the quotes). Text after a closing quote stays in
// the field, as lenient readers keep it.
bool KDelimitedRecordReader::ReadRecord(std::vector<SImportField>& fields) {
    fields.clear();
    CString line;
    if (!m_reader.ReadLine(line)) {
        return false;
    }
    ++m_line;
    m_record_line = m_line;
    enum class EState { Start, Plain, Quoted, QuoteInQuoted };
    EState state = EState::Start;
    SImportField field;
    for (;;) {
        const std::u16string_view text = line.View();
        for (const char16_t ch : text) {
            switch (state) {
            case EState::Start:
                if (ch == u'"') {
                    field.quoted = true;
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

bool IsPlainNumber(const CString& text) {
    const std::u16string_view view = text.View();
    std::size_t pos = 0;
    if (pos < view.size() && (view[pos] == u'+' || view[pos] == u'-')) {
        ++pos;
    }
    int digits = 0;
    bool separator = false;
    for (; pos < view.size(); ++pos) {
        if (IsDigit(view[pos])) {
            ++digits;
        } else if ((view[pos] == u'.' || view[pos] == u',') && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (pos < view.size() && (view[pos] == u'e' || view[pos] == u'E')) {
        ++pos;
        if (pos < view.size() && (view[pos] == u'+' || view[pos] == u'-')) {
            ++pos;
        }
        const std::size_t exponent_start = pos;
        while (pos < view.size() && IsDigit(view[pos])) {
            ++pos;
        }
        if (pos == exponent_start) {
            return false;
        }
    }
    return pos == view.size();
}

void AppendQuotedLiteral(CString& out, const CString& text) {
    out.AppendChar(u'\'');
    for (const char16_t ch : text.View()) {
        if (ch == u'\'') {
            out.AppendChar(u'\'');
        }
        out.AppendChar(ch);
    }
    out.AppendChar(u'\'');
}

bool AppendImportValue(CString& out, const SImportField& field, int value_type, int column_flags,
                       CSQLScriptor& dialect) {
    if (field.text.IsEmpty()) {
        out += u"NULL";
        return true;
    }
    const bool numeric_text = (column_flags & kColumnNumericText) != 0;
    if (IsTextType(value_type) && !numeric_text) {
        AppendQuotedLiteral(out, field.text);
        return true;
    }
    const CString value = Trimmed(field.text);
    if (value.IsEmpty()) {
        out += u"NULL";
        return true;
    }
    if (value_type == DSV_DATETIME) {
        SDateTime parsed;
        if (!parsed.Parse(value.GetString()) &&
            !(LooksLikeTimeOfDay(value) && ParseTimeOfDay(parsed, value.GetString()))) {
            return false;
        }
        KFixedString256 literal;
        out += dialect.FormatDateTimeLiteral(literal, parsed, -1, (column_flags & kColumnTimestamp) != 0);
        return true;
    }
    if (IsPlainNumber(value)) {
        CString number = value;
        number.Replace(u',', u'.');
        out += number;
        return true;
    }
    AppendQuotedLiteral(out, value);
    return true;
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

bool BuildImportStatement(CString& out, const CString& prefix, const std::vector<SImportField>& record,
                          const std::vector<SImportMapping>& mappings, const SDBDataSet& set, CSQLScriptor& dialect,
                          CString& bad_field) {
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
        if (!AppendImportValue(out, field, set.GetColumnType(mapping.column), column != nullptr ? column->flags : 0,
                               dialect)) {
            bad_field = field.text;
            return false;
        }
    }
    out += u")";
    return true;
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
