/*
 * Keeps the latest statements in a ring of fixed capacity and shows them, newest first, in a grid
 * that uses this object as its data source. Rows are display positions, which IndexOfRow turns
 * into ring slots. Changes to the ring mark the grid stale; it is refreshed from the event loop
 * while the window is visible, or when it is next shown. Keys, double click and context menu all
 * end in OnCommand, which hands the current row's SQL to the sender given to
 * SetFrameCommandSender. That sender has to be set before a statement can be run or pasted.
 */
#include "windows/history_wnd.h"
#include "platform/gui/command_registry.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/lang_text.h"
#include "foundation/theme_colors.h"
#include "foundation/xml_parser.h"
#include "framework/new_menu.h"
#include "grid/format/cell_format.h"
#include "grid/grid_wnd.h"
#include "platform/core/check.h"
#include "platform/core/system_time.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/key_map.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/result_view.h"

namespace {

constexpr char16_t kRootName[] = u"SQLHISTORY";
constexpr char16_t kItemName[] = u"ITEM";
constexpr char16_t kDateAttribute[] = u"dtm";
constexpr char16_t kRowsAttribute[] = u"rows";
constexpr char16_t kTimeAttribute[] = u"time";

// Popup 20 of the shared context menus: Execute, Copy, Paste to Script,
// Clear History.
constexpr int kHistoryContextPopup = 20;

// Theme rows of the alternating row backgrounds.
constexpr int kThemeRowBackFirst = 27;
constexpr int kThemeRowBackSecond = 26;
constexpr COLORREF kColumnBorderColor = RGB(192, 192, 192);
// What the SQL column keeps at least when the window is narrow.
constexpr int kMinSqlColumnWidth = 100;

// The window's keys, looked at before the grid sees them.
constexpr std::array<ACCEL, 5> kAccelerators = {{
    {FVIRTKEY, VK_F5, ID_EXECUTE},
    {FVIRTKEY | FCONTROL, 'E', ID_EXECUTE},
    {FVIRTKEY | FCONTROL, 'C', ID_GRID_COPY},
    {FVIRTKEY | FCONTROL, 'V', ID_PASTE_TO_SCRIPT},
    {FVIRTKEY, VK_ESCAPE, kHistoryHideCommand},
}};

// The default clock for new items; SetClock can put another in its place.
SDateTime LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    SDateTime value;
    value.FromSystemTime(now);
    return value;
}

// "dtm" is written in the program's own default date and time pictures,
// which do not follow the user's locale, so SDateTime::Parse reads it back
// wherever the file was written.
CString DateTimeText(const SDateTime& value) {
    if (!value.HasDate()) {
        return CString();
    }
    char16_t text[64];
    AppendDateTimeText(text, 0, static_cast<int>(std::size(text)), value, u"", u"", 0);
    return CString(text);
}

} // namespace

