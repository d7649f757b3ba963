/*
 * Draws the lines of a text buffer in a scroll area and converts between buffer positions, screen
 * rows and pixels. The buffer reports changes to OnTextUpdate, which moves the caret, selection
 * and top line along and asks for repaints; paintEvent then walks the visible lines from
 * m_top_line, and DrawLine, DrawLineRuns and DrawMargin paint each row. Font and size measurements
 * are cached with -1 for not measured and worked out on first use, so code that changes a font,
 * the margin or the window size must reset them. Positions are display columns and line numbers,
 * and hidden lines take no row.
 */
#include "editor/gui/text_view.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "editor/editor_key_table.h"
#include "platform/core/system_colors.h"
#include "platform/core/window_messages.h"
#include "platform/gui/font_substitution.h"
#include "platform/gui/key_map.h"
#include "platform/gui/qt_color.h"
#include "resources/resource_ids.h"

namespace {

// A COLORREF holds red in its lowest byte and blue in its third, the reverse of the usual RGB
// notation, so 0xFFFF00 is blue plus green.
constexpr COLORREF kBookmarkColor = 0xFFFF00; // cyan
constexpr COLORREF kErrorBack = 0x0000FF;     // red
constexpr COLORREF kErrorText = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kHiddenHeadBox = 0x00FFFF; // yellow
// Red AD, green D6, blue FF: a light blue.
constexpr COLORREF kDefaultSelectionBack = 0xFFD6AD;
// GetMarginWidth adds one of these two widths when outlining is on; the wider one applies when the
// margin beside it is only 1 pixel, which gives 16 + 11 = 27 or 1 + 13 = 14 pixels.
constexpr int kOutliningGutter = 11;
constexpr int kOutliningGutterNoMargin = 13;
constexpr int kBoxSize = 9;
constexpr int kNoLineNumberMargin = 16;

QColor Q(COLORREF color) {
    return QColorFromColorRef(color, Qt::black);
}

bool IsHighSurrogate(char16_t ch) {
    return ch >= 0xD800 && ch <= 0xDBFF;
}
bool IsLowSurrogate(char16_t ch) {
    return ch >= 0xDC00 && ch <= 0xDFFF;
}
// A character a fixed-pitch font may not draw in one cell: it is placed at
// its own column so that the characters after it stay on the grid.
bool NeedsOwnCell(char16_t ch) {
    // Both halves of a surrogate pair lie above 0x1100, so this test catches them too;
    // DrawTextPiece relies on that to draw a pair as one character.
    return ch >= 0x1100 || ch == u'\t';
}

// A run boundary inside a surrogate pair moves to the pair's start, so that
// no character is ever drawn in halves.
int CharStart(const char16_t* chars, int length, int index) {
    index = std::clamp(index, 0, length);
    // An index equal to the length is a valid run end and has no character to look at, so it is
    // left alone. With a pair at indexes 3 and 4, index 4 becomes 3 and index 5 stays.
    if (index > 0 && index < length && IsLowSurrogate(chars[index]) && IsHighSurrogate(chars[index - 1])) {
        --index;
    }
    return index;
}

// Characters the drawn line does not show as they are stored.
bool NeedsExpanding(char16_t ch) {
    return ch == u'\t' || ch == u'\r' || ch == u'\n';
}

int DecimalDigits(int value) {
    // Starts at 1 so that 0 counts as one digit; 1200 goes through 120 and 12 to 1 and gives 4.
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

// Virtual calls made during construction reach this class's own versions, so the font and buffer
// of a derived view cannot be fetched here; event() does that at the first Polish event. Until
// then the view works with no buffer and a default font.
CTextView::CTextView(QWidget* parent) : QAbstractScrollArea(parent), KQtMessageTarget(static_cast<QObject&>(*this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt does not erase the viewport before painting, so paintEvent has to fill every row it is
    // asked for, including those below the last line.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(false);
    SetFont(MakeFont(QStringLiteral("Courier New"), 10));
    ResetView();
}

CTextView::~CTextView() {
    DetachHwnd();
    if (m_buffer) {
        // The buffer keeps a reference to its attached views, so the view must take itself off
        // before it goes away.
        m_buffer->DetachView(this);
        m_buffer = nullptr;
    }
}

// ---- Virtual operations -----------------------------------------------------------------

void CTextView::ResetView() {
    // The -1 values mark the measurements as unknown; the getters work them out again on the next
    // call. The scroll bars are not touched here, so ConnectBuffer, DetachBuffer and OnTextUpdate
    // recalculate them after this call.
    m_line_height = -1;
    m_char_width = -1;
    m_space_width = -1;
    m_screen_rows = -1;
    m_screen_columns = -1;
    m_top_line = 0;
    m_left_column = 0;
    m_caret = {};
    m_keyboard_anchor = {};
    m_block_left = 0;
    m_block_right = 0;
    m_sel_anchor = {-1, -1};
    m_sel_active = {-1, -1};
    m_sel_start = {-1, -1};
    m_sel_end = {-1, -1};
    m_mouse_drag = false;
    m_no_vert_bar_update = false;
    m_no_horz_bar_update = false;
    m_remembered_x = -1;
    m_measured_line = -1;
    // RecalcMargin lets the line number margin grow but not shrink, so the digit count goes back
    // to 0 first; otherwise a short text would keep the wide margin of a long one.
    m_line_number_digits = 0;
    RecalcMargin();
    m_bookmarks_exist = false;
    m_block_caret = false;
    m_print_header = true;
    m_print_footer = true;
    viewport()->update();
}

void CTextView::GetPrintHeader(int page, CString& out) {
    (void)page;
    out.Empty();
}

void CTextView::GetPrintFooter(int page, CString& out) {
    // The total comes from m_print_page_count, so the pages must have been counted before a footer
    // is asked for.
    out.Format(u"Page %d of %d", page, m_print_page_count);
}

Qt::DropActions CTextView::GetDragEffects() {
    return Qt::CopyAction;
}

void CTextView::OnDragComplete(Qt::DropAction effect) {
    (void)effect;
}

// Overrides answer their own colours and can fall back on these. An unknown kind gives 0, which is
// black.
COLORREF CTextView::GetColor(int kind) {
    switch (kind) {
    case CK_BACKGROUND:
    case CK_BACKGROUND_ALT:
        return GetSysColor(COLOR_WINDOW);
    case CK_TEXT:
        return GetSysColor(COLOR_WINDOWTEXT);
    case CK_SELECTION_BACK:
        return kDefaultSelectionBack;
    case CK_SELECTION_TEXT:
        return GetSysColor(COLOR_HIGHLIGHTTEXT);
    case CK_MARGIN_FOCUSED:
    case CK_MARGIN_UNFOCUSED:
        return GetSysColor(COLOR_SCROLLBAR);
    case CK_KEYWORD:
        return 0xFF0000;
    case CK_COMMENT:
        return 0x00C000;
    case CK_CURRENT_LINE:
        // The script view answers its own current-line colour; a bare text
        // view keeps the caret's line on the plain background.
        return GetColor(CK_BACKGROUND);
    default:
        return 0;
    }
}

// Gives the colours that replace a line's normal ones, with kDefaultColor for a colour that stays
// as it is. True means the whole line takes this one pair, and DrawLineRuns then ignores the
// syntax colours.
bool CTextView::GetLineColors(int line, COLORREF& background, COLORREF& text) {
    background = kDefaultColor;
    text = kDefaultColor;
    const DWORD flags = GetLineFlags(line);
    // With a margin or an outlining gutter the bookmark does not colour the text. This test comes
    // before the error test, so without either of them a line that has both flags shows as a
    // bookmark.
    if ((flags & LF_BOOKMARK) && !(m_view_flags & (VF_SELECTION_MARGIN | VF_OUTLINING))) {
        background = kBookmarkColor;
        return true;
    }
    if (flags & LF_ERROR) {
        background = kErrorBack;
        text = kErrorText;
        return true;
    }
    return false;
}

void CTextView::OnCaretMoved() {
}

void CTextView::OnFindRequest(int kind, void* data) {
    (void)kind;
    (void)data;
}

void CTextView::OnModifiedChanged(bool modified) {
    (void)modified;
}

std::optional<QFont> CTextView::GetDefaultFont() {
    return std::nullopt;
}

CTextBuffer* CTextView::GetTextBuffer() {
    return nullptr;
}

bool CTextView::IsEditable() const {
    return false;
}

void CTextView::OnImeCommit(const QString& text) {
    (void)text;
}

LRESULT CTextView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
    if (message == WM_FOCUS_REQUEST) {
        // setFocus on a widget that already has the focus raises no focus event, so the caret is
        // restarted directly; in the other case focusInEvent does it.
        if (hasFocus()) {
            UpdateCaret();
        } else {
            setFocus(Qt::OtherFocusReason);
        }
    }
    return 0;
}

RECT CTextView::GetUndoSelection() const {
    // The rectangle carries the selection as columns in left and right and lines in top and
    // bottom. In a column block left may be greater than right, because start and end are ordered
    // by line first.
    return RECT{m_sel_start.x, m_sel_start.y, m_sel_end.x, m_sel_end.y};
}

void CTextView::SetColumnSelection(bool column) {
    if (column) {
        m_view_flags |= VF_COLUMN_BLOCK;
    } else {
        // Leaving column mode clears the alternative block flag as well, so it cannot linger
        // without the mode it belongs to.
        m_view_flags &= ~(VF_COLUMN_BLOCK | VF_COLUMN_ALT);
    }
    viewport()->update();
}

// ---- Buffer ------------------------------------------------------------------------------

void CTextView::ConnectBuffer() {
    if (m_buffer) {
        // The old buffer is left before GetTextBuffer is asked, so the view is not attached to two
        // at once. The reset and the scroll bars come after attaching because the margin and the
        // bar ranges depend on the new line count.
        m_buffer->DetachView(this);
    }
    m_buffer = GetTextBuffer();
    if (m_buffer) {
        m_buffer->AttachView(this);
    }
    ResetView();
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
}

void CTextView::DetachBuffer() {
    if (m_buffer) {
        m_buffer->DetachView(this);
        m_buffer = nullptr;
    }
    ResetView();
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
}

// Brings the view in line with a change of the buffer. UPDATE_ALL starts afresh with the caret at
// the top; otherwise the lines from the given one down are repainted, and a context, when there is
// one, shifts the stored positions past the inserted or deleted text.
void CTextView::OnTextUpdate(CUpdateContext* context, DWORD flags, int line) {
    // The cached extents may belong to a line whose text or number has just changed, so they are
    // dropped before anything below measures a position.
    m_measured_line = -1;
    if (flags & UPDATE_ALL) {
        ResetView();
        RecalcVertScrollBar();
        RecalcHorzScrollBar();
        viewport()->update();
        return;
    }
    InvalidateLines(line < 0 ? 0 : line, -1);
    if (context) {
        context->AdjustPosition(m_caret);
        context->AdjustPosition(m_sel_anchor);
        context->AdjustPosition(m_sel_active);
        context->AdjustPosition(m_keyboard_anchor);
        // A running drag remembers where its text came from and where it will be dropped; these
        // positions must follow edits like the caret does, or the drag would end on the wrong
        // text.
        if (m_drag_running) {
            context->AdjustPosition(m_drag_source_start);
            context->AdjustPosition(m_drag_source_end);
            context->AdjustPosition(m_drop_pos);
        }
        // The top line is adjusted as a position at column 0, so lines inserted above it leave the
        // same text on screen. The result is then moved to a visible line, because the top line
        // must not be a hidden one.
        STextPos top{0, m_top_line};
        context->AdjustPosition(top);
        m_top_line = m_buffer ? std::max(0, m_buffer->GetVisibleLine(top.y)) : 0;
        // Start and end are derived from the anchor and the active end and never adjusted on their
        // own. They are sorted by line and then by column, so in a column block the start can
        // still lie to the right of the end.
        m_sel_start = m_sel_anchor;
        m_sel_end = m_sel_active;
        if (m_sel_end.y < m_sel_start.y || (m_sel_end.y == m_sel_start.y && m_sel_end.x < m_sel_start.x)) {
            std::swap(m_sel_start, m_sel_end);
        }
        UpdateCaret();
    }
    // Bit 0x2 asks for the vertical bar and bit 0x1 for the horizontal one. The two m_no_ flags
    // hold an update back.
    if ((flags & 0x2) && !m_no_vert_bar_update) {
        RecalcVertScrollBar();
    }
    if ((flags & 0x1) && !m_no_horz_bar_update) {
        RecalcHorzScrollBar();
    }
    if ((flags & UPDATE_MOVE_LINE) && (m_view_flags & VF_LINE_NUMBERS)) {
        RecalcMargin();
    }
}

// ---- Fonts and options ----------------------------------------------------------------

void CTextView::SetFont(const QFont& font) {
    m_font = font;
    // Column positions in a proportional font are sums of single character advances (MeasureLine);
    // kerning would draw the characters closer than those sums and move them away from the caret
    // and the selection.
    m_font.setKerning(false);
    // Everything derived from the font is forgotten before RecalcMargin and the scroll bars run,
    // as these measure again with the new font.
    m_line_height = -1;
    m_char_width = -1;
    m_space_width = -1;
    m_screen_rows = -1;
    m_screen_columns = -1;
    m_measured_line = -1;
    m_margin_font = m_font;
    // The margin uses the size of the text font with another family, so line numbers grow and
    // shrink with the text.
    m_margin_font.setFamily(SubstituteFontFamily(QStringLiteral("Tahoma")));
    m_line_number_digits = 0;
    RecalcMargin();
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
    viewport()->update();
}

QFont CTextView::GetViewFont(int kind) const {
    switch (kind) {
    case 1:
        return m_margin_font;
    case 2:
        // Printing uses the screen font until a printer font has been set.
        return m_printer_font_setting ? *m_printer_font_setting : m_font;
    default:
        return m_font;
    }
}

void CTextView::SetSelectionMargin(bool on) {
    if (on) {
        m_view_flags |= VF_SELECTION_MARGIN;
    } else {
        m_view_flags &= ~VF_SELECTION_MARGIN;
    }
    m_margin_width = on ? kNoLineNumberMargin : 1;
    m_line_number_digits = 0;
    m_screen_columns = -1;
    RecalcMargin();
    RecalcHorzScrollBar();
    viewport()->update();
}

void CTextView::SetVirtualSpaces(bool on) {
    if (m_virtual_spaces != on) {
        // The remembered x was taken under the other rule for columns past the line end, so it is
        // dropped when the rule changes.
        m_remembered_x = -1;
    }
    m_virtual_spaces = on;
}

void CTextView::SetForceProportional(bool on) {
    m_force_proportional = on;
    m_line_height = -1;
    m_char_width = -1;
    m_measured_line = -1;
    viewport()->update();
}

void CTextView::SetViewWhitespace(bool on) {
    SetViewFlag(VF_SHOW_BLANKS, on);
}

// Sets or clears view flags and does the work that depends on them; when nothing changes it
// returns before any repaint.
void CTextView::SetViewFlag(DWORD bit, bool on) {
    const DWORD old = m_view_flags;
    m_view_flags = on ? (m_view_flags | bit) : (m_view_flags & ~bit);
    if (old == m_view_flags) {
        return;
    }
    if (bit & (VF_LINE_NUMBERS | VF_OUTLINING)) {
        // Zero forces RecalcMargin to work out the width again, since it otherwise returns early
        // while the digit count has not grown.
        m_line_number_digits = 0;
        if (!(m_view_flags & VF_LINE_NUMBERS) && (m_view_flags & VF_SELECTION_MARGIN)) {
            m_margin_width = kNoLineNumberMargin;
        }
        RecalcMargin();
    }
    // Shown blanks change the characters GetExpandedLine gives, so the extents measured under the
    // old flags no longer hold.
    m_measured_line = -1;
    viewport()->update();
}

void CTextView::SetShowSelectionUnfocused(bool on) {
    m_show_selection_unfocused = on;
    viewport()->update();
}

void CTextView::SetIBeamCaret(bool on) {
    m_ibeam_caret = on;
    UpdateCaret();
}

void CTextView::SetBlockCaret(bool on) {
    m_block_caret = on;
    UpdateCaret();
}

void CTextView::SuppressCaret(bool on) {
    m_caret_suppressed = on;
    UpdateCaret();
}

// ---- Measuring -------------------------------------------------------------------------

// Fixed-pitch fonts are drawn on a whole-pixel grid: the letter spacing takes
// up the fraction of the advance, so that column × character width is where
// each character really lands however long the line.
void CTextView::CalcFontMetrics() {
    QFont base = m_font;
    // A previous call may have put letter spacing into m_font. It is removed before measuring, or
    // each call would measure its own correction.
    base.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const QFontMetricsF metrics(base);
    const double x_width = metrics.horizontalAdvance(QChar(u'X'));
    // One pixel is added between rows; a font height of 15.3 gives 16 + 1 = 17. A font that
    // reports no height gets 10, which keeps the row divisions from dividing by a tiny value.
    m_line_height = static_cast<int>(std::ceil(metrics.height())) + 1;
    if (m_line_height <= 1) {
        m_line_height = 10;
    }
    m_char_width = std::max(1, static_cast<int>(std::lround(x_width)));
    // The font is taken as proportional when W and i differ in width or Qt does not report a fixed
    // pitch. Either sign is enough, because the grid arithmetic is right only if all plain
    // characters are equally wide.
    const bool variable =
        std::abs(metrics.horizontalAdvance(QChar(u'W')) - metrics.horizontalAdvance(QChar(u'i'))) > 0.01 ||
        !QFontInfo(base).fixedPitch();
    m_proportional = variable || m_force_proportional;
    if (m_proportional) {
        m_font = base;
        m_space_width = std::max(1, static_cast<int>(std::lround(metrics.horizontalAdvance(QChar(u' ')))));
    } else {
        m_font = base;
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, m_char_width - x_width);
        m_space_width = m_char_width;
    }
    m_measured_line = -1;
}

int CTextView::GetLineHeight() {
    if (m_line_height < 0) {
        CalcFontMetrics();
    }
    return m_line_height;
}

int CTextView::GetCharWidth() {
    if (m_char_width < 0) {
        CalcFontMetrics();
    }
    return m_char_width;
}

bool CTextView::IsProportionalFont() {
    if (m_char_width < 0) {
        CalcFontMetrics();
    }
    return m_proportional;
}

int CTextView::GetScreenRows() {
    if (m_screen_rows < 0) {
        // Counts whole rows only: 400 pixels at 17 a row give 23, and the cut-off row below them
        // is painted but does not count as visible.
        m_screen_rows = viewport()->height() / GetLineHeight();
    }
    return m_screen_rows;
}

int CTextView::GetScreenColumns() {
    if (m_screen_columns < 0) {
        // One column fewer than fits is counted: 800 pixels less a margin of 16 at 8 a column give
        // 98 - 1 = 97. A window narrower than its margin gives 0.
        m_screen_columns = std::max(0, (viewport()->width() - GetMarginWidth()) / GetCharWidth() - 1);
    }
    return m_screen_columns;
}

// Sets the margin width from the view flags. Without the selection margin it is 1 pixel even when
// line numbers are switched on.
void CTextView::RecalcMargin() {
    if (!(m_view_flags & VF_SELECTION_MARGIN)) {
        m_margin_width = 1;
        return;
    }
    if (!(m_view_flags & VF_LINE_NUMBERS)) {
        m_margin_width = kNoLineNumberMargin;
        return;
    }
    // At least two digits are reserved. A text of 1200 lines with a digit 6 pixels wide gives 4 *
    // 6 + 6 = 30 pixels; deleting lines later leaves this width as it is, because a smaller digit
    // count returns just below.
    const int digits = std::max(2, DecimalDigits(GetLineCount()));
    if (digits <= m_line_number_digits) {
        return;
    }
    m_line_number_digits = digits;
    const QFontMetrics metrics(m_margin_font);
    m_margin_width = digits * metrics.horizontalAdvance(QChar(u'0')) + 6;
    // A wider margin leaves fewer text columns, so the cached count is no longer right.
    m_screen_columns = -1;
    viewport()->update();
}

int CTextView::GetMarginWidth() const {
    if (!(m_view_flags & VF_OUTLINING)) {
        return m_margin_width;
    }
    return m_margin_width + (m_margin_width == 1 ? kOutliningGutterNoMargin : kOutliningGutter);
}

// Fills m_extents with the x of every column boundary of the line, one entry more than it has
// characters, so the last entry is the line's width. Only the last measured line is kept, and the
// reference returned is overwritten by a call for another line. A line outside the text measures
// as empty.
const std::vector<double>& CTextView::MeasureLine(int line) {
    if (line == m_measured_line) {
        return m_extents;
    }
    CString text;
    if (m_buffer && line >= 0 && line < GetLineCount()) {
        m_buffer->GetExpandedLine(line, text, IsViewWhitespace());
    }
    const QFontMetricsF metrics(m_font);
    const int length = text.GetLength();
    const char16_t* chars = text.GetString();
    m_extents.assign(static_cast<size_t>(length) + 1, 0.0);
    double x = 0;
    for (int idx = 0; idx < length; ++idx) {
        m_extents[idx] = x;
        // A pair is measured as one character, since its halves have no width of their own.
        if (IsHighSurrogate(chars[idx]) && idx + 1 < length && IsLowSurrogate(chars[idx + 1])) {
            x += metrics.horizontalAdvance(QString::fromUtf16(chars + idx, 2));
            m_extents[idx + 1] = x;
            ++idx;
            continue;
        }
        x += metrics.horizontalAdvance(QChar(chars[idx]));
    }
    m_extents[length] = x;
    // A low surrogate's extent is that of the pair's end; the column of a
    // low surrogate is never used as a boundary, so this only keeps the
    // array increasing.
    m_measured_line = line;
    return m_extents;
}

// Gives the distance of a column from the start of the text, before scrolling and margin. Past the
// end of a proportional line each column counts as one space wide, so that virtual space and
// column blocks have a place there.
int CTextView::ColumnToTextX(int line, int column) {
    if (!IsProportionalFont()) {
        return column * GetCharWidth();
    }
    const std::vector<double>& extents = MeasureLine(line);
    const int length = static_cast<int>(extents.size()) - 1;
    if (column <= length) {
        return static_cast<int>(std::lround(extents[std::max(0, column)]));
    }
    return static_cast<int>(std::lround(extents[length])) + (column - length) * m_space_width;
}

int CTextView::TextXToColumn(int line, int text_x) {
    if (text_x <= 0) {
        return 0;
    }
    if (!IsProportionalFont()) {
        return text_x / GetCharWidth();
    }
    const std::vector<double>& extents = MeasureLine(line);
    const int length = static_cast<int>(extents.size()) - 1;
    if (text_x >= extents[length]) {
        return length + static_cast<int>((text_x - extents[length]) / m_space_width);
    }
    // The characters that fit in the distance.
    const auto it = std::upper_bound(extents.begin(), extents.end(), static_cast<double>(text_x));
    return static_cast<int>(it - extents.begin()) - 1;
}

int CTextView::ColumnToX(int line, int column) {
    // Horizontal scrolling moves by character widths in proportional fonts too. Column 10 at 8
    // pixels, scrolled by 2 columns beside a margin of 16, lies at 80 - 16 + 16 = 80. XToColumn
    // undoes the same steps.
    return ColumnToTextX(line, column) - m_left_column * GetCharWidth() + GetMarginWidth();
}

int CTextView::XToColumn(int line, int x) {
    return TextXToColumn(line, x - GetMarginWidth() + m_left_column * GetCharWidth());
}

QPoint CTextView::TextPosToClient(STextPos pos, bool for_caret) {
    const int line_height = GetLineHeight();
    int y = ScreenRowOf(pos.y) * line_height;
    // The underline caret is 2 pixels high and sits at the bottom of the row, so its point is
    // moved down; the height GetCaretRect uses for it has to match.
    if (for_caret && !m_ibeam_caret && !m_block_caret) {
        y += line_height - 2;
    }
    return QPoint(ColumnToX(pos.y, pos.x), y);
}

STextPos CTextView::PointToTextPos(QPoint point) {
    const int count = GetLineCount();
    if (count == 0) {
        return {};
    }
    // Division rounds towards zero, so a point 5 pixels above the viewport would come out as row
    // 0; the sign is tested first so that such a point leads to the line above the top one.
    const int row = point.y() < 0 ? -1 : point.y() / GetLineHeight();
    int line = row < 0 ? m_buffer->MoveVisibleLines(m_top_line, -1) : m_buffer->MoveVisibleLines(m_top_line, row);
    line = std::clamp(line, 0, count - 1);
    int column = XToColumn(line, point.x());
    if (m_proportional || true) {
        column = std::max(0, column);
    }
    // Outside column mode and virtual space the caret cannot stand beyond the line's last
    // character, so a click to the right of the text goes to its end.
    if (!IsColumnMode() && !m_virtual_spaces) {
        column = std::min(column, GetLineEndColumn(line));
    }
    return SnapToCharBoundary({column, line});
}

// ---- Line queries ---------------------------------------------------------------------

int CTextView::GetLineCount() const {
    return m_buffer ? m_buffer->GetLineCount() : 0;
}

const char16_t* CTextView::GetLineText(int line) const {
    return m_buffer ? m_buffer->GetLineText(line) : nullptr;
}

int CTextView::GetLineLength(int line) const {
    return m_buffer ? m_buffer->GetLineLength(line) : 0;
}

DWORD CTextView::GetLineFlags(int line) const {
    return m_buffer ? m_buffer->GetLineFlags(line) : 0;
}

int CTextView::GetLineEndColumn(int line) const {
    return m_buffer ? m_buffer->GetLineWidth(line) : 0;
}

int CTextView::GetTabSize() const {
    return m_buffer ? m_buffer->GetTabSize() : 4;
}

// Only negative columns are corrected here; columns beyond the line end pass, whatever the line.
int CTextView::ClampColumn(int line, int column) const {
    (void)line;
    return column < 0 ? 0 : column;
}

// ---- Characters ------------------------------------------------------------------------

// Columns map one to one onto UTF-16 units outside tabs, so a surrogate pair
// covers two columns; the column of its second half is no place for the
// caret, a selection end or a cut.
int CTextView::PrevCharColumn(int line, int column) const {
    if (column <= 0) {
        return 0;
    }
    if (!m_buffer || column > GetLineEndColumn(line)) {
        return column - 1;
    }
    const char16_t* text = GetLineText(line);
    const int length = GetLineLength(line);
    int extra = 0;
    const int index = m_buffer->ColumnToChar(line, column - 1, &extra);
    if (index > 0 && index < length && IsLowSurrogate(text[index]) && IsHighSurrogate(text[index - 1])) {
        return m_buffer->CharToColumn(line, index - 1);
    }
    return m_buffer->CharToColumn(line, index);
}

// Steps over a whole character: from column 3, where a pair starts, the answer is 5. At or beyond
// the line end it goes on by one column without limit, so callers that do not want virtual space
// must clamp.
int CTextView::NextCharColumn(int line, int column) const {
    if (!m_buffer || column >= GetLineEndColumn(line)) {
        return column + 1;
    }
    const char16_t* text = GetLineText(line);
    const int length = GetLineLength(line);
    int index = m_buffer->ColumnToChar(line, column);
    if (index < length && IsHighSurrogate(text[index]) && index + 1 < length && IsLowSurrogate(text[index + 1])) {
        ++index;
    }
    return m_buffer->CharToColumn(line, index + 1);
}

STextPos CTextView::SnapToCharBoundary(STextPos pos) const {
    if (!m_buffer || pos.y < 0 || pos.y >= GetLineCount() || pos.x <= 0 || pos.x >= GetLineEndColumn(pos.y)) {
        return pos;
    }
    const char16_t* text = GetLineText(pos.y);
    int extra = 0;
    const int index = m_buffer->ColumnToChar(pos.y, pos.x, &extra);
    // A nonzero extra means the column does not fall on the start of the character found, so only
    // an exact hit on a low half is moved. The line end was ruled out above, which keeps the index
    // inside the text.
    if (extra == 0 && index > 0 && IsLowSurrogate(text[index]) && IsHighSurrogate(text[index - 1])) {
        pos.x = m_buffer->CharToColumn(pos.y, index - 1);
    }
    return pos;
}

// ---- Scrolling -------------------------------------------------------------------------

void CTextView::RecalcVertScrollBar() {
    if (m_no_vert_bar_update) {
        return;
    }
    const int rows = GetScreenRows();
    const int count = GetLineCount();
    if (count <= rows && m_top_line != 0) {
        m_top_line = 0;
        viewport()->update();
    }
    // Setting the range or value of a bar calls scrollContentsBy; the flag makes it ignore these
    // calls, or it would overwrite the top line with a value the bar had merely been clamped to.
    m_updating_bars = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, count + 1 - rows));
    bar->setPageStep(std::max(1, rows));
    bar->setSingleStep(1);
    bar->setValue(m_top_line);
    bar->setEnabled(count > rows);
    m_updating_bars = false;
}

