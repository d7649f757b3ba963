/*
 * Turns spreadsheet XML style elements into a compact cell format and lays such formats over one
 * another. Alignment, borders, wrapping and editor kind are packed into one flags word and the
 * number display into another, so most setters clear a bit field and then write it. Style loading
 * walks the child elements and hands each to a helper, with number pictures going through a parser
 * that tells named, keyword, date and numeric forms apart. Fonts and icon names are interned
 * first, which lets equality and ordering compare plain pointers. Merging relies on default values
 * meaning "not set".
 */
#include "grid/format/cell_format.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>

#include "foundation/colors.h"
#include "foundation/shared_string_pool.h"
#include "foundation/theme_colors.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// Each section of a spreadsheet number-format text is read up to this length.
constexpr std::size_t kMaxSectionLength = 63;
constexpr int kDefaultFontPoints = 10;

// Orders fonts by all five fields listed, so descriptions that agree in them share one pool entry.
// Both tuples must list the fields in the same order, or the set's ordering breaks.
struct FontLess {
    bool operator()(const SFontDescription& a, const SFontDescription& b) const {
        return std::make_tuple(a.points, a.face.View(), a.weight, a.italic, a.char_set) <
               std::make_tuple(b.points, b.face.View(), b.weight, b.italic, b.char_set);
    }
};

// Font descriptions are few (one per distinct style font), so one set under
// one lock serves every thread; its nodes never move.
class FontPool {
public:
    // insert() yields the existing node when an equal description is already held, so equal fonts
    // get the same address. Nothing is ever erased, so a handle stays valid as long as the pool.
    HCELLFONT Intern(const SFontDescription& font) {
        std::lock_guard<std::mutex> lock(m_lock);
        return &*m_fonts.insert(font).first;
    }

private:
    // Guards m_fonts; the address taken in Intern is read while it is still held.
    std::mutex m_lock;
    std::set<SFontDescription, FontLess> m_fonts;
};

FontPool& GetFontPool() {
    // Built on the first call, which the language makes safe when several threads arrive together.
    static FontPool pool;
    return pool;
}

unsigned BorderShift(ECellBorder edge) {
    switch (edge) {
    case ECellBorder::Left:
        return kCellBorderLeftShift;
    case ECellBorder::Right:
        return kCellBorderRightShift;
    case ECellBorder::Top:
        return kCellBorderTopShift;
    case ECellBorder::Bottom:
        // Bottom leaves the switch for the shared return below, so every path returns a value.
        break;
    }
    return kCellBorderBottomShift;
}

constexpr ECellBorder kEdges[] = {ECellBorder::Left, ECellBorder::Right, ECellBorder::Top, ECellBorder::Bottom};

// The attribute's value, or null when the element lacks it.
const char16_t* AttributeText(SXMLNodeRef element, const char16_t* name) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    return attribute.IsNull() ? nullptr : attribute.GetValue();
}

bool Contains(std::u16string_view text, char16_t ch) {
    return text.find(ch) != std::u16string_view::npos;
}

// Adds to the borders the format already has: an edge the element doesn't mention keeps its weight
// and colour.
void LoadBorders(SCellFormat& format, SXMLNodeRef borders) {
    for (SXMLNodeRef border = borders.FirstChild(); !border.IsNull(); border = border.NextSibling()) {
        if (!border.GetNode().payload.NameEquals(u"Border")) {
            continue;
        }
        const char16_t* position = AttributeText(border, u"ss:Position");
        if (!position) {
            continue;
        }
        ECellBorder edge;
        // Only the first letter is compared. A position starting with another letter, such as a
        // diagonal, reaches the default, whose continue moves the loop on to the next border.
        switch (position[0]) {
        case u'B':
            edge = ECellBorder::Bottom;
            break;
        case u'L':
            edge = ECellBorder::Left;
            break;
        case u'R':
            edge = ECellBorder::Right;
            break;
        case u'T':
            edge = ECellBorder::Top;
            break;
        default:
            continue;
        }
        const char16_t* color_text = AttributeText(border, u"ss:Color");
        // A border without a colour is drawn black, since 0 is black as a COLORREF.
        const COLORREF color = color_text ? ParseColor(color_text) : 0;
        const char16_t* line_style = AttributeText(border, u"ss:LineStyle");
        // The line style gives the starting weight, 1 for Continuous and 0 otherwise, and the
        // numeric attribute read next can replace it. A weight that ends as 0 counts as no border
        // when formats are merged.
        int weight = line_style && std::u16string_view(line_style) == u"Continuous" ? 1 : 0;
        border.FindAttributeInt(u"ss:Weight", weight);
        format.SetBorder(edge, weight, color);
    }
}

