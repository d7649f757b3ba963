/*
 * Edits the cells of a report list in place around one current cell, kept by the list as a row and
 * a column. A key or double click in the list sets that cell and lays the column's editor over it.
 * The editor loads the cell's text, writes changes back to whatever cell is current, and turns
 * navigation keys into moves of the list. Focus decides when an edit ends: an editor hides when it
 * loses the focus other than to a popup, so the list closes one by taking the focus. The cell must
 * therefore be set before its editor is placed.
 */
#include "framework/list_ctrl_ex.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include "foundation/gui/glyph_drawing.h"
#include "platform/core/system_colors.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// The window system's default GUI font.
QFont DefaultGuiFont() {
    return MakeFont(QStringLiteral("MS Sans Serif"), 8);
}

// Qt reports the main key as Key_Return and the keypad's as Key_Enter.
bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// ---- CInCellControl -------------------------------------------------------------

bool CInCellControl::IsCellKey(int key) {
    // Left, Right, Home and End are not cell keys, so in a text editor they still move the cursor.
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Up || key == Qt::Key_Down ||
           key == Qt::Key_Escape || IsEnterKey(key);
}

// A cell key counts as handled even when there is no list or the move finds no cell. Tab in the
// last column with an editor is thus swallowed, and the edit stays where it is.
bool CInCellControl::HandleCellKey(int key, Qt::KeyboardModifiers modifiers) {
    if (!IsCellKey(key)) {
        return false;
    }
    if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier) != 0) {
        key = Qt::Key_Backtab;
    }
    if (m_list == nullptr) {
        return true;
    }
    switch (key) {
    case Qt::Key_Tab:
        m_list->MoveEditor(EInCellMove::NextColumn);
        break;
    case Qt::Key_Backtab:
        m_list->MoveEditor(EInCellMove::PreviousColumn);
        break;
    case Qt::Key_Up:
        m_list->MoveEditor(EInCellMove::RowUp);
        break;
    case Qt::Key_Escape:
        // The editor hides as it loses the focus.
        m_list->setFocus(Qt::OtherFocusReason);
        break;
    default: // Down, and Enter acting as Down
        m_list->MoveEditor(EInCellMove::RowDown);
        break;
    }
    return true;
}

void CInCellControl::OnEditorFocusOut(Qt::FocusReason reason) {
    // A combo's own list takes the focus while it is open; the edit goes on.
    if (reason == Qt::PopupFocusReason) {
        return;
    }
    Widget().hide();
}

// ---- CLVEdit ----------------------------------------------------------------------

CLVEdit::CLVEdit(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    hide();
    // textChanged also fires for setText, so without the flag loading a cell would at once write
    // the text back through OnChange.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!m_loading) {
            OnChange();
        }
    });
}

CLVEdit::~CLVEdit() = default;

void CLVEdit::LoadCellText(const CString& text) {
    m_loading = true;
    setText(ToQString(text));
    // With everything selected, the first character typed replaces the old text.
    selectAll();
    m_loading = false;
}

// The editor remembers no cell of its own; the text goes to the list's current cell at the time of
// the change. A row of -1 means that no cell is current yet, and nothing is written.
void CLVEdit::OnChange() {
    CListCtrlEx* list = GetList();
    if (list != nullptr && list->GetCurRow() >= 0) {
        list->SetCellText(list->GetCurRow(), list->GetCurCol(), FromQString(text()));
    }
}

