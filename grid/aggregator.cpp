/*
 * Turns a flat result set into a grouped, collapsible grid view. Regroup sorts the shown source
 * rows by the group-by columns, AddRow files them into a tree whose deepest groups own lists of
 * source row numbers, and RecomputeAllSums totals those lists upwards. The row map then says what
 * a grid row is, and the reading methods go through it to the source or to a group. Opening,
 * closing and sorting change only the map, the open flags and the order inside the lists. A source
 * must be set first, and a changed group-by list reaches the tree only at the next Regroup.
 */
#include "grid/aggregator.h"

#include <algorithm>
#include <utility>

#include "grid/format/cell_style_registry.h"
#include "grid/format/value_format.h"

// Grouping works on rows taken in group order: the visible rows are sorted,
// stably, by the group-by columns (outermost first), so the rows of one group
// arrive together and groups arrive in ascending order. A row therefore either
// joins the last group of its level or starts a new one after it; comparing
// with the last child alone builds the tree in one pass over the rows.
//
// The row map is rebuilt in one pass whenever many groups change at once
// (opening or closing a whole level, sorting inside open groups), never by
// inserting into or removing from the middle of it once per group.

namespace {

// Height asked of the source to tell hidden rows (0) from shown ones.
constexpr int kProbeRowHeight = 10;

} // namespace

// Node 0, the root, has to exist from the start because the code reads GroupOf(0) without a check.
// It is marked open so that the parent test in ToggleGroup lets the outermost groups open.
KAggregator<SDBDataSet>::KAggregator() {
    SGroup root;
    root.expanded = true;
    m_tree.Reset(root);
}

KAggregator<SDBDataSet>::~KAggregator() = default;

// Reset has to run first: it clears m_source and m_slots, so anything assigned before it would be
// lost. A null source leaves m_slots empty, which makes HasTotals answer false for every column.
void KAggregator<SDBDataSet>::SetSource(SDBDataSet* source) {
    Reset();
    m_source = source;
    m_slots.assign(source ? static_cast<std::size_t>(source->GetColumnCount()) : 0, -1);
    LoadStyles();
}

// The styles are not touched here; they stay as LoadStyles last set them.
void KAggregator<SDBDataSet>::Reset() {
    SGroup root;
    root.expanded = true;
    m_tree.Reset(root);
    m_row_map.RemoveAll();
    m_leaf_rows.clear();
    m_aggregates.clear();
    m_slots.clear();
    m_group_columns.RemoveAll();
    m_sort.RemoveAll();
    m_source = nullptr;
}

// The registry keeps ownership of the formats; only pointers are held here. When neither "Agg0"
// nor "Default" exists, base is null and so is every level without a style of its own, which is
// why GetCellText tests the result of LevelStyle before merging it.
void KAggregator<SDBDataSet>::LoadStyles() {
    const KCellStyleRegistry& registry = KCellStyleRegistry::Instance();
    const SCellFormat* base = registry.FindStyle(u"Agg0");
    if (!base) {
        base = registry.FindStyle(u"Default");
    }
    m_styles[0] = base;
    const SCellFormat* second = registry.FindStyle(u"Agg1");
    m_styles[1] = second ? second : base;
    const SCellFormat* third = registry.FindStyle(u"Agg2");
    m_styles[2] = third ? third : base;
}

// ---- Building -------------------------------------------------------------------

