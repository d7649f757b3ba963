/*
 * Presents one or more result sets, with caption rows among them, to a grid as a single table of
 * cells. A query is answered in one of three ways: by the aggregator while grouping is on,
 * directly by the set when it stands alone, or through a stacked layout in which blocks of rows
 * follow one another and Locate finds what a cell belongs to. A transposed view exchanges rows and
 * columns before the last two. The view owns its sets, and the aggregator works on the first of
 * them, so Clear and CopyFrom reset or rebind it. Fixed-width text output uses the same cell
 * queries, and the grid's columns and position can be saved here and restored later.
 */
#include "grid/data_set_view.h"

#include <algorithm>

#include "foundation/buffered_output.h"
#include "foundation/shared_string_pool.h"
#include "foundation/theme_colors.h"
#include "grid/grid_wnd.h"
#include "grid/wait_cursor.h"
#include "platform/core/system_colors.h"

namespace {

// Theme row of the NULL mark's text colour (ColorKeyword).
constexpr int kThemeRowKeyword = 10;
constexpr int kInitialCapacity = 8;
// WriteFixedWidthText writes NULL cells as the word NULL or as four blanks, so no column may be
// narrower than four characters.
constexpr int kMinFixedWidth = 4;

// Caption texts live as long as the program, as the result tabs' captions
// are shown again after their view was moved or cleared.
const char16_t* InternCaption(const char16_t* text) {
    static KSharedStringPool pool;
    return pool.Intern(text);
}

HCELLFONT SubHeaderFont() {
    SFontDescription font;
    font.points = 8;
    font.face = u"Tahoma";
    font.weight = FW_NORMAL;
    return InternCellFont(font);
}

void SetWindowBack(SCellFormat& format) {
    format.back_color = GetSysColor(COLOR_WINDOW);
}

} // namespace

VDataSet::VDataSet() : m_sub_header_font(SubHeaderFont()) {
    m_sets.reserve(kInitialCapacity);
    m_blocks.Reserve(kInitialCapacity);
}

VDataSet::~VDataSet() = default;
// The sets are held through pointers, so a move hands them over without changing their addresses.
VDataSet::VDataSet(VDataSet&& other) noexcept = default;
VDataSet& VDataSet::operator=(VDataSet&& other) noexcept = default;

// ---- Building ---------------------------------------------------------------------

void VDataSet::AddResultSet(const SDBDataSet& set) {
    // Grouping shows one set: a second one ends it, or the grid would go on
    // showing the groups of the first alone.
    if (m_grouped) {
        // The aggregator has to let go of its groups before the flag drops, since every query
        // picks its source of rows by m_grouped.
        m_aggregator.Reset();
        m_grouped = false;
    }
    // A caption with text directly above the set is kept apart from it by one blank row. The blank
    // row is itself a caption block with a null text, so it does not trigger another one.
    if (!m_blocks.IsEmpty() && m_blocks[m_blocks.GetCount() - 1].caption != nullptr) {
        AddCaptionRow(nullptr, 0);
    }
    m_widest = std::max(m_widest, set.GetColumnCount());
    const int rows = set.GetRowCount() + 2; // title row and blank row around the set's rows
    // The block spans first_row up to but not including end_row. The first set added to an empty
    // view, with 3 rows, gets rows 0 to 4: the title at 0, data at 1 to 3 and the blank row at 4.
    // The set's index is taken from the size of m_sets, so the set must be pushed after this line.
    m_blocks.Add(SBlock{m_row_total, m_row_total + rows, static_cast<std::int32_t>(m_sets.size()), 0, nullptr});
    m_row_total += rows;
    m_sets.push_back(std::make_unique<SDBDataSet>(set));
}

// Adds a one-row block with set index -1, which is how Locate tells captions from sets. A null
// text makes a blank separator row, whose colour is stored as 0.
void VDataSet::AddCaptionRow(const char16_t* text, COLORREF color) {
    const bool has_text = text != nullptr;
    m_blocks.Add(
        SBlock{m_row_total, m_row_total + 1, -1, has_text ? color : 0, has_text ? InternCaption(text) : nullptr});
    m_row_total += 1;
    // A view that holds captions alone still needs one column to show them in. A later, wider set
    // raises the value.
    if (m_widest == 0) {
        m_widest = 1;
    }
}

