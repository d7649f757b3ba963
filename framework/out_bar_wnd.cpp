/*
 * Draws a stack of folder headers and shows one folder's window in the gap between them. Layout,
 * painting and mouse handling take a fresh SOutBarGeometry and pass it to the free functions that
 * turn it into rectangles and header numbers, so no header position is stored. A press goes
 * through the hit test to SelectFolder, which hides the old window, places the new one and shows
 * it. m_active and m_hover are indices into m_folders, -1 for none, and painting reads both to
 * choose a header's background.
 */
#include "framework/out_bar_wnd.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "foundation/gui/font_cache.h"
#include "foundation/option_font.h"
#include "foundation/theme_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kHeaderFontPoints = 8;
constexpr int kSmallTextHeight = 16;
constexpr int kSmallHeaderHeight = 20;
constexpr int kHeaderTextPadding = 4;
constexpr int kIconInset = 2;
// The icon ends at 2 + 16 = 18, which leaves two pixels before the text.
constexpr int kTextAfterIcon = 20;
constexpr int kTextWithoutIcon = 4;
constexpr int kIconSize = 16;
constexpr int kButtonImageOffset = 16;

// RECT excludes its right and bottom edges, so the plain differences are the size: top 40 and
// bottom 260 give a height of 220.
QRect QRectOf(const RECT& rect) {
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

QColor Theme(int row) {
    return QColorFromColorRef(ThemeColorByIndex(row));
}

} // namespace

int OutBarHeaderHeight(int text_height) {
    // The two branches meet without a jump: 15 gives 20, 16 gives 16 + 4 = 20, 18 gives 22. The
    // minimum of 20 also holds the 16-pixel icon with its inset of 2 above and below.
    return text_height < kSmallTextHeight ? kSmallHeaderHeight : text_height + kHeaderTextPadding;
}

RECT OutBarHeaderRect(const SOutBarGeometry& geometry, int index) {
    const int h = geometry.header_height;
    // With 4 folders, folder 1 active, h = 20 and a height of 300, headers 0 and 1 start at 0 and
    // 20, headers 2 and 3 at 300 - 2 * 20 = 260 and 280.
    const int top = index <= geometry.active ? index * h : geometry.height - (geometry.count - index) * h;
    return RECT{0, top, geometry.width, top + h};
}

RECT OutBarWindowRect(const SOutBarGeometry& geometry) {
    const int top = (geometry.active + 1) * geometry.header_height;
    // In the same example the window starts at 2 * 20 = 40 and is 300 - 4 * 20 = 220 high, so it
    // ends at 260 where header 2 begins. A bar lower than its headers gives height 0.
    const int height = std::max(0, geometry.height - geometry.count * geometry.header_height);
    return RECT{0, top, geometry.width, top + height};
}

int OutBarHitTest(const SOutBarGeometry& geometry, int y) {
    const int h = geometry.header_height;
    // Rejecting h <= 0 here also keeps the divisions below from dividing by zero.
    if (geometry.count == 0 || h <= 0 || y < 0) {
        return -1;
    }
    const int a = geometry.active;
    if (y < h * (a + 1)) {
        return y / h;
    }
    // d is where the lower block of headers starts. With 4 folders, folder 1 active, h = 20 and a
    // height of 300 it is 260, so y = 285 gives 25 / 20 + 1 + 1 = 3.
    const int d = geometry.height - (geometry.count - a - 1) * h;
    if (y <= d || y >= geometry.height) {
        return -1;
    }
    return (y - d) / h + a + 1;
}

bool OutBarInButtonZone(int x, int width) {
    // Both comparisons are strict: for a width of 200 the zone is x = 184 to 198.
    return x > width - kOutBarButtonZoneWidth && x < width - 1;
}

COutBarWnd::COutBarWnd(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves would arrive only while a button is down and the headers could not
    // light up under the mouse.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Qt no longer clears the background, so paintEvent has to fill the whole bar.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_font = GetFontCache().GetFont(this, kHeaderFontPoints, u"Tahoma", FW_NORMAL).font;
    // Measured from m_font, so the font must be set first.
    m_header_height = OutBarHeaderHeight(QFontMetrics(m_font).height());
}

COutBarWnd::~COutBarWnd() {
    // Windows the bar does not own go back to their owner untouched.
    for (const auto& folder : m_folders) {
        // The QPointer turned null because the window was destroyed elsewhere; there is nothing
        // left to release.
        if (folder->window.isNull()) {
            continue;
        }
        if (folder->owns_window) {
            delete folder->window.data();
        } else {
            // Detaching must happen here: the QWidget destructor deletes the children that remain,
            // and that would include windows belonging to someone else.
            folder->window->hide();
            folder->window->removeEventFilter(this);
            folder->window->setParent(nullptr);
        }
    }
}

