#pragma once
// Counts the pages of a PDF file the printing tests wrote.

#include <QByteArray>
#include <QFile>
#include <QString>

// Pages of a PDF file: its page objects, not the page tree ("/Type /Pages");
// -1 when the file cannot be read.
inline int CountPdfPages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray data = file.readAll();
    int pages = 0;
    for (qsizetype at = data.indexOf("/Type /Page"); at >= 0; at = data.indexOf("/Type /Page", at + 1)) {
        const char next = at + 11 < data.size() ? data[at + 11] : ' ';
        if (next != 's') {
            ++pages;
        }
    }
    return pages;
}