// Stores the set without adding a block. IsSingleLayout accepts an empty block list, so a view
// filled this way shows the set directly. An existing first set is assigned in place and keeps its
// address.
void VDataSet::SetFirstResultSet(const SDBDataSet& set) {
    if (m_sets.empty()) {
        m_sets.push_back(std::make_unique<SDBDataSet>(set));
        return;
    }
    m_sets.front()->Assign(set);
}

// The view keeps ownership of the returned set; an index out of range gives null.
SDBDataSet* VDataSet::GetResultSet(int index) {
    if (index < 0 || index >= static_cast<int>(m_sets.size())) {
        return nullptr;
    }
    return m_sets[static_cast<std::size_t>(index)].get();
}

// Resets the aggregator before the sets it refers to are destroyed. The transposed flag and the
// saved grid state are left as they are.
void VDataSet::Clear() {
    m_aggregator.Reset();
    m_grouped = false;
    m_sets.clear();
    m_blocks.RemoveAll();
    m_row_total = 0;
    m_widest = 0;
    elapsed_ms = 0;
    return_status = 0;
    statement_number = 0;
    rows_affected = 0;
}

// Makes a deep copy of the sets. Copying a view to itself must return early, because clearing
// m_sets would destroy the source.
void VDataSet::CopyFrom(const VDataSet& other) {
    if (&other == this) {
        return;
    }
    m_sets.clear();
    for (const std::unique_ptr<SDBDataSet>& set : other.m_sets) {
        m_sets.push_back(std::make_unique<SDBDataSet>(*set));
    }
    // Caption texts are pooled for the life of the program: the blocks can
    // be taken as they are.
    m_blocks = other.m_blocks;
    m_grid_state = other.m_grid_state;
    m_row_total = other.m_row_total;
    m_widest = other.m_widest;
    m_transposed = other.m_transposed;
    // Grouping needs a first set to bind to, so it is not taken over when there is none.
    m_grouped = other.m_grouped && !m_sets.empty();
    elapsed_ms = other.elapsed_ms;
    return_status = other.return_status;
    statement_number = other.statement_number;
    rows_affected = other.rows_affected;
    if (m_grouped) {
        // The groups are the other view's; the rows they index are the same
        // in this view's own copy of the set.
        m_aggregator = other.m_aggregator;
        // The copied aggregator still refers to the other view's set until this call; without it,
        // the groups would depend on the lifetime of that view.
        m_aggregator.RebindSource(m_sets.front().get());
    } else {
        m_aggregator.Reset();
    }
}

// True for exactly one set with either no block or just its own. A caption or separator row beside
// the set makes the layout stacked, even though there is still only one set.
bool VDataSet::IsSingleLayout() const {
    if (m_sets.size() != 1) {
        return false;
    }
    return m_blocks.IsEmpty() || (m_blocks.GetCount() == 1 && m_blocks[0].set_index >= 0);
}

// ---- Grouping and filters ---------------------------------------------------------------

bool VDataSet::EnableGrouping(bool reset) {
    // The aggregator works on one set, so a stacked layout cannot be grouped. The test comes
    // before the reset, so a refused call changes nothing.
    if (!IsSingleLayout()) {
        return false;
    }
    if (reset) {
        m_aggregator.Reset();
        m_grouped = false;
    }
    // Groups that are already there are kept as they stand; only a call with reset set builds them
    // anew.
    if (m_grouped) {
        return true;
    }
    const KWaitCursor wait;
    m_aggregator.SetSource(m_sets.front().get());
    m_aggregator.Regroup();
    m_grouped = true;
    return true;
}

void VDataSet::ToggleGroupColumn(int column) {
    if (!m_grouped) {
        return;
    }
    m_aggregator.ToggleGroupColumn(column);
    // Removing the last group column ends grouping, and the view goes back to showing the set's
    // own rows.
    if (m_aggregator.GetGroupColumns().IsEmpty()) {
        m_aggregator.Reset();
        m_grouped = false;
    }
}

void VDataSet::Regroup() {
    if (m_grouped) {
        const KWaitCursor wait;
        m_aggregator.Regroup();
    }
}

void VDataSet::ToggleGroup(int row, bool all_of_level) {
    if (!m_grouped) {
        return;
    }
    if (all_of_level) {
        // A whole level opens or closes in one pass over the row map.
        const KWaitCursor wait;
        m_aggregator.ToggleGroupLevel(row);
    } else {
        m_aggregator.ToggleGroup(row);
    }
}

