#pragma once
// Stored colours are COLORREF (0x00BBGGRR, kDefaultColor for "the default");
// they become QColors only where they are drawn.

#include <QColor>

#include "platform/core/win_types.h"

// kDefaultColor gives `default_color` (an invalid QColor unless one is
// passed). The top byte of any other value is ignored.
QColor QColorFromColorRef(COLORREF color, const QColor& default_color = QColor());
// An invalid QColor gives kDefaultColor; alpha is dropped.
COLORREF ColorRefFromQColor(const QColor& color);
// The fixed system colour of a GetSysColor index, as a QColor.
QColor QSysColor(int index);
