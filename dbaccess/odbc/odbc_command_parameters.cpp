/*
 * Keeps the statement's named parameters and turns their names in the SQL text into ODBC markers.
 * SetParameter marks a record as pending, first defining it when the token carries its own
 * definition. BindPendingParameters then finds the pending names in the text and binds a record
 * per marker. The driver keeps pointers into those records, so their buffers must stay in place
 * until the statement has run.
 */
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
    SParameterDefinition parsed;
    // Parsed before a record is looked up or added, so a bad definition leaves the list as it was.
    if (name == nullptr || *name == u'\0' || !ParseParameterDefinition(definition, parsed)) {
        return -1;
    }
    int index = FindParameterIndex(name);
    if (index < 0) {
        // Held by pointer: the list may grow without moving a record whose address the driver has.
        m_parameters.push_back(std::make_unique<SODBCBinding>());
        index = static_cast<int>(m_parameters.size()) - 1;
    }
    DefineParameter(*m_parameters[static_cast<std::size_t>(index)], name, parsed, TextCType());
    return index;
}

bool CODBCDynamic::SetParameter(const char16_t* token) {
    const CString text(token);
    int index = -1;
    // The search starts at index 1, so a leading '$' does not count as the start of a definition.
    // The whole token, definition included, serves as the name.
    if (text.Find(u'$', 1) < 0) {
        index = FindParameterIndex(text);
    } else {
        index = FindParameter(text, InlineParameterDefinition(text));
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
    // Done before the early return below, so a statement without parameters does not inherit old
    // bindings.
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
    // An occurrence's parameter counts within `names`, and `indexes` leads back to the record:
    // with records 0 and 2 pending, parameter 1 is record 2. A name used twice gets two markers on
    // one buffer.
    const std::vector<SParameterOccurrence> occurrences =
        FindParameterOccurrences(statement.View(), names, SqlQuotingOf(m_dbms_type));
    int marker = 0;
    for (const SParameterOccurrence& occurrence : occurrences) {
        BindParameter(*m_parameters[indexes[static_cast<std::size_t>(occurrence.parameter)]], ++marker);
    }
    for (const std::size_t index : indexes) {
        SODBCBinding& record = *m_parameters[index];
        // A name with '_' as its second character stops pending whatever its direction.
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
    // Set at the first success, so bindings are still reset next time if a later marker is
    // refused.
    m_parameters_bound = true;
}
