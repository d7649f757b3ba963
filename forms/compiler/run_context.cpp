/*
 * Looks up cells and rows in named ranges, finds symbols by name and recalculates symbols in
 * dependency order. AddDependency and RemoveDependencies edit a graph of who reads whom and only
 * flag the order as stale; the next Recalculate or GetEvaluationOrder rebuilds it as a linked list
 * from m_head. Recalculate then makes one forward pass, in which a changed symbol marks its
 * readers dirty and the pass reaches them later. Members of a cycle get the cycle error instead of
 * a value.
 */
#include "forms/compiler/run_context.h"

#include <algorithm>
#include <cmath>

#include "grid/format/cell_style_registry.h"
#include "platform/core/text_case.h"

// ---- KSymbol ------------------------------------------------------------------

bool KSymbol::Update(bool force) {
    // A clean symbol reports no change without evaluating. The mark is cleared after Evaluate, so
    // one set during the evaluation is dropped too.
    if (!m_dirty && !force) {
        return false;
    }
    const bool changed = Evaluate();
    m_dirty = false;
    return changed;
}

// ---- KNamedRange ----------------------------------------------------------------

KNamedRange::KNamedRange(CString name, IRangeSheet* sheet, int first_column, int first_row, int last_column,
                         int last_row, bool local)
    : m_name(std::move(name)), m_sheet(sheet), m_first_column(first_column), m_first_row(first_row),
      m_last_column(last_column), m_last_row(last_row), m_local(local) {
}

// All four edges are inclusive, unlike the usual RECT, whose right and bottom lie one past the
// end. The top row is the header.
void KNamedRange::GetBounds(RECT& bounds) {
    bounds.left = m_first_column;
    bounds.top = m_first_row;
    bounds.right = m_last_column;
    bounds.bottom = m_last_row;
}

// Rows the sheet has no object for are counted here, though ForEachRow skips them.
int KNamedRange::GetRowCount() {
    // The data rows, first row + 1 to last row: the rows ForEachRow visits.
    // (One fewer would leave the last row out of every ROWCOUNT.)
    return std::max(0, m_last_row - m_first_row);
}

// Row and column are sheet positions, not offsets in the range. A missing sheet or row reads as
// the shared NULL value, so callers need no null test.
const KValue& KNamedRange::CellValue(int row, int column) {
    IDataRow* data_row = m_sheet != nullptr ? m_sheet->GetRow(row) : nullptr;
    return data_row != nullptr ? data_row->GetValue(column) : KValue::NullValue();
}

// Returns a sheet column, or -1. A name starting with a digit is a 0-based offset: "2" in a range
// starting at column 3 gives 5, if the range reaches that far. Other names are matched against the
// header row, where the first match wins.
int KNamedRange::FindColumn(const char16_t* name) {
    if (name == nullptr) {
        return -1;
    }
    if (IsDecimalDigit(name[0])) {
        long long number = 0;
        // Stopping once the number exceeds the range's width keeps a long digit string from
        // overflowing. Characters after the digits are ignored.
        for (const char16_t* ch = name; IsDecimalDigit(*ch) && number <= m_last_column - m_first_column; ++ch) {
            number = number * 10 + (*ch - u'0');
        }
        return number > m_last_column - m_first_column ? -1 : m_first_column + static_cast<int>(number);
    }
    for (int column = m_first_column; column <= m_last_column; ++column) {
        const KValue& header = CellValue(m_first_row, column);
        if (header.GetType() == kValueText && !header.IsNull() && CompareNoCase(header.String(), name) == 0) {
            return column;
        }
    }
    return -1;
}

// The index counts from the range's first column, while FindColumn returns a sheet column.
CString KNamedRange::GetColumnName(int index) {
    const KValue& header = CellValue(m_first_row, m_first_column + index);
    if (index < 0 || m_first_column + index > m_last_column || header.GetType() != kValueText || header.IsNull()) {
        return CString();
    }
    return CString(header.String());
}

