/*
 * Keeps a scrolling grid's columns, sizes, scroll position and selection in step with a data
 * source, and converts between cells and viewport pixels. UpdateColumns reads counts and widths
 * from the source, SyncWithData follows a changed row count, and UpdateScrollBars then bounds the
 * position. Frozen rows come first; m_top_row counts from the first unfrozen row, so the topmost
 * scrolled row is m_frozen_rows + m_top_row. Methods address columns by visible position, and
 * m_columns maps each position to a data column. The counter m_paint_suspended holds back
 * repaints, and m_in_scroll_update marks scroll bar changes the grid makes itself.
 */
#include "grid/grid_wnd.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "foundation/colors.h"
#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/font_cache.h"
#include "foundation/theme_colors.h"
#include "grid/grid_wnd_internal.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kDefaultFontPoints = 10;
constexpr int kTreeCaptionSlack = 2; // pixels right of a tree caption, so it is never cut short
constexpr char16_t kDefaultFontFace[] = u"Tahoma";
// These limits bind ZoomFont only; SetFontByName takes any positive size.
constexpr int kSmallestZoomPoints = 4;
constexpr int kLargestZoomPoints = 72;

} // namespace

QFont GridFontFor(HCELLFONT font) {
    // The cache hands out one entry per description for the life of the
    // program; the pooled description pointer is a stable key, so painting
    // looks a cell's font up without building the description's key again.
    static std::unordered_map<HCELLFONT, QFont> known;
    const auto found = known.find(font);
    if (found != known.end()) {
        return found->second;
    }
    // Used when `font` is null; the resulting font is then cached under the null key like any
    // other.
    SFontDescription description;
    description.points = kDefaultFontPoints;
    description.face = kDefaultFontFace;
    const QFont made = GetFontCache().GetFont(font != nullptr ? *font : description).font;
    known.emplace(font, made);
    return made;
}

// ---- Construction ------------------------------------------------------------

CGridWnd::CGridWnd(QWidget* parent) : QAbstractScrollArea(parent) {
    // The list must hold at least one rectangle, because other methods read m_selection[0] without
    // checking. A rectangle with a negative left stands for no selection.
    m_selection.Add(SCellRect{});
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Qt does not erase the viewport before a paint event with this attribute, so the painting has
    // to fill every pixel itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::StyledPanel);
    GridCreated();
    m_auto_scroll_timer = new QTimer(this);
    m_auto_scroll_timer->setInterval(kAutoScrollMs);
    QObject::connect(m_auto_scroll_timer, &QTimer::timeout, this, [this] { OnAutoScrollTimer(); });
    // Must run before the two row colours are set, since both start from the background it loads.
    ApplyThemeColors();
    m_row_colors[0] = m_back;
    m_row_colors[1] = m_back;
    SFontDescription description;
    description.points = kDefaultFontPoints;
    description.face = kDefaultFontFace;
    // The font comes before the column update because header and cell widths are measured in it.
    SetGridFont(InternCellFont(description));
    UpdateColumns(kUpdateRebuild | kUpdateRowHeader);
}

CGridWnd::~CGridWnd() {
    // The editor and the column picker are closed while the grid's own members still exist.
    m_editor.reset();
    HideColumnPicker();
    GridDestroyed();
}

// Takes over the placeholder's parent, object name, geometry and layout slot, then deletes the
// placeholder. Because the grid takes the name too, a second call can find the grid itself; the
// test against `this` keeps it from deleting itself.
bool CGridWnd::CreateInDialog(QWidget* dialog) {
    if (dialog == nullptr) {
        return false;
    }
    QWidget* placeholder = dialog->findChild<QWidget*>(QString::number(kGridPlaceholderId));
    if (placeholder == nullptr || placeholder == this) {
        return false;
    }
    QWidget* host = placeholder->parentWidget();
    setParent(host);
    setObjectName(QString::number(kGridPlaceholderId));
    setGeometry(placeholder->geometry());
    if (host != nullptr && host->layout() != nullptr) {
        // replaceWidget hands the old layout item to the caller, who must delete it. It returns
        // null when the placeholder is not in the layout, and deleting null does nothing.
        delete host->layout()->replaceWidget(placeholder, this);
    }
    delete placeholder;
    show();
    return true;
}

// ---- Data ----------------------------------------------------------------------

void CGridWnd::SetDataSource(IGridData* source, bool auto_fit) {
    // An open edit belongs to a cell of the old source, so it is ended before the source is
    // switched.
    EndCellEdit();
    m_source = source;
    if (auto_fit) {
        UpdateColumns(kUpdateRebuild | kUpdateRowHeader);
        m_top_row = 0;
        m_horz_offset = 0;
        UpdateScrollBars(/*keep_positions=*/false);
    } else {
        // Without flags the column list and widths stay as they are. Only the row count is read
        // again, and the selection is clamped, or dropped when the current cell no longer exists.
        UpdateColumns(0);
        UpdateScrollBars(/*keep_positions=*/true);
    }
    InvalidateAll();
}

void CGridWnd::Refresh() {
    const int old_rows = m_row_count;
    const std::size_t old_columns = m_columns.size();
    // Measuring without a rebuild keeps the column list, and a new width replaces the old one only
    // when it is larger, so a refresh does not make columns narrower.
    UpdateColumns(kUpdateMeasure | kUpdateRowHeader);
    if (old_rows != m_row_count || old_columns != m_columns.size()) {
        UpdateScrollBars(/*keep_positions=*/true);
    }
    InvalidateAll();
}

