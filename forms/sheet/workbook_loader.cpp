// KTable's loader of spreadsheet XML workbooks (the ss: dialect): styles,
// names, one worksheet's columns, rows, cells, merged blocks, formulas and
// values. Every other element and attribute is ignored.
//
// A workbook is outside input: every index, span, merge and count is checked
// against the sheet's limits before anything is made from it, so a hostile
// file ends the load with a message instead of a crash or a huge allocation.

#include "forms/sheet/spreadsheet.h"

#include <charconv>
#include <cmath>
#include <string>

#include "foundation/date_time.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"

namespace {

// Lengths in points become pixels of a 96 dots-per-inch screen.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
// The merged blocks of one workbook may cover this many cells: a form
// merges a few blocks of a few cells; a billion is an attack on memory.
constexpr int kMaxMergedCells = 65536;

// Null means the attribute is absent, so callers can tell a missing attribute from one that is
// present but empty.
const char16_t* Attribute(SXMLNodeRef element, const char16_t* name) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    return attribute.IsNull() ? nullptr : attribute.GetValue();
}

// Exact, case-sensitive comparison. Neither argument may be null, because a string_view is built
// from each, so callers test an attribute for null first.
bool SameText(const char16_t* a, const char16_t* b) {
    return std::u16string_view(a).compare(b) == 0;
}

// A missing attribute reads as 0.0, the same as an explicit zero. The width and height callers
// take a zero to mean "keep what is there".
double AttributeDouble(SXMLNodeRef element, const char16_t* name) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    return attribute.IsNull() ? 0.0 : attribute.GetNode().payload.ValueAsDouble();
}

// Rounds to the nearest pixel: 15 points become 20 pixels, and 0.3 points (0.4 pixels) become 0.
int PointsToPixels(double points, int limit) {
    // Written as a negated comparison so that NaN also ends here, along with zero and negative
    // lengths.
    if (!(points > 0)) {
        return 0;
    }
    const double pixels = std::floor(points * kPixelsPerPoint + 0.5);
    // The limit is compared while the value is still a double. Converting a double too large for
    // int would be undefined behaviour.
    return pixels >= limit ? limit : static_cast<int>(pixels);
}

// Builds the out-of-range messages, with the offending number after the text.
CString Describe(const char16_t* what, int value) {
    CString text;
    text.Format(u"%s %d", what, value);
    return text;
}

// "yyyy-mm-ddThh:mm:ss.fff" read field by field, as spreadsheets write
// DateTime data: the date part when the text is longer than 10 characters,
// the time part when longer than 19.
double ParseIsoDateTime(std::u16string_view text) {
    // Reads up to `count` digits from a fixed position and gives -1 for a non-digit. Past the end
    // of the text it stops without an error, so a missing field reads as 0. In
    // "2024-03-05T14:30:00.250" the month is at 5, the hour at 11 and the milliseconds at 20; the
    // separators between them are not looked at.
    const auto field = [&](std::size_t first, std::size_t count) {
        int value = 0;
        for (std::size_t place = first; place < first + count && place < text.size(); ++place) {
            if (text[place] < u'0' || text[place] > u'9') {
                return -1;
            }
            value = value * 10 + (text[place] - u'0');
        }
        return value;
    };
    // The zeros decide what short text means: a text under 10 characters keeps year 0 and is
    // refused below, while a bare date keeps a time of midnight.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    if (text.size() >= 10) {
        year = field(0, 4);
        month = field(5, 2);
        day = field(8, 2);
    }
    if (text.size() > 10) {
        hour = field(11, 2);
        minute = field(14, 2);
        second = field(17, 2);
    }
    if (text.size() > 19) {
        millisecond = field(20, 3);
    }
    // The -1 of an unreadable field falls outside each of these ranges, so this one test covers
    // both bad characters and bad values. It also has to come before the casts to unsigned.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59 || millisecond < 0) {
        return -1.0;
    }
    const SDateTime value =
        SDateTime::Make(static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day),
                        static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second));
    SDateTime check;
    const double ole = value.ToOleDate();
    // The day range above is the same for every month, so February 30 gets this far. Converting to
    // a serial and back catches a date that comes out on another day.
    if (ole == 0.0 || !check.FromOleDate(ole) || check.Day() != static_cast<unsigned>(day)) {
        return -1.0;
    }
    // SDateTime::Make is given whole seconds only, so the milliseconds are added as a fraction of
    // a day, which has 86,400,000 of them.
    return ole + millisecond / 86400000.0;
}

