#include "windows/diff/diff_data.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_functions.h"
#include "grid/format/value_format.h"

// ---- Compare keys -------------------------------------------------------------------------------

// A row was once compared by its display texts, which hide what the format
// leaves out (a NULL shows as an empty cell, doubles are rounded, times lose
// their microseconds, long byte strings are cut); the keys below are built
// from the stored values instead, so two rows compare equal exactly when a
// server's set difference (EXCEPT) would find them equal.

namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";

bool IsKeyMark(char16_t ch) {
    return ch >= kDiffColumnSeparator && ch <= kDiffBinaryKey;
}

void AppendAscii(std::u16string& out, const char* first, const char* last) {
    for (; first != last; ++first) {
        out.push_back(static_cast<char16_t>(*first));
    }
}

void AppendText(std::u16string& out, const char16_t* text) {
    const char16_t* run = text;
    for (; *text != 0; ++text) {
        if (IsKeyMark(*text)) {
            out.append(run, static_cast<std::size_t>(text - run));
            out.push_back(kDiffKeyEscape);
            out.push_back(static_cast<char16_t>(u'0' + *text));
            run = text + 1;
        }
    }
    out.append(run, static_cast<std::size_t>(text - run));
}

template <typename T> void AppendInteger(std::u16string& out, T value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    AppendAscii(out, digits, result.ptr);
}

// The shortest digits that read back as the same double: two doubles that
// differ only in the 17th digit keep their difference.
void AppendDouble(std::u16string& out, double value) {
    if (std::isnan(value)) {
        out += u"NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? u"-Infinity" : u"Infinity";
        return;
    }
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value == 0.0 ? 0.0 : value);
    AppendAscii(out, digits, result.ptr);
}

void AppendTwo(std::u16string& out, unsigned value) {
    out.push_back(static_cast<char16_t>(u'0' + value / 10 % 10));
    out.push_back(static_cast<char16_t>(u'0' + value % 10));
}

// Every field at a fixed width, to the 100 ns.
void AppendDateTime(std::u16string& out, const SDateTime& value) {
    AppendTwo(out, value.Year() / 10000);
    AppendTwo(out, value.Year() / 100);
    AppendTwo(out, value.Year());
    out.push_back(u'-');
    AppendTwo(out, value.Month());
    out.push_back(u'-');
    AppendTwo(out, value.Day());
    out.push_back(u'T');
    AppendTwo(out, value.Hour());
    out.push_back(u':');
    AppendTwo(out, value.Minute());
    out.push_back(u':');
    AppendTwo(out, value.Second());
    out.push_back(u'.');
    const unsigned ticks = value.Ticks();
    AppendTwo(out, ticks / 100000);
    AppendTwo(out, ticks / 1000);
    AppendTwo(out, ticks / 10);
    out.push_back(static_cast<char16_t>(u'0' + ticks % 10));
}

void AppendBytes(std::u16string& out, const BYTE* bytes, int count) {
    out.push_back(kDiffBinaryKey);
    for (int index = 0; index < count; ++index) {
        out.push_back(kHexDigits[bytes[index] >> 4]);
        out.push_back(kHexDigits[bytes[index] & 0xF]);
    }
}

// Binary data a driver gave as hexadecimal text: the digits in lower case,
// without a "0x" head, so that it meets the same bytes fetched as bytes.
void AppendHexText(std::u16string& out, const char16_t* text) {
    if (text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        text += 2;
    }
    out.push_back(kDiffBinaryKey);
    for (; *text != 0; ++text) {
        const char16_t ch = *text;
        if (IsKeyMark(ch)) {
            out.push_back(kDiffKeyEscape);
            out.push_back(static_cast<char16_t>(u'0' + ch));
            continue;
        }
        out.push_back(ch >= u'A' && ch <= u'F' ? static_cast<char16_t>(ch - u'A' + u'a') : ch);
    }
}

bool IsDigitChar(char16_t ch) {
    return ch >= u'0' && ch <= u'9';
}