// A null pointer means outside the range; a missing row inside it gives the NULL value instead.
// The header row counts as inside.
const KValue* KNamedRange::GetValue(int row, int column) {
    if (row < m_first_row || row > m_last_row || column < m_first_column || column > m_last_column) {
        return nullptr;
    }
    return &CellValue(row, column);
}

namespace {

// A value with a row reference followed to the referenced cell.
const KValue& Followed(const KValue& value) {
    // Only one step is followed: a reference to another reference stays one and fails the type
    // tests of the callers.
    return value.GetType() == kValueRef && !value.IsNull() ? value.GetRefValue() : value;
}

} // namespace

void KNamedRange::ForEachRow(IRangeRowProcessor& processor) {
    // The filter is read once, before the first row, so a processor cannot change it during the
    // walk. A negative key column means no filter.
    const int key_column = processor.GetKeyColumn();
    const double low = processor.GetKeyLow();
    const double high = processor.GetKeyHigh();
    for (int row = m_first_row + 1; row <= m_last_row; ++row) {
        IDataRow* data_row = m_sheet != nullptr ? m_sheet->GetRow(row) : nullptr;
        if (data_row == nullptr) {
            continue;
        }
        if (key_column >= 0) {
            // Rows are filtered one by one rather than bisected: a sheet's
            // rows are typed by hand and need not be ordered by the key.
            const KValue& key = Followed(data_row->GetValue(key_column));
            // The type and NULL tests must precede Double, which throws on other types. Both
            // bounds are inclusive.
            if ((key.GetType() & kValueNumericBit) == 0 || key.IsNull() || key.Double() < low || key.Double() > high) {
                continue;
            }
        }
        if (!processor.ProcessRow(data_row)) {
            return;
        }
    }
}

// Takes the first row whose number is not below the one sought, else the last row. With keys 10,
// 20, 30, seeking 15 gives the row of 20 and seeking 35 the row of 30. On unordered keys the first
// such row need not be the closest.
IDataRow* KNamedRange::FindRowByNumber(int column, double number) {
    for (int row = m_first_row + 1; row <= m_last_row; ++row) {
        const KValue& value = Followed(CellValue(row, column));
        if ((value.GetType() & kValueNumericBit) != 0 && !value.IsNull() && value.Double() >= number) {
            // m_sheet cannot be null here: without a sheet CellValue yields NULL, which the test
            // above rejects.
            return m_sheet->GetRow(row);
        }
    }
    return m_sheet != nullptr ? m_sheet->GetRow(m_last_row) : nullptr;
}

// Unlike the search by number, this needs an equal text and gives null when there is none.
IDataRow* KNamedRange::FindRowByText(int column, const char16_t* text) {
    for (int row = m_first_row + 1; row <= m_last_row; ++row) {
        const KValue& value = Followed(CellValue(row, column));
        if (value.GetType() == kValueText && !value.IsNull() && CompareNoCase(value.String(), text) == 0) {
            return m_sheet->GetRow(row);
        }
    }
    return nullptr;
}

// ---- KSymbolTable -----------------------------------------------------------------

bool KSymbolTable::NoCaseLess::operator()(std::u16string_view a, std::u16string_view b) const {
    return CompareNoCase(a, b) < 0;
}

// The first symbol of a name stays; a later one whose name differs only in case is refused with
// false. The key is a copy of the name, so a symbol must keep its name while it is in the table.
bool KSymbolTable::Add(IDANode* symbol) {
    if (symbol == nullptr || symbol->GetName() == nullptr || symbol->GetName()[0] == u'\0') {
        return false;
    }
    return m_symbols.emplace(CString(symbol->GetName()), symbol).second;
}

IDANode* KSymbolTable::Find(const char16_t* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    const auto found = m_symbols.find(std::u16string_view(name));
    return found == m_symbols.end() ? nullptr : found->second;
}

