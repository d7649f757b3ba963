/*
 * Adds editing to the read-only text view: typing, deleting, pasting, indenting, commenting, undo,
 * search and replace, and drag and drop. Keys and commands end in a few primitives, DeleteRange,
 * InsertTextAt and ReplaceRange, which change the buffer through its undo-recording calls, mostly
 * inside a KUndoGroupGuard so that one user action is one undo step. Positions are display
 * columns; character indexes are converted where line text is searched or cut. Column mode changes
 * what a pair of positions means, a stretch of text or a rectangle, so methods settle that mode
 * before they call a primitive. After an edit the caller places the caret and the selection
 * itself, from positions it saved or got back from the insertion.
 */
#include "editor/gui/text_edit_view.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <climits>

#include "editor/edit_transforms.h"
#include "platform/core/text_case.h"
#include "platform/gui/clipboard_formats.h"
#include "platform/gui/key_map.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// Blanks a Tab inserts at most when the buffer does not keep tabs.
constexpr int kMaxTabBlanks = 64;
// The drop caret's width, and how near an edge a drag scrolls the view.
constexpr int kDropCaretWidth = 2;
constexpr int kDragScrollMargin = 5;
// The buffer's line-ending modes that write CR LF and CR alone; the others
// (the default and LF) write LF alone.
constexpr int kLineEndingPc = 1;
constexpr int kLineEndingMac = 3;

// A strict order, line first and column second: {9, 1} comes before {0, 2}, and a position is not
// before itself. The drop test relies on this to treat a range's start as inside and its end as
// outside.
bool IsBefore(STextPos a, STextPos b) {
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// ReplaceAll moves the end of its range down by this number for each replacement, so it must count
// the same breaks that make new lines in the buffer.
int CountLineFeeds(const CString& text) {
    int count = 0;
    for (int index = 0; index < text.GetLength(); ++index) {
        if (text[index] == u'\n') {
            ++count;
        }
    }
    return count;
}

} // namespace

CTextEditView::CTextEditView(QWidget* parent) : CTextView(parent) {
    viewport()->setAcceptDrops(true);
    // The completion list and the parameter tip are shared by the views, so each view takes hold
    // of them here and lets go in its destructor.
    theEditorIntelliList.Acquire();
    theIntelliTip.Acquire();
}

CTextEditView::~CTextEditView() {
    // Only the view that owns the open list hides it; another view's list stays up. Without this
    // the list would outlive the view it was opened for.
    if (theEditorIntelliList.GetOwner() == this) {
        theEditorIntelliList.Hide();
    }
    theIntelliTip.Release();
    theEditorIntelliList.Release();
}

// ---- CTextView ----------------------------------------------------------------------------

Qt::DropActions CTextEditView::GetDragEffects() {
    return Qt::CopyAction | Qt::MoveAction;
}

bool CTextEditView::IsEditable() const {
    // Editing methods ask this first and then use m_buffer without another null test. The last
    // condition also makes GetLineCount() - 1 a valid line for them.
    return m_buffer != nullptr && !m_buffer->IsReadOnly() && m_buffer->GetLineCount() > 0;
}

CString CTextEditView::GetLineComment() {
    return CString(u"--");
}

void CTextEditView::SetOverwrite(bool on) {
    m_overwrite = on;
    SetBlockCaret(on);
}

void CTextEditView::ClearCaretErrorMark() {
    // Called before an edit or caret step, while m_caret still names the line that carries the
    // mark. Marks on other lines stay.
    if (m_buffer && (GetLineFlags(m_caret.y) & LF_ERROR)) {
        m_buffer->SetLineFlag(m_caret.y, LF_ERROR, /*set=*/false, /*exclusive=*/false);
    }
}

CString CTextEditView::GetStatusPaneText(int pane) const {
    switch (pane) {
    case ID_INDICATOR_OVERWRITE:
        return CString(m_overwrite ? u"OVR" : u"INS");
    case ID_EDIT_READ_ONLY:
        return CString(m_buffer && m_buffer->IsReadOnly() ? u"R/O" : u"R/W");
    case ID_INDICATOR_LINE_ENDING: {
        // Without a buffer the mode is 0, which shows as UNIX like the other modes that write LF
        // alone.
        const int mode = m_buffer ? m_buffer->GetLineEnding() : 0;
        return CString(mode == kLineEndingPc ? u"PC" : mode == kLineEndingMac ? u"MAC" : u"UNIX");
    }
    default:
        return CString();
    }
}

bool CTextEditView::GetPaneText(int pane, CString& text) {
    switch (pane) {
    case ID_INDICATOR_OVERWRITE:
    case ID_EDIT_READ_ONLY:
    case ID_INDICATOR_LINE_ENDING:
        text = GetStatusPaneText(pane);
        return true;
    default:
        return CTextView::GetPaneText(pane, text);
    }
}

bool CTextEditView::IsCaretInCommentOrString() {
    return false;
}

void CTextEditView::paintEvent(QPaintEvent* event) {
    CTextView::paintEvent(event);
    // A drop position scrolled out to the left would be drawn over the margin, so it is left out.
    // The base class has painted by now, so the caret lies on top of the text.
    if (!m_drop_caret_shown || m_drop_position.x < m_left_column) {
        return;
    }
    // The drop caret: two pixels wide, one line high, where the text would go.
    QPainter painter(viewport());
    const QPoint at = TextPosToClient(m_drop_position, /*for_caret=*/false);
    painter.fillRect(QRect(at.x(), at.y(), kDropCaretWidth, GetLineHeight()), palette().text());
}

// Each drag event near an edge scrolls by one line or one column, so the view moves on as long as
// events keep coming. The left edge is measured from the end of the margin, where the text begins.
void CTextEditView::TrackDrop(QPoint point) {
    const QRect area = viewport()->rect();
    if (point.y() < area.top() + kDragScrollMargin && m_top_line > 0) {
        ScrollLineUp();
    } else if (point.y() > area.bottom() - kDragScrollMargin && m_top_line + GetScreenRows() < GetLineCount()) {
        ScrollLineDown();
    }
    if (point.x() < GetMarginWidth() + kDragScrollMargin && m_left_column > 0) {
        SetLeftColumn(m_left_column - 1);
    } else if (point.x() > area.right() - kDragScrollMargin) {
        SetLeftColumn(m_left_column + 1);
    }
    // Taken after the scrolling, since the same point may lie over another line or column by now.
    m_drop_position = PointToTextPos(point);
    m_drop_caret_shown = true;
    viewport()->update();
}

void CTextEditView::GetSelectedLineRange(int& first, int& last) const {
    if (!HasSelection()) {
        first = last = m_caret.y;
        return;
    }
    first = m_sel_start.y;
    last = m_sel_end.y;
    if (!IsColumnMode() && m_sel_end.x == 0 && last > first) {
        --last;
    }
}

// ---- Keys ---------------------------------------------------------------------------------

