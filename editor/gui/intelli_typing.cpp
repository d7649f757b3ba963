// The edit view's IntelliSense typing: what a typed character, Ctrl+Space and
// the List commands do to the completion list and the parameter tip. The
// popups never take the focus: the view forwards its keys to the list
// (keyPressEvent) and keeps the caret.

#include <QKeyEvent>

#include "editor/gui/text_edit_view.h"
#include "editor/syntax_handler.h"
#include "platform/core/text_case.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/key_map.h"

namespace {

// Completion modes of FillCompletionList.
constexpr int kModeTyping = 1;
constexpr int kModeCompleteWord = 2;
constexpr int kModeListCommand = 3;
// Item data the typing code reads: a keyword, the two routine kinds, a
// substitution variable; and the image of a speed-typing entry.
constexpr IntelliData kDataKeyword = 7;
constexpr IntelliData kDataProcedure = 13;
constexpr IntelliData kDataFunction = 14;
constexpr IntelliData kDataVariable = 26;
constexpr int kImageSpeedTyping = 41;
// ReplaceRange flags of the insertions.
constexpr DWORD kInsertPlain = INS_CHAR_POSITIONS_ARE_COLUMNS | INS_CARET_AFTER;
constexpr DWORD kInsertTemplate = kInsertPlain | INS_INDENT_LINES | INS_SELECT_CARET_MARK;
constexpr char16_t kBackspace = 8;

bool IsQuoteChar(char16_t ch) {
    // Both brackets count, so a backward scan takes a name such as [a].[b] whole when dots are
    // allowed.
    return ch == u'"' || ch == u'[' || ch == u']' || ch == u'`';
}

bool IsBlankChar(char16_t ch) {
    return ch == u' ' || ch == u'\t';
}

// A word shorter than this never opens the list by itself.
constexpr int kAutoCompleteMinWord = 2;

// Enter after a word the user typed whole ends the line: a list that opened
// by itself takes Enter only for a word it completes, one long enough to
// have opened such a list and not itself one of the list's items.
bool IsTypedWhole(const CIntelliList& list, const CString& typed) {
    // With "FROM" in the list, a typed "from" is whole and Enter breaks the line, while "fro" is
    // not and Enter goes to the list. The comparison ignores case.
    if (typed.GetLength() < kAutoCompleteMinWord) {
        return true;
    }
    const CListCtrlI* rows = list.GetListCtrl();
    for (int row = 0; rows != nullptr && row < rows->GetRowCount(); ++row) {
        if (rows->GetRow(row).text.CompareNoCase(typed) == 0) {
            return true;
        }
    }
    return false;
}

// Characters after which a word ends and may be capitalised or expanded.
bool EndsWord(char16_t ch) {
    // Tab is missing here because the caller turns it into a blank first. A dot does not end a
    // word either, so a qualified name is looked up as one.
    return ch == u' ' || ch == u';' || ch == u',' || ch == u'*' || ch == u'(' || ch == u')' || ch == u'[' ||
           ch == u'\r' || ch == u'\n';
}

// The item's text written in the case the user typed: the typed characters
// replace the item's first ones, and the rest follows the case of the last
// typed character.
CString AdaptCase(const CString& item, const CString& typed) {
    // A single typed character, or more characters than the item has, leaves the item's own case
    // alone.
    if (typed.GetLength() < 2 || typed.GetLength() > item.GetLength()) {
        return item;
    }
    // The last typed character is left out of the kept part, because the rest is recased from that
    // place on. For "select", a typed "Se" keeps "S" and gives "Select"; "SE" gives "SELECT".
    const int kept = typed.GetLength() - 1;
    CString rest = item.Mid(kept);
    if (IsUpperChar(typed[kept])) {
        rest.MakeUpper();
    } else {
        rest.MakeLower();
    }
    return typed.Left(kept) + rest;
}

} // namespace