void VDataSet::ShowColumnTotals(int column) {
    if (m_grouped) {
        const KWaitCursor wait;
        m_aggregator.AddTotals(column);
    }
}

void VDataSet::FilterRows(int row, int last_row, int column, EFilterMode mode) {
    if (m_grouped) {
        // In a grouped view a row may be a group's own line rather than a record. Only detail rows
        // name a row of the set, through entry->index, so others are ignored. The filter then uses
        // that one row, and last_row plays no part.
        const auto* entry = m_aggregator.GetRowEntry(row);
        if (!entry || !entry->detail) {
            return;
        }
        m_sets.front()->FilterRows(entry->index, entry->index, column, mode);
        return;
    }
    if (!IsSingleLayout()) {
        return;
    }
    m_sets.front()->FilterRows(row, last_row, column, mode);
}

// ---- Stacked layout ---------------------------------------------------------------------

int VDataSet::FindBlock(int block_row) const {
    // Rows here count from 0 at the first block, without the margin row that the view shows on
    // top.
    if (block_row < 0 || block_row >= m_row_total || m_blocks.IsEmpty()) {
        return -1;
    }
    // The blocks tile rows 0 to the row total without gaps: the block is the
    // last one starting at or before the row.
    const SBlock* found = std::upper_bound(m_blocks.begin(), m_blocks.end(), block_row,
                                           [](int value, const SBlock& block) { return value < block.first_row; });
    if (found == m_blocks.begin()) {
        return -1;
    }
    // With blocks starting at rows 0, 5 and 6, row 5 makes the search stop at the block starting
    // at 6, and one step back gives index 1, the block that starts at 5.
    const int index = static_cast<int>(found - m_blocks.begin()) - 1;
    return block_row < m_blocks[index].end_row ? index : -1;
}

// Translates a cell of the stacked layout into a block and a position within its set. Row 0 and
// column 0 are margins, so both coordinates are shifted by one. For a set of 3 rows in the first
// block, row 1 is the title, rows 2 to 4 are set rows 0 to 2, and row 5 is the blank row.
VDataSet::SStackedCell VDataSet::Locate(int row, int column) const {
    SStackedCell cell;
    if (row <= 0 || column <= 0) {
        return cell;
    }
    cell.block = FindBlock(row - 1);
    if (cell.block < 0) {
        return cell;
    }
    const SBlock& block = m_blocks[cell.block];
    if (block.set_index < 0) {
        cell.kind = EStackedKind::Caption;
        return cell;
    }
    cell.set = m_sets[static_cast<std::size_t>(block.set_index)].get();
    cell.set_column = column - 1;
    const int local = row - 1 - block.first_row;
    // Tested first, so that a title or data cell is sure to have a column that exists in its set.
    // Narrower sets leave such cells to their right.
    if (cell.set_column >= cell.set->GetColumnCount()) {
        cell.kind = EStackedKind::Beside;
    } else if (local == 0) {
        cell.kind = EStackedKind::Title;
    } else if (local == block.end_row - block.first_row - 1) {
        cell.kind = EStackedKind::Blank;
    } else {
        cell.kind = EStackedKind::Data;
        cell.set_row = local - 1;
    }
    return cell;
}

const char16_t* VDataSet::NullText(SCellFormat& format) {
    return NullCellText(format);
}

