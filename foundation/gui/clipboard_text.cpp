/*
 * Converts text between the program's UTF-16 strings and the data a QMimeData carries, in both
 * directions. Writing collects the formats in one QMimeData owned by KClipboardWriter until Close
 * passes it on; reading picks a format by kind, from the caller's object or the system clipboard.
 * The DataFmt encoder and decoder must stay in step: one appends a zero character, the other stops
 * at it.
 */
#include "foundation/gui/clipboard_text.h"

#include <QGuiApplication>
#include <QMimeData>

#include "foundation/html_clipboard.h"
#include "platform/gui/clipboard_formats.h"
#include "platform/gui/qt_text.h"

namespace {

QString ToQ(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// UTF-16LE with the terminating zero, (length + 1) * 2 bytes.
QByteArray Utf16WithTerminator(std::u16string_view text) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>((text.size() + 1) * 2));
    for (const char16_t ch : text) {
        // Low byte first whatever the host's byte order: "A" (0x41) ends up as 41 00 00 00 with
        // the terminator.
        bytes.append(static_cast<char>(ch & 0xFF));
        bytes.append(static_cast<char>(ch >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

// Up to the first zero character; an odd last byte is dropped.
CString FromUtf16Bytes(const QByteArray& bytes) {
    std::u16string text;
    for (qsizetype pos = 0; pos + 1 < bytes.size(); pos += 2) {
        // Without the unsigned casts a byte such as 0xE9 could sign-extend and overwrite the high
        // half.
        const char16_t ch = static_cast<char16_t>(static_cast<unsigned char>(bytes[pos]) |
                                                  (static_cast<unsigned char>(bytes[pos + 1]) << 8));
        if (ch == 0) {
            break;
        }
        text.push_back(ch);
    }
    return CString(text.c_str());
}

} // namespace

void PutClipboardText(QMimeData& mime, std::u16string_view text, EClipboardTextKind kind) {
    switch (kind) {
    case EClipboardTextKind::Unicode:
        mime.setText(ClipboardPlainText(ToQ(text)));
        break;
    case EClipboardTextKind::DataFmt:
        SetFormatData(mime, EClipboardFormat::DataFmt, Utf16WithTerminator(text));
        break;
    case EClipboardTextKind::Html:
        SetFormatData(mime, EClipboardFormat::Html, ToQ(StripHtmlClipboardHeader(text)).toUtf8());
        break;
    }
}

CString GetClipboardText(const QMimeData& mime, EClipboardTextKind kind) {
    switch (kind) {
    case EClipboardTextKind::Unicode:
        return FromQString(mime.text());
    case EClipboardTextKind::DataFmt:
        return FromUtf16Bytes(GetFormatData(mime, EClipboardFormat::DataFmt));
    case EClipboardTextKind::Html: {
        // The header taken off when writing is not put back here.
        const QString html = QString::fromUtf8(GetFormatData(mime, EClipboardFormat::Html));
        return FromQString(html);
    }
    }
    return CString();
}

CString GetClipboardText(EClipboardTextKind kind, QClipboard::Mode mode) {
    if (QGuiApplication::instance() == nullptr) {
        return CString();
    }
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    return mime != nullptr ? GetClipboardText(*mime, kind) : CString();
}

KClipboardWriter::KClipboardWriter() : m_mime(std::make_unique<QMimeData>()) {
}

KClipboardWriter::~KClipboardWriter() = default;

void KClipboardWriter::PutText(std::u16string_view text, EClipboardTextKind kind) {
    if (m_mime) {
        PutClipboardText(*m_mime, text, kind);
    }
}

// After Close this starts a new, empty set that can be closed in turn, whereas PutText on a closed
// writer drops its text.
QMimeData& KClipboardWriter::Data() {
    if (!m_mime) {
        m_mime = std::make_unique<QMimeData>();
    }
    return *m_mime;
}

bool KClipboardWriter::Close(QClipboard::Mode mode) {
    if (!m_mime || QGuiApplication::instance() == nullptr) {
        return false;
    }
    // The clipboard takes ownership, hence release(). That leaves m_mime null, which is how a
    // second Close knows to return false.
    QGuiApplication::clipboard()->setMimeData(m_mime.release(), mode);
    return true;
}