CHistoryWnd::CHistoryWnd(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_grid_events(this, &CHistoryWnd::OnGridEvent),
      m_clock(&LocalNow) {
    setWindowTitle(QString::fromUtf16(LangText(u"SQLHistoryTitle")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new CGridWnd(this);
    m_grid->setObjectName(QString::number(kHistoryGridId));
    layout->addWidget(m_grid);

    // Variable row heights go with the wrapped SQL column. There is no horizontal scroll bar
    // because FitColumns gives that column whatever width is left.
    m_grid->SetStyleFlags(kGridDottedLines | kGridRowHeader | kGridWideOutline, /*on=*/false);
    m_grid->SetStyleFlags(kGridRowSelect | kGridVariableRows | kGridNoHorzScrollBar | kGridColorCurrentRow,
                          /*on=*/true);
    m_grid->SetRowBackColors(ThemeColorByIndex(kThemeRowBackFirst), ThemeColorByIndex(kThemeRowBackSecond));
    m_grid->GetListeners().Subscribe(&m_grid_events);
    m_grid->SetDataSource(this, /*auto_fit=*/false);
    // Both the grid and the window are watched, so the shortcuts work whichever of the two has the
    // focus.
    m_grid->installEventFilter(this);
    installEventFilter(this);
}

CHistoryWnd::~CHistoryWnd() {
    // The grid is a child widget and outlives this part of the object.
    m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
}

void CHistoryWnd::SetFrameCommandSender(FrameCommandSender sender) {
    m_send_frame_command = std::move(sender);
}

// An empty clock brings back the local time, so AddItem can call m_clock without testing it.
void CHistoryWnd::SetClock(Clock clock) {
    m_clock = clock ? std::move(clock) : Clock(&LocalNow);
}

// ---- Items ------------------------------------------------------------------------

int CHistoryWnd::IndexOfRow(int row) const {
    // The head is the slot of the newest item and older ones follow it, wrapping at the end. In a
    // full ring of 4 with the head at 3, row 0 is slot 3 and row 1 is slot (3 + 1) % 4 = 0. The
    // row must be checked beforehand: with no items the modulo would divide by zero.
    const int count = GetItemCount();
    assert(row >= 0 && row < count && "history row out of range");
    return (m_head + row) % count;
}

// The reference points into the ring, so it must not be kept across AddItem, Clear or a file read.
const SHistoryItem& CHistoryWnd::GetItem(int row) const {
    return m_items[static_cast<size_t>(IndexOfRow(row))];
}

// The newest item is always row 0. Until the ring is full it is inserted at the front of the
// vector; after that no item moves, only the head steps back and the slot there is overwritten. In
// a ring of 4 the head goes 0, 3, 2, 1 and then 0 again.
void CHistoryWnd::AddItem(const CString& sql, int rows, int milliseconds) {
    if (GetItemCount() >= kCapacity) {
        // The ring is full: the oldest item, just behind the head, becomes
        // the newest.
        m_head = (m_head + kCapacity - 1) % kCapacity;
    } else {
        // The head leaves 0 only in a full ring, and emptying the ring resets it, so while the
        // ring fills up, slot and row are the same number.
        m_head = 0;
        m_items.insert(m_items.begin(), SHistoryItem{});
    }
    SHistoryItem& item = m_items[static_cast<size_t>(m_head)];
    item.sql = sql;
    // A reused slot still holds the height fitted to the old statement, so it goes back to the
    // default until the grid measures the new text.
    item.row_height = SHistoryItem::kDefaultRowHeight;
    item.dtm = m_clock();
    item.rows = std::max(rows, 0);
    item.time = milliseconds;
    ScheduleRefresh();
}

void CHistoryWnd::Clear() {
    m_items.clear();
    m_head = 0;
    ScheduleRefresh();
}

// Saving leaves the items alone. Loading replaces them and clears them before the file is opened,
// so a failed load leaves an empty history. Row heights are not written; loaded items start with
// the default and are fitted at the next refresh.
bool CHistoryWnd::ReadWriteHistoryFile(const CString& path, bool save, CString* error) {
    SXMLParser document;
    if (save) {
        SXMLNodeRef root = document.GetRoot(kRootName);
        // Newest first: the file reads back in the order the window shows,
        // even for items stamped within the same second.
        for (int row = 0; row < GetItemCount(); ++row) {
            const SHistoryItem& item = GetItem(row);
            SXMLNodeRef element = root.AddChild(kItemName);
            element.SetValue(item.sql.View());
            element.AddAttribute(kDateAttribute).SetValue(DateTimeText(item.dtm).View());
            element.AddAttribute(kRowsAttribute).GetNode().payload.SetValueInt(item.rows);
            element.AddAttribute(kTimeAttribute).GetNode().payload.SetValueInt(item.time);
        }
        if (!document.Save(path.GetString())) {
            if (error != nullptr) {
                *error = document.GetErrorText();
            }
            return false;
        }
        return true;
    }

    m_items.clear();
    m_head = 0;
    if (!document.LoadFile(path.GetString(), /*log_errors=*/false)) {
        if (error != nullptr) {
            *error = document.GetErrorText();
        }
        ScheduleRefresh();
        return false;
    }
    // Reading stops at the capacity, before the sort. As saving writes the newest first, the items
    // cut from a longer file of that order are its oldest.
    SXMLNodeRef root = document.GetRoot();
    for (SXMLNodeRef element = root.FirstChild(); !element.IsNull() && GetItemCount() < kCapacity;
         element = element.NextSibling()) {
        SHistoryItem item;
        item.sql = element.GetValue();
        if (SXMLNodeRef dtm = element.FindAttribute(kDateAttribute); !dtm.IsNull()) {
            item.dtm.Parse(dtm.GetValue());
        }
        if (SXMLNodeRef rows = element.FindAttribute(kRowsAttribute); !rows.IsNull()) {
            item.rows = std::max(rows.GetNode().payload.ValueAsInt(), 0);
        }
        if (SXMLNodeRef time = element.FindAttribute(kTimeAttribute); !time.IsNull()) {
            item.time = time.GetNode().payload.ValueAsInt();
        }
        m_items.push_back(std::move(item));
    }
    // Swapping the operands sorts newest first, and the stable sort keeps the file's order for
    // equal times. Sorting the vector directly is right only because the head is 0 here, so slots
    // are rows.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const SHistoryItem& a, const SHistoryItem& b) { return b.dtm.Less(a.dtm); });
    ScheduleRefresh();
    return true;
}

// Returns a copy, so the text stays valid if running it adds to the history and overwrites the
// slot. The grid's current row is checked against the item count because the grid can lag behind
// the ring until the next refresh.
CString CHistoryWnd::GetSelectedSql() const {
    const int row = m_grid->GetCurrent().row;
    if (row < 0 || row >= GetItemCount()) {
        return CString();
    }
    return GetItem(row).sql;
}

// ---- Window -----------------------------------------------------------------------

void CHistoryWnd::ShowAt(QPoint screen_point) {
    // The first size is applied once; later calls keep the size the user gave the window.
    if (!m_sized) {
        m_sized = true;
        resize(kFirstWidth, kFirstHeight);
    }
    move(screen_point);
    show();
    raise();
    activateWindow();
    RefreshGrid();
    // Without a current row the commands are disabled, so the newest statement is selected when
    // the window opens with none.
    if (m_grid->GetCurrent().row < 0 && GetItemCount() > 0) {
        m_grid->SetCurrentCell(0, kHistoryColumnSql, /*ensure_visible=*/true);
    }
    m_grid->setFocus(Qt::OtherFocusReason);
}

void CHistoryWnd::closeEvent(QCloseEvent* event) {
    // Closing keeps the window and its items; SQL History shows it again.
    event->ignore();
    hide();
}

// While the window is hidden, ScheduleRefresh only sets the stale mark; the work it put off is
// done here.
void CHistoryWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_grid_stale) {
        RefreshGrid();
    }
}

void CHistoryWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes the room for the SQL column and with it the wrapping and the row
    // heights, so a full refresh is needed.
    if (isVisible()) {
        RefreshGrid();
    }
}

