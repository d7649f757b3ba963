#include "windows/table_edit_helper.h"

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "foundation/lang_text.h"
#include "grid/data_set_view.h"
#include "grid/format/cell_format.h"
#include "grid/format/value_format.h"
#include "grid/grid_wnd.h"
#include "platform/gui/message_box.h"
#include "windows/child_frame.h"
#include "windows/query_result_editing.h"

namespace {

// The editor's form of a date-time: every digit of it, in the form the cell
// reads back whatever the column's display format.
constexpr unsigned kEditDateTimeFlags = kDateTimeOmitZeroTime | kDateTimeFraction;

} // namespace

bool KTableEditHelper::Begin(VDataSet* view, CChildFrame* frame, const SDbObject& table, CGridWnd& grid) {
    m_view = view;
    m_frame = frame;
    m_table = table;
    m_key_columns.RemoveAll();
    m_work.Assign(u"");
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
    CString missing;
    for (int row = 0; row < keys.GetRowCount(); ++row) {
        const char16_t* name = keys.IsNull(row, 0) ? u"" : keys.GetText(row, 0);
        const int column = set->FindColumn(name);
        if (column >= 0) {
            m_key_columns.Add(column);
        } else {
            missing += u" ";
            missing += name;
        }
    }
    if (keys.GetRowCount() == 0 &&
        TwMessageBox(frame, LangText(u"NoUniqueConstraints"), CString(), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return false;
    }
    if (!missing.IsEmpty()) {
        m_key_columns.RemoveAll();
        TwMessageBox(frame, CString(LangText(u"NoKeyColumns")) + missing, CString(), MB_ICONERROR);
        return false;
    }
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
    SDBDataSet* set = PlainSet();
    if (set == nullptr || m_frame == nullptr || !CanEditCell(grid, row, column)) {
        return false;
    }
    return m_frame->GetResultEditing().UpdateEditedCell(*set, m_table, m_key_columns, row, column,
                                                        text != nullptr ? text : u"");
}

const char16_t* KTableEditHelper::GetCellEditText(CGridWnd* grid, int row, int column) {
    SDBDataSet* set = PlainSet();
    if (set == nullptr || !CanEditCell(grid, row, column) || set->IsNull(row, column)) {
        // An empty editor stores NULL again.
        return u"";
    }
    switch (set->GetColumnType(column)) {
    case DSV_DOUBLE:
        FormatDoubleText(-1, 0, m_work, set->GetDouble(row, column));
        return m_work.GetText();
    case DSV_DATETIME:
        FormatDateTimeByIndex(m_work, set->GetDateTime(row, column), kDateIso, kTimeHHmmss, kEditDateTimeFlags);
        return m_work.GetText();
    case DSV_TEXT:
        if ((set->GetColumnFlags(column) & kColumnNumericText) != 0) {
            // Every digit held, whatever the column's display decimals.
            return set->GetValueText(row, column);
        }
        [[fallthrough]];
    default: {
        SCellFormat format;
        return m_view->GetCellText(row, column, format);
    }
    }
}
