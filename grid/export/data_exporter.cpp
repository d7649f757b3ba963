/*
 * Turns the rows of a data set into delimited text, HTML or XML and writes them to a buffered
 * output or, through a temporary, to a file. Both export methods load the options, fix the
 * rectangle, map its grid columns to data columns, and then write header, rows and trailer. That
 * order matters: the header and row writers walk m_columns, and the XML row writer also needs the
 * names that the XML header prepares. The fetching export repeats the row step for each block and
 * leaves out the trailer when a fetch fails. Rows gather in the shared m_line, so one exporter can
 * run only one export at a time.
 */
#include "grid/export/data_exporter.h"

#include <string_view>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/settings.h"
#include "grid/export/export_text.h"
#include "grid/export/fetch_ahead.h"
#include "platform/core/text_case.h"

namespace {

constexpr const char16_t* kHtmlStyle =
    u"<style>table,td { margin: 0; padding: 0; border: 1px solid #CCC; border-collapse: collapse; font: small/1.5 "
    u"\"Tahoma\", \"Bitstream Vera Sans\", Verdana, Helvetica, sans-serif; }table { white-space: nowrap; border: "
    u"none; border: 1px solid #CCC; }thead th, tbody th { background: #FFF; color: #000; padding: 2px 4px; "
    u"border-left: 1px solid #CCC; }tbody th { background: #fafafb; border-top: 1px solid #CCC; text-align: "
    u"center; font-weight: normal; }tbody tr td { padding: 0px 4px; color: #000; }</style>\r\n";

// Replaces every occurrence of `escape` (ignoring case) by `ch`.
void ReplaceEscape(CString& text, std::u16string_view escape, char16_t ch) {
    // The result is built apart because `view` points into `text`, which must stay unchanged until
    // the loop is over. With the escape "\t", the four characters a, \, t, b give a, tab, b: the
    // match at position 1 moves on to position 3.
    CString result;
    const std::u16string_view view = text.View();
    std::size_t pos = 0;
    while (pos < view.size()) {
        // The length test comes first so that a shorter piece at the end is never compared; a lone
        // backslash there is copied as it is.
        if (pos + escape.size() <= view.size() && CompareNoCase(view.substr(pos, escape.size()), escape) == 0) {
            result.AppendChar(ch);
            pos += escape.size();
            continue;
        }
        result.AppendChar(view[pos]);
        ++pos;
    }
    text = result;
}

} // namespace

// Each pass works on the result of the one before. The four typed characters \r\n pass the tab
// step unchanged, become CR and \n in the second, and CR LF in the third. Null gives an empty
// text.
CString ExpandDelimiterEscapes(const char16_t* text) {
    CString result(text != nullptr ? text : u"");
    ReplaceEscape(result, u"\\t", u'\t');
    ReplaceEscape(result, u"\\r", u'\r');
    ReplaceEscape(result, u"\\n", u'\n');
    return result;
}

char16_t QuoteCharFromCode(int code) {
    if (code == 1) {
        return u'\'';
    }
    if (code == 2) {
        return u'"';
    }
    return 0;
}

// Delimiters are expanded here and nowhere later, so a caller that fills SExportOptions itself for
// SetOptions must put in the real tab or line-break characters.
SExportOptions ReadExportOptions() {
    SExportOptions options;
    options.field_delimiter = ExpandDelimiterEscapes(ReadSetting(kScriptingFieldDelimiter));
    options.row_delimiter = ExpandDelimiterEscapes(ReadSetting(kScriptingRowDelimiter));
    options.string_quote = QuoteCharFromCode(ReadSetting(kScriptingQuoteStrings));
    options.date_quote = QuoteCharFromCode(ReadSetting(kScriptingQuoteDates));
    options.include_column_names = ReadSetting(kScriptingIncludeColumnNames);
    options.decimal_dot = ReadSetting(kResultsDecimalDot) != 0;
    return options;
}

// Only the end of the path counts, ignoring case: "Report.XML" is XML, "a.xml.txt" is delimited
// text, and so is a null path.
int ExportKindFromFileName(const char16_t* path) {
    const std::u16string_view view(path != nullptr ? path : u"");
    auto ends_with = [&](std::u16string_view suffix) {
        // The size test also guards the subtraction, which is unsigned and would wrap for a path
        // shorter than the suffix.
        return view.size() >= suffix.size() && CompareNoCase(view.substr(view.size() - suffix.size()), suffix) == 0;
    };
    if (ends_with(u".xml")) {
        return kExportKindXml;
    }
    if (ends_with(u".htm") || ends_with(u".html")) {
        return kExportKindHtml;
    }
    return kExportKindDelimited;
}

