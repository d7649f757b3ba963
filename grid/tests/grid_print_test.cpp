/*
 * Tests printing on two levels. The layout tests give LayoutGridPages plain numbers and compare
 * scale and page ranges with values worked out by hand, without any printer. The others put a
 * numbered source into a grid view, ask LayoutFor for the layout, print to PDF and count the pages
 * in the file. Where the place of the ink matters, PrintGridPage draws on an image instead and the
 * pixels are searched.
 */
#include "grid/grid_print.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "grid/grid_view.h"
#include "grid/tests/pdf_pages.h"

namespace {

std::vector<int> Rows(int count, int height) {
    return std::vector<int>(static_cast<std::size_t>(count), height);
}

// Page 2000 x 3000 device pixels of a 600-dpi printer, seen from a screen of
// the same resolution: 1700 x 2700 inside the 150-pixel margins.
constexpr SGridPageSetup kPage{2000, 3000, 600, 600};

// One row of the table below. The metrics list the first row, the row heights, the width of the
// columns, the row header width and the column header height; pages are ranges with both ends
// included.
struct LayoutCase {
    const char* name;
    SGridPrintMetrics metrics;
    SGridPageSetup setup;
    SGridPrintOptions options;
    int content_width;
    double scale;
    std::vector<SGridPage> pages;
};

TEST(GridPrintLayout, PagesAndScale) {
    SGridPrintOptions fitted;
    fitted.fit_to_page = true;
    SGridPrintOptions no_headers;
    no_headers.column_headers = false;
    no_headers.row_headers = false;
    std::vector<int> with_hidden = Rows(10, 100);
    // Height 0 stands for a hidden row.
    with_hidden[3] = 0;
    with_hidden[4] = 0;
    std::vector<int> with_tall = Rows(4, 100);
    // Higher than the 2700 pixels a page offers, so no page can hold it at full scale.
    with_tall[1] = 9000;

    // The scale is the printable width over the table width, but at most one screen pixel to one
    // screen pixel. In the hidden-row case rows 5 to 13 are nine rows of which seven have a
    // height, filling 700. In the fitted case 1000 rows of 20 and a header of 20 are 20020 high,
    // so height decides the scale. For the 600 dpi printer and a 96 dpi screen, 1700 * 96 / 600 =
    // 272.
    const LayoutCase kCases[] = {
        // A narrow table keeps screen scale: its width becomes the page's.
        {"narrow_table_not_enlarged", {0, Rows(10, 20), 400, 40, 20}, kPage, {}, 1700, 1.0, {{0, 9}}},
        // 3400 wide: half scale, 5400 high per page, 269 rows of 20 below a 20 header.
        // Without headers 3360 wide: 5336 high per page, 266 rows.
        {"wide_table_remainder_on_last_page",
         {0, Rows(1000, 20), 3360, 40, 20},
         kPage,
         {},
         3400,
         0.5,
         {{0, 268}, {269, 537}, {538, 806}, {807, 999}}},
        {"without_headers_rows_fill_the_page",
         {0, Rows(1000, 20), 3360, 40, 20},
         kPage,
         no_headers,
         3360,
         1700.0 / 3360,
         {{0, 265}, {266, 531}, {532, 797}, {798, 999}}},
        {"fit_to_page_one_page_even_scale",
         {0, Rows(1000, 20), 400, 40, 20},
         kPage,
         fitted,
         1700,
         2700.0 / 20020,
         {{0, 999}}},
        // 700 high: seven shown rows of 100, the two hidden ones in between.
        {"hidden_rows_take_no_room",
         {5, with_hidden, 1660, 40, 0},
         {2000, 1000, 600, 600},
         {},
         1700,
         1.0,
         {{5, 13}, {14, 14}}},
        {"tall_row_alone_on_its_page", {0, with_tall, 1660, 40, 0}, kPage, {}, 1700, 1.0, {{0, 0}, {1, 1}, {2, 3}}},
        {"empty_table_one_page", {0, {}, 300, 40, 20}, kPage, {}, 1700, 1.0, {{0, -1}}},
        // A 600 dpi printer: 1700 device pixels are 272 screen pixels.
        {"printer_resolution", {0, Rows(3, 20), 200, 0, 20}, {2000, 3000, 96, 600}, {}, 272, 1700.0 / 272, {{0, 2}}},
    };
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const SGridPrintLayout layout = LayoutGridPages(c.metrics, c.setup, c.options);
        EXPECT_EQ(layout.content_width, c.content_width);
        EXPECT_NEAR(layout.scale, c.scale, 1e-9);
        // Stops this test on a wrong count, because the loop below indexes the layout's pages by
        // the expected ones.
        ASSERT_EQ(layout.GetPageCount(), static_cast<int>(c.pages.size()));
        for (std::size_t page = 0; page < c.pages.size(); ++page) {
            EXPECT_EQ(layout.pages[page].first_row, c.pages[page].first_row) << "page " << page;
            EXPECT_EQ(layout.pages[page].last_row, c.pages[page].last_row) << "page " << page;
        }
    }
}