void KAggregator<SDBDataSet>::Regroup() {
    // The tree, the map and the leaf lists refer to each other by index, so they are dropped
    // together; a map entry kept from the old tree would name a wrong node. Totals columns,
    // group-by columns and sort keys survive, while the open state of the groups does not.
    SGroup root;
    root.expanded = true;
    m_tree.Reset(root);
    m_row_map.RemoveAll();
    m_leaf_rows.clear();
    if (!m_source) {
        return;
    }
    // Keeps one slot per source column if the column count has changed since the slots were made;
    // added columns start at -1, without totals.
    if (m_slots.size() != static_cast<std::size_t>(m_source->GetColumnCount())) {
        m_slots.resize(static_cast<std::size_t>(m_source->GetColumnCount()), -1);
    }

    // Rows the source hides are neither grouped nor counted.
    struct SRowRecord {
        std::int32_t row;
        std::int32_t record;
    };
    // The record number is fetched once per row here, so the sort below can compare records
    // without looking them up at each comparison.
    std::vector<SRowRecord> rows;
    const int row_count = m_source->GetRowCount();
    rows.reserve(static_cast<std::size_t>(row_count));
    for (int row = 0; row < row_count; ++row) {
        if (m_source->GetRowHeight(row, kProbeRowHeight) > 0) {
            rows.push_back({row, m_source->GetRowRecord(row)});
        }
    }

    // This branch makes the root itself the holder of the only leaf list. Its rows index of 0 is
    // the mark by which Sort later recognises a flat view.
    if (m_group_columns.IsEmpty()) {
        // Every row belongs to the root, and the map stays the flat list.
        m_leaf_rows.emplace_back();
        std::vector<std::int32_t>& leaf = m_leaf_rows.back();
        leaf.reserve(rows.size());
        m_row_map.Reserve(static_cast<int>(rows.size()));
        for (const SRowRecord& entry : rows) {
            leaf.push_back(entry.row);
            m_row_map.Add({entry.row, 1});
        }
        // AddRow is not used for a flat view, so the root's list index and row count are set by
        // hand.
        SGroup& root_group = GroupOf(0);
        root_group.rows = 0;
        root_group.row_count = static_cast<std::int32_t>(rows.size());
        RecomputeAllSums();
        Sort();
        return;
    }

    const SDBDataSet& source = *m_source;
    // The first group-by column that differs decides; rows equal in all of them keep their source
    // order. The order must agree with CompareRows in AddRow: if equal values did not end up side
    // by side, one group would be split into several.
    std::stable_sort(rows.begin(), rows.end(), [&](const SRowRecord& a, const SRowRecord& b) {
        for (const int column : m_group_columns) {
            const int order = source.CompareValues(a.record, b.record, column);
            if (order != 0) {
                return order < 0;
            }
        }
        return false;
    });
    for (const SRowRecord& entry : rows) {
        AddRow(entry.row);
    }
    RecomputeAllSums();

    // The outermost groups, all closed.
    for (std::int32_t child = m_tree.FirstChildIndex(0); child != kNodeNone; child = m_tree.GetNode(child).next) {
        GroupOf(child).expanded = false;
        m_row_map.Add({child, 0});
    }
    // No detail row is in the map yet, but the leaf lists are sorted now, so a group opened later
    // shows its rows in the right order at once.
    Sort();
}

// Testing for NULL first keeps a NULL apart from an empty text in what the user sees. The result
// is for display only: AddRow compares source values, never these texts.
CString KAggregator<SDBDataSet>::ValueText(int source_row, int column) const {
    if (m_source->IsNull(source_row, column)) {
        return CString(u"NULL");
    }
    return CString(m_source->GetValueText(source_row, column, kValueTextDisplay));
}

// Walks down one level per group-by column, counting the row in every group it passes. Take the
// sorted rows (East, X), (East, Y), (West, X): the second joins East and starts Y under it; the
// third differs from East, starts West, and then starts a new X, since West has no children yet.
// The two X groups stay separate because only children of the current node are compared.
void KAggregator<SDBDataSet>::AddRow(int source_row) {
    std::int32_t node = 0;
    GroupOf(0).row_count += 1;
    const int levels = m_group_columns.GetCount();
    for (int level = 0; level < levels; ++level) {
        const int column = m_group_columns[level];
        const std::int32_t last = m_tree.GetNode(node).last_child;
        // Rows come in group order, so only the last group can be this row's.
        // CompareRows answers 0 for two NULLs, the same group.
        if (last != kNodeNone && m_source->CompareRows(GroupOf(last).first_row, source_row, column) == 0) {
            node = last;
        } else {
            SGroup group;
            group.level = level;
            group.sums.assign(m_aggregates.size(), 0.0);
            group.text = ValueText(source_row, column);
            group.group_column = column;
            group.first_row = source_row;
            node = m_tree.AppendChild(group, node);
        }
        GroupOf(node).row_count += 1;
    }
    SGroup& deepest = GroupOf(node);
    // Only a group at the last level gets here. Its first row creates the leaf list, and rows
    // keeps the index of that list; groups higher up stay at -1, which is how other methods tell
    // the two kinds apart.
    if (deepest.rows < 0) {
        deepest.rows = static_cast<std::int32_t>(m_leaf_rows.size());
        m_leaf_rows.emplace_back();
    }
    m_leaf_rows[static_cast<std::size_t>(deepest.rows)].push_back(source_row);
}

