#include "grid/export/excel_automation.h"

#include "grid/export/xlsx_reader.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbaccess/data_set.h"
#include "foundation/settings.h"
#include "grid/format/cell_format.h"
#include "platform/core/atomic_file.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"

namespace {

// The largest magnitude below which every integer is a double.
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;
// Excel's default column width, in characters.
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kMaxColumnWidth = 255.0;
// Characters of a date-time written with each number format.
constexpr int kDateChars = 10;         // yyyy-mm-dd
constexpr int kDateTimeChars = 19;     // yyyy-mm-dd hh:mm:ss
constexpr int kFractionChars = 4;      // .000
constexpr int kTimeChars = 8;          // hh:mm:ss
constexpr int kFirstSerialYear = 1900; // a serial date before it does not exist

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}

bool IsHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// "_x" four hexadecimal digits and "_" at `pos`: the form a sheet's reader
// turns into the character it names.
bool IsCharacterEscapeAt(std::u16string_view text, std::size_t pos) {
    constexpr std::size_t kEscapeLength = 7; // _xHHHH_
    if (pos + kEscapeLength > text.size() || text[pos] != u'_' || text[pos + 1] != u'x' ||
        text[pos + kEscapeLength - 1] != u'_') {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                       text.begin() + static_cast<std::ptrdiff_t>(pos + kEscapeLength - 1), IsHexDigit);
}

// The text as a cell must hold it to read back unchanged: U+FFFE and U+FFFF,
// which no XML document may hold, become U+FFFD, and a "_xHHHH_" that is
// the text's own has its '_' written as "_x005F_" so that no reader decodes
// it. False, leaving `fixed` alone, when the text needs nothing.
bool FixCellText(std::u16string_view text, std::u16string& fixed) {
    const bool needed = std::any_of(text.begin(), text.end(), [](char16_t ch) { return ch >= 0xFFFE; }) ||
                        text.find(u"_x") != std::u16string_view::npos;
    if (!needed) {
        return false;
    }
    fixed.clear();
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] >= 0xFFFE) {
            fixed.push_back(0xFFFD);
        } else if (IsCharacterEscapeAt(text, pos)) {
            fixed += u"_x005F_";
        } else {
            fixed.push_back(text[pos]);
        }
    }
    return true;
}

bool IsDigitsWithLeadingZero(std::u16string_view text) {
    if (text.size() < 2 || text.front() != u'0') {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char16_t ch) { return ch >= u'0' && ch <= u'9'; });
}

// The number an exact-number text stands for; false when it is none.
bool ParseNumber(std::u16string_view text, double& number) {
    char ascii[128];
    if (text.empty() || text.size() >= sizeof ascii) {
        return false;
    }
    std::size_t length = 0;
    for (const char16_t ch : text) {
        if (ch > 0x7F) {
            return false;
        }
        ascii[length++] = static_cast<char>(ch);
    }
    const char* begin = ascii[0] == '+' ? ascii + 1 : ascii;
    const auto [end, status] = std::from_chars(begin, ascii + length, number);
    return status == std::errc() && end == ascii + length && std::isfinite(number);
}

// The significant digits of a decimal number in ASCII (an optional sign,
// digits, a point, an optional exponent) without leading or trailing zeros,
// and the power of ten of the first of them; empty digits for zero.
struct SSignificantDigits {
    std::string digits;
    int power = 0;
    bool operator==(const SSignificantDigits&) const = default;
};

SSignificantDigits SignificantDigits(std::string_view text) {
    SSignificantDigits out;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    const std::size_t mark = std::min(text.find_first_of("eE"), text.size());
    int exponent = 0;
    if (mark < text.size()) {
        const char* begin = text.data() + mark + 1;
        begin += begin < text.data() + text.size() && *begin == '+' ? 1 : 0;
        std::from_chars(begin, text.data() + text.size(), exponent);
    }
    const std::string_view mantissa = text.substr(0, mark);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    int position = static_cast<int>(point); // digits before the point, counted down
    for (const char ch : mantissa) {
        if (ch == '.') {
            continue;
        }
        --position;
        if (out.digits.empty() && ch == '0') {
            continue;
        }
        if (out.digits.empty()) {
            out.power = position + exponent;
        }
        out.digits += ch;
    }
    while (!out.digits.empty() && out.digits.back() == '0') {
        out.digits.pop_back();
    }
    if (out.digits.empty()) {
        out.power = 0;
    }
    return out;
}

// Room for the shortest text of any double (24 characters at most).
constexpr std::size_t kNumberTextRoom = 32;

// True when the number as the workbook holds it, its shortest digits, holds
// every digit of the number's text: a sheet cell would show the same number.
bool HoldsEveryDigit(std::u16string_view text, double number) {
    std::string ascii(text.size(), '\0');
    std::transform(text.begin(), text.end(), ascii.begin(), [](char16_t ch) { return static_cast<char>(ch); });
    char written[kNumberTextRoom];
    const auto end = std::to_chars(written, written + sizeof written, number);
    return SignificantDigits(ascii) == SignificantDigits(std::string_view(written, end.ptr - written));
}