// An exact number kept as text, by its value: "-001.500" is "-1.5", "-0.0"
// is "0". A text that is not a plain decimal number (a currency sign, an
// exponent, "NaN") is kept as it stands.
void AppendNumericText(std::u16string& out, const char16_t* text) {
    const std::u16string_view view(text);
    std::size_t pos = 0;
    const bool negative = !view.empty() && view[0] == u'-';
    if (!view.empty() && (view[0] == u'-' || view[0] == u'+')) {
        pos = 1;
    }
    const std::size_t whole_start = pos;
    while (pos < view.size() && IsDigitChar(view[pos])) {
        ++pos;
    }
    const std::size_t whole_end = pos;
    std::size_t fraction_start = pos;
    std::size_t fraction_end = pos;
    if (pos < view.size() && (view[pos] == u'.' || view[pos] == u',')) {
        fraction_start = ++pos;
        while (pos < view.size() && IsDigitChar(view[pos])) {
            ++pos;
        }
        fraction_end = pos;
    }
    if (pos != view.size() || (whole_end == whole_start && fraction_end == fraction_start)) {
        AppendText(out, text);
        return;
    }
    std::size_t whole_first = whole_start;
    while (whole_first < whole_end && view[whole_first] == u'0') {
        ++whole_first;
    }
    while (fraction_end > fraction_start && view[fraction_end - 1] == u'0') {
        --fraction_end;
    }
    const bool zero = whole_first == whole_end && fraction_end == fraction_start;
    if (negative && !zero) {
        out.push_back(u'-');
    }
    if (whole_first == whole_end) {
        out.push_back(u'0');
    } else {
        out.append(view.substr(whole_first, whole_end - whole_first));
    }
    if (fraction_end > fraction_start) {
        out.push_back(u'.');
        out.append(view.substr(fraction_start, fraction_end - fraction_start));
    }
}

} // namespace

void AppendValueKey(SDBDataSet& set, int row, int column, std::u16string& out) {
    if (set.IsNull(row, column)) {
        out.push_back(kDiffNullKey);
        return;
    }
    // A variant column's value is keyed as a column of its own type keys it,
    // after its type, so that a text never equals a number.
    SDbColumn scratch;
    const std::int32_t flags = set.GetCellColumn(row, column, scratch)->flags;
    const DSV_TYPE type = set.GetCellType(row, column);
    if (set.GetColumnType(column) == DSV_VARIANT) {
        out.push_back(static_cast<char16_t>(u'0' + type));
    }
    switch (type) {
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        if (flags & kColumnNumericText) {
            AppendNumericText(out, set.GetText(row, column));
        } else if (flags & kColumnHexText) {
            AppendHexText(out, set.GetText(row, column));
        } else {
            AppendText(out, set.GetText(row, column));
        }
        return;
    case DSV_INT:
        if (flags & kColumnUnsigned) {
            AppendInteger(out, static_cast<std::uint32_t>(set.GetInt(row, column)));
        } else {
            AppendInteger(out, set.GetInt(row, column));
        }
        return;
    case DSV_INT64:
        if (flags & kColumnUnsigned) {
            AppendInteger(out, static_cast<std::uint64_t>(set.GetInt64(row, column)));
        } else {
            AppendInteger(out, set.GetInt64(row, column));
        }
        return;
    case DSV_DOUBLE:
        AppendDouble(out, set.GetDouble(row, column));
        return;
    case DSV_DATETIME:
        AppendDateTime(out, set.GetDateTime(row, column));
        return;
    case DSV_BINARY: {
        int count = 0;
        const BYTE* bytes = set.GetBinary(row, column, count);
        AppendBytes(out, bytes, count);
        return;
    }
    default:
        AppendText(out, set.GetValueText(row, column));
        return;
    }
}

// ---- CDiffData --------------------------------------------------------------------------------

void CDiffData::SetData(const SDBDataSet& set) {
    m_set = set;
    Prepare();
}