// The number at the start of the text with ',' grouping dropped and '.' as
// the point, whatever the process locale says: a workbook is written the
// same on every machine. 0 when the text starts with no number.
double ParseExcelNumber(std::u16string_view text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const char16_t ch : text) {
        if (ch == u',') {
            continue;
        }
        // A plain cast would keep the low byte and could turn a foreign character into a digit:
        // U+0131 would become '1'. The control character stops the number parser instead.
        narrow += ch > 0x7F ? '\x01' : static_cast<char>(ch);
    }
    std::size_t first = narrow.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return 0.0;
    }
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over: "+1,234.5"
    // reads as 1234.5.
    if (narrow[first] == '+') {
        ++first;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(narrow.data() + first, narrow.data() + narrow.size(), value);
    if (error == std::errc::result_out_of_range) {
        return narrow[first] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return error == std::errc() ? value : 0.0;
}

} // namespace

// Turns a Data element into a value by its ss:Type. The result starts as a null number, and that
// is what a null node, a missing type or an unhandled type returns. Bad content never fails the
// load; it only gives a null value.
KValue LoadExcelData(SXMLNodeRef data) {
    KValue value;
    value.SetFlags(kValueNull | kValueNumber);
    const char16_t* type = data.IsNull() ? nullptr : Attribute(data, u"ss:Type");
    if (type == nullptr) {
        return value;
    }
    const char16_t* text = data.GetValue();
    // Empty content still carries a type, so an empty DateTime becomes a null date rather than a
    // null number.
    if (*text == u'\0') {
        if (SameText(type, u"String")) {
            value.SetText(nullptr);
        } else if (SameText(type, u"DateTime")) {
            value.SetFlags(kValueNull | kValueDate);
        }
        return value;
    }
    // The first letter is enough to choose: DateTime, Error, String or Number. The text of an
    // Error is kept as ordinary text. Other letters, Boolean's among them, leave the null number.
    switch (type[0]) {
    case u'D': {
        // A negative result means the text was not understood, so the ISO reader gets a second
        // try. If that is negative too, the value is a null date.
        double date = ParseDateTimeText(text, EDateTextKind::Any);
        if (date < 0) {
            date = ParseIsoDateTime(text);
        }
        if (date >= 0) {
            value.SetDate(date);
        } else {
            value.SetFlags(kValueNull | kValueDate);
        }
        break;
    }
    case u'E':
    case u'S':
        value.SetText(text);
        break;
    case u'N':
        value.SetNumber(ParseExcelNumber(text));
        break;
    default:
        break;
    }
    return value;
}

// The one exit for a refused workbook: it drops what was loaded so far and always returns false,
// so callers can return its result directly. The message is stored after Clear, so nothing Clear
// resets can wipe it.
bool KTable::LoadFail(const CString& message) {
    Clear();
    m_load_error = message;
    return false;
}

// Entry point for workbook text. It refuses malformed XML and a wrong root element before
// LoadWorkbook walks the tree, and the reason for a failure is left in m_load_error.
bool KTable::LoadTemplate(std::u16string_view xml, const char16_t* sheet_name) {
    m_load_error.Empty();
    SXMLParser parser;
    if (!parser.LoadText(xml)) {
        return LoadFail(CString(u"The workbook is not well-formed XML: ") + parser.GetErrorText());
    }
    const SXMLNodeRef root = parser.GetRoot();
    if (!root.GetNode().payload.NameEquals(u"Workbook")) {
        return LoadFail(CString(u"The document is not a spreadsheet workbook: its root element is \"") +
                        root.GetName() + u"\", not \"Workbook\".");
    }
    return LoadWorkbook(sheet_name, root);
}

// Maps a style id to the shared format kept in the style table's format set. Columns store the
// returned pointer as it is, so it has to come from that set and not from a local copy. A missing,
// empty or unknown id gives null, which callers treat as "no style of its own" instead of an
// error.
const SCellFormat* KTable::InternStyle(const char16_t* id) {
    if (id == nullptr || *id == u'\0') {
        return nullptr;
    }
    const SCellFormat* style = m_styles.FindStyle(id);
    return style == nullptr ? nullptr : m_styles.GetFormatSet().Intern(*style);
}