// The workbook writer puts a number into the sheet's XML with printf's
// "%.16G", which not every double reads back from (0.30000000000000004
// comes out as 0.3, the largest double as infinity) and which is not always
// the shortest form (5e-324 comes out as 4.940656458412465E-324). A cell
// whose number the writer's text does not give as its shortest digits is
// noted while the sheet is written; once the workbook is closed, the value
// of each noted cell is set to those digits in the sheet's XML (see
// RewriteNumbers). Most numbers need nothing, and the notes of a sheet are
// in the order its cells are written.
struct SExactNumber {
    lxw_row_t row = 0;
    lxw_col_t column = 0;
    double number = 0.0;
};

bool WriterGivesShortest(double number, std::string_view shortest) {
    char written[kNumberTextRoom];
    const int length = std::snprintf(written, sizeof written, "%.16G", number);
    if (length < 0 || static_cast<std::size_t>(length) != shortest.size()) {
        return false;
    }
    for (std::size_t index = 0; index < shortest.size(); ++index) {
        const char ch = written[index] == 'E' ? 'e' : written[index];
        if (ch != shortest[index]) {
            return false;
        }
    }
    return true;
}

constexpr std::size_t kRewriteChunk = std::size_t{1} << 16;

// Copies a sheet's XML from `in` to `out`, the value of each noted cell set
// to its number's shortest digits. The writer writes a number cell as
// <c r="B2" s="1"><v>digits</v></c>, its reference first, and the cells in
// the order they were noted; so the next noted cell is searched by its
// reference and only a few bytes are held at a time. False when the input
// cannot be read or a noted cell is missing or is not so written.
bool RewriteSheetNumbers(zip_file_t* in, std::FILE* out, const std::vector<SExactNumber>& numbers) {
    std::string pending;
    std::vector<char> chunk(kRewriteChunk);
    std::size_t next = 0;
    std::string needle;
    auto aim = [&]() {
        char cell[32];
        lxw_rowcol_to_cell(cell, numbers[next].row, numbers[next].column);
        needle = std::string("<c r=\"") + cell + "\"";
    };
    aim();
    const auto put = [&](std::string_view bytes) {
        return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    for (bool end = false;;) {
        std::size_t done = 0; // bytes of `pending` already put out
        std::size_t keep = std::string::npos;
        while (next < numbers.size()) {
            const std::size_t cell = pending.find(needle, done);
            if (cell == std::string::npos) {
                break;
            }
            const std::size_t close = pending.find("</c>", cell);
            if (close == std::string::npos) {
                keep = cell;
                break;
            }
            const std::size_t open_value = pending.find("<v>", cell);
            const std::size_t close_value = pending.find("</v>", cell);
            if (open_value > close || close_value > close || open_value > close_value) {
                return false;
            }
            char digits[kNumberTextRoom];
            const auto written = std::to_chars(digits, digits + sizeof digits, numbers[next].number);
            const std::size_t value = open_value + std::strlen("<v>");
            if (!put(std::string_view(pending).substr(done, value - done)) ||
                !put(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)))) {
                return false;
            }
            done = close_value;
            if (++next < numbers.size()) {
                aim();
            }
        }
        if (end) {
            return put(std::string_view(pending).substr(done)) && next == numbers.size();
        }
        if (keep == std::string::npos) {
            // The start of the next noted cell may be cut by the chunk's end.
            const std::size_t tail = next < numbers.size() ? needle.size() : 0;
            keep = std::max(done, pending.size() - std::min(pending.size(), tail));
        }
        if (!put(std::string_view(pending).substr(done, keep - done))) {
            return false;
        }
        pending.erase(0, keep);
        const zip_int64_t count = zip_fread(in, chunk.data(), chunk.size());
        if (count < 0) {
            return false;
        }
        end = count == 0;
        pending.append(chunk.data(), static_cast<std::size_t>(count));
    }
}

// The sheets' parts of the workbook at `path` with their noted numbers
// written as their shortest digits (RewriteSheetNumbers); `sheets` holds
// each sheet's notes in the workbook's order. The archive is rewritten in
// place (a new file at `path`). False with the reason in `error`.
bool RewriteNumbers(const std::string& path, const std::vector<std::vector<SExactNumber>>& sheets, std::string& error) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &code);
    if (archive == nullptr) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, code);
        error = zip_error_strerror(&reason);
        zip_error_fini(&reason);
        return false;
    }
    std::vector<std::string> parts;
    bool done = true;
    for (std::size_t sheet = 0; done && sheet < sheets.size(); ++sheet) {
        if (sheets[sheet].empty()) {
            continue;
        }
        const std::string name = "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml";
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        zip_file_t* in = index >= 0 ? zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0) : nullptr;
        parts.push_back(path + ".sheet" + std::to_string(sheet + 1));
        std::FILE* out = std::fopen(parts.back().c_str(), "wb");
        done = in != nullptr && out != nullptr && RewriteSheetNumbers(in, out, sheets[sheet]);
        if (in != nullptr) {
            zip_fclose(in);
        }
        if (out != nullptr) {
            done = std::fclose(out) == 0 && done;
        }
        if (!done) {
            error = "the numbers of " + name + " cannot be rewritten";
            break;
        }
        zip_source_t* source = zip_source_file(archive, parts.back().c_str(), 0, -1);
        if (source == nullptr || zip_file_replace(archive, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            zip_source_free(source);
            error = zip_strerror(archive);
            done = false;
        }
    }
    if (done && zip_close(archive) != 0) {
        error = zip_strerror(archive);
        done = false;
    }
    if (!done) {
        zip_discard(archive);
    }
    for (const std::string& part : parts) {
        std::remove(part.c_str());
    }
    return done;
}