// Fifty AddItem calls in one turn of the event loop queue a single timer and cause one refresh.
// The timer is tied to this object, so it does not fire after the window is destroyed.
void CHistoryWnd::ScheduleRefresh() {
    m_grid_stale = true;
    if (!isVisible() || m_refresh_queued) {
        return;
    }
    // Statements of a script come in bursts: the grid catches up once the
    // event loop runs again.
    m_refresh_queued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the test, so that later changes can queue a timer again even when this
        // one finds nothing to do. That happens when a show or a resize has refreshed the grid in
        // the meantime, or the window was hidden.
        m_refresh_queued = false;
        if (m_grid_stale && isVisible()) {
            RefreshGrid();
        }
    });
}

// The order matters: the grid first learns the current rows, then the columns get their widths,
// and only then can the heights be fitted, since the SQL text wraps at its column's width. The
// second sync follows the new heights, which OnGridEvent stores in the items and GetRowHeight
// returns.
void CHistoryWnd::RefreshGrid() {
    m_grid_stale = false;
    m_grid->SyncWithData();
    FitColumns();
    m_grid->FitRowHeights();
    m_grid->SyncWithData();
    m_grid->viewport()->update();
}

// The columns before SQL take their measured widths and SQL gets the rest. With a viewport of 600,
// 220 used and neither row header nor scroll bar, SQL gets 380; with a viewport of 250 only 30
// would remain, so the minimum of 100 applies.
void CHistoryWnd::FitColumns() {
    if (m_grid->GetVisibleColumnCount() != GetColumnCount()) {
        m_grid->ClearColumns();
        for (int column = 0; column < GetColumnCount(); ++column) {
            m_grid->AppendColumn(column, 0);
        }
    }
    int used = 0;
    for (int column = kHistoryColumnDate; column < kHistoryColumnSql; ++column) {
        const int width = m_grid->MeasureColumnWidth(column, /*collapse_empty=*/false);
        m_grid->SetColumnWidth(column, width);
        used += width;
    }
    const QScrollBar* bar = m_grid->verticalScrollBar();
    const int bar_width = bar != nullptr && bar->isVisible() ? bar->width() : 0;
    const int rest = m_grid->viewport()->width() - used - m_grid->GetRowHeaderWidth() - bar_width;
    m_grid->SetColumnWidth(kHistoryColumnSql, std::max(rest, kMinSqlColumnWidth));
}

