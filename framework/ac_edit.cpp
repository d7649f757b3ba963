/*
 * Shows the entries that match a line edit's text in a popup list below it and puts the chosen one
 * into the edit. A text change runs OnEditChange, which asks the source, fills the list and shows
 * it, or hides it when nothing matches. The keyboard focus stays with the edit, so its key handler
 * forwards moves to the list, while a click in the list comes back as a WM_AC_NOTIFY message. Both
 * ways end in TakeEntry. SetItems has to come before ShowBelowEdit, because the popup is sized
 * from the entry count.
 */
#include "framework/ac_edit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// The text an entry puts into the edit: up to its first tab.
QString EntryText(const CString& entry) {
    const QString text = ToQString(entry);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    // "abc\tdef" has its tab at 3 and yields "abc"; without a tab indexOf gives -1 and the whole
    // entry is used.
    return tab < 0 ? text : text.left(tab);
}

} // namespace

// ---- CACListWnd -------------------------------------------------------------------

CACListWnd::CACListWnd(CACEdit& edit)
    : QWidget(&edit, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), m_edit(edit) {
    // The edit hides the list when it loses the focus, so a list that activated itself would close
    // at once.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Moves without a pressed button are needed for the cursor over the size grip.
    setMouseTracking(true);
    m_item_height = fontMetrics().height() + 2;
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->hide();
    // Scroll bar drags and the wheel both move the first row through this signal.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        m_first_visible = value;
        update();
    });
    m_parent_watch.setInterval(kParentWatchMs);
    connect(&m_parent_watch, &QTimer::timeout, this, [this] { CheckParentMoved(); });
    // A tool tip window floats above other windows, so the list has to go when the application is
    // no longer the active one.
    m_state_connection = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) {
            HideList();
        }
    });
}

CACListWnd::~CACListWnd() {
    // Cut here, because the base class would drop the connection only after the members, the watch
    // timer among them, are gone.
    disconnect(m_state_connection);
}

void CACListWnd::SetItems(std::vector<CString> items) {
    m_items = std::move(items);
    // An old index means nothing among new entries. With -1, Enter takes nothing until a row has
    // been selected.
    m_selected = -1;
    m_first_visible = 0;
    UpdateScrollBar();
    update();
}

int CACListWnd::GetVisibleRows() const {
    // Counts whole rows: a height of 100 with rows of 18 gives 98 / 18 = 5. At least 1, so that
    // paging still moves in a very low list.
    return std::max(1, (height() - 2 * kBorder) / m_item_height);
}

bool CACListWnd::IsScrollBarShown() const {
    // isVisible() would be false while the popup itself is hidden, and the bar is set up before
    // the popup shows.
    return !m_scroll->isHidden();
}

QRect CACListWnd::GripRect() const {
    return {width() - kBorder - kScrollBarWidth, height() - kBorder - kScrollBarWidth, kScrollBarWidth,
            kScrollBarWidth};
}

QSize CACListWnd::MinimumListSize() const {
    return {4 * kScrollBarWidth + 2 * kBorder, kScrollBarWidth + 2 * kBorder};
}

void CACListWnd::UpdateScrollBar() {
    const int rows = GetVisibleRows();
    const bool needed = GetItemCount() > rows;
    // The last page stays full: 20 entries in 16 rows can start at row 4 at most.
    const int max_first = std::max(0, GetItemCount() - rows);
    // A list that grew taller or got fewer entries may have left the first row beyond the new
    // limit.
    m_first_visible = std::clamp(m_first_visible, 0, max_first);
    m_scroll->setVisible(needed);
    m_scroll->setGeometry(width() - kBorder - kScrollBarWidth, kBorder, kScrollBarWidth,
                          std::max(0, height() - 2 * kBorder - kScrollBarWidth));
    // setRange may clamp the old value and emit valueChanged, which would overwrite
    // m_first_visible before setValue reads it.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, max_first);
    m_scroll->setPageStep(rows);
    m_scroll->setValue(m_first_visible);
}

