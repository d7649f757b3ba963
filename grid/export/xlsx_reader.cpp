/*
 * Reads the active worksheet of an .xlsx workbook and delivers its cells either as an in-memory
 * array or as rows appended to a data set. XML events reach the sheet pass through ParsePart; the
 * pass decodes cells into one reused row buffer and hands each finished row to an IXlsxRowSink,
 * with a row number relative to the range and cells indexed by sheet column. One sink keeps the
 * rows for the array, the other maps a header row to the set's columns and converts values. An
 * open call must succeed before ReadRows, because decoding depends on the date system, styles and
 * shared strings loaded there, and the range is complete only after ReadRows. Errors travel as
 * false plus a text, while a sink that stops early does not count as an error.
 */
#include "grid/export/xlsx_reader.h"

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dbaccess/data_set.h"
#include "foundation/date_time.h"
#include "foundation/exception.h"
#include "foundation/string_functions.h"
#include "foundation/xml_pull_parser.h"
#include "platform/core/text_convert.h"

// A workbook is read in two steps. Opening reads the small parts whole, each
// with the pull parser: the package relationships lead to the workbook, which
// names the active tab, the date system and the sheets; the workbook's
// relationships lead to the active sheet, the styles (which cell formats are
// dates) and the shared strings (kept as one UTF-16 buffer with offsets).
// ReadRows then streams the sheet: the sheet view's selection and the
// dimension come before the cells, so the range is settled (or, for a used
// range without a usable dimension, settled by the first cell) before the
// first row goes to the sink, and rows go out one at a time in the order the
// sheet holds them, which is why rows out of order are an error.

namespace {

// Upper bound for one zip_fread, so Read may return fewer bytes than were asked for.
constexpr std::size_t kReadChunk = std::size_t{256} << 10;
// OLE dates: 1904-01-01 is day 1462; the 1900 system's serial 60 is its
// invented 29 February, after which serials and OLE dates agree.
constexpr double kDate1904Offset = 1462.0;
constexpr double kFirstSerialAfterLeapBug = 60.0;
// Days from 0000-03-01 to 1899-12-30 in the proleptic Gregorian calendar.
constexpr std::int64_t kOleEpochDays = 693899;
// A decimal number of up to 15 significant digits survives the trip through a double, so printing
// with 15 hides binary noise: 0.30000000000000004 comes out as 0.3.
constexpr int kNumberTextDigits = 15;

// ---- Package -----------------------------------------------------------------------

CString ZipErrorText(int code) {
    // zip_open reports its failure as a bare int, and the text can only be asked of an error
    // object built from it.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message belongs to the error object, so it has to be converted before zip_error_fini
    // releases it.
    CString text = CStringFromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Lets the pull parser read one archive entry. It takes over the open handle and closes it in the
// destructor; the handle belongs to the archive, so the package must outlive the source. ParsePart
// keeps to this by holding the source as a local.
class KZipPartSource final : public IXMLByteSource {
public:
    KZipPartSource(zip_file_t* file, std::string name) : m_file(file), m_name(std::move(name)) {
    }
    ~KZipPartSource() override {
        zip_fclose(m_file);
    }
    // A copy would close the same handle a second time.
    KZipPartSource(const KZipPartSource&) = delete;
    KZipPartSource& operator=(const KZipPartSource&) = delete;

    std::ptrdiff_t Read(char* buffer, std::size_t size, CString& error) override {
        const zip_int64_t count = zip_fread(m_file, buffer, std::min<std::size_t>(size, kReadChunk));
        // zip_fread gives a negative count on failure and 0 at the end of the entry; only the
        // negative one becomes an error, and the part's name goes into the text because the parser
        // does not know it.
        if (count < 0) {
            error = CStringFromUtf8("The workbook part " + m_name + " cannot be read: " + zip_file_strerror(m_file));
            return -1;
        }
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    zip_file_t* m_file;
    std::string m_name;
};

// The parts of a workbook, from a zip archive or given by name.
class KXlsxPackage {
public:
    KXlsxPackage() = default;
    ~KXlsxPackage() {
        if (m_zip != nullptr) {
            // Closes the archive without writing anything back, which fits an archive opened
            // read-only.
            zip_discard(m_zip);
        }
    }
    KXlsxPackage(const KXlsxPackage&) = delete;
    KXlsxPackage& operator=(const KXlsxPackage&) = delete;

    bool OpenFile(const std::string& path, CString& error) {
        int code = 0;
        // Without the strict consistency check: the writers of workbooks
        // (ours among them) leave local headers that differ from the central
        // directory in fields readers ignore. Damage still shows as a failed
        // read or a CRC error.
        m_zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
        if (m_zip == nullptr) {
            error = CStringFromUtf8("The file " + path +
                                    " is not a workbook that can be read (not a zip archive, or a damaged one): ");
            error += ZipErrorText(code);
            return false;
        }
        return true;
    }

    bool OpenBytes(std::string_view bytes, CString& error) {
        zip_error_t zip_error;
        zip_error_init(&zip_error);
        // The 0 tells libzip not to free the buffer, and libzip does not copy it either. The
        // caller's bytes must therefore stay alive and unchanged for as long as parts are read
        // from this package.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zip_error);
        if (source != nullptr) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &zip_error);
            if (m_zip == nullptr) {
                // The archive takes over the source only when it opens; after a failure the source
                // is still ours to free.
                zip_source_free(source);
            }
        }
        if (m_zip == nullptr) {
            error = u"The workbook is not a zip archive, or a damaged one: ";
            error += CStringFromUtf8(zip_error_strerror(&zip_error));
        }
        // Released on both paths, after its text has been copied into the caller's error.
        zip_error_fini(&zip_error);
        return m_zip != nullptr;
    }

    void SetParts(std::map<std::string, std::string> parts) {
        m_parts = std::move(parts);
    }

    bool Exists(const std::string& name) const {
        // The two storages compare names differently: given parts must match exactly, while
        // archive entries match regardless of case, so a relationship to "xl/Styles.xml" still
        // finds "xl/styles.xml" in an archive.
        if (m_zip == nullptr) {
            return m_parts.count(name) != 0;
        }
        return zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE) >= 0;
    }

    std::unique_ptr<IXMLByteSource> Open(const std::string& name, CString& error) const {
        if (m_zip == nullptr) {
            const auto found = m_parts.find(name);
            if (found == m_parts.end()) {
                error = CStringFromUtf8("The workbook has no part " + name);
                return nullptr;
            }
            return std::make_unique<KXMLMemorySource>(found->second);
        }
        // The entry is located first and opened by index, so that Open ignores case just as Exists
        // does. A name that is not found and an entry that cannot be opened end in the same error.
        const zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE);
        zip_file_t* file = index < 0 ? nullptr : zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr) {
            error = CStringFromUtf8("The workbook has no readable part " + name + ": " + zip_strerror(m_zip));
            return nullptr;
        }
        return std::make_unique<KZipPartSource>(file, name);
    }

private:
    // Null means the parts come from m_parts; Exists and Open choose their storage by this pointer
    // alone.
    zip_t* m_zip = nullptr;
    std::map<std::string, std::string> m_parts;
};

// Runs the pull parser over one part and hands each event to `on_event`,
// which returns false to stop early. False, with the error text naming the
// part, when the part is missing or its XML does not parse, or when
// `on_event` set `failure`.
template <typename OnEvent>
bool ParsePart(const KXlsxPackage& package, const std::string& name, CString& error, OnEvent on_event) {
    // Declared before the parser, which reads from it by reference, so that it is destroyed after
    // the parser.
    std::unique_ptr<IXMLByteSource> source = package.Open(name, error);
    if (!source) {
        return false;
    }
    KXMLPullParser parser(*source);
    CString failure;
    for (;;) {
        const KXMLPullParser::EEvent event = parser.Next();
        if (event == KXMLPullParser::EEvent::End) {
            return true;
        }
        if (event == KXMLPullParser::EEvent::Error) {
            error = CStringFromUtf8("The workbook part " + name + " is not valid XML: ");
            error += parser.GetErrorText();
            return false;
        }
        const bool go_on = on_event(parser, event, failure);
        // The failure text is looked at before the return value. A callback that returns false
        // with no text has simply seen enough, and the part then counts as read successfully; the
        // row passes rely on this to stop early.
        if (!failure.IsEmpty()) {
            error = CStringFromUtf8("The workbook part " + name + ": ");
            error += failure;
            return false;
        }
        if (!go_on) {
            return true;
        }
    }
}

