/*
 * Paints a single line of text and turns a left click on it into a request to open a target. Text
 * and target fill in for each other while one is empty, and a change to either refits the widget
 * through PositionWindow. Mouse events set the hover and pressed flags, and paintEvent picks
 * colour and font from that state. A completed click runs OnClicked, where the result of
 * OpenTarget decides between the visited state and a beep.
 */
#include "foundation/gui/hyperlink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

CHyperLink::UrlOpener& Opener() {
    static CHyperLink::UrlOpener opener;
    return opener;
}

// A replacement opener gets the target as it is, even an empty one; the blank check guards the
// desktop route alone. fromUserInput accepts what a person would type, so a bare host name gets a
// scheme.
bool OpenTarget(const QString& target) {
    if (Opener()) {
        return Opener()(target);
    }
    if (target.trimmed().isEmpty()) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromUserInput(target));
}

} // namespace

void CHyperLink::SetUrlOpenerForTesting(UrlOpener opener) {
    Opener() = std::move(opener);
}

CHyperLink::CHyperLink(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    MakeFonts();
}

void CHyperLink::MakeFonts() {
    m_normal_font = font();
    m_underlined_font = font();
    m_underlined_font.setUnderline(true);
}

void CHyperLink::SetText(const CString& text) {
    SetText(ToQString(text));
}

void CHyperLink::SetText(const QString& text) {
    m_text = text.isEmpty() ? m_target : text;
    if (m_target.isEmpty()) {
        m_target = m_text;
    }
    PositionWindow();
    update();
}

void CHyperLink::SetURL(const CString& target) {
    SetURL(ToQString(target));
}

void CHyperLink::SetURL(const QString& target) {
    m_target = target;
    // The target becomes the text just while there is none, so a later SetURL changes what opens
    // and leaves the shown text alone.
    if (m_text.isEmpty()) {
        m_text = target;
    }
    PositionWindow();
    update();
}

// Nothing moves here; the new alignment counts from the next PositionWindow.
void CHyperLink::SetAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
}

void CHyperLink::SetSizeToText(bool size_to_text) {
    m_size_to_text = size_to_text;
}

void CHyperLink::SetHoverUnderline(int mode) {
    if (m_underline_mode == mode) {
        return;
    }
    m_underline_mode = mode;
    if (mode == kUnderlineHover) {
        m_underlined_now = false;
        update();
    }
}

void CHyperLink::SetVisited(bool visited) {
    m_visited = visited;
    update();
}

COLORREF CHyperLink::CurrentTextColor() const {
    if (m_hovering) {
        return m_hover_color;
    }
    return m_visited ? m_visited_color : m_link_color;
}

void CHyperLink::PositionWindow() {
    if (!m_size_to_text) {
        return;
    }
    // Measuring with the underlined font gives one size for both states, so hovering does not
    // resize the control.
    const QFontMetrics metrics(m_underlined_font);
    const QSize text_size(metrics.horizontalAdvance(m_text), metrics.height());
    const QRect old = geometry();
    QRect placed(old.topLeft(), text_size);
    if (m_alignment & Qt::AlignVCenter) {
        placed.moveTop(old.top() + (old.height() - text_size.height()) / 2);
    }
    // With left 100, width 80 and a text 50 wide, centring gives 115 and right alignment 130.
    // Centring wins if both flags are set.
    if (m_alignment & Qt::AlignHCenter) {
        placed.moveLeft(old.left() + (old.width() - text_size.width()) / 2);
    } else if (m_alignment & Qt::AlignRight) {
        placed.moveLeft(old.left() + old.width() - text_size.width());
    }
    setGeometry(placed);
}

void CHyperLink::OnClicked() {
    // Hover colour outranks visited colour in CurrentTextColor, so the flag is dropped first to
    // let the visited colour show while the mouse is still over the link.
    m_hovering = false;
    if (OpenTarget(m_target)) {
        SetVisited(true);
        return;
    }
    QApplication::beep();
    update();
}

void CHyperLink::StartHover() {
    if (m_hovering) {
        return;
    }
    m_hovering = true;
    if (m_underline_mode == kUnderlineHover) {
        m_underlined_now = true;
    }
    update();
}

void CHyperLink::EndHover() {
    if (!m_hovering) {
        return;
    }
    m_hovering = false;
    if (m_underline_mode != kUnderlineKeep) {
        m_underlined_now = false;
    }
    update();
}

void CHyperLink::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    painter.setFont(m_underlined_now ? m_underlined_font : m_normal_font);
    painter.setPen(QColorFromColorRef(CurrentTextColor(), Qt::blue));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
}

void CHyperLink::enterEvent(QEnterEvent*) {
    StartHover();
}

void CHyperLink::leaveEvent(QEvent*) {
    EndHover();
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    // A click needs the left button pressed and released inside the widget; dragging off before
    // the release cancels it.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (clicked) {
        OnClicked();
    }
}

void CHyperLink::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        MakeFonts();
        PositionWindow();
    }
    QWidget::changeEvent(event);
}