void CTextView::RecalcHorzScrollBar() {
    if (m_no_horz_bar_update) {
        return;
    }
    const int columns = GetScreenColumns();
    const int widest = m_buffer ? m_buffer->GetWidestLine() : 0;
    if (widest <= columns && m_left_column != 0) {
        m_left_column = 0;
        viewport()->update();
    }
    m_updating_bars = true;
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, std::max(0, widest - 1 - columns + 1));
    bar->setPageStep(std::max(1, columns));
    bar->setSingleStep(1);
    bar->setValue(m_left_column);
    bar->setEnabled(widest > columns);
    m_updating_bars = false;
}

// Runs when the user moves a bar. The pixel distances are not used: the view reads the bars'
// values as a line and a column and repaints.
void CTextView::scrollContentsBy(int dx, int dy) {
    (void)dx;
    (void)dy;
    if (m_updating_bars) {
        return;
    }
    const int top = verticalScrollBar()->value();
    // The bar counts hidden lines as well. A position on one of them keeps the old top line, since
    // painting has to begin on a visible line.
    if (m_buffer && top < GetLineCount() && !m_buffer->IsLineHidden(top)) {
        m_top_line = top;
    }
    m_left_column = horizontalScrollBar()->value();
    viewport()->update();
    UpdateCaret();
}