const char16_t* VDataSet::StackedCellText(int row, int column, SCellFormat& format) {
    const SStackedCell cell = Locate(row, column);
    switch (cell.kind) {
    case EStackedKind::Margin:
    case EStackedKind::Blank:
    case EStackedKind::Beside:
        SetWindowBack(format);
        return u"";
    case EStackedKind::Caption: {
        const SBlock& block = m_blocks[cell.block];
        SetWindowBack(format);
        // The text is given for column 1 alone; GetMergedRange joins that cell with the rest of
        // the row, so the caption can run across it.
        if (column != 1 || block.caption == nullptr) {
            return u"";
        }
        format.text_color = block.caption_color;
        return block.caption;
    }
    case EStackedKind::Title:
    case EStackedKind::Data:
        break;
    }

    const SDBDataSet& set = *cell.set;
    const char16_t* text = u"";
    if (cell.kind == EStackedKind::Title) {
        // The title's own format goes into a scratch object and is dropped, so the stacked title
        // keeps the look set below.
        SCellFormat title_format;
        text = cell.set->GetColumnTitle(cell.set_column, title_format);
        format.back_color = kStackedTitleBack;
        format.SetBorder(ECellBorder::Top, 2, RGB(0, 0, 0));
        format.SetBorder(ECellBorder::Bottom, 1, RGB(0, 0, 0));
        if (format.GetBorderWeight(ECellBorder::Right) == 0) {
            format.SetBorder(ECellBorder::Right, 1, RGB(0, 0, 0));
        }
    } else {
        text = cell.set->GetCellText(cell.set_row, cell.set_column, format);
        if (format.IsNullCell()) {
            text = NullText(format);
        }
        // The last data row closes the frame at the bottom. A set without rows has only the
        // thinner line under its title.
        if (cell.set_row == set.GetRowCount() - 1) {
            format.SetBorder(ECellBorder::Bottom, 2, RGB(0, 0, 0));
        }
    }
    // The set is framed in black.
    if (cell.set_column == 0) {
        format.SetBorder(ECellBorder::Left, 2, RGB(0, 0, 0));
    }
    // Runs after the title's borders are set, so on the last column the frame's weight of 2
    // replaces the title's right border of 1.
    if (cell.set_column == set.GetColumnCount() - 1) {
        format.SetBorder(ECellBorder::Right, 2, RGB(0, 0, 0));
    }
    return text;
}

// ---- IGridData ------------------------------------------------------------------------------

void VDataSet::GetLayoutSize(int& rows, int& columns) const {
    // Leaves rows and columns untouched when the view is empty, so callers must set them to 0
    // first.
    if (IsSingleLayout()) {
        rows = m_sets.front()->GetRowCount();
        columns = m_sets.front()->GetColumnCount();
    } else if (!m_sets.empty() || !m_blocks.IsEmpty()) {
        // The extra row and column are the margins. A caption followed by a set of 3 rows and 2
        // columns takes 1 + 1 + 5 = 7 block rows, the second being the separator, which gives 8
        // rows and 3 columns.
        rows = m_row_total + 1;
        columns = m_widest + 1;
    }
}

int VDataSet::GetRowCount() const {
    if (m_grouped) {
        return m_aggregator.GetRowCount();
    }
    int rows = 0;
    int columns = 0;
    GetLayoutSize(rows, columns);
    return m_transposed ? columns : rows;
}

int VDataSet::GetColumnCount() const {
    if (m_grouped) {
        return m_aggregator.GetColumnCount();
    }
    int rows = 0;
    int columns = 0;
    GetLayoutSize(rows, columns);
    return m_transposed ? rows : columns;
}

const char16_t* VDataSet::GetColumnTitle(int column, SCellFormat& format) {
    format.SetHorzAlign(kCellAlignCenter);
    if (m_grouped) {
        return m_aggregator.GetColumnTitle(column, format);
    }
    if (m_transposed) {
        // Columns of a transposed view are numbered from 1. The text lives in the member buffer
        // m_work, so the pointer holds only until the buffer is written again.
        m_work.Assign(u"");
        m_work.AppendInt(column + 1);
        return m_work.GetText();
    }
    if (IsSingleLayout()) {
        return m_sets.front()->GetColumnTitle(column, format);
    }
    return u"";
}

int VDataSet::FindColumn(const char16_t* title) const {
    (void)title;
    return -1;
}

const char16_t* VDataSet::GetCellText(int row, int column, SCellFormat& format) {
    if (m_grouped) {
        return m_aggregator.GetCellText(row, column, format);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        const char16_t* text = m_sets.front()->GetCellText(row, column, format);
        // The null mark in the format is set by the GetCellText call above, so it can be tested
        // only after that call.
        return format.IsNullCell() ? NullText(format) : text;
    }
    return StackedCellText(row, column, format);
}

bool VDataSet::GetCellValue(int row, int column, SCellValue& value) {
    if (m_grouped) {
        return m_aggregator.GetCellValue(row, column, value);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        return m_sets.front()->GetCellValue(row, column, value);
    }
    // The value is cleared first, so captions, margins and blank cells leave an empty value along
    // with the false result.
    value = SCellValue{};
    const SStackedCell cell = Locate(row, column);
    if (cell.kind == EStackedKind::Title) {
        SCellFormat format;
        value.type = DSV_TEXT;
        value.value.text = cell.set->GetColumnTitle(cell.set_column, format);
        return true;
    }
    if (cell.kind == EStackedKind::Data) {
        return cell.set->GetCellValue(cell.set_row, cell.set_column, value);
    }
    return false;
}

