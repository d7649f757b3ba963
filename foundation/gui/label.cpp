/*
 * Paints a block of wrapped text in two stored colours. The setters record state and ask for a
 * repaint; paintEvent then reads that state, fills the background and hands the text to
 * DrawWrappedText. Colour changes paint synchronously, while font and text changes wait for the
 * event loop.
 */
#include "foundation/gui/label.h"

#include <QPainter>
#include <QTextLayout>

#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// Word-wrapped text in `rect`, tabs expanded; the last line that fits ends
// in an ellipsis when the text goes on beyond it.
void DrawWrappedText(QPainter& painter, const QRect& rect, const QString& text) {
    const QFontMetrics metrics(painter.font());
    QString expanded = text;
    expanded.replace(QLatin1Char('\t'), QString(8, QLatin1Char(' ')));
    QTextLayout layout(expanded, painter.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = 0;
    const int line_height = metrics.height();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The line holds no text until it has a width, so textStart and textLength are read only
        // after this.
        line.setLineWidth(rect.width());
        // True when another line would not fit whole below this one. In a rectangle 40 high with
        // 16-pixel lines, y = 0 gives 32 and goes on; y = 16 gives 48, so the second line is the
        // last.
        const bool last_fitting = y + 2 * line_height > rect.height();
        const QString line_text = expanded.mid(line.textStart(), line.textLength());
        const bool more = line.textStart() + line.textLength() < expanded.size();
        if (last_fitting && more) {
            // Takes all the remaining text, not just this line's share, so that elidedText sees
            // the overflow; simplified turns runs of white space into single blanks.
            const QString rest = expanded.mid(line.textStart()).simplified();
            painter.drawText(QPoint(rect.left(), rect.top() + y + metrics.ascent()),
                             metrics.elidedText(rest, Qt::ElideRight, rect.width()));
            break;
        }
        painter.drawText(QPoint(rect.left(), rect.top() + y + metrics.ascent()), line_text.trimmed());
        y += line_height;
        if (y >= rect.height()) {
            break;
        }
    }
    layout.endLayout();
}

} // namespace

CLabel::CLabel(QWidget* parent)
    : QWidget(parent), m_text_color(GetSysColor(COLOR_WINDOWTEXT)), m_back_color(GetSysColor(COLOR_WINDOW)) {
}

void CLabel::SetForeColor(COLORREF color) {
    m_text_color = color;
    Repaint(/*defer=*/false);
}

void CLabel::SetBackColor(COLORREF color) {
    m_back_color = color;
    Repaint(/*defer=*/false);
}

void CLabel::SetLabelFont(const QFont* font) {
    m_font = font;
    Repaint(/*defer=*/true);
}

void CLabel::SetText(const CString& text) {
    SetText(ToQString(text));
}

void CLabel::SetText(const QString& text) {
    m_text = text;
    update();
}

void CLabel::Repaint(bool defer) {
    if (defer) {
        update();
    } else {
        repaint();
    }
}

void CLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColorFromColorRef(m_back_color, Qt::white));
    // Set before the text is drawn, because DrawWrappedText measures with the painter's font.
    painter.setFont(m_font != nullptr ? *m_font : font());
    painter.setPen(QColorFromColorRef(m_text_color, Qt::black));
    DrawWrappedText(painter, rect().adjusted(1, 1, -1, -1), m_text);
}
