#pragma once
// CTextEditView: the text view made an editor. Typed characters, Enter with
// auto-indent, Tab and Shift+Tab, Backspace and Delete, the Edit menu's
// commands, undo and redo, drag and drop of text, and ISearchable, through
// which the find and replace dialogs search the script. Every change goes
// through the buffer with undo records; a command that makes several changes
// is one undo group (KUndoGroupGuard), so one Undo reverses the whole command.
//
// Characters made of two UTF-16 units (a surrogate pair) are deleted whole by
// Backspace and Delete. Backspace at column 0 of the line after a hidden
// block shows the block instead of deleting it unseen.

#include <QPoint>

#include "editor/gui/text_view.h"
#include "foundation/gui/intelli_popups.h"
#include "foundation/searchable.h"
#include "platform/core/c_string.h"
#include "resources/resource_ids.h"

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

// Flags of InsertText, InsertTextAt and ReplaceRange.
inline constexpr DWORD INS_CHAR_POSITIONS_ARE_COLUMNS = 0x1000; // ReplaceRange: start and end are display columns
inline constexpr DWORD INS_CARET_AFTER = 0x2000;                // the caret goes after the inserted text
inline constexpr DWORD INS_INDENT_LINES = 0x4000;               // inserted lines indented like the insertion line
inline constexpr DWORD INS_SELECT_CARET_MARK = 0x8000;          // select the first '^' of the inserted lines
inline constexpr DWORD INS_AT_END = 0x20000;                    // insert at the end of the text
inline constexpr DWORD INS_EXPAND_TABS = 0x200000;              // tabs to blanks unless the buffer keeps tabs
inline constexpr DWORD INS_FORCE_EXPAND_TABS = 0x400000;        // tabs to blanks always
inline constexpr DWORD INS_NO_UNDO = 0x800000;                  // inserted without an undo record

// What a find request carries between the view and the find dialogs: the
// find flags and the text (OnFindRequest: kind 0 Find, 1 Find Next asks for
// the shared text and flags, 2 Replace).
struct SFindRequest {
    unsigned flags = 0;
    CString text;
};

// ClearWindow asks before clearing a text this long, which cannot be undone.
inline constexpr int kClearWindowUndoLineLimit = 10001;

class CTextEditView : public CTextView, public ISearchable, public IIntelliListOwner {
    Q_OBJECT

public:
    explicit CTextEditView(QWidget* parent = nullptr);
    ~CTextEditView() override;

    // ---- CTextView --------------------------------------------------------------------------
    Qt::DropActions GetDragEffects() override;
    bool IsEditable() const override;
    bool OnCommand(int command) override;
    bool OnUpdateCommand(int command, bool& enabled, bool& checked) override;
    void OnImeCommit(const QString& text) override;
    // The text view's caret work, then the popups follow the caret.
    void OnCaretMoved() override;

    // ---- ISearchable ------------------------------------------------------------------------
    // Searches the selection with kFindInSelection, else the whole text;
    // with kFindReplaceAll replaces every match and answers the count.
    int Find(const CString& text, const CString& replacement, POINT& start, unsigned flags, POINT& hit) override;
    using CTextView::GetLineText;
    CString GetLineText(int line, int column) override;
    void SetFocus() override;
    // Replaces the selection by the text (InsertSearchText).
    bool InsertText(const CString& text) override;
    CString GetFileName() override;

    // ---- Editing primitives (nothing on a view that is not editable) ----------------------
    // Deletes between two display positions (the block's columns on each of
    // its lines in column mode); false when a line lies beyond the text.
    bool DeleteRange(STextPos start, STextPos end);
    // Inserts at a display column; see the INS_* flags. In column mode the
    // text's lines go to successive lines at the column, repeated down to
    // end_line when it is not -1. False for an empty text.
    bool InsertTextAt(int line, int column, int end_line, const CString& text, STextPos& end, bool column_mode,
                      DWORD flags);
    // Replaces start..end (character positions, or display columns with
    // INS_CHAR_POSITIONS_ARE_COLUMNS) by the text, as one undo group.
    void ReplaceRange(const CString& text, DWORD flags, STextPos* end_out, STextPos start, STextPos end);
    // Inserts at the caret (or at the end with INS_AT_END) as one undo group.
    bool InsertText(const CString& text, DWORD flags);
    bool InsertSearchText(const CString& text);
    bool DeleteSelection(bool move_caret);
    // Replaces every match inside the range (display positions); the count.
    int ReplaceAll(const CString& text, const CString& replacement, STextPos range_start, STextPos range_end,
                   unsigned flags);
    void ChangeCase(STextPos start, STextPos end, bool upper, bool in_place);