// Reads the row count on every call; the flags add the slower work. kUpdateRebuild makes the
// column list anew and drops freezing and selection, kUpdateMeasure widens the existing columns,
// and kUpdateRowHeader measures the row labels.
void CGridWnd::UpdateColumns(unsigned flags) {
    m_row_count = m_source != nullptr ? std::max(0, m_source->GetRowCount()) : 0;
    // At least one row is left to scroll: of 3 rows, no more than 2 stay frozen.
    m_frozen_rows = std::clamp(m_frozen_rows, 0, std::max(0, m_row_count - 1));
    // Only the first rows are measured, so a long table does not have to deliver all its text; a
    // wider text further down does not count.
    const int sample = std::min(m_row_count, kMeasureSampleRows);
    if ((flags & (kUpdateRebuild | kUpdateRowHeader)) != 0) {
        if (!HasStyle(kGridRowHeader)) {
            m_row_header_width = 0;
        } else {
            const QFont header_font = GetHeaderFont();
            CString number;
            // Leaves room for the row numbers of a growing table: with 950 rows the text measured
            // is 1050, so four digits already fit.
            number.Format(u"%d", m_row_count + 100);
            int width = TextWidth(header_font, number);
            if ((flags & kUpdateRowHeader) != 0 && m_source != nullptr) {
                for (int row = 0; row < sample; ++row) {
                    SCellFormat format;
                    const char16_t* label = m_source->GetHeaderText(kHeaderRowLabel, row, -1, format);
                    if (label == nullptr || label[0] == 0) {
                        continue;
                    }
                    if (label[0] != u'\n') {
                        width = std::max(width, TextWidth(header_font, CString(label)));
                        continue;
                    }
                    // A tree label: its glyph boxes, then the caption after
                    // the second line feed, clear of the header's right line.
                    const char16_t* caption = label + 1;
                    while (*caption != 0 && *caption != u'\n') {
                        ++caption;
                    }
                    // The caption counts only when the walk stopped at a line feed. A label
                    // without a second one ends at its terminating zero and adds just the width of
                    // its glyph boxes.
                    const int caption_width =
                        *caption == u'\n' ? TextWidth(header_font, CString(caption + 1)) + kTreeCaptionSlack : 0;
                    width = std::max(width, MeasureCellGlyphs(label + 1) + caption_width);
                }
                width += 4;
            }
            m_row_header_width = width;
        }
    }
    if ((flags & kUpdateRebuild) != 0) {
        m_columns.clear();
        m_number_widths.clear();
        const int data_columns = m_source != nullptr ? m_source->GetColumnCount() : 0;
        for (int data_column = 0; data_column < data_columns; ++data_column) {
            // Hidden columns get no entry, so visible positions and data columns can differ: with
            // data column 1 of three hidden, visible column 1 shows data column 2.
            if (m_source->GetColumnWidth(data_column) != kColumnWidthHidden) {
                // Starting at width 0 lets the measuring below set the width freely, since the old
                // width would act as a lower limit.
                m_columns.push_back(SGridColumn{0, data_column});
            }
        }
    }
    if ((flags & (kUpdateRebuild | kUpdateMeasure)) != 0 && m_source != nullptr) {
        const QFont header_font = GetHeaderFont();
        for (SGridColumn& column : m_columns) {
            int width = m_source->GetColumnWidth(column.data_column);
            if (width == kColumnWidthAuto) {
                width = 0;
                for (int row = 0; row < sample; ++row) {
                    SCellFormat format;
                    const char16_t* text = m_source->GetCellText(row, column.data_column, format);
                    if (text != nullptr && text[0] != 0) {
                        width = std::max(width, TextWidth(FontFor(format.font), CString(text)) + 4);
                    }
                }
                if (HasStyle(kGridTypeHeader)) {
                    SCellFormat format;
                    const char16_t* type = m_source->GetHeaderText(kHeaderTypeName, -1, column.data_column, format);
                    width = std::max(width, TextWidth(header_font, CString(type)) + 6);
                }
                SCellFormat format;
                const char16_t* title = m_source->GetColumnTitle(column.data_column, format);
                // A sorted title gets 8 pixels more: a title 60 pixels wide asks for 72 instead of
                // 64.
                const bool sorted = (format.flags & (kCellSortAscending | kCellSortDescending)) != 0;
                width = std::max(width, TextWidth(header_font, CString(title)) + (sorted ? 8 : 0) + 4);
            }
            // The cap applies to a width given by the source as well as to a measured one. A
            // column already wider than the cap, through SetColumnWidth for example, keeps its
            // width because the larger value wins.
            column.width = std::max(column.width, std::min(width, kMaxMeasuredWidth));
        }
    }
    // A negative value marks the cached height as unknown, and GetFrozenRowsHeight sums the rows
    // again on its next call. Whatever changes row heights or the number of frozen rows must reset
    // it.
    m_frozen_rows_height = -1;
    if ((flags & kUpdateRebuild) != 0) {
        m_frozen_rows = 0;
        m_frozen_columns = 0;
    }
    const int column_count = static_cast<int>(m_columns.size());
    // After a rebuild the old positions may name other columns, and a current cell past the end
    // names nothing, so the current cell and the whole selection start over. Nothing is left to
    // clamp then.
    if ((flags & kUpdateRebuild) != 0 || m_current.column >= column_count || m_current.row >= m_row_count) {
        m_current = m_preferred = m_anchor = m_end = SGridCell{};
        m_selection.RemoveAll();
        m_selection.Add(SCellRect{});
        return;
    }
    // All four edges are clamped, so a rectangle past the end shrinks onto the last row instead of
    // vanishing: with 10 rows, rows 12 to 15 become row 9 alone.
    SCellRect& first = m_selection[0];
    if (first.left >= 0) {
        first.left = std::clamp(first.left, 0, std::max(0, column_count - 1));
        first.right = std::clamp(first.right, 0, std::max(0, column_count - 1));
        first.top = std::clamp(first.top, 0, std::max(0, m_row_count - 1));
        first.bottom = std::clamp(first.bottom, 0, std::max(0, m_row_count - 1));
    }
}

