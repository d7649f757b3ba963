#include "windows/table_edit_helper.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/lang_text.h"
#include "grid/data_set_view.h"
#include "grid/format/cell_format.h"
#include "grid/format/value_format.h"
#include "grid/grid_wnd.h"
#include "platform/core/number_text.h"
#include "platform/core/text_case.h"
#include "platform/gui/message_box.h"
#include "windows/child_frame.h"
#include "windows/query_result_editing.h"

namespace {

// The editor's form of a date-time: every digit of it, in the form the cell
// reads back whatever the column's display format.
constexpr unsigned kEditDateTimeFlags = kDateTimeOmitZeroTime | kDateTimeFraction;

// The names of SQLite's row id. Its ODBC driver answers the first as the key
// of a table that has none.
constexpr const char16_t* kSqliteRowIdNames[] = {u"_ROWID_", u"ROWID", u"OID"};

bool IsSqliteRowIdName(const char16_t* name) {
    return CompareNoCase(name, kSqliteRowIdNames[0]) == 0;
}

// The result's column of the row id; -1 when it has none. A column of the
// table may take one of the names; the edit's fence then refuses an UPDATE
// that would change more than one row.
int FindSqliteRowId(const SDBDataSet& set) {
    for (const char16_t* name : kSqliteRowIdNames) {
        const int column = set.FindColumnIndex(name);
        if (column >= 0) {
            return column;
        }
    }
    return -1;
}

} // namespace

