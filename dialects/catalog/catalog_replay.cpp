/*
 * Copies result rows into typed cells and later plays such rows back through the command
 * interface. Execute picks the next kept result, FetchRow steps m_row through it, and the getters
 * read the cell under it by way of Cell. m_next only moves forward, so statements have to come in
 * the order they were kept. The results are held by reference: they must outlive the command and
 * stay unchanged while it is in use.
 */
#include "dialects/catalog/catalog_replay.h"

#include <limits>

// The caller passes the same `kinds` for each row of a result, so a form found in one row steers
// the next. With the values NULL, 5 in a column, the first row leaves its kind at Null; in the
// second GetAsString is tried, and if it throws, GetAsInt64 gives 5 and the kind becomes Integer.
void ReadCatalogCells(CDbCommand& command, int columns, std::vector<SCatalogCell::EKind>& kinds,
                      std::vector<SCatalogCell>& row) {
    using EKind = SCatalogCell::EKind;
    // resize keeps the forms learned from earlier rows, while assign wipes the row, so a NULL cell
    // can't show the value of the row before.
    kinds.resize(static_cast<std::size_t>(columns), EKind::Null);
    row.assign(static_cast<std::size_t>(columns), SCatalogCell());
    for (int column = 1; column <= columns; ++column) {
        SCatalogCell& cell = row[static_cast<std::size_t>(column - 1)];
        if (command.IsNull(column)) {
            continue;
        }
        EKind& kind = kinds[static_cast<std::size_t>(column - 1)];
        if (kind == EKind::Null || kind == EKind::Text) {
            try {
                cell.text = command.GetAsString(column);
                cell.kind = kind = EKind::Text;
                continue;
            } catch (const DBException&) {
            }
        }
        if (kind == EKind::Null || kind == EKind::Integer) {
            try {
                cell.integer = command.GetAsInt64(column);
                cell.kind = kind = EKind::Integer;
                continue;
            } catch (const DBException&) {
            }
        }
        // A value no getter reads (a date, a byte string) stays NULL, as
        // catalog_values would read it.
        try {
            // An Integer column also gets here when one of its values does not read as a 64-bit
            // integer. If the double is read, the column counts as Real from that row on.
            cell.real = command.GetAsDouble(column);
            cell.kind = kind = EKind::Real;
        } catch (const DBException&) {
        }
    }
}

CCatalogReplayCommand::CCatalogReplayCommand(const std::vector<SCatalogResult>& results, int dbms_type)
    : m_results(results), m_dbms_type(dbms_type) {
}

// A miss leaves m_next where it was. With A and B kept, asking for B first fails and sets
// m_missed; A is still answered afterwards, but m_missed stays set.
bool CCatalogReplayCommand::Execute(const char16_t* text, int flags) {
    CloseCursor();
    // A quiet statement leaves the messages and the text of the statement before it in place.
    if ((flags & DBEXEC_QUIET) == 0) {
        messages.clear();
        sqlText = text;
    }
    if (m_next < m_results.size() && m_results[m_next].query == text) {
        m_current = &m_results[m_next++];
        return true;
    }
    m_missed = true;
    AddMessage(u"The statement was not among the catalog rows read ahead.", nullptr, 1, 0);
    return false;
}

const char16_t* CCatalogReplayCommand::Control(int /*code*/, int /*option*/, const char16_t* /*text1*/,
                                               const char16_t* /*text2*/, const char16_t* /*text3*/) {
    m_missed = true;
    resultText.Empty();
    return nullptr;
}

bool CCatalogReplayCommand::Cancel() {
    return false;
}

bool CCatalogReplayCommand::IsCancelled() {
    return false;
}

void CCatalogReplayCommand::ClearCancel() {
}

// Filling a whole data set counts as a miss, so only readers that go row by row with FetchRow can
// be replayed.
bool CCatalogReplayCommand::Fetch(SDBDataSet& /*data_set*/, int /*row_limit*/, int /*flags*/) {
    m_missed = true;
    return false;
}

// A kept query has a single result, so asking for another is an ordinary end and not a miss.
bool CCatalogReplayCommand::MoreResults() {
    CloseCursor();
    return false;
}

