// Selection, mouse, keyboard, clipboard and searching of CTextView.

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "editor/editor_key_table.h"
#include "editor/gui/text_view.h"
#include "foundation/searchable.h"
#include "foundation/string_functions.h"
#include "platform/core/text_case.h"
#include "platform/gui/clipboard_formats.h"
#include "platform/gui/key_map.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// Turns keys, mouse, wheel and commands into caret moves, scrolling and selections, and copies,
// drags and searches the text. A position is a column x and a line y; the buffer translates
// columns to character indexes before text is read. Keyboard moves work out a target and end in
// FinishMove, which sets the caret and then selects from m_keyboard_anchor to it. Mouse code
// shares that anchor, so a Shift move can go on from a click. SetSelection stores both the
// direction (anchor, active) and the ordered ends (start, end) that the copying code reads.
constexpr int kWheelDeltaPerLine = 40;
constexpr int kFastScrollLines = 3;

bool IsWordChar(char16_t ch) {
    // The dot counts as part of a word for word moves, so they pass over `a.b` in one step. Word
    // picking by double click tests IsIdentifierChar alone.
    return IsIdentifierChar(ch) || ch == u'.';
}
bool IsBlank(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}
bool IsBlankLine(const char16_t* text, int length) {
    // A line of length 0 counts as blank, and its text pointer is then not read.
    for (int idx = 0; idx < length; ++idx) {
        if (!IsBlank(text[idx])) {
            return false;
        }
    }
    return true;
}

// The command the view's accelerator table binds to the key, 0 when none.
int AcceleratorCommandFor(const QKeyEvent& event) {
    const SVirtualKeyPress press = VirtualKeyFromEvent(event);
    if (press.virtual_key == 0) {
        return 0;
    }
    return FindAcceleratorCommand(LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL), press.virtual_key, press.modifiers);
}

} // namespace

// ---- Selection ---------------------------------------------------------------------------

STextPos CTextView::ClampTextPos(STextPos pos) const {
    const int count = GetLineCount();
    if (count == 0) {
        return {0, 0};
    }
    pos.y = std::clamp(pos.y, 0, count - 1);
    pos.x = std::max(0, pos.x);
    if (!m_virtual_spaces && !IsColumnMode()) {
        pos.x = std::min(pos.x, GetLineEndColumn(pos.y));
    }
    return SnapToCharBoundary(pos);
}

void CTextView::RepaintSelection() {
    // A negative start line means there is no selection area to repaint.
    if (m_sel_start.y >= 0) {
        InvalidateLines(m_sel_start.y, m_sel_end.y);
    }
}

void CTextView::SetSelection(STextPos anchor, STextPos active) {
    // Called before and after the change: first for the lines that lose the highlight, then for
    // those that gain it.
    RepaintSelection();
    const bool was_multi_line = m_sel_start.y != m_sel_end.y;
    m_sel_anchor = ClampTextPos(anchor);
    m_sel_active = ClampTextPos(active);
    // The anchor stays where the selection began, while start and end are sorted by line, then
    // column. Anchor {5, 3} with active {2, 1} gives start {2, 1} and end {5, 3}.
    const bool anchor_first =
        m_sel_anchor.y < m_sel_active.y || (m_sel_anchor.y == m_sel_active.y && m_sel_anchor.x <= m_sel_active.x);
    m_sel_start = anchor_first ? m_sel_anchor : m_sel_active;
    m_sel_end = anchor_first ? m_sel_active : m_sel_anchor;
    if (IsColumnMode() && GetLineCount() > 0) {
        // These follow the start and end lines, not the smaller and larger column. A block running
        // down and to the left, from column 9 to column 3, has its larger edge in m_block_left.
        m_block_left = ColumnToTextX(m_sel_start.y, m_sel_start.x);
        m_block_right = ColumnToTextX(m_sel_end.y, m_sel_end.x);
    }
    RepaintSelection();
    InvalidateLines(anchor.y, active.y);
    if (was_multi_line || m_sel_start.y != m_sel_end.y) {
        // The margin brackets a multi-line selection.
        viewport()->update(QRect(0, 0, GetMarginWidth(), viewport()->height()));
    }
}

void CTextView::SetSelectionRange(STextPos start, STextPos end, bool caret_at_start) {
    SetSelection(start, end);
    // `start` always becomes the anchor; the flag only chooses which end gets the caret. The
    // keyboard anchor follows the caret, so a later extending move begins there.
    const STextPos caret = caret_at_start ? m_sel_anchor : m_sel_active;
    m_keyboard_anchor = caret;
    m_remembered_x = -1;
    MoveCaretTo(caret);
}

bool CTextView::IsInSelection(int column, int line) {
    int from = 0;
    int to = 0;
    if (!GetLineSelection(line, from, to)) {
        return false;
    }
    // The end column lies outside: a range from 3 to 6 holds 3, 4 and 5.
    return column >= from && column < to;
}

bool CTextView::IsZeroWidthColumnBlock() {
    // Several rows with both ends in the same column. Such a block marks a vertical edge and holds
    // no characters.
    return !IsProportionalFont() && IsColumnMode() && m_sel_anchor.x == m_sel_active.x &&
           m_sel_anchor.y != m_sel_active.y;
}

void CTextView::SelectAll() {
    const int count = GetLineCount();
    if (count == 0) {
        return;
    }
    const STextPos end{GetLineEndColumn(count - 1), count - 1};
    SetCaret(end, /*notify=*/true);
    // The anchor goes to the text start while the caret stands at the end, so an extending move
    // afterwards shrinks the selection from its end.
    m_keyboard_anchor = {0, 0};
    SetSelection({0, 0}, end);
    EnsureVisible(end.x, end.y);
    UpdateCaret();
}

void CTextView::SelectTextBlock() {
    const int count = GetLineCount();
    if (count == 0) {
        return;
    }
    const int caret_line = m_caret.y;
    // Blank lines separate blocks. On a blank line there is no block to take, so the selection is
    // just dropped.
    if (IsBlankLine(GetLineText(caret_line), GetLineLength(caret_line))) {
        CollapseSelection(m_caret);
        return;
    }
    int first = caret_line;
    while (first > 0 && !IsBlankLine(GetLineText(first - 1), GetLineLength(first - 1))) {
        --first;
    }
    int last = caret_line;
    while (last + 1 < count && !IsBlankLine(GetLineText(last + 1), GetLineLength(last + 1))) {
        ++last;
    }
    const STextPos end = last + 1 < count ? STextPos{0, last + 1} : STextPos{GetLineEndColumn(last), last};
    SetSelectionRange({0, first}, end, /*caret_at_start=*/false);
}