bool CTextEditView::OnIntelliKeyBefore(char16_t ch) {
    return HandleIntelliSenseChar(ch, /*before_insert=*/true);
}

void CTextEditView::OnIntelliAfterInsert(char16_t ch) {
    // The result is dropped, since the character is already in the text and cannot be held back
    // any more.
    HandleIntelliSenseChar(ch, /*before_insert=*/false);
}

// Scans left from char_end and returns the index of the first character of the name, or char_end
// itself when no name ends there; callers test for that equality. With dots, the scan from the end
// of "i.cu" returns the start of "i", without them the start of "cu".
int CTextEditView::IdentifierStartBefore(int line, int char_end, bool dots) const {
    const char16_t* text = m_buffer->GetLineText(line);
    int start = char_end;
    while (start > 0) {
        const char16_t ch = text[start - 1];
        if (!IsIdentifierChar(ch) && !IsQuoteChar(ch) && !(dots && ch == u'.')) {
            break;
        }
        --start;
    }
    return start;
}

// Reads the buffer from the list's anchor to the end of the identifier, whatever the caret's
// place. The anchor is kept as a column, so it is converted to a character index first. Quotes and
// dots end the scan, and an anchor line that no longer exists gives an empty string.
CString CTextEditView::IdentifierAtAnchor() const {
    const CIntelliList& list = theEditorIntelliList;
    const int line = list.anchor.y;
    if (line < 0 || line >= m_buffer->GetLineCount()) {
        return CString();
    }
    const char16_t* text = m_buffer->GetLineText(line);
    const int length = m_buffer->GetLineLength(line);
    const int start = m_buffer->ColumnToChar(line, list.anchor.x);
    int end = start;
    while (end < length && IsIdentifierChar(text[end])) {
        ++end;
    }
    return CString(text + start, end - start);
}

void CTextEditView::PlaceIntelliPopups() {
    QPoint list_point;
    QPoint tip_point;
    GetIntelliAnchors(list_point, tip_point);
    // A list opened while the tip shows goes below the tip, which it would
    // hide otherwise.
    if (theIntelliTip.IsVisible() && theIntelliTip.text_line == m_caret.y) {
        // Only the list's point moves down; the tip stays at its own anchor.
        list_point.ry() += theIntelliTip.GetWindow()->height();
    }
    theEditorIntelliList.SetAnchor(viewport(), list_point);
    theIntelliTip.SetAnchor(viewport(), tip_point);
}