// Loads in an order the later steps depend on: styles first, because rows and cells look them up
// by id; then all the sheets, still empty, so that a reference can name a sheet further down; then
// workbook names, then each sheet's content, and last the formulas. A null or empty sheet name
// loads every worksheet.
bool KTable::LoadWorkbook(const char16_t* sheet_name, SXMLNodeRef root) {
    Clear();
    m_load_error.Empty();
    m_zoom = 100;
    const std::u16string_view wanted = sheet_name == nullptr ? std::u16string_view() : sheet_name;

    for (SXMLNodeRef style = root.FindChild(u"Styles").FirstChild(); !style.IsNull(); style = style.NextSibling()) {
        const char16_t* id = Attribute(style, u"ss:ID");
        if (!style.GetNode().payload.NameEquals(u"Style") || id == nullptr) {
            continue;
        }
        SCellFormat format;
        // Only styles already added are found here, so a parent has to stand before its children
        // in the workbook. An unknown parent is ignored and the style starts from a plain format.
        if (const char16_t* parent = Attribute(style, u"ss:Parent"); parent != nullptr) {
            if (const SCellFormat* base = m_styles.FindStyle(parent); base != nullptr) {
                format = *base;
            }
        }
        format.LoadExcelStyle(style);
        // The Default style is merged into m_default_format, which LoadRow gives to cells without
        // a style of their own.
        if (SameText(id, u"Default")) {
            m_default_format.Merge(format);
        } else {
            m_styles.AddStyle(format, id);
        }
    }

    // Shared by both passes over the worksheets, so the second pass meets the same elements in the
    // same order as the sheets made by the first. Names are compared without regard to case. An
    // unnamed worksheet matches only when no name is wanted, and is then refused below.
    const auto matches = [&](SXMLNodeRef worksheet) {
        if (!worksheet.GetNode().payload.NameEquals(u"Worksheet")) {
            return false;
        }
        const char16_t* name = Attribute(worksheet, u"ss:Name");
        return wanted.empty() || (name != nullptr && CompareNoCase(name, CString(wanted).GetString()) == 0);
    };
    for (SXMLNodeRef worksheet = root.FirstChild(); !worksheet.IsNull(); worksheet = worksheet.NextSibling()) {
        if (!matches(worksheet)) {
            continue;
        }
        const char16_t* name = Attribute(worksheet, u"ss:Name");
        if (name == nullptr) {
            return LoadFail(CString(u"A worksheet of the workbook has no ss:Name."));
        }
        const char16_t* protection = Attribute(worksheet, u"ss:Protected");
        // Any value other than "0" protects the sheet, even an empty one.
        const bool is_protected = protection != nullptr && !SameText(protection, u"0");
        m_sheets.push_back(std::make_unique<KTblSheet>(this, CString(name), is_protected));
    }
    if (m_sheets.empty()) {
        return LoadFail(wanted.empty() ? CString(u"The workbook has no worksheet.")
                                       : CString(u"The workbook has no worksheet \"") + CString(wanted) + u"\".");
    }

    // Range references can name a sheet, so this waits until the sheets exist. It comes before the
    // cells because LoadRow looks range names up for NamedCell elements.
    for (SXMLNodeRef range = root.FindChild(u"Names").FirstChild(); !range.IsNull(); range = range.NextSibling()) {
        if (range.GetNode().payload.NameEquals(u"NamedRange")) {
            LoadNamedRange(range, /*sheet_level=*/false);
        }
    }

    int sheet_idx = 0;
    for (SXMLNodeRef worksheet = root.FirstChild(); !worksheet.IsNull(); worksheet = worksheet.NextSibling()) {
        if (!matches(worksheet)) {
            continue;
        }
        // LoadWorksheet and the methods under it work on m_current, so it must be set before the
        // call.
        m_current = GetSheet(sheet_idx++);
        if (m_current == nullptr || !LoadWorksheet(worksheet)) {
            // A failure that went through LoadFail has already cleared the table and left its
            // message. The general message covers a failure that left none.
            return m_load_error.IsEmpty() ? LoadFail(CString(u"A worksheet could not be read.")) : false;
        }
    }

    // The first sheet is made current before compiling and again afterwards, so the table ends on
    // it wherever compiling left m_current. A compile error is copied to m_load_error without
    // going through LoadFail, so no Clear is called here.
    m_current = GetSheet(0);
    const bool compiled = CompileAll();
    m_current = GetSheet(0);
    if (!compiled) {
        m_load_error = m_last_error;
    }
    return compiled;
}

