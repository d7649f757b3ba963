#pragma once
// SCellFormat: the display format of one cell, shared by the grid window, the
// result sets, the data views, the report grid, the spreadsheet model and the
// exporters. It is a small value record: copied, reset and overlaid (Merge)
// freely. It never owns the font or icon it names; both are pooled for the
// life of the process, so a format can be copied as plain memory.
//
// Qt-free: the font is a pooled SFontDescription (point size, face, weight),
// which the GUI font cache turns into a real font when the cell is drawn, and
// the icon is the pooled name of an icon resource or toolbar image spec.

#include <cstdint>
#include <type_traits>

#include "foundation/option_font.h"
#include "foundation/xml_parser.h"
#include "platform/core/win_types.h"

// ---- The flag word (SCellFormat::flags) -------------------------------------

inline constexpr DWORD kCellVertAlignSet = 0x1; // the vertical alignment bits are valid
inline constexpr DWORD kCellHorzAlignSet = 0x2; // the horizontal alignment bits are valid
// Horizontal alignment, valued as the platform's text-drawing flags.
inline constexpr DWORD kCellHorzAlignMask = 0xC;
inline constexpr DWORD kCellAlignLeft = 0x0;
inline constexpr DWORD kCellAlignCenter = 0x4;
inline constexpr DWORD kCellAlignRight = 0x8;
// Vertical alignment: the text-drawing flag shifted left by 4.
inline constexpr DWORD kCellVertAlignMask = 0xF0;
inline constexpr DWORD kCellAlignTop = 0x00;
inline constexpr DWORD kCellAlignVCenter = 0x40;
inline constexpr DWORD kCellAlignBottom = 0x80;
// Border weights 0-3, two bits per edge.
inline constexpr unsigned kCellBorderLeftShift = 8;
inline constexpr unsigned kCellBorderRightShift = 10;
inline constexpr unsigned kCellBorderTopShift = 12;
inline constexpr unsigned kCellBorderBottomShift = 14;
inline constexpr DWORD kCellBorderWeightMask = 0x3; // of one edge, before shifting
inline constexpr DWORD kCellBordersMask = 0xFF00;
inline constexpr DWORD kCellUnprotected = 0x10000;
inline constexpr DWORD kCellWrap = 0x20000;     // word breaks over several lines
inline constexpr DWORD kCellEllipsis = 0x40000; // one line, cut with an ellipsis
// In a column header: the column is an ascending or descending sort key.
inline constexpr DWORD kCellSortAscending = 0x80000;
inline constexpr DWORD kCellSortDescending = 0x100000;
// In-cell editor kind (ECellEditor) in bits 21-23.
inline constexpr unsigned kCellEditorShift = 21;
inline constexpr DWORD kCellEditorMask = 0xE00000;
// Row shading chosen by the grid: 0 by parity, 1 even shade, 2 or 3 odd shade.
inline constexpr unsigned kCellShadingShift = 24;
inline constexpr DWORD kCellShadingMask = 0x3000000;

enum class ECellEditor : unsigned {
    None = 0,
    DropDown = 1, // a combo button 16 pixels wide at the right edge
    CheckBox = 2, // checked unless the text is empty, "0", "F" or "f"
    Button = 3,   // a push button covering the cell
};

enum class ECellBorder : unsigned { Left, Right, Top, Bottom };

// ---- The number format word (SCellFormat::number_format) ---------------------
// The low byte is also the flags argument of FormatDoubleText (value_format.h).

inline constexpr DWORD kNumberGroupThousands = 0x1;
inline constexpr DWORD kNumberNegativeParens = 0x2;
inline constexpr DWORD kNumberPercent = 0x4;        // value x 100 followed by "%"
inline constexpr DWORD kNumberZeroDash = 0x8;       // zero shown as "  -  "
inline constexpr DWORD kNumberZeroEmpty = 0x10;     // zero shown as empty text
inline constexpr DWORD kNumberTrimZeros = 0x20;     // trailing fractional zeros removed
inline constexpr DWORD kNumberDecimalDot = 0x40;    // '.' as decimal point whatever the separators
inline constexpr unsigned kNumberDecimalsShift = 8; // decimals + 1 in bits 8-11; 0 = shortest form
inline constexpr DWORD kNumberDecimalsMask = 0xF00;
inline constexpr DWORD kNumberNullMark = 0x1000; // set on the copy handed out for a NULL cell
inline constexpr DWORD kNumberNamed = 0x2000;    // named number format, its code in bits 16-23
inline constexpr DWORD kNumberDate = 0x4000;     // date format, its index in bits 16-23
inline constexpr DWORD kNumberDateTime = 0x8000; // date and time: time index in bits 24-27
inline constexpr DWORD kNumberDateKinds = kNumberDate | kNumberDateTime;
inline constexpr unsigned kNumberCodeShift = 16; // named code or date index
inline constexpr DWORD kNumberCodeMask = 0xFF0000;
inline constexpr unsigned kNumberTimeShift = 24;
inline constexpr DWORD kNumberTimeMask = 0xF000000;
inline constexpr unsigned kNumberDateTimeFlagsShift = 28; // flags of AppendDateTime (4 = omit midnight)
inline constexpr DWORD kNumberDateTimeFlagsMask = 0xF0000000;

// Most decimals the number word can carry (bits 8-11 hold decimals + 1).
inline constexpr int kMaxFormatDecimals = 14;