// Sets the top line without checking it, so callers pass a visible line within the text; the bar
// follows under the guard that silences scrollContentsBy.
void CTextView::ApplyTopLine(int line) {
    if (line == m_top_line) {
        return;
    }
    m_top_line = line;
    m_updating_bars = true;
    verticalScrollBar()->setValue(line);
    m_updating_bars = false;
    viewport()->update();
    UpdateCaret();
}

void CTextView::SetTopLine(int line) {
    const int count = GetLineCount();
    const int rows = GetScreenRows();
    if (line + rows >= count + 1) {
        // May come out negative when the text is shorter than the screen; the clamp below turns
        // that into 0.
        line = count + 1 - rows;
    }
    line = std::clamp(line, 0, std::max(0, count - 1));
    if (m_buffer) {
        line = std::max(0, m_buffer->GetVisibleLine(line));
    }
    ApplyTopLine(line);
}

void CTextView::SetLeftColumn(int column) {
    column = std::max(0, column);
    if (column == m_left_column) {
        return;
    }
    m_left_column = column;
    m_updating_bars = true;
    horizontalScrollBar()->setValue(column);
    m_updating_bars = false;
    viewport()->update();
    UpdateCaret();
}

void CTextView::ScrollLineUp() {
    if (m_buffer && m_top_line > 0) {
        SetTopLine(std::max(0, m_buffer->MoveVisibleLines(m_top_line, -1)));
    }
}

