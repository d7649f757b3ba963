/*
 * Runs the completion list and the parameter tip, two popups that float at a view's anchor point
 * without taking its focus. The list is filled between BeginFill and EndFill into one model,
 * Narrow picks the range of it to show, and Popup sizes and places the window. Keys come in
 * through HandleKey and clicks through the list control; selecting a row copies it into
 * current_text and the fields beside it. The tip splits a signature into parts and paints one in
 * bold. Both need Acquire before use, and the last Release destroys the window.
 */
#include "foundation/gui/intelli_popups.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "foundation/completion_list_colors.h"
#include "foundation/gui/font_cache.h"
#include "foundation/gui/ui_resources.h"
#include "foundation/theme_colors.h"
#include "platform/core/text_case.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

// These are global objects, so their windows wait for the first Acquire: a widget must not be
// created before the QApplication exists.
CIntelliList theEditorIntelliList;
CIntelliList theGridIntelliList;
CIntelliTip theIntelliTip;

namespace {

constexpr int kImageSize = 16;
// The list's font: small, like the editor's tool windows.
constexpr int kListFontPoints = 8;
constexpr char16_t kListFontFace[] = u"Tahoma";
// Column 0 narrower than this after sizing to its content is widened.
constexpr int kNarrowColumn = 48;
// The width jumps over a small gap: a column of 47 pixels becomes 50, while 48 and 49 stay as they
// are.
constexpr int kMinColumnWidth = 50;
// Column sizing measures at most this many rows of the narrowed range, so a
// list of tens of thousands of objects pops up at once.
constexpr int kMeasuredRows = 2000;
// Page Up and Page Down move this many rows.
constexpr int kPageRows = 9;
// Rows below the selected one kept in view when asked to show five.
constexpr int kShowBelow = 5;
// The margin between the tip's frame and its text.
constexpr int kTipMargin = 2;
constexpr int kCellPadding = 3;

QColor Rgb(COLORREF color) {
    return QColorFromColorRef(color);
}

// A popup window: a frameless tool tip that takes neither the focus nor the
// activation, so the view that opened it keeps both.
void MakePopup(QWidget* window) {
    window->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    window->setCursor(Qt::ArrowCursor);
}

// The x of a popup of that width at the anchor, moved left as far as the
// screen's work area needs.
QPoint PlaceInWorkArea(QPoint anchor, int width) {
    // The height plays no part, so a popup near the bottom of the screen keeps its y.
    return QPoint(ClampToWorkArea(anchor.x(), width), anchor.y());
}

// The length test comes first because the view below must not reach past the end of the text. With
// offset 1, " Orders" matches the prefix "or"; an empty prefix matches too.
bool StartsWithNoCase(const CString& text, int offset, const CString& prefix) {
    if (text.GetLength() - offset < prefix.GetLength()) {
        return false;
    }
    return CompareNoCase(std::u16string_view(text.GetString() + offset, static_cast<std::size_t>(prefix.GetLength())),
                         prefix.View()) == 0;
}

// Narrow searches the model with this same comparison. Change both together, or its binary search
// runs over a list that is not in its order.
bool LessNoCase(const CListCtrlI::SItem& a, const CListCtrlI::SItem& b) {
    return CompareNoCase(a.text.GetString(), b.text.GetString()) < 0;
}

} // namespace

// ---- CListCtrlI ---------------------------------------------------------------------------------

