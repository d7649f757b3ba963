/*
 * Ties a text view to a buffer and an SQL colouriser of its own and turns what it paints into an
 * image that tests can examine pixel by pixel. A test usually sets the text, picks a dialect if it
 * needs syntax colours, renders, and then looks for exact colours within a rectangle. The
 * colouriser serves both as the buffer's syntax handler and as the view's source of colours.
 * Rendered images include the widget's frame, so viewport coordinates need ViewportOrigin() added.
 */
#pragma once
// A text view over its own buffer and SQL colouriser, for the view tests.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <memory>
#include <string_view>

#include "dialects/create_scriptor.h"
#include "editor/gui/sql_syntax_colorizer.h"
#include "editor/gui/text_view.h"
#include "foundation/searchable.h"
#include "platform/gui/qt_color.h"
#include "resources/resource_ids.h"

class CTestTextView : public CTextView {
public:
    CTestTextView() {
        m_buffer_storage.InitNew();
        m_colorizer.SetBuffer(&m_buffer_storage);
        // The qualified call matters: plain GetColor() would reach the override below, which asks
        // the colouriser again, and a colour it lacks would recurse without end.
        m_colorizer.SetFallbackColors([this](int kind) { return CTextView::GetColor(kind); });
        m_buffer_storage.SetSyntaxHandler(&m_colorizer);
        ConnectBuffer();
    }
    // The buffer is a member and is destroyed before the base class, so the view is detached while
    // the buffer still exists.
    ~CTestTextView() override {
        DetachBuffer();
    }

    CTextBuffer* GetTextBuffer() override {
        return &m_buffer_storage;
    }
    COLORREF GetColor(int kind) override {
        return m_colorizer.GetColor(kind);
    }

    // Replaces the text (lines separated by '\n').
    void SetText(std::u16string_view text) {
        CTextBuffer source;
        // Each break ends one line and starts another, so "a\nb\n" gives three lines, the last one
        // empty, and an empty text gives one empty line.
        size_t start = 0;
        for (;;) {
            const size_t end = text.find(u'\n', start);
            const std::u16string_view line =
                text.substr(start, end == std::u16string_view::npos ? text.npos : end - start);
            source.AppendLine(line.data(), static_cast<int>(line.size()));
            if (end == std::u16string_view::npos) {
                break;
            }
            start = end + 1;
        }
        m_buffer_storage.TakeText(source);
        m_buffer_storage.FinishLoad();
    }

    // The colouriser gets a plain pointer, while m_dialect keeps the ownership. It may be called
    // before or after SetText(), since both end with FinishLoad().
    void UseDialect(DBMS_TYPE type) {
        m_dialect = CreateScriptor(type);
        m_colorizer.SetDialect(m_dialect.get());
        m_buffer_storage.FinishLoad(); // re-parse with the dialect
    }

    CTextBuffer& Buffer() {
        return m_buffer_storage;
    }
    CSqlSyntaxColorizer& Colorizer() {
        return m_colorizer;
    }

    QImage Render() {
        QImage image(size(), QImage::Format_RGB32);
        // Gives the image a defined content first, as a new QImage is uninitialised.
        image.fill(Qt::white);
        render(&image);
        return image;
    }
    // The viewport's top-left corner within the rendered image.
    QPoint ViewportOrigin() const {
        return viewport()->geometry().topLeft();
    }

    // The point is in viewport coordinates. sendEvent() delivers at once, so the view has handled
    // the event when this returns.
    void SendMouse(QEvent::Type type, QPoint point, Qt::MouseButton button, Qt::MouseButtons buttons,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, point, viewport()->mapToGlobal(point), button, buttons, modifiers);
        QApplication::sendEvent(viewport(), &event);
    }

private:
    CTextBuffer m_buffer_storage;
    CSqlSyntaxColorizer m_colorizer;
    std::unique_ptr<CSQLScriptor> m_dialect;
};

// A font whose glyphs are drawn without antialiasing, so that pixels hold
// the exact colours.
inline QFont SharpFont(const char* family, int point_size) {
    QFont font(QString::fromLatin1(family), point_size);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Whether any pixel of the rectangle has exactly the colour.
inline bool HasPixel(const QImage& image, const QRect& rect, COLORREF color) {
    const QRgb wanted = QColorFromColorRef(color).rgb();
    // Clipping keeps pixel() within the image. If nothing is left of the rectangle, the loops
    // don't run and the answer is false.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == wanted) {
                return true;
            }
        }
    }
    return false;
}

// For checks where the amount of a colour matters, such as telling a digit from a dot. Parts of
// the rectangle outside the image count as nothing.
inline int CountPixels(const QImage& image, const QRect& rect, COLORREF color) {
    const QRgb wanted = QColorFromColorRef(color).rgb();
    const QRect area = rect.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += image.pixel(x, y) == wanted ? 1 : 0;
        }
    }
    return count;
}