double VDataSet::GetCellNumber(int row, int column) const {
    if (m_grouped) {
        return m_aggregator.GetCellNumber(row, column);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        return m_sets.front()->GetCellNumber(row, column);
    }
    return 0.0;
}

bool VDataSet::GetMergedRange(int row, int column, SCellRect& range) const {
    range = SCellRect{};
    if (m_grouped) {
        return m_aggregator.GetMergedRange(row, column, range);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        return false;
    }
    const SStackedCell cell = Locate(row, column);
    if (cell.kind != EStackedKind::Caption || m_blocks[cell.block].caption == nullptr) {
        return false;
    }
    // The range is left, top, right, bottom and starts at column 1, beyond the margin. At this
    // point row is a row of the layout, so a transposed view needs the same span stood upright: a
    // caption in row 4 with m_widest 3 covers columns 1 to 3 of row 4, or rows 1 to 3 of column 4.
    range = SCellRect{1, row, m_widest, row};
    if (m_transposed) {
        range = SCellRect{row, 1, row, m_widest};
    }
    return true;
}

const char16_t* VDataSet::GetHeaderText(int kind, int row, int column, SCellFormat& format) {
    if (m_grouped) {
        return m_aggregator.GetHeaderText(kind, row, column, format);
    }
    const bool single = IsSingleLayout();
    // The format is filled in before the test for a text, so header cells without one still get
    // the same font, colours and borders. The totals row below works the same way.
    if (kind == kHeaderTypeName) {
        format.text_color = ThemeColorByIndex(kThemeRowKeyword);
        format.SetHorzAlign(kCellAlignCenter);
        format.SetVertAlign(kCellAlignVCenter);
        format.font = m_sub_header_font;
        if (!single || m_transposed) {
            return u"";
        }
        return m_sets.front()->GetHeaderText(kind, row, column, format);
    }
    if (kind == kHeaderTotal) {
        format.SetHorzAlign(kCellAlignRight);
        format.SetVertAlign(kCellAlignBottom);
        format.flags |= kCellEllipsis;
        format.number_format |= kNumberTrimZeros;
        format.SetBorder(ECellBorder::Top, 2, kTotalsBorderColor);
        format.SetBorder(ECellBorder::Bottom, 1, kTotalsBorderColor);
        if (column == 0) {
            format.SetBorder(ECellBorder::Left, 1, kTotalsBorderColor);
        }
        if (!single || m_transposed) {
            return u"";
        }
        return m_sets.front()->GetHeaderText(kind, row, column, format);
    }
    if (!single) {
        return u"";
    }
    // In a transposed view each row shows one column of the set, so its row label is that column's
    // title. The title's format is discarded.
    if (m_transposed && kind == kHeaderRowLabel) {
        SCellFormat title_format;
        return m_sets.front()->GetColumnTitle(row, title_format);
    }
    return m_sets.front()->GetHeaderText(kind, row, column, format);
}

int VDataSet::GetColumnWidth(int column) const {
    // A column of a transposed view is a row of the set, so a row with height 0 must become a
    // column with width 0. Passing -1 as the default height keeps a row without a height of its
    // own from looking hidden.
    if (!m_grouped && m_transposed && IsSingleLayout() && m_sets.front()->GetRowHeight(column, -1) == 0) {
        return 0;
    }
    return kColumnWidthAuto;
}

int VDataSet::GetRowHeight(int row, int default_height) const {
    if (m_grouped) {
        return m_aggregator.GetRowHeight(row, default_height);
    }
    if (m_transposed || !IsSingleLayout()) {
        return default_height;
    }
    return m_sets.front()->GetRowHeight(row, default_height);
}

bool VDataSet::SortByColumn(int column, bool add_key) {
    const KWaitCursor wait;
    if (m_grouped) {
        return m_aggregator.SortByColumn(column, add_key);
    }
    if (IsSingleLayout()) {
        // A transposed view has records as its columns, so there is no column of values to sort
        // by.
        return m_transposed ? false : m_sets.front()->SortByColumn(column, add_key);
    }
    if (column <= 0 || m_transposed) {
        return false;
    }
    // Sorts every stacked set that is wide enough by the same column. View column 3 is column 2 of
    // each set, and sets with fewer than 3 columns keep their order. The results of the single
    // sorts do not affect the return value.
    for (const auto& set : m_sets) {
        if (set->GetColumnCount() >= column) {
            set->SortByColumn(column - 1, add_key);
        }
    }
    return true;
}