// Runs twice for a typed character. Before the insertion it may take the selected item, capitalise
// the finished word or expand a shortcut, and a true result means the key has been used up. After
// the insertion it reads the line with the character in it and opens, narrows or hides the popups.
bool CTextEditView::HandleIntelliSenseChar(char16_t ch, bool before_insert) {
    CIntelliList& list = theEditorIntelliList;
    if (m_buffer == nullptr || list.GetWindow() == nullptr || m_caret.y >= GetLineCount()) {
        return false;
    }
    ISyntaxHandler* handler = m_buffer->GetSyntaxHandler();
    if (handler == nullptr || IsCaretInCommentOrString()) {
        return false;
    }
    const bool tab = ch == u'\t';
    const bool enter = ch == u'\r' || ch == u'\n';
    // Tab counts as a blank wherever words are split, but the handler's trigger test below still
    // gets the real character. Both line end characters are passed to it as a carriage return.
    const char16_t c = tab ? u' ' : ch;
    const int line = m_caret.y;

    if (before_insert) {
        bool accepted = false;
        if (list.IsVisible()) {
            if (!IsIdentifierChar(c)) {
                // A list that opened by itself is taken only by Tab and
                // Enter: the blank, dot, comma or bracket the user types
                // after a word of their own closes it and stays what it is.
                const bool accept_key = list.requested || tab || enter;
                // This has to be worked out while the list is still open, as it reads the list's
                // anchor and rows.
                const bool ends_line = enter && !list.requested && IsTypedWhole(list, IdentifierAtAnchor());
                if (accept_key && !ends_line && handler->IsCompletionTrigger(enter ? u'\r' : ch) &&
                    list.HasSelection()) {
                    AcceptCompletion();
                    // Only Tab is reported as used up here. A blank or bracket that took an item
                    // goes on to the word checks below and is still typed after the inserted text.
                    accepted = tab;
                }
                list.Hide();
                if (enter && !ends_line) {
                    // Enter that could take the list never breaks the line.
                    return true;
                }
            } else {
                // The buffer does not hold the character yet, so it is added by hand: with "na"
                // after the anchor and "m" typed, the list is searched for "nam".
                CString typed = IdentifierAtAnchor();
                typed += c;
                list.SelectByPrefix(typed, /*show_five=*/true);
            }
        }
        if (!EndsWord(c)) {
            return accepted;
        }
        const char16_t* text = m_buffer->GetLineText(line);
        // The caret is read again here because accepting an item above may have moved it.
        const int caret_char = m_buffer->ColumnToChar(line, m_caret.x);
        const int start = IdentifierStartBefore(line, caret_char, /*dots=*/true);
        if (start >= caret_char) {
            return accepted;
        }
        // The word is copied before its case may change, so the shortcut lookup below sees it as
        // the user typed it.
        const CString word(text + start, caret_char - start);
        const STextPos word_start{m_buffer->CharToColumn(line, start), line};
        const DWORD capitalize = GetViewFlags() & (VF_CAPITALIZE_KEYWORDS | VF_CAPITALIZE_PROCEDURES);
        if (capitalize != 0 && handler->IsCapitalizedWord(word.GetString(), capitalize)) {
            ChangeCase(word_start, m_caret, /*upper=*/true, /*in_place=*/true);
        }
        CString expansion;
        // The expansion replaces the word from its start to the caret before the ending character
        // goes in.
        if (handler->IsCompletionTrigger(enter ? u'\r' : ch) && handler->FindSpeedTyping(word, expansion)) {
            ReplaceRange(expansion, kInsertTemplate, nullptr, word_start, m_caret);
        }
        return accepted;
    }

    const char16_t* text = m_buffer->GetLineText(line);
    const int length = m_buffer->GetLineLength(line);
    const int caret_char = m_buffer->ColumnToChar(line, m_caret.x);

    // The parameter tip after '(' or a blank that follows a routine's name.
    if (c == u'(' || c == u' ') {
        // The end is moved back over the bracket and blanks to the routine's name. For "round ("
        // the caret index is 7; the bracket brings the end to 6, the blank to 5, and the word is
        // "round".
        int end = caret_char;
        if (c == u'(' && end > 0) {
            --end;
        }
        while (end > 0 && IsBlankChar(text[end - 1])) {
            --end;
        }
        const int start = IdentifierStartBefore(line, end, /*dots=*/true);
        if (start < end) {
            CString word(text + start, end - start);
            CString signature;
            if (handler->GetParameterTip(word, c, signature)) {
                theIntelliTip.SetTip(word, signature);
                theIntelliTip.SetCurrentParameter(1);
                // The line, the column of the name and the trigger are what UpdateIntelliPopups
                // uses later to find the call again and count its arguments, so they must be set
                // along with the text.
                theIntelliTip.text_line = line;
                theIntelliTip.text_position = m_buffer->CharToColumn(line, start);
                theIntelliTip.trigger = c;
                PlaceIntelliPopups();
                theIntelliTip.Show();
                return true;
            }
        }
    }
    // A speed-typing shortcut called with its arguments.
    if (c == u')') {
        // `open` becomes the index just after the nearest "(" on the left. For "ab(x)" it goes
        // from 4 to 3, the name ends at 2, and the whole "ab(x)" is handed to the handler. If it
        // gets down to 1 there is no room for a name before a bracket, and nothing is expanded.
        int open = caret_char - 1;
        while (open > 1 && text[open - 1] != u'(') {
            --open;
        }
        if (open > 1) {
            int end = open - 1;
            while (end > 0 && IsBlankChar(text[end - 1])) {
                --end;
            }
            const int start = IdentifierStartBefore(line, end, /*dots=*/false);
            CString expansion;
            if (start < end &&
                handler->ExpandSpeedTypingCall(CString(text + start, caret_char - start), c, expansion)) {
                ReplaceRange(expansion, kInsertTemplate, nullptr, {m_buffer->CharToColumn(line, start), line}, m_caret);
                return true;
            }
        }
    }
    // A dot starts a new part of the name, so the old list is closed first; that lets the branch
    // for a dot below open one for the qualifier.
    if (c == u'.') {
        list.Hide();
    }
    if (list.IsVisible()) {
        const int anchor_char = m_buffer->ColumnToChar(line, list.anchor.x);
        // The typed part is empty once Backspace has brought the caret to the anchor, and the list
        // then closes.
        const CString typed =
            caret_char > anchor_char ? CString(text + anchor_char, caret_char - anchor_char) : CString();
        if (!typed.IsEmpty() && (IsIdentifierChar(c) || c == kBackspace)) {
            list.SelectByPrefix(typed, /*show_five=*/false);
        } else {
            list.Hide();
        }
    } else if (c == u'.' || c == u' ') {
        // The dot itself is left out of the word, while a blank is removed by the loop.
        int end = c == u'.' ? caret_char - 1 : caret_char;
        while (end > 0 && IsBlankChar(text[end - 1])) {
            --end;
        }
        CString word;
        int start = end;
        if (end > 0 && text[end - 1] == u',') {
            start = end - 1;
            // After a comma the handler gets "," as the word. While the parameter tip shows, the
            // comma separates arguments, so the word stays empty and no list opens.
            if (!theIntelliTip.IsVisible()) {
                word = u",";
            }
        } else {
            start = IdentifierStartBefore(line, end, /*dots=*/true);
            word = CString(text + start, end - start);
        }
        if (!word.IsEmpty() &&
            handler->FillCompletionList({m_buffer->CharToColumn(line, start), line}, word, c, kModeTyping, list) > 0 &&
            list.GetItemCount() > 0) {
            // The anchor is the caret, after the dot or blank, so an accepted item is added there
            // and the word before it stays.
            list.anchor = {m_caret.x, line};
            list.trigger = c;
            list.prefix = word;
            list.requested = false;
            PlaceIntelliPopups();
            list.Popup(this);
        }
        return false;
    }

    // Auto-completion of the word being typed.
    if (!(IsIdentifierChar(c) || c == kBackspace) || theIntelliTip.IsVisible() ||
        (list.IsVisible() && list.trigger != u'a')) {
        return false;
    }
    // With identifier characters to the right, the caret is inside a word, and no list is offered.
    if (caret_char < length && IsIdentifierChar(text[caret_char])) {
        return false;
    }
    const int start = IdentifierStartBefore(line, caret_char, /*dots=*/true);
    const CString word(text + start, caret_char - start);
    if (word.GetLength() < kAutoCompleteMinWord) {
        list.Hide();
        return false;
    }
    // The word after its qualifier is what the list is narrowed to.
    const int dot = word.ReverseFind(u'.');
    // For "i.cu" the handler gets the whole word, but only "cu" narrows the list, and the anchor
    // lies two characters after the start.
    const CString tail = dot >= 0 ? word.Mid(dot + 1) : word;
    const int tail_start = dot >= 0 ? start + dot + 1 : start;
    const bool visible = list.IsVisible();
    // The model of a visible list filled for a beginning of this word holds
    // every item the word can still reach: it is narrowed, not filled again.
    const CString& filled = list.GetFillWord();
    // A list filled for "se" serves "sel" as well. After Backspace to something shorter than the
    // fill word, or for a different word, it is filled again, because the model may lack items
    // that now match.
    const bool reuse = visible && !filled.IsEmpty() && word.GetLength() >= filled.GetLength() &&
                       word.Left(filled.GetLength()).CompareNoCase(filled) == 0;
    if (!reuse) {
        const int added =
            handler->FillCompletionList({m_buffer->CharToColumn(line, start), line}, word, 0, kModeTyping, list);
        list.SetFillWord(word);
        if (added <= 0 || list.GetItemCount() == 0) {
            list.Hide();
            return false;
        }
    }
    // Backspace narrows a list that is already open but does not open one. The model filled above
    // is not reused then, since reuse needs a visible list.
    if (!visible && c == kBackspace) {
        return false;
    }
    const int rows = list.Narrow(tail);
    const CListCtrlI* ctrl = list.GetListCtrl();
    // The row is read only when exactly one is left; if it is as long as the typed part, there is
    // nothing to complete.
    if (rows == 0 || (rows == 1 && ctrl->GetRow(0).text.GetLength() == tail.GetLength())) {
        // Nothing left, or the word is complete.
        list.Hide();
        return false;
    }
    list.SelectByPrefix(tail, /*show_five=*/false);
    // Anchoring at the part after the last dot means that accepting replaces "cu" and leaves "i."
    // in place.
    list.anchor = {m_buffer->CharToColumn(line, tail_start), line};
    list.trigger = u'a';
    list.prefix = tail;
    list.requested = false;
    PlaceIntelliPopups();
    list.Popup(this);
    return false;
}