void CTextEditView::keyPressEvent(QKeyEvent* event) {
    // Qt marks keys of the numeric pad with a modifier of their own. Without removing it, Enter on
    // the pad would not pass as an unmodified Enter below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // The open parameter tip and completion list take their keys first.
    if (event->key() == Qt::Key_Escape && theIntelliTip.IsVisible()) {
        theIntelliTip.Hide();
        event->accept();
        // With the list open as well, Escape goes on to the list's own key handling after the tip
        // has been closed.
        if (!theEditorIntelliList.IsVisible()) {
            return;
        }
    }
    if (theEditorIntelliList.IsVisible() &&
        theEditorIntelliList.HandleKey(VirtualKeyFromEvent(*event).virtual_key, (mods & Qt::ShiftModifier) != 0)) {
        event->accept();
        return;
    }
    // Enter has to be taken here, since its text is a control character and the test further down
    // turns those away. With a modifier it goes to the base class like other keys.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        OnChar(u'\n');
        event->accept();
        return;
    }
    // The base class reports an unused key by ignoring the event. Accepting it first makes
    // isAccepted() afterwards tell whether the key was used there.
    event->accept();
    CTextView::keyPressEvent(event);
    if (event->isAccepted()) {
        return;
    }
    const QString text = event->text();
    // Ctrl together with Alt is how AltGr arrives on some platforms, and it types ordinary
    // characters on many keyboards, so that pair does not count as a command.
    const bool command_key = (mods & (Qt::ControlModifier | Qt::MetaModifier)) && !(mods & Qt::AltModifier);
    if (text.isEmpty() || command_key || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) {
        event->ignore();
        return;
    }
    event->accept();
    if (text.size() == 1) {
        OnChar(text.at(0).unicode());
        return;
    }
    OnImeCommit(text);
}

// Takes text from an input method as well as from keyPressEvent. A single unit goes the way of a
// typed key; longer text replaces the selection as one undo step and, unlike OnChar, neither
// overwrites characters nor fills a column block.
void CTextEditView::OnImeCommit(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    if (text.size() == 1) {
        OnChar(text.at(0).unicode());
        return;
    }
    // Several units at once (a character outside the basic plane, or an
    // input method's word): one insertion, so a surrogate pair is never cut.
    if (!IsEditable()) {
        return;
    }
    ClearCaretErrorMark();
    const CString typed = FromQString(text);
    KUndoGroupGuard group(*m_buffer);
    if (HasSelection()) {
        DeleteSelection(/*move_caret=*/true);
    }
    SetColumnSelection(false);
    STextPos end;
    InsertTextAt(m_caret.y, m_caret.x, -1, typed, end, /*column_mode=*/false, 0);
    CollapseSelection(end);
}

void CTextEditView::OnChar(char16_t ch) {
    // While a mouse button is down a selection may still be changing, so typed characters are
    // dropped until it is released.
    if (QApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) {
        return;
    }
    // The completion code may use the character up, and then nothing is inserted. A column block
    // skips it, since there the character goes to several lines.
    if (!IsColumnMode() && OnIntelliKeyBefore(ch)) {
        return;
    }
    ClearCaretErrorMark();
    if (ch == u'\r' || ch == u'\n') {
        // In overwrite mode Enter only steps to the start of the next line. On the last line there
        // is nowhere to step to, so a line break is inserted as usual. The step changes no text,
        // which is why it comes before the test for an editable buffer.
        if (m_overwrite && m_caret.y < GetLineCount() - 1) {
            CollapseSelection({0, m_caret.y + 1});
            return;
        }
        if (!IsEditable()) {
            return;
        }
        KUndoGroupGuard group(*m_buffer);
        DeleteSelection(/*move_caret=*/true);
        SetColumnSelection(false);
        STextPos end;
        m_buffer->InsertTextWithUndo(this, m_caret.y, m_caret.x, u"\n", 1, /*is_column=*/true, end, /*notify=*/true,
                                     m_auto_indent ? INSERT_AUTO_INDENT : 0);
        CollapseSelection(end);
        return;
    }
    if (ch > 31 && IsEditable()) {
        KUndoGroupGuard group(*m_buffer);
        const char16_t text[2] = {ch, 0};
        if (IsColumnMode() && HasSelection()) {
            // Typing into a column block writes the character on every line
            // of the block, which moves one column right.
            // The block's corners as they were: the insertions move the
            // stored ones that lie right of the column.
            const STextPos anchor{m_sel_anchor.x + 1, m_sel_anchor.y};
            const STextPos active{m_sel_active.x + 1, m_sel_active.y};
            const STextPos caret{m_caret.x + 1, m_caret.y};
            // The character goes in at the left edge of the block whichever corner the drag began
            // at. A block over columns 2 to 5 gets it at column 2 and stands at columns 3 to 6
            // afterwards.
            const int column = std::min(m_sel_anchor.x, m_sel_active.x);
            for (int line = m_sel_start.y; line <= m_sel_end.y; ++line) {
                STextPos end;
                m_buffer->InsertTextWithUndo(this, line, column, text, 1, /*is_column=*/true, end);
            }
            SetSelection(anchor, active);
            MoveCaretTo(caret);
        } else {
            if (HasSelection()) {
                DeleteSelection(/*move_caret=*/true);
            } else if (m_overwrite && m_caret.x < GetLineEndColumn(m_caret.y)) {
                DeleteRange(m_caret, {NextCharColumn(m_caret.y, m_caret.x), m_caret.y});
            }
            SetColumnSelection(false);
            STextPos end;
            m_buffer->InsertTextWithUndo(this, m_caret.y, m_caret.x, text, 1, /*is_column=*/true, end);
            CollapseSelection(end);
        }
    }
    OnIntelliAfterInsert(ch);
}

// ---- Editing primitives ---------------------------------------------------------------------

bool CTextEditView::DeleteRange(STextPos start, STextPos end) {
    if (!IsEditable()) {
        return false;
    }
    const int count = GetLineCount();
    if (start.y >= count || end.y >= count || start.y < 0 || end.y < 0) {
        return false;
    }
    if (IsBefore(end, start)) {
        std::swap(start, end);
    }
    // The undo record notes the selection and mode as they are now, so callers must delete before
    // they collapse the selection.
    const int record_flags = (HasSelection() ? UNDO_HAD_SELECTION : 0) | (IsColumnMode() ? UNDO_COLUMN_SELECTION : 0);
    const RECT block{start.x, start.y, end.x, end.y};
    if (!IsColumnMode()) {
        if (start == end) {
            return false;
        }
        return m_buffer->DeleteRangeWithUndo(this, start, end, &block, m_caret, record_flags);
    }
    // Swapping the ends above orders the lines only. A block dragged from top right to bottom left
    // still has its larger column first, so left and right are found separately.
    const int left = std::min(start.x, end.x);
    const int right = std::max(start.x, end.x);
    if (left == right) {
        return false;
    }
    KUndoGroupGuard group(*m_buffer);
    bool deleted = false;
    for (int line = start.y; line <= end.y; ++line) {
        // A line that ends before the block has nothing in it. With the block at columns 4 to 8, a
        // line of three characters stays as it is.
        if (left >= GetLineEndColumn(line)) {
            continue;
        }
        deleted |= m_buffer->DeleteRangeWithUndo(this, {left, line}, {right, line}, &block, m_caret, record_flags);
    }
    return deleted;
}