int VDataSet::GetColumnType(int row, int column) const {
    if (m_grouped) {
        const SDBDataSet* source = m_aggregator.GetSource();
        // The grouped view takes the type from the underlying set's column and ignores the row.
        return column < 0 || !source ? DSV_NONE : source->GetColumnType(column);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        return column < 0 ? DSV_NONE : m_sets.front()->GetCellType(row, column);
    }
    const SStackedCell cell = Locate(row, column);
    if (cell.kind == EStackedKind::Data) {
        return cell.set->GetCellType(cell.set_row, cell.set_column);
    }
    return DSV_TEXT;
}

bool VDataSet::IsNull(int row, int column) const {
    if (m_grouped) {
        return m_aggregator.IsNull(row, column);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        return m_sets.front()->IsNull(row, column);
    }
    return false;
}

bool VDataSet::FormatCellForExport(int row, int column, unsigned flags, CString& out) {
    if (m_grouped) {
        return m_aggregator.FormatCellForExport(row, column, flags, out);
    }
    Swap(row, column);
    if (IsSingleLayout()) {
        return m_sets.front()->FormatCellForExport(row, column, flags, out);
    }
    const SStackedCell cell = Locate(row, column);
    if (cell.kind == EStackedKind::Title) {
        SCellFormat format;
        // Appends to out instead of replacing it. Captions, margins and blank cells add nothing
        // and still count as success.
        out += cell.set->GetColumnTitle(cell.set_column, format);
        return true;
    }
    if (cell.kind == EStackedKind::Data) {
        return cell.set->FormatCellForExport(cell.set_row, cell.set_column, flags, out);
    }
    return true;
}

// ---- Text and grid state ----------------------------------------------------------------------

CString VDataSet::GetCellDisplayText(int row, int column) {
    if (row < 0 || column < 0 || row >= GetRowCount() || column >= GetColumnCount()) {
        return CString();
    }
    SCellFormat format;
    return CString(GetCellText(row, column, format));
}

void VDataSet::WriteFixedWidthText(IBufferedOutput& writer, const ISelectionRange* selection) {
    const int column_count = GetColumnCount();
    if (column_count <= 0) {
        return;
    }
    // Starts with the whole table. A selection object narrows it to its rectangle or, when there
    // is none, to the current cell; if that is missing too, the whole range stands.
    SCellRect range{0, 0, column_count - 1, GetRowCount() - 1};
    if (selection) {
        const SCellRect rect = selection->GetSelectionRect();
        const POINT current = selection->GetCurrentCell();
        if (rect.left >= 0) {
            range = rect;
        } else if (current.x >= 0 && current.y >= 0) {
            range = SCellRect{current.x, current.y, current.x, current.y};
        }
    }
    std::vector<int> columns;
    for (int column = range.left; column <= range.right; ++column) {
        // The selection's columns are positions in the grid, which may show data columns in
        // another order, so each is mapped to its data column. Positions that map to no column are
        // left out.
        const int data_column = selection ? selection->GetDataColumn(column) : column;
        if (data_column >= 0 && data_column < column_count) {
            columns.push_back(data_column);
        }
    }
    // Rows of height 0 are skipped only when a selection object is given; without one every row is
    // written. Measuring and writing must use this same test, or a written text could be longer
    // than its column's width.
    auto shown = [&](int row) { return !selection || GetRowHeight(row, -1) != 0; };

    std::vector<int> widths;
    for (const int column : columns) {
        SCellFormat format;
        // For a title of 2 characters and a longest cell of 7, the width starts at 4 and grows to
        // 7, so the title is followed by 5 blanks.
        int width = std::max(kMinFixedWidth, static_cast<int>(CString(GetColumnTitle(column, format)).GetLength()));
        for (int row = range.top; row <= range.bottom; ++row) {
            if (shown(row)) {
                SCellFormat cell_format;
                width = std::max(width, CString(GetCellText(row, column, cell_format)).GetLength());
            }
        }
        widths.push_back(width);
    }

    auto write_padded = [&](const CString& text, int width, bool align_right) {
        if (align_right) {
            writer.WriteRepeat(u' ', width - text.GetLength());
        }
        writer.Write(text.GetString());
        if (!align_right) {
            writer.WriteRepeat(u' ', width - text.GetLength());
        }
    };
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) {
            writer.Write(u" ");
        }
        SCellFormat format;
        write_padded(CString(GetColumnTitle(columns[index], format)), widths[index], /*align_right=*/false);
    }
    writer.Write(u"\r\n");
    for (std::size_t index = 0; index < columns.size(); ++index) {
        if (index > 0) {
            writer.Write(u" ");
        }
        writer.WriteRepeat(u'-', widths[index]);
    }
    writer.Write(u"\r\n");
    for (int row = range.top; row <= range.bottom; ++row) {
        if (!shown(row)) {
            continue;
        }
        for (std::size_t index = 0; index < columns.size(); ++index) {
            if (index > 0) {
                writer.Write(u" ");
            }
            SCellFormat format;
            CString text = GetCellText(row, columns[index], format);
            // Replaces the text that marks a NULL on screen. Both replacements are four characters
            // long and so fit the minimum width.
            if (format.IsNullCell()) {
                text = selection ? CString(u"    ") : CString(u"NULL");
            }
            write_padded(text, widths[index], format.GetHorzAlign() == kCellAlignRight);
        }
        writer.Write(u"\r\n");
    }
    writer.Write(u"\r\n");
    writer.Flush();
}