// Builds the text from the selected items, then replaces everything between the list's anchor and
// the caret with it. The list must still be filled and its anchor valid on entry; it is hidden
// here. An empty single item leaves both the text and the list alone.
void CTextEditView::AcceptCompletion() {
    CIntelliList& list = theEditorIntelliList;
    ISyntaxHandler* handler = m_buffer->GetSyntaxHandler();
    if (handler == nullptr) {
        return;
    }
    const CString typed = IdentifierAtAnchor();
    const bool after_dot = list.trigger == u'.';
    CString insert;
    DWORD flags = kInsertPlain;
    if (list.GetSelectionCount() > 1) {
        for (int index = 0; index < list.GetSelectionCount(); ++index) {
            IntelliData data = 0;
            CString text = list.GetSelectedItem(index, data);
            handler->FormatCompletionItem(text, data, after_dot);
            if (index > 0) {
                insert += u", ";
                if (after_dot) {
                    // The first item follows a qualifier already in the text, so only the later
                    // ones get it: items a and b chosen after "t." give "a, t.b".
                    insert += list.prefix;
                    insert += u'.';
                }
            }
            insert += text;
        }
    } else {
        IntelliData data = list.selected_data;
        insert = list.current_text;
        // The list's current text comes first; the selected row is asked only when that is empty,
        // and it then also supplies the item data.
        if (insert.IsEmpty() && list.GetSelectionCount() == 1) {
            insert = list.GetSelectedItem(0, data);
        }
        if (insert.IsEmpty()) {
            return;
        }
        if (list.selected_image == kImageSpeedTyping) {
            CString expansion;
            // When no expansion is found, the shortcut's own text is inserted instead.
            if (handler->FindSpeedTyping(insert, expansion)) {
                insert = expansion;
            }
            flags = kInsertTemplate;
        } else {
            handler->FormatCompletionItem(insert, data, after_dot);
            const DWORD view_flags = GetViewFlags();
            // The user's typed case is followed only for keywords and routines whose capitalising
            // option is off; other items keep the case the handler gave them.
            if ((data == kDataKeyword && !(view_flags & VF_CAPITALIZE_KEYWORDS)) ||
                ((data == kDataProcedure || data == kDataFunction) && !(view_flags & VF_CAPITALIZE_PROCEDURES))) {
                insert = AdaptCase(insert, typed);
            }
            flags = data == kDataVariable ? kInsertTemplate : kInsertPlain;
        }
    }
    // Both ends are copied before the list is hidden and the text replaced, so no change to the
    // anchor or the caret on the way can shift the range.
    const STextPos start{static_cast<int>(list.anchor.x), static_cast<int>(list.anchor.y)};
    const STextPos caret = m_caret;
    list.Hide();
    ReplaceRange(insert, flags, nullptr, start, caret);
}

