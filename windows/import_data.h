#pragma once
// The rules of the data import that need no window: reading delimited text
// as records, choosing the delimiter, mapping the fields of a header line to
// the table's columns, and writing one field as an SQL value.
//
// Records follow RFC 4180, as the delimited export writes them: a field in
// double quotes may hold the delimiter, line breaks and doubled quotes; a
// line break inside quotes is kept as the file had it (LF, CR LF or CR).
// The text of a field is never pasted into a statement as it stands: a
// value is NULL, a number written with '.', a date-time literal of the
// dialect, or a quoted literal with its apostrophes doubled. Numbers are
// read under the file's own decimal and group separators; a field of a
// number column that does not read as one is refused, never guessed at.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/file_reader.h"
#include "platform/core/c_string.h"

class CSQLScriptor;
class SDBDataSet;
struct SXlsxCell;
struct SDbObject;

// One field of a record and whether it was quoted.
struct SImportField {
    CString text;
    bool quoted = false;
};

// Reads records from a line reader (the file's encoding is the reader's).
class KDelimitedRecordReader {
public:
    explicit KDelimitedRecordReader(SFileReader& reader) : m_reader(reader) {
    }
    void SetDelimiter(char16_t delimiter) {
        m_delimiter = delimiter;
    }
    char16_t GetDelimiter() const {
        return m_delimiter;
    }
    // The next record; false at the end of the file. A record whose quote is
    // never closed runs to the end of the file, and GetOpenQuoteLine says
    // so. Throws SFileException as the reader does, and kTooLarge for a
    // record of more than kRecordByteLimit bytes (a line that never ends:
    // a file of /proc, a device).
    static constexpr std::int64_t kRecordByteLimit = std::int64_t{64} * 1024 * 1024;
    bool ReadRecord(std::vector<SImportField>& fields);
    // The number of the line the last record started on (1-based).
    int GetRecordLine() const {
        return m_record_line;
    }
    // The line (1-based) where a quote of the last record opened and was
    // still open at the end of the file; 0 when every quote closed.
    int GetOpenQuoteLine() const {
        return m_open_quote_line;
    }
    // The number of lines read so far.
    int GetLineCount() const {
        return m_line;
    }
    // Back to the start of the file.
    void Rewind();

private:
    // The line end the reader just consumed: LF, CR LF, CR, or none at the
    // end of the file.
    const char16_t* LastLineEnd();

    SFileReader& m_reader;
    char16_t m_delimiter = u'\t';
    int m_line = 0;
    int m_record_line = 0;
    int m_open_quote_line = 0;
    int m_line_feeds = 0;
    int m_carriage_returns = 0;
    int m_crlf_pairs = 0;
};

// The field delimiter of a file whose first line is `line`: the first of
// tab, ',' and '|' that occurs outside double quotes, else a tab.
char16_t SniffDelimiter(const CString& line);

// A mapped field: the record's field at `field` goes to the set's column
// `column`.
struct SImportMapping {
    int field;
    int column;
};

// Maps the header's names to the columns of `set` by name, ignoring case and
// blanks around the name, keeping each field's position. Names that match no
// column, and a second field naming a column already mapped, are skipped.
// Empty when no name matches.
std::vector<SImportMapping> MapHeaderFields(const std::vector<SImportField>& header, const SDBDataSet& set);
// Every column of the set in order, field n to column n.
std::vector<SImportMapping> MapAllColumns(const SDBDataSet& set);

// How a file writes its numbers: the decimal separator and the separator
// between groups of three digits (0: the file groups no digits).
struct SImportNumberFormat {
    char16_t decimal = u'.';
    char16_t group = u',';

    // The program's own separators.
    static SImportNumberFormat Program();
    // The separators the import dialog last took (options "DecimalSeparator"
    // and "GroupSeparator" of section "Import"), the program's own where it
    // took none.
    static SImportNumberFormat Saved();
    // "'field' is not a number written with the decimal separator ..." for a
    // bad row's message.
    CString NotANumberText(const CString& field) const;
};

// Reads a number written under `format`: an optional sign, digits whose
// groups (when the number has any group separator) are one to three digits
// and then exactly three each, an optional decimal separator with its
// fraction, and an optional exponent ('e' or 'E'); at least one digit. A
// group separator of ' ' also takes the no-break spaces. With `whole` the
// number must be an integer: no exponent, a fraction of zeros only. On
// success `out` holds the number as SQL writes it ("-1234.5"); false,
// leaving `out` alone, for anything else, blanks inside included.
bool ReadImportNumber(std::u16string_view text, const SImportNumberFormat& format, bool whole, CString& out);

// What became of a field's value.
enum class EImportValue { Written, BadDate, BadNumber };

// Appends the field as the SQL value of a column of that value type and
// flags: an empty field is NULL, but a quoted one ("") an empty text in a
// text column; a text column takes the text as the dialect's string literal; a date-time column the dialect's literal
// of the parsed value; a number column (integers, doubles, exact numbers kept as text) the number as ReadImportNumber
// reads it under `format` (blanks around it ignored); any other column the text as a quoted literal. BadDate or
// BadNumber, appending nothing, when the field cannot be read as the column's value.
EImportValue AppendImportValue(CString& out, const SImportField& field, int value_type, int column_flags,
                               const SImportNumberFormat& format, CSQLScriptor& dialect);

// A cell of a workbook as a field for a column of that value type and flags,
// so that AppendImportValue under `format` reads what the cell holds: for a
// number column a number as the shortest text that reads back as the same
// double, written with the format's decimal separator and no groups, and a
// boolean as 1 or 0; for a date-time column a number as a spreadsheet date
// (1904 system with `date1904`); a date as "YYYY-MM-DD hh:mm:ss.ffffff"
// (a time of day without the date); for other columns a number with 15
// significant digits and a boolean as TRUE or FALSE; a text trimmed, as it
// is. An empty cell, an error cell and a date a column cannot hold give an
// empty field (NULL).
SImportField SheetCellField(const SXlsxCell& cell, int value_type, int column_flags, const SImportNumberFormat& format,
                            bool date1904);

// "INSERT INTO <table> (<columns quoted by the dialect>) VALUES (".
CString BuildImportPrefix(CSQLScriptor& dialect, const CString& qualified_table, const SDBDataSet& set,
                          const std::vector<SImportMapping>& mappings);

// The whole statement of one record: the prefix, the mapped fields'
// values and ")". A record with fewer fields than the map ends its values
// there, so the server refuses the row. For a field that cannot be read,
// what went wrong, with the field in `bad_field`; `out` is then unfinished.
EImportValue BuildImportStatement(CString& out, const CString& prefix, const std::vector<SImportField>& record,
                                  const std::vector<SImportMapping>& mappings, const SDBDataSet& set,
                                  const SImportNumberFormat& format, CSQLScriptor& dialect, CString& bad_field);

// A record of one empty field: a blank line, which is skipped.
bool IsBlankRecord(const std::vector<SImportField>& record);

// The probe that learns a table's columns: the dialect's SELECT statement of
// the table without its terminator, and " WHERE 1=0".
CString BuildProbeStatement(CSQLScriptor& dialect, const SDbObject& table, const CString& qualified_table);