void CTextView::GetTextRange(STextPos start, STextPos end, CString& out, const char16_t* separator) {
    out.Empty();
    if (!m_buffer || GetLineCount() == 0) {
        return;
    }
    const char16_t* sep = separator ? separator : kClipboardLineBreak;
    // The ends may come in either order; the code below needs the upper one first.
    if (end.y < start.y || (end.y == start.y && end.x < start.x)) {
        std::swap(start, end);
    }
    if (!IsColumnMode()) {
        m_buffer->GetText(start.y, m_buffer->ColumnToChar(start.y, start.x), end.y,
                          m_buffer->ColumnToChar(end.y, end.x), out, sep);
        return;
    }
    // In a proportional font the same column lies at a different x on each line, so the block's
    // edges are kept as x values and turned back into columns line by line. With fixed-width
    // characters the columns serve directly.
    const int left = IsProportionalFont() ? std::min(ColumnToTextX(start.y, start.x), ColumnToTextX(end.y, end.x))
                                          : std::min(start.x, end.x);
    const int right = IsProportionalFont() ? std::max(ColumnToTextX(start.y, start.x), ColumnToTextX(end.y, end.x))
                                           : std::max(start.x, end.x);
    for (int line = start.y; line <= end.y; ++line) {
        int from = IsProportionalFont() ? TextXToColumn(line, left) : left;
        int to = IsProportionalFont() ? TextXToColumn(line, right) : right;
        from = SnapToCharBoundary({from, line}).x;
        to = SnapToCharBoundary({to, line}).x;
        const int length = GetLineLength(line);
        // Lines shorter than the block are cut to what they have, possibly nothing. The separator
        // is still added for them, so the copied text keeps one row for each line of the block.
        const int first = std::min(m_buffer->ColumnToChar(line, from), length);
        const int last = std::min(m_buffer->ColumnToChar(line, to), length);
        if (last > first) {
            out.Append(GetLineText(line) + first, last - first);
        }
        if (line < end.y) {
            out += sep;
        }
    }
}

void CTextView::GetSelectedText(CString& out, const char16_t* separator) {
    if (!HasSelection()) {
        out.Empty();
        return;
    }
    GetTextRange(m_sel_start, m_sel_end, out, separator);
}

int CTextView::GetSelectionOrAll(CString& out, bool selection_only, const char16_t* separator) {
    // The result is the line on which the returned text begins: the selection's first line, the
    // caret line when only a selection was wanted and there is none, or 0 for the whole text.
    if (HasSelection()) {
        GetSelectedText(out, separator);
        return m_sel_start.y;
    }
    if (selection_only) {
        out.Empty();
        return m_caret.y;
    }
    GetWholeText(out, separator);
    return 0;
}

void CTextView::GetWholeText(CString& out, const char16_t* separator) {
    out.Empty();
    if (m_buffer) {
        m_buffer->GetWholeText(out, separator ? separator : kClipboardLineBreak);
    }
}

CString CTextView::GetWordAtCaret(bool prefer_selection, STextPos* start) {
    CString out;
    // A selection over several lines is not taken as a word; the word at the caret is used
    // instead.
    if (prefer_selection && HasSelection() && m_sel_start.y == m_sel_end.y) {
        GetSelectedText(out);
        if (start) {
            *start = m_sel_start;
        }
        return out;
    }
    if (!m_buffer || GetLineCount() == 0) {
        return out;
    }
    const char16_t* text = GetLineText(m_caret.y);
    const int length = GetLineLength(m_caret.y);
    // A caret in the virtual space behind the text is treated as standing at the line end.
    int pos = std::min(m_buffer->ColumnToChar(m_caret.y, m_caret.x), length);
    int first = pos;
    // Widening goes both ways from the caret, so a caret directly behind a word still finds it.
    // With no identifier character on either side the result is empty and `start` is left unset.
    while (first > 0 && IsIdentifierChar(text[first - 1])) {
        --first;
    }
    int last = pos;
    while (last < length && IsIdentifierChar(text[last])) {
        ++last;
    }
    if (last > first) {
        out = CString(text + first, last - first);
        if (start) {
            *start = {m_buffer->CharToColumn(m_caret.y, first), m_caret.y};
        }
    }
    return out;
}

int CTextView::GetCurrentLineText(CString& out) {
    const int line = m_caret.y;
    out = CString(GetLineText(line) ? GetLineText(line) : u"", GetLineLength(line));
    return line;
}

// ---- Keyboard moves ----------------------------------------------------------------------

void CTextView::FinishMove(STextPos caret, bool extend, bool horizontal) {
    // A plain move ends a temporary column block, but the lasting VF_COLUMN_MODE stays. This comes
    // before ClampTextPos, which asks for the column mode to decide whether the line end limits
    // the caret.
    if (!extend) {
        m_view_flags &= ~(VF_COLUMN_BLOCK | VF_COLUMN_ALT);
    }
    SetCaret(ClampTextPos(caret), /*notify=*/true);
    EnsureVisible(m_caret.x, m_caret.y);
    UpdateCaret();
    // Vertical moves keep the remembered x, so that going through a short line does not lose the
    // original position.
    if (horizontal) {
        m_remembered_x = -1;
    }
    // Without `extend` the anchor joins the caret, which makes the selection set next an empty
    // one.
    if (!extend) {
        m_keyboard_anchor = m_caret;
    }
    SetSelection(m_keyboard_anchor, m_caret);
}

void CTextView::MoveCharLeft(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    // With a selection, the plain key only removes it; the caret stays at the end where it already
    // stands.
    if (HasSelection() && !extend) {
        FinishMove(m_caret, /*extend=*/false, /*horizontal=*/true);
        return;
    }
    STextPos pos = m_caret;
    if (pos.x > 0) {
        pos.x = PrevCharColumn(pos.y, pos.x);
    } else if (!m_virtual_spaces && !IsColumnMode() && pos.y > 0) {
        // From column 0 the caret goes to the end of the previous visible line, so hidden lines
        // are passed over. A negative result means there is none, and the caret stays.
        const int line = m_buffer->MoveVisibleLines(pos.y, -1);
        if (line >= 0) {
            pos = {GetLineEndColumn(line), line};
        }
    }
    FinishMove(pos, extend, /*horizontal=*/true);
}

void CTextView::MoveCharRight(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    if (HasSelection() && !extend) {
        FinishMove(m_caret, /*extend=*/false, /*horizontal=*/true);
        return;
    }
    STextPos pos = m_caret;
    // With virtual spaces or in column mode the line end is no barrier, and the caret goes on to
    // the right instead of moving to the next line.
    if (pos.x < GetLineEndColumn(pos.y) || m_virtual_spaces || IsColumnMode()) {
        pos.x = NextCharColumn(pos.y, pos.x);
    } else {
        const int line = m_buffer->MoveVisibleLines(pos.y, 1);
        if (line < GetLineCount()) {
            pos = {0, line};
        }
    }
    FinishMove(pos, extend, /*horizontal=*/true);
}