CListCtrlI::CListCtrlI(CIntelliList& list, QWidget* parent) : QAbstractScrollArea(parent), m_list(list) {
    setObjectName(QString::number(kIntelliListId));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // paintEvent fills the whole viewport itself, so an automatic fill would be wasted work.
    viewport()->setAutoFillBackground(false);
    // The bar counts rows, not pixels: its value is the first visible row, and a change redraws
    // the viewport from there.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

int CListCtrlI::GetRowHeight() const {
    // A row is at least 18 pixels high, the 16 of the image and one above and below; a font taller
    // than 16 makes it grow.
    return std::max(kImageSize + 2, QFontMetrics(m_list.GetFont()).height() + 2);
}

bool CListCtrlI::IsInOwnSelection(int row) const {
    return std::find(m_own.begin(), m_own.end(), row) != m_own.end();
}

// With the bar at 5 and rows 18 high, y 40 is row 5 + 2 = 7. The empty space below the last row
// gives -1.
int CListCtrlI::RowAt(QPoint point) const {
    const int row = verticalScrollBar()->value() + point.y() / GetRowHeight();
    return row >= 0 && row < GetRowCount() ? row : -1;
}

// A row that is cut off does not count as visible. With 30 rows and room for 9 the bar runs from 0
// to 21, which puts row 29 at the bottom. The minimum of one keeps the page step valid in a very
// low viewport.
void CListCtrlI::UpdateScrollBar() {
    const int visible = std::max(1, viewport()->height() / GetRowHeight());
    verticalScrollBar()->setRange(0, std::max(0, GetRowCount() - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
}

void CListCtrlI::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBar();
}

// Keeps two things in step: m_selected, the current row from which keys move, and m_own, the set
// of marked rows. Without extend the set shrinks to this row; with it the row is added once.
// Passing -1 without extend clears both, and OnRowSelected is not called.
void CListCtrlI::SelectRow(int row, bool extend) {
    if (!extend) {
        m_own.clear();
    }
    m_selected = row;
    if (row >= 0) {
        if (!IsInOwnSelection(row)) {
            m_own.push_back(row);
        }
        m_list.OnRowSelected(row);
    }
    viewport()->update();
}

void CListCtrlI::ScrollToRow(int row) {
    if (row < 0) {
        return;
    }
    // setValue clamps to the bar's range, so the range has to match the present row count first.
    UpdateScrollBar();
    const int visible = std::max(1, viewport()->height() / GetRowHeight());
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value()) {
        bar->setValue(row);
    } else if (row >= bar->value() + visible) {
        // Scrolls just far enough to make the row the last visible one: with 9 visible rows, row
        // 12 gives 12 - 9 + 1 = 4.
        bar->setValue(row - visible + 1);
    }
}

void CListCtrlI::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(viewport());
    // The items take their syntax colours, so the list takes the theme's
    // backgrounds chosen for them.
    const SCompletionListColors colors = CompletionListColors(CurrentTheme());
    const QColor back = Rgb(colors.back);
    const QColor selected = Rgb(colors.selected);
    painter.fillRect(viewport()->rect(), back);
    painter.setFont(m_list.GetFont());
    const int height = GetRowHeight();
    const int first = verticalScrollBar()->value();
    // The extra row covers the one that may be cut off at the bottom edge.
    const int rows = viewport()->height() / height + 1;
    const QFontMetrics metrics(m_list.GetFont());
    for (int row = first; row < std::min(GetRowCount(), first + rows); ++row) {
        const SItem& item = GetRow(row);
        const int y = (row - first) * height;
        const bool marked = row == m_selected || IsInOwnSelection(row);
        const QRect cell0(0, y, m_widths[0], height);
        const QRect cell1(m_widths[0], y, std::max(0, viewport()->width() - m_widths[0]), height);
        painter.fillRect(cell0, marked ? selected : back);
        painter.fillRect(cell1, marked ? selected : back);
        const QImage image = m_list.GetImage(item.image);
        if (!image.isNull()) {
            painter.drawImage(QPoint(1, y + (height - kImageSize) / 2), image);
        }
        // The text starts 20 pixels in: 16 for the image, 3 for padding and 1 for the image's left
        // margin. GetShownText subtracts the same amounts, so a change here belongs there as well.
        const QRect text0 = cell0.adjusted(kImageSize + kCellPadding + 1, 0, -kCellPadding, 0);
        // Colours come from the source of the fill, looked up by the item's data; without a source
        // the text is black.
        painter.setPen(source != nullptr ? Rgb(source->GetItemColor(0, item.data)) : QColor(Qt::black));
        painter.drawText(text0, Qt::AlignLeft | Qt::AlignVCenter, GetShownText(row));
        if (!item.detail.IsEmpty()) {
            const QRect text1 = cell1.adjusted(kCellPadding, 0, -kCellPadding, 0);
            painter.setPen(source != nullptr ? Rgb(source->GetItemColor(1, item.data)) : QColor(Qt::black));
            painter.drawText(text1, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(ToQString(item.detail), Qt::ElideRight, text1.width()));
        }
        // Several rows can be marked, so the dotted frame tells which one the arrow keys start
        // from.
        if (row == m_selected) {
            painter.setPen(QPen(selected.darker(140), 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(0, y, viewport()->width() - 1, height - 1));
        }
    }
}

// Cuts a long name in the middle, which keeps both its beginning and its end readable, where the
// detail column loses its end.
QString CListCtrlI::GetShownText(int row) const {
    const int width = m_widths[0] - (kImageSize + kCellPadding + 1) - kCellPadding;
    return QFontMetrics(m_list.GetFont()).elidedText(ToQString(GetRow(row).text), Qt::ElideMiddle, width);
}

void CListCtrlI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Accepting the event keeps other buttons from being passed on to the parent widget.
        event->accept();
        return;
    }
    const int row = RowAt(event->position().toPoint());
    event->accept();
    if (row < 0) {
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl toggles one row in the marked set. The current row and current_text stay as they were,
    // so the set can even become empty while a row is still current.
    if (mods & Qt::ControlModifier) {
        const auto found = std::find(m_own.begin(), m_own.end(), row);
        if (found != m_own.end()) {
            m_own.erase(found);
        } else {
            m_own.push_back(row);
        }
        viewport()->update();
        return;
    }
    // Shift marks the run between the current row and the clicked one in either direction: with 5
    // current, a click on 2 marks 2 to 5. The current row does not move, so a further Shift click
    // measures from 5 again. With no current row it counts as a plain click.
    if ((mods & Qt::ShiftModifier) && m_selected >= 0) {
        m_own.clear();
        const int low = std::min(m_selected, row);
        const int high = std::max(m_selected, row);
        for (int index = low; index <= high; ++index) {
            m_own.push_back(index);
        }
        viewport()->update();
        return;
    }
    SelectRow(row, /*extend=*/false);
}