    // ---- Commands ---------------------------------------------------------------------------
    // A typed character; Enter comes as '\r' or '\n'.
    void OnChar(char16_t ch);
    void OnBackspace();
    void OnDelete();
    void OnTab();
    void OnBackTab();
    void DeleteWord(bool backwards);
    void DeleteCurrentLine();
    void ClearWindow();
    void Untabify();
    void TrimTrailingSpaces();
    // kind: 0 Paste, 1 PasteGridAlt, 2 PasteAsColumnBlock, 3 PasteAsColumnBlockFill.
    void PasteText(const CString& text, int kind);
    void OnPaste(int kind);
    void OnCut();
    void OnUndo();
    void OnRedo();
    // One step of the undo list (of the redo list): the text it restores is
    // selected, or the caret goes where the step left it.
    void StepUndo(bool redo);
    void MoveCaretLine(bool up);
    void CommentOut();
    void RemoveComments();
    void ChangeSelectionCase(bool upper);
    void HideSelectedLines();
    // The Find dialog, offered the single-line selection or the word at the
    // caret.
    void OpenFindDialog();
    // The next (or previous) match of the text last searched for; the Find
    // dialog when there is none.
    void FindNextPrev(bool previous);
    // Inserts the text at column 0 of every selected line (CommentOut and a
    // multi-line Tab) or, for Tab without a multi-line selection, at the caret.
    void InsertAtLineStarts(const CString& text);
    // Drops text at a viewport point: a move from this view deletes the
    // dragged range first; the inserted text ends up selected.
    void DropText(const CString& text, QPoint point, Qt::DropAction effect, bool column_block);

    bool IsOverwrite() const {
        return m_overwrite;
    }
    void SetOverwrite(bool on);
    bool IsAutoIndent() const {
        return m_auto_indent;
    }
    void SetAutoIndent(bool on) {
        m_auto_indent = on;
    }

    // Status panes: "OVR" or "INS" (ID_INDICATOR_OVERWRITE), "R/O" or "R/W"
    // (ID_EDIT_READ_ONLY), "UNIX" or "PC" (ID_INDICATOR_LINE_ENDING); empty
    // for any other pane.
    CString GetStatusPaneText(int pane) const;
    // The text view's panes and those three.
    bool GetPaneText(int pane, CString& text) override;
    // The caret stands in a comment or a string; the script view asks its
    // colouring. False here.
    virtual bool IsCaretInCommentOrString();

    // The line comment CommentOut inserts; the script view asks its dialect.
    virtual CString GetLineComment();
    // IntelliSense hooks around typing: before insertion (true when the key
    // was consumed by a completion) and after it. Nothing here.
    virtual bool OnIntelliKeyBefore(char16_t ch);
    virtual void OnIntelliAfterInsert(char16_t ch);

    // ---- IntelliSense (intelli_typing.cpp) ----------------------------------------------------
    // The typing code around a typed character: before its insertion (true:
    // insert nothing) and after it (Backspace and Delete come as 8). Opens,
    // narrows, accepts and hides the completion list and the parameter tip.
    bool HandleIntelliSenseChar(char16_t ch, bool before_insert);
    // Ctrl+Space, and the List Tables (F7), List Procedures (F8) and List
    // Functions (F9) commands.
    void OnCompleteWord();
    void OnListTables();
    void OnListProcs();
    void OnListSystemFuncs();
    // A double click in the completion list inserts the item.
    void OnIntelliListDblClk() override;
    // Both popups' anchors just below the caret.
    void PlaceIntelliPopups();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The caret moved: the tip follows the argument the caret is in, and
    // the popups hide when the caret leaves their place.
    void UpdateIntelliPopups();
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Line comment handling shared by the two comment commands: the selected
    // lines, a last line reached only at column 0 left out.
    void GetSelectedLineRange(int& first, int& last) const;
    void ClearCaretErrorMark();
    // While text is dragged over the view: scrolls when the point is near an
    // edge and moves the drop caret to the point.
    void TrackDrop(QPoint point);

    bool m_drop_caret_shown = false;
    STextPos m_drop_position;
    bool m_auto_indent = true;
    bool m_overwrite = false;
    bool m_drop_inside = false;
    CString m_work_text;

private:
    // The selection of the completion list replaces the typed text.
    void AcceptCompletion();
    // The List commands: the word fills the list (mode 3).
    void ListCommand(const char16_t* word);
    // The identifier (with dots and quotes) that ends at the character
    // index; its start character index.
    int IdentifierStartBefore(int line, int char_end, bool dots) const;
    // The identifier that starts at the list's anchor.
    CString IdentifierAtAnchor() const;
};