void CTextView::ScrollLineDown() {
    if (m_buffer) {
        SetTopLine(m_buffer->MoveVisibleLines(m_top_line, 1));
    }
}

// Asks for a repaint of a range of lines, which may be given in either order; a negative last line
// means down to the bottom of the window.
void CTextView::InvalidateLines(int first, int last) {
    if (!m_buffer) {
        viewport()->update();
        return;
    }
    const int line_height = GetLineHeight();
    const int height = viewport()->height();
    if (last < 0) {
        const int top = std::max(0, ScreenRowOf(first)) * line_height;
        if (top < height) {
            viewport()->update(QRect(0, top, viewport()->width(), height - top));
        }
        return;
    }
    const int low_row = std::max(0, ScreenRowOf(std::min(first, last)));
    const int high_row = ScreenRowOf(std::max(first, last));
    // Nothing to do when the whole range lies above or below the screen. The low row was raised to
    // 0 before, so a range that starts above the screen still repaints its visible part.
    if (high_row < 0 || low_row * line_height >= height) {
        return;
    }
    viewport()->update(QRect(0, low_row * line_height, viewport()->width(), (high_row - low_row + 1) * line_height));
}

int CTextView::ScreenRowOf(int line) {
    if (!m_buffer) {
        return 0;
    }
    // Counting stops one row past the screen, so a far line costs no long walk. For such a line
    // the result only says that it is off the screen and must not be used as a distance.
    const int limit = GetScreenRows() + 1;
    int row = 0;
    if (line < m_top_line) {
        for (int at = m_top_line; at > line && row > -limit; --at) {
            row -= m_buffer->IsLineHidden(at - 1) ? 0 : 1;
        }
        return row;
    }
    for (int at = m_top_line; at < line && row < limit; ++at) {
        row += m_buffer->IsLineHidden(at) ? 0 : 1;
    }
    return row;
}