void CListCtrlI::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || RowAt(event->position().toPoint()) < 0) {
        return;
    }
    // The order matters: selecting fills current_text, the owner then reads it during the
    // callback, and Hide afterwards wipes the text, the items and the owner.
    SelectRow(RowAt(event->position().toPoint()), /*extend=*/false);
    IIntelliListOwner* owner = m_list.GetOwner();
    if (owner != nullptr) {
        owner->OnIntelliListDblClk();
    }
    m_list.Hide();
}

// ---- CIntelliList -------------------------------------------------------------------------------

CIntelliList::~CIntelliList() {
    // The windows went with the application; only the pointers are left.
    m_window = nullptr;
    m_ctrl = nullptr;
}

// Counts its users: the first one builds the window, the control, the images and the font, and
// later ones just raise the count. Each call needs a matching Release.
void CIntelliList::Acquire() {
    if (m_references++ > 0) {
        return;
    }
    m_window = new QWidget();
    MakePopup(m_window);
    m_window->setObjectName(QStringLiteral("IntelliList"));
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    m_window->setPalette(palette);
    m_window->resize(175, 200);
    m_ctrl = new CListCtrlI(*this, m_window);
    // Leaves one pixel of the grey window visible on every side, which serves as the frame; Popup
    // keeps the same margin.
    m_ctrl->setGeometry(1, 1, 173, 198);
    m_images = LoadPngResource(IDB_TOOLBAR_IMAGES);
    m_font = GetFontCache().GetFont(nullptr, kListFontPoints, kListFontFace).font;
}

void CIntelliList::Release() {
    // A Release without an Acquire is ignored before the count is touched, so the count cannot go
    // below zero.
    if (m_references <= 0 || --m_references > 0) {
        return;
    }
    DestroyWindow();
}