// Needs a group with a leaf list, and ancestors already zeroed and sized by RecomputeAllSums. The
// group's own sum is assigned, while ancestors accumulate: cells of 10 and 5 in a leaf give
// running 15, the leaf becomes 15, and each ancestor and the grand total grow by 15. The next leaf
// under the same parent adds to that.
void KAggregator<SDBDataSet>::ComputeSums(int node) {
    SGroup& group = GroupOf(node);
    const std::vector<std::int32_t>& rows = m_leaf_rows[static_cast<std::size_t>(group.rows)];
    for (std::size_t slot = 0; slot < m_aggregates.size(); ++slot) {
        SAggregate& aggregate = m_aggregates[slot];
        aggregate.running = 0.0;
        for (const std::int32_t row : rows) {
            aggregate.running += m_source->GetCellNumber(row, aggregate.column);
        }
        group.sums[slot] = aggregate.running;
    }
    // Climbs as far as the root, so the root's sums end up equal to the grand totals. In a flat
    // view the root is the leaf itself and this loop does not run.
    for (std::int32_t parent = m_tree.GetNode(node).parent; parent != kNodeNone;
         parent = m_tree.GetNode(parent).parent) {
        SGroup& ancestor = GroupOf(parent);
        for (std::size_t slot = 0; slot < m_aggregates.size(); ++slot) {
            ancestor.sums[slot] += m_aggregates[slot].running;
        }
    }
    for (SAggregate& aggregate : m_aggregates) {
        aggregate.grand_total += aggregate.running;
    }
}

// Every sum starts from zero: recounting only the deepest groups would add
// their values to the ancestors a second time.
void KAggregator<SDBDataSet>::RecomputeAllSums() {
    for (SAggregate& aggregate : m_aggregates) {
        aggregate.grand_total = 0.0;
    }
    const std::int32_t count = m_tree.GetCount();
    for (std::int32_t node = 0; node < count; ++node) {
        // Besides zeroing, this gives each group exactly one sum per aggregate. AddTotals relies
        // on it: groups built before a column was added would otherwise have too short a vector
        // for the new slot.
        GroupOf(node).sums.assign(m_aggregates.size(), 0.0);
    }
    if (!m_source) {
        return;
    }
    for (std::int32_t node = 0; node < count; ++node) {
        if (GroupOf(node).rows >= 0) {
            ComputeSums(node);
        }
    }
}

// Totals may be added before or after Regroup. With groups already built, their sums are
// recomputed here from the leaf lists and the row map stays as it is.
void KAggregator<SDBDataSet>::AddTotals(int column) {
    if (!m_source) {
        return;
    }
    if (m_slots.size() != static_cast<std::size_t>(m_source->GetColumnCount())) {
        m_slots.resize(static_cast<std::size_t>(m_source->GetColumnCount()), -1);
    }
    // The slot is the size before the push, thus the index of the new record: the first column
    // added gets 0, the next 1. Both steps belong together, since HasTotals looks only at the slot
    // and the readers then index the sums with it.
    auto add = [&](int col) {
        m_slots[static_cast<std::size_t>(col)] = static_cast<int>(m_aggregates.size());
        m_aggregates.push_back({col, 0.0, 0.0});
    };
    if (column == -1) {
        if (!m_aggregates.empty()) {
            return;
        }
        for (int col = 0; col < m_source->GetColumnCount(); ++col) {
            if (m_source->IsNumericColumn(col)) {
                add(col);
            }
        }
    } else {
        // The range is tested before m_slots is indexed. A slot of 0 or more means the column
        // already has totals, and a second record would make its sums be computed twice.
        if (column < 0 || column >= m_source->GetColumnCount() || m_slots[static_cast<std::size_t>(column)] >= 0) {
            return;
        }
        add(column);
    }
    RecomputeAllSums();
}