// The name is only a label in the document, so it has to agree with the encoding the output really
// uses; ExportDataSetToFile gives the same value to the file and to the exporter.
const char16_t* DeclaredEncodingName(ETextEncoding encoding) {
    switch (encoding) {
    case ETextEncoding::Ansi:
        return u"windows-1252";
    case ETextEncoding::Utf16Le:
    case ETextEncoding::Undetected:
        return u"UTF-16";
    default:
        return u"UTF-8";
    }
}

KDataExporter::KDataExporter() = default;

// Options given once stay in force for every later export of this object, since nothing clears
// m_options_set.
void KDataExporter::SetOptions(const SExportOptions& options) {
    m_options = options;
    m_options_set = true;
}

// Without SetOptions the settings are read again at each export, so a change takes effect at the
// next one. The row writers use the delimiters and quotes copied here, while the column-name bits
// and the decimal point are read from m_options directly.
void KDataExporter::LoadOptions() {
    if (!m_options_set) {
        m_options = ReadExportOptions();
    }
    m_field_delimiter.Assign(m_options.field_delimiter.View());
    m_row_delimiter.Assign(m_options.row_delimiter.View());
    m_string_quote = m_options.string_quote;
    m_date_quote = m_options.date_quote;
}

// A negative left edge from the grid means that nothing is selected, and the whole data set is
// taken. With 3 columns and 10 rows and no grid the rectangle is {0, 0, 2, 9}; with no rows its
// bottom is -1 and the row loop never runs.
void KDataExporter::SetRectangle(SDBDataSet& data_set, ISelectionRange* grid) {
    m_rect = SCellRect{};
    if (grid != nullptr) {
        const SCellRect selection = grid->GetSelectionRect();
        if (selection.left >= 0) {
            m_rect = selection;
            return;
        }
    }
    m_rect.left = 0;
    m_rect.top = 0;
    m_rect.right = data_set.GetColumnCount() - 1;
    m_rect.bottom = data_set.GetRowCount() - 1;
    if (grid != nullptr) {
        // All grid columns: as many as the grid maps to data columns.
        int visible = 0;
        // The first negative answer ends the count: with four mapped columns, indexes 0 to 4 are
        // asked and the right edge becomes 3.
        while (grid->GetDataColumn(visible) >= 0) {
            ++visible;
        }
        m_rect.right = visible - 1;
    }
}

// Keeps the order of the grid: if it shows data columns 2, 0, 1 and the rectangle covers the first
// two, m_columns is {2, 0}. Positions that map to no data column are dropped, so later code must
// count by m_columns and not by the width of the rectangle.
void KDataExporter::MapColumns(SDBDataSet& data_set, ISelectionRange* grid) {
    m_columns.clear();
    for (int column = m_rect.left; column <= m_rect.right && column >= 0; ++column) {
        const int data_column = grid != nullptr ? grid->GetDataColumn(column) : column;
        if (data_column >= 0 && data_column < data_set.GetColumnCount()) {
            m_columns.push_back(data_column);
        }
    }
}

bool KDataExporter::ExportDataSet(KConnectionHandler* handler, SDBDataSet& data_set, IBufferedOutput& output,
                                  ISelectionRange* grid, int kind) {
    m_error.Empty();
    LoadOptions();
    // Cleared each time because an earlier ExportSelection on the same object may have set it.
    m_xml_attributes = false;
    SetRectangle(data_set, grid);
    MapColumns(data_set, grid);
    WriteHeader(data_set, output, kind);
    if (handler == nullptr) {
        WriteRows(data_set, output, kind);
        WriteTrailer(output, kind);
        output.Flush();
        return true;
    }
    // The callback changes m_rect and fills m_line on the writing thread, so nothing else may
    // touch this object until the call returns. The column mapping made before the first block
    // serves all later blocks.
    const bool streamed = WriteFetchedBlocks(*handler, data_set, [&](SDBDataSet& block, int block_index) {
        // Block 0 holds the rows already loaded and keeps the rectangle set above. A later block
        // of 200 rows gets rows 0 to 199, since the row numbers start again at 0 in each refilled
        // block.
        if (block_index > 0) {
            // A refilled block holds new rows only, so all of them are written.
            m_rect.top = 0;
            m_rect.bottom = block.GetRowCount() - 1;
        }
        WriteRows(block, output, kind);
    });
    if (!streamed) {
        m_error = handler->GetResultText();
        // The handler may have no text for the failure; the fallback keeps GetError() from being
        // empty after a false result.
        if (m_error.IsEmpty()) {
            m_error = u"Fetching the next rows failed.";
        }
        // Hands on what is still buffered, so the rows of the earlier blocks reach the output
        // although no trailer follows.
        output.Flush();
        return false;
    }
    WriteTrailer(output, kind);
    output.Flush();
    return true;
}