// Fills m_current from one worksheet. Sheet-level names come before the rows that refer to them,
// and merged blocks come last because they may reach rows that are added later than the block's
// own row.
bool KTable::LoadWorksheet(SXMLNodeRef worksheet) {
    // A worksheet without a Table is a valid empty sheet.
    const SXMLNodeRef table = worksheet.FindChild(u"Table");
    if (table.IsNull()) {
        return true;
    }
    for (SXMLNodeRef range = worksheet.FindChild(u"Names").FirstChild(); !range.IsNull(); range = range.NextSibling()) {
        if (range.GetNode().payload.NameEquals(u"NamedRange")) {
            LoadNamedRange(range, /*sheet_level=*/true);
        }
    }
    m_current->SetStyle(InternStyle(Attribute(table, u"ss:StyleID")));
    // This value stands when the attribute is absent. It is only a starting size, since LoadColumn
    // enlarges the list when a column lies beyond it.
    int column_count = kMaxSheetColumns - 1;
    if (table.FindAttributeInt(u"ss:ExpandedColumnCount", column_count) &&
        (column_count < 0 || column_count > kMaxSheetColumns)) {
        return LoadFail(Describe(u"The worksheet's ss:ExpandedColumnCount is out of range (0 to 256):", column_count));
    }
    int row_count = 0;
    if (table.FindAttributeInt(u"ss:ExpandedRowCount", row_count) && (row_count < 0 || row_count > kMaxSheetRows)) {
        return LoadFail(Describe(u"The worksheet's ss:ExpandedRowCount is out of range (0 to 65536):", row_count));
    }
    m_current->Columns().resize(static_cast<std::size_t>(column_count));
    // A missing or zero height leaves the sheet's own default in place.
    if (const int height = PointsToPixels(AttributeDouble(table, u"ss:DefaultRowHeight"), 0xFFFF); height != 0) {
        m_current->SetDefaultRowHeight(height);
    }

    // Carried by reference from one Column element to the next, as a column without ss:Index takes
    // the position after the previous one. Rows need no such counter, because the row count serves
    // as their position.
    int current_column = 0;
    for (SXMLNodeRef child = table.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        const SXMLNode& node = child.GetNode().payload;
        if (node.NameEquals(u"Column")) {
            if (!LoadColumn(child, current_column)) {
                return false;
            }
        } else if (node.NameEquals(u"Row")) {
            if (!LoadRow(child)) {
                return false;
            }
        }
    }
    // The declared count only adds rows: with a count of 10 and 4 rows read, 6 empty ones follow.
    // More rows than declared are kept.
    while (m_current->GetRowCount() < row_count) {
        m_current->AppendRow();
    }
    return LoadMergedCells();
}

// Reads one Column element into the zero-based position `current` and copies its width and format
// over the columns it spans. On success `current` is moved on for the next element.
bool KTable::LoadColumn(SXMLNodeRef column, int& current) {
    int index = 0;
    if (column.FindAttributeInt(u"ss:Index", index)) {
        if (index < 1 || index > kMaxSheetColumns) {
            return LoadFail(Describe(u"A column's ss:Index is out of range (1 to 256):", index));
        }
        current = index - 1;
    }
    // Reached when column 256 has been read and another Column follows without ss:Index. The span
    // test below relies on it, as the room left would otherwise be negative.
    if (current >= kMaxSheetColumns) {
        return LoadFail(CString(u"The worksheet has more than 256 columns."));
    }
    // Compared as room left, so a span near the int limit cannot overflow.
    int span = 0;
    if (column.FindAttributeInt(u"ss:Span", span) && (span < 0 || span > kMaxSheetColumns - 1 - current)) {
        return LoadFail(Describe(u"A column's ss:Span reaches beyond column 256:", span));
    }
    auto& columns = m_current->Columns();
    // Position 4 with a span of 2 touches columns 4 to 6 and so needs 7 entries. The list is
    // resized before `record` is taken, because resizing could leave that reference dangling.
    if (static_cast<int>(columns.size()) < current + span + 1) {
        columns.resize(static_cast<std::size_t>(current + span + 1));
    }
    STblColumn& record = columns[static_cast<std::size_t>(current)];
    // The width shares its field with flags such as kHidden. Limiting it to the mask keeps a huge
    // width from spilling into those bits, and the assignment below replaces only the width bits.
    const DWORD width = static_cast<DWORD>(
        PointsToPixels(AttributeDouble(column, u"ss:Width"), static_cast<int>(STblColumn::kWidthMask)));
    if (width != 0) {
        record.width = (record.width & ~STblColumn::kWidthMask) | width;
    }
    if (const char16_t* caption = Attribute(column, u"ss:Caption"); caption != nullptr) {
        record.caption = caption;
    }
    int hidden = 0;
    if (column.FindAttributeInt(u"ss:Hidden", hidden) && hidden != 0) {
        record.width |= STblColumn::kHidden;
    }
    if (const SCellFormat* style = InternStyle(Attribute(column, u"ss:StyleID")); style != nullptr) {
        record.format = style;
    }
    for (int next = 1; next <= span; ++next) {
        STblColumn& spanned = columns[static_cast<std::size_t>(current + next)];
        spanned.width = (spanned.width & ~STblColumn::kWidthMask) | (record.width & STblColumn::kWidthMask);
        spanned.format = record.format;
    }
    ++current;
    return true;
}