namespace {

// The descriptor of each of `source`'s columns into a set without rows: the
// name and type name only where the source has them, as a fetch leaves them.
void CopyColumns(SDBDataSet& target, const SDBDataSet& source) {
    for (int column = 0; column < source.GetColumnCount(); ++column) {
        const SDbColumn& descriptor = *source.GetColumn(column);
        const char16_t* name = descriptor.name_offset >= 0 ? source.GetColumnName(column) : nullptr;
        const int added = target.AddColumnLike(descriptor, name);
        if (descriptor.type_name_offset >= 0) {
            target.SetColumnTypeName(added, source.GetColumnTypeName(column));
        }
        target.SetColumnBaseTable(added, source.GetColumnBaseOwner(column), source.GetColumnBaseTable(column));
    }
}

bool SameValueTypes(const SDBDataSet& a, const SDBDataSet& b) {
    if (a.GetColumnCount() != b.GetColumnCount()) {
        return false;
    }
    for (int column = 0; column < a.GetColumnCount(); ++column) {
        if (a.GetColumnType(column) != b.GetColumnType(column)) {
            return false;
        }
    }
    return true;
}

// One row of `source` appended to `target` (same value types) through the
// back ends' whole-row road: the stored values themselves, not their texts.
void AppendRowCopy(SDBDataSet& target, const SDBDataSet& source, int row, std::vector<SDBDataSet::SNewValue>& values,
                   std::vector<std::int64_t>& numbers, std::vector<SDateTime>& times) {
    const int columns = source.GetColumnCount();
    bool any_variant = false;
    for (int column = 0; column < columns; ++column) {
        SDBDataSet::SNewValue& value = values[static_cast<std::size_t>(column)];
        value = SDBDataSet::SNewValue{};
        if (source.IsNull(row, column)) {
            continue;
        }
        if (source.GetColumnType(column) == DSV_VARIANT) {
            // Copied once the row is there.
            any_variant = true;
            continue;
        }
        std::int64_t& number = numbers[static_cast<std::size_t>(column)];
        switch (source.GetColumnType(column)) {
        case DSV_TEXT:
        case DSV_TEXT_FIXED: {
            const char16_t* text = source.GetText(row, column);
            value.data = text;
            value.count = static_cast<int>(std::char_traits<char16_t>::length(text));
            break;
        }
        case DSV_INT: {
            const std::int32_t small = source.GetInt(row, column);
            std::memcpy(&number, &small, sizeof small);
            value.data = &number;
            break;
        }
        case DSV_INT64:
            number = source.GetInt64(row, column);
            value.data = &number;
            break;
        case DSV_DOUBLE: {
            const double real = source.GetDouble(row, column);
            std::memcpy(&number, &real, sizeof real);
            value.data = &number;
            break;
        }
        case DSV_DATETIME:
            times[static_cast<std::size_t>(column)] = source.GetDateTime(row, column);
            value.data = &times[static_cast<std::size_t>(column)];
            break;
        case DSV_BINARY:
            value.data = source.GetBinary(row, column, value.count);
            break;
        default:
            break;
        }
    }
    const int added = target.AddRowValues(values.data());
    for (int column = 0; any_variant && column < columns; ++column) {
        if (source.GetColumnType(column) == DSV_VARIANT) {
            target.CopyVariantValue(added, column, source, row, column);
        }
    }
}

} // namespace