void CACListWnd::SetSelected(int index) {
    if (m_items.empty()) {
        m_selected = -1;
        return;
    }
    // Clamping makes the keys stop at the ends instead of wrapping round; from no selection (-1),
    // Up and Down both land on entry 0.
    m_selected = std::clamp(index, 0, GetItemCount() - 1);
    const int rows = GetVisibleRows();
    if (m_selected < m_first_visible) {
        m_first_visible = m_selected;
    } else if (m_selected >= m_first_visible + rows) {
        // Scrolls just far enough to make the selection the last row: entry 16 in 16 rows starts
        // the list at 1.
        m_first_visible = m_selected - rows + 1;
    }
    UpdateScrollBar();
    update();
}

bool CACListWnd::MoveSelection(int key) {
    const int page = GetVisibleRows();
    switch (key) {
    case Qt::Key_Up:
        SetSelected(m_selected - 1);
        return true;
    case Qt::Key_Down:
        SetSelected(m_selected + 1);
        return true;
    case Qt::Key_PageUp:
        SetSelected(m_selected - page);
        return true;
    case Qt::Key_PageDown:
        SetSelected(m_selected + page);
        return true;
    case Qt::Key_Home:
        SetSelected(0);
        return true;
    case Qt::Key_End:
        SetSelected(GetItemCount() - 1);
        return true;
    default:
        return false;
    }
}

int CACListWnd::ItemAt(QPoint point) const {
    const int right = IsScrollBarShown() ? width() - kBorder - kScrollBarWidth : width() - kBorder;
    // The test against the top border matters: (0 - 1) / m_item_height truncates to 0 and would
    // hit the first row.
    if (point.x() < kBorder || point.x() >= right || point.y() < kBorder) {
        return -1;
    }
    const int row = (point.y() - kBorder) / m_item_height;
    // The rest below the last whole row belongs to no entry, as paintEvent draws none there.
    if (row >= GetVisibleRows()) {
        return -1;
    }
    const int index = m_first_visible + row;
    return index < GetItemCount() ? index : -1;
}

QRect CACListWnd::ParentRect() const {
    const QWidget* parent = m_edit.parentWidget();
    if (parent == nullptr) {
        parent = &m_edit;
    }
    return {parent->mapToGlobal(QPoint(0, 0)), parent->size()};
}

void CACListWnd::ShowBelowEdit() {
    const int rows = std::min(GetItemCount(), kMaxVisibleRows);
    if (!m_own_size) {
        int list_width = 0;
        // The first column without a width ends the sum, just as it ends the drawn columns.
        for (int column = 0; column < CACEdit::kColumnCount && m_edit.GetColumnWidth(column) > 0; ++column) {
            list_width += m_edit.GetColumnWidth(column);
        }
        if (list_width == 0) {
            list_width = m_edit.width();
        } else {
            // Widths of 120 and 80 with 20 entries give 200 + 2 + 17 = 219, so the scroll bar
            // takes nothing from the columns.
            list_width += 2 * kBorder + (GetItemCount() > kMaxVisibleRows ? kScrollBarWidth : 0);
        }
        const QSize minimum = MinimumListSize();
        resize(std::max(list_width, minimum.width()), std::max(rows * m_item_height + 2 * kBorder, minimum.height()));
    }
    move(m_edit.mapToGlobal(QPoint(0, m_edit.height())));
    // Needed besides resizeEvent: a hidden widget gets that event only when it is shown, and a
    // list that keeps its size gets none.
    UpdateScrollBar();
    m_parent_rect = ParentRect();
    show();
    raise();
    m_parent_watch.start();
}

void CACListWnd::HideList() {
    m_parent_watch.stop();
    // Ends a grip drag too, since the release may not reach a hidden list.
    m_resizing = false;
    hide();
}

bool CACListWnd::CheckParentMoved() {
    // The corner is in screen coordinates, so moving the top window counts as well, of which the
    // edit gets no move event.
    if (!isVisible() || ParentRect().topLeft() == m_parent_rect.topLeft()) {
        return false;
    }
    HideList();
    return true;
}

void CACListWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateScrollBar();
}

void CACListWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QSysColor(COLOR_WINDOW));
    painter.setPen(QSysColor(COLOR_WINDOWFRAME));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const int right = IsScrollBarShown() ? width() - kBorder - kScrollBarWidth : width() - kBorder;
    const QColor grid = QSysColor(COLOR_3DLIGHT);
    const int rows = GetVisibleRows();
    for (int row = 0; row < rows && m_first_visible + row < GetItemCount(); ++row) {
        const int index = m_first_visible + row;
        const QRect line(kBorder, kBorder + row * m_item_height, right - kBorder, m_item_height);
        const bool selected = index == m_selected;
        if (selected) {
            painter.fillRect(line, QSysColor(COLOR_HIGHLIGHT));
        }
        painter.setPen(QSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const QStringList columns = ToQString(m_items[index]).split(QLatin1Char('\t'));
        int left = line.left() + 2;
        for (int column = 0; column < columns.size(); ++column) {
            const int column_width = column < CACEdit::kColumnCount ? m_edit.GetColumnWidth(column) : 0;
            // A column without a width runs to the right edge and ends the row; columns after it
            // are not drawn.
            const bool last = column_width <= 0 || column + 1 == columns.size();
            // With left at 3 and a width of 100, the grid line stands at 102 and the next column
            // starts at 105.
            const int cell_right = last ? line.right() : std::min(line.right(), left + column_width - 1);
            painter.drawText(QRect(left, line.top(), cell_right - left - 1, line.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, columns[column]);
            if (last) {
                break;
            }
            painter.fillRect(QRect(cell_right, line.top(), 1, line.height()), grid);
            left = cell_right + 3;
        }
        if (columns.size() > 1) {
            painter.fillRect(QRect(line.left(), line.bottom(), line.width(), 1), grid);
        }
    }
    // The size grip: diagonal lines in the bottom-right corner.
    const QRect grip = GripRect();
    painter.setPen(QSysColor(COLOR_BTNSHADOW));
    for (int line = 0; line < kGripLines; line += 4) {
        // Five lines, at offsets 0, 3, 6, 10 and 13 of the 17 pixel grip.
        const int offset = grip.width() * line / kGripLines;
        painter.drawLine(grip.right(), grip.top() + offset, grip.left() + offset, grip.bottom());
    }
}

void CACListWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        HideList();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Tested before the entries, because without a scroll bar the grip lies over the end of the
    // lowest rows.
    if (GripRect().contains(at)) {
        m_resizing = true;
        m_resize_origin = event->globalPosition().toPoint();
        m_resize_start = size();
        return;
    }
    const int index = ItemAt(at);
    if (index < 0) {
        return;
    }
    SetSelected(index);
    // The edit answers by reading the selection back from the list, so SetSelected has to come
    // first.
    SendMessage(m_edit.GetHwnd(), WM_AC_NOTIFY, kAcTaken, m_edit.GetDlgCtrlID());
    HideList();
}

void CACListWnd::mouseMoveEvent(QMouseEvent* event) {
    if (!m_resizing) {
        setCursor(GripRect().contains(event->position().toPoint()) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_resize_origin;
    const QSize minimum = MinimumListSize();
    resize(std::max(minimum.width(), m_resize_start.width() + delta.x()),
           std::max(minimum.height(), m_resize_start.height() + delta.y()));
    // From now on ShowBelowEdit moves the list but no longer sizes it.
    m_own_size = true;
}

void CACListWnd::mouseReleaseEvent(QMouseEvent*) {
    m_resizing = false;
}

void CACListWnd::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    // One wheel notch is 120, so a notch up scrolls three rows towards the first entry; setValue
    // keeps to the range.
    m_scroll->setValue(m_scroll->value() - steps * 3);
}

// ---- CACEdit ----------------------------------------------------------------------

CACEdit::CACEdit(QWidget* parent) : TMessageReceiver<QLineEdit>(parent) {
    m_list = new CACListWnd(*this);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_setting_text) {
            OnEditChange();
        }
    });
}