// A missing attribute leaves both the alignment and its "set" bit alone, so a later Merge can tell
// "left" written out from nothing said. Letters not listed fall back to left or top.
void LoadAlignment(SCellFormat& format, SXMLNodeRef alignment) {
    if (const char16_t* horizontal = AttributeText(alignment, u"ss:Horizontal")) {
        switch (horizontal[0]) {
        case u'C':
            format.SetHorzAlign(kCellAlignCenter);
            break;
        case u'R':
            format.SetHorzAlign(kCellAlignRight);
            break;
        default:
            format.SetHorzAlign(kCellAlignLeft);
            break;
        }
    }
    if (const char16_t* vertical = AttributeText(alignment, u"ss:Vertical")) {
        switch (vertical[0]) {
        case u'B':
            format.SetVertAlign(kCellAlignBottom);
            break;
        case u'C':
            format.SetVertAlign(kCellAlignVCenter);
            break;
        default:
            format.SetVertAlign(kCellAlignTop);
            break;
        }
    }
    const char16_t* wrap = AttributeText(alignment, u"ss:WrapText");
    // Wrapping is only switched on here; a value other than "1" leaves the flag as it was.
    if (wrap && std::u16string_view(wrap) == u"1") {
        format.flags |= kCellWrap;
    }
}

// Size, bold and italic count only together with a font name, because they are stored as one
// interned description. The colour is kept outside it and is read even when no name is given.
void LoadFont(SCellFormat& format, SXMLNodeRef font) {
    if (const char16_t* face = AttributeText(font, u"ss:FontName")) {
        SFontDescription description;
        description.face.Assign(face);
        description.face.Trim();
        int points = 0;
        font.FindAttributeInt(u"ss:Size", points);
        // A size the font machinery cannot take falls back to the default
        // rather than reaching it.
        description.points = points > 0 && points <= kMaxFontPoints ? points : kDefaultFontPoints;
        int bold = 0;
        font.FindAttributeInt(u"ss:Bold", bold);
        description.weight = bold == 1 ? FW_BOLD : FW_NORMAL;
        int italic = 0;
        font.FindAttributeInt(u"ss:Italic", italic);
        description.italic = italic != 0;
        // A name that is blank after trimming keeps the font the format had before.
        if (!description.face.IsEmpty()) {
            format.font = InternCellFont(description);
        }
    }
    if (const char16_t* color = AttributeText(font, u"ss:Color")) {
        format.text_color = ParseColor(color);
    }
}

// The colour a negative-number section names with "[Red]" and the like, by
// the letter after the bracket; kDefaultColor for any other letter.
COLORREF SectionColor(char16_t letter) {
    switch (ToUpperChar(letter)) {
    case u'B':
        return RGB(0, 0, 255);
    case u'C':
        return RGB(0, 255, 255);
    case u'G':
        return RGB(0, 128, 0);
    case u'M':
        return RGB(255, 0, 255);
    case u'R':
        return RGB(255, 0, 0);
    case u'W':
        return RGB(255, 255, 255);
    case u'Y':
        return RGB(255, 255, 0);
    default:
        return kDefaultColor;
    }
}

// The field holds the number of decimals plus one, and 0 means that no count was given: two
// decimals are stored as 3. The clamp bounds the value before it is shifted, as the shifted result
// is not masked.
void SetDecimalsField(DWORD& word, int field) {
    const DWORD clipped = static_cast<DWORD>(std::clamp(field, 0, 15));
    word = (word & ~kNumberDecimalsMask) | (clipped << kNumberDecimalsShift);
}

