// Bookmarks, outlining and printing of the text view.

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "editor/gui/tests/text_view_fixture.h"

namespace {

// Counts the page objects in the raw PDF file. The lookahead rejects /Pages, the node that groups
// them, and longer names. Latin-1 maps every byte to one character, so binary data can't upset the
// conversion. The result is -1 if the file can't be opened, which no page count equals.
int CountPdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QString data = QString::fromLatin1(file.readAll());
    return static_cast<int>(data.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

TEST(TextViewPrint, PrintsPagesToPdf) {
    CTestTextView view;
    view.resize(400, 300);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty text still prints one page.
    const struct {
        const char* name;
        int lines;
        int pages;
    } kCases[] = {
        {"empty", 0, 1},
        {"one_page", 10, 1},
        {"three_pages", 150, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::u16string text;
        for (int line = 0; line < c.lines; ++line) {
            text += u"SELECT " + std::u16string(1, u'a' + line % 26) + u" FROM t\n";
        }
        view.SetText(text);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        printer.setOutputFileName(path);
        ASSERT_TRUE(view.PrintTo(printer));
        EXPECT_EQ(CountPdfPages(path), c.pages);
        EXPECT_EQ(view.GetPrintPageCount(), 0) << "the pagination is dropped after the job";
    }
}

TEST(TextViewPrint, FooterNamesPageAndCount) {
    CTestTextView view;
    CString footer;
    // No print job is running, so the page count is still 0, while the page number is taken as
    // given.
    view.GetPrintFooter(2, footer);
    EXPECT_EQ(footer, CString(u"Page 2 of 0"));
}

TEST(TextViewOutlining, HideAndUnhideLines) {
    CTestTextView view;
    view.resize(400, 300);
    view.SetText(u"0\n1\n2\n3 head\n4\n5\n6\n7\n8");
    // From the middle of line 3 to column 0 of line 7: lines 4 to 6 hide.
    view.SetSelectionRange({1, 3}, {0, 7}, false);
    // Starts as false, so that true can only come from OnUpdateCommand().
    bool enabled = false;
    bool checked = false;
    view.OnUpdateCommand(kCmdHideLines, enabled, checked);
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(view.OnCommand(kCmdHideLines));
    CTextBuffer& buffer = view.Buffer();
    EXPECT_TRUE(buffer.GetLineFlags(3) & LF_HIDDEN_HEAD);
    for (int line = 4; line <= 6; ++line) {
        EXPECT_TRUE(buffer.IsLineHidden(line)) << line;
    }
    EXPECT_FALSE(buffer.IsLineHidden(7));
    // Line 7 is drawn right below the head.
    EXPECT_EQ(view.TextPosToClient({0, 7}, false).y(), 4 * view.GetLineHeight());
    // Moving down from the head skips the hidden lines.
    view.CollapseSelection({0, 3});
    view.MoveLineDown(false);
    EXPECT_EQ(view.GetCaret().y, 7);
    // Unhiding is only possible on the head.
    EXPECT_FALSE(view.HideUnhide(false, false));
    view.CollapseSelection({0, 3});
    EXPECT_TRUE(view.HideUnhide(false, false));
    EXPECT_FALSE(buffer.IsLineHidden(5));
}

TEST(TextViewBookmarks, NextWrapsAndClearRemovesAll) {
    CTestTextView view;
    view.SetText(u"a\nb\nc\nd");
    for (const int line : {1, 3}) {
        view.CollapseSelection({0, line});
        view.ToggleBookmark();
    }
    view.CollapseSelection({0, 3});
    view.NextBookmark();
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 1})) << "wraps to the first";
    view.PrevBookmark();
    EXPECT_EQ(view.GetCaret(), (STextPos{0, 3}));
    view.ClearBookmarks();
    EXPECT_FALSE(view.HasBookmarks());
    EXPECT_EQ(view.Buffer().FindFirstBookmark(), -1);
    // Starts as true, so the check shows that the command is really switched off when no bookmark
    // is left.
    bool enabled = true;
    bool checked = false;
    view.OnUpdateCommand(ID_NEXT_BOOKMARK, enabled, checked);
    EXPECT_FALSE(enabled);
}

} // namespace
