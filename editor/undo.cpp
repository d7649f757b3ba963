// The undo history of CTextBuffer and the edits that record themselves in it.
//
// Records are kept oldest first; the undo position splits them into done and
// redoable ones. The saved position names the undo position whose text is the
// file's. It must follow the records it counts: trimming the front shifts it,
// and dropping the records between it and the current position (the redo tail,
// or trimmed groups) makes the saved text unreachable, so the buffer stays
// modified until the next save.

#include <algorithm>
#include <cassert>

#include "editor/text_buffer.h"

namespace {

bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

// A snapshot of the view from before an edit. InsertTextWithUndo and MoveLine take it ahead of
// their change, since notifying the views may move the caret or selection that undo must bring
// back.
struct SViewState {
    STextPos caret;
    RECT selection{0, 0, 0, 0};
    bool has_selection = false;
    bool column = false;
};

// A null view yields the zero state with both flags off, so edits made without a view can still be
// recorded.
SViewState CaptureView(const ITextViewSink* view) {
    SViewState state;
    if (!view) {
        return state;
    }
    state.caret = view->GetUndoCaret();
    state.selection = view->GetUndoSelection();
    state.has_selection = view->HasUndoSelection();
    state.column = view->IsColumnSelection();
    return state;
}

// Packs the two booleans into record flags, which AddUndoRecord combines with the type and the
// group bit in one field.
int SelectionFlags(const SViewState& state) {
    return (state.has_selection ? UNDO_HAD_SELECTION : 0) | (state.column ? UNDO_COLUMN_SELECTION : 0);
}

// Hands the recorded positions back through the out parameters, and sets the view's column mode
// both on and off, so that a mode switched since the recording doesn't linger.
void RestoreSelection(const CTextBuffer::SUndoRecord& rec, ITextViewSink* view, STextPos& caret, STextPos& sel_start,
                      STextPos& sel_end) {
    caret = rec.caret;
    sel_start = {rec.selection.left, rec.selection.top};
    sel_end = {rec.selection.right, rec.selection.bottom};
    if (view) {
        view->SetColumnSelection((rec.flags & UNDO_COLUMN_SELECTION) != 0);
    }
}

} // namespace

// ---- Records and groups -------------------------------------------------------

void CTextBuffer::AddUndoRecord(int type, STextPos start, STextPos end, STextPos caret, const RECT& selection,
                                int extra_flags, std::u16string_view text) {
    // While recording is suspended nothing here may change, not even the redo tail or the group
    // flags.
    if (m_undo_suspended) {
        return;
    }
    if (m_undo_pos < static_cast<int>(m_undo.size())) {
        // A new edit discards the redo tail. With the position at 3 and the saved text at 5, the
        // records leading to 5 are about to vanish; a saved position of 3 or less survives.
        if (m_saved_pos > m_undo_pos) {
            m_saved_pos = kSavedUnreachable;
        }
        // The open group's first record lies in the tail being dropped, so the group has no start
        // any more. If it is still open, the next record has to become its start.
        if (m_open_group_first >= m_undo_pos) {
            m_open_group_first = -1;
            m_start_group = m_start_group || m_group_open;
        }
        m_undo.erase(m_undo.begin() + m_undo_pos, m_undo.end());
    }
    // Trimming follows the tail's removal, so redoable records are dropped before any done ones.
    // It also has to precede the computing of the new record's index below.
    if (static_cast<int>(m_undo.size()) >= m_undo_limit) {
        TrimOldestGroup();
    }
    SUndoRecord rec;
    rec.flags = type | extra_flags;
    // The first record of an empty history must start a group even if nobody asked for one,
    // because Undo, Redo and trimming find group borders by this flag alone.
    if (m_start_group || m_undo.empty()) {
        rec.flags |= UNDO_GROUP_START;
        m_start_group = false;
        if (m_group_open) {
            m_open_group_first = static_cast<int>(m_undo.size());
        }
    }
    rec.start = start;
    rec.end = end;
    rec.caret = caret;
    rec.selection = selection;
    rec.text.assign(text);
    m_undo.push_back(std::move(rec));
    m_undo_pos = static_cast<int>(m_undo.size());
}

