// Printing a script: the page count follows from the lines that fit the
// text rectangle, every page carries its header and "Page n of m" footer,
// and the pages drawn hold ink in the header, text and footer bands.

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/gui/tests/text_view_fixture.h"

namespace {

constexpr int kScriptLines = 130;

// A script view that names its pages and records what the print code asked
// for while the job ran.
class CRecordingView : public CTestTextView {
public:
    void GetPrintHeader(int page, CString& out) override {
        out.Format(u"script.sql (%d)", page);
        headers.push_back(page);
    }
    void GetPrintFooter(int page, CString& out) override {
        CTextView::GetPrintFooter(page, out);
        footers.push_back(out);
        page_lines = m_print_page_lines;
        text_rect = m_print_text_rect;
        x_height = m_print_x_height;
        print_font = m_print_font;
    }
    std::vector<int> headers;
    std::vector<CString> footers;
    std::vector<int> page_lines;
    QRect text_rect;
    int x_height = 0;
    QFont print_font;
};

// The height a wrapped script line takes when drawn on the device.
int LineHeight(const QFont& font, QPaintDevice* device, int width) {
    return QFontMetrics(font, device)
        .boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, QStringLiteral("SELECT col_a FROM orders"))
        .height();
}

std::u16string Script(int lines) {
    std::u16string text;
    for (int line = 0; line < lines; ++line) {
        text += u"SELECT col_" + std::u16string(1, u'a' + line % 26) + u" FROM orders WHERE id = 1;";
        text += line + 1 < lines ? u"\n" : u"";
    }
    return text;
}

// Pixels darker than mid grey: antialiased text has few exactly black ones.
int CountDark(const QImage& image, const QRect& rect) {
    const QRect area = rect.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return count;
}

int CountPdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString data = QString::fromLatin1(file.readAll());
    return static_cast<int>(data.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

TEST(PrintPages, ScriptOf130LinesToPdf) {
    CRecordingView view;
    view.SetText(Script(kScriptLines));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString path = dir.filePath(QStringLiteral("script.pdf"));
    printer.setOutputFileName(path);
    ASSERT_TRUE(view.PrintTo(printer));

    // Every page but the last is full: it holds as many lines as fit the
    // text rectangle, so the page count follows from that number.
    ASSERT_GE(view.page_lines.size(), 2u);
    const int line_height = LineHeight(view.print_font, &printer, view.text_rect.width());
    ASSERT_GE(line_height, view.x_height);
    const int per_page = view.page_lines[1];
    EXPECT_EQ(per_page, (view.text_rect.height() - 1) / line_height);
    for (size_t page = 1; page < view.page_lines.size(); ++page) {
        EXPECT_EQ(view.page_lines[page], static_cast<int>(page) * per_page) << page;
    }
    const int pages = (kScriptLines + per_page - 1) / per_page;
    EXPECT_EQ(static_cast<int>(view.page_lines.size()), pages);
    EXPECT_EQ(CountPdfPages(path), pages);

    // One header and one footer per page, in order.
    ASSERT_EQ(static_cast<int>(view.footers.size()), pages);
    ASSERT_EQ(static_cast<int>(view.headers.size()), pages);
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        CString expected;
        expected.Format(u"Page %d of %d", page, pages);
        EXPECT_EQ(view.footers[page - 1], expected);
        EXPECT_EQ(view.headers[page - 1], page);
    }

    // Without header and footer more lines fit, and none are asked for.
    view.headers.clear();
    view.footers.clear();
    view.SetPrintHeaderFooter(false, false);
    ASSERT_TRUE(view.PrintTo(printer));
    EXPECT_TRUE(view.headers.empty());
    EXPECT_TRUE(view.footers.empty());
    EXPECT_LE(CountPdfPages(path), pages);
}

// The pages drawn at screen resolution into images: ink in the header band,
// the text and the footer band of each page; the last page's text stops
// where the script does.
TEST(PrintPages, PagesRenderHeaderTextAndFooter) {
    CRecordingView view;
    view.SetText(Script(kScriptLines));
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QTemporaryDir dir;
    printer.setOutputFileName(dir.filePath(QStringLiteral("unused.pdf")));
    view.OnBeginPrinting(printer);
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    std::vector<QImage> images;
    for (int page = 1;; ++page) {
        QImage image(paper.size(), QImage::Format_RGB32);
        // The image takes the printer's resolution, so fonts measure alike.
        const int dots_per_meter = qRound(printer.resolution() / 0.0254);
        image.setDotsPerMeterX(dots_per_meter);
        image.setDotsPerMeterY(dots_per_meter);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.OnPrint(painter, printer, page);
        painter.end();
        images.push_back(image);
        if (page >= view.GetPrintPageCount()) {
            break;
        }
    }
    const int pages = view.GetPrintPageCount();
    ASSERT_GE(pages, 2);
    ASSERT_EQ(static_cast<int>(images.size()), pages);
    const QRect text = view.text_rect;
    const int band = view.x_height * 3 / 2;
    const int line_height = LineHeight(view.print_font, &images[0], text.width());
    const QRect header(text.left(), text.top() - band, text.width(), band - 1);
    const QRect footer(text.left(), text.bottom() + 2, text.width(), band - 1);
    const int per_page = view.page_lines[1];
    const int last_page_lines = kScriptLines - (pages - 1) * per_page;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE(page);
        const QImage& image = images[page - 1];
        EXPECT_GT(CountDark(image, header), 0) << "header text and rule";
        EXPECT_GT(CountDark(image, footer), 0) << "footer text and rule";
        // The footer text sits at the right: its left half holds only the rule.
        const QRect footer_left(footer.left(), footer.top() + 6, footer.width() / 2, footer.height() - 6);
        const QRect footer_right(footer.center().x(), footer.top() + 6, footer.width() / 2, footer.height() - 6);
        EXPECT_EQ(CountDark(image, footer_left), 0);
        EXPECT_GT(CountDark(image, footer_right), 0);
        const int lines_here = page < pages ? per_page : last_page_lines;
        const QRect last_row(text.left(), text.top() + (lines_here - 1) * line_height, text.width(), line_height);
        EXPECT_GT(CountDark(image, last_row), 0) << "the page's last line is drawn";
        if (lines_here < per_page) {
            const int below = text.top() + lines_here * line_height;
            const QRect empty(text.left(), below, text.width(), text.bottom() - below);
            EXPECT_EQ(CountDark(image, empty), 0) << "nothing below the script's end";
        }
    }
    view.OnEndPrinting();
    EXPECT_EQ(view.GetPrintPageCount(), 0);
}

} // namespace