void CTextEditView::OnIntelliListDblClk() {
    CIntelliList& list = theEditorIntelliList;
    ISyntaxHandler* handler = m_buffer != nullptr ? m_buffer->GetSyntaxHandler() : nullptr;
    if (handler == nullptr || list.current_text.IsEmpty() || list.anchor.y >= GetLineCount()) {
        return;
    }
    CString text = list.current_text;
    handler->FormatCompletionItem(text, list.selected_data, list.trigger == u'.');
    const int line = list.anchor.y;
    const int anchor_char = m_buffer->ColumnToChar(line, list.anchor.x);
    // The range runs to the end of the identifier at the anchor, even beyond the caret, whereas
    // AcceptCompletion stops at the caret.
    const int end_char = anchor_char + IdentifierAtAnchor().GetLength();
    const STextPos start{static_cast<int>(list.anchor.x), line};
    const STextPos end{m_buffer->CharToColumn(line, end_char), line};
    list.Hide();
    ReplaceRange(text, kInsertTemplate, nullptr, start, end);
    // The double click happened in the list, so the keyboard focus is given back to the view.
    setFocus(Qt::OtherFocusReason);
}

// Opens the list on request, in one of three ways: right after a dot for the name before it,
// inside the last part of a qualified name, or for the plain word or blank before the caret. All
// three set `requested`, which lets any trigger character take the item later, not just Tab and
// Enter. Nothing happens while a list is already open.
void CTextEditView::OnCompleteWord() {
    CIntelliList& list = theEditorIntelliList;
    if (m_buffer == nullptr || list.GetWindow() == nullptr || m_caret.y >= GetLineCount() || list.IsVisible() ||
        IsCaretInCommentOrString()) {
        return;
    }
    ISyntaxHandler* handler = m_buffer->GetSyntaxHandler();
    if (handler == nullptr) {
        return;
    }
    const int line = m_caret.y;
    const char16_t* text = m_buffer->GetLineText(line);
    const int caret_char = m_buffer->ColumnToChar(line, m_caret.x);
    if (caret_char > 0 && text[caret_char - 1] == u'.') {
        const int start = IdentifierStartBefore(line, caret_char - 1, /*dots=*/true);
        const CString word(text + start, caret_char - 1 - start);
        if (word.IsEmpty() || handler->FillCompletionList({m_buffer->CharToColumn(line, start), line}, word, u'.',
                                                          kModeCompleteWord, list) <= 0) {
            return;
        }
        // Nothing has been typed after the dot yet, so the list is anchored at the caret and no
        // first match is chosen.
        list.anchor = {m_caret.x, line};
        list.trigger = u'.';
        list.prefix = word;
        list.requested = true;
        PlaceIntelliPopups();
        list.Popup(this);
        return;
    }
    int end = caret_char;
    while (end > 0 && IsBlankChar(text[end - 1])) {
        --end;
    }
    const int start = IdentifierStartBefore(line, end, /*dots=*/true);
    const CString word(text + start, end - start);
    // A blank between the name and the caret means the name is finished, so its dot is not looked
    // for. A dot at index 0 has no qualifier before it and is left to the general case below.
    const int dot = end == caret_char ? word.ReverseFind(u'.') : -1;
    if (dot > 0) {
        // Asked in the last part of a qualified name ("i.cu"): the list its
        // dot opens, with the first item that part begins chosen.
        const CString qualifier = word.Left(dot);
        const CString tail = word.Mid(dot + 1);
        if (handler->FillCompletionList({m_buffer->CharToColumn(line, start), line}, qualifier, u'.', kModeCompleteWord,
                                        list) <= 0 ||
            list.GetItemCount() == 0) {
            return;
        }
        list.anchor = {m_buffer->CharToColumn(line, caret_char - tail.GetLength()), line};
        list.trigger = u'.';
        list.prefix = qualifier;
        list.requested = true;
        list.SelectByPrefix(tail, /*show_five=*/true);
        PlaceIntelliPopups();
        list.Popup(this);
        return;
    }
    if (handler->FillCompletionList(m_caret, word, u' ', kModeCompleteWord, list) <= 0 || list.GetItemCount() == 0) {
        return;
    }
    list.trigger = u' ';
    list.prefix = word;
    list.requested = true;
    // By default the item goes in at the caret and replaces nothing, as after "from ". The block
    // below moves the anchor back when a word touches the caret.
    list.anchor = {m_caret.x, line};
    if (end == caret_char && !word.IsEmpty()) {
        // Asked in the middle of typing a word: the word is what is
        // completed, so it is replaced and its first match chosen.
        const int dot = word.ReverseFind(u'.');
        const CString tail = dot >= 0 ? word.Mid(dot + 1) : word;
        list.anchor = {m_buffer->CharToColumn(line, caret_char - tail.GetLength()), line};
        list.SelectByPrefix(tail, /*show_five=*/true);
    }
    PlaceIntelliPopups();
    list.Popup(this);
}

