#pragma once
// CEditBuf: the text-results pane of a query window, where text mode writes
// every result as a fixed-width table and every message and counters line as
// plain text. It is read-only for the user: it scrolls, selects whole lines
// and copies them.
//
// The content is a list of pieces: plain text (split into lines as it
// arrives) and result tables. A table keeps a copy of its result set (the
// rows' storage is shared, so the copy is cheap) and the width of each
// column, measured once when the table is added; the text of a table row is
// composed only when that line is painted or copied. A result of a hundred
// thousand rows so costs one measuring pass and then only the rows on screen.
//
// The text of a table is exactly what SDBDataSet::WriteFixedWidthText writes
// (without comment prefixes): a title line, a line of hyphens, one line per
// row ("NULL" for NULL, texts left-aligned, other values right-aligned,
// columns one blank apart) and an empty line. Lines end with "\r\n" in
// GetText and in copies.
//
// Window thread only.

#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <vector>

#include "dbaccess/data_set.h"
#include "platform/core/c_string.h"

// The pane's control id in its query window.
inline constexpr int kTextResultsId = 203;

class CEditBuf : public QAbstractScrollArea {
public:
    explicit CEditBuf(QWidget* parent = nullptr);
    ~CEditBuf() override;

    CEditBuf(const CEditBuf&) = delete;
    CEditBuf& operator=(const CEditBuf&) = delete;

    // Puts `text` at the end ("\r\n", "\n" or "\r" end a line; the last line
    // stays open for the next text) and scrolls the end into view. A null or
    // empty text changes nothing. Also the sink of a KBufferedOutput.
    void AppendText(const char16_t* text);
    // Appends the result set as a fixed-width table (a copy sharing the
    // rows); the open line, when not empty, is ended first. Nothing for a set
    // without columns.
    void AppendTable(const SDBDataSet& set);
    // Empties the pane.
    void Clear();
    // Scrolls to the first line and column.
    void MoveToTop();

    // ---- Reading (tests, copying) ----
    // Lines shown; the open last line counts when it is not empty.
    int GetLineCount() const;
    // One line without its line end; empty outside the content.
    CString GetLineText(int line);
    // Everything, lines ended by "\r\n" (the open last line without one).
    CString GetText();
    // The line shown at the top of the pane.
    int GetTopLine() const;
    // How many table row lines were composed since the pane was made: the
    // measure of "only what is on screen is formatted".
    std::int64_t GetComposedRowCount() const {
        return m_composed_rows;
    }

    // ---- Selection (whole lines) ----
    void SelectAll();
    void SetSelectedLines(int first, int last);
    // -1, -1 when nothing is selected.
    int GetSelectionFirst() const;
    int GetSelectionLast() const;
    // The selected lines (or everything without a selection) as text.
    CString GetSelectedText();
    // Puts the selected lines on the clipboard as Unicode text.
    void Copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    struct SPiece;

    // The piece holding `line` (binary search over first lines); -1 none.
    int FindPiece(int line) const;
    void ComposeLine(int line, CString& out);
    void EndOpenLine();
    void UpdateScrollBars();
    int LineAt(int y) const;
    int VisibleLines() const;

    std::vector<std::unique_ptr<SPiece>> m_pieces;
    int m_line_count = 0; // closed lines
    int m_widest = 0;     // characters of the longest line
    CString m_open_line;  // text after the last line end
    std::int64_t m_composed_rows = 0;
    int m_char_width = 8;
    int m_line_height = 16;
    int m_select_anchor = -1;
    int m_select_first = -1;
    int m_select_last = -1;
};
