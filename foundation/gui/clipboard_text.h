#pragma once
// Placing text on the clipboard in one of the program's three text formats:
// Unicode text, the grid's private "DATA_FMT" copy format and "HTML Format".
// A KClipboardWriter stands for the opened and emptied clipboard: the text
// of each format goes into it with PutClipboardText, and Close hands all of
// them to the clipboard at once.
//
// Unicode text goes out with LF line ends (ClipboardPlainText,
// platform/gui/clipboard_formats.h). "HTML Format" travels as text/html holding the HTML alone; a clipboard
// header at the start of the text (see foundation/html_clipboard.h) is taken
// off first, so callers may hand over the Windows form or the bare HTML.
// "DATA_FMT" holds the text as UTF-16LE with its terminating zero, (length +
// 1) * 2 bytes, as the grid reads it back.

#include <QClipboard>

#include <memory>
#include <string_view>

#include "platform/core/c_string.h"

class QMimeData;

enum class EClipboardTextKind {
    Unicode = 0,
    DataFmt = 1,
    Html = 2,
};

// Puts `text` into `mime` under the kind's format, replacing what that
// format held.
void PutClipboardText(QMimeData& mime, std::u16string_view text, EClipboardTextKind kind);
// The text of the kind in `mime`; empty when it holds none.
CString GetClipboardText(const QMimeData& mime, EClipboardTextKind kind);
// The same from the system clipboard.
CString GetClipboardText(EClipboardTextKind kind, QClipboard::Mode mode = QClipboard::Clipboard);

class KClipboardWriter {
public:
    KClipboardWriter();
    ~KClipboardWriter();
    KClipboardWriter(const KClipboardWriter&) = delete;
    KClipboardWriter& operator=(const KClipboardWriter&) = delete;

    void PutText(std::u16string_view text, EClipboardTextKind kind);
    QMimeData& Data();
    // Replaces the clipboard's content with what was put; on the window
    // thread only. False, with the clipboard unchanged, when there is no
    // application or the writer was closed already.
    bool Close(QClipboard::Mode mode = QClipboard::Clipboard);

private:
    std::unique_ptr<QMimeData> m_mime;
};
