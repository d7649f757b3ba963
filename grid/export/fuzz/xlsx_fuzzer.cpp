// Fuzz target of the worksheet reader: any bytes must read or fail with a
// message, never crash, and what reads must keep the promises the import
// relies on: rows in order, each within the sheet's columns, texts only on
// text and error cells, finite numbers.
//
// The first byte chooses the mode: bit 0 takes the rest as a whole zip
// archive; otherwise the rest is the sheet part, the shared strings and the
// styles, separated by NUL bytes, beside a fixed workbook (bit 1: in the 1904
// date system).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "dbaccess/data_set.h"
#include "grid/export/xlsx_reader.h"

namespace {

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

class KCheckingSink final : public IXlsxRowSink {
public:
    explicit KCheckingSink(SXlsxSheetValues& values) : m_values(values) {
    }
    bool OnRow(int row, std::span<const SXlsxCell> cells) override {
        if (row <= m_last_row || row >= kXlsxMaxRows) {
            Stop("rows must come in order and within the sheet");
        }
        if (cells.size() > static_cast<std::size_t>(kXlsxMaxColumns)) {
            Stop("a row must stay within the sheet's columns");
        }
        for (const SXlsxCell& cell : cells) {
            const bool texty = cell.kind == EXlsxCellKind::Text || cell.kind == EXlsxCellKind::Error;
            if (!texty && !cell.text.empty()) {
                Stop("only text and error cells carry text");
            }
            if (!std::isfinite(cell.number)) {
                Stop("numbers are finite");
            }
        }
        m_last_row = row;
        m_values.rows.resize(static_cast<std::size_t>(row) + 1);
        m_values.rows.back().assign(cells.begin(), cells.end());
        return true;
    }

private:
    SXlsxSheetValues& m_values;
    int m_last_row = -1;
};

constexpr std::string_view kContentTypes =
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
constexpr std::string_view kPackageRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
constexpr std::string_view kBookRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(</Relationships>)";

std::string Workbook(bool date1904) {
    return std::string(R"(<workbook xmlns:r="r"><workbookPr date1904=")") + (date1904 ? "1" : "0") +
           R"("/><bookViews><workbookView activeTab="0"/></bookViews><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    KXlsxReader reader;
    CString error;
    bool opened = false;
    if ((mode & 1) != 0) {
        opened = reader.OpenZipBytes(bytes, error);
    } else {
        std::string parts[3];
        std::size_t part = 0;
        for (const char ch : bytes) {
            if (ch == '\0' && part < 2) {
                ++part;
            } else {
                parts[part].push_back(ch);
            }
        }
        std::map<std::string, std::string> package = {
            {"[Content_Types].xml", std::string(kContentTypes)},
            {"_rels/.rels", std::string(kPackageRels)},
            {"xl/workbook.xml", Workbook((mode & 2) != 0)},
            {"xl/_rels/workbook.xml.rels", std::string(kBookRels)},
            {"xl/worksheets/sheet1.xml", parts[0]},
        };
        // A part left empty is a part the workbook does not have.
        if (!parts[1].empty()) {
            package["xl/sharedStrings.xml"] = parts[1];
        }
        if (!parts[2].empty()) {
            package["xl/styles.xml"] = parts[2];
        }
        opened = reader.OpenParts(std::move(package), error);
    }
    if (!opened) {
        if (error.IsEmpty()) {
            Stop("a workbook that does not open says why");
        }
        return 0;
    }
    SXlsxSheetValues values;
    values.date1904 = reader.IsDate1904();
    KCheckingSink sink(values);
    if (!reader.ReadRows(sink, error)) {
        if (error.IsEmpty()) {
            Stop("a sheet that does not read says why");
        }
        return 0;
    }
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"a");
    set.AddColumn(DSV_INT, u"b");
    set.AddColumn(DSV_INT64, u"c");
    set.AddColumn(DSV_DOUBLE, u"d");
    set.AddColumn(DSV_DATETIME, u"e");
    ReadSelectionIntoDataSet(values, set);
    return 0;
}