// ---- Commands and keys ------------------------------------------------------------

void CHistoryWnd::SendToActiveChild(WPARAM code) {
    if (!TW_CHECK_OR_RECOVER(m_send_frame_command != nullptr,
                             "the history window has no query window to send to (SetFrameCommandSender)")) {
        return;
    }
    m_send_frame_command(code, GetSelectedSql());
}

bool CHistoryWnd::HasCurrentRow() const {
    return m_grid->GetCurrent().row >= 0 && m_grid->GetCurrent().row < GetItemCount();
}

// These conditions match the ones in OnCommand, so an enabled item finds a row to work on. False
// means the id does not belong to this window.
bool CHistoryWnd::OnUpdateCommand(UINT id, SCommandState& state) {
    switch (id) {
    case ID_EXECUTE:
    case ID_PASTE_TO_SCRIPT:
    case ID_GRID_COPY:
        state.enabled = HasCurrentRow();
        return true;
    case ID_CLEAR_HISTORY:
        state.enabled = GetItemCount() > 0;
        return true;
    default:
        return false;
    }
}

// Shared by the keys, the double click and the context menu. The row is tested again here because
// keys and double clicks arrive without going through OnUpdateCommand.
bool CHistoryWnd::OnCommand(UINT id) {
    const bool has_row = HasCurrentRow();
    switch (id) {
    case ID_EXECUTE:
        if (has_row) {
            SendToActiveChild(kChildFrameCodeRunHistory);
        }
        return has_row;
    case ID_PASTE_TO_SCRIPT:
        if (has_row) {
            SendToActiveChild(kChildFrameCodeInsertHistory);
        }
        return has_row;
    case ID_GRID_COPY:
        if (has_row) {
            m_grid->CopyToClipboard(/*with_titles=*/false);
        }
        return has_row;
    case ID_CLEAR_HISTORY:
        Clear();
        return true;
    case kHistoryHideCommand:
        hide();
        return true;
    default:
        return false;
    }
}

bool CHistoryWnd::HandleAccelerator(const QKeyEvent& event) {
    const SVirtualKeyPress press = VirtualKeyFromEvent(event);
    for (const ACCEL& accel : kAccelerators) {
        // The modifiers have to agree exactly, not just include the wanted ones: Ctrl+F5 does not
        // match the plain F5 entry.
        if (accel.key == press.virtual_key &&
            (accel.fVirt & kAccelModifierMask) == (press.modifiers & kAccelModifierMask)) {
            OnCommand(accel.cmd);
            // The key counts as used even when OnCommand had no row to act on, so Ctrl+C without a
            // selection does not fall through to the grid's own copy.
            return true;
        }
    }
    return false;
}