// The common way to insert text; end receives the position after it. Stream text goes in as one
// piece, while a column block is written line by line at the same column. An end_line of -1 means
// that the text's own line count sets the height. The caret is left to the caller, apart from a
// caret mark that gets selected.
bool CTextEditView::InsertTextAt(int line, int column, int end_line, const CString& text, STextPos& end,
                                 bool column_mode, DWORD flags) {
    // Set before the early return, so a caller that goes on to use end finds the insertion point
    // there when nothing was inserted.
    end = {column, line};
    if (text.IsEmpty() || !IsEditable()) {
        return false;
    }
    KUndoGroupGuard group(*m_buffer);
    CString expanded;
    const char16_t* work = text.GetString();
    if (flags & (INS_EXPAND_TABS | INS_FORCE_EXPAND_TABS)) {
        // A column block may begin below the last line, but tabs are expanded against a line that
        // exists.
        const int from_line = std::min(line, GetLineCount() - 1);
        work = m_buffer->ExpandTabs(text.GetString(), text.GetLength(), expanded, from_line, column,
                                    /*show_blanks=*/false, (flags & INS_FORCE_EXPAND_TABS) != 0);
    }
    const CString source(work);
    if (!column_mode) {
        m_buffer->InsertTextWithUndo(this, line, column, source.GetString(), source.GetLength(), /*is_column=*/true,
                                     end, /*notify=*/true, flags & (INSERT_AUTO_INDENT | INSERT_KEEP_MODIFIED));
        // Selects the first caret mark found from the insertion point onwards, so that the next
        // typed character replaces it. Callers that also want the caret after the text check for
        // this selection and leave it alone.
        if (flags & INS_SELECT_CARET_MARK) {
            for (int mark_line = line; mark_line <= end.y && mark_line < GetLineCount(); ++mark_line) {
                const CString mark_text(GetLineText(mark_line), GetLineLength(mark_line));
                const int from =
                    mark_line == line ? std::min(m_buffer->ColumnToChar(line, column), mark_text.GetLength()) : 0;
                const int found = mark_text.Find(u'^', from);
                if (found >= 0) {
                    const int mark_column = m_buffer->CharToColumn(mark_line, found);
                    SetSelectionRange({mark_column, mark_line}, {mark_column + 1, mark_line}, /*caret_at_start=*/false);
                    break;
                }
            }
        }
        return true;
    }
    // A column block: the text's lines go one below the other at the column,
    // repeated down to the end line when one is given.
    std::vector<CString> pieces;
    // Splits at line feeds. A last piece is stored even when no feed follows, so there is always
    // at least one and the remainder taken below never divides by zero. Text ending in a feed
    // gives an empty last piece.
    int start = 0;
    for (;;) {
        const int feed = source.Find(u'\n', start);
        CString piece = feed < 0 ? source.Mid(start) : source.Mid(start, feed - start);
        piece.TrimRight(u'\r');
        pieces.push_back(piece);
        if (feed < 0) {
            break;
        }
        start = feed + 1;
    }
    const int last = end_line >= 0 ? std::max(end_line, line) : line + static_cast<int>(pieces.size()) - 1;
    int widest = column;
    int last_written = line;
    for (int target = line, index = 0; target <= last; ++target, ++index) {
        const CString& piece = pieces[index % pieces.size()];
        STextPos piece_end{column, target};
        // The line count is read anew on each pass, because every line written past the end adds
        // one.
        if (target >= GetLineCount()) {
            // Past the last line a line break comes first (the buffer pads
            // the new line up to the column).
            const CString padded = piece.IsEmpty() ? CString(u" ") : piece;
            m_buffer->InsertTextWithUndo(this, GetLineCount(), column, padded.GetString(), padded.GetLength(),
                                         /*is_column=*/true, piece_end);
        } else if (!piece.IsEmpty()) {
            m_buffer->InsertTextWithUndo(this, target, column, piece.GetString(), piece.GetLength(),
                                         /*is_column=*/true, piece_end);
        }
        widest = std::max(widest, piece_end.x);
        last_written = target;
    }
    // The lower right corner of the block: the furthest column that any line reached and the last
    // line written.
    end = {widest, last_written};
    return true;
}

// Deletes and inserts as one undo step. The positions are character indexes unless the flag says
// that they are display columns already; on a line that starts with a tab the two differ. Equal
// positions make it a plain insertion, and an empty text a plain deletion with start reported as
// the end.
void CTextEditView::ReplaceRange(const CString& text, DWORD flags, STextPos* end_out, STextPos start, STextPos end) {
    if (!IsEditable()) {
        return;
    }
    KUndoGroupGuard group(*m_buffer);
    if (!(flags & INS_CHAR_POSITIONS_ARE_COLUMNS)) {
        start = {m_buffer->CharToColumn(start.y, start.x), start.y};
        end = {m_buffer->CharToColumn(end.y, end.x), end.y};
    }
    if (!(start == end)) {
        DeleteRange(start, end);
    }
    STextPos inserted_end = start;
    if (!text.IsEmpty()) {
        InsertTextAt(start.y, start.x, -1, text, inserted_end, IsColumnMode(), flags);
    }
    // A selected caret mark is where the caret goes, as InsertText leaves it.
    if ((flags & INS_CARET_AFTER) && !((flags & INS_SELECT_CARET_MARK) && HasSelection())) {
        CollapseSelection(inserted_end);
    }
    if (end_out) {
        *end_out = inserted_end;
    }
}

bool CTextEditView::InsertText(const CString& text, DWORD flags) {
    if (!IsEditable() || text.IsEmpty()) {
        return false;
    }
    const bool no_undo = (flags & INS_NO_UNDO) != 0;
    // Undo is suspended outside the block that holds the group guard, so the group opens and
    // closes while it is off. Recording resumes after the guard is gone.
    if (no_undo) {
        m_buffer->SuspendUndo(true);
    }
    STextPos end;
    bool done = false;
    {
        KUndoGroupGuard group(*m_buffer);
        const int last = GetLineCount() - 1;
        // The last line exists because IsEditable() demands at least one. Its end column is asked
        // for, not its length, as a tab may be wider than one column.
        const STextPos at = (flags & INS_AT_END) ? STextPos{GetLineEndColumn(last), last} : m_caret;
        done = InsertTextAt(at.y, at.x, -1, text, end, IsColumnMode(), flags);
    }
    if (no_undo) {
        m_buffer->SuspendUndo(false);
    }
    if (done && (flags & INS_CARET_AFTER) && !((flags & INS_SELECT_CARET_MARK) && HasSelection())) {
        CollapseSelection(end);
    }
    return done;
}

// Replaces the selection with the text. An empty text is allowed and just deletes, since
// InsertTextAt then hands back the caret as the end.
bool CTextEditView::InsertSearchText(const CString& text) {
    if (!IsEditable()) {
        return false;
    }
    KUndoGroupGuard group(*m_buffer);
    DeleteSelection(/*move_caret=*/true);
    STextPos end = m_caret;
    InsertTextAt(m_caret.y, m_caret.x, -1, text, end, /*column_mode=*/false, INS_EXPAND_TABS);
    CollapseSelection(end);
    return true;
}

bool CTextEditView::DeleteSelection(bool move_caret) {
    if (!HasSelection() || !IsEditable()) {
        return false;
    }
    // Copies, because the stored selection may move while the text is being deleted.
    const STextPos start = m_sel_start;
    const STextPos end = m_sel_end;
    const STextPos block_start{std::min(start.x, end.x), start.y};
    DeleteRange(start, end);
    // After a block the caret goes to the upper left corner. For a block from {5, 0} to {2, 3}
    // that is {2, 0}, which is neither of its two ends.
    const STextPos target = IsColumnMode() ? block_start : start;
    if (move_caret) {
        CollapseSelection(target);
    } else {
        SetSelection(m_caret, m_caret);
    }
    return true;
}

