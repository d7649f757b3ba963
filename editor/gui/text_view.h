#pragma once
// CTextView: the display half of the script editor. A painted
// QAbstractScrollArea that shows one CTextBuffer with a left margin
// (bookmarks, line numbers, outlining marks), colours supplied line by line by
// the buffer's syntax handler, a stream or column-block selection, a caret,
// scroll bars and printing. It reads the buffer and moves the caret and the
// selection; it never edits text. CTextEditView derives from it and adds
// editing; the script view supplies the buffer, the colours and the syntax
// handler by overriding the virtual operations below.
//
// Positions are STextPos {display column (tabs expanded), line}. A column
// never lands inside a surrogate pair: every caret and selection position the
// view stores is moved to the start of the character it falls in.
//
// Painting touches only the rows inside the viewport: a buffer of millions of
// lines costs nothing per line outside it (the parse cookie of the line above
// the first drawn row comes from the buffer).

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <optional>
#include <vector>

#include "editor/syntax_handler.h"
#include "editor/text_buffer.h"
#include "editor/text_view_sink.h"
#include "foundation/gui/printable.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_message_target.h"

class QMimeData;
class QPageLayout;
class QPainter;
class QPrinter;

// ---- View flags ----------------------------------------------------------------
inline constexpr DWORD VF_SHOW_BLANKS = 0x2;
inline constexpr DWORD VF_SELECTION_MARGIN = 0x4;
inline constexpr DWORD VF_LINE_NUMBERS = 0x10;
inline constexpr DWORD VF_OUTLINING = 0x200;
inline constexpr DWORD VF_CAPITALIZE_KEYWORDS = 0x400;
inline constexpr DWORD VF_CAPITALIZE_PROCEDURES = 0x800;
inline constexpr DWORD VF_COLUMN_MODE = 0x40000;  // switched on by the user
inline constexpr DWORD VF_COLUMN_BLOCK = 0x80000; // the current selection is a column block
inline constexpr DWORD VF_COLUMN_ALT = 0x100000;  // a column block being made with Alt held
inline constexpr DWORD VF_DEFAULT = VF_SELECTION_MARGIN | VF_LINE_NUMBERS | VF_OUTLINING;

// ---- Colour kinds asked through GetColor -----------------------------------------
inline constexpr int CK_BACKGROUND = 1;
inline constexpr int CK_TEXT = 2;
inline constexpr int CK_SELECTION_BACK = 3;
inline constexpr int CK_SELECTION_TEXT = 4;
inline constexpr int CK_MARGIN_FOCUSED = 5;
inline constexpr int CK_MARGIN_UNFOCUSED = 6;
inline constexpr int CK_KEYWORD = 7;
inline constexpr int CK_COMMENT = 8;
inline constexpr int CK_BACKGROUND_ALT = 20;
inline constexpr int CK_CURRENT_LINE = 25;

// ---- Commands the view handles itself (those not in resource_ids.h) ---------------
inline constexpr int kCmdHideLines = 37144;
inline constexpr int kCmdUnhideLines = 37145;
inline constexpr int kCmdUnhideAll = 37146;
inline constexpr int kPaneColumnBlock = 37143;
inline constexpr int kPanePosition = 37150;
inline constexpr int kCmdPageSetup = 57605;
inline constexpr int kCmdPrintDirect = 57608;
inline constexpr int kCmdPrintPreview = 57609;

// Kinds of CopyAsSource.
inline constexpr int COPY_PLAIN = 0;
inline constexpr int COPY_CPP = 1;
inline constexpr int COPY_CSHARP = 2;
inline constexpr int COPY_JAVA = 4;

// The drag-scroll timer's intervals: character drag and line drag.
inline constexpr int kDragScrollInterval = 100;
inline constexpr int kLineDragScrollInterval = 200;

class CTextView;

// A text view as a node of the command routing chain: menu and toolbar
// commands reach the view's OnCommand, and its OnUpdateCommand says which
// of them it runs.
class KTextViewCommandTarget final : public ICommandTarget {
public:
    explicit KTextViewCommandTarget(CTextView& view) : m_view(view) {
    }
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;

private:
    CTextView& m_view;
};

