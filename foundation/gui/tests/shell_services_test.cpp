// Clipboard text formats, the folder picker, the shell context menu and
// print preview.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/gui/clipboard_text.h"
#include "foundation/gui/dir_dialog.h"
#include "foundation/gui/print_preview.h"
#include "foundation/gui/shell_context_menu.h"
#include "foundation/html_clipboard.h"
#include "foundation/lang_text.h"
#include "platform/gui/clipboard_formats.h"
#include "platform/gui/qt_text.h"

namespace {

// The writer accepts HTML either bare or already framed with the clipboard header, and both must
// read back as the same bare text. The entities must survive as they are: a second escape would
// turn "&amp;" into "&amp;amp;".
TEST(ClipboardText, HtmlRoundTripEscapesNothingTwice) {
    const std::u16string html =
        u"<html><body><table><tr><td>a &amp; b</td><td>&lt;x&gt; \u00e9\u20ac</td></tr></table></body></html>";
    const std::string framed = BuildHtmlClipboardData(html);
    // The framed data is UTF-8 bytes, while PutText takes UTF-16, so it is converted before it can
    // serve as input.
    const std::u16string with_header = QString::fromUtf8(framed.c_str()).toStdU16String();
    struct Case {
        const char* name;
        std::u16string put;
    };
    const Case kCases[] = {{"bare_html", html}, {"with_clipboard_header", with_header}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        KClipboardWriter writer;
        writer.PutText(u"a & b", EClipboardTextKind::Unicode);
        writer.PutText(c.put, EClipboardTextKind::Html);
        ASSERT_TRUE(writer.Close());
        EXPECT_EQ(GetClipboardText(EClipboardTextKind::Html).ToStdString(), html);
        EXPECT_EQ(GetClipboardText(EClipboardTextKind::Unicode).ToStdString(), u"a & b");
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        // The standard MIME entry carries the bare HTML in UTF-8, without the offset header, even
        // when the text was put with one.
        EXPECT_EQ(mime->data(QStringLiteral("text/html")), QString::fromStdU16String(html).toUtf8());
    }
}

TEST(ClipboardText, DataFmtIsUtf16WithItsTerminator) {
    QMimeData mime;
    PutClipboardText(mime, u"", EClipboardTextKind::DataFmt);
    EXPECT_EQ(GetFormatData(mime, EClipboardFormat::DataFmt), QByteArray(2, '\0'));
    PutClipboardText(mime, u"A\u00e9\tB", EClipboardTextKind::DataFmt);
    // Four characters of two bytes each plus a two-byte terminator make 10 bytes, low byte first.
    // The length is passed explicitly because the literal contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(GetFormatData(mime, EClipboardFormat::DataFmt), QByteArray("A\0\xe9\0\t\0B\0\0\0", 10));
    EXPECT_EQ(GetClipboardText(mime, EClipboardTextKind::DataFmt).ToStdString(), u"A\u00e9\tB");
}

TEST(ClipboardText, HeaderOffsetsPointAtTheirTags) {
    const std::u16string html = u"<html><head><style>td{}</style></head><body>\u00e9</body></html>";
    const std::string data = BuildHtmlClipboardData(html);
    // Reads the eight digits that follow a label in `data` as a decimal number.
    auto number = [&](const std::string& label) {
        const size_t at = data.find(label);
        return static_cast<size_t>(std::stoul(data.substr(at + label.size(), 8)));
    };
    EXPECT_EQ(data.compare(number("StartHTML:"), 6, "<html>"), 0);
    EXPECT_EQ(number("EndHTML:"), data.size());
    // The fragment starts at the style block inside the head, not at the body, so the styles
    // belong to the fragment.
    EXPECT_EQ(data.compare(number("StartFragment:"), 7, "<style>"), 0);
    EXPECT_EQ(data.compare(number("EndFragment:"), 7, "</body>"), 0);
    // Text without the tags still gets offsets inside the data.
    const std::string bare = BuildHtmlClipboardData(u"plain");
    EXPECT_LE(number("EndFragment:"), data.size());
    EXPECT_EQ(bare.substr(bare.size() - 5), "plain");
    // Stripping looks for the HTML inside framed data. Framed text without any tags gives an empty
    // string, while text that has no header comes back unchanged.
    EXPECT_EQ(StripHtmlClipboardHeader(QString::fromUtf8(bare.c_str()).toStdU16String()), u"");
    EXPECT_EQ(StripHtmlClipboardHeader(u"<b>x</b>"), u"<b>x</b>");
}

// The exec hook is static and so outlives each picker. The tests install lambdas that refer to
// their own locals, so TearDown must clear the hook before another test can run a dialog through
// it.
class DirDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadBuiltInLanguageText());
    }
    void TearDown() override {
        CDirDialog::SetExecHookForTesting({});
    }
    QTemporaryDir dir;
};