// Every digit of the value: the fraction of the second to the 100 ns,
// trailing zeros left out (and the point with them when none remain).
std::u16string IsoDateTimeText(const SDateTime& value) {
    constexpr int kTickDigits = 7;
    char text[48];
    int length = std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", value.Year(), value.Month(),
                               value.Day(), value.Hour(), value.Minute(), value.Second());
    if (value.Ticks() != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%0*u", kTickDigits,
                                value.Ticks());
        while (text[length - 1] == '0') {
            text[--length] = '\0';
        }
    }
    return Utf8ToUtf16(text);
}

// A double no sheet number stands for, as the servers write it.
std::u16string NonFiniteText(double value) {
    if (std::isnan(value)) {
        return u"NaN";
    }
    return value < 0 ? u"-Infinity" : u"Infinity";
}

// The number formats a cell may take; with the alignment and the colour
// they pick one workbook format.
enum class ENumberFormat : std::uint8_t { General, Text, Date, DateTime, DateTimeFraction, Time, TimeFraction };

const char* NumberFormatCode(ENumberFormat format) {
    switch (format) {
    case ENumberFormat::Text:
        return "@";
    case ENumberFormat::Date:
        return "yyyy-mm-dd";
    case ENumberFormat::DateTime:
        return "yyyy-mm-dd hh:mm:ss";
    case ENumberFormat::DateTimeFraction:
        return "yyyy-mm-dd hh:mm:ss.000";
    case ENumberFormat::Time:
        return "hh:mm:ss";
    case ENumberFormat::TimeFraction:
        return "hh:mm:ss.000";
    default:
        return nullptr;
    }
}

int NumberFormatChars(ENumberFormat format) {
    switch (format) {
    case ENumberFormat::Date:
        return kDateChars;
    case ENumberFormat::DateTime:
        return kDateTimeChars;
    case ENumberFormat::DateTimeFraction:
        return kDateTimeChars + kFractionChars;
    case ENumberFormat::Time:
        return kTimeChars;
    case ENumberFormat::TimeFraction:
        return kTimeChars + kFractionChars;
    default:
        return 0;
    }
}

bool IsNumericType(std::int32_t type) {
    return type == DSV_INT || type == DSV_INT64 || type == DSV_DOUBLE || type == DSV_DATETIME;
}

// COLORREF is 0x00BBGGRR, the writer's colours 0xRRGGBB.
lxw_color_t ToSheetColor(COLORREF color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

bool HasBackColor(COLORREF color) {
    return color != kDefaultColor && color != 0xEFFFFFFFu;
}

} // namespace

bool VariantFromCell(const SCellValue& value, SExcelCell& out, int options) {
    out.kind = SExcelCell::EKind::Empty;
    out.numeric_text = false;
    out.exact = true;
    out.text.clear();
    const bool unsigned_column = (value.column_flags & kColumnUnsigned) != 0;
    switch (value.type) {
    case DSV_TEXT:
    case DSV_TEXT_FIXED: {
        const std::u16string_view text(value.value.text != nullptr ? value.value.text : u"");
        out.kind = SExcelCell::EKind::Text;
        out.text.assign(text);
        const bool numeric_text = (value.column_flags & kColumnNumericText) != 0;
        if (numeric_text && ParseNumber(text, out.number)) {
            out.numeric_text = true;
            out.exact = HoldsEveryDigit(text, out.number);
        }
        if (!text.empty() && text.front() == u'=') {
            return true;
        }
        const bool keep_zeroes = (options & (kExcelLeadingZeroes | kExcelSmart | kExcelAsDisplayed)) != 0;
        return keep_zeroes && !numeric_text && IsDigitsWithLeadingZero(text);
    }
    case DSV_INT:
        out.kind = SExcelCell::EKind::Number;
        out.number = unsigned_column ? static_cast<double>(static_cast<std::uint32_t>(value.value.int32))
                                     : static_cast<double>(value.value.int32);
        return false;
    case DSV_INT64: {
        char digits[24];
        const std::int64_t number = value.value.int64;
        const auto end = unsigned_column
                             ? std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(number))
                             : std::to_chars(digits, digits + sizeof digits, number);
        out.kind = SExcelCell::EKind::Text;
        out.text.assign(digits, end.ptr);
        out.numeric_text = true;
        out.number =
            unsigned_column ? static_cast<double>(static_cast<std::uint64_t>(number)) : static_cast<double>(number);
        out.exact = unsigned_column ? static_cast<std::uint64_t>(number) <= std::uint64_t{kExactDoubleLimit}
                                    : (number <= kExactDoubleLimit && number >= -kExactDoubleLimit);
        return false;
    }
    case DSV_DOUBLE:
        if (!std::isfinite(value.value.number)) {
            out.kind = SExcelCell::EKind::Text;
            out.text = NonFiniteText(value.value.number);
            return false;
        }
        out.kind = SExcelCell::EKind::Number;
        out.number = value.value.number;
        return false;
    case DSV_DATETIME: {
        const bool timestamp_text = (options & kExcelSmart) && (value.column_flags & kColumnTimestamp);
        const bool before_serials = value.date_time.HasDate() && value.date_time.Year() < kFirstSerialYear;
        if (timestamp_text || before_serials) {
            // A timestamp goes as text to keep what a serial cannot hold, so
            // it keeps every digit, whatever the grid's format shows of it.
            out.kind = SExcelCell::EKind::Text;
            out.text = IsoDateTimeText(value.date_time);
            return false;
        }
        out.kind = SExcelCell::EKind::DateTime;
        out.date_time = value.date_time;
        return false;
    }
    default:
        return false;
    }
}