// Fills the list for a command word instead of for the text at the caret. The handler receives
// that word with kModeListCommand, and the list is left closed if it yields nothing.
void CTextEditView::ListCommand(const char16_t* word) {
    CIntelliList& list = theEditorIntelliList;
    if (m_buffer == nullptr || list.GetWindow() == nullptr || m_caret.y >= GetLineCount() ||
        IsCaretInCommentOrString()) {
        return;
    }
    ISyntaxHandler* handler = m_buffer->GetSyntaxHandler();
    if (handler == nullptr || handler->FillCompletionList(m_caret, CString(word), 0, kModeListCommand, list) <= 0 ||
        list.GetItemCount() == 0) {
        return;
    }
    CString at;
    const int start = m_buffer->GetWordAt(m_caret.y, m_caret.x, at);
    list.prefix = at;
    // A word at the caret is chosen in the list, and the anchor is set at its start so that the
    // item replaces it; without one the item is inserted at the caret.
    list.anchor = {at.IsEmpty() ? m_caret.x : m_buffer->CharToColumn(m_caret.y, start), m_caret.y};
    // This trigger is not 'a', so typing on does not refill the list as an automatic one; it is
    // only searched for what was typed.
    list.trigger = u'l';
    list.requested = true;
    list.SelectByPrefix(at, /*show_five=*/true);
    PlaceIntelliPopups();
    list.Popup(this);
}