TEST_F(DirDialogTest, ReturnsTheChosenFolder) {
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("scripts/daily")));
    const QString chosen = dir.path() + QStringLiteral("/scripts/daily");
    QString caption;
    QString title_line;
    // The hook takes the place of the dialog's modal loop: it records what the user would see,
    // picks a folder as the user would, and returns the dialog's result code.
    CDirDialog::SetExecHookForTesting([&](QFileDialog& dialog) {
        caption = dialog.windowTitle();
        title_line = dialog.labelText(QFileDialog::LookIn);
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
        dialog.setDirectory(chosen);
        dialog.selectFile(chosen);
        return static_cast<int>(QDialog::Accepted);
    });
    CDirDialog picker;
    EXPECT_EQ(picker.m_title.ToStdString(), u" ");
    // The starting folder carries two trailing spaces, which must neither stop the dialog nor show
    // up in the result.
    picker.m_folder = FromQString(dir.path() + QStringLiteral("  "));
    ASSERT_TRUE(picker.DoBrowse());
    EXPECT_EQ(ToQString(picker.m_folder), QDir::cleanPath(chosen));
    EXPECT_EQ(ToQString(picker.m_display_name), QStringLiteral("daily"));
    EXPECT_EQ(caption, QStringLiteral("Select Folder"));
    EXPECT_EQ(title_line, QStringLiteral(" "));

    // A title of one space is shown as it stands, but an empty one is replaced by "Open".
    picker.m_title = CString();
    ASSERT_TRUE(picker.DoBrowse());
    EXPECT_EQ(title_line, QStringLiteral("Open"));
}

TEST_F(DirDialogTest, CancelAndAMissingRootChooseNothing) {
    CDirDialog::SetExecHookForTesting([](QFileDialog&) { return static_cast<int>(QDialog::Rejected); });
    CDirDialog picker;
    picker.m_folder = FromQString(dir.path());
    EXPECT_FALSE(picker.DoBrowse());
    // A cancelled dialog leaves m_folder at the value it had before.
    EXPECT_EQ(ToQString(picker.m_folder), dir.path());

    int runs = 0;
    // This hook would accept, so a false result can only come from the check of the root, made
    // before the dialog runs. The counter staying at 0 confirms it.
    CDirDialog::SetExecHookForTesting([&](QFileDialog&) {
        ++runs;
        return static_cast<int>(QDialog::Accepted);
    });
    picker.m_root = FromQString(dir.path() + QStringLiteral("/missing"));
    EXPECT_FALSE(picker.DoBrowse());
    EXPECT_EQ(runs, 0);
}

// Create gets the menu's own action count, 2, as a position and must leave the menu at those two
// actions. Invoking a command afterwards must do nothing, even with an id above
// kShellCommandFirst.
TEST(ShellContextMenu, AddsNothingAndInvokesNothing) {
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    menu.addAction(QStringLiteral("Close"));
    KShellContextMenu shell;
    shell.Create(nullptr, static_cast<int>(menu.actions().size()), CString(u"/tmp/script.sql"), &menu);
    EXPECT_EQ(menu.actions().size(), 2);
    EXPECT_FALSE(shell.HasMenu());
    shell.InvokeCommand(nullptr, kShellCommandFirst + 1);
    EXPECT_FALSE(shell.HasMenu());
}

TEST(PrintPreview, TheViewPaintsThePagesAndHearsTheClose) {
    QLabel view(QStringLiteral("view"));
    int painted = 0;
    int closed = 0;
    int preview_pages = 0;
    SetPrintPreviewExecHookForTesting([&](QPrintPreviewDialog& dialog) {
        auto* widget = dialog.findChild<QPrintPreviewWidget*>();
        EXPECT_NE(widget, nullptr);
        // EXPECT_NE records a failure but goes on, and ASSERT_NE cannot be used in a lambda that
        // returns a value, so the null case needs its own test here.
        if (widget != nullptr) {
            // Makes the preview call the paint callback now, so that the page count is ready to
            // read. One newPage between two texts gives two pages.
            widget->updatePreview();
            preview_pages = widget->pageCount();
        }
        return static_cast<int>(QDialog::Rejected);
    });
    // The result says whether the preview was shown, not how it ended: the hook returns Rejected
    // and the call still gives true.
    const bool shown = StartExPrintPreview(
        &view,
        [&](QPrinter& printer) {
            ++painted;
            QPainter painter(&printer);
            painter.drawText(100, 100, QStringLiteral("page 1"));
            printer.newPage();
            painter.drawText(100, 100, QStringLiteral("page 2"));
        },
        [&] { ++closed; });
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    SetPrintPreviewExecHookForTesting({});
    EXPECT_TRUE(shown);
    // The preview may paint its pages more than once, so only a lower bound holds for `painted`,
    // whereas the close callback must run exactly once.
    EXPECT_GE(painted, 1);
    EXPECT_EQ(preview_pages, 2);
    EXPECT_EQ(closed, 1);
    // Without a view or without a paint function there is nothing to preview, and the call returns
    // false.
    EXPECT_FALSE(StartExPrintPreview(nullptr, [](QPrinter&) {}));
    EXPECT_FALSE(StartExPrintPreview(&view, {}));
}

} // namespace