// Names are compared without their namespace prefix, so it does not matter which prefix a writer
// chose for the spreadsheet namespace.
bool IsStart(KXMLPullParser& parser, KXMLPullParser::EEvent event, std::string_view local_name) {
    return event == KXMLPullParser::EEvent::StartElement && parser.GetLocalName() == local_name;
}

bool IsEnd(KXMLPullParser& parser, KXMLPullParser::EEvent event, std::string_view local_name) {
    return event == KXMLPullParser::EEvent::EndElement && parser.GetLocalName() == local_name;
}

// The found flag is dropped, which suits attributes whose absence means the same as an empty
// value. Where absence matters, as with a row's or a cell's "r", the callers use FindAttribute
// directly.
std::string_view Attribute(const KXMLPullParser& parser, std::string_view local_name) {
    std::string_view value;
    parser.FindAttribute(local_name, value);
    return value;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Accepts a whole integer with blanks around it and nothing else. Text without leading digits
// leaves `value` as it was, so a caller can preset a default, but "12x" returns false after 12 has
// been written.
template <typename Int> bool ParseInteger(std::string_view text, Int& value) {
    text = TrimBlanks(text);
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseNumber(std::string_view text, double& value) {
    text = TrimBlanks(text);
    // std::from_chars takes no leading plus sign, so one is removed here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars also understands "inf" and "nan"; the isfinite test keeps those from
    // becoming cell numbers.
    return status == std::errc() && end == text.data() + text.size() && !text.empty() && std::isfinite(value);
}

bool IsTrueText(std::string_view text) {
    return text == "1" || text == "true";
}

// A relationship target as a part name: absolute targets from the package
// root, others from the folder of the part that holds the relationships, with
// "." and ".." resolved (never above the root).
std::string ResolveTarget(const std::string& source_part, std::string_view target) {
    std::string path;
    if (!target.empty() && target.front() == '/') {
        target.remove_prefix(1);
    } else {
        const std::size_t slash = source_part.rfind('/');
        path = slash == std::string::npos ? std::string() : source_part.substr(0, slash + 1);
    }
    path.append(target);
    // Splits the path at slashes and rebuilds it. From "xl/workbook.xml", the target
    // "../xl/./styles.xml" gives the path "xl/../xl/./styles.xml": "xl" is pushed, then popped by
    // "..", pushed again, "." is dropped, and the result is "xl/styles.xml".
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The bound includes path.size(), so the last segment, which has no slash after it, is handled
    // too; start then becomes size + 1 and ends the loop.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, slash - start);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = slash + 1;
    }
    std::string resolved;
    for (const std::string& segment : segments) {
        resolved += (resolved.empty() ? "" : "/") + segment;
    }
    return resolved;
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The empty name stands for the package
// itself and gives "_rels/.rels".
std::string RelationshipsPart(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    if (slash == std::string::npos) {
        return "_rels/" + part + ".rels";
    }
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string CellName(int row, int column) {
    std::string letters;
    // Column letters have no zero digit, so 1 is subtracted before each division. For column 27,
    // rest starts at 28: 27 % 26 = 1 gives B, rest becomes 27 / 26 = 1, which gives A, so row 4 of
    // that column is "AB5".
    for (int rest = column + 1; rest > 0; rest = (rest - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
    }
    return letters + std::to_string(row + 1);
}

// Days from 1899-12-30 to a Gregorian date (the civil-days algorithm over
// 400-year eras, counted from 1 March so the leap day ends the year).
std::int64_t DaysFromOleEpoch(std::int64_t year, int month, int day) {
    // January and February count as the end of the previous year, because the year here starts in
    // March.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0, 31, 61, 92 for
    // March to June. The integer division produces the pattern of 30 and 31 day months without a
    // table.
    const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1900-03-01 the era is 4, the year of era 300 and the day of era 109572; 584388 + 109572
    // - 693899 = 61, the OLE number of that date.
    return era * 146097 + day_of_era - kOleEpochDays;
}

// An ISO 8601 date, "2024-05-06" with an optional "T13:14:15.5"; false for
// anything else.
bool ParseIsoDate(std::string_view text, double& ole_date) {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0;
    char tail[8] = {};
    // sscanf needs a terminated string, which a string_view does not promise. The cut bounds the
    // copy and leaves room for a full date and time.
    const std::string copy(text.substr(0, 40));
    const int fields =
        std::sscanf(copy.c_str(), "%5d-%2d-%2dT%2d:%2d:%lf%7s", &year, &month, &day, &hour, &minute, &second, tail);
    // Three fields are a date alone, and the time parts then keep their zeros. A seventh field
    // means text after the seconds: "Z" passes and the time is taken as it stands, while an offset
    // such as "+02:00" is refused. Seconds up to 60 and a fraction pass, which admits a leap
    // second.
    if (fields < 3 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second >= 61 || (fields == 7 && std::string_view(tail) != "Z")) {
        return false;
    }
    // Whole days plus the time as a fraction of 86400 seconds: "2024-05-06T12:00:00" gives 45418 +
    // 0.5 = 45418.5.
    ole_date =
        static_cast<double>(DaysFromOleEpoch(year, month, day)) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    return true;
}

// Built-in number formats that show dates or times.
bool IsBuiltInDateFormat(int id) {
    // Built-in ids usually have no numFmt element in the styles part, so their meaning has to come
    // from the id alone.
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
}

} // namespace

// ---- Free helpers ----------------------------------------------------------------------

bool ParseCellReference(std::string_view text, int& row, int& column) {
    // Reads letters, then digits, each with an optional "$" in front, and writes the zero-based
    // results only on success. In "$AB$12" the letters give 1, then 1 * 26 + 2 = 28, so column 27;
    // the digits give row 11.
    std::size_t at = 0;
    auto skip_dollar = [&] {
        if (at < text.size() && text[at] == '$') {
            ++at;
        }
    };
    skip_dollar();
    int column_number = 0;
    const std::size_t letters_start = at;
    for (; at < text.size() && at - letters_start < 4; ++at) {
        // Clearing bit 0x20 folds lower case into upper case; within the range test that follows,
        // only ASCII letters pass.
        const char upper = static_cast<char>(text[at] & ~0x20);
        if (upper < 'A' || upper > 'Z') {
            break;
        }
        column_number = column_number * 26 + (upper - 'A' + 1);
    }
    // At most four letters are read, so column_number cannot overflow however long the text is,
    // and a name too long for a sheet is refused here by its size.
    if (at == letters_start || column_number > kXlsxMaxColumns) {
        return false;
    }
    skip_dollar();
    int row_number = 0;
    const std::size_t digits_start = at;
    // Eight digits fit an int. A longer number leaves `at` short of the end of the text and is
    // refused by the test after the loop.
    for (; at < text.size() && at - digits_start < 8; ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return false;
        }
        row_number = row_number * 10 + (text[at] - '0');
    }
    if (at == digits_start || at != text.size() || row_number < 1 || row_number > kXlsxMaxRows) {
        return false;
    }
    row = row_number - 1;
    column = column_number - 1;
    return true;
}

// Takes "B2" as a range of one cell and accepts corners in any order: "C5:A2" becomes rows 1 to 4
// and columns 0 to 2. Whole columns or rows such as "A:C" fail, because each corner needs both
// letters and digits. `range` stays untouched on failure.
bool ParseRangeReference(std::string_view text, SXlsxRange& range) {
    const std::size_t colon = text.find(':');
    const std::string_view first = text.substr(0, colon);
    const std::string_view last = colon == std::string_view::npos ? first : text.substr(colon + 1);
    int row_a = 0;
    int column_a = 0;
    int row_b = 0;
    int column_b = 0;
    if (!ParseCellReference(first, row_a, column_a) || !ParseCellReference(last, row_b, column_b)) {
        return false;
    }
    range = {std::min(row_a, row_b), std::min(column_a, column_b), std::max(row_a, row_b),
             std::max(column_a, column_b)};
    return true;
}

// Letters inside quotes ("days") and brackets ([Red], [$-409], [h]) are not
// date tokens; a backslash, '_' and '*' take the next character with them.
bool IsDateFormatCode(std::string_view code) {
    // Stops at the first date letter outside the skipped parts. "[$-409]d-mmm" is a date because
    // of its "d", while "General" and "0.0\" days\"" contain none. "m" counts whether it means
    // month or minute.
    for (std::size_t at = 0; at < code.size(); ++at) {
        const char ch = code[at];
        if (ch == '"') {
            const std::size_t close = code.find('"', at + 1);
            // An unclosed quote swallows the rest of the code; the loop's own increment then steps
            // past the end and finishes. An unclosed bracket below acts the same way.
            at = close == std::string_view::npos ? code.size() : close;
        } else if (ch == '[') {
            const std::size_t close = code.find(']', at + 1);
            at = close == std::string_view::npos ? code.size() : close;
        } else if (ch == '\\' || ch == '_' || ch == '*') {
            ++at;
        } else if (std::string_view("yYmMdDhHsS").find(ch) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

double SerialToOleDate(double serial, bool date1904) {
    if (date1904) {
        return serial + kDate1904Offset;
    }
    // Serials 1 to 59 lie before the invented leap day and are one behind: serial 1 is 1900-01-01,
    // OLE day 2, and 59 becomes 60, 1900-02-28. Below 1 there is only a time of day, so 0.5 stays
    // noon.
    if (serial < 1.0 || serial >= kFirstSerialAfterLeapBug) {
        return serial;
    }
    return serial + 1.0;
}

// Takes only the numeric types listed; for any other type, strings and dates included, it returns
// false and leaves `number` alone.
bool VariantToDouble(const VARIANT& value, double& number) {
    constexpr double kCurrencyScale = 10000.0;
    switch (value.vt) {
    case VT_I2:
        number = value.iVal;
        return true;
    case VT_I4:
        number = value.lVal;
        return true;
    case VT_R4:
        number = value.fltVal;
        return true;
    case VT_R8:
        number = value.dblVal;
        return true;
    case VT_CY:
        // A currency value is an integer counting ten-thousandths, so 12345 means 1.2345.
        number = static_cast<double>(value.cyVal) / kCurrencyScale;
        return true;
    default:
        return false;
    }
}

// ---- The workbook --------------------------------------------------------------------

struct KXlsxReader::SWorkbook {
    KXlsxPackage package;
    bool date1904 = false;
    std::string sheet_part;
    // The position in the list is the style number, so the list needs one entry for each cell
    // format, in file order.
    std::vector<bool> date_styles; // per cell format (the cell's s attribute)
    std::u16string shared_text;
    // String i occupies shared_text from shared_starts[i] up to shared_starts[i + 1], so neither a
    // length nor a separate string object is kept for it.
    std::vector<std::uint32_t> shared_starts; // each string's start; one more at the end
};

KXlsxReader::KXlsxReader() : m_book(std::make_unique<SWorkbook>()) {
}

// Defined here and not in the header because SWorkbook, which the unique_ptr has to delete, is a
// complete type only in this file.
KXlsxReader::~KXlsxReader() = default;

bool KXlsxReader::IsDate1904() const {
    return m_book->date1904;
}

const std::string& KXlsxReader::GetSheetPart() const {
    return m_book->sheet_part;
}

bool KXlsxReader::OpenFile(const char16_t* path, CString& error) {
    // A null path is passed on as an empty one, so the failure is reported through the archive
    // library like that of any other unusable path.
    const std::string native = Utf16ToUtf8(path != nullptr ? std::u16string_view(path) : std::u16string_view());
    return m_book->package.OpenFile(native, error) && Load(error);
}

bool KXlsxReader::OpenZipBytes(std::string_view bytes, CString& error) {
    // The reader keeps reading from `bytes` during ReadRows as well, so they have to outlive it
    // and not just this call.
    return m_book->package.OpenBytes(bytes, error) && Load(error);
}

bool KXlsxReader::OpenParts(std::map<std::string, std::string> parts, CString& error) {
    // With no archive open, the package finds parts in this map by exact name, and ReadRows later
    // reads the sheet from it too.
    m_book->package.SetParts(std::move(parts));
    return Load(error);
}

namespace {

struct SRelationship {
    std::string type;
    std::string target;
};

// The relationships of a part by id; a package without the part has none.
bool ReadRelationships(const KXlsxPackage& package, const std::string& part,
                       std::map<std::string, SRelationship>& relationships, CString& error) {
    const std::string rels = RelationshipsPart(part);
    if (!package.Exists(rels)) {
        return true;
    }
    return ParsePart(package, rels, error, [&](KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure) {
        // Tested before the insert on each event, which keeps the map bounded while the part is
        // still being parsed.
        if (relationships.size() >= kXlsxMaxListEntries) {
            failure = u"more relationships than the reader takes";
            return false;
        }
        // An external target is a link out of the workbook and not a part name, so it must not be
        // resolved as one.
        if (IsStart(parser, event, "Relationship") && Attribute(parser, "TargetMode") != "External") {
            // Targets are resolved against the part that owns the relationships, not against the
            // .rels part in its "_rels" folder. With a repeated id the last entry wins.
            relationships[std::string(Attribute(parser, "Id"))] = {std::string(Attribute(parser, "Type")),
                                                                   ResolveTarget(part, Attribute(parser, "Target"))};
        }
        return true;
    });
}

// The first relationship whose type ends in `/kind`; empty when none.
std::string TargetOfType(const std::map<std::string, SRelationship>& relationships, std::string_view kind) {
    // The map is ordered by id, so "first" means the lowest id as text. Only the end of the type
    // is compared, since the transitional and strict forms of the format put different prefixes
    // before the same last word.
    for (const auto& [id, relationship] : relationships) {
        if (EndsWith(relationship.type, kind)) {
            return relationship.target;
        }
    }
    return {};
}

} // namespace

// Fills SWorkbook in the order the parts depend on each other: the workbook's own path is needed
// to resolve its relationships, and these give the sheet, the styles and the strings. A missing
// sheet is an error, while missing styles or strings just leave their tables without entries.
bool KXlsxReader::Load(CString& error) {
    SWorkbook& book = *m_book;
    std::map<std::string, SRelationship> package_rels;
    if (!ReadRelationships(book.package, "", package_rels, error)) {
        return false;
    }
    std::string workbook_part = TargetOfType(package_rels, "/officeDocument");
    if (workbook_part.empty()) {
        // Falls back to the customary place of the workbook part when the package relationships do
        // not name one.
        workbook_part = "xl/workbook.xml";
    }

    int active_tab = 0;
    bool in_view_list = false;
    bool view_seen = false;
    std::vector<std::string> sheet_ids;
    const bool workbook_read =
        ParsePart(book.package, workbook_part, error,
                  [&](KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure) {
                      if (IsStart(parser, event, "workbookPr")) {
                          // A missing attribute reads as false, which is the 1900 date system.
                          book.date1904 = IsTrueText(Attribute(parser, "date1904"));
                      } else if (IsStart(parser, event, "bookViews")) {
                          in_view_list = true;
                      } else if (IsStart(parser, event, "workbookView") && in_view_list && !view_seen) {
                          // Only the first view inside bookViews decides the active tab; a
                          // workbook open in several windows lists more of them. Without a usable
                          // activeTab the first sheet, tab 0, stays chosen.
                          view_seen = true;
                          int tab = 0;
                          if (ParseInteger(Attribute(parser, "activeTab"), tab) && tab >= 0) {
                              active_tab = tab;
                          }
                      } else if (IsEnd(parser, event, "bookViews")) {
                          in_view_list = false;
                      } else if (IsStart(parser, event, "sheet")) {
                          if (sheet_ids.size() >= kXlsxMaxListEntries) {
                              failure = u"more sheets than the reader takes";
                              return false;
                          }
                          // This is the relationship id (r:id), found by its local name, and not
                          // the separate sheetId number. Sheets of all types are kept in file
                          // order, since activeTab counts them all; dropping one here would shift
                          // the index.
                          sheet_ids.emplace_back(Attribute(parser, "id"));
                      }
                      return true;
                  });
    if (!workbook_read) {
        return false;
    }
    if (sheet_ids.empty()) {
        error = u"The workbook lists no sheets.";
        return false;
    }
    std::map<std::string, SRelationship> book_rels;
    if (!ReadRelationships(book.package, workbook_part, book_rels, error)) {
        return false;
    }
    // A tab number beyond the list falls back to the first sheet.
    const std::string& sheet_id =
        sheet_ids[static_cast<std::size_t>(active_tab) < sheet_ids.size() ? static_cast<std::size_t>(active_tab) : 0];
    const auto sheet = book_rels.find(sheet_id);
    if (sheet == book_rels.end()) {
        error = CStringFromUtf8("The workbook's active sheet (" + sheet_id + ") has no part.");
        return false;
    }
    // The relationship's type tells a worksheet from a chart or dialog sheet, which share the same
    // tab list but have no cell grid to read.
    if (!EndsWith(sheet->second.type, "/worksheet")) {
        error = u"The workbook's active sheet is not a worksheet (a chart or dialog sheet).";
        return false;
    }
    book.sheet_part = sheet->second.target;
    if (!book.package.Exists(book.sheet_part)) {
        error = CStringFromUtf8("The workbook has no part " + book.sheet_part + " for its active sheet.");
        return false;
    }

    const std::string styles = TargetOfType(book_rels, "/styles");
    if (!styles.empty() && book.package.Exists(styles)) {
        // Formats declared in the workbook, by id, with whether they show dates. The styles part
        // lists them before the cell formats, so they are complete by the time an xf looks its id
        // up.
        std::map<int, bool> custom_formats;
        int cell_formats_depth = 0;
        const bool read = ParsePart(
            book.package, styles, error, [&](KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure) {
                if (custom_formats.size() >= kXlsxMaxListEntries || book.date_styles.size() >= kXlsxMaxCellFormats) {
                    failure = u"more number or cell formats than the reader takes";
                    return false;
                }
                if (IsStart(parser, event, "numFmt")) {
                    int id = 0;
                    if (ParseInteger(Attribute(parser, "numFmtId"), id)) {
                        custom_formats[id] = IsDateFormatCode(Attribute(parser, "formatCode"));
                    }
                } else if (IsStart(parser, event, "cellXfs")) {
                    // Remembers the depth so that only direct children of cellXfs count. The same
                    // xf element also appears under cellStyleXfs, whose entries the cells' s
                    // attribute does not refer to.
                    cell_formats_depth = parser.GetDepth();
                } else if (IsEnd(parser, event, "cellXfs")) {
                    cell_formats_depth = 0;
                } else if (IsStart(parser, event, "xf") && cell_formats_depth > 0 &&
                           parser.GetDepth() == cell_formats_depth + 1) {
                    int id = 0;
                    // The result is ignored on purpose: an xf without a numFmtId keeps 0, the
                    // general format, but must still add an entry so that later style numbers stay
                    // aligned.
                    ParseInteger(Attribute(parser, "numFmtId"), id);
                    const auto custom = custom_formats.find(id);
                    // A format declared in the workbook takes precedence over the built-in meaning
                    // of the same id.
                    book.date_styles.push_back(custom != custom_formats.end() ? custom->second
                                                                              : IsBuiltInDateFormat(id));
                }
                return true;
            });
        if (!read) {
            return false;
        }
    }

    const std::string strings = TargetOfType(book_rels, "/sharedStrings");
    // The start of the first string. Each closing si then adds the end of its string, which is
    // also the start of the next.
    book.shared_starts.assign(1, 0);
    if (!strings.empty() && book.package.Exists(strings)) {
        int phonetic_depth = 0;
        bool in_text = false;
        const bool read = ParsePart(
            book.package, strings, error, [&](KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure) {
                if (event == KXMLPullParser::EEvent::Text) {
                    // Text adds up until the si ends, so the runs of a rich-text string and text
                    // delivered in several events join into one string. Text in rPh is a reading
                    // aid for the characters and not part of the value.
                    if (in_text && phonetic_depth == 0) {
                        const std::string_view text = parser.GetText();
                        // The check uses the UTF-8 byte count as an upper bound for the UTF-16
                        // units, so text outside ASCII can reach the limit before it would really
                        // fill it.
                        if (book.shared_text.size() + text.size() > kXlsxMaxSharedTextUnits) {
                            failure = u"the shared strings are larger than the reader takes";
                            return false;
                        }
                        const std::size_t old_size = book.shared_text.size();
                        // UTF-8 never needs fewer bytes than UTF-16 needs units: a two-byte letter
                        // becomes one unit, a four-byte character two. Growing by the byte count
                        // therefore gives enough room, and the second resize cuts back to the
                        // units written.
                        book.shared_text.resize(old_size + text.size());
                        book.shared_text.resize(old_size + Utf8ToUtf16(text, book.shared_text.data() + old_size));
                    }
                } else if (IsStart(parser, event, "t")) {
                    in_text = true;
                } else if (IsEnd(parser, event, "t")) {
                    in_text = false;
                } else if (IsStart(parser, event, "rPh")) {
                    ++phonetic_depth;
                } else if (IsEnd(parser, event, "rPh")) {
                    --phonetic_depth;
                } else if (IsEnd(parser, event, "si")) {
                    // The list holds one entry more than there are strings, so "size > limit"
                    // means that the permitted number has already been stored.
                    if (book.shared_starts.size() > kXlsxMaxSharedStrings) {
                        failure = u"more shared strings than the reader takes";
                        return false;
                    }
                    // Offsets are 32 bits wide, so kXlsxMaxSharedTextUnits must stay within that
                    // range if it is ever raised.
                    book.shared_starts.push_back(static_cast<std::uint32_t>(book.shared_text.size()));
                }
                return true;
            });
        if (!read) {
            return false;
        }
    }
    return true;
}

// ---- Streaming the sheet ---------------------------------------------------------------

namespace {

// The state of one pass over the sheet part.
class KSheetPass {
public:
    // The tables and the sink are held by reference and must outlive the pass; ReadRows keeps the
    // pass as a local for this reason.
    KSheetPass(const KXlsxReader& reader, const std::vector<bool>& date_styles, const std::u16string& shared_text,
               const std::vector<std::uint32_t>& shared_starts, IXlsxRowSink& sink)
        : m_date1904(reader.IsDate1904()), m_date_styles(date_styles), m_shared_text(shared_text),
          m_shared_starts(shared_starts), m_sink(sink) {
    }

    // False (stop) when the sink stops or the selection's rows are done;
    // `failure` set for bad content.
    bool OnEvent(KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure);
    // The range once the pass is over.
    SXlsxRange FinalRange() const;

private:
    enum class EValueKind : std::uint8_t { Number, Shared, Text, InlineText, Boolean, Error, IsoDate };

    bool StartSheetData();
    bool StartRow(KXMLPullParser& parser, CString& failure);
    bool StartCell(KXMLPullParser& parser, CString& failure);
    bool EndCell(CString& failure);
    bool EndRow();
    bool DecodeValue(SXlsxCell& cell, CString& failure);
    void ResetRowCells();

    const bool m_date1904;
    const std::vector<bool>& m_date_styles;
    const std::u16string& m_shared_text;
    const std::vector<std::uint32_t>& m_shared_starts;
    IXlsxRowSink& m_sink;

    // Before the cells: the first sheet view's selections by pane, and the
    // dimension.
    int m_views_seen = 0;
    // Selections and panes are taken only while this is set, so a second view of the same sheet
    // cannot replace those of the first.
    bool m_in_first_view = false;
    // A view without a pane element, or with one that names no active pane, uses the top left one.
    std::string m_active_pane = "topLeft";
    std::map<std::string, std::string> m_selections;
    // Used when the view has no selection recorded for its active pane.
    std::string m_first_selection;
    bool m_has_dimension = false;
    SXlsxRange m_dimension;

    // The range: a selection is fixed; a used range has its top row (-1
    // until the first cell when there is no dimension) and grows.
    bool m_selection_mode = false;
    // In used-range mode only first_row matters during the pass, as the base of the row numbers
    // given to the sink; FinalRange works out the other sides from the cells seen.
    SXlsxRange m_range;
    bool m_any_cell = false;
    // These start beyond the possible values so that the first cell sets them all.
    int m_min_column = kXlsxMaxColumns;
    int m_max_column = -1;
    int m_max_row = -1;

    // The row and the cell being read.
    bool m_in_sheet_data = false;
    // Starts at -1 so that a first row without a number becomes row 0.
    int m_row = -1;
    bool m_in_row = false;
    int m_column = -1;
    bool m_in_cell = false;
    EValueKind m_value_kind = EValueKind::Number;
    int m_style = 0;
    // Tells an empty string, where a v or t element was present, from a cell that holds only
    // formatting.
    bool m_has_value = false;
    int m_text_depth = 0; // inside <v>, or inside <is><t> outside phonetic runs
    int m_phonetic_depth = 0;
    std::string m_value;
    // Indexed by sheet column and reused for each row. Entries at or past m_cells_used are Empty,
    // which lets a row with gaps be passed on without filling them.
    std::vector<SXlsxCell> m_cells;
    std::size_t m_cells_used = 0;
};

// The central switch of the pass. It collects value text first, then handles elements by place:
// inside a cell, inside the sheet data, and before it. Returning false ends the parse; whether
// that is an error depends on `failure` alone.
bool KSheetPass::OnEvent(KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure) {
    using EEvent = KXMLPullParser::EEvent;
    if (event == EEvent::Text) {
        // The text of a formula's f element arrives while m_text_depth is 0 and is skipped, so the
        // cell's value is the result stored in v.
        if (m_text_depth > 0 && m_phonetic_depth == 0) {
            // Checked before appending, so the buffer stays bounded even when a value comes in
            // many pieces.
            if (m_value.size() + parser.GetText().size() > kXlsxMaxCellBytes) {
                failure =
                    CStringFromUtf8("the cell " + CellName(m_row, m_column) + " holds more text than the reader takes");
                return false;
            }
            m_value.append(parser.GetText());
        }
        return true;
    }
    const std::string_view name = parser.GetLocalName();
    const bool start = event == EEvent::StartElement;
    if (m_in_sheet_data) {
        if (m_in_cell) {
            if (name == "v" || name == "t") {
                m_text_depth += start ? 1 : -1;
                // Set by the element and not by its text, so an inline string with an empty t
                // counts as text of length zero.
                m_has_value = true;
            } else if (name == "rPh") {
                m_phonetic_depth += start ? 1 : -1;
            } else if (name == "c" && !start) {
                // The cell is decoded at its end tag, when all pieces of the value have arrived.
                return EndCell(failure);
            }
            return true;
        }
        if (name == "c" && start) {
            return StartCell(parser, failure);
        }
        if (name == "row") {
            return start ? StartRow(parser, failure) : EndRow();
        }
        if (name == "sheetData" && !start) {
            m_in_sheet_data = false;
        }
        return true;
    }
    if (!start) {
        if (name == "sheetView") {
            m_in_first_view = false;
        }
        return true;
    }
    if (name == "sheetView") {
        m_in_first_view = ++m_views_seen == 1;
    } else if (name == "pane" && m_in_first_view) {
        const std::string_view pane = Attribute(parser, "activePane");
        m_active_pane = pane.empty() ? "topLeft" : std::string(pane);
    } else if (name == "selection" && m_in_first_view) {
        std::string_view pane = Attribute(parser, "pane");
        std::string_view sqref;
        // Without a list of selected areas, the active cell alone stands for the selection.
        if (!parser.FindAttribute("sqref", sqref)) {
            sqref = Attribute(parser, "activeCell");
        }
        // sqref may list several areas separated by blanks; only the first counts, so "B2:C5 E1"
        // gives "B2:C5".
        const std::string first_area(sqref.substr(0, sqref.find(' ')));
        if (pane.empty()) {
            pane = "topLeft";
        }
        if (m_first_selection.empty()) {
            m_first_selection = first_area;
        }
        // Only the four panes a view has; a file naming others gains nothing.
        for (const char* known : {"topLeft", "topRight", "bottomLeft", "bottomRight"}) {
            if (pane == known) {
                m_selections[known] = first_area;
            }
        }
    } else if (name == "dimension") {
        // A dimension that does not parse is treated as if there were none.
        m_has_dimension = ParseRangeReference(Attribute(parser, "ref"), m_dimension);
    } else if (name == "sheetData") {
        return StartSheetData();
    }
    return true;
}

// Settles the range before the first cell, in this order: the active pane's selection, the
// dimension, and failing both, whatever the cells turn out to fill.
bool KSheetPass::StartSheetData() {
    m_in_sheet_data = true;
    const auto active = m_selections.find(m_active_pane);
    const std::string& selection = active != m_selections.end() ? active->second : m_first_selection;
    SXlsxRange selected;
    // A selection of a single cell is just the cursor and does not restrict the import; it takes
    // at least two cells to read the selection alone. An empty or unreadable selection falls
    // through in the same way.
    if (ParseRangeReference(selection, selected) &&
        (selected.first_row != selected.last_row || selected.first_column != selected.last_column)) {
        m_selection_mode = true;
        m_range = selected;
        return true;
    }
    if (m_has_dimension) {
        m_range = m_dimension;
        return true;
    }
    // The -1 marks the top row as unknown. EndCell sets it at the first cell, and until then
    // EndRow passes no row on.
    m_range = {-1, kXlsxMaxColumns, -1, -1};
    return true;
}

bool KSheetPass::StartRow(KXMLPullParser& parser, CString& failure) {
    // A row without an r attribute follows directly on the one before it.
    int row = m_row + 1;
    std::string_view number;
    if (parser.FindAttribute("r", number)) {
        if (!ParseInteger(number, row) || row < 1 || row > kXlsxMaxRows) {
            failure = CStringFromUtf8("a row number outside 1 to 1048576 or malformed: \"" +
                                      std::string(number.substr(0, 32)) + "\"");
            return false;
        }
        // The file counts rows from 1, everything here from 0.
        --row;
    }
    // Sinks depend on rising row numbers, so a repeated row is refused as well. The second test
    // catches unnumbered rows that run past the last one of a sheet.
    if (row <= m_row || row >= kXlsxMaxRows) {
        failure = CStringFromUtf8("row " + std::to_string(row + 1) + " comes after row " + std::to_string(m_row + 1) +
                                  " (rows out of order)");
        return false;
    }
    if (m_selection_mode && row > m_range.last_row) {
        // No failure text is set, so ParsePart reports success and the rest of the sheet is never
        // parsed.
        return false; // the selection's rows are done
    }
    m_row = row;
    m_in_row = true;
    // Column numbers without references start over with each row.
    m_column = -1;
    return true;
}

bool KSheetPass::StartCell(KXMLPullParser& parser, CString& failure) {
    if (!m_in_row) {
        failure = u"a cell outside a row";
        return false;
    }
    // A cell with a reference sets the column outright, one without takes the next column. Cells
    // of a row may come in any column order, since each goes to its own slot in m_cells; for a
    // repeated column the later cell wins.
    std::string_view reference;
    if (parser.FindAttribute("r", reference)) {
        int row = 0;
        if (!ParseCellReference(reference, row, m_column)) {
            failure = CStringFromUtf8("a cell reference beyond the sheet or malformed: \"" +
                                      std::string(reference.substr(0, 32)) + "\"");
            return false;
        }
        // The reference repeats the row number, and a mismatch would leave it unclear which row
        // the value belongs to.
        if (row != m_row) {
            failure =
                CStringFromUtf8("the cell " + std::string(reference) + " lies in row " + std::to_string(m_row + 1));
            return false;
        }
    } else if (++m_column >= kXlsxMaxColumns) {
        failure = CStringFromUtf8("row " + std::to_string(m_row + 1) + " holds more than 16384 cells");
        return false;
    }
    const std::string_view type = Attribute(parser, "t");
    // A cell without a type is a number, and that includes dates, which only their style tells
    // apart.
    if (type.empty() || type == "n") {
        m_value_kind = EValueKind::Number;
    } else if (type == "s") {
        m_value_kind = EValueKind::Shared;
    } else if (type == "str") {
        m_value_kind = EValueKind::Text;
    } else if (type == "inlineStr") {
        m_value_kind = EValueKind::InlineText;
    } else if (type == "b") {
        m_value_kind = EValueKind::Boolean;
    } else if (type == "e") {
        m_value_kind = EValueKind::Error;
    } else if (type == "d") {
        m_value_kind = EValueKind::IsoDate;
    } else {
        failure = CStringFromUtf8("the cell " + CellName(m_row, m_column) + " has an unknown type \"" +
                                  std::string(type.substr(0, 16)) + "\"");
        return false;
    }
    // A cell without an s attribute uses format 0. The value is not checked here; DecodeValue
    // tests it against the style list.
    m_style = 0;
    ParseInteger(Attribute(parser, "s"), m_style);
    m_value.clear();
    m_has_value = false;
    m_text_depth = 0;
    m_phonetic_depth = 0;
    m_in_cell = true; // an empty <c/> ends at once with its end event
    return true;
}

// Turns the collected text into a typed cell. It returns false only with `failure` set, and clears
// the slot's old text first, because the slot is reused from earlier rows.
bool KSheetPass::DecodeValue(SXlsxCell& cell, CString& failure) {
    cell.text.clear();
    if (!m_has_value) {
        cell.kind = EXlsxCellKind::Empty;
        return true;
    }
    const auto text_cell = [&](EXlsxCellKind kind) {
        cell.kind = kind;
        // Sized by the byte count, which is enough room for the UTF-16 form, then cut to the units
        // written, as with the shared strings.
        cell.text.resize(m_value.size());
        cell.text.resize(Utf8ToUtf16(m_value, cell.text.data()));
    };
    const auto bad = [&](const char* what) {
        failure = CStringFromUtf8(std::string("the cell ") + CellName(m_row, m_column) + " holds " + what + " \"" +
                                  m_value.substr(0, 32) + "\"");
        return false;
    };
    switch (m_value_kind) {
    case EValueKind::Number:
        // An empty or blank v in a number cell means no value, not a malformed one.
        if (TrimBlanks(m_value).empty()) {
            cell.kind = EXlsxCellKind::Empty;
            return true;
        }
        if (!ParseNumber(m_value, cell.number)) {
            return bad("a malformed number");
        }
        cell.kind = EXlsxCellKind::Number;
        // The number becomes a date when its format shows dates. A style outside the list or a
        // negative value leaves it a plain number. In the 1904 system 43956 becomes 43956 + 1462 =
        // 45418, the same day that serial 45418 gives in the 1900 system.
        if (m_style >= 0 && static_cast<std::size_t>(m_style) < m_date_styles.size() &&
            m_date_styles[static_cast<std::size_t>(m_style)] && cell.number >= 0) {
            cell.kind = EXlsxCellKind::Date;
            cell.number = SerialToOleDate(cell.number, m_date1904);
        }
        return true;
    case EValueKind::Shared: {
        std::size_t index = 0;
        if (!ParseInteger(m_value, index) || index + 1 >= m_shared_starts.size()) {
            return bad("a shared-string index out of range");
        }
        cell.kind = EXlsxCellKind::Text;
        cell.text.assign(m_shared_text, m_shared_starts[index], m_shared_starts[index + 1] - m_shared_starts[index]);
        return true;
    }
    case EValueKind::Text:
    case EValueKind::InlineText:
        text_cell(EXlsxCellKind::Text);
        return true;
    case EValueKind::Error:
        // Error cells keep their text, such as "#N/A", and leave it to the sink what to do with
        // them.
        text_cell(EXlsxCellKind::Error);
        return true;
    case EValueKind::Boolean: {
        const std::string_view value = TrimBlanks(m_value);
        if (value != "0" && value != "1" && value != "true" && value != "false") {
            return bad("a malformed boolean");
        }
        cell.kind = EXlsxCellKind::Boolean;
        cell.number = IsTrueText(value) ? 1.0 : 0.0;
        return true;
    }
    case EValueKind::IsoDate:
        // The text already names a calendar date, so neither the cell's style nor the date system
        // plays a part. Text that is not such a date is kept as text and does not end the read.
        if (ParseIsoDate(TrimBlanks(m_value), cell.number)) {
            cell.kind = EXlsxCellKind::Date;
        } else {
            text_cell(EXlsxCellKind::Text);
        }
        return true;
    }
    return true;
}

bool KSheetPass::EndCell(CString& failure) {
    m_in_cell = false;
    // Cells without a value count here too, so formatted but empty cells widen the used range.
    m_any_cell = true;
    m_min_column = std::min(m_min_column, m_column);
    m_max_column = std::max(m_max_column, m_column);
    m_max_row = std::max(m_max_row, m_row);
    // Rows only rise, so this can lower the top only before any row has gone to the sink. Row
    // numbers given to a sink are therefore never shifted later.
    if (!m_selection_mode && (m_range.first_row < 0 || m_row < m_range.first_row)) {
        m_range.first_row = m_row; // the dimension (if any) starts below the cells
    }
    // Cells outside the selection are left before decoding, so a malformed value there does not
    // fail the read. Rows below the selection do not get this far, because StartRow ends the pass.
    if (m_selection_mode &&
        (m_column < m_range.first_column || m_column > m_range.last_column || m_row < m_range.first_row)) {
        return true;
    }
    const std::size_t column = static_cast<std::size_t>(m_column);
    if (m_cells.size() <= column) {
        m_cells.resize(column + 1);
    }
    if (!DecodeValue(m_cells[column], failure)) {
        return false;
    }
    m_cells_used = std::max(m_cells_used, column + 1);
    return true;
}

bool KSheetPass::EndRow() {
    m_in_row = false;
    // Rows above the range, or before any cell has set its top, are dropped. The buffer is reset
    // on every way out so that no value carries over into the next row.
    const int top = m_range.first_row;
    if (top < 0 || m_row < top) {
        ResetRowCells();
        return true;
    }
    // The span points into the reused buffer and holds good only during the call; a sink must copy
    // what it keeps. Rows missing from the file are not sent, so a sink sees jumps in the row
    // number.
    const bool go_on = m_sink.OnRow(m_row - top, std::span<const SXlsxCell>(m_cells.data(), m_cells_used));
    ResetRowCells();
    return go_on;
}

void KSheetPass::ResetRowCells() {
    // Only slots touched by this row are reset. Clearing a text keeps its memory for the next row,
    // and an old number is harmless once the kind is Empty.
    for (std::size_t column = 0; column < m_cells_used; ++column) {
        m_cells[column].kind = EXlsxCellKind::Empty;
        m_cells[column].text.clear();
    }
    m_cells_used = 0;
}

// A fixed selection is returned as it is. Otherwise the dimension is widened to the cells really
// seen: "A1:B2" with a cell at D5 gives rows 0 to 4 and columns 0 to 3. With neither cells nor a
// dimension, the last row and column are -1, an empty range.
SXlsxRange KSheetPass::FinalRange() const {
    if (m_selection_mode) {
        return m_range;
    }
    SXlsxRange range = m_has_dimension ? m_dimension : SXlsxRange{0, 0, -1, -1};
    if (!m_any_cell) {
        return range;
    }
    if (!m_has_dimension) {
        range = {m_range.first_row, m_min_column, m_max_row, m_max_column};
    }
    range.first_row = m_range.first_row;
    range.first_column = std::min(range.first_column, m_min_column);
    range.last_row = std::max(range.last_row, m_max_row);
    range.last_column = std::max(range.last_column, m_max_column);
    return range;
}

} // namespace

// Returns true also when the sink stopped the pass, so a sink that stops because of a problem has
// to be asked about it afterwards.
bool KXlsxReader::ReadRows(IXlsxRowSink& sink, CString& error) {
    KSheetPass pass(*this, m_book->date_styles, m_book->shared_text, m_book->shared_starts, sink);
    const bool read = ParsePart(m_book->package, m_book->sheet_part, error,
                                [&](KXMLPullParser& parser, KXMLPullParser::EEvent event, CString& failure) {
                                    return pass.OnEvent(parser, event, failure);
                                });
    // Taken after the pass because a used range grows until its last cell. It is set on failure
    // too, and then covers just the part that was read.
    m_range = pass.FinalRange();
    return read;
}

// ---- Values as an array --------------------------------------------------------------

const SXlsxCell& SXlsxSheetValues::At(int row, int column) const {
    // Rows end at their last value and blank rows have no cells at all, so an index outside them
    // is normal and yields this shared empty cell.
    static const SXlsxCell kEmpty;
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size() || column < 0 ||
        static_cast<std::size_t>(column) >= rows[static_cast<std::size_t>(row)].size()) {
        return kEmpty;
    }
    return rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

namespace {

// Keeps each row from `m_base` (the range's first column as far as known
// when the row comes) to its last cell, and moves the rows along should a
// cell turn up further left.
class KArraySink final : public IXlsxRowSink {
public:
    KArraySink(std::vector<std::vector<SXlsxCell>>& rows, int base) : m_rows(rows), m_base(base) {
    }
    bool OnRow(int row, std::span<const SXlsxCell> cells) override {
        // Finds the first and last cell with something in it. Error cells count, since the array
        // keeps them.
        int first = static_cast<int>(cells.size());
        int last = -1;
        for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
            if (cells[static_cast<std::size_t>(column)].kind != EXlsxCellKind::Empty) {
                first = std::min(first, column);
                last = column;
            }
        }
        if (last < 0) {
            // A row without values is not stored; if a later row has values, the resize below
            // fills the gap with an empty one.
            return true;
        }
        // Widening to the left happens before the row is counted and copied, so that its own cells
        // and all earlier ones share the new base.
        if (first < m_base) {
            Rebase(first);
        }
        // Counts the cells really kept, from the base to the last value, and is tested before this
        // row is copied.
        m_cells += static_cast<std::size_t>(last - m_base + 1);
        if (m_cells > kXlsxMaxArrayCells) {
            m_too_large = true;
            return false;
        }
        // Rows arrive in rising order, so growing to row + 1 makes this row the last one, and the
        // rows skipped in between become empty vectors.
        m_rows.resize(static_cast<std::size_t>(row) + 1);
        std::vector<SXlsxCell>& out = m_rows.back();
        out.assign(cells.begin() + m_base, cells.begin() + last + 1);
        return true;
    }
    bool IsTooLarge() const {
        return m_too_large;
    }
    int GetBase() const {
        return m_base;
    }

private:
    // With base 3 and a new first column 1, each stored row gets two empty cells in front, which
    // are added to the count. Empty rows stay empty, as they have no cells to move.
    void Rebase(int base) {
        const std::size_t shift = static_cast<std::size_t>(m_base - base);
        for (std::vector<SXlsxCell>& row : m_rows) {
            if (!row.empty()) {
                row.insert(row.begin(), shift, SXlsxCell());
                m_cells += shift;
            }
        }
        m_base = base;
    }

    std::vector<std::vector<SXlsxCell>>& m_rows;
    int m_base;
    std::size_t m_cells = 0;
    bool m_too_large = false;
};

} // namespace

bool ReadWorksheetSelection(const char16_t* path, SXlsxSheetValues& values, CString& error) {
    // The result is cleared at the start and again on failure, so a caller never sees the rows of
    // an earlier or half-finished read.
    values = SXlsxSheetValues();
    KXlsxReader reader;
    if (!reader.OpenFile(path, error)) {
        return false;
    }
    values.date1904 = reader.IsDate1904();
    // The starting base lies past the last column, so the first row with a value always sets the
    // real one.
    KArraySink sink(values.rows, kXlsxMaxColumns);
    const bool read = reader.ReadRows(sink, error);
    // The sink's stop looks like success to ReadRows, so its reason is asked for here and turned
    // into the error.
    if (sink.IsTooLarge()) {
        error = u"The range holds more cells than an array takes; read it into a result set instead.";
    }
    if (!read || sink.IsTooLarge()) {
        values = SXlsxSheetValues();
        return false;
    }
    values.range = reader.GetRange();
    // The rows were kept from the first column that holds a value; the
    // array starts at the range's first column.
    const int shift = sink.GetBase() - values.range.first_column;
    // For the range B2:E9 with its first value in column D, the base is 3 and the range starts at
    // 1, so two empty cells go in front of each stored row. A base still at its starting value
    // means nothing was stored and there is nothing to move.
    if (shift > 0 && sink.GetBase() < kXlsxMaxColumns) {
        for (std::vector<SXlsxCell>& row : values.rows) {
            if (!row.empty()) {
                row.insert(row.begin(), static_cast<std::size_t>(shift), SXlsxCell());
            }
        }
    }
    return true;
}

// ---- Into a result set ---------------------------------------------------------------

namespace {

// For the import an error cell is the same as an empty one: it neither makes a row count nor gets
// stored.
bool HoldsValue(const SXlsxCell& cell) {
    return cell.kind != EXlsxCellKind::Empty && cell.kind != EXlsxCellKind::Error;
}

// The data import's rules (see ReadSelectionIntoDataSet). Only numbers count
// as numbers here, as only numeric automation values pass VariantToDouble:
// dates, booleans and texts that look like numbers do not.
class KDataSetSink final : public IXlsxRowSink {
public:
    // The row count is noted at the start, because imported rows are placed after those the set
    // already has.
    KDataSetSink(SDBDataSet& set, bool date1904) : m_set(set), m_date1904(date1904), m_first_row(set.GetRowCount()) {
    }

    bool OnRow(int row, std::span<const SXlsxCell> cells) override {
        if (!m_header_read) {
            m_header_read = true;
            // The first row delivered must be the top row of the range and match at least one
            // column. Otherwise the import stops with no rows added, and the read still counts as
            // successful.
            return row == 0 && MapHeader(cells);
        }
        // Cells to the right of the last matched header are never looked at.
        const std::size_t mapped = std::min(cells.size(), m_map.size());
        bool any_value = false;
        for (std::size_t column = 0; column < mapped && !any_value; ++column) {
            any_value = m_map[column] >= 0 && HoldsValue(cells[column]);
        }
        if (!any_value) {
            // A row with no value in a matched column adds nothing by itself, so blank rows at the
            // end do not reach the set.
            return true;
        }
        // Keeps the distances of the sheet. If the set had 10 rows, sheet row 1 becomes set row
        // 10; if row 2 is blank, row 3 first adds one empty row, 11, and then its own, 12.
        while (m_set.GetRowCount() - m_first_row < row - 1) {
            m_set.AddRow();
        }
        const int set_row = m_set.AddRow();
        for (std::size_t column = 0; column < mapped; ++column) {
            if (m_map[column] >= 0 && HoldsValue(cells[column])) {
                Store(set_row, m_map[column], cells[column]);
            }
        }
        return true;
    }

private:
    // Matches the trimmed header texts to column names of the set and flags the columns found.
    // Returns whether there was any match at all.
    bool MapHeader(std::span<const SXlsxCell> cells) {
        bool any = false;
        for (std::size_t column = 0; column < cells.size(); ++column) {
            if (cells[column].kind != EXlsxCellKind::Text) {
                continue;
            }
            // Copied into a string because the lookup takes a terminated name, which the trimmed
            // view may not have.
            const std::u16string name(TrimBlanksView(cells[column].text));
            const int set_column = m_set.FindColumnIndex(name.c_str());
            if (set_column < 0) {
                continue;
            }
            // Grows only as far as a matched column, filling the gaps with -1. Two headers with
            // the same name map to one set column, and the value further right is then stored
            // last.
            m_map.resize(std::max(m_map.size(), column + 1), -1);
            m_map[column] = set_column;
            m_set.AddColumnFlags(set_column, kColumnImportMatched);
            any = true;
        }
        return any;
    }

    void StoreText(int row, int column, std::u16string_view text) {
        m_set.SetTextN(row, column, text.empty() ? u"" : text.data(), text.empty() ? 1 : static_cast<int>(text.size()));
    }

    void StoreAsText(int row, int column, const SXlsxCell& cell) {
        char buffer[64];
        switch (cell.kind) {
        case EXlsxCellKind::Text:
            StoreText(row, column, TrimBlanksView(cell.text));
            return;
        case EXlsxCellKind::Number:
            std::snprintf(buffer, sizeof buffer, "%.*g", kNumberTextDigits, cell.number);
            break;
        case EXlsxCellKind::Boolean:
            std::snprintf(buffer, sizeof buffer, "%s", cell.number != 0 ? "TRUE" : "FALSE");
            break;
        case EXlsxCellKind::Date: {
            SDateTime date;
            if (!date.FromOleDate(cell.number)) {
                // A number that is no valid date leaves the set's cell as AddRow made it.
                return;
            }
            // A value with no date part, such as the serial 0.5, is written as a time alone,
            // "12:00:00", while 45418.5 gives "2024-05-06 12:00:00".
            if (date.HasDate()) {
                std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", date.Year(), date.Month(),
                              date.Day(), date.Hour(), date.Minute(), date.Second());
            } else {
                std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", date.Hour(), date.Minute(), date.Second());
            }
            break;
        }
        default:
            return;
        }
        const std::u16string text = Utf8ToUtf16(buffer);
        StoreText(row, column, text);
    }

    // Converts by the type of the set's column. A cell whose kind does not suit that type, or
    // whose number does not fit, is skipped without an error and the set's cell stays as AddRow
    // made it.
    void Store(int row, int column, const SXlsxCell& cell) {
        const SDbColumn* target = m_set.GetColumn(column);
        const bool is_unsigned = (target->flags & kColumnUnsigned) != 0;
        // Cut toward zero before the range tests, so 2.9 is stored as 2, and -0.5 becomes zero and
        // is accepted even by an unsigned column.
        const double whole = std::trunc(cell.number);
        switch (target->value_type) {
        case DSV_TEXT:
        case DSV_TEXT_FIXED:
            StoreAsText(row, column, cell);
            return;
        case DSV_INT:
            if (cell.kind != EXlsxCellKind::Number) {
                return;
            }
            // The range is tested on the double because converting a number that does not fit into
            // an integer is undefined. An unsigned value is stored by its bit pattern: 4294967295
            // goes in as -1.
            if (is_unsigned && whole >= 0 && whole <= 4294967295.0) {
                m_set.SetInt(row, column, static_cast<std::int32_t>(static_cast<std::uint32_t>(whole)));
            } else if (!is_unsigned && whole >= -2147483648.0 && whole <= 2147483647.0) {
                m_set.SetInt(row, column, static_cast<std::int32_t>(whole));
            }
            return;
        case DSV_INT64:
            if (cell.kind != EXlsxCellKind::Number) {
                return;
            }
            // The upper limits are exclusive here, unlike those for 32 bits: the largest 64-bit
            // integers have no exact double and would round up to the power of two itself.
            if (is_unsigned && whole >= 0 && whole < 18446744073709551616.0) {
                m_set.SetInt64(row, column, static_cast<std::int64_t>(static_cast<std::uint64_t>(whole)));
            } else if (!is_unsigned && whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) {
                m_set.SetInt64(row, column, static_cast<std::int64_t>(whole));
            }
            return;
        case DSV_DOUBLE:
            if (cell.kind == EXlsxCellKind::Number) {
                m_set.SetDouble(row, column, cell.number);
            }
            return;
        case DSV_DATETIME: {
            // A plain number is accepted as a date serial too, for sheets whose date column was
            // left in a number format.
            if (cell.kind != EXlsxCellKind::Number && cell.kind != EXlsxCellKind::Date) {
                return;
            }
            // A Date cell was converted when it was decoded; converting it again would add the
            // 1904 offset or the early-1900 day twice.
            const double ole_date =
                cell.kind == EXlsxCellKind::Date ? cell.number : SerialToOleDate(cell.number, m_date1904);
            SDateTime date;
            if (date.FromOleDate(ole_date)) {
                m_set.SetDateTime(row, column, date);
            }
            return;
        }
        default:
            return;
        }
    }

    SDBDataSet& m_set;
    const bool m_date1904;
    const int m_first_row;
    bool m_header_read = false;
    std::vector<int> m_map; // sheet column to set column, -1 unmatched
};

} // namespace

// Sends an already read array through the same sink as the streaming import. Its columns count
// from the range and not from the sheet, which makes no difference, as header and data rows share
// the same index.
bool ReadSelectionIntoDataSet(const SXlsxSheetValues& values, SDBDataSet& set) {
    KDataSetSink sink(set, values.date1904);
    // At least one call is made, so an array without rows still passes through the header step,
    // where an empty header ends the import.
    const std::size_t rows = std::max<std::size_t>(values.rows.size(), 1);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::span<const SXlsxCell> cells =
            row < values.rows.size() ? std::span<const SXlsxCell>(values.rows[row]) : std::span<const SXlsxCell>();
        // Here a stop means that the header did not match, since the sink accepts every row after
        // it.
        if (!sink.OnRow(static_cast<int>(row), cells)) {
            break;
        }
    }
    return true;
}

// Streams straight into the set without building the array, so kXlsxMaxArrayCells does not apply.
// Rows added before an error stay in the set.
bool ReadWorksheetIntoDataSet(const char16_t* path, SDBDataSet& set, CString& error) {
    KXlsxReader reader;
    if (!reader.OpenFile(path, error)) {
        return false;
    }
    KDataSetSink sink(set, reader.IsDate1904());
    // Filling the set may throw in the middle of the parse; the exception is turned into the error
    // text, so callers have a single way to learn of a failure.
    try {
        return reader.ReadRows(sink, error);
    } catch (const KException& failure) {
        error = failure.message;
        return false;
    }
}