// A column added goes to the end and becomes the innermost level: with columns 2 and 5 in the
// list, toggling 2 twice leaves 5, then 2. Only the list changes here. GetHeaderText and
// GetColumnTitle read the new list at once while the map still shows the old groups, so Regroup
// should follow before anything is drawn.
void KAggregator<SDBDataSet>::ToggleGroupColumn(int column) {
    if (m_group_columns.Remove(column)) {
        return;
    }
    if (m_source && column >= 0 && column < m_source->GetColumnCount()) {
        m_group_columns.Add(column);
    }
}

// ---- Sorting ----------------------------------------------------------------------

bool KAggregator<SDBDataSet>::SortLess(std::int32_t record_a, std::int32_t record_b) const {
    for (const SSortKey& key : m_sort) {
        const int order = m_source->CompareValues(record_a, record_b, key.column);
        if (order != 0) {
            return key.ascending ? order < 0 : order > 0;
        }
    }
    return false;
}

// Works in two steps: sorts every leaf list in place, closed groups included, then rebuilds the
// map so that open groups show the new order. Without sort keys it returns early and the lists
// keep the order they have.
void KAggregator<SDBDataSet>::Sort() {
    if (m_sort.IsEmpty() || !m_source) {
        return;
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> keyed; // {record, row}
    for (std::vector<std::int32_t>& rows : m_leaf_rows) {
        keyed.clear();
        keyed.reserve(rows.size());
        for (const std::int32_t row : rows) {
            keyed.emplace_back(m_source->GetRowRecord(row), row);
        }
        // Being stable and starting from the current order, the sort leaves rows with equal keys
        // as the previous sort placed them.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [&](const auto& a, const auto& b) { return SortLess(a.first, b.first); });
        for (std::size_t index = 0; index < rows.size(); ++index) {
            rows[index] = keyed[index].second;
        }
    }

    // The detail rows under every open deepest group follow the new order.
    KArray<SRowMapEntry> map;
    map.Reserve(m_row_map.GetCount());
    const int count = m_row_map.GetCount();
    int index = 0;
    const SGroup& root = GroupOf(0);
    if (root.rows >= 0) {
        // Built without group columns: the map is the root's list itself.
        for (const std::int32_t row : m_leaf_rows[static_cast<std::size_t>(root.rows)]) {
            map.Add({row, 1});
        }
        // The whole map has just been written from the root's list, so the loop over group entries
        // is skipped.
        index = count;
    }
    while (index < count) {
        const SRowMapEntry entry = m_row_map[index++];
        map.Add(entry);
        if (entry.detail) {
            continue;
        }
        const SGroup& group = GroupOf(entry.index);
        if (group.rows < 0 || !group.expanded) {
            continue;
        }
        for (const std::int32_t row : m_leaf_rows[static_cast<std::size_t>(group.rows)]) {
            map.Add({row, 1});
        }
        // The old detail entries of this group were replaced by the sorted ones just added;
        // stepping over them keeps each row from appearing twice.
        while (index < count && m_row_map[index].detail) {
            ++index;
        }
    }
    m_row_map = std::move(map);
}

// Sorting moves rows only inside their groups, so the tree, the sums and the open states stay
// valid and no Regroup is needed.
bool KAggregator<SDBDataSet>::SortByColumn(int column, bool add_key) {
    if (!m_source || column < 0 || column >= m_source->GetColumnCount()) {
        return false;
    }
    m_sort.Toggle(column, add_key);
    Sort();
    return true;
}

// ---- Opening and closing ------------------------------------------------------------

void KAggregator<SDBDataSet>::AppendOpenedContents(int node, KArray<SRowMapEntry>& out) {
    const SGroup& group = GroupOf(node);
    if (group.rows >= 0) {
        for (const std::int32_t row : m_leaf_rows[static_cast<std::size_t>(group.rows)]) {
            out.Add({row, 1});
        }
        return;
    }
    for (std::int32_t child = m_tree.FirstChildIndex(node); child != kNodeNone; child = m_tree.GetNode(child).next) {
        GroupOf(child).expanded = false;
        out.Add({child, 0});
    }
}

// Copies the map up to and including the clicked row, then either skips the entries inside the
// group or inserts its contents, and copies the rest. A group row is followed directly by its
// contents, which is what makes this single cut enough.
bool KAggregator<SDBDataSet>::ToggleGroup(int row) {
    if (row < 0 || row >= m_row_map.GetCount() || m_row_map[row].detail) {
        return false;
    }
    const std::int32_t node = m_row_map[row].index;
    const std::int32_t parent = m_tree.GetNode(node).parent;
    if (parent != kNodeNone && !GroupOf(parent).expanded) {
        return false;
    }
    SGroup& group = GroupOf(node);
    // A group with neither rows nor subgroups is refused, so its open mark cannot change without
    // anything appearing below it.
    const bool has_rows = group.rows >= 0 && !m_leaf_rows[static_cast<std::size_t>(group.rows)].empty();
    if (!has_rows && m_tree.FirstChildIndex(node) == kNodeNone) {
        return false;
    }

    const int count = m_row_map.GetCount();
    KArray<SRowMapEntry> map;
    map.Reserve(count);
    for (int index = 0; index <= row; ++index) {
        map.Add(m_row_map[index]);
    }
    int rest = row + 1;
    if (group.expanded) {
        group.expanded = false;
        // Closing drops entries until a group of the same or an outer level. For a map of A (level
        // 0), A1 (level 1), two detail rows and B (level 0), closing A drops three entries and
        // stops at B. Subgroups are marked closed as they leave the map, so A opens next time with
        // A1 closed.
        while (rest < count && IsInsideGroup(m_row_map[rest], group.level)) {
            if (!m_row_map[rest].detail) {
                GroupOf(m_row_map[rest].index).expanded = false;
            }
            ++rest;
        }
    } else {
        group.expanded = true;
        AppendOpenedContents(node, map);
    }
    for (; rest < count; ++rest) {
        map.Add(m_row_map[rest]);
    }
    m_row_map = std::move(map);
    return true;
}

// Meaningful only while scanning down from a group's own row, since it says yes to any detail row,
// whichever group that belongs to. The first entry answering no ends the group.
bool KAggregator<SDBDataSet>::IsInsideGroup(const SRowMapEntry& entry, int level) const {
    return entry.detail || GroupOf(entry.index).level > level;
}

bool KAggregator<SDBDataSet>::ToggleGroupLevel(int row) {
    if (row < 0 || row >= m_row_map.GetCount()) {
        return false;
    }
    int group_row = row;
    // Detail rows follow their group row, so the nearest group entry above is the one they belong
    // to. A flat map has no group entries; the walk then ends at -1 and nothing changes.
    while (group_row >= 0 && m_row_map[group_row].detail) {
        --group_row;
    }
    if (group_row < 0) {
        return false;
    }
    const SGroup& chosen = GroupOf(m_row_map[group_row].index);
    const int level = chosen.level;
    // Copied before the loop, because the loop changes the chosen group's own flag; reading it
    // through the reference would reverse the test for the groups after it.
    const bool was_open = chosen.expanded;

    // One pass: every group of the level in the chosen state changes; an
    // opened group's contents are deeper, a closed group's removed contents
    // too, so no group of the level is added, skipped or met twice.
    const int count = m_row_map.GetCount();
    KArray<SRowMapEntry> map;
    map.Reserve(count);
    bool changed = false;
    int index = 0;
    while (index < count) {
        const SRowMapEntry entry = m_row_map[index++];
        map.Add(entry);
        if (entry.detail) {
            continue;
        }
        SGroup& group = GroupOf(entry.index);
        if (group.level != level || group.expanded != was_open) {
            continue;
        }
        if (was_open) {
            group.expanded = false;
            // The removed entries are read from the old map and never reach the new one. Deeper
            // groups among them are closed too, as in ToggleGroup.
            while (index < count && IsInsideGroup(m_row_map[index], level)) {
                if (!m_row_map[index].detail) {
                    GroupOf(m_row_map[index].index).expanded = false;
                }
                ++index;
            }
            changed = true;
            continue;
        }
        const bool has_rows = group.rows >= 0 && !m_leaf_rows[static_cast<std::size_t>(group.rows)].empty();
        if (!has_rows && m_tree.FirstChildIndex(entry.index) == kNodeNone) {
            continue;
        }
        group.expanded = true;
        AppendOpenedContents(entry.index, map);
        changed = true;
    }
    m_row_map = std::move(map);
    return changed;
}

// ---- Reading --------------------------------------------------------------------------

const KAggregator<SDBDataSet>::SRowMapEntry* KAggregator<SDBDataSet>::GetRowEntry(int row) const {
    if (row < 0 || row >= m_row_map.GetCount()) {
        return nullptr;
    }
    return &m_row_map[row];
}

const KAggregator<SDBDataSet>::SGroup* KAggregator<SDBDataSet>::GetGroup(int node) const {
    if (!m_tree.IsValidIndex(node)) {
        return nullptr;
    }
    return &GroupOf(node);
}

double KAggregator<SDBDataSet>::GetGrandTotal(int column) const {
    if (!HasTotals(column)) {
        return 0.0;
    }
    return m_aggregates[static_cast<std::size_t>(m_slots[static_cast<std::size_t>(column)])].grand_total;
}

bool KAggregator<SDBDataSet>::IsDetailRow(int row) const {
    return row >= 0 && row < m_row_map.GetCount() && m_row_map[row].detail;
}

// Styles repeat every three levels: level 4 takes style 1. The root's level of -1 is raised to 0
// first, as -1 % 3 is -1 in C++ and would index before the array.
const SCellFormat* KAggregator<SDBDataSet>::LevelStyle(int level) const {
    return m_styles[(level < 0 ? 0 : level) % 3];
}

// GetCellText of the source is called for the format it fills in; the text is dropped. The null
// mark is cleared because the first row may hold NULL in this column while the group still has a
// sum to show. Needs a group with a valid first_row, which the root does not have.
SCellFormat KAggregator<SDBDataSet>::FirstRowFormat(const SGroup& group, int column) const {
    SCellFormat format;
    m_source->GetCellText(group.first_row, column, format);
    format.SetNullMark(false);
    return format;
}

int KAggregator<SDBDataSet>::GetRowCount() const {
    return m_row_map.GetCount();
}

int KAggregator<SDBDataSet>::GetColumnCount() const {
    return m_source ? m_source->GetColumnCount() : 0;
}

int KAggregator<SDBDataSet>::FindColumn(const char16_t* title) const {
    return m_source ? m_source->FindColumn(title) : -1;
}

int KAggregator<SDBDataSet>::GetColumnWidth(int column) const {
    return m_source ? m_source->GetColumnWidth(column) : kColumnWidthAuto;
}

const char16_t* KAggregator<SDBDataSet>::GetColumnTitle(int column, SCellFormat& format) {
    if (!m_source) {
        return u"";
    }
    // The source's own sort keys do not apply to the grouped rows.
    SCellFormat source_format;
    const char16_t* title = m_source->GetColumnTitle(column, source_format);
    format.flags &= ~(kCellSortAscending | kCellSortDescending);
    format.number_format &= ~kSortPositionMask;
    // A group-by column returns here with its own back colour and no sort mark, even when it is
    // also among the sort keys.
    if (m_group_columns.Find(column) >= 0) {
        format.back_color = kGroupColumnTitleBack;
        return title;
    }
    const int key = m_sort.IndexOf(column);
    if (key >= 0) {
        format.flags |= m_sort[key].ascending ? kCellSortAscending : kCellSortDescending;
        // Positions are shown from 1, so the key at index 0 gets 1; the value is capped at 15,
        // which the fifteenth key and any after it share.
        const DWORD position = static_cast<DWORD>(std::min(key + 1, 15));
        format.number_format |= position << kSortPositionShift;
    }
    return title;
}

const char16_t* KAggregator<SDBDataSet>::GetCellText(int row, int column, SCellFormat& format) {
    if (!m_source || row < 0 || row >= m_row_map.GetCount()) {
        return u"";
    }
    // From here the entry decides the path: a detail row passes its source row number on to the
    // source, a group row is answered from the tree.
    const SRowMapEntry entry = m_row_map[row];
    if (entry.detail) {
        const char16_t* text = m_source->GetCellText(entry.index, column, format);
        format.flags = (format.flags & ~kCellShadingMask) | kRowKindDetail;
        return format.IsNullCell() ? u"NULL" : text;
    }
    const SGroup& group = GroupOf(entry.index);
    if (const SCellFormat* style = LevelStyle(group.level)) {
        format.Merge(*style);
    }
    format.flags = (format.flags & ~kCellShadingMask) | kRowKindGroup;
    // Tested before the totals, so a column that is both grouped and totalled shows the group's
    // value here. GetCellValue uses the same order.
    if (column == group.group_column) {
        format.SetHorzAlign(kCellAlignLeft);
        return group.text.GetString();
    }
    if (!HasTotals(column)) {
        return u"";
    }
    format.Merge(FirstRowFormat(group, column));
    // The row kind is set again, with black text and no null mark, because merging the first row's
    // format may have changed what was set above.
    format.flags = (format.flags & ~kCellShadingMask) | kRowKindGroup;
    format.text_color = RGB(0, 0, 0);
    format.SetNullMark(false);
    return m_source->FormatDouble(group.sums[static_cast<std::size_t>(m_slots[static_cast<std::size_t>(column)])],
                                  column);
}

bool KAggregator<SDBDataSet>::GetCellValue(int row, int column, SCellValue& value) {
    value = SCellValue{};
    if (!m_source || row < 0 || row >= m_row_map.GetCount()) {
        return false;
    }
    const SRowMapEntry entry = m_row_map[row];
    if (entry.detail) {
        return m_source->GetCellValue(entry.index, column, value);
    }
    const SGroup& group = GroupOf(entry.index);
    if (column == group.group_column) {
        value.type = DSV_TEXT;
        // Points into the group's own text without a copy, so the value must not be used after the
        // tree is rebuilt.
        value.value.text = group.text.GetString();
        return true;
    }
    if (HasTotals(column)) {
        value.type = DSV_DOUBLE;
        value.value.number = group.sums[static_cast<std::size_t>(m_slots[static_cast<std::size_t>(column)])];
        return true;
    }
    return false;
}

double KAggregator<SDBDataSet>::GetCellNumber(int row, int column) const {
    if (!m_source || row < 0 || row >= m_row_map.GetCount()) {
        return 0.0;
    }
    const SRowMapEntry entry = m_row_map[row];
    if (entry.detail) {
        return m_source->GetCellNumber(entry.index, column);
    }
    if (!HasTotals(column)) {
        return 0.0;
    }
    return GroupOf(entry.index).sums[static_cast<std::size_t>(m_slots[static_cast<std::size_t>(column)])];
}

bool KAggregator<SDBDataSet>::IsNull(int row, int column) const {
    if (!m_source || row < 0 || row >= m_row_map.GetCount()) {
        return true;
    }
    const SRowMapEntry entry = m_row_map[row];
    if (entry.detail) {
        return m_source->IsNull(entry.index, column);
    }
    return !(HasTotals(column) || column == GroupOf(entry.index).group_column);
}

// Group rows take the default height, as they have no source row to ask about. IsDetailRow also
// answers false outside the map, so such rows get the default too.
int KAggregator<SDBDataSet>::GetRowHeight(int row, int default_height) const {
    if (!m_source || !IsDetailRow(row)) {
        return default_height;
    }
    return m_source->GetRowHeight(m_row_map[row].index, default_height);
}

// Several results are built in m_work, so a returned text lasts only until the next call that
// writes there; a caller needing two at once has to copy the first.
const char16_t* KAggregator<SDBDataSet>::GetHeaderText(int kind, int row, int column, SCellFormat& format) {
    if (!m_source) {
        return u"";
    }
    const int group_levels = m_group_columns.GetCount();
    if (kind == kHeaderTypeName || kind == kHeaderTotal) {
        format.back_color = kAggregateHeaderBack;
        format.SetBorder(ECellBorder::Top, kind == kHeaderTypeName ? 1 : 2, kAggregateHeaderBorder);
        format.SetBorder(ECellBorder::Bottom, kind == kHeaderTypeName ? 2 : 1, kAggregateHeaderBorder);
        format.SetHorzAlign(kCellAlignRight);
        format.SetVertAlign(kCellAlignBottom);
        format.flags |= kCellEllipsis;
        // Grand totals appear only while there is a group-by column. The format is filled in
        // before this test so that blank cells get the same colours and borders.
        if (group_levels == 0 || !HasTotals(column)) {
            return u"";
        }
        format.text_color = RGB(0, 0, 0);
        return m_source->FormatDouble(GetGrandTotal(column), column);
    }
    if (kind == kHeaderRowLabel) {
        m_work.Assign(u"");
        if (group_levels == 0) {
            m_work.AppendInt(row + 1);
            return m_work.GetText();
        }
        if (row < 0 || row >= m_row_map.GetCount()) {
            return u"";
        }
        const SRowMapEntry entry = m_row_map[row];
        // The label is a line break, a tree part, another line break and a caption. With two
        // group-by columns a detail row gets "||." and its value in the inner column; an open
        // level 1 group gets "|-u", and a closed level 0 group just "+". The caption of a group
        // ends with its source row count, for example "West  (12)".
        m_work.AppendChar(u'\n');
        if (entry.detail) {
            m_work.AppendCharRepeat(u'|', group_levels).Append(u".\n");
            m_work.Append(ValueText(entry.index, m_group_columns[group_levels - 1]).GetString());
            return m_work.GetText();
        }
        const SGroup& group = GroupOf(entry.index);
        m_work.AppendCharRepeat(u'|', group.level).Append(group.expanded ? u"-u" : u"+");
        if (group.level >= 0) {
            // Trimmed on a copy, as GetCellText and the export still use the group's full text.
            CString text = group.text;
            text.TrimLeft();
            m_work.AppendChar(u'\n').Append(text.GetString()).Append(u"  (");
            m_work.AppendInt(group.row_count).AppendChar(u')');
        }
        return m_work.GetText();
    }
    if (kind == kHeaderCorner) {
        if (group_levels == 0 || !IsDetailRow(row)) {
            return u"";
        }
        m_work.Assign(ValueText(m_row_map[row].index, m_group_columns[group_levels - 1]).GetString());
        return m_work.GetText();
    }
    return u"";
}

// Text is appended to out, never assigned, so a caller can collect several cells in one string.
// Detail rows are left to the source, which also gets the flags; group rows do not use them.
bool KAggregator<SDBDataSet>::FormatCellForExport(int row, int column, unsigned flags, CString& out) {
    if (!m_source || row < 0 || row >= m_row_map.GetCount() || column < 0 || column >= m_source->GetColumnCount()) {
        return false;
    }
    const SRowMapEntry entry = m_row_map[row];
    if (entry.detail) {
        return m_source->FormatCellForExport(entry.index, column, flags, out);
    }
    const SGroup& group = GroupOf(entry.index);
    if (HasTotals(column)) {
        const SCellFormat format = FirstRowFormat(group, column);
        // The sum is written with the number format of the group's first row. It uses its own
        // buffer, so a header text still held in m_work is not overwritten during an export.
        FormatNumberText(m_number_work, group.sums[static_cast<std::size_t>(m_slots[static_cast<std::size_t>(column)])],
                         &format,
                         /*use_format=*/true);
        out += m_number_work.GetText();
        return true;
    }
    if (column == group.group_column) {
        out += group.text;
    }
    return true;
}