void CTextEditView::OnListTables() {
    ListCommand(u"show_tables");
}

void CTextEditView::OnListProcs() {
    ListCommand(u"show_procedures");
}

void CTextEditView::OnListSystemFuncs() {
    ListCommand(u"show_functions");
}

// Works out again from the text alone which parameter the caret is in, keeping no count between
// calls. Edits, deletions and caret jumps are thus all handled alike. The list has a simpler rule:
// it closes when the caret leaves its line or goes left of its anchor.
void CTextEditView::UpdateIntelliPopups() {
    if (m_buffer == nullptr) {
        return;
    }
    CIntelliTip& tip = theIntelliTip;
    if (tip.IsVisible()) {
        const int line = tip.text_line;
        bool hide = m_caret.y != line || m_caret.x < tip.text_position || line >= GetLineCount();
        if (!hide) {
            const char16_t* text = m_buffer->GetLineText(line);
            const int length = m_buffer->GetLineLength(line);
            // The name is read again from its stored column and compared with the tip's; if it was
            // edited or moved, the tip no longer belongs to it and closes.
            const int name_start = m_buffer->ColumnToChar(line, tip.text_position);
            int name_end = name_start;
            while (name_end < length &&
                   (IsIdentifierChar(text[name_end]) || text[name_end] == u'.' || IsQuoteChar(text[name_end]))) {
                ++name_end;
            }
            const CString name(text + name_start, name_end - name_start);
            // The caret's index is limited to the line's length, so the loops below do not read
            // past the text.
            const int caret_char = std::min(length, m_buffer->ColumnToChar(line, m_caret.x));
            if (name.CompareNoCase(tip.GetName()) != 0) {
                hide = true;
            } else if (caret_char <= name_end) {
                // With the caret still in the name or right behind it, index 0 is used, as no
                // parameter has been reached.
                tip.SetCurrentParameter(0);
            } else {
                int index = 0;
                bool opened = false;
                for (int at = name_end; at < caret_char; ++at) {
                    // The first trigger character after the name opens the arguments at index 1,
                    // and each later comma adds one. In "round(a, b" the caret at the end is in
                    // parameter 2.
                    if (!opened && text[at] == tip.trigger) {
                        opened = true;
                        index = 1;
                    } else if (opened && text[at] == u',') {
                        ++index;
                    }
                }
                const int last = tip.GetPartCount() - 1;
                // With three parts the last index is 2, so a second comma hides the tip, as does a
                // caret placed before the trigger.
                if (!opened || index > last) {
                    hide = true;
                } else if (index == last && tip.trigger == u'(' && text[caret_char - 1] == u')') {
                    hide = true;
                } else if (index == last && tip.trigger == u' ' && IsBlankChar(text[caret_char - 1])) {
                    // For a call without brackets, a blank after the last argument ends it, but a
                    // blank after the comma does not. With two parameters, "p a, " keeps the tip
                    // because the scan back meets the comma, and "p a, b " hides it because it
                    // meets "b".
                    int other = caret_char - 1;
                    while (other > name_end && IsBlankChar(text[other])) {
                        --other;
                    }
                    hide = text[other] != u',';
                }
                if (!hide) {
                    tip.SetCurrentParameter(index);
                }
            }
        }
        if (hide) {
            tip.Hide();
        }
    }
    CIntelliList& list = theEditorIntelliList;
    // The list is shared, so a view closes it here only if it is the owner; another view's caret
    // must not affect it.
    if (list.IsVisible() && list.GetOwner() == this && (m_caret.y != list.anchor.y || m_caret.x < list.anchor.x)) {
        list.Hide();
    }
}