void CIntelliList::DestroyWindow() {
    m_owner = nullptr;
    // The list control is a child of this window and is deleted with it, so its pointer is just
    // reset below.
    delete m_window;
    m_window = nullptr;
    m_ctrl = nullptr;
    m_images = QImage();
    current_text.Empty();
    prefix.Empty();
    m_fill_word.Empty();
    m_last_added.Empty();
    selected_data = -1;
    selected_image = -1;
}

// The images lie side by side in one strip: index 2 covers pixels 32 to 47 and needs a strip at
// least 48 wide. An index outside the strip gives a null image, which paintEvent skips.
QImage CIntelliList::GetImage(int index) const {
    if (index < 0 || m_images.isNull() || (index + 1) * kImageSize > m_images.width()) {
        return QImage();
    }
    return m_images.copy(index * kImageSize, 0, kImageSize, std::min(kImageSize, m_images.height()));
}

// The current and marked rows are indices into the items, so they have to go along with them.
void CIntelliList::Clear() {
    if (m_ctrl == nullptr) {
        return;
    }
    m_ctrl->m_items.clear();
    m_ctrl->m_begin = m_ctrl->m_end = 0;
    m_ctrl->m_selected = -1;
    m_ctrl->m_own.clear();
    m_fill_word.Empty();
}

// Does not empty the list: a second fill adds to the first, and a fresh list needs Clear before
// it. The source and the sorted flag of the latest fill apply to the whole list. Updates stay off
// until EndFill, so the two calls belong together.
void CIntelliList::BeginFill(IIntelliSenseSource* source, bool sorted) {
    if (m_ctrl == nullptr) {
        return;
    }
    m_ctrl->setUpdatesEnabled(false);
    m_sorted = sorted;
    m_ctrl->source = source;
    m_last_added.Empty();
}

void CIntelliList::AddItem(const char16_t* text, const char16_t* detail, int image, IntelliData data,
                           bool skip_duplicate) {
    if (m_ctrl == nullptr || text == nullptr) {
        return;
    }
    // Compares with the item added just before in this fill, not with the whole list. Of Order,
    // ORDER, Item, Order the second is dropped and the fourth stays, so a source has to deliver
    // equal names next to each other.
    if (skip_duplicate && m_last_added.CompareNoCase(text) == 0) {
        return;
    }
    m_last_added = text;
    m_ctrl->m_items.push_back(CListCtrlI::SItem{m_last_added, CString(detail), image, data});
}

void CIntelliList::EndFill() {
    if (m_ctrl == nullptr) {
        return;
    }
    m_last_added.Empty();
    if (m_sorted) {
        // Several fills may feed one list: the whole model is kept in order.
        std::stable_sort(m_ctrl->m_items.begin(), m_ctrl->m_items.end(), LessNoCase);
    }
    // Sorting moves items to other rows, so an earlier narrowing or selection no longer fits and
    // the full range is shown again.
    m_ctrl->m_begin = 0;
    m_ctrl->m_end = static_cast<int>(m_ctrl->m_items.size());
    m_ctrl->m_selected = -1;
    m_ctrl->m_own.clear();
    m_ctrl->setUpdatesEnabled(true);
    m_ctrl->UpdateScrollBar();
    m_ctrl->viewport()->update();
}

// Shows the items that start with the prefix and returns their count. It works on the whole model
// again at every call, so a shorter prefix brings rows back. For Address, Cust, Customer, Order
// the prefix "cu" gives the range 1 to 3, end excluded, which is two rows. An unsorted list has no
// such run and stays whole, as it does for an empty prefix.
int CIntelliList::Narrow(const CString& narrow_prefix) {
    if (m_ctrl == nullptr) {
        return 0;
    }
    auto& items = m_ctrl->m_items;
    if (!m_sorted || narrow_prefix.IsEmpty()) {
        m_ctrl->m_begin = 0;
        m_ctrl->m_end = static_cast<int>(items.size());
    } else {
        // The items starting with the prefix are one run of the sorted model.
        const auto first = std::lower_bound(items.begin(), items.end(), narrow_prefix,
                                            [](const CListCtrlI::SItem& item, const CString& key) {
                                                return CompareNoCase(item.text.GetString(), key.GetString()) < 0;
                                            });
        auto last = first;
        while (last != items.end() && StartsWithNoCase(last->text, 0, narrow_prefix)) {
            ++last;
        }
        m_ctrl->m_begin = static_cast<int>(first - items.begin());
        m_ctrl->m_end = static_cast<int>(last - items.begin());
    }
    m_ctrl->m_selected = -1;
    m_ctrl->m_own.clear();
    m_ctrl->UpdateScrollBar();
    m_ctrl->verticalScrollBar()->setValue(0);
    m_ctrl->viewport()->update();
    return m_ctrl->GetRowCount();
}

