#pragma once
// The small windows of the application shell: the splash picture shown while
// the program starts and the About box. KDCTextState is the scoped text state
// the splash paints its version line with.
//
// Threads: the window thread only.

#include <QBrush>
#include <QDialog>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QWidget>

#include <optional>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CHyperLink;
class QLabel;
class QPainter;

// The start-up splash picture (resources/icons/splash.png).
inline constexpr int IDB_SPLASH = 208;
// The About box's template and controls.
inline constexpr int IDD_ABOUTBOX = 110;
inline constexpr int IDC_ABOUT_VERSION = 1188;
inline constexpr int IDC_ABOUT_WEB_SITE = 1215;
inline constexpr int IDC_ABOUT_EMAIL = 1218;

// Sets a text colour, a background colour and a font into a painter, each
// only when given, and always a transparent background; Restore (or the end
// of the scope) puts back exactly what was changed.
class KDCTextState {
public:
    // kDefaultColor (or a null font) leaves that part as it is.
    KDCTextState(QPainter& painter, COLORREF text_color, COLORREF back_color, const QFont* font);
    ~KDCTextState();
    KDCTextState(const KDCTextState&) = delete;
    KDCTextState& operator=(const KDCTextState&) = delete;

    void Restore();

private:
    QPainter* m_painter;
    std::optional<QPen> m_old_pen;
    std::optional<QBrush> m_old_background;
    std::optional<QFont> m_old_font;
    Qt::BGMode m_old_mode;
    bool m_restored = false;
};

// A frameless picture on top of every window, centred on the screen, with an
// optional line of text over its bottom. Pressing the mouse anywhere on it
// drags it. It never covers a question or a way out: it closes at once when
// a window that asks or offers a button (a message box, the login dialog, a
// wait's Cancel panel, a menu) is shown.
class CSplashWnd : public QWidget {
public:
    // How long the start-up splash stays at least (500 ms before loading
    // and 1000 after).
    static constexpr COLORREF kTextColor = 0x00D7FF;
    static constexpr int kTextLeft = 10;
    // The text's top, above the picture's bottom edge.
    static constexpr int kTextRise = 20;

    // `text` may be empty: then only the picture shows.
    CSplashWnd(int bitmap_id, const CString& text);
    ~CSplashWnd() override;

    // Loads the picture, makes the window and shows it centred; false (and
    // no window shown) when the picture is not among the resources.
    bool Create();
    // Closes and deletes the window once it has been on the screen for
    // `ms` milliseconds, at once when it has already; the caller does not
    // wait.
    void CloseWhenShownFor(int ms);
    // Hides the window at once and deletes it from the event loop.
    void Dismiss();
    const QImage& GetPicture() const {
        return m_picture;
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_bitmap_id;
    CString m_text;
    QImage m_picture;
    // Where the mouse took hold of the window while the platform cannot move
    // it itself; empty when not dragging that way.
    std::optional<QPoint> m_drag_offset;
    QElapsedTimer m_shown;
};

inline constexpr int kSplashShownMs = 1500;

// The About box: the picture, the version, the web site and support address
// as links, and the legal notice.
class CAboutDlg : public QDialog {
public:
    static constexpr char16_t kWebSite[] = u"https://tarvon.example/";
    static constexpr char16_t kSupportAddress[] = u"mailto:support@tarvon.example";

    CAboutDlg(const CString& version, QWidget* parent);

    CHyperLink* GetWebSiteLink() const {
        return m_web_site;
    }
    CHyperLink* GetEmailLink() const {
        return m_email;
    }

private:
    CHyperLink* m_web_site = nullptr;
    CHyperLink* m_email = nullptr;
};
