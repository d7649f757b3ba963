/*
 * Converts strings in both directions by handing over pointer plus length, rather than relying on
 * a terminator.
 */
#include "platform/gui/qt_text.h"

QString ToQString(const CString& text) {
    return QString(reinterpret_cast<const QChar*>(text.GetString()), text.GetLength());
}

CString FromQString(const QString& text) {
    return CString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
}