void KSymbolTable::Remove(const char16_t* name) {
    if (name != nullptr) {
        const auto found = m_symbols.find(std::u16string_view(name));
        if (found != m_symbols.end()) {
            m_symbols.erase(found);
        }
    }
}

// ---- KRunContext ------------------------------------------------------------------

KRunContext::~KRunContext() {
    Clear();
}

bool KRunContext::AddSymbol(IDANode* symbol) {
    return m_symbols.Add(symbol);
}

IDANode* KRunContext::FindSymbol(const char16_t* name, IDANode*) {
    return m_symbols.Find(name);
}

// Takes the name out of the table but leaves the graph alone; RemoveDependencies with remove set
// does that part.
bool KRunContext::RemoveSymbol(IDANode* symbol) {
    if (symbol != nullptr) {
        m_symbols.Remove(symbol->GetName());
    }
    return true;
}

// Nodes point at each other and form the order list, so m_graph must be a container whose elements
// keep their address when others are added or erased.
KRunContext::SGraphNode* KRunContext::NodeOf(IDANode* symbol) {
    SGraphNode& node = m_graph[symbol];
    node.symbol = symbol;
    return &node;
}

bool KRunContext::AddDependency(IDANode* symbol, IDANode* reader) {
    // A symbol reading itself is refused, so a single node is never a cycle, which Visit's cycle
    // test relies on.
    if (symbol != nullptr && symbol == reader) {
        return false;
    }
    SGraphNode* reader_node = reader != nullptr ? NodeOf(reader) : nullptr;
    if (symbol != nullptr) {
        SGraphNode* read_node = NodeOf(symbol);
        if (reader_node != nullptr) {
            auto& dependents = read_node->dependents;
            // Dependents stay sorted by node address for this binary search. The same test keeps
            // duplicates out of both dependents and reads.
            const auto place = std::lower_bound(dependents.begin(), dependents.end(), reader_node);
            if (place == dependents.end() || *place != reader_node) {
                dependents.insert(place, reader_node);
                reader_node->reads.push_back(read_node);
            }
        }
    }
    m_rebuild = true;
    return true;
}

// Without remove, the node loses what it reads but keeps its readers, so its dependencies can be
// entered anew. With remove, it leaves the graph and its readers are told to forget it.
void KRunContext::RemoveDependencies(IDANode* node, bool remove) {
    const auto found = m_graph.find(node);
    if (found == m_graph.end()) {
        return;
    }
    SGraphNode* graph_node = &found->second;
    for (SGraphNode* read : graph_node->reads) {
        auto& dependents = read->dependents;
        const auto place = std::lower_bound(dependents.begin(), dependents.end(), graph_node);
        if (place != dependents.end() && *place == graph_node) {
            dependents.erase(place);
        }
    }
    graph_node->reads.clear();
    if (remove) {
        for (SGraphNode* dependent : graph_node->dependents) {
            dependent->symbol->ForgetSymbol(node);
            // A reader that kept this link would follow a dangling pointer when its own
            // dependencies are removed.
            auto& reads = dependent->reads;
            reads.erase(std::remove(reads.begin(), reads.end(), graph_node), reads.end());
        }
        // The node must leave the order before it is erased. An empty graph is not rebuilt, so
        // after the last node goes this unlinking is what makes m_head null.
        for (SGraphNode** link = &m_head; *link != nullptr; link = &(*link)->next) {
            if (*link == graph_node) {
                *link = graph_node->next;
                break;
            }
        }
        m_graph.erase(found);
    }
    m_rebuild = true;
}