// Two margins of 150 are more than the 200 pixels of the paper, so no printable room is left. The
// layout still has to return a page and must not divide rows over a height of zero or less.
TEST(GridPrintLayout, PageTooSmallStillGivesOnePage) {
    const SGridPrintLayout layout = LayoutGridPages({0, Rows(50, 20), 100, 0, 20}, {200, 200, 600, 600}, {});
    EXPECT_EQ(layout.GetPageCount(), 1);
    EXPECT_EQ(GridPageFooterText(3), "Page 3");
}

// A source of numbered rows.
class Numbers : public IGridData {
public:
    explicit Numbers(int rows) : m_rows(rows) {
    }
    int GetRowCount() const override {
        return m_rows;
    }
    int GetColumnCount() const override {
        return 3;
    }
    const char16_t* GetColumnTitle(int column, SCellFormat&) override {
        // Holds exactly the three titles GetColumnCount announces; the column is not checked
        // against that range.
        static const char16_t* titles[] = {u"first", u"second", u"third"};
        return titles[column];
    }
    const char16_t* GetCellText(int row, int column, SCellFormat&) override {
        // Row 12, column 1 reads "r2b". The text lives in m_text until the next call, so a caller
        // has to use it before asking for another cell.
        m_text = std::u16string(u"r") + std::u16string(1, char16_t(u'0' + row % 10)) + char16_t(u'a' + column);
        return m_text.c_str();
    }

private:
    int m_rows;
    std::u16string m_text;
};

class GridPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        m_view.resize(500, 300);
        m_view.GetGrid().SetDataSource(&m_source, true);
        m_view.GetPrintOptions().title = u"Orders";
        ASSERT_TRUE(m_folder.isValid());
    }
    void ToPdf(QPrinter& printer, const char* name) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(300);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(m_folder.filePath(name));
    }

    // Stands before the view so that it outlives it: members are destroyed in reverse order, and
    // the grid points to this source.
    Numbers m_source{400};
    CGridViewEx m_view;
    QTemporaryDir m_folder;
};

TEST_F(GridPrinting, PdfHasThePagesOfTheLayout) {
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, "all.pdf");
    const int expected = m_view.LayoutFor(printer, false).GetPageCount();
    // With a single page the comparison below would say nothing about page breaks.
    ASSERT_GT(expected, 1);
    EXPECT_EQ(m_view.PrintTo(printer, false), expected);
    EXPECT_EQ(CountPdfPages(m_folder.filePath("all.pdf")), expected);
    // A width of 0 means the grid is no longer laid out for paper, so it draws for the screen
    // again.
    EXPECT_EQ(m_view.GetGrid().PrintGeometry().content_width, 0); // printing ended

    // The printer's page range limits what is printed.
    QPrinter ranged(QPrinter::HighResolution);
    ToPdf(ranged, "range.pdf");
    // Pages count from 1 and both ends are included, so 2 to 3 gives two pages.
    ranged.setFromTo(2, 3);
    EXPECT_EQ(m_view.PrintTo(ranged, false), 2);
    EXPECT_EQ(CountPdfPages(m_folder.filePath("range.pdf")), 2);
}

TEST_F(GridPrinting, SelectionAndFitToPagePrintOnePage) {
    // Columns 0 to 1 and rows 10 to 30: the arguments are first column, first row, last column,
    // last row. The 21 rows fit on one page, and the layout keeps their numbers from the full
    // table.
    m_view.GetGrid().SetSelection(0, 10, 1, 30);
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, "selection.pdf");
    int first_column = -1;
    int last_column = -1;
    const SGridPrintLayout layout = m_view.LayoutFor(printer, true, &first_column, &last_column);
    ASSERT_EQ(layout.GetPageCount(), 1);
    EXPECT_EQ(layout.pages[0].first_row, 10);
    EXPECT_EQ(layout.pages[0].last_row, 30);
    EXPECT_EQ(first_column, 0);
    EXPECT_EQ(last_column, 1);
    EXPECT_EQ(m_view.PrintTo(printer, true), 1);
    EXPECT_EQ(CountPdfPages(m_folder.filePath("selection.pdf")), 1);

    m_view.GetPrintOptions().fit_to_page = true;
    QPrinter fitted(QPrinter::HighResolution);
    ToPdf(fitted, "fitted.pdf");
    EXPECT_EQ(m_view.PrintTo(fitted, false), 1);
    EXPECT_EQ(CountPdfPages(m_folder.filePath("fitted.pdf")), 1);
}