// Appends one row, after any empty rows its ss:Index skips, and fills its cells. Merged blocks are
// only recorded here; LoadMergedCells marks their cells once the sheet has all its rows.
bool KTable::LoadRow(SXMLNodeRef row) {
    int index = 0;
    if (row.FindAttributeInt(u"ss:Index", index)) {
        if (index < 1 || index > kMaxSheetRows) {
            return LoadFail(Describe(u"A row's ss:Index is out of range (1 to 65536):", index));
        }
        // Rows are only ever appended, so an explicit index must lie beyond those already there.
        // With 2 rows present, index 5 appends three and the last of them is this row, while index
        // 2 is refused.
        if (index <= m_current->GetRowCount()) {
            CString message;
            message.Format(u"Row index %d goes backwards: the worksheet already has %d rows.", index,
                           m_current->GetRowCount());
            return LoadFail(message);
        }
        while (m_current->GetRowCount() < index) {
            m_current->AppendRow();
        }
    } else {
        if (m_current->GetRowCount() >= kMaxSheetRows) {
            return LoadFail(CString(u"The worksheet has more than 65536 rows."));
        }
        m_current->AppendRow();
    }
    const int row_idx = m_current->GetRowCount() - 1;
    KTblRow& line = *m_current->GetTblRow(row_idx);
    if (const int height = PointsToPixels(AttributeDouble(row, u"ss:Height"), static_cast<int>(KTblRow::kHeightMask));
        height != 0) {
        line.SetHeight(height);
    }
    int hidden = 0;
    if (row.FindAttributeInt(u"ss:Hidden", hidden) && hidden != 0) {
        line.SetHidden(true);
    }
    if (const SCellFormat* style = InternStyle(Attribute(row, u"ss:StyleID")); style != nullptr) {
        line.SetFormat(style);
    }

    // Starts one before the first column, because a cell without ss:Index steps forward before it
    // is used.
    int column = -1;
    for (SXMLNodeRef element = row.FirstChild(); !element.IsNull(); element = element.NextSibling()) {
        if (!element.GetNode().payload.NameEquals(u"Cell")) {
            continue;
        }
        int cell_index = 0;
        if (element.FindAttributeInt(u"ss:Index", cell_index)) {
            if (cell_index < 1 || cell_index > kMaxSheetColumns) {
                return LoadFail(Describe(u"A cell's ss:Index is out of range (1 to 256):", cell_index));
            }
            column = cell_index - 1;
        } else if (++column >= kMaxSheetColumns) {
            return LoadFail(Describe(u"The worksheet has more than 256 columns in row", row_idx + 1));
        }
        KTblCell* cell = line.CreateCell(column, &m_default_format);
        // A cell without a value is marked as a null number, as LoadExcelData does for missing
        // data.
        if (cell->GetCellValue().IsNull()) {
            cell->Value().SetFlags(static_cast<std::uint16_t>(cell->GetCellValue().GetFlags() | kValueNumber));
        }
        int across = 0;
        int down = 0;
        const bool has_across = element.FindAttributeInt(u"ss:MergeAcross", across);
        const bool has_down = element.FindAttributeInt(u"ss:MergeDown", down);
        // Tested as room left, so huge values cannot overflow: in the zero-based column 254, at
        // most 1 more column across is allowed. This also bounds the product below.
        if ((has_across && (across < 0 || across > kMaxSheetColumns - 1 - column)) ||
            (has_down && (down < 0 || down > kMaxSheetRows - 1 - row_idx))) {
            CString message;
            message.Format(u"The merged block at row %d, column %d (%d across, %d down) is out of the sheet's limits.",
                           row_idx + 1, column + 1, across, down);
            return LoadFail(message);
        }
        if (across != 0 || down != 0) {
            // A block 2 across and 1 down covers 3 x 2 = 6 cells. The total runs on across the
            // worksheets and is tested after each block, so it stays far from the int limit: one
            // block has at most 256 x 65536 cells.
            m_merged_cells += (across + 1) * (down + 1);
            if (m_merged_cells > kMaxMergedCells) {
                return LoadFail(Describe(u"The merged blocks cover more cells than a form may have:", kMaxMergedCells));
            }
            // The rectangle is zero-based with inclusive edges, in the order left, top, right,
            // bottom. Its place in this list becomes the merged index of its cells.
            m_current->MergedBlocks().push_back(SCellRect{column, row_idx, column + across, row_idx + down});
        }
        if (const char16_t* formula = Attribute(element, u"ss:Formula"); formula != nullptr) {
            cell->SetFormula(CString(formula));
        }
        const SCellFormat* style = InternStyle(Attribute(element, u"ss:StyleID"));
        cell->SetFormat(style != nullptr ? style : &m_default_format);
        for (SXMLNodeRef part = element.FirstChild(); !part.IsNull(); part = part.NextSibling()) {
            const SXMLNode& node = part.GetNode().payload;
            if (node.NameEquals(u"NamedCell")) {
                const char16_t* name = Attribute(part, u"ss:Name");
                if (name == nullptr || *name == u'\0') {
                    continue;
                }
                // A name that belongs to a known range makes the cell a dependency of that range;
                // any other name becomes the name of the cell itself.
                if (KNamedRange* range = FindNamedRange(name, m_current); range != nullptr) {
                    AddDependency(cell, range);
                } else {
                    cell->SetCellName(CString(name));
                }
            } else if (node.NameEquals(u"Data")) {
                const char16_t* text = part.GetValue();
                // Data text that starts with '=' is taken as a formula, whatever its ss:Type says.
                if (text[0] == u'=') {
                    cell->SetFormula(CString(text));
                } else {
                    cell->SetValue(LoadExcelData(part));
                }
            }
        }
    }
    return true;
}