STextPos CTextView::PrevWordPos(STextPos pos) {
    // Column 0 leads to the end of the previous visible line as a stop of its own, not straight to
    // that line's last word.
    if (pos.x == 0) {
        if (pos.y == 0) {
            return pos;
        }
        const int line = std::max(0, m_buffer->MoveVisibleLines(pos.y, -1));
        return {GetLineEndColumn(line), line};
    }
    const char16_t* text = GetLineText(pos.y);
    int idx = std::min(m_buffer->ColumnToChar(pos.y, pos.x), GetLineLength(pos.y));
    // Skips blanks to the left, then one run of word characters or one run of punctuation. In `a +
    // b.c` the stops from the end are 4, 2 and 0.
    while (idx > 0 && IsBlank(text[idx - 1])) {
        --idx;
    }
    if (idx > 0 && IsWordChar(text[idx - 1])) {
        while (idx > 0 && IsWordChar(text[idx - 1])) {
            --idx;
        }
    } else {
        while (idx > 0 && !IsWordChar(text[idx - 1]) && !IsAlphaNumericChar(text[idx - 1])) {
            if (IsBlank(text[idx - 1])) {
                break;
            }
            --idx;
        }
    }
    return {m_buffer->CharToColumn(pos.y, idx), pos.y};
}

STextPos CTextView::NextWordPos(STextPos pos) {
    const int length = GetLineLength(pos.y);
    const char16_t* text = GetLineText(pos.y);
    int idx = m_buffer->ColumnToChar(pos.y, pos.x);
    // At or behind the line end the move goes to the next visible line, to its first character
    // that is not blank. If no visible line follows, the position is returned unchanged.
    if (idx >= length) {
        const int line = m_buffer->MoveVisibleLines(pos.y, 1);
        if (line >= GetLineCount()) {
            return pos;
        }
        const char16_t* next = GetLineText(line);
        int start = 0;
        if (GetLineLength(line) > 0 && IsIdentifierChar(next[0])) {
            return {0, line};
        }
        while (start < GetLineLength(line) && IsBlank(next[start])) {
            ++start;
        }
        return {m_buffer->CharToColumn(line, start), line};
    }
    // Passes one run of word characters or punctuation and then the blanks behind it, so the stop
    // is at the start of the next item. In `b.c  = 1` the move from 0 lands on 5.
    if (IsWordChar(text[idx])) {
        while (idx < length && IsWordChar(text[idx])) {
            ++idx;
        }
    } else {
        while (idx < length && !IsWordChar(text[idx]) && !IsAlphaNumericChar(text[idx]) && !IsBlank(text[idx])) {
            ++idx;
        }
    }
    while (idx < length && IsBlank(text[idx])) {
        ++idx;
    }
    return {m_buffer->CharToColumn(pos.y, idx), pos.y};
}

void CTextView::MoveWordLeft(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    if (HasSelection() && !extend) {
        // With a selection, MoveCharLeft only drops it, so the first plain word move does not
        // travel.
        MoveCharLeft(/*extend=*/false);
        return;
    }
    FinishMove(PrevWordPos(m_caret), extend, /*horizontal=*/true);
}

void CTextView::MoveWordRight(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    if (HasSelection() && !extend) {
        MoveCharRight(/*extend=*/false);
        return;
    }
    FinishMove(NextWordPos(m_caret), extend, /*horizontal=*/true);
}

int CTextView::RememberedX() {
    // A negative value means unset. The first vertical move of a series stores the caret's x and
    // the following ones reuse it: from x 300 through a short line, the caret returns to 300 on
    // the next long one. It must be read before the caret moves.
    if (m_remembered_x < 0) {
        m_remembered_x = ColumnToTextX(m_caret.y, m_caret.x);
    }
    return m_remembered_x;
}

void CTextView::MoveLineUp(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    const int x = RememberedX();
    const int line = std::max(0, m_buffer->MoveVisibleLines(m_caret.y, -1));
    FinishMove(SnapToCharBoundary({TextXToColumn(line, x), line}), extend, /*horizontal=*/false);
}

void CTextView::MoveLineDown(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    const int x = RememberedX();
    int line = m_buffer->MoveVisibleLines(m_caret.y, 1);
    // With no visible line below, the caret keeps its line, but FinishMove still runs and a plain
    // move drops the selection.
    if (line >= GetLineCount()) {
        line = m_caret.y;
    }
    FinishMove(SnapToCharBoundary({TextXToColumn(line, x), line}), extend, /*horizontal=*/false);
}

void CTextView::MovePageUp(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    // At least one row, so that a view lower than a single line still moves.
    const int rows = std::max(1, GetScreenRows());
    const int x = RememberedX();
    // View and caret go up by the same number of visible lines, so the caret keeps its screen row
    // until the text start is reached.
    SetTopLine(std::max(0, m_buffer->MoveVisibleLines(m_top_line, -rows)));
    const int line = std::max(0, m_buffer->MoveVisibleLines(m_caret.y, -rows));
    FinishMove({TextXToColumn(line, x), line}, extend, /*horizontal=*/false);
}

void CTextView::MovePageDown(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    const int rows = std::max(1, GetScreenRows());
    const int x = RememberedX();
    // Read before scrolling, because SetTopLine changes the row the caret line stands on.
    const int row = ScreenRowOf(m_caret.y);
    SetTopLine(m_buffer->MoveVisibleLines(m_top_line, rows));
    int line = m_buffer->MoveVisibleLines(m_caret.y, rows);
    if (line >= GetLineCount()) {
        // When a full page would pass the end, the caret takes the line now shown in its old
        // screen row, or the last line if that is also too far.
        line = std::min(GetLineCount() - 1, m_buffer->MoveVisibleLines(m_top_line, row));
    }
    line = std::clamp(line, 0, GetLineCount() - 1);
    FinishMove({TextXToColumn(line, x), line}, extend, /*horizontal=*/false);
}

void CTextView::MoveLineEnd(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    FinishMove({GetLineEndColumn(m_caret.y), m_caret.y}, extend, /*horizontal=*/true);
}

void CTextView::MoveHome(bool extend) {
    if (GetLineCount() == 0) {
        return;
    }
    const char16_t* text = GetLineText(m_caret.y);
    const int length = GetLineLength(m_caret.y);
    int first = 0;
    while (first < length && IsBlank(text[first])) {
        ++first;
    }
    int column = first == length ? 0 : m_buffer->CharToColumn(m_caret.y, first);
    // Home switches between the indentation and column 0. With an indentation of 4, the caret goes
    // from 10 to 4, from 4 to 0, and from 0 back to 4. A line of blanks leads straight to 0.
    if (m_caret.x <= column && m_caret.x != 0) {
        column = 0;
    }
    FinishMove({column, m_caret.y}, extend, /*horizontal=*/true);
}

