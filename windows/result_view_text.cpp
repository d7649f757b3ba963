/*
 * Keeps the output of a query as a list of pieces and turns a line number into text on request, so
 * painting, copying and reading all go through ComposeLine. AppendText and AppendTable add lines
 * only at the end, and each keeps the line count, the widest line and the scroll ranges in step
 * with the content. Text after the last line end waits in m_open_line, belongs to no piece and is
 * shown as line number m_line_count. The vertical scroll bar counts lines and the horizontal one
 * pixels; the paint, key and mouse handlers take their position from them.
 */
#include "windows/result_view_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

#include "foundation/gui/clipboard_text.h"
#include "platform/core/text_case.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kFontPoints = 10;
constexpr int kTextMargin = 2;
// Lines before a table: the titles and the rule; after it one empty line.
constexpr int kTableHeadLines = 2;
constexpr int kTableTailLines = 1;

// The cap keeps the cast to int from turning negative for a huge text.
int Length(const char16_t* text) {
    return static_cast<int>(std::min<std::size_t>(TextLength(text), 0x7FFFFFFF));
}

} // namespace

// A piece of the content: plain lines, or a table composed on demand.
struct CEditBuf::SPiece {
    // Number of the piece's first line in the whole pane. Each piece starts where the one before
    // it ends, so these numbers ascend without gaps, and FindPiece depends on that.
    int first_line = 0;
    // For a table this includes the title, the rule and the empty line at the end, not just the
    // rows.
    int line_count = 0;
    std::vector<CString> lines; // plain text
    bool is_table = false;
    SDBDataSet set; // a table's rows (shared storage)
    // In characters, one entry per column, indexed like left_aligned.
    std::vector<int> widths;
    std::vector<bool> left_aligned;
};

CEditBuf::CEditBuf(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QString::number(kTextResultsId));
    const QFont font = MakeFont(QStringLiteral("Courier New"), kFontPoints);
    viewport()->setFont(font);
    setFont(font);
    const QFontMetrics metrics(font);
    // The width of one digit stands for every character when scroll ranges and text rectangles are
    // computed, which holds only for a fixed-pitch font.
    m_char_width = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    // Must not be zero, because VisibleLines and LineAt divide by it.
    m_line_height = std::max(1, metrics.lineSpacing());
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

// Defaulted here and not in the header, because destroying the unique_ptr elements needs the
// complete SPiece type.
CEditBuf::~CEditBuf() = default;

