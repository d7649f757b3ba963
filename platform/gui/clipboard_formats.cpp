/*
 * Carries clipboard content between the program's own struct and Qt's QMimeData. Writing turns the
 * struct into a new QMimeData and gives that to the clipboard; reading fetches the clipboard's
 * object and copies its parts out. Text and HTML use Qt's dedicated accessors, while the private
 * formats travel as raw bytes under the type name that MimeTypeFor gives.
 */
#include "platform/gui/clipboard_formats.h"

#include <QGuiApplication>
#include <QMimeData>

QString MimeTypeFor(EClipboardFormat format) {
    switch (format) {
    case EClipboardFormat::Text:
        return QString::fromLatin1(kMimeText);
    case EClipboardFormat::Html:
        return QString::fromLatin1(kMimeHtml);
    case EClipboardFormat::DataFmt:
        return QString::fromLatin1(kMimeDataFmt);
    case EClipboardFormat::ColumnSelect:
        return QString::fromLatin1(kMimeColumnSelect);
    case EClipboardFormat::GridCells:
        return QString::fromLatin1(kMimeGridCells);
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// The match is exact, including case. The grid's cell block has no name here, so it is reached
// only through its enumerator.
QString MimeTypeForFormatName(const QString& format_name) {
    if (format_name == QLatin1String("HTML Format")) {
        return MimeTypeFor(EClipboardFormat::Html);
    }
    if (format_name == QLatin1String("DATA_FMT")) {
        return MimeTypeFor(EClipboardFormat::DataFmt);
    }
    if (format_name == QLatin1String("MSDEVColumnSelect")) {
        return MimeTypeFor(EClipboardFormat::ColumnSelect);
    }
    if (format_name == QLatin1String("Text")) {
        return MimeTypeFor(EClipboardFormat::Text);
    }
    return {};
}

QString ClipboardPlainText(const QString& text) {
    QString plain = text;
    // Pairs must go first: were lone CRs replaced before them, "a\r\nb" would become "a\n\nb", a
    // blank line too many.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

void SetFormatData(QMimeData& mime, EClipboardFormat format, const QByteArray& data) {
    // Qt's own setters, so other programs see text and HTML under every
    // alias Qt gives them.
    switch (format) {
    case EClipboardFormat::Text:
        mime.setText(ClipboardPlainText(QString::fromUtf8(data)));
        return;
    case EClipboardFormat::Html:
        mime.setHtml(QString::fromUtf8(data));
        return;
    default:
        mime.setData(MimeTypeFor(format), data);
        return;
    }
}

QByteArray GetFormatData(const QMimeData& mime, EClipboardFormat format) {
    switch (format) {
    case EClipboardFormat::Text:
        // Line ends come back as the clipboard holds them, so text from another program may still
        // contain CR LF.
        return mime.hasText() ? mime.text().toUtf8() : QByteArray();
    case EClipboardFormat::Html:
        return mime.hasHtml() ? mime.html().toUtf8() : QByteArray();
    default:
        // An absent format and one with an empty payload both give an empty array; HasFormat tells
        // them apart.
        return mime.data(MimeTypeFor(format));
    }
}

bool HasFormat(const QMimeData& mime, EClipboardFormat format) {
    switch (format) {
    case EClipboardFormat::Text:
        return mime.hasText();
    case EClipboardFormat::Html:
        return mime.hasHtml();
    default:
        return mime.hasFormat(MimeTypeFor(format));
    }
}

QMimeData* MakeMimeData(const SClipboardContent& content) {
    auto* mime = new QMimeData;
    if (!content.text.isEmpty()) {
        mime->setText(ClipboardPlainText(content.text));
    }
    if (!content.html.isEmpty()) {
        mime->setHtml(content.html);
    }
    if (!content.data_fmt.isEmpty()) {
        mime->setData(MimeTypeFor(EClipboardFormat::DataFmt), content.data_fmt);
    }
    if (!content.grid_cells.isEmpty()) {
        mime->setData(MimeTypeFor(EClipboardFormat::GridCells), content.grid_cells);
    }
    // Added independently of the text, so a marker can stand without any.
    if (content.column_select) {
        // A marker: its presence is the message, so the payload is a single byte.
        mime->setData(MimeTypeFor(EClipboardFormat::ColumnSelect), QByteArray(1, '\1'));
    }
    return mime;
}

SClipboardContent ReadMimeData(const QMimeData& mime) {
    SClipboardContent content;
    if (mime.hasText()) {
        content.text = mime.text();
    }
    if (mime.hasHtml()) {
        content.html = mime.html();
    }
    content.data_fmt = mime.data(MimeTypeFor(EClipboardFormat::DataFmt));
    content.grid_cells = mime.data(MimeTypeFor(EClipboardFormat::GridCells));
    // Only presence is tested; the payload byte is not read.
    content.column_select = HasFormat(mime, EClipboardFormat::ColumnSelect);
    return content;
}

bool SetClipboardContent(const SClipboardContent& content, QClipboard::Mode mode) {
    if (QGuiApplication::instance() == nullptr) {
        return false;
    }
    // The clipboard takes ownership of the new object, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(MakeMimeData(content), mode);
    return true;
}

SClipboardContent GetClipboardContent(QClipboard::Mode mode) {
    if (QGuiApplication::instance() == nullptr) {
        return {};
    }
    // The object belongs to the clipboard and may vanish when its content changes, so the parts
    // are copied out at once and the pointer is not kept.
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    if (mime == nullptr) {
        return {};
    }
    return ReadMimeData(*mime);
}