void CTextView::MoveTextBegin(bool extend) {
    if (GetLineCount() > 0) {
        FinishMove({0, 0}, extend, /*horizontal=*/true);
    }
}

void CTextView::MoveTextEnd(bool extend) {
    const int count = GetLineCount();
    if (count == 0) {
        return;
    }
    // The last line may lie in a hidden block, so the buffer is asked for the visible line that
    // belongs to it.
    const int line = m_buffer->GetVisibleLine(count - 1);
    FinishMove({GetLineEndColumn(line), line}, extend, /*horizontal=*/true);
}

void CTextView::ToggleColumnMode() {
    m_view_flags ^= VF_COLUMN_MODE;
    m_view_flags &= ~VF_COLUMN_ALT;
    // Setting the same ends again adapts them to the new mode: the block edges are computed on
    // entering it, and columns behind the line end are pulled back on leaving if virtual spaces
    // are off.
    SetSelection(m_sel_anchor, m_sel_active);
    viewport()->update();
}

// ---- Commands ----------------------------------------------------------------------------

namespace {

// The caret moves: the plain command moves the caret, the extending one
// the active end of the selection. Character and line moves are answered
// here only in their extending form (0: no plain command).
struct SMoveCommand {
    int plain;
    int extend;
    void (CTextView::*move)(bool extend);
};
constexpr SMoveCommand kMoves[] = {
    {0, ID_EDIT_CHAR_LEFT_EXTEND, &CTextView::MoveCharLeft},
    {0, ID_EDIT_CHAR_RIGHT_EXTEND, &CTextView::MoveCharRight},
    {ID_EDIT_WORD_LEFT, ID_EDIT_WORD_LEFT_EXTEND, &CTextView::MoveWordLeft},
    {ID_EDIT_WORD_RIGHT, ID_EDIT_WORD_RIGHT_EXTEND, &CTextView::MoveWordRight},
    {0, ID_EDIT_LINE_UP_EXTEND, &CTextView::MoveLineUp},
    {0, ID_EDIT_LINE_DOWN_EXTEND, &CTextView::MoveLineDown},
    {ID_EDIT_PAGE_UP, ID_EDIT_PAGE_UP_EXTEND, &CTextView::MovePageUp},
    {ID_EDIT_PAGE_DOWN, ID_EDIT_PAGE_DOWN_EXTEND, &CTextView::MovePageDown},
    {ID_EDIT_LINE_END, ID_EDIT_LINE_END_EXTEND, &CTextView::MoveLineEnd},
    {ID_EDIT_HOME, ID_EDIT_HOME_EXTEND, &CTextView::MoveHome},
    {ID_EDIT_TEXT_BEGIN, ID_EDIT_TEXT_BEGIN_EXTEND, &CTextView::MoveTextBegin},
    {ID_EDIT_TEXT_END, ID_EDIT_TEXT_END_EXTEND, &CTextView::MoveTextEnd},
};

const SMoveCommand* FindMoveCommand(int command) {
    for (const SMoveCommand& entry : kMoves) {
        // Command 0 is refused first, because rows without a plain command store 0 there and would
        // match it.
        if (command != 0 && (command == entry.plain || command == entry.extend)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool KTextViewCommandTarget::OnCommand(UINT id) {
    return m_view.OnCommand(static_cast<int>(id));
}

bool KTextViewCommandTarget::OnUpdateCommand(UINT id, SCommandState& state) {
    bool enabled = state.enabled;
    bool checked = state.checked;
    // Works on copies, so `state` stays untouched when the view does not know the command.
    if (!m_view.OnUpdateCommand(static_cast<int>(id), enabled, checked)) {
        return false;
    }
    state.enabled = enabled;
    state.checked = checked;
    return true;
}

bool CTextView::OnCommand(int command) {
    // The moves are looked up in the table first; which of its two ids matched decides whether the
    // selection is extended. The result true means the command belongs to the view, even if the
    // method found nothing to do.
    if (const SMoveCommand* entry = FindMoveCommand(command)) {
        (this->*entry->move)(command == entry->extend);
        return true;
    }
    switch (command) {
    case ID_EDIT_SCROLL_UP:
        ScrollLineUp();
        return true;
    case ID_EDIT_SCROLL_DOWN:
        ScrollLineDown();
        return true;
    case ID_COLUMN_MODE:
        ToggleColumnMode();
        return true;
    case ID_EDIT_COPY:
        CopyAsSource(COPY_PLAIN);
        return true;
    case ID_EDIT_SELECT_ALL:
        SelectAll();
        return true;
    case ID_SELECT_TEXT_BLOCK:
        SelectTextBlock();
        return true;
    case ID_TOGGLE_BOOKMARK:
        ToggleBookmark();
        return true;
    case ID_NEXT_BOOKMARK:
        NextBookmark();
        return true;
    case ID_PREV_BOOKMARK:
        PrevBookmark();
        return true;
    case ID_CLEAR_BOOKMARKS:
        ClearBookmarks();
        return true;
    case kCmdHideLines:
        HideUnhide(/*hide=*/true, /*from_gutter=*/false);
        return true;
    case kCmdUnhideLines:
        HideUnhide(/*hide=*/false, /*from_gutter=*/false);
        return true;
    case kCmdUnhideAll:
        UnhideAll();
        return true;
    case ID_FILE_PRINT:
    case kCmdPrintDirect:
        OnFilePrint();
        return true;
    case kCmdPrintPreview:
        OnFilePrintPreview();
        return true;
    case kCmdPageSetup:
        OnFilePageSetup();
        return true;
    default:
        return false;
    }
}

bool CTextView::OnUpdateCommand(int command, bool& enabled, bool& checked) {
    checked = false;
    if (FindMoveCommand(command) != nullptr) {
        enabled = true;
        return true;
    }
    switch (command) {
    case ID_COLUMN_MODE:
        enabled = true;
        checked = (m_view_flags & VF_COLUMN_MODE) != 0;
        return true;
    case ID_EDIT_COPY:
        enabled = HasSelection();
        return true;
    case ID_EDIT_SELECT_ALL:
    case ID_EDIT_SCROLL_UP:
    case ID_EDIT_SCROLL_DOWN:
    case ID_SELECT_TEXT_BLOCK:
    case ID_TOGGLE_BOOKMARK:
    case kCmdUnhideAll:
    case ID_FILE_PRINT:
    case kCmdPrintDirect:
    case kCmdPrintPreview:
    case kCmdPageSetup:
        enabled = true;
        return true;
    case ID_NEXT_BOOKMARK:
    case ID_PREV_BOOKMARK:
    case ID_CLEAR_BOOKMARKS:
        // Kept up to date by ToggleBookmark and ClearBookmarks, so no search through the buffer is
        // needed for each query.
        enabled = m_bookmarks_exist;
        return true;
    case kCmdHideLines:
        enabled = HasSelection() && m_sel_start.y != m_sel_end.y;
        return true;
    case kCmdUnhideLines:
        enabled = (GetLineFlags(m_caret.y) & LF_HIDDEN_HEAD) != 0;
        return true;
    default:
        return false;
    }
}

bool CTextView::HandleKeyCommand(QKeyEvent* event) {
    const int command = AcceleratorCommandFor(*event);
    if (command == 0) {
        return false;
    }
    // In a window with a command registry the key's command takes the
    // window's road: this view first, then the frame, the document and the
    // application, each asked whether the command is enabled. A view on its
    // own runs only its own commands. Either way the key is used up.
    if (KCommandRegistry* registry = KCommandRegistry::ForWidget(this); registry != nullptr && hasFocus()) {
        registry->Execute(static_cast<UINT>(command));
        return true;
    }
    bool enabled = true;
    bool checked = false;
    // A command that OnUpdateCommand does not know passes this test and is offered to OnCommand.
    if (OnUpdateCommand(command, enabled, checked) && !enabled) {
        return true;
    }
    OnCommand(command);
    return true;
}

void CTextView::keyPressEvent(QKeyEvent* event) {
    // Accelerators come first, so an arrow key combination bound to a command never reaches the
    // switch below.
    if (HandleKeyCommand(event)) {
        event->accept();
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    // Shift is left out of the test because it selects the extending form of the arrow keys.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain) {
        switch (event->key()) {
        case Qt::Key_Left:
            MoveCharLeft(shift);
            return;
        case Qt::Key_Right:
            MoveCharRight(shift);
            return;
        case Qt::Key_Up:
            MoveLineUp(shift);
            return;
        case Qt::Key_Down:
            MoveLineDown(shift);
            return;
        default:
            break;
        }
    }
    // Tab belongs to the editor: ignored here it would reach the parent,
    // which moves the focus on.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    event->ignore();
}

// Releasing Alt after an Alt-drag column block must not open the menu bar.
void CTextView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt && (m_view_flags & (VF_COLUMN_MODE | VF_COLUMN_BLOCK)) &&
        (m_view_flags & VF_COLUMN_ALT)) {
        // While the mouse still drags, the flag stays until the drag is over. VF_COLUMN_BLOCK is
        // not touched here, so the block outlives the key.
        if (!m_mouse_drag) {
            m_view_flags &= ~VF_COLUMN_ALT;
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

// ---- Mouse -------------------------------------------------------------------------------

void CTextView::SelectLines(int anchor_line, int line) {
    const int count = GetLineCount();
    if (count == 0) {
        return;
    }
    const int first = std::min(anchor_line, line);
    const int last = std::max(anchor_line, line);
    const STextPos start{0, first};
    // Ends in column 0 of the following line so that the last line is covered whole, as in
    // SelectTextBlock.
    const STextPos end = last + 1 < count ? STextPos{0, last + 1} : STextPos{GetLineEndColumn(last), last};
    if (line < anchor_line) {
        SetSelection(end, start);
    } else {
        SetSelection(start, end);
    }
}

int CTextView::FindWordStart(int line, int column) {
    const char16_t* text = GetLineText(line);
    const int length = GetLineLength(line);
    int idx = std::min(m_buffer->ColumnToChar(line, column), length);
    // On a blank the run of blanks is taken, elsewhere the run of identifier characters before the
    // column. For column 3 of `foo(` the start goes back to 0 while FindWordEnd stays at 3, so a
    // double click on the bracket selects `foo`.
    const bool blank = idx < length && IsBlank(text[idx]);
    while (idx > 0 && (blank ? IsBlank(text[idx - 1]) : IsIdentifierChar(text[idx - 1]))) {
        --idx;
    }
    return m_buffer->CharToColumn(line, idx);
}

int CTextView::FindWordEnd(int line, int column) {
    const char16_t* text = GetLineText(line);
    const int length = GetLineLength(line);
    int idx = std::min(m_buffer->ColumnToChar(line, column), length);
    const bool blank = idx < length && IsBlank(text[idx]);
    while (idx < length && (blank ? IsBlank(text[idx]) : IsIdentifierChar(text[idx]))) {
        ++idx;
    }
    return m_buffer->CharToColumn(line, idx);
}

void CTextView::WidenToWords(STextPos& start, STextPos& end) {
    const bool reversed = end.y < start.y || (end.y == start.y && end.x < start.x);
    // The references widen the upper end to the left and the lower one to the right, yet each
    // result lands in the caller's own variable. `start` therefore stays the anchor even in a
    // selection made backwards.
    STextPos& upper = reversed ? end : start;
    STextPos& lower = reversed ? start : end;
    upper.x = FindWordStart(upper.y, upper.x);
    lower.x = FindWordEnd(lower.y, lower.x);
}

bool CTextView::IsInGutterBox(QPoint point, int& line) {
    if (!(m_view_flags & VF_OUTLINING) || GetLineCount() == 0) {
        return false;
    }
    const int edge = GetMarginWidth();
    const int line_height = GetLineHeight();
    // The box reaches 4 pixels each way from a centre 9 pixels left of the margin's edge, halfway
    // down the row. With a line height of 16, y 37 lies in row 2 with its centre at 40, so it
    // hits. `line` is set only on a hit.
    const int row = point.y() / line_height;
    const int mid_y = row * line_height + line_height / 2;
    const int mid_x = edge - 9;
    if (std::abs(point.x() - mid_x) > 4 || std::abs(point.y() - mid_y) > 4) {
        return false;
    }
    // Rows below the end of the text are mapped to the last line.
    line = std::clamp(m_buffer->MoveVisibleLines(m_top_line, row), 0, GetLineCount() - 1);
    return true;
}

void CTextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const STextPos pos = PointToTextPos(event->position().toPoint());
        // A block of zero width contains no column, so a right click on its edge needs this test
        // of its own to keep the block.
        const bool on_block_edge =
            IsZeroWidthColumnBlock() && pos.x == m_sel_start.x && pos.y >= m_sel_start.y && pos.y <= m_sel_end.y;
        if (!IsInSelection(pos.x, pos.y) && !on_block_edge) {
            m_view_flags &= ~(VF_COLUMN_BLOCK | VF_COLUMN_ALT);
            CollapseSelection(pos);
        }
        return;
    }
    if (event->button() != Qt::LeftButton || GetLineCount() == 0) {
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // A click sets a new horizontal position, so the x kept for vertical moves no longer applies.
    m_remembered_x = -1;
    const QPoint point = event->position().toPoint();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = (mods & Qt::ShiftModifier) != 0;
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    const bool alt = (mods & Qt::AltModifier) != 0;
    if (point.x() < GetMarginWidth()) {
        m_view_flags &= ~(VF_COLUMN_BLOCK | VF_COLUMN_ALT);
        if (ctrl) {
            SelectAll();
            return;
        }
        int box_line = 0;
        if (IsInGutterBox(point, box_line)) {
            // HideUnhide works from the caret line, so the caret must be on the box's line before
            // the call.
            SetCaret({0, box_line}, /*notify=*/true);
            HideUnhide(!(GetLineFlags(box_line) & LF_HIDDEN_HEAD), /*from_gutter=*/true);
            return;
        }
        const int line = PointToTextPos(point).y;
        SetCaret({0, line}, /*notify=*/true);
        // With Shift the old anchor stays, and the lines from there to the clicked one are
        // selected.
        if (!shift) {
            m_keyboard_anchor = {0, line};
        }
        SelectLines(m_keyboard_anchor.y, line);
        UpdateCaret();
        m_mouse_drag = true;
        m_line_drag = true;
        m_drag_timer.start(kLineDragScrollInterval, this);
        return;
    }
    m_view_flags &= ~VF_COLUMN_ALT;
    const STextPos hit = PointToTextPos(point);
    // A press inside the selection may start a drag or be a plain click. Nothing moves yet:
    // mouseMoveEvent starts the drag once the pointer has gone far enough, and mouseReleaseEvent
    // otherwise collapses the selection.
    if (HasSelection() && !shift && IsInSelection(hit.x, hit.y)) {
        m_clicked_in_selection = true;
        m_press_point = point;
        if (IsColumnMode()) {
            m_view_flags |= VF_COLUMN_ALT;
        }
        return;
    }
    // Alt-drag makes a column block; Ctrl+Alt-drag does too, for desktops
    // whose window manager takes Alt-drag for itself.
    if (alt) {
        m_view_flags |= VF_COLUMN_BLOCK | VF_COLUMN_ALT;
    } else {
        m_view_flags &= ~(VF_COLUMN_BLOCK | VF_COLUMN_ALT);
    }
    STextPos pos = PointToTextPos(point);
    if (m_ibeam_caret) {
        // Land on the nearest character boundary.
        const int next = NextCharColumn(pos.y, pos.x);
        const int x0 = ColumnToX(pos.y, pos.x);
        const int x1 = ColumnToX(pos.y, next);
        // With boundaries at x 100 and 108, a click at 105 is 5 from the left and 3 from the
        // right, so the caret goes to the right one. The second condition keeps it from passing
        // the line end where the mode does not allow that.
        if (point.x() - x0 > x1 - point.x() &&
            (next <= GetLineEndColumn(pos.y) || IsColumnMode() || m_virtual_spaces)) {
            pos.x = next;
        }
    }
    SetCaret(pos, /*notify=*/true);
    if (!shift) {
        m_keyboard_anchor = m_caret;
    }
    // Ctrl selects whole words from the anchor to the click. It returns before m_mouse_drag is
    // set, so moving the mouse afterwards does not extend the selection.
    if (ctrl && !alt) {
        STextPos start = m_keyboard_anchor;
        STextPos end = m_caret;
        WidenToWords(start, end);
        SetSelection(start, end);
        UpdateCaret();
        return;
    }
    SetSelection(m_keyboard_anchor, m_caret);
    UpdateCaret();
    m_mouse_drag = true;
    m_drag_timer.start(kDragScrollInterval, this);
}

void CTextView::ExtendDragSelection(QPoint point) {
    if (m_line_drag) {
        if (point.x() < GetMarginWidth()) {
            const int line = PointToTextPos(point).y;
            SetCaret({0, line}, /*notify=*/true);
            SelectLines(m_keyboard_anchor.y, line);
            UpdateCaret();
            return;
        }
        // Once the pointer leaves the margin, the line drag becomes a character drag for good. The
        // anchor is still column 0 of the line where it began.
        m_line_drag = false;
        viewport()->setCursor(Qt::IBeamCursor);
    }
    STextPos pos = PointToTextPos(point);
    if (m_word_drag) {
        // The anchor is copied and widened afresh each time, never stored back. If the word covers
        // 4 to 9 and the pointer goes left of 4, the anchor end widens to 9, so the first word
        // stays selected in both directions.
        STextPos start = m_keyboard_anchor;
        STextPos end = pos;
        WidenToWords(start, end);
        SetCaret(end, /*notify=*/true);
        SetSelection(start, end);
        UpdateCaret();
        return;
    }
    SetCaret(pos, /*notify=*/true);
    SetSelection(m_keyboard_anchor, m_caret);
    UpdateCaret();
}

void CTextView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        // A move without the left button also ends a drag whose release never arrived here.
        EndMouseDrag();
        m_clicked_in_selection = false;
        if (point.x() < GetMarginWidth()) {
            viewport()->setCursor(Qt::ArrowCursor);
        } else {
            const STextPos pos = PointToTextPos(point);
            viewport()->setCursor(IsInSelection(pos.x, pos.y) ? Qt::ArrowCursor : Qt::IBeamCursor);
        }
        return;
    }
    if (m_clicked_in_selection) {
        if ((point - m_press_point).manhattanLength() >= QApplication::startDragDistance()) {
            // Cleared before StartDrag, since the drag takes over the mouse and the button's
            // release does not come back to this view as a normal one.
            m_clicked_in_selection = false;
            StartDrag();
        }
        return;
    }
    if (m_mouse_drag) {
        ExtendDragSelection(point);
    }
}

void CTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Takes in the release point, and has to run before EndMouseDrag clears m_line_drag.
    if (m_line_drag && GetLineCount() > 0) {
        SelectLines(m_keyboard_anchor.y, PointToTextPos(point).y);
    }
    EndMouseDrag();
    // The press in the selection never became a drag, so it counts as a click and the caret goes
    // there.
    if (m_clicked_in_selection) {
        m_clicked_in_selection = false;
        const STextPos pos = PointToTextPos(point);
        m_view_flags &= ~VF_COLUMN_ALT;
        CollapseSelection(pos);
    }
}

void CTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || GetLineCount() == 0 || m_mouse_drag ||
        event->position().x() < GetMarginWidth()) {
        mousePressEvent(event);
        return;
    }
    const STextPos pos = PointToTextPos(event->position().toPoint());
    SetCaret(pos, /*notify=*/true);
    m_keyboard_anchor = pos;
    STextPos start = pos;
    STextPos end = pos;
    WidenToWords(start, end);
    // The anchor moves from the clicked column to the start of the word, from where the word drag
    // and later Shift moves continue.
    m_keyboard_anchor = start;
    SetCaret(end, /*notify=*/true);
    SetSelection(start, end);
    UpdateCaret();
    m_word_drag = true;
    m_mouse_drag = true;
    m_drag_timer.start(kDragScrollInterval, this);
}