// The view is a message target: WM_FOCUS_REQUEST, which an edit view posts to
// itself after a drop, arrives in OnMessage; derived views extend OnMessage
// and call this one for the messages they do not handle.
class CTextView : public QAbstractScrollArea,
                  public ITextViewSink,
                  public IPrintable,
                  public KQtMessageTarget,
                  public ICommandTargetHolder {
    Q_OBJECT

public:
    explicit CTextView(QWidget* parent = nullptr);
    ~CTextView() override;
    CTextView(const CTextView&) = delete;
    CTextView& operator=(const CTextView&) = delete;

    // ---- Operations derived views override, in this order --------------------------------
    // Forgets measured sizes; caret, anchors, top line and left column to 0;
    // the selection to nothing; the mouse and column-block state cleared;
    // printing header and footer on.
    virtual void ResetView();
    virtual void GetPrintHeader(int page, CString& out);
    // "Page %d of %d".
    virtual void GetPrintFooter(int page, CString& out);
    // The selected text (lines joined by the clipboard's line break) ready for
    // a drag, and records the drag source range; null without a selection.
    virtual QMimeData* CopySelectionToGlobal();
    // The text view offers copy only.
    virtual Qt::DropActions GetDragEffects();
    // After a drag this view started ended with an effect other than none.
    virtual void OnDragComplete(Qt::DropAction effect);
    virtual COLORREF GetColor(int kind);
    // True when the whole line takes one colour pair; kDefaultColor for the
    // parts the line does not decide.
    virtual bool GetLineColors(int line, COLORREF& background, COLORREF& text);
    virtual void OnCaretMoved();
    virtual void OnFindRequest(int kind, void* data);
    void OnModifiedChanged(bool modified) override;
    // The font a view takes when it is first polished (shown or rendered);
    // nullopt keeps the fixed-pitch default or the font set before.
    virtual std::optional<QFont> GetDefaultFont();
    // The buffer ConnectBuffer attaches to; null in the text view itself.
    virtual CTextBuffer* GetTextBuffer();
    void OnTextUpdate(CUpdateContext* context, DWORD flags, int line) override;
    // False here; the edit view answers whether its buffer may be changed.
    virtual bool IsEditable() const;

    // A command of the view's menus or key table; true when handled.
    virtual bool OnCommand(int command);
    // Enabled and checked state of a command; false when the view does not
    // know the command. Every command OnCommand runs is answered here.
    virtual bool OnUpdateCommand(int command, bool& enabled, bool& checked);
    ICommandTarget& GetCommandTarget() override {
        return m_command_target;
    }
    // Text an input method committed; the text view cannot type it.
    virtual void OnImeCommit(const QString& text);
    // Private messages posted to GetHwnd(); answers 0 for unknown ones.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- ITextViewSink: the caret and selection that undo records keep -------------------
    STextPos GetUndoCaret() const override {
        return m_caret;
    }
    RECT GetUndoSelection() const override;
    bool HasUndoSelection() const override {
        return HasSelection();
    }
    bool IsColumnSelection() const override {
        return IsColumnMode();
    }
    void SetColumnSelection(bool column) override;

    // ---- IPrintable ---------------------------------------------------------------------
    QWidget* GetView() override {
        return this;
    }
    void EndPrinting(QPainter* painter, QPrinter* printer) override;

    // ---- Buffer -------------------------------------------------------------------------
    void ConnectBuffer();
    void DetachBuffer();
    CTextBuffer* GetBuffer() const {
        return m_buffer;
    }

    // ---- Fonts and display options -------------------------------------------------------
    void SetFont(const QFont& font);
    // 0 the editor font, 1 the margin font, 2 the printer font (or the
    // editor font when none is set).
    QFont GetViewFont(int kind) const;
    void SetPrinterFont(const std::optional<QFont>& font) {
        m_printer_font_setting = font;
    }
    void SetSelectionMargin(bool on);
    void SetVirtualSpaces(bool on);
    bool HasVirtualSpaces() const {
        return m_virtual_spaces;
    }
    void SetForceProportional(bool on);
    void SetViewWhitespace(bool on);
    bool IsViewWhitespace() const {
        return (m_view_flags & VF_SHOW_BLANKS) != 0;
    }
    void SetViewFlag(DWORD bit, bool on);
    DWORD GetViewFlags() const {
        return m_view_flags;
    }
    void SetShowSelectionUnfocused(bool on);
    void SetIBeamCaret(bool on);
    void SetBlockCaret(bool on);
    void SuppressCaret(bool on);
    bool IsFocused() const {
        return m_focused;
    }

    // ---- Scrolling ------------------------------------------------------------------------
    void GoToLine(int line, bool select);
    void EnsureVisible(int column, int line);
    void SetTopLine(int line);
    void SetLeftColumn(int column);
    void InvalidateLines(int first, int last);
    int GetTopLine() const {
        return m_top_line;
    }
    int GetLeftColumn() const {
        return m_left_column;
    }
    int GetScreenRows();
    int GetScreenColumns();
    void ScrollLineUp();
    void ScrollLineDown();
    void ScrollColumnLeft();
    void ScrollColumnRight();
    // The screen row of a line (hidden lines do not count): negative above
    // the top line; counting stops one row past the bottom, so a line far
    // below the view costs no more than a screenful.
    int ScreenRowOf(int line);

    // ---- Line queries (0 or empty without a buffer) ---------------------------------------
    int GetLineCount() const;
    const char16_t* GetLineText(int line) const;
    int GetLineLength(int line) const;
    DWORD GetLineFlags(int line) const;
    int GetLineEndColumn(int line) const;
    int GetTabSize() const;
    int ClampColumn(int line, int column) const;

    // ---- Geometry -------------------------------------------------------------------------
    // Viewport coordinates; with for_caret and an underline caret, the
    // underline's top.
    QPoint TextPosToClient(STextPos pos, bool for_caret);
    STextPos PointToTextPos(QPoint point);
    STextPos ClientToTextPos(QPoint point) {
        return PointToTextPos(point);
    }
    int ColumnToX(int line, int column);
    int XToColumn(int line, int x);
    // Left edge of the text: the margin plus the outlining gutter.
    int GetMarginWidth() const;
    int GetLineHeight();
    int GetCharWidth();
    bool IsProportionalFont();

    // ---- Caret ----------------------------------------------------------------------------
    STextPos GetCaret() const {
        return m_caret;
    }
    void SetCaret(STextPos pos, bool notify);
    void MoveCaretTo(STextPos pos);
    void MoveCaretClamped(STextPos pos);
    void UpdateCaret();
    // The caret's rectangle in viewport coordinates (also the input method's
    // cursor rectangle).
    QRect GetCaretRect();
    // Where the completion list (list) and the parameter tip (tip) anchor.
    void GetIntelliAnchors(QPoint& list, QPoint& tip);

    // Steps over whole characters: a surrogate pair counts as one. The
    // columns are display columns of `line`; past the line's end they move
    // by one.
    int PrevCharColumn(int line, int column) const;
    int NextCharColumn(int line, int column) const;
    // The position moved left to the start of the character it falls in.
    STextPos SnapToCharBoundary(STextPos pos) const;

    // ---- Selection ------------------------------------------------------------------------
    void SetSelection(STextPos anchor, STextPos active);
    void SetSelectionRange(STextPos start, STextPos end, bool caret_at_start);
    void CollapseSelection(STextPos pos) {
        SetSelectionRange(pos, pos, /*caret_at_start=*/false);
    }
    STextPos ClampTextPos(STextPos pos) const;
    bool HasSelection() const {
        return !(m_sel_anchor == m_sel_active);
    }
    bool IsInSelection(int column, int line);
    bool IsZeroWidthColumnBlock();
    bool IsColumnMode() const {
        return (m_view_flags & (VF_COLUMN_MODE | VF_COLUMN_BLOCK)) != 0;
    }
    STextPos GetSelStart() const {
        return m_sel_start;
    }
    STextPos GetSelEnd() const {
        return m_sel_end;
    }
    STextPos GetSelAnchor() const {
        return m_sel_anchor;
    }
    STextPos GetSelActive() const {
        return m_sel_active;
    }
    STextPos GetKeyboardAnchor() const {
        return m_keyboard_anchor;
    }
    void SetKeyboardAnchor(STextPos pos) {
        m_keyboard_anchor = pos;
    }
    // The columns of `line` the selection covers, [from, to); false when none.
    bool GetLineSelection(int line, int& from_column, int& to_column);
    void SelectAll();
    void SelectTextBlock();
    // Separator null: the clipboard's line break.
    void GetTextRange(STextPos start, STextPos end, CString& out, const char16_t* separator = nullptr);
    void GetSelectedText(CString& out, const char16_t* separator = nullptr);
    int GetSelectionOrAll(CString& out, bool selection_only, const char16_t* separator = nullptr);
    void GetWholeText(CString& out, const char16_t* separator = nullptr);
    CString GetWordAtCaret(bool prefer_selection, STextPos* start = nullptr);
    int GetCurrentLineText(CString& out);

    // ---- Keyboard moves (extend: Shift held) ----------------------------------------------
    void MoveCharLeft(bool extend);
    void MoveCharRight(bool extend);
    void MoveWordLeft(bool extend);
    void MoveWordRight(bool extend);
    void MoveLineUp(bool extend);
    void MoveLineDown(bool extend);
    void MovePageUp(bool extend);
    void MovePageDown(bool extend);
    void MoveLineEnd(bool extend);
    void MoveHome(bool extend);
    void MoveTextBegin(bool extend);
    void MoveTextEnd(bool extend);
    STextPos PrevWordPos(STextPos pos);
    STextPos NextWordPos(STextPos pos);
    void ToggleColumnMode();

    // ---- Clipboard ------------------------------------------------------------------------
    // The line break between lines of text put on the clipboard or dragged.
    static constexpr const char16_t* kClipboardLineBreak = u"\n";
    // False for an empty text or without a clipboard. In column mode the
    // column-select marker goes with the text.
    bool PutToClipboard(const CString& text);
    // Reads the grids' data format when preferred and present, else the
    // text; the column-select marker sets the column-block flag. False when
    // no text was read.
    bool GetClipboardText(CString& out, bool prefer_data);
    void CopyAsSource(int kind);
    static CString FormatAsSource(const CString& text, int kind);

    // ---- Searching ------------------------------------------------------------------------
    // The match length, 0 when nothing was found; found gets its position.
    int FindText(const CString& text, STextPos start, STextPos range_start, STextPos range_end, unsigned flags,
                 STextPos& found);
    void SelectFoundText(int length, int character, int line);
    // Offset of the first match in text[from..length), -1 when none.
    static int FindInLine(const char16_t* text, int text_length, int from, const CString& pattern, unsigned flags,
                          int& match_length);

    // ---- Status panes ---------------------------------------------------------------------
    CString GetPositionText() const;
    CString GetColumnBlockText();
    // The text of the status pane `pane` while this view is the active one:
    // the caret's line and column (kPanePosition) and the selection's extent
    // (kPaneColumnBlock) here; derived views add theirs. False for a pane the
    // view leaves to its window.
    virtual bool GetPaneText(int pane, CString& text);

    // ---- Bookmarks, error marks, outlining ------------------------------------------------
    void ToggleBookmark();
    void NextBookmark();
    void PrevBookmark();
    void ClearBookmarks();
    bool HasBookmarks() const {
        return m_bookmarks_exist;
    }
    void MarkErrorLine(int line);
    void ClearErrorMarks();
    bool HideUnhide(bool hide, bool from_gutter);
    void UnhideAll();

    // ---- Printing -------------------------------------------------------------------------
    // Prints every page to the printer with no dialog; false when the
    // printer cannot start a job.
    bool PrintTo(QPrinter& printer);
    void OnFilePrint();
    void OnFilePrintPreview();
    void OnFilePageSetup();
    void SetPrintHeaderFooter(bool header, bool footer) {
        m_print_header = header;
        m_print_footer = footer;
    }
    int GetPrintPageCount() const {
        return m_print_page_count;
    }
    void OnBeginPrinting(QPrinter& printer);
    void OnPrint(QPainter& painter, QPrinter& printer, int page);
    void OnEndPrinting();

protected:
    // ---- Qt events ------------------------------------------------------------------------
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

    // ---- Drawing --------------------------------------------------------------------------
    // Draws the text part of one row; returns the syntax handler's marks.
    virtual DWORD DrawLine(QPainter& painter, const QRect& row, int line);
    virtual void DrawMargin(QPainter& painter, const QRect& row, int line, DWORD marks);
    void DrawCaret(QPainter& painter);

    // ---- Measuring ------------------------------------------------------------------------
    void CalcFontMetrics();
    void RecalcMargin();
    void RecalcVertScrollBar();
    void RecalcHorzScrollBar();
    // Cumulative advances of the expanded line's characters (proportional
    // fonts): extents[idx] is the x after idx characters.
    const std::vector<double>& MeasureLine(int line);
    int ColumnToTextX(int line, int column); // from the text origin, unscrolled
    int TextXToColumn(int line, int text_x);

    // ---- Mouse helpers --------------------------------------------------------------------
    void EndMouseDrag();
    void SelectLines(int anchor_line, int line);
    void ExtendDragSelection(QPoint point);
    void StartDrag();
    void WidenToWords(STextPos& start, STextPos& end);
    int FindWordStart(int line, int column);
    int FindWordEnd(int line, int column);
    void FinishMove(STextPos caret, bool extend, bool horizontal);
    int RememberedX();
    void RepaintSelection();
    bool IsInGutterBox(QPoint point, int& line);

    // ---- Data, in the order of the design --------------------------------------------------
    bool m_caret_suppressed = false;
    int m_line_height = -1;
    int m_char_width = -1;
    int m_space_width = -1;
    bool m_show_selection_unfocused = true;
    int m_screen_rows = -1;
    int m_screen_columns = -1;
    int m_line_number_digits = 0;
    STextPos m_keyboard_anchor;
    QFont m_font;
    QFont m_margin_font;
    std::optional<QFont> m_printer_font_setting;
    bool m_clicked_in_selection = false;
    bool m_drag_running = false;
    bool m_mouse_drag = false;
    bool m_word_drag = false;
    bool m_line_drag = false;
    QBasicTimer m_drag_timer;
    STextPos m_sel_start{-1, -1};
    STextPos m_sel_end{-1, -1};
    int m_block_left = 0; // pixel extent of a column block from the text origin
    int m_block_right = 0;
    STextPos m_caret;
    bool m_bookmarks_exist = false;
    int m_margin_width = 16;
    bool m_virtual_spaces = false;
    int m_remembered_x = -1;
    bool m_ibeam_caret = true;
    bool m_block_caret = false;
    bool m_force_proportional = false;
    std::vector<SColorRun> m_color_runs;
    CTextBuffer* m_buffer = nullptr;
    DWORD m_view_flags = VF_DEFAULT;
    bool m_proportional = false;
    bool m_no_vert_bar_update = false;
    bool m_no_horz_bar_update = false;
    STextPos m_drag_source_start;
    STextPos m_drag_source_end;
    STextPos m_drop_pos;
    STextPos m_sel_anchor{-1, -1};
    STextPos m_sel_active{-1, -1};
    int m_top_line = 0;
    int m_left_column = 0;
    bool m_focused = false;
    CString m_line_text;

    // Printing state.
    int m_print_page_count = 0;
    std::vector<int> m_print_page_lines;
    QFont m_print_font;
    int m_print_x_height = 0;
    bool m_print_header = true;
    bool m_print_footer = true;
    QRect m_print_page_rect;
    QRect m_print_text_rect;

private:
    struct SLineDraw;
    // The phases of DrawLine for a line with characters: its colour runs and
    // the text of one piece of a run (from..to, in one pen).
    void DrawLineRuns(QPainter& painter, const SLineDraw& draw);
    void DrawTextPiece(QPainter& painter, const char16_t* chars, int line, int from, int to, int baseline);
    void Paginate(QPainter& painter, QPrinter& printer);
    void ApplyTopLine(int line);
    bool HandleKeyCommand(QKeyEvent* event);

    bool m_created = false; // first polished: default font and buffer taken
    QBasicTimer m_blink_timer;
    bool m_caret_blink_on = true;
    bool m_press_pending_drag = false; // a press inside the selection may start a drag
    QPoint m_press_point;
    int m_wheel_remainder = 0;
    bool m_updating_bars = false;
    // The extents of the line measured last (proportional fonts).
    int m_measured_line = -1;
    std::vector<double> m_extents;
    KTextViewCommandTarget m_command_target{*this};
};