// Removes the oldest group whole, unless it is the group still being recorded:
// one command of more than the limit's records (a Replace All) must stay
// undoable in one step, so the history may then exceed the limit until the
// group closes.
void CTextBuffer::TrimOldestGroup() {
    if (m_undo.empty() || m_open_group_first == 0) {
        return;
    }
    // Record 0 is taken as the group's start without a test; the loop then counts on to the next
    // start flag.
    int count = 1;
    const int size = static_cast<int>(m_undo.size());
    while (count < size && !(m_undo[count].flags & UNDO_GROUP_START)) {
        ++count;
    }
    m_undo.erase(m_undo.begin(), m_undo.begin() + count);
    m_undo_pos = std::max(0, m_undo_pos - count);
    if (m_saved_pos != kSavedUnreachable) {
        // Example with three records trimmed: saved position 5 becomes 2, and 3 becomes 0, the
        // text just after the trimmed group, which can still be reached. Position 2 lay inside the
        // group and is lost.
        m_saved_pos = m_saved_pos >= count ? m_saved_pos - count : kSavedUnreachable;
    }
    if (m_open_group_first >= 0) {
        // The open group's first record carries a start flag, so the count above stopped at or
        // before it and the index can't turn negative.
        m_open_group_first -= count;
    }
}

// Stores caret and selection without a text change. When Undo or Redo meets such a record in a
// group, its positions win over those they would derive from the last edit.
void CTextBuffer::AddCaretUndoRecord(ITextViewSink* view) {
    const SViewState state = CaptureView(view);
    AddUndoRecord(UNDO_CARET, {}, {}, state.caret, state.selection, SelectionFlags(state), {});
}

// Only sets flags; the group comes into being with the next record, so a command that changes
// nothing leaves no empty group behind.
void CTextBuffer::BeginUndoGroup() {
    if (m_undo_suspended) {
        return;
    }
    m_group_open = true;
    m_start_group = true;
}

void CTextBuffer::FlushUndoGroup() {
    if (m_undo_suspended) {
        return;
    }
    // At position 0 no flag is needed: the next record drops the whole redo tail, finds the
    // history empty and starts a group anyway.
    if (m_undo_pos > 0) {
        m_start_group = true;
    }
    m_group_open = false;
    m_open_group_first = -1;
}

void CTextBuffer::SyncModifiedWithHistory() {
    SetModified(m_undo_pos != m_saved_pos);
}

// A swap is its own inverse, so Undo and Redo share this. It records nothing and leaves the
// modified flag to SyncModifiedWithHistory; line upper + 1 must exist.
void CTextBuffer::SwapLines(int upper) {
    std::swap(m_lines[upper], m_lines[upper + 1]);
    // Both lines changed place; their stored end states no longer follow each
    // other, so the re-parse must not stop before the lower one.
    CMoveContext context(1, upper, 0, upper + 1);
    UpdateViews(&context, UPDATE_MOVE_LINE, upper);
}

// ---- Undo and redo ------------------------------------------------------------

bool CTextBuffer::Undo(ITextViewSink* view, STextPos& caret, STextPos& sel_start, STextPos& sel_end) {
    if (!CanUndo() || m_read_only) {
        return false;
    }
    bool caret_restored = false;
    const SUndoRecord* last = nullptr;
    // Steps back through one group, newest record first, because each record's positions fit only
    // the text as it stood right after that record. The references into m_undo stay valid only as
    // long as the edits called here add no records.
    while (m_undo_pos > 0) {
        --m_undo_pos;
        const SUndoRecord& rec = m_undo[m_undo_pos];
        last = &rec;
        // Masks off the group and selection bits so that the type can be compared for equality.
        const int type = rec.flags & (UNDO_DELETE | UNDO_INSERT | UNDO_SWAP | UNDO_CARET);
        STextPos end;
        if (type == UNDO_INSERT) {
            DeleteText(rec.start, rec.end);
        } else if (type == UNDO_DELETE && !rec.text.empty()) {
            InsertText(rec.start.y, rec.start.x, CharToColumn(rec.start.y, rec.start.x), rec.text.data(),
                       static_cast<int>(rec.text.size()), end);
        } else if (type == UNDO_SWAP) {
            SwapLines(std::min(rec.start.y, rec.end.y));
        } else if (type == UNDO_CARET) {
            RestoreSelection(rec, view, caret, sel_start, sel_end);
            caret_restored = true;
        }
        if (rec.flags & UNDO_GROUP_START) {
            break;
        }
    }
    if (!caret_restored && last) {
        // Reported as a display column, as Redo does, so the caller gets one unit.
        caret = {CharToColumn(last->start.y, last->start.x), last->start.y};
        sel_start = sel_end = caret;
        if (last->flags & UNDO_HAD_SELECTION) {
            RestoreSelection(*last, view, caret, sel_start, sel_end);
            // RestoreSelection has also overwritten the caret with the recorded one; this puts it
            // back at the start of the change, keeping only the selection.
            caret = {CharToColumn(last->start.y, last->start.x), last->start.y};
        }
    }
    SyncModifiedWithHistory();
    return true;
}