int CTextEditView::ReplaceAll(const CString& text, const CString& replacement, STextPos range_start, STextPos range_end,
                              unsigned flags) {
    if (!IsEditable() || text.IsEmpty()) {
        return 0;
    }
    // One group around all replacements, so a single undo takes the whole of them back.
    KUndoGroupGuard group(*m_buffer);
    const STextPos caret_before = m_caret;
    const bool column = IsColumnMode();
    // The search works on character indexes, so the range is converted from columns. The end is
    // limited to its line's length, as a block may reach past it.
    STextPos first{m_buffer->ColumnToChar(range_start.y, range_start.x), range_start.y};
    STextPos last{std::min(m_buffer->ColumnToChar(range_end.y, range_end.x), GetLineLength(range_end.y)), range_end.y};
    const int added_lines = CountLineFeeds(replacement);
    // Where matches must end on a line: the range's end on its last line, and
    // on every line of a column block; the lines between are open.
    const auto bound_of = [&](int index) {
        if (column) {
            return std::min(m_buffer->ColumnToChar(index, range_end.x), GetLineLength(index));
        }
        return index == last.y ? last.x : INT_MAX;
    };
    int count = 0;
    int line = first.y;
    int from = first.x;
    int bound = bound_of(line);
    while (line <= last.y && line < GetLineCount()) {
        int length = 0;
        const int offset = FindInLine(GetLineText(line), GetLineLength(line), from, text, flags, length);
        // A match that crosses the bound ends the work on this line, since any later one would
        // cross it too. An empty match is refused as well, as it would not move the search
        // forward.
        if (offset < 0 || length == 0 || offset + length > bound) {
            ++line;
            from = column ? m_buffer->ColumnToChar(line, range_start.x) : 0;
            bound = bound_of(line);
            continue;
        }
        STextPos end;
        // The flags are 0, so the offsets are taken as characters and the caret is not moved.
        ReplaceRange(replacement, 0, &end, {offset, line}, {offset + length, line});
        ++count;
        const int end_char = m_buffer->ColumnToChar(end.y, end.x);
        // How far the rest of the line moved. Replacing "id" at 4 with "name" ends at 8 instead of
        // 6, a shift of 2, and the end of the range on that line moves along.
        const int shift = end_char - (offset + length);
        if (!column && line == last.y) {
            last.x += shift;
        }
        // Each line feed in the replacement pushes the rest of the range down, so the loop still
        // reaches the original last line.
        last.y += added_lines;
        bound = bound == INT_MAX ? INT_MAX : bound + shift;
        line = end.y;
        // The search goes on after the inserted text, so replacing "a" with "aa" does not find its
        // own result again.
        from = end_char;
        if (!column && line == last.y) {
            bound = last.x;
        }
    }
    if (flags & kFindInSelection) {
        // The selection is set again over the same text, with both ends converted back to columns.
        SetSelection({m_buffer->CharToColumn(first.y, first.x), first.y},
                     {m_buffer->CharToColumn(last.y, last.x), last.y});
    } else {
        // The replacements may have shortened the caret's line, so the old position is fitted to
        // the text before it is used.
        MoveCaretClamped(caret_before);
        SetSelection(m_caret, m_caret);
    }
    return count;
}

void CTextEditView::ChangeCase(STextPos start, STextPos end, bool upper, bool in_place) {
    if (!IsEditable()) {
        return;
    }
    // Within one line the buffer can change the letters where they are. A range over several lines
    // is read out, changed and put back, with the deletion and the insertion as one undo step.
    if (in_place && start.y == end.y) {
        m_buffer->ChangeCaseInPlace(start, end, upper);
        InvalidateLines(start.y, start.y);
        return;
    }
    CString text;
    GetTextRange(start, end, text, u"\n");
    if (text.IsEmpty()) {
        return;
    }
    if (upper) {
        text.MakeUpper();
    } else {
        text.MakeLower();
    }
    KUndoGroupGuard group(*m_buffer);
    // Where the changed text goes back in: the upper left corner of a block, or whichever end
    // comes first in stream mode. Both have to be found before the deletion.
    const STextPos at = IsColumnMode() ? STextPos{std::min(start.x, end.x), std::min(start.y, end.y)}
                                       : (IsBefore(end, start) ? end : start);
    DeleteRange(start, end);
    STextPos inserted_end;
    InsertTextAt(at.y, at.x, -1, text, inserted_end, IsColumnMode(), 0);
}

// ---- Commands -------------------------------------------------------------------------------

void CTextEditView::ChangeSelectionCase(bool upper) {
    if (!HasSelection() || !IsEditable()) {
        return;
    }
    // ChangeCase deletes the selected text and inserts it again, which may move the stored ends.
    // They are set back afterwards, with the caret at the active end as before.
    const STextPos anchor = m_sel_anchor;
    const STextPos active = m_sel_active;
    ChangeCase(m_sel_start, m_sel_end, upper, /*in_place=*/false);
    SetSelection(anchor, active);
    m_keyboard_anchor = anchor;
    MoveCaretTo(active);
}

void CTextEditView::OnBackspace() {
    if (HasSelection() && !IsColumnMode()) {
        OnDelete();
        return;
    }
    if (!IsEditable()) {
        return;
    }
    ClearCaretErrorMark();
    const STextPos caret = m_caret;
    if (IsColumnMode() && HasSelection()) {
        const int left = std::min(m_sel_anchor.x, m_sel_active.x);
        const int right = std::max(m_sel_anchor.x, m_sel_active.x);
        // A block at the left edge has no column before it to delete.
        if (left == 0) {
            return;
        }
        // The corners move one column left with the text. They are computed before the deletions,
        // which may move the stored ones.
        const STextPos anchor{m_sel_anchor.x - 1, m_sel_anchor.y};
        const STextPos active{m_sel_active.x - 1, m_sel_active.y};
        {
            KUndoGroupGuard group(*m_buffer);
            const int to = left == right ? left : right - 1;
            for (int line = m_sel_start.y; line <= m_sel_end.y; ++line) {
                if (left - 1 >= GetLineEndColumn(line)) {
                    continue;
                }
                const RECT block{left - 1, line, to, line};
                m_buffer->DeleteRangeWithUndo(this, {left - 1, line}, {to, line}, &block, m_caret,
                                              UNDO_HAD_SELECTION | UNDO_COLUMN_SELECTION);
            }
        }
        SetSelection(anchor, active);
        MoveCaretTo({std::max(0, caret.x - 1), caret.y});
        OnIntelliAfterInsert(u'\b');
        return;
    }
    // The caret can stand in the empty space after a line's end. There Backspace only steps one
    // column left, and no text or undo record changes.
    if (caret.x > GetLineEndColumn(caret.y)) {
        CollapseSelection({caret.x - 1, caret.y});
        OnIntelliAfterInsert(u'\b');
        return;
    }
    STextPos target = caret;
    if (caret.x > 0) {
        // The whole character left of the caret: a tab, or both halves of a
        // surrogate pair.
        target = {PrevCharColumn(caret.y, caret.x), caret.y};
        KUndoGroupGuard group(*m_buffer);
        DeleteRange(target, caret);
    } else if (caret.y > 0) {
        const int above = caret.y - 1;
        if (m_buffer->IsLineHidden(above)) {
            // Joining would delete the hidden lines unseen: show them first,
            // so that the user sees what the next Backspace joins.
            const int head = m_buffer->GetVisibleLine(above);
            m_buffer->HideLines(head, -1, /*hide=*/false);
            m_buffer->UpdateViews(nullptr, UPDATE_LINE_FLAGS, head);
            RecalcVertScrollBar();
            viewport()->update();
            return;
        }
        // At column 0 the range runs from the end of the line above to the caret, which is just
        // the line break, so the two lines join and the caret lands where they meet.
        target = {GetLineEndColumn(above), above};
        KUndoGroupGuard group(*m_buffer);
        DeleteRange(target, caret);
    } else {
        return;
    }
    CollapseSelection(target);
    OnIntelliAfterInsert(u'\b');
}