// The light way to follow a source whose row count changed: it measures no columns and asks for no
// cell text. The scroll bars are updated only when the count differs or the flag requests it.
void CGridWnd::SyncWithData(unsigned flags) {
    const int new_count = m_source != nullptr ? std::max(0, m_source->GetRowCount()) : 0;
    const bool changed = new_count != m_row_count || (flags & kSyncUpdateScrollBars) != 0;
    m_row_count = new_count;
    m_frozen_rows = std::clamp(m_frozen_rows, 0, std::max(0, m_row_count - 1));
    m_frozen_rows_height = -1;
    const int last_column = static_cast<int>(m_columns.size()) - 1;
    if (m_current.column >= 0 || m_current.row >= 0) {
        // With 40 rows left, current row 75 moves to row 39. With none left the minimum is -1, and
        // the whole cell is then unset rather than kept with one valid index.
        m_current.column = std::min(m_current.column, last_column);
        m_current.row = std::min(m_current.row, m_row_count - 1);
        if (m_current.column < 0 || m_current.row < 0) {
            m_current = SGridCell{};
        }
    }
    SCellRect& first = m_selection[0];
    if (first.left >= 0) {
        // Only right and bottom are clamped here, so a rectangle that lost all its rows turns
        // inside out and is unset. With 10 rows left, rows 8 to 15 become 8 to 9, while 12 to 15
        // would become 12 to 9.
        first.right = std::min(first.right, last_column);
        first.bottom = std::min(first.bottom, m_row_count - 1);
        if (first.left > first.right || first.top > first.bottom || m_current.row < 0) {
            first = SCellRect{};
        }
    }
    if ((flags & kSyncClampColumns) != 0) {
        for (SCellRect& rect : m_selection) {
            if (rect.left >= 0) {
                rect.left = std::min(rect.left, last_column);
                rect.right = std::min(rect.right, last_column);
            }
        }
    }
    if (changed) {
        UpdateScrollBars(/*keep_positions=*/true);
    }
    // Follows the scroll bar update, so that a row just added already lies within the scroll
    // range.
    if (HasStyle(kGridFollowLastRow) && m_row_count > 0) {
        EnsureRowVisible(m_row_count - 1);
    }
    InvalidateAll();
}

// ---- Style, fonts, colours -------------------------------------------------------