bool CHistoryWnd::eventFilter(QObject* watched, QEvent* event) {
    // The window's keys come before the grid's own handling of them (its
    // Ctrl+C, its Escape).
    if (event->type() == QEvent::KeyPress && (watched == m_grid || watched == this)) {
        return HandleAccelerator(*static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// Stores the row heights the grid reports and turns its mouse and menu events into commands. For a
// height event, Column() carries the height and Row() the display row.
bool CHistoryWnd::OnGridEvent(const KGuiEvent& event) {
    switch (event.code) {
    case kGridEventRowHeight:
        if (event.Row() >= 0 && event.Row() < GetItemCount()) {
            m_items[static_cast<size_t>(IndexOfRow(event.Row()))].row_height = event.Column();
        }
        return false;
    case kGridEventCellDoubleClick:
        OnCommand(ID_PASTE_TO_SCRIPT);
        event.handled = true;
        return true;
    case kGridEventContextMenu: {
        CNewMenu menu;
        if (!menu.LoadMenu(IDR_MENU_CONTEXT, KCommandRegistry::ForWidget(this))) {
            return false;
        }
        const RECT cell = m_grid->GetCellRect(std::max(m_grid->GetCurrent().row, 0), kHistoryColumnSql);
        // A menu opened with the keyboard's menu key appears below the current row's SQL cell, as
        // the mouse may be anywhere; otherwise it opens at the pointer. With no current row, row 0
        // gives the position.
        const QPoint point =
            event.value == VK_APPS ? m_grid->viewport()->mapToGlobal(QPoint(cell.left, cell.bottom)) : QCursor::pos();
        // The menu returns the chosen id instead of sending it, and 0 means nothing was chosen.
        // The command therefore runs here, after the menu has closed.
        const UINT command = menu.TrackSubMenu(kHistoryContextPopup, point, this, /*return_command=*/true);
        if (command != 0) {
            OnCommand(command);
        }
        event.handled = true;
        return true;
    }
    default:
        return false;
    }
}

// ---- IGridData --------------------------------------------------------------------

int CHistoryWnd::GetRowCount() const {
    return GetItemCount();
}

int CHistoryWnd::GetColumnCount() const {
    return 4;
}

const char16_t* CHistoryWnd::GetColumnTitle(int column, SCellFormat& /*format*/) {
    switch (column) {
    case kHistoryColumnDate:
        return LangText(u"Date");
    case kHistoryColumnRows:
        return LangText(u"Rows");
    case kHistoryColumnTime:
        return LangText(u"Time");
    default:
        return u"SQL";
    }
}

int CHistoryWnd::FindColumn(const char16_t* /*title*/) const {
    return 1;
}

// SQL is returned straight from the item, while the other columns are formatted into m_cell_text,
// which the next such call overwrites. The caller must use or copy the text before asking for
// another cell.
const char16_t* CHistoryWnd::GetCellText(int row, int column, SCellFormat& format) {
    if (row < 0 || row >= GetItemCount()) {
        return u"";
    }
    const SHistoryItem& item = GetItem(row);
    if (column == kHistoryColumnSql) {
        format.flags |= kCellWrap;
        return item.sql.GetString();
    }
    // The old alignment bits are cleared before the new ones go in; merely adding bits could mix
    // two alignments.
    format.flags = (format.flags & ~kCellVertAlignMask) | kCellVertAlignSet | kCellAlignVCenter;
    format.SetBorder(ECellBorder::Right, 1, kColumnBorderColor);
    switch (column) {
    case kHistoryColumnDate:
        m_cell_text = DateTimeText(item.dtm);
        break;
    case kHistoryColumnRows:
        m_cell_text.Format(u"%d", item.rows);
        break;
    default:
        m_cell_text = FormatElapsedTime(item.time, /*with_fraction=*/true);
        break;
    }
    if (column != kHistoryColumnDate) {
        format.flags = (format.flags & ~kCellHorzAlignMask) | kCellHorzAlignSet | kCellAlignRight;
    }
    return m_cell_text.GetString();
}

// Gives back the height last stored by OnGridEvent, so a fitted height stays with its statement
// when newer items push it down to another row.
int CHistoryWnd::GetRowHeight(int row, int default_height) const {
    if (row < 0 || row >= GetItemCount()) {
        return default_height;
    }
    return GetItem(row).row_height;
}
