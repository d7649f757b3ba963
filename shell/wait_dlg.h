#pragma once
// CWaitDlg: the small modeless window that says the program is busy (while a
// session's windows open): no caption, a thin border, one centred sunken
// text that fills it, centred on its owner.

#include <QDialog>

#include "platform/core/c_string.h"

class QLabel;

// The text's control id.
inline constexpr int kWaitTextId = 1243;

class CWaitDlg : public QDialog {
public:
    explicit CWaitDlg(QWidget* owner);

    void SetText(const CString& text);
    CString GetText() const;
    // Shows the window centred on its owner and paints it at once: what
    // follows keeps the event loop busy.
    void ShowNow();

private:
    QLabel* m_text = nullptr;
};