void CIntelliList::SetAnchor(const QWidget* view, QPoint client_point) {
    // Stored in screen coordinates, so the view is not needed again when the popup is placed.
    // Without a view the point is taken as a screen point already.
    m_screen_anchor = view != nullptr ? view->mapToGlobal(client_point) : client_point;
}

void CIntelliList::Popup(IIntelliListOwner* owner) {
    // An empty list changes nothing here: a window that is already showing stays, so hiding it is
    // up to the caller.
    if (m_ctrl == nullptr || m_ctrl->GetRowCount() == 0) {
        return;
    }
    m_ctrl->m_own.clear();
    m_owner = owner;
    const QFontMetrics metrics(m_font);
    const int rows = m_ctrl->GetRowCount();
    const int measured = std::min(rows, kMeasuredRows);
    int text_width = 0;
    int detail_width = 0;
    for (int row = 0; row < measured; ++row) {
        const CListCtrlI::SItem& item = m_ctrl->GetRow(row);
        text_width = std::max(text_width, metrics.horizontalAdvance(ToQString(item.text)));
        if (!item.detail.IsEmpty()) {
            detail_width = std::max(detail_width, metrics.horizontalAdvance(ToQString(item.detail)));
        }
    }
    // The cap applies to the text before the image and padding are added: a text 100 wide, if
    // within the cap, gives 100 + 16 + 6 + 2 = 124. The detail column is capped with its padding
    // included.
    int width0 = std::min(text_width, kIntelliTextMaxWidth) + kImageSize + 2 * kCellPadding + 2;
    if (width0 < kNarrowColumn) {
        width0 = kMinColumnWidth;
    }
    // Without any measured detail the second column takes no width.
    const int width1 = detail_width > 0 ? std::min(kIntelliDetailMaxWidth, detail_width + 2 * kCellPadding) : 0;
    m_ctrl->m_widths[0] = width0;
    m_ctrl->m_widths[1] = width1;
    const int shown = std::min(rows, kIntelliListMaxRows);
    // Two of the four extra pixels are the frame. Five rows of 18 give 94, which leaves the
    // control 92 and so room for five full rows.
    const int height = m_ctrl->GetRowHeight() * shown + 4;
    // Width for the scroll bar is added just when there are more rows than the list shows at once;
    // otherwise the bar would cover part of the detail column.
    const int scroll = rows > kIntelliListMaxRows ? m_ctrl->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int width = width0 + width1 + 1 + scroll + 2;
    m_window->resize(width, height);
    m_ctrl->setGeometry(1, 1, width - 2, height - 2);
    m_window->move(PlaceInWorkArea(m_screen_anchor, width));
    // The row count may have changed while the window size did not, and then no resize event comes
    // to update the bar.
    m_ctrl->UpdateScrollBar();
    if (!m_window->isVisible()) {
        m_window->show();
    }
    m_ctrl->viewport()->update();
}

// Drops a pending request even when nothing is showing. Hiding a visible list also empties it, so
// showing it again takes a new fill, and what the user chose has to be read before this call.
void CIntelliList::Hide() {
    requested = false;
    if (!IsVisible()) {
        return;
    }
    m_owner = nullptr;
    m_window->hide();
    current_text.Empty();
    prefix.Empty();
    selected_data = -1;
    selected_image = -1;
    Clear();
}

bool CIntelliList::IsVisible() const {
    return m_window != nullptr && m_window->isVisible();
}