// ---- Keys and focus -------------------------------------------------------------------------

bool CTextEditView::event(QEvent* event) {
    // Qt sends this event before it matches shortcuts; accepting it makes the key arrive as an
    // ordinary key press, which the view can pass to the list.
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the open list or tip takes come to the view, not to the
        // window's shortcuts.
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool list_key = key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down ||
                              key == Qt::Key_PageUp || key == Qt::Key_PageDown;
        if ((theEditorIntelliList.IsVisible() && list_key) || (theIntelliTip.IsVisible() && key == Qt::Key_Escape)) {
            event->accept();
            return true;
        }
    }
    return CTextView::event(event);
}

void CTextEditView::focusOutEvent(QFocusEvent* event) {
    // The popups never take the focus: the view losing it closes them.
    if (theEditorIntelliList.GetOwner() == this) {
        // The owner is checked so that a view losing the focus does not close a list that another
        // view has opened. The tip is hidden without such a check.
        theEditorIntelliList.Hide();
    }
    theIntelliTip.Hide();
    CTextView::focusOutEvent(event);
}

void CTextEditView::OnCaretMoved() {
    // The base class handles the move first; the popups are then checked against the new caret, on
    // every move.
    CTextView::OnCaretMoved();
    UpdateIntelliPopups();
}