bool KDataExporter::ExportSelection(SDBDataSet& data_set, IBufferedOutput& output, ISelectionRange* grid, int kind) {
    m_error.Empty();
    LoadOptions();
    m_xml_attributes = (m_options.include_column_names & kXmlRowsAsAttributes) != 0;
    SetRectangle(data_set, grid);
    MapColumns(data_set, grid);
    WriteHeader(data_set, output, kind);
    WriteRows(data_set, output, kind);
    WriteTrailer(output, kind);
    output.Flush();
    return true;
}

// Kinds are compared as whole values, not tested as bits, so a kind other than the three writes
// nothing here.
void KDataExporter::WriteHeader(SDBDataSet& data_set, IBufferedOutput& output, int kind) {
    ResetText(m_line);
    if (kind == kExportKindDelimited) {
        // Leaves before anything is written, so the output then begins with the first data row.
        if ((m_options.include_column_names & kIncludeColumnNamesLine) == 0) {
            return;
        }
        for (std::size_t index = 0; index < m_columns.size(); ++index) {
            if (index > 0) {
                m_line += m_field_delimiter.GetText();
            }
            AppendDelimitedName(m_line, data_set.GetColumnName(m_columns[index]), m_field_delimiter.View());
        }
        m_line += m_row_delimiter.GetText();
        output.Write(m_line);
        return;
    }
    if (kind == kExportKindHtml) {
        m_line += u"<html><head><META http-equiv=\"Content-Type\" content=\"text/html; charset=";
        m_line += DeclaredEncodingName(m_encoding);
        m_line += u"\"></head>\r\n<body>\r\n";
        m_line += kHtmlStyle;
        m_line += u"<table cellpadding=\"0\" cellspacing=\"0\">\r\n<tr>";
        for (const int column : m_columns) {
            m_line += u"<th>";
            AppendMarkupText(m_line, data_set.GetColumnName(column), /*attribute=*/false);
            m_line += u"</th>";
        }
        m_line += u"</tr>\r\n";
        output.Write(m_line);
        return;
    }
    if (kind == kExportKindXml) {
        // Must run before any row is written: WriteXmlRow indexes both name lists with the same
        // index as m_columns.
        PrepareXmlNames(data_set);
        m_line += u"<?xml version=\"1.0\" encoding=\"";
        m_line += DeclaredEncodingName(m_encoding);
        m_line += u"\"?>\r\n<DATASET>\r\n";
        output.Write(m_line);
    }
}

// Gives each exported column a name that is unique in the row. Two columns named "id" become "id"
// and "id_2", and the second keeps "id" as its original name. The comparison heeds case, as XML
// does, so "ID" and "id" can stand side by side.
void KDataExporter::PrepareXmlNames(SDBDataSet& data_set) {
    m_xml_names.clear();
    m_xml_original.clear();
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        const char16_t* name = data_set.GetColumnName(m_columns[index]);
        CString element = MakeXmlName(name, static_cast<int>(index) + 1);
        // Attributes of one element must differ, and a renamed column must
        // not take the name of another.
        CString unique = element;
        for (int suffix = 2;; ++suffix) {
            bool taken = false;
            for (const CString& other : m_xml_names) {
                taken = taken || other.Compare(unique) == 0;
            }
            if (!taken) {
                break;
            }
            // Each try starts again from the unnumbered name, so a third "id" becomes "id_3" and
            // not "id_2_3". The loop ends because only finitely many names are taken.
            unique = element;
            unique.AppendFormat(u"_%d", suffix);
        }
        // An empty entry means the name was kept, and WriteXmlRow then writes no `name` attribute.
        m_xml_original.push_back(unique.Compare(name) == 0 ? CString() : CString(name));
        m_xml_names.push_back(unique);
    }
}

// Rows are gathered in m_line and handed over a batch at a time; whatever a
// block left is written before the next block is, so a failed fetch leaves
// every row of the blocks before it in the output.
void KDataExporter::WriteRows(SDBDataSet& data_set, IBufferedOutput& output, int kind) {
    ResetText(m_line);
    // The rectangle may reach past the rows now held, so its bottom is cut to the last row; an
    // empty data set gives -1 and no row is written.
    const int last = m_rect.bottom < data_set.GetRowCount() ? m_rect.bottom : data_set.GetRowCount() - 1;
    for (int row = m_rect.top < 0 ? 0 : m_rect.top; row <= last; ++row) {
        if (kind == kExportKindDelimited) {
            WriteDelimitedRow(data_set, row);
        } else if (kind == kExportKindHtml) {
            WriteHtmlRow(data_set, row);
        } else if (kind == kExportKindXml) {
            WriteXmlRow(data_set, row);
        }
        WriteBatch(output, m_line, /*all=*/false);
    }
    WriteBatch(output, m_line, /*all=*/true);
}