void CIntelliList::OnRowSelected(int row) {
    const CListCtrlI::SItem& item = m_ctrl->GetRow(row);
    current_text = item.text;
    // Removes the leading blank that join conditions carry for sorting; the item itself keeps it.
    current_text.Trim();
    selected_image = item.image;
    selected_data = item.data;
}

// Selects the first row matching the prefix and returns the length of that row's whole text, not
// of the prefix. Zero means no match or an empty prefix, and the selection is then cleared.
int CIntelliList::SelectByPrefix(const CString& select_prefix, bool show_five) {
    if (m_ctrl == nullptr) {
        return 0;
    }
    m_ctrl->m_own.clear();
    if (select_prefix.IsEmpty()) {
        m_ctrl->m_selected = -1;
        m_ctrl->viewport()->update();
        return 0;
    }
    const int rows = m_ctrl->GetRowCount();
    int found = -1;
    int row = 0;
    // Join conditions start with a blank and sort first: each is tested
    // after its blank.
    for (; row < rows && m_ctrl->GetRow(row).text.GetLength() > 0 && m_ctrl->GetRow(row).text[0] == u' '; ++row) {
        if (StartsWithNoCase(m_ctrl->GetRow(row).text, 1, select_prefix)) {
            found = row;
            break;
        }
    }
    if (found < 0) {
        // Goes on from where the first loop stopped, so the rows with a leading blank are not
        // tested again.
        for (; row < rows; ++row) {
            if (StartsWithNoCase(m_ctrl->GetRow(row).text, 0, select_prefix)) {
                found = row;
                break;
            }
        }
    }
    if (found < 0) {
        m_ctrl->m_selected = -1;
        m_ctrl->viewport()->update();
        return 0;
    }
    m_ctrl->SelectRow(found, /*extend=*/false);
    if (show_five) {
        // Scrolls down first and back to the match second, so the match stays in view even in a
        // low list. With the match at 10, enough rows after it and 9 visible from the top, row 15
        // moves the bar to 7 and row 10 is already in view; with 4 visible the bar goes to 12 and
        // then back to 10.
        m_ctrl->ScrollToRow(std::min(rows - 1, found + kShowBelow));
    }
    m_ctrl->ScrollToRow(found);
    return m_ctrl->GetRow(found).text.GetLength();
}

// Returns true when the key is used up and the view must not act on it. Paging stops at the ends
// of the list, while Up and Down wrap around.
bool CIntelliList::HandleKey(int virtual_key, bool shift) {
    if (!IsVisible()) {
        return false;
    }
    const int rows = m_ctrl->GetRowCount();
    const int at = m_ctrl->m_selected;
    int next = -1;
    switch (virtual_key) {
    case VK_ESCAPE:
        Hide();
        return true;
    case VK_PRIOR:
        next = std::max(0, at - kPageRows);
        break;
    case VK_NEXT:
        // With no current row this lands on row 8, the ninth; from row 5 it goes to 14 or to the
        // last row if that comes sooner.
        next = std::min(rows - 1, at < 0 ? kPageRows - 1 : at + kPageRows);
        break;
    case VK_UP:
        // From the first row, or with none current, Up goes to the last row.
        next = at <= 0 ? rows - 1 : at - 1;
        break;
    case VK_DOWN:
        next = at < 0 || at >= rows - 1 ? 0 : at + 1;
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // Closes the list but reports the key as unused, so the view can still move its caret.
        Hide();
        return false;
    default:
        return false;
    }
    // Without rows the targets above can be -1, so the key is swallowed before any row is looked
    // up.
    if (rows == 0) {
        return true;
    }
    const bool extend = shift && (virtual_key == VK_UP || virtual_key == VK_DOWN);
    if (extend && m_ctrl->IsInOwnSelection(next)) {
        // Going back over the selection shrinks it by the row left.
        auto& own = m_ctrl->m_own;
        // With rows 3, 4 and 5 marked and 5 current, Shift+Up finds row 4 already marked, so 5 is
        // unmarked and 4 becomes current.
        own.erase(std::remove(own.begin(), own.end(), at), own.end());
        m_ctrl->m_selected = next;
        OnRowSelected(next);
        m_ctrl->viewport()->update();
    } else {
        m_ctrl->SelectRow(next, extend);
    }
    m_ctrl->ScrollToRow(next);
    return true;
}