int CDiffData::AppendRows(SDBDataSet& block, int max_rows) {
    if (block.GetColumnCount() == 0) {
        return 0;
    }
    if (m_set.GetColumnCount() == 0) {
        CopyColumns(m_set, block);
        m_set.SetSqlText(block.GetSqlText());
    } else {
        // A column that turned variant in one block of a result and not in
        // another is made variant in both, its values kept.
        for (int column = 0; column < std::min(m_set.GetColumnCount(), block.GetColumnCount()); ++column) {
            if (m_set.GetColumnType(column) == block.GetColumnType(column)) {
                continue;
            }
            if (block.GetColumnType(column) == DSV_VARIANT) {
                m_set.MakeVariantColumn(column);
            } else if (m_set.GetColumnType(column) == DSV_VARIANT) {
                block.MakeVariantColumn(column);
            }
        }
    }
    if (!SameValueTypes(m_set, block)) {
        assert(false && "a block of other columns than the rows before it");
        return 0;
    }
    int rows = block.GetRowCount();
    if (max_rows > 0) {
        rows = std::min(rows, std::max(max_rows - m_set.GetRowCount(), 0));
    }
    const std::size_t columns = static_cast<std::size_t>(block.GetColumnCount());
    std::vector<SDBDataSet::SNewValue> values(columns);
    std::vector<std::int64_t> numbers(columns);
    std::vector<SDateTime> times(columns);
    for (int row = 0; row < rows; ++row) {
        AppendRowCopy(m_set, block, row, values, numbers, times);
        AddElement(GetElementText(m_set.GetRowCount() - 1));
    }
    return rows;
}

void CDiffData::Prepare() {
    ClearElements();
    const int rows = m_set.GetRowCount();
    for (int row = 0; row < rows; ++row) {
        AddElement(GetElementText(row));
    }
}

void CDiffData::Clear() {
    m_set.Clear();
    ClearElements();
}

const char16_t* CDiffData::GetElementText(int index) {
    const int columns = m_set.GetColumnCount();
    if (index < 0 || index >= m_set.GetRowCount() || columns == 0) {
        return u"";
    }
    m_row_text.clear();
    for (int column = 0; column < columns; ++column) {
        if (column > 0) {
            m_row_text.push_back(kDiffColumnSeparator);
        }
        AppendValueKey(m_set, index, column, m_row_text);
    }
    return m_row_text.c_str();
}

namespace {

// The fields of a date-time as its compare key writes them (AppendDateTime).
bool KeyDateTimesEqual(const SDateTime& a, const SDateTime& b) {
    return a.Year() % 1000000 == b.Year() % 1000000 && a.Month() % 100 == b.Month() % 100 &&
           a.Day() % 100 == b.Day() % 100 && a.Hour() % 100 == b.Hour() % 100 && a.Minute() % 100 == b.Minute() % 100 &&
           a.Second() % 100 == b.Second() % 100 &&
           a.Ticks() % SDateTime::kTicksPerSecond == b.Ticks() % SDateTime::kTicksPerSecond;
}

// Whether the compare keys of two non-NULL cells of columns of one value
// type and flags are equal, told from the values: 1 equal, 0 not, -1 when
// only the keys can tell (exact numbers and hexadecimal texts, which the key
// rewrites). Texts are escaped and numbers written one way per value, so the
// keys are equal exactly when the values are; the doubles' key writes both
// zeros as "0" and every NaN as "NaN".
int SameKindValuesEqual(const SDBDataSet& a, int a_row, const SDBDataSet& b, int b_row, int column) {
    switch (a.GetColumnType(column)) {
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        if ((a.GetColumnFlags(column) & (kColumnNumericText | kColumnHexText)) != 0) {
            return -1;
        }
        return std::u16string_view(a.GetText(a_row, column)) == std::u16string_view(b.GetText(b_row, column)) ? 1 : 0;
    case DSV_INT:
        return a.GetInt(a_row, column) == b.GetInt(b_row, column) ? 1 : 0;
    case DSV_INT64:
        return a.GetInt64(a_row, column) == b.GetInt64(b_row, column) ? 1 : 0;
    case DSV_DOUBLE: {
        const double x = a.GetDouble(a_row, column);
        const double y = b.GetDouble(b_row, column);
        return x == y || (std::isnan(x) && std::isnan(y)) ? 1 : 0;
    }
    case DSV_DATETIME:
        return KeyDateTimesEqual(a.GetDateTime(a_row, column), b.GetDateTime(b_row, column)) ? 1 : 0;
    case DSV_BINARY: {
        int a_count = 0;
        int b_count = 0;
        const BYTE* a_bytes = a.GetBinary(a_row, column, a_count);
        const BYTE* b_bytes = b.GetBinary(b_row, column, b_count);
        return a_count == b_count && std::memcmp(a_bytes, b_bytes, static_cast<std::size_t>(a_count)) == 0 ? 1 : 0;
    }
    default:
        return -1;
    }
}

} // namespace