void CTextView::ScrollColumnLeft() {
    SetLeftColumn(m_left_column - 1);
}

void CTextView::ScrollColumnRight() {
    if (m_buffer && m_left_column < m_buffer->GetWidestLine() - 1) {
        SetLeftColumn(m_left_column + 1);
    }
}

// Scrolls as little as needed to show the position: a line above becomes the top row, a line below
// the bottom row, and one already on screen leaves the top line alone unless the last line alone
// would show.
void CTextView::EnsureVisible(int column, int line) {
    if (!m_buffer || GetLineCount() == 0) {
        return;
    }
    const int rows = std::max(1, GetScreenRows());
    int top = m_top_line;
    if (line < top) {
        top = line;
    } else if (ScreenRowOf(line) >= rows) {
        top = std::max(0, m_buffer->MoveVisibleLines(line, -(rows - 1)));
    }
    // Showing only the last line at the top wastes the screen: it goes to
    // the bottom instead.
    const int last = GetLineCount() - 1;
    if (top == last && rows > 1) {
        top = std::max(0, m_buffer->MoveVisibleLines(last, -(rows - 1)));
    }
    if (top != m_top_line) {
        ApplyTopLine(top);
    }
    constexpr int kScrollSlack = 4;
    const int x = ColumnToX(line, column);
    const int char_width = GetCharWidth();
    if (x < GetMarginWidth()) {
        // Leaves some columns of context to the left: column 20 scrolls to 16. A result below 8
        // goes to 0 instead, so column 11 shows the line from its start.
        const int left = column - kScrollSlack;
        SetLeftColumn(left < 2 * kScrollSlack ? 0 : left);
    } else if (x >= viewport()->width() - char_width) {
        // With a window of 800 pixels and characters of 8, an x of 810 lies 18 pixels past the
        // limit of 792, which gives 18 / 8 + 1 = 3 columns, and 4 more for context.
        const int overflow = (x - (viewport()->width() - char_width)) / char_width + 1;
        SetLeftColumn(m_left_column + overflow + kScrollSlack);
    }
}

void CTextView::GoToLine(int line, bool select) {
    const int count = GetLineCount();
    // A line number equal to the count is accepted and means the last line; anything further out
    // is ignored.
    if (line < 0 || line > count || count == 0) {
        return;
    }
    line = std::min(line, count - 1);
    constexpr int kComfortRows = 4;
    const int rows = std::max(1, GetScreenRows());
    const int upper = m_buffer->MoveVisibleLines(m_top_line, kComfortRows);
    const int lower = m_buffer->MoveVisibleLines(m_top_line, std::max(0, rows - kComfortRows));
    // A line that is already on screen and at least four rows from its edges does not scroll; any
    // other is brought to the middle.
    if (line < upper || line > lower) {
        SetTopLine(std::max(0, m_buffer->MoveVisibleLines(line, -(rows / 2))));
    }
    SetCaret({0, line}, /*notify=*/true);
    UpdateCaret();
    m_keyboard_anchor = m_caret;
    if (select) {
        // A selected line includes its line break, so the selection ends at column 0 of the next
        // line. The last line has none after it and ends at its own width.
        const STextPos end = line + 1 < count ? STextPos{0, line + 1} : STextPos{GetLineEndColumn(line), line};
        SetSelection({0, line}, end);
    } else {
        SetSelection(m_caret, m_caret);
    }
}

// ---- Caret -------------------------------------------------------------------------------

void CTextView::SetCaret(STextPos pos, bool notify) {
    // All caret moves in this group of methods pass through here, which keeps the caret off the
    // second half of a surrogate pair.
    m_caret = SnapToCharBoundary(pos);
    if (notify) {
        OnCaretMoved();
    }
}

void CTextView::MoveCaretTo(STextPos pos) {
    SetCaret(pos, /*notify=*/true);
    EnsureVisible(m_caret.x, m_caret.y);
    UpdateCaret();
}

// The quiet counterpart of MoveCaretTo: the position is clamped, but OnCaretMoved is not called
// and the view does not scroll.
void CTextView::MoveCaretClamped(STextPos pos) {
    SetCaret(ClampTextPos(pos), /*notify=*/false);
    UpdateCaret();
}

QRect CTextView::GetCaretRect() {
    const QPoint point = TextPosToClient(m_caret, /*for_caret=*/true);
    const int line_height = GetLineHeight();
    if (m_block_caret) {
        // Measured to the next character, so the block covers a whole tab or surrogate pair; at
        // least 1 pixel keeps it visible.
        const int width = std::max(1, ColumnToX(m_caret.y, NextCharColumn(m_caret.y, m_caret.x)) - point.x());
        return QRect(point.x(), point.y(), width, line_height);
    }
    if (m_ibeam_caret) {
        return QRect(point.x(), point.y(), 1, line_height);
    }
    return QRect(point.x(), point.y(), GetCharWidth(), 2);
}