// Splits the text at its line ends and goes on with the line left open by the previous call. For
// example "ab\r\ncd" closes "ab" and leaves "cd" open; a following "ef\n" then closes "cdef".
// Closed lines go to the last piece when it holds text; after a table, or in an empty pane, a new
// piece is started.
void CEditBuf::AppendText(const char16_t* text) {
    if (text == nullptr || *text == u'\0') {
        return;
    }
    SPiece* piece = m_pieces.empty() || m_pieces.back()->is_table ? nullptr : m_pieces.back().get();
    auto close_line = [&] {
        // The piece is made only when a line is really closed, so text without a line end leaves
        // m_pieces unchanged. Its first_line must be taken before m_line_count grows.
        if (piece == nullptr) {
            m_pieces.push_back(std::make_unique<SPiece>());
            piece = m_pieces.back().get();
            piece->first_line = m_line_count;
        }
        m_widest = std::max(m_widest, m_open_line.GetLength());
        piece->lines.push_back(m_open_line);
        ++piece->line_count;
        ++m_line_count;
        m_open_line = CString();
    };
    const char16_t* start = text;
    // The loop also stops at the terminating null, so the rest after the last line end is added to
    // the open line by the same code.
    for (const char16_t* at = text;; ++at) {
        const char16_t ch = *at;
        if (ch != u'\0' && ch != u'\r' && ch != u'\n') {
            continue;
        }
        if (at > start) {
            m_open_line.Append(start, static_cast<int>(at - start));
        }
        if (ch == u'\0') {
            break;
        }
        close_line();
        // Reading at[1] stays inside the text: `ch` is not the terminator here, so at least the
        // terminator follows. Skipping the '\n' makes the pair count as one line end.
        if (ch == u'\r' && at[1] == u'\n') {
            ++at;
        }
        start = at + 1;
    }
    // The open line is painted too, so it has to count for the horizontal range before it is
    // closed.
    m_widest = std::max(m_widest, m_open_line.GetLength());
    UpdateScrollBars();
    // Only after UpdateScrollBars, since the bar limits a value to its current range and would
    // otherwise stop at the old end.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

// Needed before a table is added: the open line is numbered m_line_count, so without this it would
// move below the table instead of staying above it.
void CEditBuf::EndOpenLine() {
    if (m_open_line.IsEmpty()) {
        return;
    }
    AppendText(u"\r\n");
}

void CEditBuf::AppendTable(const SDBDataSet& set) {
    const int column_count = set.GetColumnCount();
    if (column_count == 0) {
        return;
    }
    EndOpenLine();
    auto piece = std::make_unique<SPiece>();
    piece->is_table = true;
    piece->set = set;
    piece->first_line = m_line_count;
    piece->line_count = kTableHeadLines + set.GetRowCount() + kTableTailLines;
    // One measuring pass over every row: the widths must hold the widest
    // value, as the written table's do. No line text is kept.
    const int last_row = set.GetRowCount() - 1;
    int total = 0;
    for (int column = 0; column < column_count; ++column) {
        const int width = piece->set.MeasureColumn(0, last_row, column);
        const SDbColumn* col = set.GetColumn(column);
        piece->widths.push_back(std::max(width, 0));
        // Text columns flagged as numeric text are aligned right, like the columns of other types.
        piece->left_aligned.push_back(col->value_type == DSV_TEXT && !(col->flags & kColumnNumericText));
        // One blank separates neighbouring columns: widths 5, 3 and 4 give 5 + 1 + 3 + 1 + 4 = 14.
        total += width + (column > 0 ? 1 : 0);
    }
    m_widest = std::max(m_widest, total);
    // Has to come before the move below, which leaves `piece` null.
    m_line_count += piece->line_count;
    m_pieces.push_back(std::move(piece));
    UpdateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
}

// The selection and its anchor are line numbers, so they are dropped with the lines. The count of
// composed rows runs on.
void CEditBuf::Clear() {
    m_pieces.clear();
    m_line_count = 0;
    m_widest = 0;
    m_open_line = CString();
    m_select_anchor = m_select_first = m_select_last = -1;
    UpdateScrollBars();
    viewport()->update();
}

void CEditBuf::MoveToTop() {
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
}

int CEditBuf::GetLineCount() const {
    return m_line_count + (m_open_line.IsEmpty() ? 0 : 1);
}

int CEditBuf::FindPiece(int line) const {
    auto it =
        std::upper_bound(m_pieces.begin(), m_pieces.end(), line,
                         [](int value, const std::unique_ptr<SPiece>& piece) { return value < piece->first_line; });
    if (it == m_pieces.begin()) {
        return -1;
    }
    const int index = static_cast<int>(it - m_pieces.begin()) - 1;
    const SPiece& piece = *m_pieces[static_cast<std::size_t>(index)];
    return line < piece.first_line + piece.line_count ? index : -1;
}

// Replaces whatever `out` held, so callers can reuse one string for many lines. A line outside the
// content gives an empty text.
void CEditBuf::ComposeLine(int line, CString& out) {
    out = CString();
    // Tested first because no piece holds the open line, and FindPiece would return -1 for it.
    if (line == m_line_count && !m_open_line.IsEmpty()) {
        out = m_open_line;
        return;
    }
    const int index = FindPiece(line);
    if (index < 0) {
        return;
    }
    SPiece& piece = *m_pieces[static_cast<std::size_t>(index)];
    const int local = line - piece.first_line;
    if (!piece.is_table) {
        out = piece.lines[static_cast<std::size_t>(local)];
        return;
    }
    const int column_count = static_cast<int>(piece.widths.size());
    // Negative for the head: -2 for the titles and -1 for the rule. Both therefore pass the next
    // test, even in a table without rows.
    const int row = local - kTableHeadLines;
    if (row >= piece.set.GetRowCount()) {
        return; // the empty line after the rows
    }
    // Pads a cell to its column width: in a column of width 5, "42" becomes "42" and three blanks
    // when left-aligned, or three blanks and "42" otherwise. A text longer than the width is
    // written whole without padding.
    auto write_cell = [&](int column, const char16_t* text, bool left) {
        if (column > 0) {
            out.Append(u" ", 1);
        }
        const int length = Length(text);
        const int pad = std::max(piece.widths[static_cast<std::size_t>(column)] - length, 0);
        if (!left) {
            for (int index_pad = 0; index_pad < pad; ++index_pad) {
                out.Append(u" ", 1);
            }
        }
        out.Append(text, length);
        if (left) {
            for (int index_pad = 0; index_pad < pad; ++index_pad) {
                out.Append(u" ", 1);
            }
        }
    };
    if (local == 0) {
        for (int column = 0; column < column_count; ++column) {
            const SDbColumn* col = piece.set.GetColumn(column);
            // A column without a name still gets its padding, so the titles after it stay above
            // their columns.
            write_cell(column, col->name_offset < 0 ? u"" : piece.set.GetColumnName(column), /*left=*/true);
        }
        return;
    }
    if (local == 1) {
        for (int column = 0; column < column_count; ++column) {
            if (column > 0) {
                out.Append(u" ", 1);
            }
            for (int index_rule = 0; index_rule < piece.widths[static_cast<std::size_t>(column)]; ++index_rule) {
                out.Append(u"-", 1);
            }
        }
        return;
    }
    // Reached by data rows only; the titles, the rule and the empty line have returned before.
    ++m_composed_rows;
    for (int column = 0; column < column_count; ++column) {
        const char16_t* text =
            piece.set.IsNull(row, column) ? u"NULL" : piece.set.GetValueText(row, column, kValueTextDisplay);
        write_cell(column, text, piece.left_aligned[static_cast<std::size_t>(column)]);
    }
}

CString CEditBuf::GetLineText(int line) {
    CString out;
    if (line >= 0 && line < GetLineCount()) {
        ComposeLine(line, out);
    }
    return out;
}

// Composes every line, table rows included, so the cost and the composed row count grow with the
// whole content.
CString CEditBuf::GetText() {
    CString out;
    CString line_text;
    for (int line = 0; line < m_line_count; ++line) {
        ComposeLine(line, line_text);
        out.Append(line_text.GetString(), line_text.GetLength());
        out.Append(u"\r\n", 2);
    }
    out.Append(m_open_line.GetString(), m_open_line.GetLength());
    return out;
}

int CEditBuf::GetTopLine() const {
    return verticalScrollBar()->value();
}

// ---- Selection ------------------------------------------------------------------

void CEditBuf::SelectAll() {
    SetSelectedLines(0, GetLineCount() - 1);
}

// Takes the two ends in either order and limits them to the content: with 10 lines, (7, 3) selects
// 3 to 7 and (4, 25) selects 4 to 9. An empty pane or a negative `first` clears the selection,
// which is also how SelectAll ends on an empty pane. The anchor is left to the mouse handlers.
void CEditBuf::SetSelectedLines(int first, int last) {
    const int count = GetLineCount();
    if (count == 0 || first < 0) {
        m_select_first = m_select_last = -1;
    } else {
        m_select_first = std::clamp(std::min(first, last), 0, count - 1);
        m_select_last = std::clamp(std::max(first, last), 0, count - 1);
    }
    viewport()->update();
}

int CEditBuf::GetSelectionFirst() const {
    return m_select_first;
}

int CEditBuf::GetSelectionLast() const {
    return m_select_last;
}

CString CEditBuf::GetSelectedText() {
    if (m_select_first < 0) {
        return GetText();
    }
    CString out;
    CString line_text;
    for (int line = m_select_first; line <= m_select_last; ++line) {
        ComposeLine(line, line_text);
        out.Append(line_text.GetString(), line_text.GetLength());
        // Only the open line has the number m_line_count, and it gets no line end.
        if (line < m_line_count) {
            out.Append(u"\r\n", 2);
        }
    }
    return out;
}

void CEditBuf::Copy() {
    const CString text = GetSelectedText();
    KClipboardWriter writer;
    // The view points into `text`, which therefore has to live until the writer is closed.
    writer.PutText(std::u16string_view(text.GetString(), static_cast<std::size_t>(text.GetLength())),
                   EClipboardTextKind::Unicode);
    writer.Close();
}

// ---- Layout and painting -----------------------------------------------------------

int CEditBuf::VisibleLines() const {
    // Counts whole lines only: a height of 100 with lines of 16 gives 98 / 16 = 6. The minimum of
    // 1 keeps the page keys moving in a very low pane.
    return std::max(1, (viewport()->height() - kTextMargin) / m_line_height);
}

int CEditBuf::LineAt(int y) const {
    return verticalScrollBar()->value() + std::max(0, y - kTextMargin) / m_line_height;
}

// Has to run after each change of the line count, the widest line or the pane's size. The vertical
// maximum leaves the last page full: 50 lines with 6 visible scroll to 44 at most.
void CEditBuf::UpdateScrollBars() {
    const int lines = GetLineCount();
    verticalScrollBar()->setRange(0, std::max(0, lines - VisibleLines()));
    verticalScrollBar()->setPageStep(VisibleLines());
    const int content = m_widest * m_char_width + 2 * kTextMargin;
    horizontalScrollBar()->setRange(0, std::max(0, content - viewport()->width()));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
    horizontalScrollBar()->setSingleStep(m_char_width);
}

void CEditBuf::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    painter.setFont(font());
    const int top = verticalScrollBar()->value();
    const int x = kTextMargin - horizontalScrollBar()->value();
    // One line more than fits whole, so that a partly visible line at the bottom is drawn too.
    // Without content this is -1 and the loop does not run.
    const int last = std::min(GetLineCount() - 1, top + VisibleLines());
    const QColor select_back = palette().color(QPalette::Highlight);
    const QColor select_text = palette().color(QPalette::HighlightedText);
    const QColor text_color = palette().color(QPalette::Text);
    CString line_text;
    for (int line = top; line <= last; ++line) {
        const int y = kTextMargin + (line - top) * m_line_height;
        ComposeLine(line, line_text);
        QString shown = ToQString(line_text);
        // Control characters are drawn as blanks so that each keeps one character cell. Only the
        // drawn text changes; copied text keeps them.
        for (QChar& ch : shown) {
            if (ch.unicode() < 0x20) {
                ch = QLatin1Char(' ');
            }
        }
        const bool selected = line >= m_select_first && line <= m_select_last && m_select_first >= 0;
        if (selected) {
            // The bar covers the full width of the pane and does not move with horizontal
            // scrolling.
            painter.fillRect(QRect(0, y, viewport()->width(), m_line_height), select_back);
        }
        painter.setPen(selected ? select_text : text_color);
        painter.drawText(
            QRect(x, y, std::max<int>(1, static_cast<int>(shown.size())) * m_char_width + m_char_width, m_line_height),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
}

void CEditBuf::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// Painting reads both scroll bars itself, so a repaint is all a scroll needs.
void CEditBuf::scrollContentsBy(int /*dx*/, int /*dy*/) {
    viewport()->update();
}

// The arrow and page keys rely on the scroll bar to limit the value to its range. Home and End act
// only with Ctrl but are consumed without it as well; keys not listed go to the base class.
void CEditBuf::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        bar->setValue(bar->value() - 1);
        return;
    case Qt::Key_Down:
        bar->setValue(bar->value() + 1);
        return;
    case Qt::Key_PageUp:
        bar->setValue(bar->value() - VisibleLines());
        return;
    case Qt::Key_PageDown:
        bar->setValue(bar->value() + VisibleLines());
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            MoveToTop();
        }
        return;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            bar->setValue(bar->maximum());
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void CEditBuf::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int line = LineAt(static_cast<int>(event->position().y()));
    // A click below the last line clears the anchor too, so dragging on from there selects
    // nothing.
    if (line >= GetLineCount()) {
        SetSelectedLines(-1, -1);
        m_select_anchor = -1;
        return;
    }
    if ((event->modifiers() & Qt::ShiftModifier) && m_select_anchor >= 0) {
        SetSelectedLines(m_select_anchor, line);
        return;
    }
    m_select_anchor = line;
    SetSelectedLines(line, line);
}

void CEditBuf::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports held buttons in buttons(), not in button(). Lines past the end are
    // limited by SetSelectedLines.
    if (!(event->buttons() & Qt::LeftButton) || m_select_anchor < 0) {
        return;
    }
    const int line = LineAt(static_cast<int>(event->position().y()));
    SetSelectedLines(m_select_anchor, line);
}