int CIntelliList::GetSelectionCount() const {
    return m_ctrl != nullptr ? static_cast<int>(m_ctrl->m_own.size()) : 0;
}

// Takes an index from 0 to GetSelectionCount() - 1 and needs the control to exist. Rows are marked
// in click order, so a sorted copy is used: after clicks on 7, 2 and 5, index 0 is row 2.
CString CIntelliList::GetSelectedItem(int index, IntelliData& data) const {
    std::vector<int> rows = m_ctrl->m_own;
    std::sort(rows.begin(), rows.end());
    const CListCtrlI::SItem& item = m_ctrl->GetRow(rows[static_cast<std::size_t>(index)]);
    data = item.data;
    CString text = item.text;
    text.Trim();
    return text;
}

// Can be true while GetSelectionCount is 0, because Popup clears the marked rows and keeps the
// current one.
bool CIntelliList::HasSelection() const {
    return m_ctrl != nullptr && (m_ctrl->m_selected >= 0 || !m_ctrl->m_own.empty());
}

// ---- CIntelliTip --------------------------------------------------------------------------------

class CIntelliTipWnd : public QWidget {
public:
    // The window keeps no text of its own but reads the tip when painting, so the tip must outlive
    // it and a changed tip just needs a repaint.
    explicit CIntelliTipWnd(CIntelliTip& tip) : m_tip(tip) {
        MakePopup(this);
        setObjectName(QStringLiteral("IntelliTip"));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        (void)event;
        QPainter painter(this);
        painter.fillRect(rect(), Rgb(kIntelliBackColor));
        const QFontMetrics normal(m_tip.m_normal);
        int x = kTipMargin;
        // Bold and normal pieces share one baseline, so they line up even if their fonts differ in
        // height.
        const int baseline = kTipMargin + normal.ascent();
        auto draw = [&](const CString& text, bool bold) {
            const QFont& font = bold ? m_tip.m_bold : m_tip.m_normal;
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QString qtext = ToQString(text);
            painter.drawText(QPoint(x, baseline), qtext);
            x += QFontMetrics(font).horizontalAdvance(qtext);
        };
        const int parts = static_cast<int>(m_tip.m_parts.size());
        // The first part is what stands before the name. It can be read without a check because
        // Show does not open the window while there are no parts.
        if (!m_tip.m_parts[0].IsEmpty()) {
            draw(m_tip.m_parts[0] + u' ', false);
        }
        draw(m_tip.m_name, m_tip.m_current == 0);
        CString opening(u' ');
        opening += m_tip.trigger;
        draw(opening, false);
        for (int part = 1; part < parts; ++part) {
            draw(m_tip.m_parts[static_cast<std::size_t>(part)], part == m_tip.m_current);
            if (part + 1 < parts) {
                draw(CString(u", "), false);
            }
        }
        // A closing bracket belongs to an opening one; another trigger character gets none.
        if (m_tip.trigger == u'(') {
            draw(CString(u")"), false);
        }
        painter.setPen(Rgb(kIntelliTipFrameColor));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    CIntelliTip& m_tip;
};

CIntelliTip::~CIntelliTip() {
    m_window = nullptr;
}

void CIntelliTip::Acquire() {
    if (m_references++ > 0) {
        return;
    }
    m_window = new CIntelliTipWnd(*this);
    m_normal = GetFontCache().GetSystemFont(ESystemFont::Status).font;
    // Bold is derived from the same font, so the pieces differ in weight alone.
    m_bold = m_normal;
    m_bold.setBold(true);
}

void CIntelliTip::Release() {
    if (m_references <= 0 || --m_references > 0) {
        return;
    }
    delete m_window;
    m_window = nullptr;
    m_parts.clear();
    m_name.Empty();
    m_current = 0;
}

void CIntelliTip::SetAnchor(const QWidget* view, QPoint client_point) {
    m_screen_anchor = view != nullptr ? view->mapToGlobal(client_point) : client_point;
}

// Splits the signature at each '!'. The name "f" with "int!a int!b int" gives the parts "int", "a
// int" and "b int", drawn as "int f (a int, b int)" when the trigger is an opening bracket. Even
// an empty signature leaves one empty part. An open window is not resized here; that takes a call
// of Show.
void CIntelliTip::SetTip(const CString& name, const CString& signature) {
    m_name = name;
    m_current = 0;
    m_parts.clear();
    int start = 0;
    for (;;) {
        const int bang = signature.Find(u'!', start);
        if (bang < 0) {
            m_parts.push_back(signature.Mid(start));
            break;
        }
        m_parts.push_back(signature.Mid(start, bang - start));
        start = bang + 1;
    }
}

// Index 0 stands for the name and 1 for the first parameter. An index past the last part is
// ignored and the former one stays bold.
void CIntelliTip::SetCurrentParameter(int index) {
    if (index < 0 || index >= static_cast<int>(m_parts.size())) {
        return;
    }
    m_current = index;
    if (IsVisible()) {
        // Bold text is wider, so moving it changes the window's width and a repaint alone would
        // not do.
        Show();
    }
}

// Builds the line that paintEvent draws, with asterisks around the bold piece: "int f (*a int*, b
// int)" when parameter 1 is current. The two follow the same steps and have to be changed
// together.
CString CIntelliTip::GetDrawnText() const {
    CString text;
    auto add = [&](const CString& part, bool bold) {
        if (bold) {
            text += u'*';
        }
        text += part;
        if (bold) {
            text += u'*';
        }
    };
    if (m_parts.empty()) {
        return text;
    }
    if (!m_parts[0].IsEmpty()) {
        add(m_parts[0] + u' ', false);
    }
    add(m_name, m_current == 0);
    text += u' ';
    text += trigger;
    for (int part = 1; part < static_cast<int>(m_parts.size()); ++part) {
        add(m_parts[static_cast<std::size_t>(part)], part == m_current);
        if (part + 1 < static_cast<int>(m_parts.size())) {
            text += u", ";
        }
    }
    if (trigger == u'(') {
        text += u')';
    }
    return text;
}

void CIntelliTip::Show() {
    if (m_window == nullptr || m_parts.empty() || m_current >= static_cast<int>(m_parts.size())) {
        return;
    }
    // The bold text is the current part; the normal text everything else.
    const CString bold_text = m_current == 0 ? m_name : m_parts[static_cast<std::size_t>(m_current)];
    // These strings serve just to measure the width and are not drawn, so the gap left where the
    // bold piece belongs does no harm: the two widths are simply added.
    CString normal_text = m_parts[0];
    normal_text += u' ';
    if (m_current != 0) {
        normal_text += m_name;
    }
    normal_text += u" (";
    const int parts = static_cast<int>(m_parts.size());
    for (int part = 1; part < parts; ++part) {
        if (part != m_current) {
            normal_text += m_parts[static_cast<std::size_t>(part)];
        }
        if (part + 1 < parts) {
            normal_text += u", ";
        }
    }
    normal_text += u')';
    const QFontMetrics normal(m_normal);
    const QFontMetrics bold(m_bold);
    const int width = normal.horizontalAdvance(ToQString(normal_text)) + bold.horizontalAdvance(ToQString(bold_text)) +
                      2 * kTipMargin + 2;
    const int height = normal.height() + 2 * kTipMargin;
    m_window->resize(width, height);
    m_window->move(PlaceInWorkArea(m_screen_anchor, width));
    if (!m_window->isVisible()) {
        m_window->show();
    }
    m_window->update();
}

// Keeps the parts and the current parameter, unlike the list's Hide, so Show can bring the same
// tip back.
void CIntelliTip::Hide() {
    if (IsVisible()) {
        m_window->hide();
    }
}

bool CIntelliTip::IsVisible() const {
    return m_window != nullptr && m_window->isVisible();
}

bool IsWndVisible(const CIntelliList& popup) {
    return popup.IsVisible();
}

bool IsWndVisible(const CIntelliTip& popup) {
    return popup.IsVisible();
}