// The classes of equal rows that the engine forms ask this once or more per
// row; making both rows' keys for it cost as much as hashing them.
bool CDiffData::ElementEquals(int index, CDiffSource& other, int other_index, bool ignore_case,
                              bool ignore_white_space) {
    auto* other_data = dynamic_cast<CDiffData*>(&other);
    SDBDataSet* other_set = other_data != nullptr ? &other_data->m_set : nullptr;
    const int columns = m_set.GetColumnCount();
    if (other_set == nullptr || ignore_case || ignore_white_space || columns == 0 ||
        other_set->GetColumnCount() != columns || index < 0 || index >= m_set.GetRowCount() || other_index < 0 ||
        other_index >= other_set->GetRowCount()) {
        return CDiffSource::ElementEquals(index, other, other_index, ignore_case, ignore_white_space);
    }
    // Keys joined by separators that no key holds unescaped are equal
    // exactly when the keys of every column are.
    for (int column = 0; column < columns; ++column) {
        const bool null = m_set.IsNull(index, column);
        if (null != other_set->IsNull(other_index, column)) {
            return false; // no other value's key is the NULL key
        }
        if (null) {
            continue;
        }
        int equal = -1;
        if (m_set.GetColumnType(column) == other_set->GetColumnType(column) &&
            m_set.GetColumnFlags(column) == other_set->GetColumnFlags(column)) {
            equal = SameKindValuesEqual(m_set, index, *other_set, other_index, column);
        }
        if (equal < 0) {
            m_cell_keys[0].clear();
            m_cell_keys[1].clear();
            AppendValueKey(m_set, index, column, m_cell_keys[0]);
            AppendValueKey(*other_set, other_index, column, m_cell_keys[1]);
            equal = m_cell_keys[0] == m_cell_keys[1] ? 1 : 0;
        }
        if (equal == 0) {
            return false;
        }
    }
    return true;
}

namespace {

// The cell's value into the target's cell of a column of the same type.
void CopyCellValue(SDBDataSet& target, int target_row, int target_column, const SDBDataSet& source, int row,
                   int column) {
    if (source.IsNull(row, column)) {
        return;
    }
    switch (source.GetColumnType(column)) {
    case DSV_VARIANT:
        target.CopyVariantValue(target_row, target_column, source, row, column);
        return;
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        target.SetText(target_row, target_column, source.GetText(row, column));
        return;
    case DSV_INT:
        target.SetInt(target_row, target_column, source.GetInt(row, column));
        return;
    case DSV_INT64:
        target.SetInt64(target_row, target_column, source.GetInt64(row, column));
        return;
    case DSV_DOUBLE:
        target.SetDouble(target_row, target_column, source.GetDouble(row, column));
        return;
    case DSV_DATETIME:
        target.SetDateTime(target_row, target_column, source.GetDateTime(row, column));
        return;
    case DSV_BINARY: {
        int count = 0;
        const BYTE* bytes = source.GetBinary(row, column, count);
        target.InitBinary(target_row, target_column);
        target.AppendBinary(target_row, target_column, bytes, count);
        return;
    }
    default:
        return;
    }
}

} // namespace