void CTextView::UpdateCaret() {
    // A caret that has just moved is shown at once instead of waiting for its next blink.
    m_caret_blink_on = true;
    const bool visible = m_focused && !m_caret_suppressed && m_caret.x >= m_left_column;
    if (visible) {
        // The flash time covers one on and one off phase, so the timer runs at half of it: 1000 ms
        // give a change every 500 ms. Zero means that the platform wants no blinking, and no timer
        // is started.
        const int interval = QApplication::cursorFlashTime() / 2;
        if (interval > 0) {
            m_blink_timer.start(interval, this);
        }
    } else {
        m_blink_timer.stop();
    }
    viewport()->update();
    // Tells the input method that the caret rectangle it gets from inputMethodQuery may have
    // moved.
    updateMicroFocus();
}

void CTextView::GetIntelliAnchors(QPoint& list, QPoint& tip) {
    list = TextPosToClient(m_caret, /*for_caret=*/true) + QPoint(0, GetLineHeight());
    tip = list - QPoint(GetCharWidth(), 0);
}

void CTextView::DrawCaret(QPainter& painter) {
    if (!m_focused || m_caret_suppressed || !m_caret_blink_on || m_caret.x < m_left_column || !m_buffer) {
        return;
    }
    if (m_caret.y < m_top_line || m_buffer->IsLineHidden(m_caret.y)) {
        return;
    }
    const int row = ScreenRowOf(m_caret.y);
    // Row GetScreenRows() is the cut-off row at the bottom, where the caret may still be partly
    // seen.
    if (row < 0 || row > GetScreenRows()) {
        return;
    }
    const QRect rect = GetCaretRect();
    if (rect.top() > viewport()->height()) {
        return;
    }
    painter.setClipRect(QRect(GetMarginWidth(), 0, viewport()->width(), viewport()->height()));
    if (m_block_caret) {
        // XOR with white inverts what is already there, so the character under the block stays
        // readable. This works only after the text has been painted, which is why paintEvent draws
        // the caret last.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.fillRect(rect, Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.fillRect(rect, Q(GetColor(CK_TEXT)));
    }
    painter.setClipping(false);
}

// ---- Painting ----------------------------------------------------------------------------

void CTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect clip = event->rect();
    const int line_height = GetLineHeight();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const int margin = GetMarginWidth();
    const int count = GetLineCount();
    int line = m_buffer ? m_buffer->MoveVisibleLines(m_top_line, 0) : 0;
    for (int y = 0; y < height; y += line_height) {
        const QRect row(0, y, width, line_height);
        if (line < count) {
            if (row.intersects(clip)) {
                const DWORD marks = DrawLine(painter, QRect(margin, y, width - margin, line_height), line);
                DrawMargin(painter, QRect(0, y, margin, line_height), line, marks);
            }
            // The walk goes on for rows outside the repainted area as well, since each row's line
            // is found from the one before. After the last visible line this has to reach the line
            // count, or that line would be drawn again further down.
            line = m_buffer->MoveVisibleLines(line, 1);
            continue;
        }
        if (row.intersects(clip)) {
            painter.fillRect(QRect(margin, y, width - margin, line_height), Q(GetColor(CK_BACKGROUND)));
            DrawMargin(painter, QRect(0, y, margin, line_height), -1, 0);
        }
    }
    DrawCaret(painter);
}

// Gives the selected columns of one line. INT_MAX as the end stands for a selection that runs on
// over the line break, so callers must cap it before working out pixels. The two columns are
// meaningful only when the answer is true.
bool CTextView::GetLineSelection(int line, int& from_column, int& to_column) {
    if (!HasSelection() || line < m_sel_start.y || line > m_sel_end.y) {
        return false;
    }
    if (IsColumnMode()) {
        // In a proportional font the same column lies at a different x on each line, so the block
        // is kept as pixel edges and turned into columns per line. Edges that fall within one
        // character still select that character.
        if (IsProportionalFont()) {
            from_column = TextXToColumn(line, std::min(m_block_left, m_block_right));
            to_column = TextXToColumn(line, std::max(m_block_left, m_block_right));
            if (from_column == to_column && !IsZeroWidthColumnBlock()) {
                to_column = from_column + 1;
            }
        } else {
            from_column = std::min(m_sel_start.x, m_sel_end.x);
            to_column = std::max(m_sel_start.x, m_sel_end.x);
        }
        from_column = SnapToCharBoundary({from_column, line}).x;
        to_column = SnapToCharBoundary({to_column, line}).x;
        return true;
    }
    from_column = line == m_sel_start.y ? m_sel_start.x : 0;
    to_column = line == m_sel_end.y ? m_sel_end.x : INT_MAX;
    return from_column < to_column || line != m_sel_end.y;
}

// What DrawLine has worked out for one row: the characters as drawn, their
// colours, the visible columns and the selection on the line.
struct CTextView::SLineDraw {
    QRect row;
    int line = 0;
    // Points into the buffer or into m_line_text, so it holds only while the row is being drawn.
    const char16_t* chars = nullptr;
    int length = 0;
    int baseline = 0;
    int first_visible = 0;
    int last_visible = 0;
    // The line's own colours replace its syntax colours.
    bool one_pair = false;
    bool hidden_head = false;
    COLORREF text_color = kDefaultColor;
    QColor back_color;
    QColor selection_color;
    bool selected = false;
    // Display columns, which are also indexes into chars, because tabs have been expanded by then;
    // sel_to can be INT_MAX.
    int sel_from = 0;
    int sel_to = 0;
};

