// Cells leaving and entering the grid as text: copying the selection in two
// forms, copying column names, pasting, dragging the selection out, finding
// text, and the column picker that brings a column next to the current cell.

#include <QDataStream>
#include <QDrag>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "dbaccess/data_set.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/lang_text.h"
#include "foundation/sql_types.h"
#include "foundation/string_functions.h"
#include "grid/grid_wnd.h"
#include "grid/grid_wnd_internal.h"
#include "platform/gui/clipboard_formats.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

namespace {

// Goes between lines and after a title line, never after the last row, so a block ends without a
// line break of its own.
constexpr char16_t kLineEnd[] = u"\r\n";

// The grid the shared completion list serves now.
CGridWnd* g_picker_owner = nullptr;

// A double click in the list applies the pick of the grid it serves.
class CPickerOwner : public IIntelliListOwner {
public:
    void OnIntelliListDblClk() override {
        if (g_picker_owner != nullptr) {
            g_picker_owner->ApplyColumnPicker();
        }
    }
};
// One listener serves every grid, since the list is shared; it holds no grid itself and finds the
// right one through g_picker_owner at the time of the click.
CPickerOwner g_picker_notify;

// "DATA_FMT" holds UTF-16 little-endian text with its terminating zero.
QByteArray DataFmtBytes(const CString& text) {
    QByteArray bytes;
    bytes.reserve((text.GetLength() + 1) * 2);
    // The loop runs one step past the text to write the terminating zero. Each unit goes low byte
    // first whatever the machine's own order, so "A" becomes the bytes 41 00 00 00.
    for (int index = 0; index <= text.GetLength(); ++index) {
        const char16_t unit = index < text.GetLength() ? text[index] : u'\0';
        bytes.append(static_cast<char>(unit & 0xFF));
        bytes.append(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Takes off one surrounding pair of apostrophes or double quotes and leaves the inside as it is:
// 'a b' gives a b. A lone apostrophe stays, while a lone double quote gives an empty text.
CString Unquoted(const CString& field) {
    const int length = field.GetLength();
    if (length >= 2 && field[0] == u'\'' && field[length - 1] == u'\'') {
        return field.Mid(1, length - 2);
    }
    if (length >= 1 && field[0] == u'"' && field[length - 1] == u'"') {
        return length == 1 ? CString() : field.Mid(1, length - 2);
    }
    return field;
}

// The grid's own block of cells on the clipboard: a version, the row and
// column counts, then each cell's text row by row. The plain text cannot
// carry it: a cell's tab or line break would split it over its neighbours.
using KCellBlock = std::vector<std::vector<CString>>;
constexpr quint32 kGridCellsVersion = 1;
// The smallest a streamed text takes (its length word), to bound the counts
// a damaged block claims before anything is allocated.
constexpr qsizetype kMinStreamedTextBytes = 4;

// The column count comes from the first row alone, so all rows must have the same length or the
// reader would cut the rows in the wrong places. CollectSelectionCells builds them that way.
QByteArray GridCellsBytes(const KCellBlock& block) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version fixes how a QString is laid out; it must match the one in ReadGridCells
    // whichever Qt library runs at either end.
    stream.setVersion(QDataStream::Qt_6_0);
    const quint32 columns = block.empty() ? 0 : static_cast<quint32>(block.front().size());
    stream << kGridCellsVersion << static_cast<quint32>(block.size()) << columns;
    for (const std::vector<CString>& row : block) {
        for (const CString& cell : row) {
            stream << ToQString(cell);
        }
    }
    return bytes;
}

// Nothing when the bytes hold no whole block of this version.
std::optional<KCellBlock> ReadGridCells(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    quint32 rows = 0;
    quint32 columns = 0;
    stream >> version >> rows >> columns;
    const qint64 cells = static_cast<qint64>(rows) * columns;
    // Every streamed text takes at least four bytes, so 60 bytes can hold at most 15 cells: a
    // claim of 1000 by 1000 is refused here, before the rows are allocated. A header cut short
    // shows in the stream status.
    if (stream.status() != QDataStream::Ok || version != kGridCellsVersion || cells == 0 ||
        cells > bytes.size() / kMinStreamedTextBytes) {
        return std::nullopt;
    }
    KCellBlock block(rows);
    for (std::vector<CString>& row : block) {
        row.reserve(columns);
        for (quint32 column = 0; column < columns; ++column) {
            QString text;
            stream >> text;
            row.push_back(FromQString(text));
        }
    }
    // The status keeps the first failure, so one check after the loop finds a text cut short
    // anywhere in the block. Half a block is never handed on.
    if (stream.status() != QDataStream::Ok) {
        return std::nullopt;
    }
    return block;
}

// The text an edit stores as the held text again: an empty text and one
// that begins with an apostrophe go between apostrophes (the empty edit
// stores NULL).
CString EditTextOfHeldText(std::u16string_view held) {
    // So abc stays abc, an empty text becomes '' and 'x becomes ''x'. Apostrophes inside the text
    // are not doubled.
    if (!held.empty() && held.front() != u'\'') {
        return CString(held);
    }
    CString text(u"'");
    text += held;
    text += u"'";
    return text;
}

// Splits at line feeds, dropping carriage returns; a final line feed ends the
// last line rather than starting an empty one.
std::vector<std::vector<CString>> SplitClipboardText(const CString& text) {
    // Rows may differ in length: "a\tb\r\nc\n" gives {a, b} and {c}. Each row has at least one
    // field, even for an empty line, and PasteBlock relies on that.
    std::vector<std::vector<CString>> lines;
    std::vector<CString> fields;
    CString field;
    for (int index = 0; index < text.GetLength(); ++index) {
        const char16_t ch = text[index];
        if (ch == u'\r') {
            continue;
        }
        if (ch == u'\t') {
            fields.push_back(field);
            field.Empty();
            continue;
        }
        if (ch == u'\n') {
            fields.push_back(field);
            field.Empty();
            lines.push_back(std::move(fields));
            // A vector that was moved from is in an unspecified state; clearing it makes it usable
            // for the next line.
            fields.clear();
            continue;
        }
        field.AppendChar(ch);
    }
    // Picks up a last line without a line feed. Looking at the fields as well keeps a trailing
    // empty one: "a\t" gives a and an empty field.
    if (!field.IsEmpty() || !fields.empty()) {
        fields.push_back(field);
        lines.push_back(std::move(fields));
    }
    return lines;
}

} // namespace

// The list is shared by reference count, so each call needs one matching GridDestroyed.
void GridCreated() {
    theGridIntelliList.Acquire();
}

void GridDestroyed() {
    theGridIntelliList.Release();
    if (theGridIntelliList.GetReferences() == 0) {
        g_picker_owner = nullptr;
    }
}

// Null until the shared list has a window, so a caller must check the result before using it.
CIntelliList* CGridWnd::GetColumnPickerList() {
    return theGridIntelliList.GetWindow() != nullptr ? &theGridIntelliList : nullptr;
}

// ---- Copy ----------------------------------------------------------------------------

void CGridWnd::AppendCellForCopy(CString& out, int row, int data_column, unsigned kind) {
    // The formatter decides the text when there is one. Without it the source's shown text is used
    // and kind makes no difference, so both copy forms then hold the same cell texts. The column
    // is a data column; callers holding a visible one map it through GetDataColumn first.
    if (m_export_formatter != nullptr) {
        m_export_formatter->FormatCellForExport(row, data_column, kind, out);
        return;
    }
    if (m_source != nullptr) {
        SCellFormat format;
        out += m_source->GetCellText(row, data_column, format);
    }
}

// Appends the selection to the text in one of three shapes: the current cell when nothing is
// selected, one merged block when several rectangles cover the same rows, or else the rectangles
// one after another. Hidden rows are left out in all three.
void CGridWnd::FormatSelection(CString& out, unsigned kind, bool with_titles) {
    const char16_t* separator = kind == kExportSqlLiteral ? u", " : u"\t";
    auto write_block = [&](const std::vector<int>& columns, int top, int bottom) {
        bool first_line = true;
        if (with_titles) {
            for (std::size_t index = 0; index < columns.size(); ++index) {
                if (index > 0) {
                    out += separator;
                }
                out += GetColumnTitle(columns[index]);
            }
            out += kLineEnd;
        }
        for (int row = top; row <= bottom; ++row) {
            if (IsRowHidden(row)) {
                continue;
            }
            if (!first_line) {
                out += kLineEnd;
            }
            // Cleared only once a row is really written, so hidden rows at the top of the block
            // leave no empty line behind.
            first_line = false;
            for (std::size_t index = 0; index < columns.size(); ++index) {
                if (index > 0) {
                    out += separator;
                }
                AppendCellForCopy(out, row, GetDataColumn(columns[index]), kind);
            }
        }
    };
    auto columns_of = [](const SCellRect& rect) {
        std::vector<int> columns;
        for (int column = rect.left; column <= rect.right; ++column) {
            columns.push_back(column);
        }
        return columns;
    };

    // A lone rectangle with a negative left edge is how the selection says it is empty; its first
    // entry is read without a check of the count.
    const bool nothing_selected = m_selection[0].left < 0 && m_selection.GetCount() == 1;
    if (nothing_selected) {
        if (m_current.row >= 0 && m_current.column >= 0) {
            write_block({m_current.column}, m_current.row, m_current.row);
        }
        return;
    }
    const int count = m_selection.GetCount();
    // A single rectangle needs no merging and goes through the loop at the end.
    bool same_rows = count >= 2;
    for (const SCellRect& rect : m_selection) {
        same_rows =
            same_rows && rect.left >= 0 && rect.top == m_selection[0].top && rect.bottom == m_selection[0].bottom;
    }
    if (same_rows) {
        // The set puts the columns in ascending order and holds each once: rectangles over columns
        // 4 to 5 and 1 to 2 come out as 1, 2, 4, 5 on the same lines, whatever order they were
        // selected in.
        std::set<int> union_columns;
        for (const SCellRect& rect : m_selection) {
            for (int column = rect.left; column <= rect.right; ++column) {
                union_columns.insert(column);
            }
        }
        write_block(std::vector<int>(union_columns.begin(), union_columns.end()), m_selection[0].top,
                    m_selection[0].bottom);
        return;
    }
    bool first_block = true;
    for (int index = 0; index < count; ++index) {
        SCellRect rect = m_selection[index];
        // Only the first entry may be empty and still count: the current cell stands in for it.
        // Later empty entries are skipped.
        if (rect.left < 0) {
            if (index > 0 || m_current.row < 0) {
                continue;
            }
            rect = SCellRect{m_current.column, m_current.row, m_current.column, m_current.row};
        }
        // write_block leaves its last line open, so this line end starts the next block on a new
        // line without an empty one between.
        if (!first_block) {
            out += kLineEnd;
        }
        first_block = false;
        write_block(columns_of(rect), rect.top, rect.bottom);
    }
}

// Gives the text that, typed into the cell as an edit, should store the same value again. An
// editable cell gets it from the edit handler; for others it is built here from the source, since
// the shown text may be shortened or mean something else as an edit.
CString CGridWnd::CellEditTextForCopy(int row, int data_column) {
    if (m_edit_handler != nullptr && m_edit_handler->CanEditCell(this, row, data_column)) {
        return m_edit_handler->GetCellEditUnits(this, row, data_column);
    }
    if (m_source == nullptr) {
        return {};
    }
    SCellFormat format;
    const CString shown = m_source->GetCellText(row, data_column, format);
    // NULL is copied as the empty text, because an empty edit is what stores NULL. An empty string
    // that is not NULL comes out as '' further down, so the two stay apart.
    if ((format.number_format & kNumberNullMark) != 0) {
        return {};
    }
    SCellValue value;
    if (!m_source->GetCellValue(row, data_column, value)) {
        return shown; // a source of texts alone
    }
    CString out;
    switch (value.type) {
    case DSV_TEXT:
    case DSV_TEXT_FIXED:
        // Text in a column with either flag leaves the switch and is copied in the plain form,
        // without added apostrophes.
        if ((value.column_flags & (kColumnNumericText | kColumnHexText)) == 0) {
            if (m_export_formatter == nullptr) {
                return EditTextOfHeldText(value.value.text != nullptr ? value.value.text : u"");
            }
            // The plain copy writes the whole text, a NUL among it too.
            m_export_formatter->FormatCellForExport(row, data_column, kExportPlain, out);
            return EditTextOfHeldText(out.View());
        }
        break;
    case DSV_DOUBLE:
        // Every digit of the value, not the decimals the column shows.
        AppendCellForCopy(out, row, data_column, kExportSqlLiteral);
        return out;
    default:
        break;
    }
    AppendCellForCopy(out, row, data_column, kExportPlain);
    return out;
}

// Fills the block with edit texts, one row for each row not hidden, and expects it empty on entry.
// It is stricter than FormatSelection: rectangles over different rows give false, and the copy
// then carries only its text forms.
bool CGridWnd::CollectSelectionCells(KCellBlock& block) {
    std::vector<int> columns;
    int top = m_current.row;
    int bottom = m_current.row;
    const int count = m_selection.GetCount();
    if (count == 1 && m_selection[0].left < 0) {
        if (m_current.row < 0 || m_current.column < 0) {
            return false;
        }
        columns.push_back(m_current.column);
    } else {
        std::set<int> union_columns;
        for (const SCellRect& rect : m_selection) {
            if (rect.left < 0 || rect.top != m_selection[0].top || rect.bottom != m_selection[0].bottom) {
                return false; // blocks of different rows make no one block
            }
            for (int column = rect.left; column <= rect.right; ++column) {
                union_columns.insert(column);
            }
        }
        columns.assign(union_columns.begin(), union_columns.end());
        top = m_selection[0].top;
        bottom = m_selection[0].bottom;
    }
    for (int row = top; row <= bottom; ++row) {
        if (IsRowHidden(row)) {
            continue;
        }
        // Each row takes its cells from the same column list, which keeps the block rectangular as
        // GridCellsBytes needs.
        std::vector<CString>& cells = block.emplace_back();
        for (const int column : columns) {
            cells.push_back(CellEditTextForCopy(row, GetDataColumn(column)));
        }
    }
    // False as well when every selected row is hidden.
    return !block.empty();
}

// Puts up to three forms of the selection on the clipboard at once: plain text, the literal form
// as "DATA_FMT", and the grid's own block, which Paste prefers over the text.
void CGridWnd::CopyToClipboard(bool with_titles) {
    CString plain;
    FormatSelection(plain, kExportPlain, with_titles);
    CString literal;
    FormatSelection(literal, kExportSqlLiteral, with_titles);
    SClipboardContent content;
    content.text = ToQString(plain);
    content.data_fmt = DataFmtBytes(literal);
    KCellBlock block;
    // The block has no place for titles, so a copy with titles leaves it out and a paste into a
    // grid then works from the text, title line included.
    if (!with_titles && CollectSelectionCells(block)) {
        content.grid_cells = GridCellsBytes(block);
    }
    SetClipboardContent(content);
}

void CGridWnd::GetSelectedColumnNames(int x, bool with_types) {
    CString names;
    auto append_column = [&](int column) {
        names += GetColumnTitle(column);
        if (with_types && m_source != nullptr) {
            SCellFormat format;
            names += u" ";
            names += m_source->GetHeaderText(kHeaderTypeName, -1, GetDataColumn(column), format);
            names += u"\n";
        }
    };
    // With rows present only the first selected rectangle counts, or the current column if that is
    // empty. The x position matters only in a grid without rows, where it picks the column under
    // it.
    if (m_row_count > 0) {
        SCellRect rect = m_selection[0];
        if (rect.left < 0) {
            if (m_current.column < 0) {
                return;
            }
            rect = SCellRect{m_current.column, m_current.row, m_current.column, m_current.row};
        }
        for (int column = rect.left; column <= rect.right; ++column) {
            if (column > rect.left) {
                names += u", ";
            }
            append_column(column);
        }
    } else {
        const int column = ColumnAtX(x);
        if (column >= 0) {
            append_column(column);
        }
    }
    // With no names gathered, what the clipboard already holds is left alone.
    if (names.IsEmpty()) {
        return;
    }
    SClipboardContent content;
    content.text = ToQString(names);
    SetClipboardContent(content);
}

// ---- Paste -----------------------------------------------------------------------------

void CGridWnd::Paste() {
    if (m_current.row < 0) {
        return;
    }
    const SClipboardContent content = GetClipboardContent();
    const std::optional<KCellBlock> block = ReadGridCells(content.grid_cells);
    // With the paste-into-cell style the block is passed over, because the whole text belongs in
    // one cell. Otherwise a valid block settles the paste: the text is not tried even when the
    // block cannot be applied.
    if (block && !HasStyle(kGridPasteIntoCell)) {
        if (m_current.column >= 0 && m_edit_handler != nullptr) {
            PasteBlock(*block);
        }
        return;
    }
    PasteText(FromQString(content.text));
}

void CGridWnd::PasteText(const CString& text) {
    // Fields are held as whole texts: a field of any length reaches the
    // handler uncut.
    if (m_current.row < 0 || m_current.column < 0 || text.IsEmpty() || m_edit_handler == nullptr) {
        return;
    }
    // The text goes in whole here, tabs, line breaks and quotes included; it is neither split nor
    // unquoted.
    if (HasStyle(kGridPasteIntoCell)) {
        const int data_column = GetDataColumn(m_current.column);
        if (m_edit_handler->CanEditCell(this, m_current.row, data_column)) {
            m_edit_handler->SetCellUnits(this, m_current.row, data_column, text.View());
        }
        SyncWithData(0);
        return;
    }
    KCellBlock block = SplitClipboardText(text);
    for (std::vector<CString>& fields : block) {
        for (CString& field : fields) {
            // Only fields from plain text lose their quotes. Cells of the grid's own block reach
            // PasteBlock untouched, since their apostrophes are part of the edit text and tell ''
            // from NULL.
            field = Unquoted(field);
        }
    }
    if (!block.empty()) {
        PasteBlock(block);
    }
}

// A block no larger than a selected block fills it, repeated; a larger
// one, or more than one cell with no block selected, would reach cells the
// user never selected, so it goes from the current cell on only after the
// user agrees, cut at the grid's edges.
void CGridWnd::PasteBlock(const KCellBlock& block) {
    // Both callers have checked that there is an edit handler and a current cell; neither is
    // checked again here.
    const int block_rows = static_cast<int>(block.size());
    int block_columns = 0;
    for (const std::vector<CString>& fields : block) {
        // Rows of pasted text may be uneven, so the widest one decides whether the block fits.
        block_columns = std::max(block_columns, static_cast<int>(fields.size()));
    }
    if (block_rows == 0 || block_columns == 0) {
        return;
    }
    // Several rectangles count as no selection: the paste then starts at the current cell, and
    // anything beyond one cell asks first.
    const bool selected = m_selection.GetCount() == 1 && m_selection[0].left >= 0;
    const SCellRect& selection = m_selection[0];
    // A block of 2 rows by 1 column fits a selection of 6 by 3 and is repeated over it; 3 rows on
    // a selection of 2 by 2 do not fit and lead to the question.
    const bool fits = selected ? block_rows <= selection.bottom - selection.top + 1 &&
                                     block_columns <= selection.right - selection.left + 1
                               : block_rows == 1 && block_columns == 1;
    if (!fits) {
        CString question;
        question.Format(LangText(u"PasteBeyondSelection"), block_rows, block_columns);
        if (TwMessageBox(this, question, CString(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
            return;
        }
    }
    const bool fill = selected && fits;
    const int left = selected ? selection.left : m_current.column;
    const int top = selected ? selection.top : m_current.row;
    // A fill covers exactly the selection. Otherwise the far edges are cut to the grid: 4 columns
    // pasted at column 3 of 5 give min(7, 5) - 1 = 4, so only columns 3 and 4 are written.
    const SCellRect target = fill ? selection
                                  : SCellRect{left, top, std::min(left + block_columns, GetVisibleColumnCount()) - 1,
                                              std::min(top + block_rows, m_row_count) - 1};
    std::size_t line_index = 0;
    for (int row = target.top; row <= target.bottom; ++row) {
        if (line_index >= block.size()) {
            if (!fill) {
                break;
            }
            line_index = 0;
        }
        const std::vector<CString>& fields = block[line_index++];
        std::size_t field_index = 0;
        for (int column = target.left; column <= target.right; ++column) {
            // In a fill a row starts over with its own first field, so a and b over five columns
            // give a b a b a. Otherwise a short row ends here and the cells to its right keep
            // their values. Starting over needs a row with at least one field, which both sources
            // of blocks ensure.
            if (field_index >= fields.size()) {
                if (!fill) {
                    break;
                }
                field_index = 0;
            }
            const CString& field = fields[field_index++];
            const int data_column = GetDataColumn(column);
            // A cell that cannot be edited still uses up its field, so the fields after it stay in
            // their own columns.
            if (m_edit_handler->CanEditCell(this, row, data_column)) {
                m_edit_handler->SetCellUnits(this, row, data_column, field.View());
            }
        }
    }
    // Done once after the last cell rather than for each one written.
    SyncWithData(0);
}

// ---- Dragging the selection out -------------------------------------------------------

void CGridWnd::StartDragOut() {
    CString text;
    // The text is taken before the event fires, so a handler that changes the selection does not
    // change what is dragged.
    FormatSelection(text, kExportSqlLiteral, /*with_titles=*/false);
    FireEvent(kGridEventDragOut);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData();
    mime->setText(ToQString(text));
    drag->setMimeData(mime);
    // Runs until the drop or its cancelling. The drag owns the mime data, and Qt deletes the drag
    // object itself, so nothing is freed here.
    drag->exec(Qt::CopyAction);
}

// ---- Find ------------------------------------------------------------------------------

int CGridWnd::Find(const CString& text, const CString& replacement, POINT& start, unsigned flags, POINT& hit) {
    (void)replacement;
    // The replace dialog does not edit cells: no replacement is made.
    if ((flags & kFindReplaceAll) != 0) {
        return 0;
    }
    const int columns = GetVisibleColumnCount();
    if (text.IsEmpty() || columns == 0 || m_row_count == 0 || m_source == nullptr) {
        return 0;
    }
    const bool match_case = (flags & kFindMatchCase) != 0;
    // The whole-word flag means the whole cell here: the match must span the cell's entire text.
    const bool whole_cell = (flags & kFindWholeWord) != 0;
    const bool wildcards = (flags & kFindWildcards) != 0;
    int column = start.x;
    int row = start.y;
    if ((flags & kFindFromCaret) != 0) {
        // Starts one cell past the current one, so that searching again moves on instead of
        // finding the same cell. From column 4 of 5 this gives 5, which the wrap below turns into
        // column 0 of the next row.
        column = m_current.column + 1;
        row = m_current.row;
        if (row < 0) {
            row = 0;
            column = 0;
        }
    }
    column = std::max(0, column);
    row = std::max(0, row);
    if (column >= columns) {
        column = 0;
        ++row;
    }
    CString pattern_upper = text;
    if (!match_case) {
        pattern_upper.MakeUpper();
    }
    // Only the first row may start part way; the column returns to 0 for each later row, also
    // after a hidden one. The search ends at the last row and does not go round to the top.
    for (; row < m_row_count; ++row, column = 0) {
        if (IsRowHidden(row)) {
            continue;
        }
        for (; column < columns; ++column) {
            CString cell = GetCellText(row, column);
            int length = 0;
            if (wildcards) {
                // The wildcard search gets both texts in their own case along with the case flag,
                // while the plain search compares upper-cased copies.
                const char16_t* found = WildcardSearch(text.GetString(), cell.GetString(), match_case, &length);
                if (found == nullptr || (whole_cell && (found != cell.GetString() || length != cell.GetLength()))) {
                    continue;
                }
            } else {
                if (!match_case) {
                    cell.MakeUpper();
                }
                if (whole_cell ? cell != pattern_upper : cell.Find(pattern_upper.GetString()) < 0) {
                    continue;
                }
                length = text.GetLength();
            }
            hit = POINT{column, row};
            if ((flags & kFindSelectMatch) != 0) {
                SetCurrentCell(row, column, /*ensure_visible=*/true);
            }
            // Zero means nothing found, so a wildcard match of no length is reported as 1. The hit
            // holds the visible column in x and the row in y.
            return std::max(length, 1);
        }
    }
    return 0;
}

CString CGridWnd::GetLineText(int row, int visible_column) {
    return GetCellText(row, visible_column);
}

// Takes nothing and says so; text reaches the cells through the paste methods, which ask the edit
// handler about each cell.
bool CGridWnd::InsertText(const CString& text) {
    (void)text;
    return false;
}

CString CGridWnd::GetFileName() {
    return CString();
}

// ---- Column picker ----------------------------------------------------------------------

bool CGridWnd::IsColumnPickerVisible() const {
    // The list may be open for another grid, so its being visible is not enough: this grid must
    // own it too.
    return g_picker_owner == this && theGridIntelliList.IsVisible();
}

void CGridWnd::HideColumnPicker() {
    // A list that serves another grid stays open; only this grid's typed text is dropped.
    if (g_picker_owner == this) {
        theGridIntelliList.Hide();
        g_picker_owner = nullptr;
    }
    // Typing afresh after the popup closed starts a new search.
    m_picker_text.Empty();
}

// A zero character opens the list with an empty search, a backspace takes off the last typed
// character, and any other is added. The list is then filled anew from the titles, so it always
// matches the typed text.
void CGridWnd::UpdateColumnPicker(char16_t ch) {
    if (!HasStyle(kGridColumnPicker) || theGridIntelliList.GetWindow() == nullptr) {
        return;
    }
    CIntelliList& list = theGridIntelliList;
    // A zero character on a list already open for this grid leaves it where it stands. A cell
    // rectangle without width gives no corner to use, so the list goes to the left edge just under
    // the header.
    if (ch != 0 || !IsColumnPickerVisible()) {
        const RECT cell = GetCellRect(m_current.row, m_current.column);
        const QPoint corner = cell.right > cell.left ? QPoint(cell.left, cell.top) : QPoint(0, GetHeaderHeight());
        list.SetAnchor(viewport(), corner);
    }
    if (ch == 0) {
        m_picker_text.Empty();
    } else if (ch == u'\b') {
        if (!m_picker_text.IsEmpty()) {
            m_picker_text.Delete(m_picker_text.GetLength() - 1);
        }
    } else {
        m_picker_text.AppendChar(ch);
    }
    // The former owner must let go first: its HideColumnPicker hides the list only while it is
    // still the owner, and it clears g_picker_owner, which is set to this grid only afterwards.
    if (g_picker_owner != nullptr && g_picker_owner != this) {
        g_picker_owner->HideColumnPicker();
    }
    g_picker_owner = this;
    CString typed = m_picker_text;
    typed.MakeUpper();
    // The titles holding the typed text, in column order; the first that
    // starts with it is chosen.
    list.Clear();
    list.BeginFill(nullptr, /*sorted=*/false);
    CString chosen;
    for (int column = 0; column < GetVisibleColumnCount(); ++column) {
        const CString title = GetColumnTitle(column);
        CString upper = title;
        upper.MakeUpper();
        // With NA typed, Surname matches at 3 and Name at 0: both are listed, but only Name can be
        // chosen. With nothing typed every title matches at 0, so the first one that is not empty
        // is chosen.
        const int at = typed.IsEmpty() ? 0 : upper.Find(typed.GetString());
        if (at < 0) {
            continue;
        }
        // The visible column index travels with the title, and ApplyColumnPicker reads it back as
        // selected_data.
        list.AddItem(title.GetString(), nullptr, -1, column, false);
        if (chosen.IsEmpty() && at == 0) {
            chosen = title;
        }
    }
    list.EndFill();
    // No title holds the typed text: the list closes and the text is dropped, so the next key
    // starts a new search.
    if (list.GetItemCount() == 0) {
        list.Hide();
        HideColumnPicker();
        return;
    }
    list.Popup(&g_picker_notify);
    // Row 0 exists, as an empty list has returned above. It is selected when no title starts with
    // the typed text, and again when the chosen title cannot be selected.
    if (list.SelectByPrefix(chosen.IsEmpty() ? CString(list.GetListCtrl()->GetRow(0).text) : chosen, false) == 0) {
        list.SelectByPrefix(CString(list.GetListCtrl()->GetRow(0).text), false);
    }
}

void CGridWnd::ApplyColumnPicker() {
    if (!IsColumnPickerVisible()) {
        return;
    }
    const int chosen = theGridIntelliList.HasSelection() ? static_cast<int>(theGridIntelliList.selected_data) : -1;
    // Without typed text the list only closes and no column moves, even if an entry is selected.
    // The range check keeps the index within the columns visible now.
    if (!m_picker_text.IsEmpty() && chosen >= 0 && chosen < GetVisibleColumnCount() && m_current.column >= 0) {
        MoveColumn(chosen, m_current.column);
    }
    // Comes after the selection and the typed text have been used, since it hides the list and
    // empties the text.
    HideColumnPicker();
    InvalidateAll();
}