// The selected cells keep their types and values, not their display texts,
// so that a Quick Diff of two selections compares values as a data compare
// does.
void CopyDataSetSelection(SDBDataSet& target, const SDBDataSet& source, const ISelectionRange* selection) {
    const SCellRect rect = selection != nullptr ? selection->GetSelectionRect() : SCellRect{};
    if (rect.left < 0) {
        target = source;
        return;
    }
    target.Clear();
    // The source's own scratch serves its titles; a copy shares its block.
    SDBDataSet reader(source);
    std::vector<int> columns;
    for (int visible = rect.left; visible <= rect.right; ++visible) {
        const int column = selection->GetDataColumn(visible);
        if (column < 0 || column >= reader.GetColumnCount()) {
            continue;
        }
        columns.push_back(column);
        SCellFormat format;
        const int added = target.AddColumnLike(*reader.GetColumn(column), reader.GetColumnTitle(column, format));
        target.SetColumnTypeName(added, reader.GetColumnTypeName(column));
    }
    const int last_row = std::min(rect.bottom, reader.GetRowCount() - 1);
    for (int row = std::max(rect.top, 0); row <= last_row; ++row) {
        const int added = target.AddRow();
        for (std::size_t index = 0; index < columns.size(); ++index) {
            CopyCellValue(target, added, static_cast<int>(index), reader, row, columns[index]);
        }
    }
}

// ---- CDataDiffResult ----------------------------------------------------------------------------

void CDataDiffResult::Wire(CDiffSource* source, IGridData* data, ICellExportFormatter* export_formatter,
                           IGridData* other_data, const KArray<SDiffMark>* other_marks) {
    m_source = source;
    m_data = data;
    m_export = export_formatter;
    m_other_data = other_data;
    m_other_marks = other_marks;
}

void CDataDiffResult::Unwire() {
    m_source = nullptr;
    m_data = nullptr;
    m_export = nullptr;
    m_other_data = nullptr;
    m_other_marks = nullptr;
}

const char16_t* CDataDiffResult::GetColumnTitle(int column, SCellFormat& format) {
    if (m_data == nullptr) {
        return u"";
    }
    if (m_export == nullptr) {
        // A text side: one column under the side's title.
        format.SetHorzAlign(kCellAlignLeft);
        return m_title.GetString();
    }
    const char16_t* title = m_data->GetColumnTitle(column, format);
    format.SetHorzAlign(kCellAlignCenter);
    return title;
}

bool CDataDiffResult::CellDiffers(int row, int column) {
    if (m_other_data == nullptr || m_other_marks == nullptr || row >= m_other_marks->GetCount()) {
        return true;
    }
    // A side of fewer than two columns has no columns to pair: the whole
    // row differs.
    if (m_other_data->GetColumnCount() < 2 || m_data->GetColumnCount() < 2 ||
        column >= m_other_data->GetColumnCount()) {
        return true;
    }
    const SDiffMark& other = (*m_other_marks)[row];
    if (other.mark == kDiffGap) {
        return true;
    }
    const bool ignore_case = m_source != nullptr && m_source->m_ignore_case != 0;
    const bool ignore_space = m_source != nullptr && m_source->m_ignore_white_space != 0;
    auto* own_set = dynamic_cast<SDBDataSet*>(m_data);
    auto* other_set = dynamic_cast<SDBDataSet*>(m_other_data);
    if (own_set != nullptr && other_set != nullptr) {
        m_keys[0].clear();
        m_keys[1].clear();
        AppendValueKey(*own_set, m_marks[row].element, column, m_keys[0]);
        AppendValueKey(*other_set, other.element, column, m_keys[1]);
        return !TextEquals(m_keys[0].c_str(), m_keys[1].c_str(), ignore_case, ignore_space);
    }
    SCellFormat ignored;
    m_cell_copy = m_data->GetCellText(m_marks[row].element, column, ignored);
    const char16_t* other_text = m_other_data->GetCellText(other.element, column, ignored);
    return !TextEquals(m_cell_copy.GetString(), other_text != nullptr ? other_text : u"", ignore_case, ignore_space);
}

