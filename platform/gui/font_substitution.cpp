/*
 * Looks a face name up in a small fixed table and returns the family to request from Qt. The
 * CString overload and MakeFont both go through the QString lookup, so they substitute alike.
 */
#include "platform/gui/font_substitution.h"

#include "platform/gui/qt_text.h"

namespace {

struct SFontSubstitute {
    const char* face;
    const char* family;
};

// Windows face             Linux family
const SFontSubstitute kSubstitutes[] = {
    {"Tahoma", "DejaVu Sans"},       {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"}, // the editor font's default face
    {"Arial", "Liberation Sans"},    {"MS Sans Serif", "Liberation Sans"},
};

} // namespace

QString SubstituteFontFamily(const QString& face_name) {
    const QString face = face_name.trimmed();
    for (const auto& substitute : kSubstitutes) {
        if (face.compare(QLatin1String(substitute.face), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(substitute.family);
        }
    }
    // Trimming serves the comparison only, so an unmatched name goes back with its spaces.
    return face_name;
}

QString SubstituteFontFamily(const CString& face_name) {
    return SubstituteFontFamily(ToQString(face_name));
}

QFont MakeFont(const QString& face_name, int point_size, bool bold, bool italic) {
    QFont font(SubstituteFontFamily(face_name));
    // Qt rejects point sizes of zero or less, so these keep the default size.
    if (point_size > 0) {
        font.setPointSize(point_size);
    }
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}
