/*
 * Shows a small frameless window with one label while the caller is too busy to run the event
 * loop. The caller sets the text, then calls ShowNow, which places and paints the window before it
 * returns.
 */
#include "shell/wait_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/gui/qt_text.h"

namespace {

// 108 by 32 dialog units of the dialog font.
constexpr int kWidthPixels = 162;
// With base units of 6 by 13 pixels, 108 * 6 / 4 = 162 and 32 * 13 / 8 = 52.
constexpr int kHeightPixels = 52;

} // namespace

CWaitDlg::CWaitDlg(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("CWaitDlg"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("control%1").arg(kWaitTextId));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(m_text);
    setFixedSize(kWidthPixels, kHeightPixels);
}

void CWaitDlg::SetText(const CString& text) {
    // Language texts break lines with CR LF; a label breaks at LF alone.
    CString shown = text;
    shown.Replace(u"\r\n", u"\n");
    m_text->setText(ToQString(shown));
}

// Text set with CR LF comes back with LF alone.
CString CWaitDlg::GetText() const {
    return FromQString(m_text->text());
}

void CWaitDlg::ShowNow() {
    if (const QWidget* owner = parentWidget()) {
        const QPoint centre = owner->mapToGlobal(owner->rect().center());
        move(centre.x() - width() / 2, centre.y() - height() / 2);
    }
    show();
    raise();
    repaint();
    // User input stays queued, so a click or key cannot run other code inside this call.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