// Builds the record, adopts the window hidden and lets SelectFolder show it if the bar had no
// active folder. The window may be null; the folder is then a header without content.
SOutBarFolder* COutBarWnd::AddFolder(const char16_t* caption, QWidget* window, int image, int button_image, int key,
                                     bool owns_window, std::int16_t tag) {
    auto folder = std::make_unique<SOutBarFolder>();
    folder->caption.Assign(caption);
    folder->window = window;
    folder->image = image;
    folder->button_image = button_image;
    folder->key = key;
    folder->owns_window = owns_window;
    folder->tag = tag;
    if (window != nullptr) {
        window->setParent(this);
        window->hide();
        window->installEventFilter(this);
    }
    // The vector holds pointers, so growing it moves the pointers and not the records. The address
    // returned below therefore stays good.
    m_folders.push_back(std::move(folder));
    if (m_active < 0) {
        SelectFolder(0);
    }
    // One more header leaves the active window less room, even when the active folder did not
    // change.
    LayoutActive();
    update();
    return m_folders.back().get();
}

void COutBarWnd::SelectFolder(int index) {
    if (index < 0 || index >= GetFolderCount()) {
        return;
    }
    // Selecting the active folder again skips the hiding, so its window does not flicker; it is
    // just laid out and shown once more.
    if (m_active >= 0 && m_active != index && !m_folders[static_cast<size_t>(m_active)]->window.isNull()) {
        m_folders[static_cast<size_t>(m_active)]->window->hide();
    }
    m_active = index;
    // Placed before it is shown, so that the window does not appear at its old position first.
    LayoutActive();
    if (QWidget* window = m_folders[static_cast<size_t>(index)]->window) {
        window->show();
    }
    update(HeaderRect(index));
}

void COutBarWnd::SelectFolderAt(int index) {
    SelectFolder(index);
    // Changing the active index can move headers between the top and bottom blocks, so more than
    // the selected header needs painting.
    update();
}

void COutBarWnd::SelectFolderByWindow(const QWidget* window) {
    for (size_t folder_idx = 0; folder_idx < m_folders.size(); ++folder_idx) {
        // The null test matters because a folder without a window would otherwise match a null
        // argument.
        if (window != nullptr && m_folders[folder_idx]->window == window) {
            SelectFolderAt(static_cast<int>(folder_idx));
            return;
        }
    }
}

SOutBarFolder* COutBarWnd::FindFolder(int key) {
    // Keys are not checked for duplicates when folders are added; the folder added first wins.
    const auto found = std::find_if(m_folders.begin(), m_folders.end(), [key](const auto& f) { return f->key == key; });
    return found != m_folders.end() ? found->get() : nullptr;
}

QWidget* COutBarWnd::GetFolderWindow(int index) const {
    if (index < 0 || index >= GetFolderCount()) {
        return nullptr;
    }
    return m_folders[static_cast<size_t>(index)]->window;
}

SOutBarFolder* COutBarWnd::GetFolder(int index) {
    if (index == -1) {
        // On an empty bar m_active is itself -1, so the range check below still returns null.
        index = m_active;
    }
    if (index < 0 || index >= GetFolderCount()) {
        return nullptr;
    }
    return m_folders[static_cast<size_t>(index)].get();
}

SOutBarGeometry COutBarWnd::Geometry() const {
    return SOutBarGeometry{GetFolderCount(), m_active, m_header_height, width(), height()};
}

int COutBarWnd::HitTest(const QPoint& point) const {
    return OutBarHitTest(Geometry(), point.y());
}

QRect COutBarWnd::HeaderRect(int index) const {
    return QRectOf(OutBarHeaderRect(Geometry(), index));
}

void COutBarWnd::LayoutActive() {
    if (m_active < 0) {
        return;
    }
    // The pointer is null for a folder added without a window or whose window has been destroyed.
    if (QWidget* window = m_folders[static_cast<size_t>(m_active)]->window) {
        window->setGeometry(QRectOf(OutBarWindowRect(Geometry())));
    }
}

void COutBarWnd::OnFolderButton(SOutBarFolder&, const QPoint&) {
}

void COutBarWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme(CLR_T_CTRL_BACK));
    painter.setFont(m_font);
    for (int folder_idx = 0; folder_idx < GetFolderCount(); ++folder_idx) {
        PaintHeader(painter, folder_idx);
    }
}