// The order is rebuilt as the strongly connected components of the reader
// links (Tarjan's walk): a component is complete once every node reachable
// from it has been put in the order, so putting each component at the head
// lists every node before its readers. A component of more than one node is
// a cycle: its cells are marked and get the cycle error, while every other
// cell keeps its place, the cells reading a cycle after it. The walk keeps
// its own stack, so a long chain of cells reading each other cannot exhaust
// the native one.
void KRunContext::Visit(SGraphNode* root, int& counter, std::vector<SGraphNode*>& open) {
    struct SFrame {
        SGraphNode* node;
        std::size_t next_dependent;
    };
    std::vector<SFrame> stack;
    const auto enter = [&](SGraphNode* node) {
        // index is the order of discovery; low becomes the smallest index on the open stack that
        // the node is found to lead back to.
        node->index = counter;
        node->low = counter;
        ++counter;
        node->on_stack = true;
        open.push_back(node);
        stack.push_back({node, 0});
    };
    enter(root);
    while (!stack.empty()) {
        SFrame& frame = stack.back();
        SGraphNode* node = frame.node;
        if (frame.next_dependent < node->dependents.size()) {
            // The position advances before enter is called, because its push_back may move the
            // frames and leave the reference dangling.
            SGraphNode* dependent = node->dependents[frame.next_dependent++];
            if (dependent->index < 0) {
                enter(dependent);
            } else if (dependent->on_stack) {
                // A visited node no longer on the open stack belongs to a finished component and
                // must not lower this one.
                node->low = std::min(node->low, dependent->index);
            }
            continue;
        }
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().node->low = std::min(stack.back().node->low, node->low);
        }
        // The node leads back to an earlier one, so it stays open until that component's first
        // node is finished.
        if (node->low != node->index) {
            continue;
        }
        // Nodes still open above this one share its component. If A and B read each other and C
        // reads B, a walk from A closes C alone first, then finds B above A and marks both; the
        // list is A, B, C.
        const bool cycle = open.back() != node;
        m_cycle = m_cycle || cycle;
        SGraphNode* member = nullptr;
        do {
            member = open.back();
            open.pop_back();
            member->on_stack = false;
            member->in_cycle = cycle;
            member->next = m_head;
            m_head = member;
        } while (member != node);
    }
}

bool KRunContext::Rebuild() {
    // An index of -1 means not yet visited, so the old marks must go before the first Visit.
    for (auto& [symbol, node] : m_graph) {
        node.next = nullptr;
        node.index = -1;
        node.on_stack = false;
        node.in_cycle = false;
    }
    m_head = nullptr;
    m_cycle = false;
    int counter = 0;
    std::vector<SGraphNode*> open;
    for (auto& [symbol, node] : m_graph) {
        if (node.index < 0) {
            Visit(&node, counter, open);
        }
    }
    m_rebuild = false;
    return !m_cycle;
}

std::vector<IDANode*> KRunContext::GetEvaluationOrder() {
    std::vector<IDANode*> order;
    if (m_rebuild && !m_graph.empty()) {
        Rebuild();
    }
    for (SGraphNode* node = m_head; node != nullptr; node = node->next) {
        order.push_back(node->symbol);
    }
    return order;
}

// Answers from the last rebuild: a dependency added since then shows after the next Recalculate or
// GetEvaluationOrder.
bool KRunContext::IsInCycle(IDANode* node) const {
    const auto found = m_graph.find(node);
    return found != m_graph.end() && found->second.in_cycle;
}

namespace {

// A cell keeps an error as its text, as a formula's result stores it.
bool IsCycleError(const KValue& value) {
    return value.GetType() == kValueText && !value.IsNull() &&
           value.String() == std::u16string_view(FormulaErrorText(kErrorCycle));
}

} // namespace

// A cell of a cycle has no value to compute: it is evaluated (which clears
// its dirty mark, whatever it reads) and then holds the cycle error. True
// when the value changed.
bool KRunContext::UpdateNode(SGraphNode* node, bool force) {
    if (!node->in_cycle) {
        return node->symbol->Update(force);
    }
    KValue* value = node->symbol->GetValue();
    // Read before Update, which may overwrite the value. A cell that already held the error
    // reports no change.
    const bool was_error = value != nullptr && IsCycleError(*value);
    node->symbol->Update(force);
    if (value == nullptr) {
        return false;
    }
    value->SetText(FormulaErrorText(kErrorCycle));
    return !was_error;
}