CACEdit::~CACEdit() = default;

void CACEdit::SetColumnWidth(int column, int width) {
    if (column >= 0 && column < kColumnCount) {
        // A negative width becomes 0 and so ends the columns.
        m_column_widths[column] = std::max(0, width);
    }
}

int CACEdit::GetColumnWidth(int column) const {
    return column >= 0 && column < kColumnCount ? m_column_widths[column] : 0;
}

void CACEdit::AttachToCombo(QComboBox& combo) {
    combo.setEditable(true);
    combo.setLineEdit(this);
    m_combo = &combo;
    m_mode = kAcComboMode;
    // The filter sits on the view the combo has now; a view set later would not be watched.
    combo.view()->installEventFilter(this);
}

bool CACEdit::IsListVisible() const {
    return m_list->isVisible();
}

void CACEdit::NotifyParent(WPARAM code) {
    for (QWidget* above = parentWidget(); above != nullptr; above = above->parentWidget()) {
        // Plain Qt widgets in between, such as a combo box, are stepped over. With no target
        // above, the notice is dropped.
        if (auto* target = dynamic_cast<KQtMessageTarget*>(above)) {
            SendMessage(target->GetHwnd(), WM_AC_NOTIFY, code, m_control_id);
            return;
        }
    }
}

void CACEdit::OnEditChange() {
    std::vector<CString> matches;
    if (m_source != nullptr) {
        matches = m_source->GetMatches(FromQString(text()));
    }
    if (matches.empty()) {
        m_list->HideList();
        return;
    }
    m_list->SetItems(std::move(matches));
    m_list->ShowBelowEdit();
    // Sent for each text change that has matches, even if the list was already showing.
    NotifyParent(kAcShown);
}

bool CACEdit::TakeEntry(int index) {
    if (index < 0 || index >= m_list->GetItemCount()) {
        return false;
    }
    // setText emits textChanged before it returns; without the flag the taken text would query the
    // source and open the list again.
    m_setting_text = true;
    setText(EntryText(m_list->GetItems()[index]));
    m_setting_text = false;
    end(/*mark=*/false);
    // setText clears the modified flag, so this has to follow it.
    setModified(true);
    NotifyParent(kAcTaken);
    return true;
}

LRESULT CACEdit::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_AC_NOTIFY && wParam == kAcTaken) {
        return TakeEntry(m_list->GetSelected()) ? 1 : 0;
    }
    return 0;
}

bool CACEdit::event(QEvent* event) {
    // While the list shows, its keys are the edit's, not a shortcut's.
    if (event->type() == QEvent::ShortcutOverride && IsListVisible()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up ||
            key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
            key == Qt::Key_End) {
            // Accepting the override makes Qt send the key as an ordinary key press, which
            // keyPressEvent then handles.
            event->accept();
            return true;
        }
    }
    return TMessageReceiver<QLineEdit>::event(event);
}

void CACEdit::keyPressEvent(QKeyEvent* event) {
    if (!IsListVisible()) {
        TMessageReceiver<QLineEdit>::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        m_list->HideList();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With nothing selected the text stays as typed and the list just closes. The key is
        // accepted either way, so it doesn't go on to a dialog's default button.
        TakeEntry(m_list->GetSelected());
        m_list->HideList();
        event->accept();
        return;
    }
    // Home and End move the selection here, not the caret.
    if (m_list->MoveSelection(key)) {
        event->accept();
        return;
    }
    TMessageReceiver<QLineEdit>::keyPressEvent(event);
}

void CACEdit::focusOutEvent(QFocusEvent* event) {
    TMessageReceiver<QLineEdit>::focusOutEvent(event);
    m_list->HideList();
}

bool CACEdit::eventFilter(QObject* watched, QEvent* event) {
    if (m_combo != nullptr && watched == m_combo->view() && event->type() == QEvent::Show) {
        // The combo's own list opens in the same place below the edit.
        m_list->HideList();
    }
    return TMessageReceiver<QLineEdit>::eventFilter(watched, event);
}