bool CCatalogReplayCommand::Connect(const char16_t* /*server*/, const char16_t* /*database*/, const char16_t* /*user*/,
                                    CString& /*password*/, const char16_t* /*application*/,
                                    const char16_t* /*options*/) {
    m_missed = true;
    return false;
}

// Counts the rows fetched so far, not the rows kept: after two fetches from a result of five it
// gives 2.
int CCatalogReplayCommand::GetRowCount() {
    return m_current != nullptr ? static_cast<int>(m_row) : 0;
}

int CCatalogReplayCommand::GetColumnCount() {
    return m_current != nullptr ? static_cast<int>(m_current->column_names.size()) : 0;
}

// The index counts from 0 here, while the value getters count columns from 1.
CString CCatalogReplayCommand::GetColumnName(int index) {
    if (m_current == nullptr || index < 0 || static_cast<std::size_t>(index) >= m_current->column_names.size()) {
        throw DBException();
    }
    return m_current->column_names[static_cast<std::size_t>(index)];
}

// m_row is 0 until the first FetchRow, so reading before it throws. FetchRow stops at the row
// count, so the last row stays readable after it has returned false.
const SCatalogCell& CCatalogReplayCommand::Cell(int column) const {
    if (m_current == nullptr || m_row == 0 || m_row > m_current->rows.size()) {
        throw DBException();
    }
    const std::vector<SCatalogCell>& row = m_current->rows[m_row - 1];
    if (column < 1 || static_cast<std::size_t>(column) > row.size()) {
        throw DBException();
    }
    return row[static_cast<std::size_t>(column - 1)];
}

// A value outside the 32-bit range throws instead of being cut: 3000000000 reads through
// GetAsInt64 but not here.
std::int32_t CCatalogReplayCommand::GetAsInt(int column) {
    const std::int64_t value = GetAsInt64(column);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw DBException();
    }
    return static_cast<std::int32_t>(value);
}

std::int64_t CCatalogReplayCommand::GetAsInt64(int column) {
    const SCatalogCell& cell = Cell(column);
    if (cell.kind != SCatalogCell::EKind::Integer) {
        throw DBException();
    }
    return cell.integer;
}

// A whole number widens to a double, but text and NULL throw.
double CCatalogReplayCommand::GetAsDouble(int column) {
    const SCatalogCell& cell = Cell(column);
    switch (cell.kind) {
    case SCatalogCell::EKind::Integer:
        return static_cast<double>(cell.integer);
    case SCatalogCell::EKind::Real:
        return cell.real;
    default:
        throw DBException();
    }
}

// Numbers throw rather than turn into digits, so a reader that tries the getters in turn, as
// ReadCatalogCells does, moves on to the numeric ones. NULL gives an empty string.
CString CCatalogReplayCommand::GetAsString(int column) {
    const SCatalogCell& cell = Cell(column);
    switch (cell.kind) {
    case SCatalogCell::EKind::Null:
        return CString();
    case SCatalogCell::EKind::Text:
        return cell.text;
    default:
        throw DBException();
    }
}

bool CCatalogReplayCommand::IsNull(int column) {
    return Cell(column).kind == SCatalogCell::EKind::Null;
}

// The trim argument has no effect: cells come back as they were kept.
bool CCatalogReplayCommand::FetchRow(bool /*trim*/) {
    if (m_current == nullptr || m_row >= m_current->rows.size()) {
        return false;
    }
    ++m_row;
    return true;
}

int CCatalogReplayCommand::FindParameter(const char16_t* /*name*/, const char16_t* /*definition*/) {
    return -1;
}

bool CCatalogReplayCommand::SetParameter(const char16_t* /*token*/) {
    return false;
}

// m_next is not rewound, so running the same query again needs a second kept result for it.
void CCatalogReplayCommand::CloseCursor() {
    m_current = nullptr;
    m_row = 0;
}

void CCatalogReplayCommand::Disconnect(bool /*final*/) {
    CloseCursor();
}

int CCatalogReplayCommand::GetDbmsType() {
    return m_dbms_type;
}