void CGridWnd::SetStyleFlags(DWORD mask, bool on) {
    m_style = on ? (m_style | mask) : (m_style & ~mask);
    setHorizontalScrollBarPolicy(HasStyle(kGridNoHorzScrollBar) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Switching the row header on needs its width measured; switching it off sets the stored width
    // to 0.
    if ((mask & kGridRowHeader) != 0) {
        UpdateColumns(kUpdateRowHeader);
    }
    // Variable row heights are a style too, so the cached height of the frozen rows may no longer
    // hold.
    m_frozen_rows_height = -1;
    UpdateScrollBars(/*keep_positions=*/true);
    InvalidateAll();
}

void CGridWnd::SetFrozenRows(int count) {
    m_frozen_rows_height = -1;
    // A count that would freeze every row freezes none, instead of being clamped. The top row is
    // reset below because it counts from the first unfrozen row and would now mean another one.
    m_frozen_rows = (count >= 0 && count < m_row_count) ? count : 0;
    m_top_row = 0;
    m_horz_offset = 0;
    UpdateScrollBars(/*keep_positions=*/false);
    InvalidateAll();
}

void CGridWnd::SetFrozenColumns(int count) {
    m_frozen_columns = std::max(count, 0);
    InvalidateAll();
}

// The stored count may exceed the columns present and is clamped at each read, which keeps one
// column scrollable: a count of 5 freezes 2 of 3 columns, and all 5 once there are enough.
int CGridWnd::GetFrozenColumns() const {
    return std::clamp(m_frozen_columns, 0, std::max(0, static_cast<int>(m_columns.size()) - 1));
}

// kDefaultColor is resolved to the theme's background at the time of the call and stored as a
// plain colour; ApplyThemeColors does not update the stored values.
void CGridWnd::SetRowBackColors(COLORREF first, COLORREF second) {
    const COLORREF back = ThemeColorByIndex(kThemeResultBack);
    m_row_colors[0] = first == kDefaultColor ? back : first;
    m_row_colors[1] = second == kDefaultColor ? back : second;
    InvalidateAll();
}

void CGridWnd::ResetTextColor() {
    m_text_color = ThemeColorByIndex(kThemeResultText);
}

void CGridWnd::ApplyThemeColors() {
    // The text colour is loaded first because the current row's text colour below is copied from
    // it.
    ResetTextColor();
    m_back = ThemeColorByIndex(kThemeResultBack);
    m_select_back = ThemeColorByIndex(CLR_T_ITEM_SELECT_BACK);
    m_select_frame = ThemeColorByIndex(CLR_T_SELECT_BACK);
    // The current row is tinted as a blended selection is, and keeps the
    // grid's text colour: the selection colour as text on the grid's
    // background is too faint to read in every theme.
    m_current_row_back = BlendColors(m_select_back, m_back);
    m_current_row_text = m_text_color;
    m_current_row_outline = ThemeColorByIndex(CLR_T_ITEM_SELECT_TEXT);
}

// Fonts are compared by pointer, which works for pooled descriptions: the same description gives
// the same pointer, and setting it again costs nothing.
void CGridWnd::SetGridFont(HCELLFONT font) {
    if (font == nullptr || font == m_cell_font) {
        return;
    }
    m_cell_font = font;
    m_default_format.font = font;
    const int height = QFontMetrics(GridFontFor(font)).height();
    // A font 16 pixels high gives data rows of 18 pixels and title lines of 22.
    m_row_height = height + 2;
    m_title_row_height = height + 6;
    m_frozen_rows_height = -1;
    UpdateScrollBars(/*keep_positions=*/true);
    InvalidateAll();
}

void CGridWnd::SetFontByName(const char16_t* face, int points) {
    if (face == nullptr || face[0] == 0 || points <= 0) {
        return;
    }
    SFontDescription description;
    description.points = points;
    description.face = face;
    SetGridFont(InternCellFont(description));
}

void CGridWnd::ZoomFont(bool bigger) {
    if (m_cell_font == nullptr) {
        return;
    }
    SFontDescription description = *m_cell_font;
    // At a size limit the description stays the same, so SetGridFont returns early and only the
    // columns are fitted again.
    description.points = std::clamp(description.points + (bigger ? 1 : -1), kSmallestZoomPoints, kLargestZoomPoints);
    SetGridFont(InternCellFont(description));
    // The old widths were measured in the old font. Fitting replaces every width, including those
    // set through SetColumnWidth.
    FitColumnWidths(/*fill=*/false, /*stretch_last=*/false, /*collapse_empty=*/false);
}

QFont CGridWnd::GetCellFont() const {
    return GridFontFor(m_cell_font);
}

QFont CGridWnd::GetHeaderFont() const {
    return GridFontFor(m_cell_font);
}

QFont CGridWnd::FontFor(HCELLFONT font) const {
    return GridFontFor(font != nullptr ? font : m_cell_font);
}

int CGridWnd::TextWidth(const QFont& font, const CString& text) const {
    if (text.IsEmpty()) {
        return 0;
    }
    // Measure the first line only: titles and cells are drawn on one line.
    QString line = ToQString(text);
    const int break_at = line.indexOf(QLatin1Char('\n'));
    if (break_at >= 0) {
        line.truncate(break_at);
    }
    // Rounded up: a width rounded down leaves a title a fraction of a pixel
    // short, and its painting then cuts it to an ellipsis.
    return MeasureCellTextWidth(font, line);
}

void CGridWnd::SuspendPaint() {
    ++m_paint_suspended;
}

// Suspensions nest: only the call that brings the count back to 0 repaints, once for everything
// held back. A call without a matching SuspendPaint does nothing.
void CGridWnd::ResumePaint() {
    if (m_paint_suspended > 0 && --m_paint_suspended == 0) {
        InvalidateAll();
    }
}

// ---- Columns and rows ---------------------------------------------------------------

int CGridWnd::MeasureColumnWidth(int visible_column, bool collapse_empty) {
    if (visible_column < 0 || visible_column >= GetVisibleColumnCount() || m_source == nullptr) {
        return 0;
    }
    const int data_column = m_columns[visible_column].data_column;
    int width = 0;
    bool all_empty = true;
    // The sample starts at the topmost scrolled row, not at row 0, so fitting the same column
    // after scrolling can give another width.
    const int last = std::min(m_row_count, m_frozen_rows + m_top_row + kMeasureSampleRows);
    for (int row = m_frozen_rows + m_top_row; row < last; ++row) {
        SCellFormat format;
        const char16_t* text = m_source->GetCellText(row, data_column, format);
        if (text != nullptr && text[0] != 0) {
            all_empty = false;
            width = std::max(width, TextWidth(FontFor(format.font), CString(text)) + 4);
        }
    }
    // With `collapse_empty` the title does not count either: a column with no text in the sampled
    // rows gets width 0.
    if (all_empty && collapse_empty) {
        return 0;
    }
    const QFont header_font = GetHeaderFont();
    if (HasStyle(kGridTypeHeader)) {
        SCellFormat format;
        width = std::max(
            width,
            TextWidth(header_font, CString(m_source->GetHeaderText(kHeaderTypeName, -1, data_column, format))) + 6);
    }
    SCellFormat format;
    const char16_t* title = m_source->GetColumnTitle(data_column, format);
    const bool sorted = (format.flags & (kCellSortAscending | kCellSortDescending)) != 0;
    return std::max(width, TextWidth(header_font, CString(title)) + (sorted ? 8 : 0) + 4);
}

void CGridWnd::FitColumnWidths(bool fill, bool stretch_last, bool collapse_empty) {
    for (int column = 0; column < GetVisibleColumnCount(); ++column) {
        m_columns[column].width = MeasureColumnWidth(column, collapse_empty);
    }
    const int client_width = viewport()->width();
    if (fill && client_width > 0 && !m_columns.empty()) {
        const int total = GetTotalColumnsWidth() + GetRowHeaderWidth();
        SGridColumn& last = m_columns.back();
        // The last column takes up the difference. In a viewport of 500, a total of 420 widens a
        // last column of 60 to 140. With `stretch_last` it may also shrink: a total of 530 makes
        // it 30, since the other columns need only 470.
        if (total < client_width || (stretch_last && total - last.width < client_width)) {
            last.width = std::max(0, last.width + client_width - total);
        }
    }
    UpdateScrollBars(/*keep_positions=*/true);
    InvalidateAll();
}

// Works out the height each row needs for its wrapped cells; a negative bound means the first or
// the last row. Rows without a wrapping cell get the standard height.
void CGridWnd::FitRowHeights(int first_row, int last_row) {
    if (m_source == nullptr || m_row_count == 0) {
        return;
    }
    first_row = first_row < 0 ? 0 : first_row;
    last_row = last_row < 0 ? m_row_count - 1 : std::min(last_row, m_row_count - 1);
    for (int row = first_row; row <= last_row; ++row) {
        int height = m_row_height;
        for (const SGridColumn& column : m_columns) {
            SCellFormat format;
            const char16_t* text = m_source->GetCellText(row, column.data_column, format);
            // The source fills in the format while it returns the text, so the wrap flag can be
            // tested only after GetCellText.
            if ((format.flags & kCellWrap) == 0 || text == nullptr) {
                continue;
            }
            QString expanded = QString::fromUtf16(text);
            expanded.replace(QLatin1Char('\t'), QStringLiteral("        "));
            // The 4 pixels are the same cell padding that the column measuring adds, and the great
            // height lets the text wrap without a limit. A width of at least 1 keeps the rectangle
            // valid for a collapsed column.
            const QRect bounds =
                QFontMetrics(FontFor(format.font))
                    .boundingRect(QRect(0, 0, std::max(1, column.width - 4), 100000), Qt::TextWordWrap, expanded);
            height = std::max(height, bounds.height() + 2);
        }
        // The grid stores no heights; it only announces this one, in the event's sub_item. It
        // takes effect when the source returns it from GetRowHeight and the grid has variable
        // rows.
        FireEvent(kGridEventRowHeight, row, height);
    }
}

// Returns the new column's visible position. Like ClearColumns and RemoveDataColumn it neither
// updates the scroll bars nor repaints, so a caller editing the list ends with a call that does,
// such as FitColumnWidths.
int CGridWnd::AppendColumn(int data_column, int width) {
    m_columns.push_back(SGridColumn{std::max(0, width), data_column});
    return static_cast<int>(m_columns.size()) - 1;
}

void CGridWnd::ClearColumns() {
    m_columns.clear();
    m_number_widths.clear();
}

// AppendColumn does not refuse duplicates, so one data column can stand at several positions; all
// of them are removed.
void CGridWnd::RemoveDataColumn(int data_column) {
    std::erase_if(m_columns, [data_column](const SGridColumn& column) { return column.data_column == data_column; });
    m_number_widths.clear();
}

void CGridWnd::SetColumnWidth(int visible_column, int width) {
    if (visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return;
    }
    m_columns[visible_column].width = std::max(0, width);
    UpdateScrollBars(/*keep_positions=*/true);
    InvalidateAll();
}

int CGridWnd::GetColumnWidth(int visible_column) const {
    if (visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return 0;
    }
    return m_columns[visible_column].width;
}

void CGridWnd::MoveColumn(int from, int to) {
    const int count = GetVisibleColumnCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) {
        return;
    }
    const SGridColumn moved = m_columns[from];
    m_columns.erase(m_columns.begin() + from);
    // `to` is the final position, because the column is already taken out when it is inserted:
    // moving A from 0 to 2 in A B C D gives B C A D.
    m_columns.insert(m_columns.begin() + to, moved);
    InvalidateAll();
}

