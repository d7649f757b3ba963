#include "dbaccess/odbc/odbc_command.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dbaccess/odbc/odbc_command_internal.h"
#include "dbaccess/odbc/odbc_parameter_scan.h"
#include "foundation/date_time.h"
#include "foundation/string_functions.h"
#include "platform/core/number_text.h"
#include "platform/core/system_time.h"
#include "platform/core/text_convert.h"

using odbc_command_detail::SplitAt;

namespace {

// Room of an output text parameter.
constexpr SQLLEN kOutputTextBytes = 8192;

CString LastWord(const CString& text, int& cut) {
    cut = text.GetLength() - 1;
    while (cut >= 0 && !IsWhiteSpace(text[cut])) {
        --cut;
    }
    return text.Mid(cut + 1);
}

void RemoveLastWord(CString& text, int cut) {
    text = text.Left(std::max(cut, 0));
    text.TrimRight();
}

bool IsQuoted(const CString& text) {
    return text.GetLength() >= 2 && text[0] == u'\'' && text[text.GetLength() - 1] == u'\'';
}

} // namespace

// ---- Parameters --------------------------------------------------------------------

int CODBCDynamic::FindParameterIndex(const char16_t* name) const {
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        if (EqualsNoCase(m_parameters[index]->name, name)) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

int CODBCDynamic::FindParameter(const char16_t* name, const char16_t* definition) {
    CString text(definition);
    text.Trim();
    if (text.IsEmpty() || name == nullptr || *name == u'\0') {
        return -1;
    }
    SQLSMALLINT direction = kParameterIn;
    int cut = 0;
    CString word = LastWord(text, cut);
    if (word.CompareNoCase(u"IN") == 0 || word.CompareNoCase(u"INOUT") == 0 || word.CompareNoCase(u"OUT") == 0) {
        direction = word.CompareNoCase(u"IN") == 0      ? kParameterIn
                    : word.CompareNoCase(u"INOUT") == 0 ? kParameterInOut
                                                        : kParameterOut;
        RemoveLastWord(text, cut);
    }
    word = LastWord(text, cut);
    DSV_TYPE type = SqlTypeToValueType(word);
    if (type != DSV_NONE) {
        RemoveLastWord(text, cut);
    }
    if (!text.IsEmpty() && text[0] == u'=') {
        text = text.Mid(1);
        text.Trim();
    }
    if (type == DSV_NONE) {
        type = IsQuoted(text) ? DSV_TEXT : DSV_INT;
    }
    // The quotes belong to the literal, whatever its type.
    if (IsQuoted(text)) {
        text = text.Mid(1, text.GetLength() - 2);
    }

    int index = FindParameterIndex(name);
    if (index < 0) {
        m_parameters.push_back(std::make_unique<SODBCBinding>());
        index = static_cast<int>(m_parameters.size()) - 1;
    }
    SODBCBinding& record = *m_parameters[static_cast<std::size_t>(index)];
    record.Reset();
    record.name = name;
    record.direction = direction;
    record.decimal_digits = 0;
    switch (type) {
    case DSV_INT: {
        const std::int32_t value = ParseLeadingInt32(text.View());
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_INT;
        record.sql_type = SQL_INTEGER;
        record.c_type = SQL_C_SLONG;
        record.value_length = sizeof value;
        break;
    }
    case DSV_INT64: {
        const std::int64_t value = ParseLeadingInt64(text.View());
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_INT64;
        record.sql_type = SQL_BIGINT;
        record.c_type = SQL_C_SBIGINT;
        record.value_length = sizeof value;
        break;
    }
    case DSV_DOUBLE: {
        const double value = ParseNumber(text);
        std::memcpy(record.Data(), &value, sizeof value);
        record.kind = DSV_DOUBLE;
        record.sql_type = SQL_DOUBLE;
        record.c_type = SQL_C_DOUBLE;
        record.value_length = sizeof value;
        break;
    }
    case DSV_DATETIME: {
        SDateTime value;
        if (!value.Parse(text)) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            value.FromSystemTime(now);
        }
        SQL_TIMESTAMP_STRUCT stamp{};
        stamp.year = static_cast<SQLSMALLINT>(value.Year());
        stamp.month = static_cast<SQLUSMALLINT>(value.Month());
        stamp.day = static_cast<SQLUSMALLINT>(value.Day());
        stamp.hour = static_cast<SQLUSMALLINT>(value.Hour());
        stamp.minute = static_cast<SQLUSMALLINT>(value.Minute());
        stamp.second = static_cast<SQLUSMALLINT>(value.Second());
        stamp.fraction = value.Microsecond() * 1000;
        std::memcpy(record.Data(), &stamp, sizeof stamp);
        record.kind = DSV_DATETIME;
        record.sql_type = SQL_TYPE_TIMESTAMP;
        record.c_type = SQL_C_TYPE_TIMESTAMP;
        record.decimal_digits = 6;
        record.value_length = sizeof stamp;
        break;
    }
    default: {
        record.kind = DSV_TEXT;
        record.sql_type = SQL_VARCHAR;
        record.c_type = TextCType();
        const bool returns = direction != kParameterIn;
        if (record.c_type == SQL_C_CHAR) {
            const std::string bytes = Utf16ToUtf8(text.View());
            const SQLLEN size = static_cast<SQLLEN>(bytes.size());
            record.Reserve(std::max(size + 1, returns ? kOutputTextBytes : 0), 0);
            std::memcpy(record.Data(), bytes.data(), bytes.size());
            record.Data()[bytes.size()] = std::byte{0};
            record.value_length = size;
        } else {
            const SQLLEN size = 2 * static_cast<SQLLEN>(text.GetLength());
            record.Reserve(std::max(size + 2, returns ? kOutputTextBytes : 0), 0);
            std::memcpy(record.Data(), text.GetString(), static_cast<std::size_t>(size) + 2);
            record.value_length = size;
        }
        record.column_size = static_cast<SQLULEN>(std::max(text.GetLength(), 1));
        break;
    }
    }
    if (record.kind != DSV_TEXT) {
        record.column_size = static_cast<SQLULEN>(record.value_length);
    }
    record.indicator = record.value_length;
    record.pending = false;
    record.number = 0;
    return index;
}