void CTextView::EndMouseDrag() {
    m_mouse_drag = false;
    m_line_drag = false;
    m_word_drag = false;
    m_drag_timer.stop();
}

void CTextView::wheelEvent(QWheelEvent* event) {
    if (!m_buffer) {
        return;
    }
    const QPoint delta = event->angleDelta();
    if (delta.y() != 0) {
        // Parts of a line are carried over, so devices that send small steps scroll as well. A
        // common wheel notch of 120 gives 3 lines; three steps of 15 add up to 45, which gives 1
        // line and leaves 5.
        m_wheel_remainder += delta.y();
        const int lines = m_wheel_remainder / kWheelDeltaPerLine;
        m_wheel_remainder -= lines * kWheelDeltaPerLine;
        if (lines != 0) {
            const int rows = GetScreenRows();
            int top = std::max(0, m_buffer->MoveVisibleLines(m_top_line, -lines));
            const int last_full = std::max(0, GetLineCount() + 1 - rows);
            top = std::min(top, std::max(m_top_line, last_full));
            SetTopLine(top);
        }
    }
    if (delta.x() != 0) {
        SetLeftColumn(m_left_column - delta.x() / kWheelDeltaPerLine);
    }
    event->accept();
}

void CTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_blink_timer.timerId()) {
        m_caret_blink_on = !m_caret_blink_on;
        // The caret's rectangle is widened by a pixel on each side, so that its edges are
        // repainted too.
        viewport()->update(GetCaretRect().adjusted(-1, -1, 1, 1));
        return;
    }
    if (event->timerId() != m_drag_timer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Scrolls while the pointer is dragged outside the text.
    const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
    const int line_height = GetLineHeight();
    bool scrolled = false;
    if (point.y() < 0) {
        // One line for each tick, or three once the pointer is more than a line height away from
        // the view. The lower edge works the same way.
        const int lines = point.y() < -line_height ? kFastScrollLines : 1;
        if (m_top_line > 0) {
            SetTopLine(std::max(0, m_buffer->MoveVisibleLines(m_top_line, -lines)));
            scrolled = true;
        }
    } else if (point.y() >= viewport()->height()) {
        const int lines = point.y() >= viewport()->height() + line_height ? kFastScrollLines : 1;
        const int before = m_top_line;
        // Scrolls down only while there is a visible line below the screen.
        if (m_buffer->MoveVisibleLines(m_top_line, GetScreenRows()) < GetLineCount()) {
            SetTopLine(m_buffer->MoveVisibleLines(m_top_line, lines));
        }
        scrolled = before != m_top_line;
    }
    // During a line drag the pointer belongs in the margin, so it does not scroll to the left
    // there.
    if (point.x() < GetMarginWidth() && !m_line_drag && m_left_column > 0) {
        SetLeftColumn(m_left_column - 1);
        scrolled = true;
    } else if (point.x() >= viewport()->width() && m_buffer && m_left_column < m_buffer->GetWidestLine() - 1) {
        SetLeftColumn(m_left_column + 1);
        scrolled = true;
    }
    // The text has moved under a still pointer, so the selection is extended to what now lies
    // beneath it.
    if (scrolled && m_mouse_drag) {
        ExtendDragSelection(point);
    }
}