CString CGridWnd::GetColumnTitle(int visible_column) {
    if (m_source == nullptr || visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return CString();
    }
    SCellFormat format;
    return CString(m_source->GetColumnTitle(m_columns[visible_column].data_column, format));
}

// Compares without regard to case and returns the leftmost match, or -1 when there is none.
int CGridWnd::FindColumnByTitle(const char16_t* title) {
    if (title == nullptr) {
        return -1;
    }
    for (int column = 0; column < GetVisibleColumnCount(); ++column) {
        if (GetColumnTitle(column).CompareNoCase(title) == 0) {
            return column;
        }
    }
    return -1;
}

CString CGridWnd::GetCellText(int row, int visible_column) {
    if (m_source == nullptr || row < 0 || row >= m_row_count || visible_column < 0 ||
        visible_column >= GetVisibleColumnCount()) {
        return CString();
    }
    SCellFormat format;
    return CString(m_source->GetCellText(row, m_columns[visible_column].data_column, format));
}

int CGridWnd::GetRowHeight(int row) const {
    // These two numbers are not data rows and get the standard height without asking the source.
    if (row == -1 || row == -2) {
        return m_row_height;
    }
    if (HasStyle(kGridVariableRows) && m_source != nullptr && row >= 0) {
        // A negative height from the source counts as 0, which IsRowHidden takes as a hidden row.
        return std::max(0, m_source->GetRowHeight(row, m_row_height));
    }
    return m_row_height;
}

bool CGridWnd::IsRowHidden(int row) const {
    return HasStyle(kGridVariableRows) && GetRowHeight(row) == 0;
}

// Two title lines of 22 pixels and a type line of 18 make 62. The type line is left out while
// there are no columns.
int CGridWnd::GetHeaderHeight() const {
    int height = HasStyle(kGridTitleRow) ? m_title_lines * m_title_row_height : 0;
    if (HasStyle(kGridTypeHeader) && !m_columns.empty()) {
        height += m_row_height;
    }
    return height;
}

int CGridWnd::GetRowHeaderWidth() const {
    return HasStyle(kGridRowHeader) ? m_row_header_width : 0;
}

void CGridWnd::SetRowHeaderWidth(int width) {
    m_row_header_width = std::max(0, width);
    UpdateScrollBars(/*keep_positions=*/true);
    InvalidateAll();
}

// Sums in 64 bits, since 200 million rows of 18 pixels already exceed an int. An empty range gives
// 0, which callers rely on when they pass `row - 1` for the first row. With variable heights every
// row in the range is asked, so long ranges are slow.
std::int64_t CGridWnd::GetRowsHeight(int first_row, int last_row) const {
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, m_row_count - 1);
    if (last_row < first_row) {
        return 0;
    }
    if (!HasStyle(kGridVariableRows)) {
        return static_cast<std::int64_t>(last_row - first_row + 1) * m_row_height;
    }
    std::int64_t total = 0;
    for (int row = first_row; row <= last_row; ++row) {
        total += GetRowHeight(row);
    }
    return total;
}

std::int64_t CGridWnd::GetTotalRowsHeight() const {
    return GetRowsHeight(0, m_row_count - 1);
}

int CGridWnd::GetTotalColumnsWidth() const {
    int total = 0;
    for (const SGridColumn& column : m_columns) {
        total += column.width;
    }
    return total;
}

// ---- Geometry ------------------------------------------------------------------------

int CGridWnd::GetGridAreaBottom() const {
    const int height = viewport()->height();
    // The totals row covers the bottom of the viewport, so the data rows end one row height
    // earlier.
    return HasStyle(kGridTotalsRow) ? height - m_row_height : height;
}

int CGridWnd::GetFrozenRowsHeight() const {
    // Summed on first use and then kept; with no frozen rows the range is 0 to -1 and the height
    // is 0.
    if (m_frozen_rows_height < 0) {
        m_frozen_rows_height = static_cast<int>(GetRowsHeight(0, m_frozen_rows - 1));
    }
    return m_frozen_rows_height;
}

int CGridWnd::GetFrozenColumnsWidth() const {
    int width = 0;
    const int frozen = GetFrozenColumns();
    for (int column = 0; column < frozen; ++column) {
        width += m_columns[column].width;
    }
    return width;
}