// Paints the text part of one row and answers the marks its syntax handler reported, which
// DrawMargin needs for the outlining bracket; the text is therefore drawn before the margin.
DWORD CTextView::DrawLine(QPainter& painter, const QRect& row, int line) {
    COLORREF back = kDefaultColor;
    COLORREF text_color = kDefaultColor;
    const bool one_pair = GetLineColors(line, back, text_color);
    if (back == kDefaultColor) {
        back = GetColor(line == m_caret.y ? CK_CURRENT_LINE : CK_BACKGROUND);
    }
    if (text_color == kDefaultColor) {
        text_color = GetColor(CK_TEXT);
    }
    const QColor back_color = Q(back);
    const bool show_selection = m_focused || m_show_selection_unfocused;
    const QColor selection_color = Q(GetColor(CK_SELECTION_BACK));
    const DWORD line_flags = GetLineFlags(line);
    const bool hidden_head = (line_flags & LF_HIDDEN_HEAD) != 0;

    // A line without tabs or shown blanks is drawn from the buffer in place:
    // copying a line of megabytes for every paint would cost more than
    // drawing the screen.
    const char16_t* chars = GetLineText(line);
    int length = GetLineLength(line);
    // Either way, an index into chars is a display column from here on: a line drawn in place has
    // no tabs, and the others are expanded. The selection columns and colour runs below depend on
    // this.
    if (IsViewWhitespace() || std::any_of(chars, chars + length, NeedsExpanding)) {
        m_buffer->GetExpandedLine(line, m_line_text, IsViewWhitespace());
        chars = m_line_text.GetString();
        length = m_line_text.GetLength();
    }
    int sel_from = 0;
    int sel_to = 0;
    const bool selected = show_selection && GetLineSelection(line, sel_from, sel_to);
    const int char_width = GetCharWidth();

    // The visible characters, for the syntax handler.
    int first_visible = m_left_column;
    int last_visible = m_left_column + row.width() / char_width + 1;
    if (IsProportionalFont()) {
        // The scroll offset is a pixel distance of whole character widths, which in a proportional
        // font can cover more or fewer characters than m_left_column says, so both ends are looked
        // up in the measured line.
        first_visible = TextXToColumn(line, m_left_column * char_width);
        last_visible = TextXToColumn(line, m_left_column * char_width + row.width() + 2 * char_width) + 1;
    }
    ISyntaxHandler* handler = m_buffer->GetSyntaxHandler();
    // Parsing a line starts from the state stored for the line before it; the first line starts
    // from 0.
    const DWORD cookie = line > 0 ? m_buffer->GetParseCookie(line - 1) : 0;
    // Cleared even without a handler, or the line would be painted with the runs of the previous
    // one.
    m_color_runs.clear();
    DWORD marks = 0;
    if (handler) {
        marks = handler->ParseLine(cookie, chars, line, length, &m_color_runs, first_visible, last_visible);
    }

    painter.save();
    painter.setClipRect(row);
    painter.setFont(m_font);
    const QFontMetrics metrics(m_font);
    // The pixel added to the line height is taken off before centring. A row at 34 of height 17
    // with a font of height 16 and ascent 12 puts the baseline at 34 + 0 + 12 = 46.
    const int baseline = row.top() + (row.height() - 1 - metrics.height()) / 2 + metrics.ascent();

    if (length == 0) {
        painter.fillRect(row, back_color);
        // A selected empty line shows a strip one space wide, which stands for its line break. The
        // last line of the selection gets none, because its break is not selected.
        if (selected && !IsColumnMode() && !m_virtual_spaces && line < m_sel_end.y) {
            painter.fillRect(QRect(row.left() - m_left_column * char_width, row.top(), m_space_width, row.height()),
                             selection_color);
        }
    } else {
        // The initialisers name the fields in the order the struct declares them, as the language
        // requires; a field moved there has to move here too.
        const SLineDraw draw{.row = row,
                             .line = line,
                             .chars = chars,
                             .length = length,
                             .baseline = baseline,
                             .first_visible = first_visible,
                             .last_visible = last_visible,
                             .one_pair = one_pair,
                             .hidden_head = hidden_head,
                             .text_color = text_color,
                             .back_color = back_color,
                             .selection_color = selection_color,
                             .selected = selected,
                             .sel_from = sel_from,
                             .sel_to = sel_to};
        DrawLineRuns(painter, draw);
    }
    // Selects the area past the last character, which exists only in column mode and with virtual
    // space. It has to follow DrawLineRuns, whose tail fill would paint over it.
    if (selected && (IsColumnMode() || m_virtual_spaces)) {
        const int from = std::max(sel_from, length);
        // The cap stands in for INT_MAX, whose product with the character width would overflow an
        // int; 1048576 columns of 8 pixels still fit easily.
        const int to = std::min(sel_to, 1 << 20);
        if (to > from) {
            const int x0 = ColumnToX(line, from);
            painter.fillRect(QRect(x0, row.top(), ColumnToX(line, to) - x0, row.height()), selection_color);
        }
    }
    if (IsZeroWidthColumnBlock() && line >= m_sel_start.y && line <= m_sel_end.y) {
        painter.fillRect(QRect(ColumnToX(line, m_sel_start.x), row.top(), 2, row.height()), Q(kRed));
    }
    painter.restore();
    return marks;
}

// The colour runs of a line that has characters, each cut into the pieces
// before, inside and after the selection, then the row's tail.
void CTextView::DrawLineRuns(QPainter& painter, const SLineDraw& draw) {
    const QRect& row = draw.row;
    const int line = draw.line;
    const char16_t* chars = draw.chars;
    const int length = draw.length;
    const QColor& back_color = draw.back_color;
    // Runs: one piece when the line takes one colour pair.
    struct SRun {
        int start;
        COLORREF text;
        COLORREF back;
    };
    std::vector<SRun> runs;
    // One pair, or no runs at all, makes a single run over the whole line in the line's text
    // colour.
    if (draw.one_pair || m_color_runs.empty()) {
        runs.push_back({0, draw.text_color, kDefaultColor});
    } else {
        // Runs need not begin at column 0; the characters before the first one get the plain text
        // colour, as they would otherwise not be painted.
        if (m_color_runs.front().start > 0) {
            runs.push_back({0, draw.text_color, kDefaultColor});
        }
        for (const SColorRun& run : m_color_runs) {
            runs.push_back({run.start, run.text, draw.hidden_head ? kDefaultColor : run.back});
        }
    }
    const int visible_from = std::max(0, draw.first_visible - 1);
    for (size_t run_idx = 0; run_idx < runs.size(); ++run_idx) {
        const int run_start = CharStart(chars, length, runs[run_idx].start);
        // A run ends where the next one starts, so the runs must come in ascending order; an empty
        // or reversed one is skipped below.
        const int run_end = run_idx + 1 < runs.size() ? CharStart(chars, length, runs[run_idx + 1].start) : length;
        if (run_end <= run_start || run_end < visible_from || run_start > draw.last_visible + 1) {
            continue;
        }
        const bool last_run = run_idx + 1 == runs.size();
        const QColor run_back = runs[run_idx].back == kDefaultColor ? back_color : Q(runs[run_idx].back);
        const QColor run_text = Q(runs[run_idx].text);
        // Only the visible part of a run is drawn: one run may cover
        // megabytes of a long line, and shaping it whole for every paint
        // would cost more than the whole screen.
        const int draw_start = std::max(run_start, CharStart(chars, length, visible_from));
        const int draw_end = std::min(run_end, CharStart(chars, length, draw.last_visible + 2));
        if (draw_end <= draw_start) {
            continue;
        }
        // Pieces before, inside and after the selection.
        int bounds[4] = {draw_start, draw_end, draw_end, draw_end};
        if (draw.selected) {
            // For a run drawn from 10 to 30, a selection of 15 to 20 gives the bounds 10, 15, 20,
            // 30. A selection of the whole line gives 10, 10, 30, 30, so only the middle piece has
            // characters; without a selection only the first piece has any.
            bounds[1] = std::clamp(draw.sel_from, draw_start, draw_end);
            bounds[2] = std::clamp(draw.sel_to, draw_start, draw_end);
        }
        for (int piece = 0; piece < 3; ++piece) {
            const int from = bounds[piece];
            const int to = bounds[piece + 1];
            if (to <= from) {
                continue;
            }
            const bool in_selection = draw.selected && piece == 1;
            const int x0 = ColumnToX(line, from);
            const int x1 = ColumnToX(line, to);
            const QColor fill = in_selection ? draw.selection_color : run_back;
            painter.fillRect(QRect(x0, row.top(), x1 - x0, row.height()), fill);
            // A run with its own background leaves the lowest pixel row in the line's background
            // colour; the last run of the line keeps its full height.
            if (!in_selection && runs[run_idx].back != kDefaultColor && !last_run) {
                painter.fillRect(QRect(x0, row.bottom(), x1 - x0, 1), back_color);
            }
            // Selected characters keep the colour of their run; only the fill behind them changes.
            painter.setPen(run_text);
            DrawTextPiece(painter, chars, line, from, to, draw.baseline);
        }
        if (draw.hidden_head) {
            painter.fillRect(QRect(ColumnToX(line, draw_start), row.bottom(),
                                   ColumnToX(line, draw_end) - ColumnToX(line, draw_start), 1),
                             Q(kRed));
        }
    }
    // The line tail.
    const int end_x = ColumnToX(line, length);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge.
    if (end_x < row.right() + 1) {
        painter.fillRect(QRect(end_x, row.top(), row.right() + 1 - end_x, row.height()), back_color);
    }
}