// A format's font: a pooled description that lives until the process ends.
using HCELLFONT = const SFontDescription*;
// A format's icon: the pooled name of an icon resource or image spec.
using HCELLICON = const char16_t*;

// The pooled copy of a font description: equal descriptions give the same
// pointer, valid until the process ends. Thread-safe.
HCELLFONT InternCellFont(const SFontDescription& font);
// The pooled copy of an icon name; null for a null or empty name.
HCELLICON InternCellIcon(const char16_t* name);

struct SCellFormat {
    DWORD flags = 0;
    DWORD number_format = 0;
    COLORREF text_color = kDefaultColor; // kDefaultColor = the grid's text colour
    COLORREF back_color = kDefaultColor; // kDefaultColor = the grid's background (row shading)
    COLORREF border_left = 0;
    COLORREF border_right = 0;
    COLORREF border_top = 0;
    COLORREF border_bottom = 0;
    HCELLFONT font = nullptr;                // null = the grid's font
    HCELLICON icon = nullptr;                // null = none
    COLORREF negative_color = kDefaultColor; // text colour of a number below zero; kDefaultColor = none

    // All defaults: no flags, number word 0, default colours, black borders.
    void Reset() {
        *this = SCellFormat();
    }

    // Overlays what `other` sets: colours that are not kDefaultColor, the
    // font and icon when not null, each edge whose weight is non-zero (weight
    // and colour), the alignments it gives, the number word when non-zero, the
    // editor kind when non-zero; wrap, ellipsis and protection are always
    // taken from it (an overlay without wrap turns wrap off).
    void Merge(const SCellFormat& other);

    // Fills the format from the children of one spreadsheet `Style` element
    // (Borders, Interior, Alignment, Font, NumberFormat, Protection, Icon, in
    // document order; other children are ignored). Only the parts present
    // change the format; a border without a colour gets colour 0, a font
    // without a usable size 10 points. A null handle changes nothing.
    void LoadExcelStyle(SXMLNodeRef style);

    // Sets the number word from a spreadsheet number-format text: a named
    // number format as prefix (optionally followed by ";"-separated sections
    // for positive, negative and zero numbers), "Percent", "Standard",
    // "Fixed", a numeric picture such as "#,##0.00", or a date code of the
    // date format table (an unknown code gives the "Default" date). A null
    // text changes nothing.
    void ParseNumberFormat(const char16_t* text);

    // Accessors of the packed words.
    DWORD GetHorzAlign() const {
        return flags & kCellHorzAlignMask;
    }
    DWORD GetVertAlign() const {
        return flags & kCellVertAlignMask;
    }
    // Sets the alignment bits and marks them as given.
    void SetHorzAlign(DWORD align);
    void SetVertAlign(DWORD align);
    int GetBorderWeight(ECellBorder edge) const;
    // Weight 0-3 (clipped to two bits) and the edge's colour.
    void SetBorder(ECellBorder edge, int weight, COLORREF color);
    COLORREF GetBorderColor(ECellBorder edge) const;
    ECellEditor GetEditor() const {
        return static_cast<ECellEditor>((flags & kCellEditorMask) >> kCellEditorShift);
    }
    void SetEditor(ECellEditor editor);

    // Decimals of the number word: -1 for the shortest form.
    int GetDecimals() const {
        return static_cast<int>((number_format & kNumberDecimalsMask) >> kNumberDecimalsShift) - 1;
    }
    // -1 (or below) for the shortest form; above kMaxFormatDecimals is clipped.
    void SetDecimals(int decimals);
    bool IsNullCell() const {
        return (number_format & kNumberNullMark) != 0;
    }
    void SetNullMark(bool null_cell) {
        number_format = null_cell ? (number_format | kNumberNullMark) : (number_format & ~kNumberNullMark);
    }
    bool IsDateTimeFormat() const {
        return (number_format & kNumberDateKinds) != 0;
    }
    // The named number code or the date index (bits 16-23).
    int GetFormatCode() const {
        return static_cast<int>((number_format & kNumberCodeMask) >> kNumberCodeShift);
    }
    int GetTimeIndex() const {
        return static_cast<int>((number_format & kNumberTimeMask) >> kNumberTimeShift);
    }
    unsigned GetDateTimeFlags() const {
        return (number_format & kNumberDateTimeFlagsMask) >> kNumberDateTimeFlagsShift;
    }
    // A date-time format: date index (0-255), time index (0-15) and the flags
    // of AppendDateTime (0-15); sets kNumberDateTime, clears kNumberNamed.
    // With time index 0 only the date is shown. The other number bits stay.
    void SetDateTimeFormat(int date_index, int time_index, unsigned date_time_flags);
    // A named number format (code 0-8 of the named number table); sets
    // kNumberNamed and clears the date kinds.
    void SetNamedNumberFormat(int code);

    // A total order over every field (the order of SCellFormatSet): two
    // formats are equal exactly when every field is equal.
    friend bool operator==(const SCellFormat& a, const SCellFormat& b);
    friend bool operator<(const SCellFormat& a, const SCellFormat& b);
};

static_assert(std::is_trivially_copyable_v<SCellFormat>, "formats are copied as plain values");

// How every grid shows a NULL cell: the text returned, in the theme's NULL
// colour, which it sets in `format`.
const char16_t* NullCellText(SCellFormat& format);