bool KTableEditHelper::Begin(VDataSet* view, CChildFrame* frame, const SDbObject& table, CGridWnd& grid) {
    // Nothing changes until the edit starts: a refusal leaves an edit under
    // way (this helper may be the grid's already) as it was.
    SDBDataSet* set = view != nullptr ? view->GetResultSet(0) : nullptr;
    if (set == nullptr || frame == nullptr) {
        return false;
    }
    KConnectionHandler& connection = frame->GetConnection();
    try {
        connection.SetSynchronous();
        if (!connection.RunCatalogOperation(table, OP_KEY_COLUMNS)) {
            throw CAsyncDBException();
        }
    } catch (const CAsyncDBException&) {
        TwMessageBox(frame, connection.GetResultText(), CString(), MB_ICONERROR);
        return false;
    } catch (const DBException&) {
        TwMessageBox(frame, connection.GetResultText(), CString(), MB_ICONERROR);
        return false;
    }
    SDBDataSet& keys = connection.GetResultSet();
    KArray<std::int32_t> key_columns;
    CString missing;
    int key_count = keys.GetRowCount();
    for (int row = 0; row < keys.GetRowCount(); ++row) {
        const char16_t* name = keys.IsNull(row, 0) ? u"" : keys.GetText(row, 0);
        int column = set->FindColumn(name);
        if (column < 0 && key_count == 1 && connection.GetDbmsType() == DBMS_SQLITE && IsSqliteRowIdName(name)) {
            // A table without a key: its row id names the row when the
            // result holds it (under any of its names); else the table is
            // edited as a keyless table of any server, by every column.
            column = FindSqliteRowId(*set);
            if (column < 0) {
                key_count = 0;
                break;
            }
        }
        if (column >= 0) {
            key_columns.Add(column);
        } else {
            missing += u" ";
            missing += name;
        }
    }
    if (key_count == 0 &&
        TwMessageBox(frame, LangText(u"NoUniqueConstraints"), CString(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return false;
    }
    if (key_count == 0) {
        key_columns.RemoveAll();
    }
    if (!missing.IsEmpty()) {
        TwMessageBox(frame, CString(LangText(u"NoKeyColumns")) + missing, CString(), MB_ICONERROR);
        return false;
    }
    m_view = view;
    m_frame = frame;
    m_table = table;
    m_key_columns = std::move(key_columns);
    m_work.Assign(u"");
    grid.SetDataSource(this, /*auto_fit=*/false);
    grid.SetEditHandler(this);
    grid.setFocus(Qt::OtherFocusReason);
    grid.viewport()->update();
    return true;
}

bool KTableEditHelper::IsActiveOn(const CGridWnd& grid) const {
    return m_view != nullptr && grid.GetDataSource() == this;
}

SDBDataSet* KTableEditHelper::PlainSet() const {
    if (m_view == nullptr || m_view->GetResultSetCount() != 1 || !m_view->IsSingleLayout() || m_view->IsTransposed() ||
        m_view->IsGrouped()) {
        return nullptr;
    }
    return m_view->GetResultSet(0);
}

bool KTableEditHelper::IsKeyColumn(int column) const {
    for (const std::int32_t key : m_key_columns) {
        if (key == column) {
            return true;
        }
    }
    return false;
}

// ---- IGridData ----------------------------------------------------------------------------

int KTableEditHelper::GetRowCount() const {
    return m_view != nullptr ? m_view->GetRowCount() : 0;
}

int KTableEditHelper::GetColumnCount() const {
    return m_view != nullptr ? m_view->GetColumnCount() : 0;
}

const char16_t* KTableEditHelper::GetColumnTitle(int column, SCellFormat& format) {
    const char16_t* title = m_view != nullptr ? m_view->GetColumnTitle(column, format) : u"";
    format.back_color = kEditTitleBack;
    format.text_color = kEditTitleText;
    return title;
}

int KTableEditHelper::FindColumn(const char16_t* /*title*/) const {
    return -1;
}

const char16_t* KTableEditHelper::GetCellText(int row, int column, SCellFormat& format) {
    if (m_view == nullptr) {
        return u"";
    }
    const char16_t* text = m_view->GetCellText(row, column, format);
    if (PlainSet() != nullptr && IsKeyColumn(column)) {
        format.back_color = kEditKeyBack;
        format.text_color = kEditKeyText;
    }
    return text;
}

bool KTableEditHelper::GetCellValue(int row, int column, SCellValue& value) {
    if (m_view == nullptr) {
        value = SCellValue{};
        return false;
    }
    return m_view->GetCellValue(row, column, value);
}

double KTableEditHelper::GetCellNumber(int row, int column) const {
    return m_view != nullptr ? m_view->GetCellNumber(row, column) : 0.0;
}

const char16_t* KTableEditHelper::GetHeaderText(int kind, int /*row*/, int /*column*/, SCellFormat& format) {
    if (kind == kHeaderCurrentCell) {
        format.back_color = kEditCurrentCellFrame;
    }
    return u"";
}

int KTableEditHelper::GetColumnWidth(int /*column*/) const {
    return kColumnWidthAuto;
}

int KTableEditHelper::GetRowHeight(int row, int default_height) const {
    return m_view != nullptr ? m_view->GetRowHeight(row, default_height) : default_height;
}

bool KTableEditHelper::SortByColumn(int column, bool add_key) {
    return m_view != nullptr && m_view->SortByColumn(column, add_key);
}

// ---- ICellEditHandler ---------------------------------------------------------------------

bool KTableEditHelper::CanEditCell(CGridWnd* grid, int row, int column) {
    // A grid pointed at another view since keeps this handler until the
    // next run: its cells are not this table's.
    if (grid != nullptr && grid->GetDataSource() != this) {
        return false;
    }
    const SDBDataSet* set = PlainSet();
    return set != nullptr && row >= 0 && row < set->GetRowCount() && column >= 0 && column < set->GetColumnCount();
}

bool KTableEditHelper::SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) {
    return SetCellUnits(grid, row, column, text != nullptr ? std::u16string_view(text) : std::u16string_view());
}

bool KTableEditHelper::SetCellUnits(CGridWnd* grid, int row, int column, std::u16string_view text) {
    SDBDataSet* set = PlainSet();
    if (set == nullptr || m_frame == nullptr || !CanEditCell(grid, row, column)) {
        return false;
    }
    // An editor closed as it opened changes nothing and sends nothing, even
    // where its text is no value the column could take again (a number kept
    // as text that holds no number).
    if (GetCellEditUnits(grid, row, column).View() == text) {
        return true;
    }
    return m_frame->GetResultEditing().UpdateEditedCell(*set, m_table, m_key_columns, row, column, text);
}

CString KTableEditHelper::GetCellEditUnits(CGridWnd* grid, int row, int column) {
    SDBDataSet* set = PlainSet();
    if (set == nullptr || !CanEditCell(grid, row, column) || !set->TextHoldsNul(row, column)) {
        return CString(GetCellEditText(grid, row, column));
    }
    return EditTextOfText(set->GetTextView(row, column));
}

const char16_t* KTableEditHelper::GetCellEditText(CGridWnd* grid, int row, int column) {
    SDBDataSet* set = PlainSet();
    if (set == nullptr || !CanEditCell(grid, row, column) || set->IsNull(row, column)) {
        // An empty editor stores NULL again.
        return u"";
    }
    const bool variant = set->GetColumnType(column) == DSV_VARIANT;
    SDbColumn scratch;
    const SDbColumn* cell = set->GetCellColumn(row, column, scratch);
    switch (set->GetCellType(row, column)) {
    case DSV_DOUBLE:
        FormatDoubleText(-1, 0, m_work, set->GetDouble(row, column));
        if (variant && ParseInt64(m_work.View())) {
            // A whole double of a variant column stays a double when typed again.
            m_work.Append(u".0");
        }
        return m_work.GetText();
    case DSV_INT:
    case DSV_INT64:
        // The digits alone: no thousands separators to strip again.
        return set->GetValueText(row, column);
    case DSV_DATETIME:
        FormatDateTimeByIndex(m_work, set->GetDateTime(row, column), kDateIso, kTimeHHmmss, kEditDateTimeFlags);
        return m_work.GetText();
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        if ((cell->flags & kColumnNumericText) != 0) {
            // Every digit held, whatever the column's display decimals.
            return set->GetValueText(row, column);
        }
        if (variant) {
            return EditTextOfVariantText(*set, row, column);
        }
        return EditTextOfText(set->GetText(row, column));
    case DSV_BINARY:
        if (variant) {
            // The literal a variant column reads back as a byte string.
            m_edit_text = u"X'";
            int count = 0;
            const BYTE* bytes = set->GetBinary(row, column, count);
            KFixedString<256> hex;
            constexpr int kHexPieceBytes = 100;
            for (int done = 0; done < count; done += kHexPieceBytes) {
                hex.Assign(u"");
                FormatBinaryHex(hex, bytes + done, std::min(kHexPieceBytes, count - done));
                m_edit_text += hex.GetText();
            }
            m_edit_text += u"'";
            return m_edit_text.GetString();
        }
        [[fallthrough]];
    default: {
        SCellFormat format;
        return m_view->GetCellText(row, column, format);
    }
    }
}

// A text of a variant column that would read back as a value of another
// type (a number, a date-time where the column held them, a byte-string
// literal) is enclosed in apostrophes, so that typed again it stays a text.
const char16_t* KTableEditHelper::EditTextOfVariantText(SDBDataSet& set, int row, int column) {
    const char16_t* held = set.GetText(row, column);
    const std::u16string_view view(held != nullptr ? held : u"");
    double number = 0.0;
    SDateTime date_time;
    const SDbColumn* described = set.GetColumn(column);
    const bool reads_otherwise = ParseInt64(view) || ParseNumberText(held, number) ||
                                 (described->held_type == DSV_DATETIME && date_time.Parse(held)) ||
                                 (view.size() >= 2 && (view[0] == u'X' || view[0] == u'x') && view[1] == u'\'');
    if (!reads_otherwise) {
        return EditTextOfText(held);
    }
    m_edit_text = u"'";
    m_edit_text += held;
    m_edit_text += u"'";
    return m_edit_text.GetString();
}

// The editor reads an empty text as NULL and a text between apostrophes as
// what they enclose (SDBDataSet::SetCellFromText): so the empty text is
// written '', and a text that begins with an apostrophe is enclosed in one
// more pair. Any other text is written as it is held, blanks, apostrophes
// inside and the word NULL alike.
CString KTableEditHelper::EditTextOfText(std::u16string_view held) {
    if (!held.empty() && held.front() != u'\'') {
        return CString(held);
    }
    CString quoted(u"'");
    quoted += held;
    quoted += u"'";
    return quoted;
}

const char16_t* KTableEditHelper::EditTextOfText(const char16_t* held) {
    if (held == nullptr) {
        return u"";
    }
    if (held[0] != u'\0' && held[0] != u'\'') {
        return held;
    }
    m_edit_text = EditTextOfText(std::u16string_view(held));
    return m_edit_text.GetString();
}