// Counts only rows that fit completely. With fixed heights this is the room available, not the
// rows present: 100 pixels hold 5 rows of 18 even in a table of 3. With variable heights, hidden
// rows among them are counted too.
int CGridWnd::VisibleRowsFromTop(int top_row, int height) const {
    if (!HasStyle(kGridVariableRows)) {
        return m_row_height > 0 ? std::max(0, height / m_row_height) : 0;
    }
    int count = 0;
    int used = 0;
    for (int row = m_frozen_rows + top_row; row < m_row_count; ++row) {
        const int row_height = GetRowHeight(row);
        if (used + row_height > height) {
            break;
        }
        used += row_height;
        ++count;
    }
    return count;
}

// Finds the largest top row, the one that puts the last row at the bottom of the page. With 100
// rows, 2 of them frozen, and room for 10, it is 88, so rows 90 to 99 are in sight.
int CGridWnd::LastTopRow() const {
    const int scrolled = m_row_count - m_frozen_rows;
    if (scrolled <= 0) {
        return 0;
    }
    const int available = GetGridAreaBottom() - GetHeaderHeight() - GetFrozenRowsHeight();
    if (!HasStyle(kGridVariableRows)) {
        // At least one row counts as fitting, so the last row can still be scrolled to when the
        // viewport is lower than a row.
        const int fit = m_row_height > 0 ? std::max(1, available / m_row_height) : 1;
        return std::max(0, scrolled - fit);
    }
    // Add heights upwards from the last row until the page is used; only the
    // rows of one page (and hidden rows among them) are asked.
    int used = 0;
    int row = m_row_count - 1;
    for (; row >= m_frozen_rows; --row) {
        const int row_height = GetRowHeight(row);
        if (used + row_height > available) {
            break;
        }
        used += row_height;
    }
    // When even the last row is higher than the page, the loop stops at once and `row + 1` lies
    // past the end; the minimum brings it back to the last row.
    const int first_fitting = std::min(row + 1, m_row_count - 1);
    return std::max(0, first_fitting - m_frozen_rows);
}

int CGridWnd::ColumnLeft(int visible_column) const {
    const int frozen = GetFrozenColumns();
    int x = GetRowHeaderWidth();
    if (visible_column < frozen) {
        for (int column = 0; column < visible_column; ++column) {
            x += m_columns[column].width;
        }
        return x;
    }
    // Only unfrozen columns move with the offset. With a row header of 40, frozen columns of 100
    // and an offset of 30, the first unfrozen column starts at 110, partly under the frozen ones
    // that end at 140.
    x += GetFrozenColumnsWidth() - m_horz_offset;
    for (int column = frozen; column < visible_column; ++column) {
        x += m_columns[column].width;
    }
    return x;
}

int CGridWnd::RowTop(int row) const {
    // The rows above the scrolled area answer INT_MIN, those below the
    // viewport INT_MAX; only the laid-out rows are walked.
    const int header = GetHeaderHeight();
    // Frozen rows stay where they are whatever the top row is, so their position is simply the sum
    // of the rows above.
    if (row < m_frozen_rows) {
        return header + static_cast<int>(GetRowsHeight(0, row - 1));
    }
    const int first = m_frozen_rows + m_top_row;
    if (row < first) {
        return INT_MIN;
    }
    int y = header + GetFrozenRowsHeight();
    if (!HasStyle(kGridVariableRows)) {
        // The product is taken in 64 bits, because a row far below the view would overflow an int
        // before it could be compared with the viewport height.
        const std::int64_t top = y + static_cast<std::int64_t>(row - first) * m_row_height;
        return top > viewport()->height() ? INT_MAX : static_cast<int>(top);
    }
    const int bottom = viewport()->height();
    for (int walk = first; walk < row; ++walk) {
        y += GetRowHeight(walk);
        if (y > bottom) {
            return INT_MAX;
        }
    }
    return y;
}

// Returns -1 above the first row, below the last one and on the totals row. The walk begins at the
// topmost scrolled row and stops at the bottom of the grid area, so its cost does not grow with
// the table.
int CGridWnd::RowAtY(int y) const {
    int top = GetHeaderHeight();
    if (y < top) {
        return -1;
    }
    for (int row = 0; row < m_frozen_rows; ++row) {
        top += GetRowHeight(row);
        if (y < top) {
            return row;
        }
    }
    const int bottom = GetGridAreaBottom();
    for (int row = m_frozen_rows + m_top_row; row < m_row_count && top < bottom; ++row) {
        const int height = GetRowHeight(row);
        if (height > 0 && y < top + height) {
            return row;
        }
        top += height;
    }
    return -1;
}

int CGridWnd::ColumnAtX(int x) const {
    const int row_header = GetRowHeaderWidth();
    if (x < row_header) {
        return -1;
    }
    // Frozen columns are tested first because they lie over scrolled ones: where both cover a
    // point, the frozen column is the one seen. A point past the last column gives -1, as does the
    // row header.
    const int frozen = GetFrozenColumns();
    int left = row_header;
    for (int column = 0; column < frozen; ++column) {
        if (x < left + m_columns[column].width) {
            return column;
        }
        left += m_columns[column].width;
    }
    left -= m_horz_offset;
    for (int column = frozen; column < GetVisibleColumnCount(); ++column) {
        const int width = m_columns[column].width;
        if (width > 0 && x < left + width) {
            return column;
        }
        left += width;
    }
    return -1;
}