bool CODBCDynamic::SetParameter(const char16_t* token) {
    const CString text(token);
    int index = -1;
    if (text.Find(u'$', 1) < 0) {
        index = FindParameterIndex(text);
    } else {
        // "name$value$type[$fourth]": the definition is [fourth ]value type.
        const std::vector<CString> parts = SplitAt(text, u'$');
        CString definition;
        if (parts.size() > 3) {
            definition += parts[3];
            definition += u' ';
        }
        definition += parts[1];
        if (parts.size() > 2) {
            definition += u' ';
            definition += parts[2];
        }
        index = FindParameter(text, definition);
    }
    if (index >= 0) {
        SODBCBinding& record = *m_parameters[static_cast<std::size_t>(index)];
        record.pending = true;
        record.number = ++m_parameter_counter;
    }
    return false;
}

// Each occurrence of a pending parameter's name becomes one marker, bound to
// that parameter. Afterwards only output parameters stay pending, to be
// returned as a result once the statement's results are read.
void CODBCDynamic::BindPendingParameters(CString& statement) {
    if (m_parameters_bound) {
        m_driver.FreeStmt(m_statement, SQL_RESET_PARAMS);
        m_parameters_bound = false;
    }
    std::vector<CString> names;
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < m_parameters.size(); ++index) {
        if (m_parameters[index]->pending) {
            names.emplace_back(m_parameters[index]->name.GetString());
            indexes.push_back(index);
        }
    }
    if (names.empty()) {
        return;
    }
    const std::vector<SParameterOccurrence> occurrences =
        FindParameterOccurrences(statement.View(), names, SqlQuotingOf(m_dbms_type));
    int marker = 0;
    for (const SParameterOccurrence& occurrence : occurrences) {
        BindParameter(*m_parameters[indexes[static_cast<std::size_t>(occurrence.parameter)]], ++marker);
    }
    for (const std::size_t index : indexes) {
        SODBCBinding& record = *m_parameters[index];
        if (record.direction == kParameterIn || (record.name.GetLength() > 1 && record.name[1] == u'_')) {
            record.pending = false;
        }
    }
    if (marker > 0) {
        statement = ReplaceParameterOccurrences(statement.View(), occurrences);
        sqlText = statement;
    }
}

void CODBCDynamic::BindParameter(SODBCBinding& record, int marker) {
    if (record.direction != kParameterIn) {
        // The driver writes the output's length here.
        record.indicator = record.value_length;
    }
    const SQLRETURN rc = m_driver.BindParameter(
        m_statement, static_cast<SQLUSMALLINT>(marker), record.direction, record.c_type, record.sql_type,
        record.column_size, record.decimal_digits, record.Data(), record.Capacity(), &record.indicator);
    if (!odbc::Succeeded(rc)) {
        CollectDiagnostics(rc, SQL_HANDLE_STMT, m_statement);
        throw DBException();
    }
    m_parameters_bound = true;
}