CString MakeSheetName(const char16_t* name) {
    std::u16string text(name != nullptr ? name : u"");
    for (char16_t& ch : text) {
        if (std::u16string_view(u"[]:*?/\\").find(ch) != std::u16string_view::npos) {
            ch = u'_';
        }
    }
    while (!text.empty() && text.front() == u'\'') {
        text.erase(0, 1);
    }
    std::size_t units = 0;
    for (int characters = 0; units < text.size() && characters < kExcelSheetNameLength; ++characters) {
        units += IsHighSurrogate(text[units]) && units + 1 < text.size() ? 2 : 1;
    }
    text.resize(units);
    while (!text.empty() && text.back() == u'\'') {
        text.pop_back();
    }
    return CString(text.c_str());
}

// ---- The workbook -------------------------------------------------------------------------

// What a column of the grid being exported asks of its cells.
struct SColumnRule {
    bool text = false;  // a text column: every cell with the number format "@"
    bool right = false; // its cells right-aligned (numbers and dates among text columns)
};

// One cell of the block being gathered.
struct SBlockCell {
    SExcelCell value;
    bool text = false; // VariantFromCell asked for text
    COLORREF color = kDefaultColor;
};

// What the workbook keeps of its current sheet while grids go into it.
struct SSheetColumn {
    double chars = 0.0; // the longest text written, in characters
    bool text = false;
    bool right = false;
};

struct KExcelAutomation::SState {
    KAtomicFile file;
    std::u16string path;
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    int next_row = 0; // the sheet row the next row goes to
    bool auto_fit = false;
    std::vector<SSheetColumn> columns;
    std::unordered_map<std::uint64_t, lxw_format*> formats;
    std::vector<CString> used_names;
    int default_name_number = 0;
    lxw_error first_error = LXW_NO_ERROR;
    int cut_texts = 0;
    CString first_cut;
    std::string utf8;     // one reused conversion buffer
    std::u16string fixed; // a text FixCellText had to change
    // Per sheet, in the workbook's order: the cells whose numbers must be
    // rewritten once it is closed (SExactNumber).
    std::vector<std::vector<SExactNumber>> exact_numbers;

    // Block of rows gathered before they go to the sheet.
    std::vector<SBlockCell> block;
    std::vector<std::u16string> labels;
    int block_count = 0;

    void Note(lxw_error result) {
        if (result != LXW_NO_ERROR && first_error == LXW_NO_ERROR) {
            first_error = result;
        }
    }