// ---- Drag and drop -----------------------------------------------------------------------

QMimeData* CTextView::CopySelectionToGlobal() {
    if (!HasSelection()) {
        return nullptr;
    }
    CString text;
    GetSelectedText(text);
    // The source range is noted apart from the selection, which can change while the drag runs.
    m_drag_source_start = m_sel_start;
    m_drag_source_end = m_sel_end;
    SClipboardContent content;
    content.text = ToQString(text);
    content.column_select = IsColumnMode();
    return MakeMimeData(content);
}

void CTextView::StartDrag() {
    QMimeData* data = CopySelectionToGlobal();
    if (!data) {
        return;
    }
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data, so it is not deleted here.
    drag->setMimeData(data);
    m_drag_running = true;
    // Blocks until the drop or its cancelling, so m_drag_running is set for just that time.
    // IgnoreAction means that nothing was dropped, and OnDragComplete is then not called.
    const Qt::DropAction result = drag->exec(GetDragEffects(), Qt::CopyAction);
    m_drag_running = false;
    if (result != Qt::IgnoreAction) {
        OnDragComplete(result);
    }
}

// ---- Clipboard ---------------------------------------------------------------------------

bool CTextView::PutToClipboard(const CString& text) {
    // An empty text leaves the clipboard as it is.
    if (text.IsEmpty()) {
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SClipboardContent content;
    content.text = ToQString(text);
    content.column_select = IsColumnMode();
    const bool done = SetClipboardContent(content);
    QApplication::restoreOverrideCursor();
    return done;
}

bool CTextView::GetClipboardText(CString& out, bool prefer_data) {
    const SClipboardContent content = GetClipboardContent();
    if (prefer_data && !content.data_fmt.isEmpty()) {
        out = FromQString(QString::fromUtf8(content.data_fmt));
    } else {
        out = FromQString(content.text);
    }
    // Reading has a side effect: content marked as a column block also turns on the block flag of
    // this view.
    if (content.column_select) {
        m_view_flags |= VF_COLUMN_BLOCK;
    }
    return !out.IsEmpty();
}

// C# gets a verbatim string, in which a quote is written twice: a backslash
// there would end the string early.
CString CTextView::FormatAsSource(const CString& text, int kind) {
    CString out = text;
    if (kind == COPY_PLAIN) {
        return out;
    }
    out.Trim();
    // Quotes in the text are escaped before the literal's own quotes are added, or those would be
    // escaped too.
    if (kind == COPY_CSHARP) {
        out.Replace(u"\"", u"\"\"");
    } else {
        out.Replace(u"\"", u"\\\"");
    }
    if (kind == COPY_CPP) {
        // Each line becomes a literal of its own, which the compiler joins: `a` and `b` on two
        // lines give `_T("a")`, a break, and `_T("b")`.
        out.Replace(u"\r\n", u"\")\r\n\t_T(\"");
        return CString(u"static const TCHAR szSQL[] = _T(\"") + out + u"\");";
    }
    out.Replace(u"\r\n", u"\" +\r\n\t\"");
    out += u"\";";
    if (kind == COPY_CSHARP) {
        return CString(u"const string szSQL = @\"") + out;
    }
    return CString(u"String szSQL = \"") + out;
}

void CTextView::CopyAsSource(int kind) {
    if (!HasSelection()) {
        return;
    }
    CString text;
    // FormatAsSource looks for this exact line break, so the text is fetched with it and changed
    // to the clipboard's break only after formatting.
    GetSelectedText(text, u"\r\n");
    CString formatted = FormatAsSource(text, kind);
    formatted.Replace(u"\r\n", kClipboardLineBreak);
    PutToClipboard(formatted);
}

// ---- Searching ---------------------------------------------------------------------------

int CTextView::FindInLine(const char16_t* text, int text_length, int from, const CString& pattern, unsigned flags,
                          int& match_length) {
    const bool match_case = (flags & kFindMatchCase) != 0;
    int start = from;
    while (start <= text_length) {
        const char16_t* hit = nullptr;
        int length = pattern.GetLength();
        // A wildcard match can differ in length from its pattern, so the search reports the
        // length; a plain match is as long as the pattern. Neither call gets text_length, so the
        // line's text must be terminated.
        if (flags & kFindWildcards) {
            hit = WildcardSearch(pattern, text + start, match_case, &length);
        } else {
            hit = ::FindText(text + start, pattern, match_case);
        }
        if (!hit) {
            return -1;
        }
        const int offset = static_cast<int>(hit - text);
        if (flags & kFindWholeWord) {
            const bool before = offset > from && IsIdentifierChar(text[offset - 1]);
            const bool after = offset + length < text_length && IsIdentifierChar(text[offset + length]);
            if (before || after) {
                // A hit inside a longer word is passed over by one character and the search goes
                // on. For the whole word `id` in `idx id`, the hit at 0 fails because of the `x`
                // and the one at 4 is returned.
                start = offset + 1;
                continue;
            }
        }
        match_length = length;
        return offset;
    }
    return -1;
}

int CTextView::FindText(const CString& text, STextPos start, STextPos range_start, STextPos range_end, unsigned flags,
                        STextPos& found) {
    // The result is the length of the match, with 0 for none. `found` is written only when there
    // is a match.
    if (text.IsEmpty() || range_start == range_end || !m_buffer || GetLineCount() == 0) {
        return 0;
    }
    if (flags & kFindFromCaret) {
        start = m_caret;
    }
    // A start before the range is moved up to the range's beginning.
    if (start.y < range_start.y || (start.y == range_start.y && start.x < range_start.x)) {
        start = range_start;
    }
    const int last_line = std::min(range_end.y, GetLineCount() - 1);
    auto char_of = [&](STextPos pos) { return std::min(m_buffer->ColumnToChar(pos.y, pos.x), GetLineLength(pos.y)); };
    auto report = [&](int line, int offset, int length) {
        found = {m_buffer->CharToColumn(line, offset), line};
        if (flags & kFindSelectMatch) {
            SelectFoundText(length, offset, line);
        }
        return length;
    };
    if (!(flags & kFindUp)) {
        // The first pass runs from the start position to the end of the range. With kFindWrap a
        // second one begins at the top of the range, which finds matches that lie before the start
        // position.
        for (int pass = 0; pass < 2; ++pass) {
            const STextPos from = pass == 0 ? start : range_start;
            for (int line = from.y; line <= last_line; ++line) {
                int length = 0;
                const int offset = FindInLine(GetLineText(line), GetLineLength(line),
                                              line == from.y ? char_of(from) : 0, text, flags, length);
                if (offset < 0) {
                    continue;
                }
                // A hit at or behind the range's end lies outside, and no later line can hold a
                // valid one, so the pass ends.
                if (line == range_end.y && offset >= char_of(range_end)) {
                    break;
                }
                return report(line, offset, length);
            }
            if (!(flags & kFindWrap)) {
                break;
            }
        }
        return 0;
    }
    // Upwards: the last match on each line that ends before the bound.
    for (int pass = 0; pass < 2; ++pass) {
        const int from_line = pass == 0 ? start.y : last_line;
        for (int line = from_line; line >= range_start.y; --line) {
            // Only on the start line of the first pass is the search bounded by the start
            // position; other lines are searched to their end.
            const int bound = (pass == 0 && line == start.y) ? char_of(start) : GetLineLength(line);
            int best = -1;
            int best_length = 0;
            int search = 0;
            for (;;) {
                int length = 0;
                const int offset = FindInLine(GetLineText(line), GetLineLength(line), search, text, flags, length);
                // On the start line a match ending exactly at the start does not count, so
                // repeated searches move on. With `ab ab ab` and the start at 8, the match at 6
                // ends at 8 and is refused, and the one at 3 is reported.
                if (offset < 0 || offset + length > bound ||
                    (offset + length == bound && bound == char_of(start) && pass == 0 && line == start.y)) {
                    break;
                }
                best = offset;
                best_length = length;
                // Advancing by one character instead of by the match length also finds overlapping
                // matches, so the last one is not missed.
                search = offset + 1;
            }
            if (best >= 0) {
                return report(line, best, best_length);
            }
        }
        if (!(flags & kFindWrap)) {
            break;
        }
    }
    return 0;
}

void CTextView::SelectFoundText(int length, int character, int line) {
    const int start_column = m_buffer->CharToColumn(line, character);
    const int end_column = m_buffer->CharToColumn(line, character + length);
    EnsureVisible(start_column, line);
    SetSelection({start_column, line}, {end_column, line});
    // The anchor goes to the start of the match, so Shift moves extend the found text from there.
    m_keyboard_anchor = {start_column, line};
    MoveCaretTo({end_column, line});
    // Repeated because moving the caret to the end of a long match may scroll its beginning out of
    // view.
    EnsureVisible(start_column, line);
}

// ---- Status panes ------------------------------------------------------------------------

CString CTextView::GetPositionText() const {
    CString out;
    // Lines and columns count from 0 inside and are shown from 1. The column is the caret's x, not
    // its character index.
    out.Format(u"Ln: %d  Col: %d", m_caret.y + 1, m_caret.x + 1);
    return out;
}

bool CTextView::GetPaneText(int pane, CString& text) {
    switch (pane) {
    case kPanePosition:
        text = GetPositionText();
        return true;
    case kPaneColumnBlock:
        text = GetColumnBlockText();
        return true;
    default:
        return false;
    }
}

CString CTextView::GetColumnBlockText() {
    CString out;
    if (IsColumnMode()) {
        if (!HasSelection()) {
            return CString(u"[ ]");
        }
        const int rows = m_sel_end.y - m_sel_start.y + 1;
        // The end may lie left of the start, hence the absolute value, and a block of zero width
        // is shown as 1. Start {8, 2} and end {3, 5} give `[4x5]`.
        const int columns = std::max(1, std::abs(m_sel_end.x - m_sel_start.x));
        out.Format(u"[%dx%d]", rows, columns);
        return out;
    }
    if (HasSelection()) {
        // Counts each line the selection reaches, including one entered only at column 0: {0, 4}
        // to {0, 7} shows 4.
        out.Format(u"%d", m_sel_end.y - m_sel_start.y + 1);
    }
    return out;
}
