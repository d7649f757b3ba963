#pragma once
// A static text that opens a target (a web address, a "mailto:" address, a
// file) with the desktop when clicked. It draws in the link colour, in the
// hover colour (underlined) while the mouse is over it, and in the visited
// colour once a click opened the target. A target that cannot be opened
// beeps and leaves the link unvisited.

#include <QFont>
#include <QWidget>

#include <functional>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CHyperLink : public QWidget {
public:
    // Opens a target; true when it was opened. The default one hands the
    // target to QDesktopServices::openUrl.
    using UrlOpener = std::function<bool(const QString& target)>;
    // Replaces the opener of every hyperlink (tests); an empty one restores
    // the default.
    static void SetUrlOpenerForTesting(UrlOpener opener);

    // Underline modes.
    static constexpr int kUnderlineHover = -1; // underlined while hovering
    static constexpr int kUnderlineKeep = 1;   // the end of hovering keeps the font that is set

    explicit CHyperLink(QWidget* parent = nullptr);

    // The text shown; an empty target takes it, and an empty text shows the
    // target. Resizes the control to the text when size-to-text is on.
    void SetText(const CString& text);
    void SetText(const QString& text);
    const QString& Text() const {
        return m_text;
    }
    // Stores what is opened; resizes the control to its text.
    void SetURL(const CString& target);
    void SetURL(const QString& target);
    const QString& GetURL() const {
        return m_target;
    }
    // How the control keeps its place when it is resized to its text:
    // Qt::AlignHCenter keeps it centred, Qt::AlignRight keeps the right edge
    // (else the left edge); Qt::AlignVCenter keeps the vertical middle (else
    // the top).
    void SetAlignment(Qt::Alignment alignment);
    void SetSizeToText(bool size_to_text);
    // Sets the underline mode (above); going to hover mode puts the normal
    // font back and repaints.
    void SetHoverUnderline(int mode);
    void SetVisited(bool visited);
    bool IsVisited() const {
        return m_visited;
    }
    bool IsHovering() const {
        return m_hovering;
    }

    // The colour the text is drawn in now.
    COLORREF CurrentTextColor() const;

    // Resizes the control to its text in the underlined font, keeping the
    // edge its alignment names.
    void PositionWindow();

    // What a click does: opens the target, then marks the link visited or
    // beeps.
    void OnClicked();

    COLORREF m_link_color = 0xFF0000;
    COLORREF m_visited_color = 0x8B1A55;
    COLORREF m_hover_color = 0xFF0000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void MakeFonts();
    void StartHover();
    void EndHover();

    bool m_hovering = false;
    bool m_visited = false;
    bool m_pressed = false;
    int m_underline_mode = kUnderlineHover;
    bool m_size_to_text = true;
    bool m_underlined_now = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    QString m_text;
    QString m_target;
    QFont m_normal_font;
    QFont m_underlined_font;
};
