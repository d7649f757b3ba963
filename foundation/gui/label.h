#pragma once
// A static text with its own colours and font: the background is filled with
// its background colour and the text, word-wrapped with tabs expanded and an
// ellipsis where it runs out of room, is drawn 1 pixel in from every edge in
// its text colour. The label never makes fonts: the owner sets one (kept
// alive by the owner, usually from the font cache) or it draws in the
// widget's own font.

#include <QWidget>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CLabel : public QWidget {
public:
    explicit CLabel(QWidget* parent = nullptr);

    // Store the colour and repaint at once.
    void SetForeColor(COLORREF color);
    void SetBackColor(COLORREF color);
    COLORREF GetForeColor() const {
        return m_text_color;
    }
    COLORREF GetBackColor() const {
        return m_back_color;
    }
    // The font to draw with; null draws in the widget's font. The owner keeps
    // the font alive while the label shows.
    void SetLabelFont(const QFont* font);
    // Sets the text and schedules a repaint.
    void SetText(const CString& text);
    void SetText(const QString& text);
    const QString& Text() const {
        return m_text;
    }
    // Schedules a repaint; with `defer` false it paints at once.
    void Repaint(bool defer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_text_color;
    COLORREF m_back_color;
    const QFont* m_font = nullptr;
    QString m_text;
};