void KDataExporter::WriteDelimitedRow(SDBDataSet& data_set, int row) {
    const std::u16string_view delimiter = m_field_delimiter.View();
    // A spreadsheet program of a decimal-comma locale reads "2.5" as a text
    // or a date, so numbers follow the program's separator unless the user
    // asked for '.'; a number holding the field delimiter is quoted as one
    // field like any other text.
    const unsigned flags = kExportDelimited | (m_options.decimal_dot ? kExportSqlNumber : 0u);
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        if (index > 0) {
            AppendView(m_line, delimiter);
        }
        const int column = m_columns[index];
        // The test comes after the delimiter is written, so a NULL still takes its place: 1, NULL,
        // x gives "1,,x" with a comma as delimiter.
        if (data_set.IsNull(row, column)) {
            continue; // an empty field
        }
        data_set.FormatCell(row, column, flags, m_line, m_string_quote, m_date_quote, m_field_delimiter.GetText());
    }
    AppendView(m_line, m_row_delimiter.View());
}

void KDataExporter::WriteHtmlRow(SDBDataSet& data_set, int row) {
    m_line += u"<tr>";
    for (const int column : m_columns) {
        data_set.FormatCell(row, column, kExportHtml, m_line, 0, 0);
    }
    m_line += u"</tr>\r\n";
}

// Each value is formatted into m_cell first, so that AppendXmlValue works on that value alone and
// not on the markup already in m_line.
void KDataExporter::WriteXmlRow(SDBDataSet& data_set, int row) {
    // In the attribute form the row's tag stays open here, takes one attribute per column and is
    // closed by "/>" after the loop.
    m_line += m_xml_attributes ? u"<TABLE" : u"<TABLE>\r\n";
    for (std::size_t index = 0; index < m_columns.size(); ++index) {
        ResetText(m_cell);
        data_set.FormatCell(row, m_columns[index], kExportXml, m_cell, 0, 0);
        if (m_xml_attributes) {
            m_line += u' ';
            m_line += m_xml_names[index];
            m_line += u"=\"";
            AppendXmlValue(m_line, m_cell.View(), /*attribute=*/true);
            m_line += u'"';
            continue;
        }
        m_line += u" <";
        m_line += m_xml_names[index];
        if (!m_xml_original[index].IsEmpty()) {
            m_line += u" name=\"";
            AppendMarkupText(m_line, m_xml_original[index].View(), /*attribute=*/true);
            m_line += u'"';
        }
        // Checked while the column's tag is still open, so the null mark can join it, after a
        // `name` attribute if there is one: <id null="true"/>.
        if (data_set.IsNull(row, m_columns[index])) {
            // An empty element would read back as an empty text.
            m_line += u" null=\"true\"/>\r\n";
            continue;
        }
        m_line += u'>';
        AppendXmlValue(m_line, m_cell.View(), /*attribute=*/false);
        m_line += u"</";
        m_line += m_xml_names[index];
        m_line += u">\r\n";
    }
    m_line += m_xml_attributes ? u"/>\r\n" : u"</TABLE>\r\n";
}

// Closes what WriteHeader opened; delimited text has nothing to close.
void KDataExporter::WriteTrailer(IBufferedOutput& output, int kind) {
    if (kind == kExportKindHtml) {
        output.Write(u"</table>\r\n</body></html>");
    } else if (kind == kExportKindXml) {
        output.Write(u"</DATASET>");
    }
}

// Works on a temporary that takes the target's place only at the final Commit, so each earlier
// return leaves the old file as it was.
bool ExportDataSetToFile(KDataExporter& exporter, KConnectionHandler* handler, SDBDataSet& data_set,
                         const char16_t* path, ETextEncoding encoding, ISelectionRange* grid, int kind,
                         CString& error) {
    SFile file;
    if (!file.OpenForReplace(path, /*log_errors=*/true)) {
        error = u"Unable to open export file: ";
        error += path;
        return false;
    }
    // The encoding is set before the signature and the text are written, because both depend on
    // it.
    file.SetEncoding(encoding);
    exporter.SetDeclaredEncoding(encoding);
    file.WriteSignature();
    bool exported = false;
    {
        // The inner scope ends the buffer's life before the file it writes to is closed or
        // committed.
        KBufferedOutput<SFile, kExportBufferChars> output(file);
        exported = exporter.ExportDataSet(handler, data_set, output, grid, kind);
        output.Flush();
    }
    if (!exported) {
        error = exporter.GetError();
        file.Close(); // throws the temporary away; the old file stays
        return false;
    }
    // ExportDataSet returns false only for a failed fetch, so a write error is reported from here,
    // with its reason in `error`.
    return file.Commit(&error);
}