RECT CGridWnd::GetCellRect(int row, int visible_column) const {
    RECT empty{0, 0, 0, 0};
    if (row < 0 || row >= m_row_count || visible_column < 0 || visible_column >= GetVisibleColumnCount()) {
        return empty;
    }
    int first_column = visible_column;
    int last_column = visible_column;
    int first_row = row;
    int last_row = row;
    SCellRect merged;
    if (m_source != nullptr && m_source->GetMergedRange(row, m_columns[visible_column].data_column, merged) &&
        merged.left >= 0) {
        // A merged block names data columns; find the visible ones that show them.
        for (int column = 0; column < GetVisibleColumnCount(); ++column) {
            const int data = m_columns[column].data_column;
            // A block is widened to the outermost visible columns that show its data. If other
            // columns were moved between them, the rectangle covers those too.
            if (data >= merged.left && data <= merged.right) {
                first_column = std::min(first_column, column);
                last_column = std::max(last_column, column);
            }
        }
        first_row = std::max(0, merged.top);
        last_row = std::min(m_row_count - 1, merged.bottom);
    }
    const int top = RowTop(first_row);
    // The two extreme values are markers and not coordinates, so no rectangle is computed from
    // them.
    if (top == INT_MIN || top == INT_MAX) {
        return empty;
    }
    const int left = ColumnLeft(first_column);
    int right = left;
    for (int column = first_column; column <= last_column; ++column) {
        right += m_columns[column].width;
    }
    const std::int64_t height = GetRowsHeight(first_row, last_row);
    // The sum is formed in 64 bits and capped, so a huge block still gets a bottom edge that
    // callers can add a few pixels to.
    return RECT{left, top, right, static_cast<LONG>(std::min<std::int64_t>(top + height, INT_MAX / 2))};
}

// ---- Scroll bars -----------------------------------------------------------------------

void CGridWnd::UpdateScrollBars(bool keep_positions) {
    // Setting a range or a value can call scrollContentsBy at once, in the middle of this update.
    // The suspension keeps that call from moving pixels, and the flag keeps it from ending an edit
    // or firing events. The flag's old value is restored so that nested updates work.
    ++m_paint_suspended;
    const bool was_updating = m_in_scroll_update;
    m_in_scroll_update = true;
    QScrollBar* horz = horizontalScrollBar();
    const int page_width = std::max(0, viewport()->width() - GetRowHeaderWidth() - GetFrozenColumnsWidth());
    const int scrolled_width = GetTotalColumnsWidth() - GetFrozenColumnsWidth();
    // In a viewport of 500 with a row header of 40 and 100 pixels of frozen columns, the page is
    // 360. Columns of 700 in total leave 600 to scroll, so the offset goes up to 240.
    const int horz_max = std::max(0, scrolled_width - page_width);
    horz->setRange(0, horz_max);
    horz->setPageStep(std::max(1, page_width));
    horz->setSingleStep(kHorzLineStep);
    // The member is set before the bar, so the call that setValue may trigger finds no horizontal
    // movement left to handle.
    m_horz_offset = keep_positions ? std::clamp(m_horz_offset, 0, horz_max) : 0;
    horz->setValue(m_horz_offset);

    QScrollBar* vert = verticalScrollBar();
    const int last_top = LastTopRow();
    const int available = GetGridAreaBottom() - GetHeaderHeight() - GetFrozenRowsHeight();
    // The vertical bar counts rows, not pixels, unlike the horizontal one.
    vert->setRange(0, last_top);
    vert->setPageStep(std::max(1, VisibleRowsFromTop(last_top, available)));
    vert->setSingleStep(1);
    m_top_row = keep_positions ? std::clamp(m_top_row, 0, last_top) : 0;
    vert->setValue(m_top_row);
    m_in_scroll_update = was_updating;
    --m_paint_suspended;
    // Has to follow the lowering of the count, or this function's own suspension would swallow the
    // repaint.
    InvalidateAll();
}

void CGridWnd::scrollContentsBy(int dx, int dy) {
    (void)dx;
    (void)dy;
    // The distances passed in are ignored, as one vertical step is a row and not a pixel. The
    // movement is found by comparing the bars with the stored position.
    int new_top = verticalScrollBar()->value();
    const int new_offset = horizontalScrollBar()->value();
    if (new_top != m_top_row && IsRowHidden(m_frozen_rows + new_top)) {
        // The bar's arrows step one row: never stop on a row the source hides.
        const int step = new_top > m_top_row ? 1 : -1;
        const int next = NextVisibleRow(m_frozen_rows + new_top, step);
        // A result that is not among the scrolled rows leaves the top row where it was; a found
        // row is still held to the last allowed top row.
        new_top = next >= m_frozen_rows ? std::min(next - m_frozen_rows, LastTopRow()) : m_top_row;
        const bool was_updating = m_in_scroll_update;
        m_in_scroll_update = true;
        verticalScrollBar()->setValue(new_top);
        m_in_scroll_update = was_updating;
    }
    const bool vert_moved = new_top != m_top_row;
    const bool horz_moved = new_offset != m_horz_offset;
    if (!vert_moved && !horz_moved) {
        return;
    }
    // Scrolling ends an open edit, but the grid's own scroll bar updates, such as after a resize,
    // leave it open.
    if (!m_in_scroll_update) {
        EndCellEdit();
    }
    // Short scrolls move the pixels already painted and repaint the uncovered
    // strip; the dot phase keeps the dotted lines of that strip in step. Long
    // jumps repaint everything (and need no phase), so their distance in
    // pixels is never summed row by row.
    const int width = viewport()->width();
    const int header = GetHeaderHeight();
    const int area_top = header + GetFrozenRowsHeight();
    const QRect vert_area(0, area_top, width, std::max(0, GetGridAreaBottom() - area_top));
    const int frozen_right = GetRowHeaderWidth() + GetFrozenColumnsWidth();
    const QRect horz_area(frozen_right, 0, std::max(0, width - frozen_right), viewport()->height());
    // The two directions move different areas: rows move below the frozen rows, and columns move
    // right of the frozen columns with their titles. A move in both at once is therefore repainted
    // whole.
    bool repaint_all = m_paint_suspended > 0 || (vert_moved && horz_moved);
    int pixels_y = 0;
    if (vert_moved && !repaint_all) {
        const int rows = std::abs(new_top - m_top_row);
        // A jump of 300 rows in an area 250 pixels high is taken as long without asking for a
        // single row height.
        if (rows > std::max(1, vert_area.height())) {
            repaint_all = true;
        } else {
            // The distance is the height of the rows passed over. With 2 frozen rows, going from
            // top row 10 to 13 passes rows 12 to 14; at 18 pixels each the picture moves up by 54.
            const std::int64_t distance = GetRowsHeight(std::min(new_top, m_top_row) + m_frozen_rows,
                                                        std::max(new_top, m_top_row) + m_frozen_rows - 1);
            repaint_all = distance >= vert_area.height();
            pixels_y = static_cast<int>(new_top > m_top_row ? -distance : distance);
            // Only an odd distance changes the phase, because the dots repeat every 2 pixels: 54
            // leaves it alone, 55 flips it.
            m_dot_phase = (m_dot_phase + static_cast<int>(distance % 2)) % 2;
        }
    }
    const int pixels_x = m_horz_offset - new_offset;
    if (horz_moved && std::abs(pixels_x) >= horz_area.width()) {
        repaint_all = true;
    }
    // Stored before anything is invalidated, since InvalidateMarks computes the row positions from
    // the new values.
    m_top_row = new_top;
    m_horz_offset = new_offset;
    if (repaint_all) {
        InvalidateAll();
    } else if (vert_moved) {
        viewport()->scroll(0, pixels_y, vert_area);
        if (HasStyle(kGridCornerText)) {
            viewport()->update(QRect(0, 0, GetRowHeaderWidth(), header)); // the corner follows the top row
        }
    } else {
        viewport()->scroll(pixels_x, 0, horz_area);
    }
    if (!repaint_all) {
        // The selection outline and the current-cell frame are drawn by
        // what of them is in sight: an edge that went under the frozen rows
        // or columns, or out of the viewport, changes the lines that moved.
        InvalidateMarks();
    }
    // Scroll events are held back while the grid sets its own bars, so listeners are not called
    // halfway through an update.
    if (m_in_scroll_update) {
        return;
    }
    if (vert_moved) {
        FireEvent(kGridEventScrollVert, m_top_row, m_horz_offset);
    }
    if (horz_moved) {
        FireEvent(kGridEventScrollHorz, m_top_row, m_horz_offset);
    }
}

void CGridWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A larger viewport lowers the last allowed top row and offset, so a grid scrolled to its end
    // may be pulled back here.
    UpdateScrollBars(/*keep_positions=*/true);
}

void CGridWnd::InvalidateAll() {
    if (m_paint_suspended == 0) {
        viewport()->update();
    }
}

// Repaints only the bands that hold the current cell and the selected rectangles, across the full
// width, so the pixels a short scroll has moved need not be painted again elsewhere.
void CGridWnd::InvalidateMarks() {
    if (m_paint_suspended > 0) {
        return;
    }
    const int width = viewport()->width();
    const int area_top = GetHeaderHeight() + GetFrozenRowsHeight();
    const int bottom = viewport()->height();
    // The outline and the current-cell frame reach a few pixels past the
    // cells, and the rows beside the current row lose their shared border.
    constexpr int kReach = 4;
    QRegion region;
    auto add_band = [&](int top, int band_bottom) {
        // Tested before the band is widened, or an empty one, such as a hidden row or a cell out
        // of sight, would still mark a strip of 8 pixels.
        if (band_bottom <= top) {
            return;
        }
        top = std::max(top - kReach, 0);
        band_bottom = std::min(band_bottom + kReach, bottom);
        if (band_bottom > top) {
            region += QRect(0, top, width, band_bottom - top);
        }
    };
    // Rows first..last across the whole width (row headers included); the
    // frozen part where the frozen rows stand, the rest where it scrolled to.
    auto add_rows = [&](int first, int last) {
        if (first < 0 || last < first) {
            return;
        }
        // A range can cross the frozen border, where rows that follow each other may stand apart
        // on screen. With 2 frozen rows and top row 5, rows 1 to 20 give one band for row 1 and
        // another for the visible part of rows 2 to 20.
        if (first < m_frozen_rows) {
            const int frozen_last = std::min(last, m_frozen_rows - 1);
            add_band(RowTop(first), RowTop(frozen_last) + GetRowHeight(frozen_last));
            first = m_frozen_rows;
            if (last < first) {
                return;
            }
        }
        const int top = RowTop(first);
        const int last_top = RowTop(last);
        if (top == INT_MAX || last_top == INT_MIN) {
            return; // wholly below or above the rows in sight
        }
        // An end outside the view is replaced by the edge of the scrolled area, so a selection
        // longer than the page marks just what can be seen.
        add_band(top == INT_MIN ? area_top : top, last_top == INT_MAX ? bottom : last_top + GetRowHeight(last));
    };
    if (m_current.row >= 0) {
        add_rows(m_current.row, m_current.row);
        const RECT cell = GetCellRect(m_current.row, m_current.column); // a merged block's whole rectangle
        add_band(cell.top, cell.bottom);
    }
    for (const SCellRect& rect : m_selection) {
        if (rect.left >= 0) {
            add_rows(rect.top, rect.bottom);
        }
    }
    if (HasStyle(kGridActiveHeaders)) {
        // Titles light up with the current and the selected columns.
        region += QRect(0, 0, width, GetHeaderHeight());
    }
    if (!region.isEmpty()) {
        viewport()->update(region);
    }
}

// ---- Notifications -------------------------------------------------------------------

void CGridWnd::FireEvent(int code, int row, int column, int data_column, int value, ICellControl* source) {
    KGuiEvent event;
    event.sender = this;
    event.code = code;
    event.event = code;
    event.item = row;
    event.sub_item = column;
    event.extra = data_column;
    event.value = value;
    event.source = source;
    m_listeners.Fire(event);
}

// The caller fills in the code and the details, and the listeners answer through the same event
// object. The handled flag is not cleared first, so one set beforehand is not reset here.
bool CGridWnd::FireEventHandled(KGuiEvent& event) {
    event.sender = this;
    event.event = event.code;
    m_listeners.Fire(event);
    return event.handled;
}