// Draws the characters from..to over a background that is already filled. The piece must not begin
// or end inside a surrogate pair; the callers' bounds have been moved to character starts.
void CTextView::DrawTextPiece(QPainter& painter, const char16_t* chars, int line, int from, int to, int baseline) {
    if (IsProportionalFont()) {
        painter.drawText(QPoint(ColumnToX(line, from), baseline), QString::fromUtf16(chars + from, to - from));
        return;
    }
    // Fixed pitch: plain stretches at once, wide characters in their own cell.
    int stretch = from;
    // Runs up to and including the end, so that the last stretch is drawn too. For two Latin
    // letters, a wide character and another letter, the first two are drawn together at column 0,
    // the wide one alone at column 2 and the last letter at column 3.
    for (int idx = from; idx <= to; ++idx) {
        if (idx < to && !NeedsOwnCell(chars[idx])) {
            continue;
        }
        if (idx > stretch) {
            painter.drawText(QPoint(ColumnToX(line, stretch), baseline),
                             QString::fromUtf16(chars + stretch, idx - stretch));
        }
        if (idx == to) {
            break;
        }
        int units = 1;
        if (IsHighSurrogate(chars[idx]) && idx + 1 < to && IsLowSurrogate(chars[idx + 1])) {
            units = 2;
        }
        if (chars[idx] != u'\t') {
            painter.drawText(QPoint(ColumnToX(line, idx), baseline), QString::fromUtf16(chars + idx, units));
        }
        // Steps over the second half of a pair; the loop itself adds the other unit.
        idx += units - 1;
        stretch = idx + 1;
    }
}

// Paints the margin and the outlining gutter of one row; a line of -1 stands for a row below the
// text, which gets the colours but no marks.
void CTextView::DrawMargin(QPainter& painter, const QRect& row, int line, DWORD marks) {
    const bool margin_shown = (m_view_flags & VF_SELECTION_MARGIN) != 0;
    const bool gutter = (m_view_flags & VF_OUTLINING) != 0;
    if (!margin_shown && !gutter) {
        painter.fillRect(row, Q(GetColor(CK_BACKGROUND)));
        return;
    }
    const COLORREF margin_color = GetColor(m_focused ? CK_MARGIN_FOCUSED : CK_MARGIN_UNFOCUSED);
    painter.fillRect(QRect(row.left(), row.top(), row.width() - 2, row.height()), Q(margin_color));
    // The last two pixels take the text background and keep the margin apart from the text.
    painter.fillRect(QRect(row.right() - 1, row.top(), 2, row.height()), Q(GetColor(CK_BACKGROUND)));
    if (line < 0) {
        return;
    }
    const DWORD flags = GetLineFlags(line);
    const QColor text_color = Q(GetColor(CK_TEXT));
    if ((flags & LF_BOOKMARK) && margin_shown) {
        painter.fillRect(QRect(row.left(), row.top(), m_margin_width - 4, row.height()), Q(kBookmarkColor));
    }
    const int edge = row.right() + 1;
    // The box is centred 9 pixels left of the margin's edge: a margin 27 pixels wide gives a
    // centre of 18 and a box from 14 to 22.
    const int mid_x = edge - kBoxSize;
    const int mid_y = row.top() + row.height() / 2;
    const QRect box(mid_x - kBoxSize / 2, mid_y - kBoxSize / 2, kBoxSize, kBoxSize);
    if (gutter) {
        // The bracket of a multi-line selection, else the syntax handler's.
        int kind = 0; // 4 first line, 8 last line, 16 between
        if (HasSelection() && m_sel_start.y != m_sel_end.y) {
            const int last = m_sel_end.x == 0 ? m_sel_end.y - 1 : m_sel_end.y;
            if (line == m_sel_start.y) {
                kind = 4;
            } else if (line == last) {
                kind = 8;
            } else if (line > m_sel_start.y && line < last) {
                kind = 16;
            }
        } else if ((marks & 0x0C) != 0x0C) {
            kind = (marks & 4) ? 4 : (marks & 8) ? 8 : (marks & 0x10) ? 16 : 0;
        }
        painter.setPen(text_color);
        // The first line of a hidden block gets its own box with a plus further down, so the minus
        // is not drawn here.
        if (kind == 4 && !(flags & LF_HIDDEN_HEAD)) {
            // drawRect outlines a rectangle one pixel wider and higher than its size, so the size
            // is reduced to stay on the filled box.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.drawLine(box.left() + 2, mid_y, box.right() - 2, mid_y);
            painter.drawLine(mid_x, box.bottom() + 1, mid_x, row.bottom());
        } else if (kind == 8) {
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.drawLine(box.left() + 2, mid_y, box.right() - 2, mid_y);
            painter.drawLine(mid_x, row.top(), mid_x, box.top() - 1);
        } else if (kind == 16) {
            painter.drawLine(mid_x, row.top(), mid_x, row.bottom());
        }
    }
    if (flags & LF_HIDDEN_HEAD) {
        if (gutter) {
            painter.fillRect(box, Q(kHiddenHeadBox));
            painter.setPen(Qt::black);
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            painter.drawLine(box.left() + 2, mid_y, box.right() - 2, mid_y);
            painter.drawLine(mid_x, box.top() + 2, mid_x, box.bottom() - 2);
        } else {
            // Without a gutter there is no room for a box, so the whole margin cell is framed
            // instead.
            painter.setPen(text_color);
            painter.drawRect(row.adjusted(0, 0, -1, -1));
        }
    }
    if (margin_shown && (m_view_flags & VF_LINE_NUMBERS)) {
        const QString text = (line == 0 || line % 5 == 4) ? QString::number(line + 1) : QStringLiteral(".");
        painter.setFont(m_margin_font);
        painter.setPen(text_color);
        const QRect text_rect(row.left(), row.top(), row.width() - (gutter ? 15 : 4), row.height());
        painter.drawText(text_rect, Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

// ---- Window events ---------------------------------------------------------------------

void CTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Both counts depend on the viewport size and must be dropped before the bars are recalculated
    // from them.
    m_screen_rows = -1;
    m_screen_columns = -1;
    RecalcVertScrollBar();
    RecalcHorzScrollBar();
    // Applies the scroll limit for the new height: in a window that has grown, the text moves down
    // rather than leaving empty rows below it.
    SetTopLine(m_top_line);
}

void CTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    m_focused = true;
    UpdateCaret();
}

void CTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_focused = false;
    // Once the focus is gone the view may not see the button released, so a running mouse
    // selection ends here.
    EndMouseDrag();
    UpdateCaret();
}

void CTextView::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text is passed on; text still being composed is not shown in the view.
    if (!event->commitString().isEmpty()) {
        OnImeCommit(event->commitString());
    }
    event->accept();
}

QVariant CTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The caret rectangle may need fonts and lines to be measured first, which fills caches, while
    // Qt declares this query const.
    auto* self = const_cast<CTextView*>(this);
    switch (query) {
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        // The caret is in viewport coordinates and Qt expects those of the widget.
        return self->GetCaretRect().translated(viewport()->pos());
    case Qt::ImFont:
        return m_font;
    case Qt::ImEnabled:
        return true;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The editor keeps Tab and Shift+Tab: they never move the focus on.
bool CTextView::focusNextPrevChild(bool next) {
    (void)next;
    return false;
}

bool CTextView::event(QEvent* event) {
    if (HandleMessageEvent(event)) {
        return true;
    }
    // First polish stands for window creation: the default font and the
    // buffer of the derived view.
    if (event->type() == QEvent::Polish && !m_created) {
        m_created = true;
        if (std::optional<QFont> font = GetDefaultFont()) {
            SetFont(*font);
        }
        // A buffer that is already connected is left alone, because ConnectBuffer would send the
        // caret and scroll position back to the start.
        if (GetTextBuffer() != m_buffer) {
            ConnectBuffer();
        }
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's own key table comes before the window's shortcuts.
        auto* key_event = static_cast<QKeyEvent*>(event);
        const SVirtualKeyPress press = VirtualKeyFromEvent(*key_event);
        if (press.virtual_key != 0 &&
            FindAcceleratorCommand(LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL), press.virtual_key, press.modifiers)) {
            // Accepting a ShortcutOverride makes Qt deliver the key to this widget as an ordinary
            // key press instead of triggering the shortcut.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool CTextView::viewportEvent(QEvent* event) {
    return QAbstractScrollArea::viewportEvent(event);
}