int VDataSet::SaveGridState(CGridWnd& grid) {
    // Emptied before the early return, because an empty column list is what tells RestoreGridState
    // that nothing was saved.
    m_grid_state.columns.RemoveAll();
    if (GetColumnCount() <= 0) {
        return 0;
    }
    const SGridCell current = grid.GetCurrent();
    m_grid_state.current_row = current.row;
    m_grid_state.current_column = current.column;
    // Only the first selected range is kept. Without a selection the default rectangle is stored,
    // which RestoreGridState tells apart by its left edge.
    m_grid_state.selection = grid.GetSelectionCount() > 0 ? grid.GetSelection(0) : SCellRect{};
    m_grid_state.top_row = grid.GetTopRow();
    m_grid_state.horizontal_offset = grid.GetHorizontalOffset();
    m_grid_state.frozen_columns = grid.GetFrozenColumns();
    m_grid_state.row_header_width = grid.GetRowHeaderWidth();
    for (const SGridColumn& column : grid.GetColumns()) {
        m_grid_state.columns.Add(SSavedColumn{column.data_column, column.width});
    }
    return m_grid_state.columns.GetCount();
}

void VDataSet::RestoreGridState(CGridWnd& grid) {
    // With no saved columns, the grid sets up and sizes its own columns from the data.
    if (m_grid_state.columns.IsEmpty()) {
        grid.SetDataSource(this, /*auto_fit=*/true);
        grid.viewport()->update();
        grid.SetExportFormatter(this);
        return;
    }
    grid.SuspendPaint();
    grid.ClearColumns();
    // Automatic fitting is off here, because the saved columns are appended below with their own
    // widths and in their saved order.
    grid.SetDataSource(this, /*auto_fit=*/false);
    grid.SetRowHeaderWidth(m_grid_state.row_header_width);
    for (const SSavedColumn& column : m_grid_state.columns) {
        grid.AppendColumn(column.data_column, column.width);
    }
    grid.SetTopRow(m_grid_state.top_row);
    grid.SetCurrentCell(m_grid_state.current_row, m_grid_state.current_column, /*ensure_visible=*/false);
    const SCellRect& selection = m_grid_state.selection;
    if (selection.left >= 0) {
        grid.SetSelection(selection.left, selection.top, selection.right, selection.bottom);
    }
    grid.SetFrozenColumns(m_grid_state.frozen_columns);
    grid.ResumePaint();
    // The scroll bars are synchronised once all columns are back. The horizontal offset and, for a
    // second time, the top row are applied after that, so the saved scroll position is what the
    // grid ends up with.
    grid.SyncWithData(kSyncUpdateScrollBars);
    grid.SetHorizontalOffset(m_grid_state.horizontal_offset);
    grid.SetTopRow(m_grid_state.top_row);
    grid.SetExportFormatter(this);
}
