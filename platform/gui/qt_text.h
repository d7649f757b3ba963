#pragma once
// CString and QString hold the same UTF-16 text; these copy between them.

#include <QString>

#include "platform/core/c_string.h"

QString ToQString(const CString& text);
CString FromQString(const QString& text);