void COutBarWnd::PaintHeader(QPainter& painter, int index) {
    const SOutBarFolder& folder = *m_folders[static_cast<size_t>(index)];
    const QRect header = HeaderRect(index);
    // Hover wins over active.
    int back = index == m_active ? CLR_T_CTRL_BACK_ACTIVE : CLR_T_CTRL_BACK;
    if (index == m_hover) {
        back = CLR_T_HOT_BACK;
    }
    painter.fillRect(header, Theme(back));
    // Widened so that only the top and bottom lines show, and one lower for
    // the inactive headers so that neighbours share one line.
    const int frame_height = header.height() + (index == m_active ? 0 : 1);
    painter.setPen(Theme(CLR_T_CTRL_BORDER_DARK));
    painter.setBrush(Qt::NoBrush);
    // The rectangle runs from x = -1 to x = width, which puts the side lines outside the bar.
    // drawRect paints one pixel beyond the given size, hence the -1 adjustments. A 20-pixel header
    // at 0 gets its lower line at 19 when active and at 20 otherwise, the row where the next
    // header draws its top line.
    painter.drawRect(QRect(header.left() - 1, header.top(), header.width() + 2, frame_height).adjusted(0, 0, -1, -1));

    int text_left = kTextWithoutIcon;
    // Guards both the missing list and an index outside it, -1 included, so such a folder is
    // painted without an image.
    const auto has_image = [this](int image) {
        return m_images != nullptr && image >= 0 && image < static_cast<int>(m_images->size());
    };
    if (has_image(folder.image)) {
        (*m_images)[static_cast<size_t>(folder.image)].paint(
            &painter, QRect(kIconInset, header.top() + kIconInset, kIconSize, kIconSize));
        text_left = kTextAfterIcon;
    }
    const QRect text_rect(text_left, header.top() + kIconInset, header.width() - text_left,
                          header.height() - kIconInset);
    painter.setPen(Theme(CLR_T_TEXT));
    const QString caption = QString::fromUtf16(folder.caption.View().data(), folder.caption.GetLength());
    painter.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(m_font).elidedText(caption, Qt::ElideRight, text_rect.width()));
    if (index == m_active && has_image(folder.button_image)) {
        (*m_images)[static_cast<size_t>(folder.button_image)].paint(
            &painter, QRect(header.width() - kButtonImageOffset, header.top() + kIconInset, kIconSize, kIconSize));
    }
}

void COutBarWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutActive();
    update();
}

void COutBarWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Drops the highlight while the button goes down, so the pressed header is painted in its
    // plain or active colour.
    m_hover = -1;
    const QPoint pos = event->position().toPoint();
    const int index = HitTest(pos);
    if (index < 0) {
        return;
    }
    // The press that activates a folder does nothing else; the header button reacts from the next
    // press on, when its folder is already active.
    if (index != m_active) {
        SelectFolderAt(index);
        return;
    }
    SOutBarFolder& folder = *m_folders[static_cast<size_t>(index)];
    if (folder.button_image >= 0 && OutBarInButtonZone(pos.x(), width())) {
        OnFolderButton(folder, mapToGlobal(pos));
    }
    update(HeaderRect(index));
}

void COutBarWnd::mouseReleaseEvent(QMouseEvent* event) {
    // The press has cleared the hover already, so there is something to clear here when the mouse
    // has moved onto a header since.
    if (event->button() == Qt::LeftButton && m_hover >= 0) {
        const int old = m_hover;
        m_hover = -1;
        update(HeaderRect(old));
    }
    QWidget::mouseReleaseEvent(event);
}

void COutBarWnd::mouseMoveEvent(QMouseEvent* event) {
    const int index = HitTest(event->position().toPoint());
    if (index != m_hover) {
        const int old = m_hover;
        // Set before the repaints, because repaint() paints at once and PaintHeader reads m_hover.
        m_hover = index;
        if (old >= 0) {
            repaint(HeaderRect(old));
        }
        if (index >= 0) {
            repaint(HeaderRect(index));
        }
    }
    QWidget::mouseMoveEvent(event);
}

void COutBarWnd::leaveEvent(QEvent* event) {
    ClearHover();
    QWidget::leaveEvent(event);
}

bool COutBarWnd::eventFilter(QObject* watched, QEvent* event) {
    // The mouse going into the folder's window leaves the headers, though Qt
    // tells the bar nothing.
    if (event->type() == QEvent::Enter) {
        ClearHover();
    }
    // The filter just watches: the event still reaches the folder's window unless the base class
    // stops it.
    return QWidget::eventFilter(watched, event);
}

void COutBarWnd::ClearHover() {
    m_hover = -1;
    repaint();
}