void CTextEditView::OnDelete() {
    if (!IsEditable()) {
        return;
    }
    ClearCaretErrorMark();
    if (HasSelection()) {
        const bool column = IsColumnMode();
        DeleteSelection(/*move_caret=*/true);
        if (!column) {
            SetColumnSelection(false);
        }
        OnIntelliAfterInsert(u'\b');
        return;
    }
    const STextPos caret = m_caret;
    const int line_end = GetLineEndColumn(caret.y);
    {
        KUndoGroupGuard group(*m_buffer);
        if (caret.x >= line_end) {
            // Tested before the padding, so that Delete after the end of the last line does not
            // leave blanks behind.
            if (caret.y >= GetLineCount() - 1) {
                return;
            }
            if (caret.x > line_end) {
                // Pads the line with blanks up to the caret.
                STextPos padded;
                m_buffer->InsertTextWithUndo(this, caret.y, caret.x, u"\b", 1, /*is_column=*/true, padded);
            }
            // From the caret to the start of the next line is the line break alone, so the next
            // line moves up behind the caret.
            DeleteRange(caret, {0, caret.y + 1});
        } else {
            // Up to the next character's column, which takes a tab or a surrogate pair whole.
            DeleteRange(caret, {NextCharColumn(caret.y, caret.x), caret.y});
        }
    }
    if (!IsColumnMode()) {
        SetColumnSelection(false);
    }
    CollapseSelection(ClampTextPos(caret));
    OnIntelliAfterInsert(u'\b');
}

// Serves both Tab and commenting. A tab without a selection, or with one inside a single line,
// goes in at the caret; otherwise the text is put before each line of the range, or at the left
// edge of a column block. The selection then moves along with the text it covered.
void CTextEditView::InsertAtLineStarts(const CString& text) {
    if (!IsEditable() || text.IsEmpty()) {
        return;
    }
    const bool is_tab = text == u"\t";
    const bool multi_line = HasSelection() && (m_sel_start.y != m_sel_end.y || IsColumnMode());
    if (is_tab && !multi_line) {
        const int column = IsColumnMode() ? std::min(m_sel_anchor.x, m_sel_active.x) : (HasSelection() ? 0 : m_caret.x);
        const int width = TabWidthAt(column, GetTabSize());
        if (m_overwrite && m_caret.x < GetLineEndColumn(m_caret.y) && !HasSelection()) {
            // Overwrite mode: the caret steps to the next tab stop over the
            // characters, stopping after a tab or at the line end.
            const char16_t* line_text = GetLineText(m_caret.y);
            const int length = GetLineLength(m_caret.y);
            const int target = m_caret.x + TabWidthAt(m_caret.x, GetTabSize());
            int index = m_buffer->ColumnToChar(m_caret.y, m_caret.x);
            // Steps over whole characters until one starts at or after the tab stop. With a tab
            // size of 4 and the caret at column 1 of plain text, it stops at column 4.
            while (index < length && m_buffer->CharToColumn(m_caret.y, index) < target) {
                const bool tab = line_text[index] == u'\t';
                index = NextCharBoundary(line_text, length, index);
                if (tab) {
                    break;
                }
            }
            CollapseSelection({m_buffer->CharToColumn(m_caret.y, index), m_caret.y});
            return;
        }
        CString insert = text;
        // A buffer that does not keep tabs gets blanks up to the tab stop.
        CString probe;
        // ExpandTabs answers with the text it was given or with the buffer passed for the result.
        // The pointer therefore tells which happened: if it is the probe's, the tab was turned
        // into blanks.
        const char16_t* kept = m_buffer->ExpandTabs(u"\t", 1, probe, -1, 0, /*show_blanks=*/false, /*force=*/false);
        if (kept == probe.GetString()) {
            insert = CString(u' ', std::min(width, kMaxTabBlanks));
        }
        KUndoGroupGuard group(*m_buffer);
        DeleteSelection(/*move_caret=*/true);
        STextPos end;
        m_buffer->InsertTextWithUndo(this, m_caret.y, m_caret.x, insert.GetString(), insert.GetLength(),
                                     /*is_column=*/true, end);
        CollapseSelection(end);
        return;
    }
    int first = 0;
    int last = 0;
    GetSelectedLineRange(first, last);
    const bool column = IsColumnMode() && HasSelection();
    const int column_at = column ? std::min(m_sel_start.x, m_sel_end.x) : 0;
    const bool had_selection = HasSelection();
    // Selection ends as character positions, so that they move by the
    // inserted characters whatever display width a tab takes.
    const auto to_char = [this](STextPos pos) { return STextPos{m_buffer->ColumnToChar(pos.y, pos.x), pos.y}; };
    STextPos anchor = to_char(had_selection ? m_sel_anchor : m_caret);
    STextPos active = to_char(had_selection ? m_sel_active : m_caret);
    {
        KUndoGroupGuard group(*m_buffer);
        for (int line = first; line <= last; ++line) {
            STextPos end;
            m_buffer->InsertTextWithUndo(this, line, column_at, text.GetString(), text.GetLength(),
                                         /*is_column=*/true, end);
        }
    }
    const auto shift = [&](STextPos pos) {
        if (pos.y >= first && pos.y <= last && (pos.x > 0 || column || !had_selection)) {
            pos.x += text.GetLength();
        }
        return STextPos{m_buffer->CharToColumn(pos.y, pos.x), pos.y};
    };
    anchor = shift(anchor);
    active = shift(active);
    if (had_selection) {
        SetSelection(anchor, active);
        m_keyboard_anchor = anchor;
        // The caret goes to the later of the two ends, whichever way the selection was made.
        MoveCaretTo(IsBefore(anchor, active) ? active : anchor);
    } else {
        CollapseSelection(active);
    }
    viewport()->update();
}

void CTextEditView::OnTab() {
    if (!IsEditable()) {
        return;
    }
    // Read before the insertion, which collapses a one-line selection. Completion is asked and
    // told about the tab only when there was no selection to indent.
    const bool selection = HasSelection();
    if (!selection && OnIntelliKeyBefore(u'\t')) {
        return;
    }
    InsertAtLineStarts(CString(u"\t"));
    if (!selection) {
        OnCaretMoved();
        OnIntelliAfterInsert(u'\t');
    }
}

void CTextEditView::OnBackTab() {
    if (!IsEditable()) {
        return;
    }
    // Without a selection the caret only moves back to the tab stop before it; the text is not
    // touched.
    if (!HasSelection()) {
        CollapseSelection({PrevTabStop(m_caret.x, GetTabSize()), m_caret.y});
        return;
    }
    STextPos start = m_sel_start;
    STextPos end = m_sel_end;
    // Keeps the direction of the selection, so that a later Shift+arrow still moves the same end.
    const bool anchor_first = !IsBefore(m_sel_active, m_sel_anchor);
    m_buffer->UnindentColumns(this, start, end);
    if (start.y == end.y || IsColumnMode()) {
        SetSelection(anchor_first ? start : end, anchor_first ? end : start);
    } else {
        SetSelection(anchor_first ? m_sel_start : m_sel_end, anchor_first ? m_sel_end : m_sel_start);
    }
    m_keyboard_anchor = m_sel_anchor;
    MoveCaretTo(m_sel_active);
}

void CTextEditView::CommentOut() {
    if (!IsEditable() || IsColumnMode()) {
        return;
    }
    // An empty marker turns this command off, and RemoveComments with it.
    const CString comment = GetLineComment();
    if (comment.IsEmpty()) {
        return;
    }
    // Always the lines branch, also for a comment that happens to be a tab.
    KUndoGroupGuard group(*m_buffer);
    InsertAtLineStarts(comment);
}