    lxw_format* Format(ENumberFormat number, bool right, COLORREF color) {
        if (number == ENumberFormat::General && !right && !HasBackColor(color)) {
            return nullptr;
        }
        const std::uint64_t key = (std::uint64_t{HasBackColor(color) ? color : kDefaultColor} << 8) |
                                  (static_cast<std::uint64_t>(number) << 1) | (right ? 1u : 0u);
        const auto found = formats.find(key);
        if (found != formats.end()) {
            return found->second;
        }
        lxw_format* format = workbook_add_format(workbook);
        if (const char* code = NumberFormatCode(number)) {
            format_set_num_format(format, code);
        }
        if (right) {
            format_set_align(format, LXW_ALIGN_RIGHT);
        }
        if (HasBackColor(color)) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, ToSheetColor(color));
        }
        formats.emplace(key, format);
        return format;
    }

    void Measure(int column, double chars) {
        SSheetColumn& state = columns[static_cast<std::size_t>(column)];
        state.chars = std::max(state.chars, chars);
    }

    // The text in UTF-8 as a cell holds it (FixCellText), cut to the cell
    // limit (counted in characters).
    const char* Utf8(std::u16string_view text, int row, int column) {
        if (FixCellText(text, fixed)) {
            text = fixed;
        }
        std::size_t units = 0;
        int characters = 0;
        while (units < text.size() && characters < kExcelMaxTextLength) {
            units += IsHighSurrogate(text[units]) && units + 1 < text.size() ? 2 : 1;
            ++characters;
        }
        if (units < text.size()) {
            if (cut_texts++ == 0) {
                char cell[32];
                lxw_rowcol_to_cell(cell, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column));
                first_cut = used_names.empty() ? CString() : used_names.back();
                first_cut += u"!";
                first_cut += CStringFromUtf8(cell).GetString();
            }
            text = text.substr(0, units);
        }
        utf8.resize(text.size() * 3 + 1);
        utf8.resize(Utf16ToUtf8(text, utf8.data()));
        return utf8.c_str();
    }

    void WriteText(int row, int column, std::u16string_view text, lxw_format* format) {
        const char* bytes = Utf8(text, row, column);
        Measure(column, static_cast<double>(std::min<std::size_t>(text.size(), kExcelMaxTextLength)));
        if (text.empty()) {
            if (format != nullptr) {
                Note(worksheet_write_blank(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), format));
            }
            return;
        }
        Note(worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), bytes, format));
    }

    void WriteNumber(int row, int column, double number, lxw_format* format) {
        char text[kNumberTextRoom];
        const auto end = std::to_chars(text, text + sizeof text, number);
        Measure(column, static_cast<double>(end.ptr - text));
        if (!WriterGivesShortest(number, std::string_view(text, static_cast<std::size_t>(end.ptr - text)))) {
            exact_numbers.resize(used_names.size());
            exact_numbers[used_names.size() - 1].push_back(
                SExactNumber{static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), number});
        }
        Note(
            worksheet_write_number(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), number, format));
    }

    void WriteDateTime(int row, int column, const SDateTime& value, bool fraction, COLORREF color) {
        fraction = fraction || value.Ticks() != 0;
        ENumberFormat number = fraction ? ENumberFormat::DateTimeFraction : ENumberFormat::DateTime;
        lxw_datetime sheet_value{};
        if (value.HasDate()) {
            sheet_value.year = static_cast<int>(value.Year());
            sheet_value.month = static_cast<int>(value.Month());
            sheet_value.day = static_cast<int>(value.Day());
            if (!value.HasTime() && !fraction) {
                number = ENumberFormat::Date;
            }
        } else {
            number = fraction ? ENumberFormat::TimeFraction : ENumberFormat::Time;
        }
        sheet_value.hour = static_cast<int>(value.Hour());
        sheet_value.min = static_cast<int>(value.Minute());
        sheet_value.sec = value.Second() + static_cast<double>(value.Ticks()) / SDateTime::kTicksPerSecond;
        Measure(column, NumberFormatChars(number));
        Note(worksheet_write_datetime(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), &sheet_value,
                                      Format(number, false, color)));
    }

    void WriteCell(int row, int column, const SBlockCell& cell, const SColumnRule& rule, bool timestamp) {
        const bool text_cell = cell.text || rule.text;
        const bool right = cell.text || (rule.text && rule.right);
        const SExcelCell& value = cell.value;
        switch (value.kind) {
        case SExcelCell::EKind::Empty:
            if (HasBackColor(cell.color)) {
                Note(worksheet_write_blank(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                           Format(ENumberFormat::General, false, cell.color)));
            }
            return;
        case SExcelCell::EKind::Number:
            if (text_cell) {
                char digits[32];
                const auto end = std::to_chars(digits, digits + sizeof digits, value.number);
                WriteText(row, column, Utf8ToUtf16(std::string_view(digits, end.ptr - digits)),
                          Format(ENumberFormat::Text, right, cell.color));
                return;
            }
            WriteNumber(row, column, value.number, Format(ENumberFormat::General, false, cell.color));
            return;
        case SExcelCell::EKind::Text:
            if (value.numeric_text && !text_cell && value.exact) {
                WriteNumber(row, column, value.number, Format(ENumberFormat::General, false, cell.color));
                return;
            }
            if (value.numeric_text && !value.exact) {
                // A double would lose digits: the number stays text, all of it.
                WriteText(row, column, value.text, Format(ENumberFormat::Text, true, cell.color));
                return;
            }
            WriteText(row, column, value.text,
                      Format(text_cell ? ENumberFormat::Text : ENumberFormat::General, right, cell.color));
            return;
        case SExcelCell::EKind::DateTime:
            WriteDateTime(row, column, value.date_time, timestamp, cell.color);
            return;
        }
    }

    // Column widths and text formats of the sheet being left; the writer
    // keeps them until the workbook is closed.
    void FinishSheet() {
        if (sheet == nullptr) {
            return;
        }
        for (std::size_t column = 0; column < columns.size(); ++column) {
            const SSheetColumn& state = columns[column];
            if (!auto_fit && !state.text) {
                continue;
            }
            const double width =
                auto_fit ? std::clamp(state.chars + 2.0, kDefaultColumnWidth, kMaxColumnWidth) : LXW_DEF_COL_WIDTH;
            Note(worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), width,
                                      state.text ? Format(ENumberFormat::Text, state.right, kDefaultColor) : nullptr));
        }
        sheet = nullptr;
        columns.clear();
        auto_fit = false;
    }

    // Sets the noted numbers of the closed workbook to their shortest digits.
    // The archive is rewritten under a name of its own (its tool puts a new
    // file in place), then copied into a fresh temporary of `file`, so that
    // the file that is committed is the one that file writes and syncs.
    bool ReplaceNumbers(std::u16string& reason) {
        if (std::all_of(exact_numbers.begin(), exact_numbers.end(),
                        [](const std::vector<SExactNumber>& sheet) { return sheet.empty(); })) {
            return true;
        }
        const std::string scratch = file.GetTemporaryPath() + ".numbers";
        std::string why;
        bool done = std::rename(file.GetTemporaryPath().c_str(), scratch.c_str()) == 0;
        if (!done) {
            why = std::strerror(errno);
        }
        done = done && RewriteNumbers(scratch, exact_numbers, why);
        file.Abort();
        done = done && file.Open(path, kNewFileModeDefault, &reason);
        if (std::FILE* in = done ? std::fopen(scratch.c_str(), "rb") : nullptr) {
            std::vector<char> chunk(kRewriteChunk);
            std::size_t count = 0;
            while ((count = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
                file.Write(chunk.data(), count);
            }
            done = std::ferror(in) == 0;
            why = done ? why : "it cannot be read back";
            std::fclose(in);
        } else if (done) {
            why = std::strerror(errno);
            done = false;
        }
        std::remove(scratch.c_str());
        if (!done && reason.empty()) {
            reason = u"Failed to write the numbers of the workbook " + path + u": " +
                     std::u16string(CStringFromUtf8(why).View());
        }
        return done;
    }

    bool IsNameUsed(const CString& name) const {
        return std::any_of(used_names.begin(), used_names.end(),
                           [&](const CString& used) { return CompareNoCase(used.View(), name.View()) == 0; });
    }

    // `base` and " (number)", the base cut so that the name keeps its length.
    static CString NumberedName(const CString& base, int number) {
        CString suffix;
        suffix.Format(u" (%d)", number);
        std::u16string text(base.View());
        CString cut = MakeSheetName(text.c_str());
        while (!text.empty() && cut.GetLength() + suffix.GetLength() > kExcelSheetNameLength) {
            text.pop_back();
            cut = MakeSheetName(text.c_str());
        }
        cut += suffix;
        return cut;
    }

    CString UniqueName(const CString& wanted) {
        if (wanted.IsEmpty()) {
            CString name;
            do {
                name.Format(u"Sheet%d", ++default_name_number);
            } while (IsNameUsed(name));
            return name;
        }
        if (!IsNameUsed(wanted)) {
            return wanted;
        }
        for (int number = 2;; ++number) {
            CString name = NumberedName(wanted, number);
            if (!IsNameUsed(name)) {
                return name;
            }
        }
    }

    bool AddSheet(const CString& wanted, int column_count, std::vector<CString>& names) {
        FinishSheet();
        const CString name = UniqueName(wanted);
        sheet = workbook_add_worksheet(workbook, Utf16ToUtf8(name.View()).c_str());
        if (sheet == nullptr) {
            return false;
        }
        used_names.push_back(name);
        names.push_back(name);
        next_row = 0;
        columns.assign(static_cast<std::size_t>(column_count), SSheetColumn{});
        return true;
    }
};