// Direct readers are enough here: the pass in Recalculate carries the mark further when a reader's
// own value changes.
void KRunContext::MarkDependentsDirty(SGraphNode* node) {
    for (SGraphNode* dependent : node->dependents) {
        dependent->symbol->MarkDirty();
    }
}

void KRunContext::MarkDependentsDirtyDeep(SGraphNode* node) {
    std::vector<SGraphNode*> pending(node->dependents.begin(), node->dependents.end());
    while (!pending.empty()) {
        SGraphNode* dependent = pending.back();
        pending.pop_back();
        // A dirty symbol's readers are taken as marked already, which also ends the walk in a
        // cycle. This relies on MarkDirty making IsDirty true.
        if (!dependent->symbol->IsDirty()) {
            dependent->symbol->MarkDirty();
            pending.insert(pending.end(), dependent->dependents.begin(), dependent->dependents.end());
        }
    }
}

// Returns false when the graph holds a cycle, even one unrelated to the node, but true for a node
// outside the graph. Mark-only mode computes nothing and fires no events; otherwise event 0
// precedes the updates and event 1 follows them.
bool KRunContext::Recalculate(IDANode* node, int mode) {
    if (m_rebuild && !m_graph.empty()) {
        Rebuild();
    }
    SGraphNode* start = nullptr;
    if (node != nullptr) {
        const auto found = m_graph.find(node);
        if (found == m_graph.end()) {
            return true;
        }
        start = &found->second;
    } else if (m_head == nullptr) {
        return true;
    }
    if (mode == kRecalcMarkOnly) {
        MarkDependentsDirtyDeep(start != nullptr ? start : m_head);
        return !m_cycle;
    }
    m_listeners.Fire(CALC_EVENT{0, this});
    const bool all = mode == kRecalcAll;
    SGraphNode* walk = m_head;
    if (start != nullptr) {
        if (all || start->symbol->IsDirty() || start->in_cycle) {
            UpdateNode(start, all);
        }
        // The readers are marked whatever the update returned, so a start that was not dirty still
        // gets its readers recomputed.
        MarkDependentsDirty(start);
        // The other cells of a cycle may stand before its start.
        walk = start->in_cycle ? m_head : start->next;
    }
    for (; walk != nullptr; walk = walk->next) {
        // Cycle members are visited even when clean, so that they hold the error. The start can
        // turn up again when the pass began at m_head.
        if (walk == start || (!all && !walk->in_cycle && !walk->symbol->IsDirty())) {
            continue;
        }
        // UpdateNode stands first so that it runs in either mode. If B reads A and C reads B, a
        // change of A recomputes B, but C stays clean when B's value comes out the same.
        if (UpdateNode(walk, all) || all) {
            MarkDependentsDirty(walk);
        }
    }
    m_listeners.Fire(CALC_EVENT{1, this});
    return !m_cycle;
}

void KRunContext::SubscribeCalcEvents(IDelegator<CALC_EVENT>* listener, bool subscribe) {
    if (subscribe) {
        m_listeners.Subscribe(listener);
    } else {
        m_listeners.Unsubscribe(listener);
    }
}

// Styles come from the shared registry, not from this context's own tables, so Clear does not
// affect them.
const SCellFormat* KRunContext::FindStyle(const char16_t* name) {
    return KCellStyleRegistry::Instance().FindStyle(name);
}

// m_head must go with the graph, whose nodes it points into. Readers are not told to forget
// anything, and event listeners stay subscribed.
void KRunContext::Clear() {
    m_symbols.Clear();
    m_graph.clear();
    m_head = nullptr;
    m_rebuild = false;
    m_cycle = false;
}
