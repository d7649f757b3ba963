#pragma once
// The program names fonts by the Windows faces its settings and dialogs were
// written for; here each becomes a family that is installed on Linux with
// the same metrics class: Tahoma → DejaVu Sans, Courier New → DejaVu Sans
// Mono, Arial and MS Sans Serif → Liberation Sans.

#include <QFont>
#include <QString>

#include "platform/core/c_string.h"

// The family to ask Qt for. Face names match without regard to case; any
// other face is returned as given, so fonts the user picked from the
// system keep their names.
QString SubstituteFontFamily(const QString& face_name);
QString SubstituteFontFamily(const CString& face_name);

// A font of the substituted family at `point_size` points.
QFont MakeFont(const QString& face_name, int point_size, bool bold = false, bool italic = false);