bool CTextBuffer::Redo(ITextViewSink* view, STextPos& caret, STextPos& sel_start, STextPos& sel_end) {
    if (!CanRedo() || m_read_only) {
        return false;
    }
    bool caret_restored = false;
    const SUndoRecord* last = nullptr;
    const int size = static_cast<int>(m_undo.size());
    // The record at the undo position is itself a group start, so it is applied before the test;
    // otherwise the loop would end at once.
    do {
        const SUndoRecord& rec = m_undo[m_undo_pos];
        last = &rec;
        const int type = rec.flags & (UNDO_DELETE | UNDO_INSERT | UNDO_SWAP | UNDO_CARET);
        STextPos end;
        if (type == UNDO_INSERT && !rec.text.empty()) {
            InsertText(rec.start.y, rec.start.x, CharToColumn(rec.start.y, rec.start.x), rec.text.data(),
                       static_cast<int>(rec.text.size()), end);
        } else if (type == UNDO_DELETE) {
            DeleteText(rec.start, rec.end);
        } else if (type == UNDO_SWAP) {
            SwapLines(std::min(rec.start.y, rec.end.y));
        } else if (type == UNDO_CARET) {
            RestoreSelection(rec, view, caret, sel_start, sel_end);
            caret_restored = true;
        }
        ++m_undo_pos;
    } while (m_undo_pos < size && !(m_undo[m_undo_pos].flags & UNDO_GROUP_START));

    if (!caret_restored && last) {
        const int type = last->flags & (UNDO_DELETE | UNDO_INSERT | UNDO_SWAP);
        if (type == UNDO_SWAP) {
            caret = {last->caret.x, last->caret.y + last->start.x};
        } else if (type == UNDO_DELETE) {
            caret = {CharToColumn(last->start.y, last->start.x), last->start.y};
        } else if (type == UNDO_INSERT) {
            caret = {CharToColumn(last->end.y, last->end.x), last->end.y};
        }
        sel_start = sel_end = caret;
    }
    SyncModifiedWithHistory();
    return true;
}

// ---- Undoable edits -----------------------------------------------------------

