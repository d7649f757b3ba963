#pragma once
// KDataExporter: writes a result set, or the part of it selected in a grid,
// as delimited text, an HTML page or an XML document into any
// IBufferedOutput (a file, or a string bound for the clipboard). Given a
// connection handler whose statement still has rows pending, it streams the
// further blocks of rows (kFetchBlockRows), fetching each while the one
// before is written (fetch_ahead.h), so an export may hold far more rows
// than one fetch while at most two blocks are in memory.
//
// What is written reads back as the rows it came from:
//   - delimited text follows RFC 4180: a field holding the field delimiter,
//     a quote or a line break is quoted with '"' and embedded quotes are
//     doubled; NULL is an empty field, an empty text ""; every line has
//     the same number of fields (no delimiter after the last field);
//     numbers use the program's decimal separator, or '.'
//     with the option "DecimalDot" of section "Results" (a number holding
//     the field delimiter, "1,5" in a ',' file, is one quoted field);
//   - HTML escapes cell texts and column names;
//   - XML declares its encoding, escapes values, drops characters XML 1.0
//     forbids, and turns a column name that is no valid element name into a
//     valid one (the original name then goes into a `name` attribute); a
//     NULL is an empty element marked null="true", so that it is told from
//     an empty text.
//
// ExportDataSetToFile writes through a temporary file beside the target: a
// failed export (unwritable folder, a write error, a failed fetch) returns
// false with the reason and leaves the old file whole and no partial file.

#include <cstdint>
#include <vector>

#include "foundation/buffered_output.h"
#include "foundation/file.h"
#include "foundation/fixed_string.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"

class KConnectionHandler;
class SDBDataSet;

// Export kinds.
inline constexpr int kExportKindDelimited = 1;
inline constexpr int kExportKindXml = 2;
inline constexpr int kExportKindHtml = 4;

// Bits of the option "IncludeColumnNames".
inline constexpr int kIncludeColumnNamesLine = 0x1; // a first line of column names in delimited text
inline constexpr int kXmlRowsAsAttributes = 0x2;    // XML rows as attributes (selection export only)

// The options of section "Scripting" an export reads, delimiters with their
// escapes already replaced.
struct SExportOptions {
    CString field_delimiter = CString(u",");
    CString row_delimiter = CString(u"\r\n");
    char16_t string_quote = 0; // 0 none
    char16_t date_quote = 0;
    int include_column_names = kIncludeColumnNamesLine;
    // Numbers of delimited text with '.' rather than the program's decimal
    // separator.
    bool decimal_dot = false;
};

// Reads "FieldDelimiter", "RowDelimiter", "QuoteStrings", "QuoteDates" and
// "IncludeColumnNames" of section "Scripting", and "DecimalDot" of section
// "Results".
SExportOptions ReadExportOptions();
// Replaces, in this order and ignoring case, "\t" by a tab, "\r" by CR and
// "\n" by LF.
CString ExpandDelimiterEscapes(const char16_t* text);
// The quote character of a "QuoteStrings"/"QuoteDates" code: 1 "'", 2 '"',
// anything else none (0).
char16_t QuoteCharFromCode(int code);
// The export kind a file name asks for: ".xml" XML, ".htm"/".html" HTML,
// anything else delimited text.
int ExportKindFromFileName(const char16_t* path);
// The name an XML declaration and an HTML charset give the encoding.
const char16_t* DeclaredEncodingName(ETextEncoding encoding);

class KDataExporter {
public:
    KDataExporter();

    // The options in force; ExportDataSet and ExportSelection read the
    // settings into them first unless SetOptions was called.
    void SetOptions(const SExportOptions& options);
    // The encoding the XML declaration and the HTML charset name; the file
    // export sets it from the file's encoding. Default UTF-8.
    void SetDeclaredEncoding(ETextEncoding encoding) {
        m_encoding = encoding;
    }

    // Header, rows, then, while the handler (may be null) reports more rows
    // pending, the rows of each next block fetched into the handler's result
    // set (which must be `data_set`); then the trailer and a flush. The rows
    // are written on a thread of the export's own while the next block is
    // fetched (see WriteFetchedBlocks). Never writes XML rows as attributes.
    // False, with the reason in GetError(), when a block fetch fails; the
    // rows of every block before it stay in the output.
    bool ExportDataSet(KConnectionHandler* handler, SDBDataSet& data_set, IBufferedOutput& output,
                       ISelectionRange* grid, int kind);
    // The same without fetching; bit kXmlRowsAsAttributes of the column-names
    // option writes XML rows as attributes. True.
    bool ExportSelection(SDBDataSet& data_set, IBufferedOutput& output, ISelectionRange* grid, int kind);

    const CString& GetError() const {
        return m_error;
    }

    // The export rectangle {first column, first row, last column, last row},
    // inclusive, in grid coordinates.
    SCellRect m_rect;
    KFixedString64 m_field_delimiter;
    KFixedString64 m_row_delimiter;
    char16_t m_string_quote = 0;
    char16_t m_date_quote = 0;
    bool m_xml_attributes = false;

private:
    void LoadOptions();
    void SetRectangle(SDBDataSet& data_set, ISelectionRange* grid);
    void MapColumns(SDBDataSet& data_set, ISelectionRange* grid);
    void WriteHeader(SDBDataSet& data_set, IBufferedOutput& output, int kind);
    void WriteRows(SDBDataSet& data_set, IBufferedOutput& output, int kind);
    void WriteTrailer(IBufferedOutput& output, int kind);
    void WriteDelimitedRow(SDBDataSet& data_set, int row);
    void WriteHtmlRow(SDBDataSet& data_set, int row);
    void WriteXmlRow(SDBDataSet& data_set, int row);
    void PrepareXmlNames(SDBDataSet& data_set);

    SExportOptions m_options;
    bool m_options_set = false;
    ETextEncoding m_encoding = ETextEncoding::Utf8;
    std::vector<int> m_columns;          // data columns of the rectangle, in grid order
    std::vector<CString> m_xml_names;    // per exported column: element or attribute name
    std::vector<CString> m_xml_original; // per exported column: the name when it had to change, else empty
    CString m_line;                      // one reused text per export: the rows gathered for the output
    CString m_cell;                      // the cell being built (XML)
    CString m_error;
};

// Exports into a file through a temporary file beside it, in the encoding
// given (its signature first). False, with `error` naming the path and the
// reason, when the file cannot be written or the export fails; the old file
// is then whole and no partial file is left.
bool ExportDataSetToFile(KDataExporter& exporter, KConnectionHandler* handler, SDBDataSet& data_set,
                         const char16_t* path, ETextEncoding encoding, ISelectionRange* grid, int kind, CString& error);
