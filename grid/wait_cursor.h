#pragma once
// KWaitCursor: shows the wait cursor for the life of a scope, for the few
// explicit commands that work through every row of a result (sorting,
// grouping). The cursor is restored however the scope ends, an exception
// included. Nothing happens without a QGuiApplication (headless callers).

#include <QCursor>
#include <QGuiApplication>

class KWaitCursor {
public:
    KWaitCursor() : m_active(QGuiApplication::instance() != nullptr) {
        if (m_active) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~KWaitCursor() {
        if (m_active) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    KWaitCursor(const KWaitCursor&) = delete;
    KWaitCursor& operator=(const KWaitCursor&) = delete;

private:
    bool m_active;
};