bool CTextBuffer::InsertTextWithUndo(ITextViewSink* view, int line, int column, const char16_t* text, int length,
                                     bool is_column, STextPos& end, bool notify, DWORD flags) {
    // The column is a display column if is_column is set, otherwise a character index. A line
    // equal to the line count is allowed and appends a new line.
    if (m_read_only) {
        return false;
    }
    if (!text || length <= 0) {
        end = {column, line};
        return true;
    }
    const SViewState state = CaptureView(view);
    const bool was_modified = m_modified;
    const int count = GetLineCount();
    if (count == 0 || line < 0 || line > count) {
        return false;
    }
    std::u16string work;
    int char_index = 0;
    const bool after_last = line == count;
    if (after_last) {
        line = count - 1;
        char_index = m_lines[line].length;
        work.assign(1, u'\n');
        work.append(std::max(column, 0), u' ');
        work.append(text, length);
    } else {
        const SLineRecord& rec = m_lines[line];
        int fill = 0;
        char_index = column;
        if (is_column) {
            char_index = ColumnToChar(line, column, &fill);
        }
        // A break beyond the line's end needs no padding, which would only leave trailing blanks.
        // Other text is padded: at index 8 of a 3-character line, "x" goes in at 3 behind five
        // spaces.
        if (text[0] == u'\r' || text[0] == u'\n') {
            char_index = std::min(char_index, rec.length);
            fill = 0;
        } else if (char_index > rec.length) {
            fill += char_index - rec.length;
            char_index = rec.length;
        }
        work.assign(fill, u' ');
        if (fill > 0 && text[0] == u'\b') {
            // A backspace beyond the text only pads up to the caret.
        } else if (flags & INSERT_AUTO_INDENT) {
            int indent = 0;
            // Only blanks before the insertion point are copied, so breaking a line inside its
            // indentation doesn't repeat the blanks that move down with the rest. The bound also
            // keeps the index within the line.
            while (indent < char_index && IsBlank(rec.text[indent])) {
                ++indent;
            }
            const std::u16string_view lead(rec.text, indent);
            for (int idx = 0; idx < length; ++idx) {
                work += text[idx];
                if (text[idx] == u'\n') {
                    work += lead;
                }
            }
        } else {
            work.append(text, length);
        }
    }
    if (work.empty()) {
        end = {column, line};
        return true;
    }
    STextPos inserted_end;
    if (!InsertText(line, char_index, column, work.data(), static_cast<int>(work.size()), inserted_end, notify)) {
        return false;
    }
    // The record keeps the text as really inserted, with padding and indentation, so Redo repeats
    // it without working it out again and Undo removes all of it.
    AddUndoRecord(UNDO_INSERT, {char_index, line}, inserted_end, state.caret, state.selection, SelectionFlags(state),
                  work);
    const int visible = MoveVisibleLines(inserted_end.y, 0);
    // If MoveVisibleLines answers with another line than the one the text ended on, the reported
    // end is column 0 of that line; the undo record keeps the real end.
    end = {visible == inserted_end.y ? CharToColumn(inserted_end.y, inserted_end.x) : 0, visible};
    if (flags & INSERT_KEEP_MODIFIED) {
        SetModified(was_modified);
    }
    return true;
}

// Turns display columns into character indices within the lines. An empty range grows by one
// character, so deleting at a caret removes the character there; at the end of a 5-character line,
// 6 is cut back to 5 and the result is false.
bool CTextBuffer::NormalizeRange(STextPos& start, STextPos& end, int& start_extra, int& end_extra) const {
    start.x = ColumnToChar(start.y, start.x, &start_extra);
    end.x = ColumnToChar(end.y, end.x, &end_extra);
    if (start == end) {
        ++end.x;
    }
    start.x = std::min(start.x, GetLineLength(start.y));
    end.x = std::min(end.x, GetLineLength(end.y));
    return !(start == end);
}

bool CTextBuffer::DeleteRangeWithUndo(ITextViewSink* view, STextPos start, STextPos end, const RECT* block_rect,
                                      STextPos caret, int record_flags) {
    if (m_read_only) {
        return false;
    }
    int start_extra = 0;
    int end_extra = 0;
    if (!NormalizeRange(start, end, start_extra, end_extra)) {
        return false;
    }
    // A start inside a tab takes the whole tab away, so the columns left of the start are owed
    // back as spaces. With a 4-column tab and a start at column 2, that is two spaces.
    const int fill = GetLineText(start.y)[start.x] == u'\t' ? start_extra : 0;
    CString removed;
    // The text has to be fetched before DeleteText removes it, and is recorded only once the
    // deletion has succeeded.
    GetText(start.y, start.x, end.y, end.x, removed, u"\n");
    if (!DeleteText(start, end, block_rect)) {
        return false;
    }
    const RECT selection = block_rect ? *block_rect : RECT{0, 0, 0, 0};
    AddUndoRecord(UNDO_DELETE, start, end, caret, selection, record_flags, removed.View());
    if (fill > 0) {
        const std::u16string spaces(fill, u' ');
        STextPos fill_end;
        // start.x is a character index by now, hence is_column is false. The deletion's record has
        // used up any pending group start, so this insertion joins its group and one undo reverts
        // both.
        InsertTextWithUndo(view, start.y, start.x, spaces.data(), fill, /*is_column=*/false, fill_end,
                           /*notify=*/false);
    }
    return true;
}