// Reads the ';'-separated sections of a numeric picture: positive numbers,
// negative numbers, zero.
void ParseNumberSections(SCellFormat& format, std::u16string_view rest) {
    // Sections not present stay empty views, and text after a third ';' is ignored.
    // "0.00;(0.00);-" gives "0.00", "(0.00)" and "-".
    std::u16string_view sections[3];
    int section_count = 0;
    while (section_count < 3) {
        const std::size_t end = rest.find(u';');
        // When no ';' is left, end is npos and the minimum is the length limit, which substr cuts
        // to the text there is. A section that is too long is shortened here, yet the full length
        // is skipped below, so the next section still starts in the right place.
        sections[section_count++] = rest.substr(0, std::min(end, kMaxSectionLength));
        if (end == std::u16string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    DWORD& word = format.number_format;

    // An empty positive section leaves grouping, decimals and percent as they were.
    if (const std::u16string_view positive = sections[0]; !positive.empty()) {
        const std::size_t comma = positive.find(u',');
        // Only the first comma is looked at. "#,##0" groups because a '#' follows it; "0," and
        // "0,," do not, since the comma is last or followed by another comma.
        const bool group =
            comma != std::u16string_view::npos && comma + 1 < positive.size() && positive[comma + 1] != u',';
        word = group ? (word | kNumberGroupThousands) : (word & ~kNumberGroupThousands);
        // Worked values of the field: "#" gives 0, "0" gives 1, and "#,##0.00" restarts at 1 at
        // the point and counts two placeholders to reach 3, that is two decimals.
        int field = Contains(positive, u'0') ? 1 : 0;
        if (const std::size_t point = positive.find(u'.'); point != std::u16string_view::npos) {
            field = 1;
            for (std::size_t index = point + 1;
                 index < positive.size() && (positive[index] == u'0' || positive[index] == u'#'); ++index) {
                ++field;
            }
        }
        SetDecimalsField(word, field);
        if (Contains(positive, u'%')) {
            word |= kNumberPercent;
        }
    }

    if (const std::u16string_view negative = sections[1]; !negative.empty()) {
        format.negative_color = kDefaultColor;
        if (const std::size_t bracket = negative.find(u'['); bracket + 1 < negative.size()) {
            format.negative_color = SectionColor(negative[bracket + 1]);
        }
        // A non-empty negative section decides the parentheses either way, so it can also switch
        // off a setting from before.
        word = Contains(negative, u'(') ? (word | kNumberNegativeParens) : (word & ~kNumberNegativeParens);
    }

    if (section_count < 3) {
        return; // no zero section: the zero display stays as it is
    }
    const std::u16string_view zero = sections[2];
    // A third section that is present but empty, as in "0;0;", still clears both flags, so zero is
    // then shown like other numbers. When a section has both a dash and a space, the dash wins.
    word &= ~(kNumberZeroDash | kNumberZeroEmpty);
    if (Contains(zero, u'-')) {
        word |= kNumberZeroDash;
    } else if (Contains(zero, u' ')) {
        word |= kNumberZeroEmpty;
    }
}

// True for a picture of digit placeholders ("0.00", "#,##0") rather than a
// date code.
bool IsNumericPicture(std::u16string_view text) {
    return Contains(text, u'0') || Contains(text, u'#');
}

} // namespace

// Equal descriptions give the same handle, which Merge copies and the comparisons rely on. The
// pool keeps ownership, so callers must not free it.
HCELLFONT InternCellFont(const SFontDescription& font) {
    return GetFontPool().Intern(font);
}

// A null or empty name means no icon and gives a null handle, which Merge reads as "not set".
HCELLICON InternCellIcon(const char16_t* name) {
    if (!name || name[0] == u'\0') {
        return nullptr;
    }
    return InternString(name);
}

// Values set in `other` win, and its defaults leave this format's value in place. An overlay
// therefore can't put a colour, font, icon, border or editor back to its default.
void SCellFormat::Merge(const SCellFormat& other) {
    if (other.text_color != kDefaultColor) {
        text_color = other.text_color;
    }
    if (other.back_color != kDefaultColor) {
        back_color = other.back_color;
    }
    if (other.font) {
        font = other.font;
    }
    for (const ECellBorder edge : kEdges) {
        // Weight and colour are taken together, so a colour on an edge of weight 0 is not carried
        // over.
        if (const int weight = other.GetBorderWeight(edge); weight != 0) {
            SetBorder(edge, weight, other.GetBorderColor(edge));
        }
    }
    if (other.flags & kCellVertAlignSet) {
        SetVertAlign(other.GetVertAlign());
    }
    if (other.flags & kCellHorzAlignSet) {
        SetHorzAlign(other.GetHorzAlign());
    }
    if (other.negative_color != kDefaultColor) {
        negative_color = other.negative_color;
    }
    // The word is replaced whole: decimals, grouping and date kind of the two formats are not
    // mixed.
    if (other.number_format != 0) {
        number_format = other.number_format;
    }
    if (other.icon) {
        icon = other.icon;
    }
    if (other.GetEditor() != ECellEditor::None) {
        SetEditor(other.GetEditor());
    }
    // These flags have no bit or default that says "not set", so they are copied even when clear:
    // merging a format without wrapping turns wrapping off.
    constexpr DWORD kAlwaysTaken = kCellWrap | kCellUnprotected | kCellEllipsis;
    flags = (flags & ~kAlwaysTaken) | (other.flags & kAlwaysTaken);
}

// Applies the style on top of what the format holds, child by child in document order. Missing
// elements change nothing, and a null style is a no-op.
void SCellFormat::LoadExcelStyle(SXMLNodeRef style) {
    if (style.IsNull()) {
        return;
    }
    for (SXMLNodeRef child = style.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        const SXMLNode& node = child.GetNode().payload;
        if (node.NameEquals(u"Borders")) {
            LoadBorders(*this, child);
        } else if (node.NameEquals(u"Interior")) {
            if (const char16_t* color = AttributeText(child, u"ss:Color")) {
                back_color = ParseColor(color);
            }
        } else if (node.NameEquals(u"Alignment")) {
            LoadAlignment(*this, child);
        } else if (node.NameEquals(u"Font")) {
            LoadFont(*this, child);
        } else if (node.NameEquals(u"NumberFormat")) {
            // The text is null when the attribute is missing; ParseNumberFormat then returns
            // without a change.
            ParseNumberFormat(AttributeText(child, u"ss:Format"));
        } else if (node.NameEquals(u"Protection")) {
            // Starting at 1 makes a cell count as protected unless the attribute is found and is
            // 0.
            int protect = 1;
            if (child.FindAttributeInt(u"ss:Protected", protect) && protect == 0) {
                flags |= kCellUnprotected;
            }
        } else if (node.NameEquals(u"Icon")) {
            if (const char16_t* name = AttributeText(child, u"ss:Name")) {
                icon = InternCellIcon(name);
            }
        }
    }
}

// Tries the forms in a fixed order: a leading format name, the keywords, a date code, and last the
// numeric sections. The keywords must come before the date lookup, because they hold no '0' or '#'
// and would otherwise be taken for dates.
void SCellFormat::ParseNumberFormat(const char16_t* text) {
    if (!text) {
        return;
    }
    std::u16string_view rest(text);
    bool named = false;
    // The table ends at a null name and the first matching prefix wins, so a name that begins with
    // another entry's name has to stand before that entry. The match is case-sensitive, unlike the
    // keywords.
    for (const SNamedNumberFormat* entry = GetNumberFormatNames(); entry->name; ++entry) {
        const std::u16string_view name(entry->name);
        if (rest.starts_with(name)) {
            SetNamedNumberFormat(entry->code);
            // What follows the name is still parsed, so a name can carry its own numeric sections.
            rest.remove_prefix(name.size());
            named = true;
            break;
        }
    }

    if (EqualsNoCaseView(rest, u"Percent")) {
        // 3 is two decimals in the field's plus-one form.
        SetDecimalsField(number_format, 3);
        number_format |= kNumberPercent;
        return;
    }
    if (EqualsNoCaseView(rest, u"Standard")) {
        SetDecimalsField(number_format, 3);
        number_format |= kNumberGroupThousands;
        return;
    }
    if (EqualsNoCaseView(rest, u"Fixed")) {
        SetDecimalsField(number_format, 3);
        return;
    }

    if (!named) {
        // A picture such as "0.00" is no date code; reading it as one would
        // show numbers under the default date format and lose their decimals.
        const int date_index = FindDateFormatByCode(text);
        // The default row also stands for "not found", so it is accepted as a date only when the
        // text has no digit placeholder. Any other row is a date even if the text contains a '0'.
        if (date_index != kDefaultFormatRow || !IsNumericPicture(rest)) {
            number_format = (number_format & ~(kNumberNamed | kNumberCodeMask)) | kNumberDate |
                            (static_cast<DWORD>(date_index) << kNumberCodeShift);
            return;
        }
    }
    ParseNumberSections(*this, rest);
}

// Replaces the old alignment and raises the "set" bit, also for left, so that Merge passes the
// choice on.
void SCellFormat::SetHorzAlign(DWORD align) {
    flags = (flags & ~kCellHorzAlignMask) | (align & kCellHorzAlignMask) | kCellHorzAlignSet;
}

void SCellFormat::SetVertAlign(DWORD align) {
    flags = (flags & ~kCellVertAlignMask) | (align & kCellVertAlignMask) | kCellVertAlignSet;
}

int SCellFormat::GetBorderWeight(ECellBorder edge) const {
    return static_cast<int>((flags >> BorderShift(edge)) & kCellBorderWeightMask);
}

COLORREF SCellFormat::GetBorderColor(ECellBorder edge) const {
    switch (edge) {
    case ECellBorder::Left:
        return border_left;
    case ECellBorder::Right:
        return border_right;
    case ECellBorder::Top:
        return border_top;
    case ECellBorder::Bottom:
        break;
    }
    return border_bottom;
}

// The weight is masked before it is shifted, so a value too large for its field loses its high
// bits instead of changing a neighbouring edge or flag.
void SCellFormat::SetBorder(ECellBorder edge, int weight, COLORREF color) {
    const unsigned shift = BorderShift(edge);
    flags =
        (flags & ~(kCellBorderWeightMask << shift)) | ((static_cast<DWORD>(weight) & kCellBorderWeightMask) << shift);
    switch (edge) {
    case ECellBorder::Left:
        border_left = color;
        break;
    case ECellBorder::Right:
        border_right = color;
        break;
    case ECellBorder::Top:
        border_top = color;
        break;
    case ECellBorder::Bottom:
        border_bottom = color;
        break;
    }
}

void SCellFormat::SetEditor(ECellEditor editor) {
    flags = (flags & ~kCellEditorMask) | ((static_cast<DWORD>(editor) << kCellEditorShift) & kCellEditorMask);
}

void SCellFormat::SetDecimals(int decimals) {
    // Uses the plus-one form: 2 is stored as 3, 0 as 1, and a negative count as 0, which withdraws
    // the setting.
    SetDecimalsField(number_format, decimals < 0 ? 0 : std::min(decimals, kMaxFormatDecimals) + 1);
}

void SCellFormat::SetDateTimeFormat(int date_index, int time_index, unsigned date_time_flags) {
    // All the fields written below must be cleared first, since they are then ORed in and old
    // index bits would mix with the new ones.
    number_format &= ~(kNumberNamed | kNumberCodeMask | kNumberTimeMask | kNumberDateTimeFlagsMask);
    number_format |= kNumberDateTime | ((static_cast<DWORD>(date_index) << kNumberCodeShift) & kNumberCodeMask) |
                     ((static_cast<DWORD>(time_index) << kNumberTimeShift) & kNumberTimeMask) |
                     ((static_cast<DWORD>(date_time_flags) << kNumberDateTimeFlagsShift) & kNumberDateTimeFlagsMask);
}

void SCellFormat::SetNamedNumberFormat(int code) {
    // Clearing the date kinds along with the code keeps an index of a date format from being read
    // as a named one, as both use the same code field.
    number_format &= ~(kNumberDateKinds | kNumberCodeMask);
    number_format |= kNumberNamed | ((static_cast<DWORD>(code) << kNumberCodeShift) & kNumberCodeMask);
}

namespace {
// Shared by both comparisons so that they agree. A value field added to the format must be added
// here too, or formats that differ only in it would compare as equal.
auto FieldsOf(const SCellFormat& format) {
    return std::make_tuple(format.flags, format.number_format, format.text_color, format.back_color, format.border_left,
                           format.border_right, format.border_top, format.border_bottom, format.negative_color);
}
} // namespace

bool operator==(const SCellFormat& a, const SCellFormat& b) {
    return FieldsOf(a) == FieldsOf(b) && a.font == b.font && a.icon == b.icon;
}

// Gives a strict order that agrees with ==, fit for sorted containers. Formats that differ only in
// font or icon are ordered by address, so their order can change from run to run and should not be
// stored or shown.
bool operator<(const SCellFormat& a, const SCellFormat& b) {
    if (FieldsOf(a) != FieldsOf(b)) {
        return FieldsOf(a) < FieldsOf(b);
    }
    // Fonts and icons are pooled, so their addresses identify them; std::less
    // orders unrelated pointers totally.
    if (a.font != b.font) {
        return std::less<HCELLFONT>()(a.font, b.font);
    }
    return std::less<HCELLICON>()(a.icon, b.icon);
}

// Theme row of the NULL mark's text colour (ColorKeyword).
constexpr int kThemeRowNullText = 10;

// Besides returning the text, this overwrites the text colour in the caller's format, so pass a
// copy when the cell's own colour is still needed.
const char16_t* NullCellText(SCellFormat& format) {
    format.text_color = ThemeColorByIndex(kThemeRowNullText);
    return u"NULL";
}
