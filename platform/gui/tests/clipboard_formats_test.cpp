/*
 * Exercises the conversion between clipboard content and QMimeData in both directions: format
 * names to MIME types, single formats through SetFormatData, HasFormat and GetFormatData, and a
 * whole SClipboardContent through MakeMimeData and ReadMimeData. These tests work on local
 * QMimeData objects; only the last one goes through the application's clipboard, and it skips
 * where the platform keeps nothing there.
 */
#include "platform/gui/clipboard_formats.h"

#include <QMimeData>

#include <memory>

#include <gtest/gtest.h>

namespace {

TEST(ClipboardFormats, FormatNamesMapToMimeTypes) {
    EXPECT_EQ(MimeTypeForFormatName(QStringLiteral("HTML Format")), QStringLiteral("text/html"));
    EXPECT_EQ(MimeTypeForFormatName(QStringLiteral("Text")), QStringLiteral("text/plain"));
    EXPECT_EQ(MimeTypeForFormatName(QStringLiteral("DATA_FMT")), QString::fromLatin1(kMimeDataFmt));
    EXPECT_EQ(MimeTypeForFormatName(QStringLiteral("MSDEVColumnSelect")), QString::fromLatin1(kMimeColumnSelect));
    // A name without a mapping gives an empty string, not some fallback type.
    EXPECT_TRUE(MimeTypeForFormatName(QStringLiteral("Rich Text Format")).isEmpty());
}

TEST(ClipboardFormats, EachFormatReadsBackWhatWasSet) {
    struct SCase {
        const char* name;
        EClipboardFormat format;
        QByteArray data;
    };
    // The explicit length 9 is needed where data begins with a zero byte: three control bytes plus
    // "binary", or four plus "cells". Without it QByteArray would stop at the first zero and the
    // case would test empty data.
    const SCase kCases[] = {
        {"text", EClipboardFormat::Text, QByteArray("a\tb\nc\td")},
        {"html", EClipboardFormat::Html, QByteArray("<table><tr><td>1</td></tr></table>")},
        {"data_fmt", EClipboardFormat::DataFmt, QByteArray("\0\1\2binary", 9)},
        {"column_select", EClipboardFormat::ColumnSelect, QByteArray(1, '\1')},
        {"grid_cells", EClipboardFormat::GridCells, QByteArray("\0\0\0\1cells", 9)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        // The object is new for each case, so a format found later can only come from the
        // SetFormatData call.
        EXPECT_FALSE(HasFormat(mime, c.format));
        SetFormatData(mime, c.format, c.data);
        EXPECT_TRUE(HasFormat(mime, c.format));
        EXPECT_EQ(GetFormatData(mime, c.format), c.data);
    }
}

// Other programs here paste LF line ends; the HTML format keeps its own.
TEST(ClipboardFormats, PlainTextGoesOutWithLineFeeds) {
    struct SCase {
        const char* name;
        QString text;
        QString expected;
    };
    // CRLF counts as one line end and a CR without LF as another. In "a\rb\r\r\nc" the first CR
    // becomes LF, the second does too, and the CRLF after it collapses to one, giving "a\nb\n\nc".
    const SCase kCases[] = {
        {"crlf_lines", QStringLiteral("a\tb\r\nc\td\r\n"), QStringLiteral("a\tb\nc\td\n")},
        {"lf_lines", QStringLiteral("a\nb"), QStringLiteral("a\nb")},
        {"lone_cr", QStringLiteral("a\rb\r\r\nc"), QStringLiteral("a\nb\n\nc")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        QMimeData set;
        SetFormatData(set, EClipboardFormat::Text, c.text.toUtf8());
        EXPECT_EQ(set.data(QStringLiteral("text/plain")), c.expected.toUtf8());
        // The same string goes in as text and as HTML, so one object shows the text converted and
        // the HTML left with its CRs. This also holds MakeMimeData to the same conversion as
        // SetFormatData.
        const std::unique_ptr<QMimeData> made(MakeMimeData(SClipboardContent{c.text, c.text, {}, false, {}}));
        EXPECT_EQ(made->data(QStringLiteral("text/plain")), c.expected.toUtf8());
        EXPECT_EQ(made->html(), c.text);
    }
}

TEST(ClipboardFormats, ContentRoundTripsThroughMimeData) {
    SClipboardContent content;
    content.text = QStringLiteral("SELECT 1\nFROM t");
    content.html = QStringLiteral("<b>x</b>");
    content.data_fmt = QByteArray("grid", 4);
    content.column_select = true;
    content.grid_cells = QByteArray("\0cells", 6);
    const std::unique_ptr<QMimeData> mime(MakeMimeData(content));
    const SClipboardContent read = ReadMimeData(*mime);
    EXPECT_EQ(read.text, content.text);
    EXPECT_EQ(read.html, content.html);
    EXPECT_EQ(read.data_fmt, content.data_fmt);
    EXPECT_EQ(read.grid_cells, content.grid_cells);
    EXPECT_TRUE(read.column_select);

    const std::unique_ptr<QMimeData> text_only(MakeMimeData(SClipboardContent{QStringLiteral("t"), {}, {}, false, {}}));
    // Empty fields and a false column_select must leave their formats out altogether, so that
    // HasFormat does not report a format with nothing in it.
    EXPECT_FALSE(HasFormat(*text_only, EClipboardFormat::Html));
    EXPECT_FALSE(HasFormat(*text_only, EClipboardFormat::DataFmt));
    EXPECT_FALSE(HasFormat(*text_only, EClipboardFormat::ColumnSelect));
}

TEST(ClipboardFormats, ClipboardKeepsTheContent) {
    SClipboardContent content;
    content.text = QStringLiteral("copied");
    content.data_fmt = QByteArray("payload");
    ASSERT_TRUE(SetClipboardContent(content));
    const SClipboardContent read = GetClipboardContent();
    // Setting can succeed while nothing can be read back; that is taken as a trait of the platform
    // and skips the comparison.
    if (read.text.isEmpty()) {
        GTEST_SKIP() << "this platform keeps no clipboard";
    }
    EXPECT_EQ(read.text, content.text);
    EXPECT_EQ(read.data_fmt, content.data_fmt);
    EXPECT_FALSE(read.column_select);
}

} // namespace