KExcelAutomation::KExcelAutomation() = default;

KExcelAutomation::~KExcelAutomation() {
    Abort();
}

void KExcelAutomation::SetOptions(int option_word) {
    m_option_word = option_word;
    m_options_set = true;
}

void KExcelAutomation::SetSheetRowCapForTests(int rows) {
    m_sheet_row_cap = std::clamp(rows, 2, kExcelSheetRows);
}

bool KExcelAutomation::IsOpen() const {
    return m_state != nullptr && m_state->workbook != nullptr;
}

bool KExcelAutomation::Open(const char16_t* path, CString& error) {
    Abort();
    m_message.Empty();
    m_block_rows.clear();
    m_sheet_names.clear();
    auto state = std::make_unique<SState>();
    state->path = path != nullptr ? path : u"";
    std::u16string reason;
    if (!state->file.Open(state->path, kNewFileModeDefault, &reason)) {
        error = CString(reason.c_str());
        return false;
    }
    // The writer opens the temporary by its name when the workbook is closed;
    // the rename of KAtomicFile then puts it in place.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    state->workbook = workbook_new_opt(state->file.GetTemporaryPath().c_str(), &options);
    if (state->workbook == nullptr) {
        state->file.Abort();
        error = u"Unable to start the workbook: out of memory";
        return false;
    }
    m_state = std::move(state);
    return true;
}

void KExcelAutomation::Abort() {
    if (m_state == nullptr) {
        return;
    }
    if (m_state->workbook != nullptr) {
        lxw_workbook_free(m_state->workbook);
        m_state->workbook = nullptr;
    }
    m_state->file.Abort();
    m_state.reset();
}