TEST_F(GridPrinting, PageDrawsTitleAndRowsInsideTheMargins) {
    QPrinter printer(QPrinter::HighResolution);
    ToPdf(printer, "unused.pdf");
    int first_column = 0;
    int last_column = -1;
    const SGridPrintLayout layout = m_view.LayoutFor(printer, false, &first_column, &last_column);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    // A quarter of the paper's size in each direction. The painter is scaled by the same 0.25, so
    // the layout's device pixels can be used unchanged.
    QImage image(page.size() / 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.scale(0.25, 0.25);
        PrintGridPage(painter, m_view.GetGrid(), layout, m_view.GetPrintOptions(), first_column, last_column, 0);
    }
    // Tells whether at least one pixel of the area, edges included, is not white.
    auto ink_in = [&image](QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    return true;
                }
            }
        }
        return false;
    };
    // The layout's margin is in printer pixels and has to shrink with the image: a quarter inch at
    // 300 dpi is 75 pixels, which becomes 18 here.
    const int margin = layout.margin / 4;
    // Only the upper quarter of the top margin is required to be blank. On the left the check
    // stops one pixel before the margin ends, where the scaled edge of the table may already leave
    // some color.
    EXPECT_FALSE(ink_in(QRect(0, 0, image.width(), margin / 4)));                      // top edge blank
    EXPECT_FALSE(ink_in(QRect(0, 0, margin - 1, image.height())));                     // left margin blank
    EXPECT_TRUE(ink_in(QRect(margin, margin, image.width() / 2, image.height() / 2))); // the table
}

// The same table printed to PDF at a screen's resolution and at a fine
// printer's: the same pages and the same quarter-inch margins on the paper.
TEST(GridPrintResolution, PagesAndMarginsFollowThePaperNotThePixels) {
    Numbers source(100);
    CGridViewEx view;
    view.resize(500, 300);
    view.GetGrid().SetDataSource(&source, true);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    constexpr double kRasterDpi = 72.0; // where the ink is looked for
    constexpr double kMmPerInch = 25.4;

    struct SPrinted {
        int pages = 0;
        int pdf_pages = 0;
        double margin_mm = 0;
        double ink_left_mm = 0;
    };
    auto print_at = [&](int dpi) {
        SPrinted printed;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setResolution(dpi);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // The resolution is part of the name, so the second run does not overwrite the first one's
        // file.
        const QString path = folder.filePath(QString("at_%1.pdf").arg(dpi));
        printer.setOutputFileName(path);
        int first_column = 0;
        int last_column = -1;
        const SGridPrintLayout layout = view.LayoutFor(printer, false, &first_column, &last_column);
        printed.pages = layout.GetPageCount();
        // Turns pixels into millimetres: 150 pixels at 600 dpi would be 150 * 25.4 / 600 = 6.35, a
        // quarter inch.
        printed.margin_mm = layout.margin * kMmPerInch / printer.resolution();
        EXPECT_EQ(view.PrintTo(printer, false), printed.pages);
        printed.pdf_pages = CountPdfPages(path);

        // The first page on a coarse raster of the paper: its leftmost ink.
        const double to_raster = kRasterDpi / printer.resolution();
        const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
        QImage image(QSize(int(page.width() * to_raster), int(page.height() * to_raster)), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.scale(to_raster, to_raster);
            PrintGridPage(painter, view.GetGrid(), layout, view.GetPrintOptions(), first_column, last_column, 0);
        }
        // Starts at the image's width, meaning no ink found. Each row is then searched only up to
        // the best position so far, so the value can only shrink.
        int ink_left = image.width();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < std::min(ink_left, image.width()); ++x) {
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    ink_left = x;
                    break;
                }
            }
        }
        printed.ink_left_mm = ink_left * kMmPerInch / kRasterDpi;
        return printed;
    };

    const SPrinted screen = print_at(96);
    const SPrinted fine = print_at(1200);
    EXPECT_EQ(screen.pages, fine.pages);
    EXPECT_EQ(screen.pdf_pages, screen.pages);
    EXPECT_EQ(fine.pdf_pages, fine.pages);
    EXPECT_GT(fine.pages, 1);
    // One pixel at 96 dpi is about 0.26 mm, so even here the margin may not be off by a whole
    // pixel; at 1200 dpi the tolerance is about two pixels.
    EXPECT_NEAR(screen.margin_mm, 6.35, 0.2);
    EXPECT_NEAR(fine.margin_mm, 6.35, 0.05);
    // A raster pixel of 72 dpi is 0.35 mm.
    EXPECT_NEAR(screen.ink_left_mm, fine.ink_left_mm, 0.8);
    // One millimetre is just under three raster pixels, which leaves room for rounding and for the
    // soft edge of a scaled line.
    EXPECT_NEAR(fine.ink_left_mm, 6.35, 1.0);
}

} // namespace