const char16_t* CDataDiffResult::GetCellText(int row, int column, SCellFormat& format) {
    if (m_data == nullptr || row < 0 || row >= m_marks.GetCount()) {
        return u"";
    }
    const SDiffMark mark = m_marks[row];
    switch (mark.mark) {
    case kDiffGap:
        format.back_color = kDiffGapBack;
        return u"";
    case kDiffChanged:
        if (CellDiffers(row, column)) {
            format.back_color = kDiffChangedBack;
        }
        break;
    case kDiffInserted:
        format.back_color = kDiffInsertedBack;
        break;
    case kDiffDeleted:
        format.back_color = kDiffDeletedBack;
        break;
    default:
        break;
    }
    // The side's own format may bring a background of its own; the mark's
    // colour stays on top.
    const COLORREF back = format.back_color;
    const char16_t* text = m_data->GetCellText(mark.element, column, format);
    if (mark.mark != kDiffSame) {
        format.back_color = back;
    }
    // NULL is shown as every grid shows it: an empty text is a value.
    if (format.IsNullCell()) {
        return NullCellText(format);
    }
    return WholeDateTimeText(mark.element, column, format, text);
}

namespace {

// Whether a time row's picture writes the seconds.
bool TimeRowShowsSeconds(int time_index) {
    const char16_t* picture = GetTimeFormatEntry(time_index).picture;
    return picture != nullptr &&
           (*picture == 0 || std::u16string_view(picture).find(u's') != std::u16string_view::npos);
}

} // namespace

// The date-time formats of the grids stop at the second unless the user
// chose one with a fraction, so two values a microsecond apart would stand
// side by side looking alike in a row marked changed. Here a value shows the
// fraction it holds, as many digits as it needs, after the seconds of the
// column's own format (of HH:mm:ss where that format shows no seconds).
const char16_t* CDataDiffResult::WholeDateTimeText(int element, int column, const SCellFormat& format,
                                                   const char16_t* text) {
    SCellValue value;
    if (m_export == nullptr || !m_data->GetCellValue(element, column, value) || value.type != DSV_DATETIME ||
        value.date_time.Ticks() % SDateTime::kTicksPerSecond == 0) {
        return text;
    }
    int date_index = kDateMMddyy;
    int time_index = kTimeHHmmss;
    unsigned flags = 0;
    if (format.IsDateTimeFormat()) {
        date_index = format.GetFormatCode();
        time_index = format.GetTimeIndex();
        flags = format.GetDateTimeFlags() & ~kDateTimeNoSeconds;
    }
    if (!TimeRowShowsSeconds(time_index)) {
        time_index = kTimeHHmmss;
    }
    FormatDateTimeByIndex(m_date_time_text, value.date_time, date_index, time_index, flags | kDateTimeFraction);
    return m_date_time_text.GetText();
}

bool CDataDiffResult::GetCellValue(int row, int column, SCellValue& value) {
    if (m_data == nullptr || row < 0 || row >= m_marks.GetCount() || m_marks[row].mark == kDiffGap) {
        value = SCellValue{};
        return false;
    }
    return m_data->GetCellValue(m_marks[row].element, column, value);
}

const char16_t* CDataDiffResult::GetHeaderText(int kind, int row, int column, SCellFormat& format) {
    (void)column;
    if (kind == kHeaderRowLabel && GetMark(row) == kDiffChanged) {
        format.back_color = kDiffChangedBack;
    }
    return u"";
}

int CDataDiffResult::GetColumnWidth(int column) const {
    return m_data != nullptr ? m_data->GetColumnWidth(column) : kColumnWidthAuto;
}

int CDataDiffResult::GetRowHeight(int row, int default_height) const {
    return m_changes_only && GetMark(row) == kDiffSame ? 0 : default_height;
}

bool CDataDiffResult::FormatCellForExport(int row, int column, unsigned flags, CString& out) {
    if (m_data == nullptr || row < 0 || row >= m_marks.GetCount() || column < 0 || column >= GetColumnCount()) {
        return false;
    }
    const SDiffMark mark = m_marks[row];
    if (mark.mark == kDiffGap) {
        return true;
    }
    if (m_export != nullptr) {
        return m_export->FormatCellForExport(mark.element, column, flags, out);
    }
    SCellFormat ignored;
    out += m_data->GetCellText(mark.element, column, ignored);
    return true;
}