// Undoes CommentOut on the selected lines or the caret's line. The marker must stand at the very
// start of a line; a line without it, or with blanks before it, is passed over, so a mixed
// selection works.
void CTextEditView::RemoveComments() {
    if (!IsEditable() || IsColumnMode()) {
        return;
    }
    const CString comment = GetLineComment();
    const int comment_length = comment.GetLength();
    if (comment_length == 0) {
        return;
    }
    int first = 0;
    int last = 0;
    GetSelectedLineRange(first, last);
    const bool had_selection = HasSelection();
    STextPos anchor = had_selection ? m_sel_anchor : m_caret;
    STextPos active = had_selection ? m_sel_active : m_caret;
    {
        KUndoGroupGuard group(*m_buffer);
        for (int line = first; line <= last; ++line) {
            if (!StartsWithNoCase(GetLineText(line), GetLineLength(line), comment.View())) {
                continue;
            }
            const STextPos start{0, line};
            const STextPos end{m_buffer->CharToColumn(line, comment_length), line};
            const RECT block{start.x, start.y, end.x, end.y};
            m_buffer->DeleteRangeWithUndo(this, start, end, &block, m_caret, had_selection ? UNDO_HAD_SELECTION : 0);
            if (anchor.y == line) {
                // The saved ends follow the text to the left but not past the line start: with a
                // marker of two characters, column 6 becomes 4 and column 1 becomes 0.
                anchor.x = std::max(0, anchor.x - comment_length);
            }
            if (active.y == line) {
                active.x = std::max(0, active.x - comment_length);
            }
        }
    }
    if (had_selection) {
        SetSelection(anchor, active);
        m_keyboard_anchor = anchor;
        MoveCaretTo(active);
    } else {
        CollapseSelection(ClampTextPos(active));
    }
    viewport()->update();
}

void CTextEditView::DeleteWord(bool backwards) {
    if (!IsEditable()) {
        return;
    }
    const STextPos caret = m_caret;
    const STextPos other = backwards ? PrevWordPos(caret) : NextWordPos(caret);
    // No word in that direction, as at either end of the text, so no empty undo group is opened.
    if (other == caret) {
        return;
    }
    {
        KUndoGroupGuard group(*m_buffer);
        DeleteRange(backwards ? other : caret, backwards ? caret : other);
    }
    CollapseSelection(backwards ? other : caret);
}

void CTextEditView::DeleteCurrentLine() {
    if (HasSelection() || !IsEditable()) {
        return;
    }
    // DeleteRange would otherwise see a block from column 0 to column 0, which has no width, and
    // delete nothing.
    SetColumnSelection(false);
    const int line = m_caret.y;
    {
        KUndoGroupGuard group(*m_buffer);
        // Deleting up to the start of the next line takes the line break too. The last line has
        // none after it, so it is emptied and stays.
        if (line < GetLineCount() - 1) {
            DeleteRange({0, line}, {0, line + 1});
        } else if (GetLineLength(line) > 0) {
            DeleteRange({0, line}, {GetLineEndColumn(line), line});
        }
    }
    CollapseSelection(ClampTextPos({0, line}));
}