bool CLVEdit::event(QEvent* event) {
    // The editor wants all keys: Tab and the arrows are its own, neither the
    // focus chain's nor a shortcut's.
    if (event->type() == QEvent::ShortcutOverride && IsCellKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    // QWidget's event handling uses Tab and Backtab to move the focus before keyPressEvent would
    // see them, so they are handed over here.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CLVEdit::keyPressEvent(QKeyEvent* event) {
    if (HandleCellKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Backspace yields a control character, which is not printable, so it passes to the line edit
    // without asking the check. Keys held with Ctrl or Alt do the same.
    const bool is_char = !typed.isEmpty() && typed.at(0).isPrint() &&
                         (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (is_char && m_check != nullptr) {
        // One key press can carry several characters; a single refused one drops the whole press,
        // so no part of it reaches the text.
        for (const QChar ch : typed) {
            if (!m_check->AcceptChar(ch.unicode())) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CLVEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    OnEditorFocusOut(event->reason());
}

// ---- CLVComboBox ------------------------------------------------------------------

CLVComboBox::CLVComboBox(QWidget* parent) : QComboBox(parent) {
    hide();
}

CLVComboBox::~CLVComboBox() = default;

// No loading flag is needed as in CLVEdit, since this class writes the cell only when its list
// closes. Text that is not among the entries can be shown only by an editable combo.
void CLVComboBox::LoadCellText(const CString& text) {
    const int index = findText(ToQString(text));
    if (index >= 0) {
        setCurrentIndex(index);
    } else if (isEditable()) {
        setEditText(ToQString(text));
    }
}

void CLVComboBox::OnCloseUp() {
    CListCtrlEx* list = GetList();
    if (list != nullptr && list->GetCurRow() >= 0) {
        list->SetCellText(list->GetCurRow(), list->GetCurCol(), FromQString(currentText()));
    }
}

void CLVComboBox::hidePopup() {
    // The base class closes the list first; OnCloseUp then writes the current text as it stands,
    // whether or not the choice has changed.
    QComboBox::hidePopup();
    OnCloseUp();
}

bool CLVComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && IsCellKey(static_cast<QKeyEvent*>(event)->key())) {
        event->accept();
        return true;
    }
    // As in CLVEdit, the Tab keys would otherwise move the focus instead of the cell.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QComboBox::event(event);
}

void CLVComboBox::keyPressEvent(QKeyEvent* event) {
    // Alt+Down and F4 still open the list; the plain arrows move the cell.
    if ((event->modifiers() & Qt::AltModifier) == 0 && HandleCellKey(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CLVComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    OnEditorFocusOut(event->reason());
}

// ---- CHeaderCtrlEx ----------------------------------------------------------------

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_font(DefaultGuiFont()) {
    // A QHeaderView made directly is not clickable, and the list needs sectionClicked to close an
    // open editor.
    setSectionsClickable(true);
    setFont(m_font);
}

CHeaderCtrlEx::~CHeaderCtrlEx() = default;

// An empty text takes the second line away again, because the measuring and the painting recognise
// a line by its text alone.
bool CHeaderCtrlEx::SetSecondLine(int column, const CString& text, COLORREF color) {
    if (column < 0 || column >= kMaxSecondLines) {
        return false;
    }
    m_second_lines[column] = text;
    m_second_colors[column] = color;
    // The header's height follows the tallest caption it has measured.
    headerDataChanged(orientation(), column, column);
    updateGeometries();
    viewport()->update();
    return true;
}

CString CHeaderCtrlEx::GetSecondLine(int column) const {
    return column >= 0 && column < kMaxSecondLines ? m_second_lines[column] : CString();
}

COLORREF CHeaderCtrlEx::GetSecondLineColor(int column) const {
    return column >= 0 && column < kMaxSecondLines ? m_second_colors[column] : 0;
}

CString CHeaderCtrlEx::GetItemText(int column) const {
    CString text = model() != nullptr ? FromQString(model()->headerData(column, orientation()).toString()) : CString();
    const CString second = GetSecondLine(column);
    if (!second.IsEmpty()) {
        text += u"\n";
        text += second;
    }
    return text;
}

bool CHeaderCtrlEx::HasSecondLines() const {
    for (const CString& line : m_second_lines) {
        if (!line.IsEmpty()) {
            return true;
        }
    }
    return false;
}

QSize CHeaderCtrlEx::sectionSizeFromContents(int logical_index) const {
    QSize size = QHeaderView::sectionSizeFromContents(logical_index);
    const QFontMetrics metrics(m_font);
    // One column with a second line makes every section ask for the height of two, so the whole
    // header grows. With a font 13 pixels high, one line asks for 19 and two lines for 32; a
    // larger size from the base class wins.
    const int lines = HasSecondLines() ? 2 : 1;
    size.setHeight(std::max(size.height(), lines * metrics.height() + 6));
    return size;
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
    if (!rect.isValid()) {
        return;
    }
    // The painter is shared with the other sections, so the font and pen set here must be put
    // back.
    painter->save();
    DrawPushButtonControl(*painter, rect);
    painter->setFont(m_font);
    const QRect inner = rect.adjusted(2, 1, -3, -2);
    const QString first = model()->headerData(logical_index, orientation()).toString();
    const CString second = GetSecondLine(logical_index);
    painter->setPen(QSysColor(COLOR_BTNTEXT));
    if (second.IsEmpty()) {
        painter->drawText(inner, Qt::AlignCenter, first);
    } else {
        // The captions meet in the middle: the first sits at the bottom of the upper half, the
        // second at the top of the lower. For a section 32 high, inner is 29, giving 14 above and
        // 15 below, so an odd pixel goes to the lower half.
        const int half = inner.height() / 2;
        painter->drawText(QRect(inner.left(), inner.top(), inner.width(), half), Qt::AlignHCenter | Qt::AlignBottom,
                          first);
        painter->setPen(QColorFromColorRef(GetSecondLineColor(logical_index)));
        painter->drawText(QRect(inner.left(), inner.top() + half, inner.width(), inner.height() - half),
                          Qt::AlignHCenter | Qt::AlignTop, ToQString(second));
    }
    painter->restore();
}

// ---- CListCtrlEx ------------------------------------------------------------------

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent) {
    m_header = new CHeaderCtrlEx(this);
    setHeader(m_header);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own item editors stay off, so that only the editors set by SetColumnEditor open over a
    // cell.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A header click or a scroll leaves an editor where its cell was: the
    // focus goes back to the list, which hides it.
    connect(m_header, &QHeaderView::sectionClicked, this, [this] { setFocus(Qt::OtherFocusReason); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { setFocus(Qt::OtherFocusReason); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { setFocus(Qt::OtherFocusReason); });
}

CListCtrlEx::~CListCtrlEx() {
    // The editors are children of the viewport as well: they go first,
    // through their own destructors, so the viewport finds them gone.
    m_editors.clear();
}

void CListCtrlEx::SetColumns(const std::vector<CString>& captions) {
    QStringList labels;
    for (const CString& caption : captions) {
        labels << ToQString(caption);
    }
    setColumnCount(static_cast<int>(captions.size()));
    setHeaderLabels(labels);
    // Editors of the remaining columns are kept and those of dropped columns are deleted: going
    // from five captions to three deletes the editors of columns 3 and 4.
    m_editors.resize(captions.size());
}

int CListCtrlEx::InsertRow(const std::vector<CString>& cells) {
    // Constructing the item with the list as its parent adds it as a top-level row and gives the
    // list its ownership.
    auto* item = new QTreeWidgetItem(this);
    for (size_t column = 0; column < cells.size(); ++column) {
        item->setText(static_cast<int>(column), ToQString(cells[column]));
    }
    return indexOfTopLevelItem(item);
}

// A row outside the list has no item, so reading it gives an empty text; SetCellText ignores such
// a row in the same way.
CString CListCtrlEx::GetCellText(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? FromQString(item->text(column)) : CString();
}

void CListCtrlEx::SetCellText(int row, int column, const CString& text) {
    if (QTreeWidgetItem* item = topLevelItem(row)) {
        item->setText(column, ToQString(text));
    }
}

bool CListCtrlEx::SetColumnEditor(int column, std::unique_ptr<CInCellControl> editor) {
    if (column < 0 || column >= columnCount()) {
        return false;
    }
    // The column count can also change through QTreeWidget's own calls, which do not resize this
    // vector.
    if (m_editors.size() < static_cast<size_t>(columnCount())) {
        m_editors.resize(columnCount());
    }
    if (editor != nullptr) {
        editor->SetList(this);
        // CellRect gives viewport coordinates, so the editor must be a child of the viewport to
        // land on its cell.
        editor->Widget().setParent(viewport());
        editor->Widget().hide();
    }
    // The assignment deletes the column's earlier editor. A null editor leaves the column without
    // one, and Tab then skips it.
    m_editors[column] = std::move(editor);
    return true;
}

CInCellControl* CListCtrlEx::GetColumnEditor(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= m_editors.size()) {
        return nullptr;
    }
    return m_editors[column].get();
}

// Visibility is the only record of a running edit, so a hidden list reports no active editor
// either.
CInCellControl* CListCtrlEx::GetActiveEditor() const {
    for (const auto& editor : m_editors) {
        if (editor != nullptr && editor->Widget().isVisible()) {
            return editor.get();
        }
    }
    return nullptr;
}

bool CListCtrlEx::SetCurCell(int row, int column) {
    if (row < 0 || row >= GetRowCount() || column < 0 || column >= columnCount()) {
        return false;
    }
    // The cell is stored before the calls below, so handlers of the signals they raise already see
    // the new one.
    m_cur_row = row;
    m_cur_col = column;
    QTreeWidgetItem* item = topLevelItem(row);
    setCurrentItem(item, column, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollToItem(item);
    return true;
}

QRect CListCtrlEx::CellRect(int row, int column) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) {
        return {};
    }
    return visualRect(indexFromItem(item, column));
}

// Expects the current cell to be set and valid. The rectangle is asked for at each placing because
// scrolling and column widths change it. Taking the focus at the end also makes a previously
// focused editor hide itself.
void CListCtrlEx::PlaceEditor(CInCellControl& editor) {
    QWidget& widget = editor.Widget();
    widget.setGeometry(CellRect(m_cur_row, m_cur_col));
    editor.LoadCellText(GetCellText(m_cur_row, m_cur_col));
    widget.show();
    widget.raise();
    widget.setFocus(Qt::OtherFocusReason);
}

bool CListCtrlEx::StartEdit() {
    // The row is -1 until a cell becomes current, and can lie past the end once rows are removed.
    // The edit then falls back to row 0 in the current column; an empty list gives false.
    if (m_cur_row < 0 || m_cur_row >= GetRowCount()) {
        if (GetRowCount() == 0 || !SetCurCell(0, m_cur_col)) {
            return false;
        }
    }
    CInCellControl* editor = GetColumnEditor(m_cur_col);
    if (editor == nullptr) {
        return false;
    }
    // Even for an unchanged cell this selects the row again and scrolls to it, before the editor's
    // rectangle is measured.
    SetCurCell(m_cur_row, m_cur_col);
    PlaceEditor(*editor);
    return true;
}

// Returns -1 at either end instead of wrapping round. With columns shown in the order 2, 0, 1 and
// editors on 0 and 1, a step of 1 from column 0 goes from position 1 to 2 and returns column 1;
// the next step reaches position 3 and returns -1.
int CListCtrlEx::NextEditorColumn(int column, int step) const {
    // Columns are walked in the order they are shown, which the user may
    // have changed by dragging the headers.
    const int count = columnCount();
    for (int visual = m_header->visualIndex(column) + step; visual >= 0 && visual < count; visual += step) {
        const int logical = m_header->logicalIndex(visual);
        if (GetColumnEditor(logical) != nullptr && !m_header->isSectionHidden(logical)) {
            return logical;
        }
    }
    return -1;
}

bool CListCtrlEx::MoveEditor(EInCellMove move) {
    int row = m_cur_row;
    int column = m_cur_col;
    switch (move) {
    case EInCellMove::NextColumn:
        column = NextEditorColumn(column, 1);
        break;
    case EInCellMove::PreviousColumn:
        column = NextEditorColumn(column, -1);
        break;
    case EInCellMove::RowUp:
        --row;
        break;
    case EInCellMove::RowDown:
        ++row;
        break;
    }
    // A column of -1 from NextEditorColumn has no editor, and RowUp from row 0 gives row -1. Both
    // leave here, before the current cell or an editor has been touched.
    CInCellControl* editor = GetColumnEditor(column);
    if (editor == nullptr || row < 0 || row >= GetRowCount()) {
        return false;
    }
    CInCellControl* before = GetActiveEditor();
    // This may scroll, and a scroll hands the focus to the list, which hides the focused editor.
    // Placing must come second, or the editor just shown would vanish.
    SetCurCell(row, column);
    PlaceEditor(*editor);
    // Losing the focus has usually hidden the old editor; this covers one that got no focus-out
    // event. A move up or down keeps the same editor, which must stay visible.
    if (before != nullptr && before != editor) {
        before->Widget().hide();
    }
    return true;
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event) {
    if (IsEnterKey(event->key()) || event->key() == Qt::Key_F2) {
        // The row comes from Qt's current item, which clicks move without SetCurCell. The column
        // is not touched, so the edit opens in the column last made current.
        if (currentItem() != nullptr) {
            m_cur_row = indexOfTopLevelItem(currentItem());
        }
        if (StartEdit()) {
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
    // The base class may have moved the current item, for example for an arrow key, so the row is
    // read again afterwards.
    if (currentItem() != nullptr) {
        m_cur_row = indexOfTopLevelItem(currentItem());
    }
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // The header finds the column by walking the shown widths.
    const int column = m_header->logicalIndexAt(at.x());
    // SetCurCell is tried last, so a double click outside the cells leaves the current cell alone
    // and goes to the base class.
    if (!index.isValid() || column < 0 || !SetCurCell(index.row(), column)) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    StartEdit();
}
