// A printed grid of three pages: the PDF has three pages and each page's
// footer carries its own number; fitted to the page it is one page, "Page 1".
// The footer's texts are read back from a paint device that records every
// text drawn on it.

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grid/grid_print.h"
#include "grid/grid_view.h"
#include "grid/tests/text_recorder.h"

namespace {

// Two columns over a row count that can change, so the test can grow the table until it needs the
// number of pages it wants.
class KNumberedRows : public IGridData {
public:
    explicit KNumberedRows(int rows) : m_rows(rows) {
    }
    int GetRowCount() const override {
        return m_rows;
    }
    int GetColumnCount() const override {
        return 2;
    }
    const char16_t* GetColumnTitle(int column, SCellFormat&) override {
        return column == 0 ? u"id" : u"name";
    }
    const char16_t* GetCellText(int row, int column, SCellFormat&) override {
        // Row 12 reads "#2" and "name 2". No cell is exactly "name", so finding that text on a
        // page proves that the title was drawn. The returned pointer is valid until the next call,
        // which overwrites m_text.
        m_text = std::u16string(column == 0 ? u"#" : u"name ") + std::u16string(1, char16_t(u'0' + row % 10));
        return m_text.c_str();
    }
    void SetRowCount(int rows) {
        m_rows = rows;
    }

private:
    int m_rows;
    std::u16string m_text;
};

// Page objects of a PDF file (not the page tree, "/Type /Pages").
int CountPdfPages(const QString& path) {
    // A file that cannot be opened gives -1, which no expected page count matches.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray data = file.readAll();
    int pages = 0;
    for (qsizetype at = data.indexOf("/Type /Page"); at >= 0; at = data.indexOf("/Type /Page", at + 1)) {
        // The searched text is 11 characters long, so the byte at + 11 follows it; an 's' there
        // marks the page tree, which is not counted.
        pages += (at + 11 < data.size() && data[at + 11] == 's') ? 0 : 1;
    }
    return pages;
}

class GridPrintFooter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_view.resize(500, 300);
        m_view.GetGrid().SetDataSource(&m_rows, true);
    }
    void ToPdf(QPrinter& printer, const char* name) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(m_folder.filePath(name));
    }
    // The texts PrintGridPage draws for each page of the layout.
    std::vector<QStringList> PageTexts(QPrinter& printer) {
        // LayoutFor fills in the columns to print; until then the pair describes an empty range.
        int first_column = 0;
        int last_column = -1;
        const SGridPrintLayout layout = m_view.LayoutFor(printer, false, &first_column, &last_column);
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        std::vector<QStringList> texts;
        for (int page_idx = 0; page_idx < layout.GetPageCount(); ++page_idx) {
            // The recorder has the size of the whole paper and the printer's resolution, so the
            // layout made for the printer fits it unchanged.
            KTextRecorder recorder(page.size(), printer.resolution());
            QPainter painter(&recorder);
            PrintGridPage(painter, m_view.GetGrid(), layout, m_view.GetPrintOptions(), first_column, last_column,
                          page_idx);
            painter.end();
            texts.push_back(recorder.Texts());
        }
        return texts;
    }

    // Declared before the view and so destroyed after it: the grid holds a pointer to these rows.
    KNumberedRows m_rows{10};
    CGridViewEx m_view;
    QTemporaryDir m_folder;
};

TEST_F(GridPrintFooter, ThreePagesNumberedInTheirFootersAndOneWhenFitted) {
    // The fewest rows that need three pages.
    QPrinter probe(QPrinter::HighResolution);
    ToPdf(probe, "probe.pdf");
    int rows = 10;
    // The upper limit keeps the search finite should the layout never reach three pages; the check
    // after the loop then fails.
    for (; rows < 5000; rows += 10) {
        m_rows.SetRowCount(rows);
        // The source is set again so that the grid takes in the new row count.
        m_view.GetGrid().SetDataSource(&m_rows, false);
        if (m_view.LayoutFor(probe, false).GetPageCount() >= 3) {
            break;
        }
    }
    // The loop stops at three pages or more, so this also makes sure that the last step of ten
    // rows did not jump from two pages to four.
    ASSERT_EQ(m_view.LayoutFor(probe, false).GetPageCount(), 3) << rows << " rows";

    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, "three.pdf");
    EXPECT_EQ(m_view.PrintTo(printer, false), 3);
    EXPECT_EQ(CountPdfPages(m_folder.filePath("three.pdf")), 3);
    const std::vector<QStringList> pages = PageTexts(printer);
    ASSERT_EQ(pages.size(), 3u);
    for (int page_idx = 0; page_idx < 3; ++page_idx) {
        SCOPED_TRACE(page_idx);
        const QStringList& texts = pages[static_cast<std::size_t>(page_idx)];
        // The list is searched for whole texts, not parts of them, so the footer must have been
        // drawn as one piece.
        EXPECT_TRUE(texts.contains(QString("Page %1").arg(page_idx + 1))) << texts.join('|').toStdString();
        for (int other = 1; other <= 3; ++other) {
            if (other != page_idx + 1) {
                // The numbers of the other two pages must be missing, or a footer that always drew
                // all of them would pass.
                EXPECT_FALSE(texts.contains(QString("Page %1").arg(other)));
            }
        }
        EXPECT_TRUE(texts.contains("name")); // the titles repeat on every page
    }

    // The options belong to the view and hold for the following calls, so the same rows now have
    // to shrink onto one page.
    m_view.GetPrintOptions().fit_to_page = true;
    QPrinter fitted(QPrinter::HighResolution);
    ToPdf(fitted, "fitted.pdf");
    EXPECT_EQ(m_view.PrintTo(fitted, false), 1);
    EXPECT_EQ(CountPdfPages(m_folder.filePath("fitted.pdf")), 1);
    const std::vector<QStringList> fitted_pages = PageTexts(fitted);
    ASSERT_EQ(fitted_pages.size(), 1u);
    EXPECT_TRUE(fitted_pages[0].contains("Page 1"));
    EXPECT_FALSE(fitted_pages[0].contains("Page 2"));

    // Without a footer no page number is drawn.
    m_view.GetPrintOptions().footer = false;
    EXPECT_FALSE(PageTexts(fitted)[0].contains("Page 1"));
}

} // namespace