void CTextEditView::ClearWindow() {
    if (!IsEditable()) {
        return;
    }
    const int count = GetLineCount();
    // Below the limit the text goes as one deletion that can be undone. From the limit on the user
    // is asked, and the buffer is set up afresh without a way back.
    if (count < kClearWindowUndoLineLimit) {
        {
            KUndoGroupGuard group(*m_buffer);
            // In column mode DeleteRange would cut only a rectangle as wide as the last line, and
            // longer lines would keep their ends.
            SetColumnSelection(false);
            DeleteRange({0, 0}, {GetLineEndColumn(count - 1), count - 1});
        }
        CollapseSelection({0, 0});
        return;
    }
    const CString question(u"Insufficient space in the Undo buffer.\r\nNo Undo will be possible.\r\n"
                           u"Do you want to continue?");
    if (TwMessageBox(this, question, CString(u"Tarvon"), MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
        return;
    }
    // The emptied text keeps the tab settings the view was given.
    const int tab_size = m_buffer->GetTabSize();
    const bool keep_tabs = m_buffer->GetKeepTabs();
    m_buffer->Clear();
    m_buffer->InitNew();
    m_buffer->SetTabSize(tab_size);
    m_buffer->SetKeepTabs(keep_tabs);
    SetColumnSelection(false);
}

void CTextEditView::Untabify() {
    if (!HasSelection() || !IsEditable()) {
        return;
    }
    CString text;
    GetSelectedText(text, u"\n");
    // The stored selection is in display columns already, hence the flag for the positions. The
    // other flag expands tabs even in a buffer that is set to keep them.
    ReplaceRange(text, INS_CHAR_POSITIONS_ARE_COLUMNS | INS_FORCE_EXPAND_TABS, nullptr, m_sel_start, m_sel_end);
}

void CTextEditView::TrimTrailingSpaces() {
    if (!IsEditable()) {
        return;
    }
    {
        KUndoGroupGuard group(*m_buffer);
        m_buffer->TrimTrailingBlanks();
    }
    // The caret may have stood among the removed blanks, so it is fitted to the shortened line
    // first.
    MoveCaretClamped(m_caret);
    SetSelection(m_caret, m_caret);
}

// Kinds 0 and 1 differ only in what OnPaste reads from the clipboard; 2 pastes as a column block,
// and 3 repeats the text down the selected block. Kind 3 has nothing to fill without such a block
// and does nothing.
void CTextEditView::PasteText(const CString& text, int kind) {
    if (!IsEditable() || text.IsEmpty()) {
        return;
    }
    const bool block = IsColumnMode() && HasSelection();
    if (kind == 3 && !block) {
        return;
    }
    const bool column = IsColumnMode() || kind == 2 || kind == 3;
    STextPos end;
    {
        KUndoGroupGuard group(*m_buffer);
        STextPos at = m_caret;
        int end_line = -1;
        // A selected block is not replaced: the text goes in at its left edge and pushes the block
        // to the right. A stream selection is deleted first, and the caret is read again after
        // that.
        if (block) {
            at = {std::min(m_sel_start.x, m_sel_end.x), m_sel_start.y};
            if (kind == 3) {
                end_line = m_sel_end.y;
            }
        } else {
            DeleteSelection(/*move_caret=*/true);
            at = m_caret;
        }
        InsertTextAt(at.y, at.x, end_line, text, end, column, INS_EXPAND_TABS);
    }
    // The mode may have been turned on just for this paste, so it ends here unless the view is set
    // to column mode.
    if (!(m_view_flags & VF_COLUMN_MODE)) {
        SetColumnSelection(false);
    }
    CollapseSelection(end);
}

void CTextEditView::OnPaste(int kind) {
    if (!IsEditable()) {
        return;
    }
    CString text;
    // Reading the clipboard may turn column mode on when the text was copied as a block, and
    // PasteText then goes by that mode.
    if (!GetClipboardText(text, /*prefer_data=*/kind == 1)) {
        return;
    }
    PasteText(text, kind);
}

void CTextEditView::OnCut() {
    if (!HasSelection() || !IsEditable()) {
        return;
    }
    // The text has to reach the clipboard before the deletion takes it away.
    CString text;
    GetSelectedText(text);
    PutToClipboard(text);
    KUndoGroupGuard group(*m_buffer);
    DeleteSelection(/*move_caret=*/true);
}

void CTextEditView::OnUndo() {
    StepUndo(/*redo=*/false);
}

void CTextEditView::OnRedo() {
    StepUndo(/*redo=*/true);
}

void CTextEditView::StepUndo(bool redo) {
    if (!m_buffer || !(redo ? m_buffer->CanRedo() : m_buffer->CanUndo())) {
        return;
    }
    STextPos caret;
    STextPos start;
    STextPos end;
    if (!(redo ? m_buffer->Redo(this, caret, start, end) : m_buffer->Undo(this, caret, start, end))) {
        return;
    }
    // Differing positions are a selection to show again along with the caret; equal ones mean that
    // only the caret is placed, fitted to the text as it is now.
    if (!(start == end)) {
        SetSelection(start, end);
        m_keyboard_anchor = start;
        EnsureVisible(start.x, start.y);
        MoveCaretTo(caret);
        return;
    }
    CollapseSelection(ClampTextPos(caret));
}

void CTextEditView::MoveCaretLine(bool up) {
    if (!IsEditable()) {
        return;
    }
    STextPos caret = m_caret;
    bool moved = false;
    {
        KUndoGroupGuard group(*m_buffer);
        moved = m_buffer->MoveLine(caret, up, this);
    }
    if (moved) {
        // The caret stays on the line that moved and keeps its column.
        CollapseSelection({m_caret.x, m_caret.y + (up ? -1 : 1)});
    }
}

void CTextEditView::HideSelectedLines() {
    if (!m_buffer || !HasSelection()) {
        return;
    }
    m_buffer->HideLines(m_sel_start.y, m_sel_end.y, /*hide=*/true);
    RecalcVertScrollBar();
    viewport()->update();
}

void CTextEditView::OpenFindDialog() {
    SFindRequest request;
    // A selection within one line is the text to look for. One over several lines gives no text,
    // and without a selection the word at the caret is used.
    if (HasSelection() && m_sel_start.y == m_sel_end.y) {
        GetSelectedText(request.text);
    } else if (!HasSelection()) {
        request.text = GetWordAtCaret(/*prefer_selection=*/false);
    }
    OnFindRequest(0, &request);
}

// Nothing searched for yet: the Find dialog asks for the text, so that the
// key does something.
void CTextEditView::FindNextPrev(bool previous) {
    SFindRequest request;
    OnFindRequest(1, &request);
    if (request.text.IsEmpty()) {
        OpenFindDialog();
        return;
    }
    unsigned flags = request.flags;
    if (previous) {
        // Flips the direction instead of setting it, so if the last search went up, "previous"
        // goes down.
        flags ^= kFindUp;
    }
    POINT start{m_caret.x, m_caret.y};
    POINT hit{0, 0};
    if (Find(request.text, CString(), start, flags | kFindWrap | kFindSelectMatch, hit) > 0) {
        return;
    }
    CString message;
    message.Format(u"Cannot find the string '%s'", request.text.GetString());
    TwMessageBox(this, message, CString(u"Tarvon"), MB_OK | MB_ICONINFORMATION);
}

// ---- ISearchable ----------------------------------------------------------------------------

int CTextEditView::Find(const CString& text, const CString& replacement, POINT& start, unsigned flags, POINT& hit) {
    const int count = GetLineCount();
    if (count == 0 || text.IsEmpty()) {
        return 0;
    }
    STextPos range_start{0, 0};
    STextPos range_end{GetLineEndColumn(count - 1), count - 1};
    // With the flag set but nothing selected, the whole text is searched.
    if ((flags & kFindInSelection) && HasSelection()) {
        range_start = m_sel_start;
        range_end = m_sel_end;
    }
    if (flags & kFindReplaceAll) {
        return ReplaceAll(text, replacement, range_start, range_end, flags);
    }
    STextPos found;
    const int length =
        FindText(text, {static_cast<int>(start.x), static_cast<int>(start.y)}, range_start, range_end, flags, found);
    if (length > 0) {
        hit = {found.x, found.y};
    }
    return length;
}

CString CTextEditView::GetLineText(int line, int column) {
    (void)column;
    return CString(CTextView::GetLineText(line), GetLineLength(line));
}

void CTextEditView::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

// The search interface's insertion replaces the selection, while the form with flags puts the text
// at the caret or the end and deletes nothing.
bool CTextEditView::InsertText(const CString& text) {
    return InsertSearchText(text);
}

CString CTextEditView::GetFileName() {
    return m_buffer ? m_buffer->GetTitle() : CString();
}

// ---- Command routing -------------------------------------------------------------------------

bool CTextEditView::OnCommand(int command) {
    switch (command) {
    case ID_COMPLETE_WORD:
        OnCompleteWord();
        return true;
    case ID_LIST_TABLES:
        OnListTables();
        return true;
    case ID_LIST_PROCS:
        OnListProcs();
        return true;
    case ID_LIST_SYSTEM_FUNCS:
        OnListSystemFuncs();
        return true;
    case ID_EDIT_BACKSPACE:
        OnBackspace();
        return true;
    case ID_EDIT_DELETE:
        OnDelete();
        return true;
    case ID_EDIT_TAB:
        OnTab();
        return true;
    case ID_EDIT_UNTAB:
        OnBackTab();
        return true;
    case ID_EDIT_SWITCH_OVRMODE:
        SetOverwrite(!m_overwrite);
        return true;
    case ID_EDIT_DELETE_WORD:
        DeleteWord(/*backwards=*/false);
        return true;
    case ID_EDIT_DELETE_WORD_BACK:
        DeleteWord(/*backwards=*/true);
        return true;
    case ID_DELETE_CURRENT_LINE:
        DeleteCurrentLine();
        return true;
    case ID_CLEAR_WINDOW:
        ClearWindow();
        return true;
    case ID_EDIT_UNDO:
        OnUndo();
        return true;
    case ID_EDIT_REDO:
        OnRedo();
        return true;
    case ID_EDIT_CUT:
        OnCut();
        return true;
    case ID_EDIT_PASTE:
        OnPaste(0);
        return true;
    case ID_PASTE_GRID_ALT:
        OnPaste(1);
        return true;
    case ID_PASTE_AS_COLUMN_BLOCK:
        OnPaste(2);
        return true;
    case ID_PASTE_AS_COLUMN_BLOCK_FILL:
        OnPaste(3);
        return true;
    case ID_MAKE_UPPERCASE:
    case ID_MAKE_LOWERCASE:
        ChangeSelectionCase(command == ID_MAKE_UPPERCASE);
        return true;
    case ID_COMMENT_OUT:
        CommentOut();
        return true;
    case ID_REMOVE_COMMENTS:
        RemoveComments();
        return true;
    case ID_UNTABIFY:
        Untabify();
        return true;
    case ID_TRIM_TRAILING_SPACES:
        TrimTrailingSpaces();
        return true;
    case ID_EDIT_READ_ONLY:
        if (m_buffer) {
            m_buffer->SetReadOnly(!m_buffer->IsReadOnly());
        }
        return true;
    case ID_EDIT_MOVE_LINE_UP:
    case ID_EDIT_MOVE_LINE_DOWN:
        MoveCaretLine(command == ID_EDIT_MOVE_LINE_UP);
        return true;
    case ID_EDIT_HIDE_SELECTED_LINES:
        HideSelectedLines();
        return true;
    case ID_EDIT_FIND:
        OpenFindDialog();
        return true;
    case ID_EDIT_FIND_NEXT:
        FindNextPrev(/*previous=*/false);
        return true;
    case ID_FIND_PREVIOUS:
        FindNextPrev(/*previous=*/true);
        return true;
    case ID_EDIT_REPLACE: {
        if (!IsEditable()) {
            return true;
        }
        SFindRequest request;
        if (HasSelection()) {
            // With a selection, replacing starts out limited to it. The selected text becomes the
            // search text only if it lies within one line.
            request.flags = kFindInSelection;
            if (m_sel_start.y == m_sel_end.y) {
                GetSelectedText(request.text);
            }
        } else {
            request.text = GetWordAtCaret(/*prefer_selection=*/false);
        }
        OnFindRequest(2, &request);
        return true;
    }
    default:
        return CTextView::OnCommand(command);
    }
}

bool CTextEditView::OnUpdateCommand(int command, bool& enabled, bool& checked) {
    // Cleared first, so the cases for the two toggles are the only ones here that need to set it.
    checked = false;
    const bool editable = IsEditable();
    switch (command) {
    case ID_EDIT_UNDO:
        enabled = m_buffer && m_buffer->CanUndo();
        return true;
    case ID_EDIT_REDO:
        enabled = m_buffer && m_buffer->CanRedo();
        return true;
    case ID_EDIT_CUT:
    case ID_MAKE_UPPERCASE:
    case ID_MAKE_LOWERCASE:
        enabled = editable && HasSelection();
        return true;
    case ID_EDIT_BACKSPACE:
    case ID_EDIT_DELETE:
    case ID_EDIT_TAB:
    case ID_EDIT_UNTAB:
    case ID_EDIT_DELETE_WORD:
    case ID_EDIT_DELETE_WORD_BACK:
    case ID_COMPLETE_WORD:
    case ID_LIST_TABLES:
    case ID_LIST_PROCS:
    case ID_LIST_SYSTEM_FUNCS:
        enabled = editable;
        return true;
    case ID_EDIT_PASTE:
    case ID_PASTE_AS_COLUMN_BLOCK:
        enabled = editable && !GetClipboardContent().text.isEmpty();
        return true;
    case ID_PASTE_GRID_ALT: {
        const SClipboardContent content = GetClipboardContent();
        // Needs the clipboard's second form of the data besides the plain text, as that is the one
        // this paste prefers.
        enabled = editable && !content.text.isEmpty() && !content.data_fmt.isEmpty();
        return true;
    }
    case ID_PASTE_AS_COLUMN_BLOCK_FILL:
        // Matches the test in PasteText, which refuses to fill without a selected block.
        enabled = editable && IsColumnMode() && HasSelection();
        return true;
    case ID_COMMENT_OUT:
    case ID_REMOVE_COMMENTS:
        enabled = editable && !IsColumnMode();
        return true;
    case ID_EDIT_READ_ONLY:
        enabled = true;
        checked = m_buffer && m_buffer->IsReadOnly();
        return true;
    case ID_EDIT_SWITCH_OVRMODE:
        enabled = true;
        checked = m_overwrite;
        return true;
    case ID_EDIT_FIND:
    case ID_EDIT_FIND_NEXT:
    case ID_FIND_PREVIOUS:
    case ID_EDIT_REPLACE:
    case ID_UNTABIFY:
    case ID_TRIM_TRAILING_SPACES:
    case ID_DELETE_CURRENT_LINE:
    case ID_CLEAR_WINDOW:
    case ID_EDIT_MOVE_LINE_UP:
    case ID_EDIT_MOVE_LINE_DOWN:
    case ID_EDIT_HIDE_SELECTED_LINES:
        // These stay enabled even for a read-only text; the ones that edit test IsEditable()
        // themselves.
        enabled = true;
        return true;
    default:
        return CTextView::OnUpdateCommand(command, enabled, checked);
    }
}

// ---- Drag and drop ---------------------------------------------------------------------------

namespace {

// Files dragged from a file manager (a text/uri-list of local files) are the
// window's to open, not text to insert: the view lets them pass to its
// parents.
bool IsFileDrop(const QMimeData& data) {
    if (!data.hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = data.urls();
    // The test for an empty list is needed because all_of is true for one. A single address that
    // is not a local file makes the drop count as text.
    return !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

void CTextEditView::dragEnterEvent(QDragEnterEvent* event) {
    if (!IsEditable() || !event->mimeData()->hasText() || IsFileDrop(*event->mimeData())) {
        m_drop_inside = false;
        event->ignore();
        return;
    }
    m_drop_inside = true;
    TrackDrop(event->position().toPoint());
    // Moving is the default and Ctrl makes it a copy. The choice is made again on every move and
    // on the drop, since the key can change during the drag.
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CTextEditView::dragMoveEvent(QDragMoveEvent* event) {
    if (!IsEditable() || !event->mimeData()->hasText() || IsFileDrop(*event->mimeData())) {
        m_drop_caret_shown = false;
        event->ignore();
        return;
    }
    TrackDrop(event->position().toPoint());
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    event->accept();
}

void CTextEditView::dragLeaveEvent(QDragLeaveEvent* event) {
    m_drop_inside = false;
    m_drop_caret_shown = false;
    // Repaints so that the drop caret disappears from the place where it was last drawn.
    viewport()->update();
    event->accept();
}

void CTextEditView::dropEvent(QDropEvent* event) {
    m_drop_inside = false;
    m_drop_caret_shown = false;
    if (!IsEditable() || !event->mimeData()->hasText() || IsFileDrop(*event->mimeData())) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = (event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
    // Carries over whether the text was copied from a column block, which the plain text alone
    // does not show.
    const bool column_block = HasFormat(*event->mimeData(), EClipboardFormat::ColumnSelect);
    DropText(FromQString(event->mimeData()->text()), event->position().toPoint(), action, column_block);
    event->setDropAction(action);
    event->accept();
}

void CTextEditView::DropText(const CString& text, QPoint point, Qt::DropAction effect, bool column_block) {
    if (!IsEditable() || text.IsEmpty()) {
        return;
    }
    STextPos position = PointToTextPos(point);
    const bool from_here = m_drag_running;
    // Dropping the selection onto itself only places the caret. The start of the dragged range
    // counts as inside and its end does not, so a drop right behind the text goes on.
    if (from_here && !IsBefore(position, m_drag_source_start) && IsBefore(position, m_drag_source_end)) {
        CollapseSelection(position);
        return;
    }
    STextPos end;
    {
        KUndoGroupGuard group(*m_buffer);
        if (effect == Qt::MoveAction && from_here) {
            // The position is kept in a member while the source is deleted and read back
            // afterwards, since the deletion may move the text it points into.
            m_drop_pos = position;
            const bool column = IsColumnMode();
            const int width = std::abs(m_drag_source_end.x - m_drag_source_start.x);
            const bool right_of_block = column && position.y >= m_drag_source_start.y &&
                                        position.y <= m_drag_source_end.y &&
                                        position.x >= std::max(m_drag_source_start.x, m_drag_source_end.x);
            DeleteRange(m_drag_source_start, m_drag_source_end);
            position = m_drop_pos;
            // Cutting the block draws the text to its right closer by the block's width. With a
            // block at columns 2 to 5, a position right of it on one of its lines goes 3 columns
            // to the left.
            if (right_of_block) {
                position.x = std::max(0, position.x - width);
            }
        }
        // A column insertion needs both a dragged block and column mode in this view; otherwise
        // the text goes in as a stream.
        InsertTextAt(position.y, position.x, -1, text, end, column_block && IsColumnMode(), INS_EXPAND_TABS);
    }
    SetSelectionRange(position, end, /*caret_at_start=*/false);
    // Takes the focus only once the drop event has been dealt with. As the timer is bound to this
    // view, the call is dropped if the view is destroyed before then.
    QTimer::singleShot(0, this, [this]() { setFocus(Qt::OtherFocusReason); });
}
