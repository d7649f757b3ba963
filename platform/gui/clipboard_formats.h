#pragma once
// The clipboard formats the program exchanges, as MIME types: plain text,
// "HTML Format" as text/html, and private types for the grid's "DATA_FMT"
// payload, the editor's "MSDEVColumnSelect" marker (a column selection:
// the text is pasted as a block) and the grid's block of cells, each cell
// whole (its text may hold tabs and line breaks).

#include <QByteArray>
#include <QClipboard>
#include <QString>

class QMimeData;

enum class EClipboardFormat {
    Text,
    Html,
    DataFmt,
    ColumnSelect,
    GridCells,
};

inline constexpr char kMimeText[] = "text/plain";
inline constexpr char kMimeHtml[] = "text/html";
inline constexpr char kMimeDataFmt[] = "application/x-tarvon-data-fmt";
inline constexpr char kMimeColumnSelect[] = "application/x-tarvon-column-select";
inline constexpr char kMimeGridCells[] = "application/x-tarvon-grid-cells";

QString MimeTypeFor(EClipboardFormat format);
// The MIME type of a registered clipboard format name ("HTML Format",
// "DATA_FMT", "MSDEVColumnSelect"; "Text" for plain text); empty for a name
// the program does not use.
QString MimeTypeForFormatName(const QString& format_name);

// Plain text as it goes to the clipboard: every CR LF, and every lone CR,
// becomes LF, the line end the other programs here paste. HTML keeps its
// own line ends.
QString ClipboardPlainText(const QString& text);

// Puts `data` into `mime` under the format's type (text and HTML as UTF-8);
// text goes through ClipboardPlainText.
void SetFormatData(QMimeData& mime, EClipboardFormat format, const QByteArray& data);
// The data of the format; empty when `mime` does not hold it.
QByteArray GetFormatData(const QMimeData& mime, EClipboardFormat format);
bool HasFormat(const QMimeData& mime, EClipboardFormat format);

// What the program puts on the clipboard in one go. Empty parts are left out;
// `column_select` adds the marker.
struct SClipboardContent {
    QString text;
    QString html;
    QByteArray data_fmt;
    bool column_select = false;
    QByteArray grid_cells;
};

// A new QMimeData holding the content, its text through ClipboardPlainText
// (the caller owns it until it hands it to the clipboard).
QMimeData* MakeMimeData(const SClipboardContent& content);
SClipboardContent ReadMimeData(const QMimeData& mime);

// Replaces the clipboard's content; on the window thread only, as Qt
// requires. False when there is no application.
bool SetClipboardContent(const SClipboardContent& content, QClipboard::Mode mode = QClipboard::Clipboard);
// The clipboard's content; empty when there is none or no application.
SClipboardContent GetClipboardContent(QClipboard::Mode mode = QClipboard::Clipboard);