bool KExcelAutomation::Close(CString& error) {
    if (!IsOpen()) {
        error = u"No workbook is open.";
        return false;
    }
    SState& state = *m_state;
    state.FinishSheet();
    if (state.used_names.empty()) {
        // A workbook needs a sheet.
        state.AddSheet(CString(), 0, m_sheet_names);
        state.FinishSheet();
    }
    const lxw_error closed = workbook_close(state.workbook);
    state.workbook = nullptr;
    if (closed != LXW_NO_ERROR || state.first_error != LXW_NO_ERROR) {
        error = u"Failed to write the workbook ";
        error += state.path.c_str();
        error += u": ";
        error += CStringFromUtf8(lxw_strerror(closed != LXW_NO_ERROR ? closed : state.first_error));
        Abort();
        return false;
    }
    std::u16string reason;
    if (!state.ReplaceNumbers(reason) || !state.file.Commit(&reason)) {
        error = CString(reason.c_str());
        Abort();
        return false;
    }
    m_state.reset();
    return true;
}

// ExportDataSet:
//  1. The option word is "ExcelOptions" OR the command bits.
//  2. The rectangle: with a grid, its selection under kExcelSelectionOnly
//     when it has one, else every grid column and row; without a grid every
//     row and column of the data source. Grid columns become data columns.
//  3. The sheet: a new one, or under kExcelAppend the current one from the
//     row after the last written. A sheet holds at most the row cap; the
//     rows beyond it go to a new sheet with its own title row.
//  4. Column pass: under kExcelAsDisplayed every column is a text column;
//     under kExcelSmart the columns of exact numbers kept as text
//     (kExcelDecimalAsText), of 64-bit integers (kExcelBigintAsText) and of
//     timestamps (kExcelTimestampAsText); numbers and dates among them are
//     right-aligned.
//  5. A title row of column titles (an empty corner above the row labels),
//     then the rows, gathered kExcelBlockRows at a time and written block by
//     block, each cell through VariantFromCell (under kExcelAsDisplayed its
//     display text) with its colour under kExcelBackColors.
//  6. Under kExcelAutoFit the widths follow the longest text of each column.
bool KExcelAutomation::ExportDataSet(ISelectionRange* grid, IGridData& data, SDBDataSet* set, int command_bits,
                                     const char16_t* sheet_name, CString& error) {
    if (!IsOpen()) {
        error = u"No workbook is open.";
        return false;
    }
    SState& state = *m_state;
    const int options = (m_options_set ? m_option_word : ReadSetting(kScriptingExcelOptions)) | command_bits;

    SCellRect rect{0, 0, data.GetColumnCount() - 1, data.GetRowCount() - 1};
    if (grid != nullptr) {
        const SCellRect selection = grid->GetSelectionRect();
        if ((options & kExcelSelectionOnly) && selection.left >= 0) {
            rect = selection;
        } else {
            int visible = 0;
            while (grid->GetDataColumn(visible) >= 0) {
                ++visible;
            }
            rect.right = visible - 1;
        }
    }
    const bool labels = (options & kExcelRowLabels) != 0;
    const int first_data_column = labels ? 1 : 0;
    std::vector<int> columns;
    for (int column = std::max(rect.left, 0); column <= rect.right; ++column) {
        const int data_column = grid != nullptr ? grid->GetDataColumn(column) : column;
        if (data_column >= 0 && data_column < data.GetColumnCount() &&
            static_cast<int>(columns.size()) + first_data_column < kExcelSheetColumns) {
            columns.push_back(data_column);
        }
    }
    const int first_row = std::max(rect.top, 0);
    const int last_row = std::min(rect.bottom, data.GetRowCount() - 1);
    const int width = static_cast<int>(columns.size()) + first_data_column;

    const bool as_displayed = (options & kExcelAsDisplayed) != 0;
    const bool smart = (options & kExcelSmart) != 0;
    std::vector<SColumnRule> rules(columns.size());
    std::vector<bool> timestamps(columns.size(), false);
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const int column = columns[index];
        if (set == nullptr || column >= set->GetColumnCount()) {
            rules[index].text = as_displayed;
            continue;
        }
        // A variant column's rules are those of the type it held, whose
        // values keep its flags; its other values come with their own type.
        const std::int32_t type =
            set->GetColumnType(column) == DSV_VARIANT ? set->GetColumn(column)->held_type : set->GetColumnType(column);
        const std::int32_t flags = set->GetColumnFlags(column);
        const bool numeric_text = (flags & kColumnNumericText) != 0 && (type == DSV_TEXT || type == DSV_TEXT_FIXED);
        timestamps[index] =
            (type == DSV_DATETIME || (flags & kColumnDateTimeText) != 0) && (flags & kColumnTimestamp) != 0;
        const bool smart_text = smart && (((options & kExcelDecimalAsText) && numeric_text) ||
                                          ((options & kExcelBigintAsText) && type == DSV_INT64) ||
                                          ((options & kExcelTimestampAsText) && timestamps[index]));
        rules[index].text = as_displayed || smart_text;
        rules[index].right = rules[index].text && (IsNumericType(type) || numeric_text);
    }

    // A continuation sheet takes the grid's name too, numbered.
    auto start_sheet = [&]() {
        if (!state.AddSheet(MakeSheetName(sheet_name), width, m_sheet_names)) {
            error = u"Failed to add a worksheet to the workbook.";
            return false;
        }
        return true;
    };
    auto ensure_columns = [&]() {
        if (static_cast<int>(state.columns.size()) < width) {
            state.columns.resize(static_cast<std::size_t>(width));
        }
        for (std::size_t index = 0; index < rules.size(); ++index) {
            SSheetColumn& column = state.columns[index + static_cast<std::size_t>(first_data_column)];
            column.text = column.text || rules[index].text;
            column.right = column.right || rules[index].right;
        }
        state.auto_fit = state.auto_fit || (options & kExcelAutoFit) != 0;
    };
    auto write_titles = [&]() {
        SCellFormat format;
        for (std::size_t index = 0; index < columns.size(); ++index) {
            const char16_t* title = data.GetColumnTitle(columns[index], format);
            state.WriteText(state.next_row, static_cast<int>(index) + first_data_column, title != nullptr ? title : u"",
                            nullptr);
        }
        ++state.next_row;
    };
    auto flush_block = [&]() {
        if (state.block_count == 0) {
            return;
        }
        for (int block_row = 0; block_row < state.block_count; ++block_row) {
            if (labels) {
                state.WriteText(state.next_row, 0, state.labels[static_cast<std::size_t>(block_row)], nullptr);
            }
            for (std::size_t index = 0; index < columns.size(); ++index) {
                const SBlockCell& cell = state.block[static_cast<std::size_t>(block_row) * columns.size() + index];
                state.WriteCell(state.next_row, static_cast<int>(index) + first_data_column, cell, rules[index],
                                timestamps[index]);
            }
            ++state.next_row;
        }
        m_block_rows.push_back(state.block_count);
        state.block_count = 0;
    };

    const bool append = (options & kExcelAppend) != 0 && state.sheet != nullptr;
    if (!append || state.next_row + 2 > m_sheet_row_cap) {
        if (!start_sheet()) {
            return false;
        }
    }
    ensure_columns();
    write_titles();

    state.block.resize(static_cast<std::size_t>(kExcelBlockRows) * columns.size());
    state.labels.resize(labels ? kExcelBlockRows : 0);
    state.block_count = 0;
    const bool want_colors = (options & kExcelBackColors) != 0;
    std::u16string display;
    SCellValue value;
    for (int row = first_row; row <= last_row; ++row) {
        if (state.next_row + state.block_count >= m_sheet_row_cap) {
            flush_block();
            if (!start_sheet()) {
                return false;
            }
            ensure_columns();
            write_titles();
        }
        if (labels) {
            SCellFormat format;
            const char16_t* label = data.GetHeaderText(kHeaderRowLabel, row, -1, format);
            state.labels[static_cast<std::size_t>(state.block_count)] = label != nullptr ? label : u"";
        }
        for (std::size_t index = 0; index < columns.size(); ++index) {
            const int column = columns[index];
            SBlockCell& cell = state.block[static_cast<std::size_t>(state.block_count) * columns.size() + index];
            cell.color = kDefaultColor;
            cell.text = false;
            // The display text first: asking for it may move the text a
            // value points at.
            const bool need_display = as_displayed || want_colors;
            bool is_null = false;
            if (need_display) {
                SCellFormat format;
                const char16_t* text = data.GetCellText(row, column, format);
                display.assign(text != nullptr ? text : u"");
                is_null = format.IsNullCell();
                if (want_colors) {
                    cell.color = format.back_color;
                }
            }
            if (as_displayed) {
                cell.value.kind = is_null ? SExcelCell::EKind::Empty : SExcelCell::EKind::Text;
                cell.value.numeric_text = false;
                cell.value.text = display;
                continue;
            }
            data.GetCellValue(row, column, value);
            cell.text = VariantFromCell(value, cell.value, options);
        }
        if (++state.block_count == kExcelBlockRows) {
            flush_block();
        }
    }
    flush_block();
    if (state.cut_texts > 0) {
        m_message.Format(u"%d text(s) longer than %d characters were cut to that length (the first in cell %s).",
                         state.cut_texts, kExcelMaxTextLength, state.first_cut.GetString());
    }
    if (state.first_error != LXW_NO_ERROR) {
        error = u"Failed to write the worksheet: ";
        error += CStringFromUtf8(lxw_strerror(state.first_error));
        return false;
    }
    return true;
}

bool ExportToExcelFile(const char16_t* path, ISelectionRange* grid, IGridData& data, SDBDataSet* set, int command_bits,
                       const char16_t* sheet_name, CString& message, CString& error) {
    KExcelAutomation excel;
    if (!excel.Open(path, error)) {
        return false;
    }
    if (!excel.ExportDataSet(grid, data, set, command_bits, sheet_name, error)) {
        excel.Abort();
        return false;
    }
    message = excel.GetMessage();
    return excel.Close(error);
}

bool KExcelAutomation::ReadSelection(const char16_t* path, SDBDataSet& set, CString& error) {
    return ReadWorksheetIntoDataSet(path, set, error);
}