bool CTextBuffer::TrimTrailingBlanks() {
    if (m_read_only) {
        return false;
    }
    bool trimmed = false;
    const int count = GetLineCount();
    for (int line = 0; line < count; ++line) {
        const SLineRecord& rec = m_lines[line];
        int keep = rec.length;
        while (keep > 0 && IsBlank(rec.text[keep - 1])) {
            --keep;
        }
        if (keep == rec.length) {
            continue;
        }
        // Copied before the deletion, as the record needs the blanks. For "ab" and two spaces,
        // keep is 2 and the record spans characters 2 to 4.
        const std::u16string removed(rec.text + keep, rec.length - keep);
        const STextPos start{keep, line};
        const STextPos end{rec.length, line};
        DeleteText(start, end);
        AddUndoRecord(UNDO_DELETE, start, end, {}, RECT{0, 0, 0, 0}, 0, removed);
        trimmed = true;
    }
    return trimmed;
}

void CTextBuffer::UnindentColumns(ITextViewSink* view, STextPos& block_start, STextPos& block_end) {
    if (m_read_only) {
        return;
    }
    KUndoGroupGuard group(*this);
    const bool column_mode = view && view->IsColumnSelection();
    // A column block or a block within one line is unindented from its start column, a block of
    // several lines from the margin.
    const int column = column_mode || block_start.y == block_end.y ? block_start.x : 0;
    int last = std::min(block_end.y, GetLineCount() - 1);
    // A block ending at column 0 contains nothing of its last line, so that line keeps its
    // indentation.
    if (!column_mode && block_end.x == 0 && block_end.y > block_start.y) {
        --last;
    }
    // Read once before the loop, so that each line's record holds the caret from before the
    // command.
    const STextPos caret = view ? view->GetUndoCaret() : STextPos{};
    for (int line = std::max(block_start.y, 0); line <= last; ++line) {
        const SLineRecord& rec = m_lines[line];
        if (rec.length == 0) {
            continue;
        }
        int first_text = ColumnToChar(line, column);
        while (first_text < rec.length && IsBlank(rec.text[first_text])) {
            ++first_text;
        }
        // Removes one tab width at most and stops at the first text. With a tab size of 4 and
        // column 0, six leading spaces lose four, two lose two, and a line without leading blanks
        // is skipped.
        const int remove_to = std::min(column + m_tab_size, CharToColumn(line, first_text));
        if (remove_to <= column) {
            continue;
        }
        DeleteRangeWithUndo(view, {column, line}, {remove_to, line}, nullptr, caret);
        const int removed = remove_to - column;
        if (line == block_start.y) {
            // The caller's block follows its text left but never past the margin: a start at
            // column 5 moves to 1 when four columns go.
            block_start.x = std::max(0, block_start.x - removed);
        }
        if (line == block_end.y) {
            block_end.x = std::max(0, block_end.x - removed);
        }
    }
}

// The last line cannot take part in a move: a line moved down must have a line
// below its partner, as the design keeps it.
bool CTextBuffer::MoveLine(STextPos& caret, bool up, ITextViewSink* view) {
    const int count = GetLineCount();
    const int line = caret.y;
    if (m_read_only || line < 0 || line >= count - 1) {
        return false;
    }
    if ((up && line == 0) || (!up && line >= count - 2)) {
        return false;
    }
    const SViewState state = CaptureView(view);
    const int upper = up ? line - 1 : line;
    std::swap(m_lines[upper], m_lines[upper + 1]);
    CMoveContext context(up ? -1 : 1, upper, 0, upper + 1);
    UpdateViews(&context, UPDATE_MOVE_LINE, upper);
    SetModified(true);
    // start.x carries the direction for Redo's caret, and the two y values name the swapped lines;
    // SwapLines gets the smaller one in either direction.
    AddUndoRecord(UNDO_SWAP, {up ? -1 : 1, upper}, {0, upper + 1}, caret, state.selection, SelectionFlags(state), {});
    return true;
}