// Gives each cell of a recorded block the block's index, going through CreateCell because the
// workbook need not list the covered cells.
bool KTable::LoadMergedCells() {
    const auto& blocks = m_current->MergedBlocks();
    for (std::size_t block_idx = 0; block_idx < blocks.size(); ++block_idx) {
        const SCellRect& block = blocks[block_idx];
        // The row limit was checked in LoadRow, but not whether the rows exist. A block from row 3
        // reaching 2 down needs 5 rows; without this test GetTblRow would be asked for a row the
        // sheet lacks.
        if (block.bottom >= m_current->GetRowCount()) {
            CString message;
            message.Format(u"The merged block at row %d, column %d reaches row %d, beyond the worksheet's %d rows.",
                           block.top + 1, block.left + 1, block.bottom + 1, m_current->GetRowCount());
            return LoadFail(message);
        }
        for (int row_idx = block.top; row_idx <= block.bottom; ++row_idx) {
            KTblRow& line = *m_current->GetTblRow(row_idx);
            for (int col_idx = block.left; col_idx <= block.right; ++col_idx) {
                line.CreateCell(col_idx, &m_default_format)->SetMergedIndex(static_cast<int>(block_idx));
            }
        }
    }
    return true;
}

// Registers a named range of several cells, for the workbook or for one sheet. An element with no
// name, no reference or a reference that cannot be parsed is skipped without failing the load.
void KTable::LoadNamedRange(SXMLNodeRef element, bool sheet_level) {
    const char16_t* name = Attribute(element, u"ss:Name");
    const char16_t* refers_to = Attribute(element, u"ss:RefersTo");
    if (name == nullptr || refers_to == nullptr || *name == u'\0') {
        return;
    }
    std::u16string_view reference(refers_to);
    // The reference is written like a formula, so its leading '=' is removed before parsing.
    if (!reference.empty() && reference.front() == u'=') {
        reference.remove_prefix(1);
    }
    // One cell is named through NamedCell, never as a range.
    if (reference.find(u':') == std::u16string_view::npos) {
        return;
    }
    KTblSheet* sheet = nullptr;
    SCellRect rect;
    if (!ParseRangeText(CString(reference).GetString(), sheet, rect)) {
        return;
    }
    auto range =
        std::make_unique<KNamedRange>(CString(name), sheet, rect.left, rect.top, rect.right, rect.bottom, sheet_level);
    // The plain pointer is taken now because `range` is empty once it has been moved into the
    // entry.
    KNamedRange* added = range.get();
    m_ranges.emplace(CString(name), SRangeEntry{std::move(range), sheet, sheet_level});
    AddSymbol(added);
}
