#pragma once
// What formulas name and how their recalculation is ordered. IxContext answers
// the compiler's name questions, keeps the symbol table and a dependency graph
// between symbols, so a change recalculates exactly the formulas that read it,
// each after the ones it reads. KRunContext is the general implementation; a
// spreadsheet answers table and cell names itself and forwards the rest.
//
// Symbols (IDANode) are owned by the sheet; the context only refers to them,
// so a symbol is removed (RemoveSymbol, RemoveDependencies with delete) before
// it is destroyed. Window thread only.

#include <map>
#include <string_view>
#include <vector>

#include "forms/compiler/formula_value.h"
#include "foundation/delegate.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class IRange;
class IRangeRowProcessor;
class KRunContext;
struct SCellFormat;

// A symbol: one node of the dependency graph.
class IDANode {
public:
    virtual ~IDANode() = default;
    // When dirty or forced: re-evaluates, clears the dirty mark and returns
    // whether the value changed; otherwise false.
    virtual bool Update(bool force) = 0;
    // A symbol this node reads is being deleted: forget every reference to it.
    virtual void ForgetSymbol(IDANode* symbol) = 0;
    virtual void MarkDirty() = 0;
    virtual bool IsDirty() const = 0;
    virtual const char16_t* GetName() const = 0;
    // The symbol's value, or null when it has none.
    virtual KValue* GetValue() = 0;
    // The range the symbol stands for, or null.
    virtual IRange* GetRange() = 0;
};

// A named value. Update calls Evaluate, which a formula cell implements; the
// plain symbol's evaluation changes nothing.
class KSymbol : public IDANode {
public:
    explicit KSymbol(CString name) : m_name(std::move(name)) {
    }

    bool Update(bool force) override;
    void ForgetSymbol(IDANode*) override {
    }
    void MarkDirty() override {
        m_dirty = true;
    }
    bool IsDirty() const override {
        return m_dirty;
    }
    const char16_t* GetName() const override {
        return m_name.GetString();
    }
    KValue* GetValue() override {
        return &m_value;
    }
    IRange* GetRange() override {
        return nullptr;
    }
    // Recomputes the value; returns whether it changed.
    virtual bool Evaluate() {
        return false;
    }

protected:
    std::uint32_t m_node_flags = 0;
    KValue m_value;
    CString m_name;
    bool m_dirty = false;
};

// One row of a table: what a table function reads while it visits the row.
class IDataRow {
public:
    virtual ~IDataRow() = default;
    virtual void SetValue(int column, const KValue& value) = 0;
    virtual void SetValueAlt(int column, const KValue& value) = 0;
    virtual void SetHidden(bool hidden) = 0;
    // The row's value in the (absolute) column; KValue::NullValue() when it has none.
    virtual const KValue& GetValue(int column) = 0;
    // The row `offset` rows away, or null.
    virtual IDataRow* GetRelativeRow(int offset) = 0;
    virtual CString GetName() = 0;
    virtual int GetIndex() = 0;
    virtual int Query() {
        return 0;
    }
};

// Visits rows of a range for a table function.
class IRangeRowProcessor {
public:
    virtual ~IRangeRowProcessor() = default;
    // Handles one row; false stops the walk.
    virtual bool ProcessRow(IDataRow* row) = 0;
    // -1 visits every row; otherwise only rows whose value in that column is
    // a number between GetKeyLow and GetKeyHigh.
    virtual int GetKeyColumn() = 0;
    virtual double GetKeyLow() = 0;
    virtual double GetKeyHigh() = 0;
    virtual int GetRowIndex() = 0;
    virtual int GetColumnIndex() = 0;
};

// A rectangle of rows used as a table: the first row holds the column names.
class IRange {
public:
    virtual ~IRange() = default;
    virtual const char16_t* GetName() = 0;
    virtual void GetBounds(RECT& bounds) = 0;
    virtual int GetRowCount() = 0;
    // A name beginning with a digit is a 0-based column number; otherwise the
    // header text ignoring case. The absolute column, or -1.
    virtual int FindColumn(const char16_t* name) = 0;
    virtual CString GetColumnName(int index) = 0;
    virtual int GetColumnType(int column) = 0;
    // Null outside the rectangle.
    virtual const KValue* GetValue(int row, int column) = 0;
    virtual void ForEachRow(IRangeRowProcessor& processor) = 0;
    // The first data row whose value is a number or date at least `number`;
    // the range's last row when none is.
    virtual IDataRow* FindRowByNumber(int column, double number) = 0;
    // The first data row whose value equals the text ignoring case, or null.
    virtual IDataRow* FindRowByText(int column, const char16_t* text) = 0;
    virtual bool SetValue(int row, int column, const KValue& value, int flag) = 0;
};

// The rows a named range reads: a sheet gives its row objects by index.
class IRangeSheet {
public:
    virtual ~IRangeSheet() = default;
    // The row at a 0-based index, or null when the sheet has none there.
    virtual IDataRow* GetRow(int row) = 0;
};

// A named rectangle of a sheet used as a table by the table functions.
class KNamedRange : public IRange, public IDANode {
public:
    KNamedRange(CString name, IRangeSheet* sheet, int first_column, int first_row, int last_column, int last_row,
                bool local);

    // IRange
    const char16_t* GetName() override {
        return m_name.GetString();
    }
    void GetBounds(RECT& bounds) override;
    int GetRowCount() override;
    int FindColumn(const char16_t* name) override;
    CString GetColumnName(int index) override;
    int GetColumnType(int) override {
        return kValueNone;
    }
    const KValue* GetValue(int row, int column) override;
    void ForEachRow(IRangeRowProcessor& processor) override;
    IDataRow* FindRowByNumber(int column, double number) override;
    IDataRow* FindRowByText(int column, const char16_t* text) override;
    bool SetValue(int, int, const KValue&, int) override {
        return false;
    }

    // IDANode
    bool Update(bool) override {
        m_node_flags &= ~1u;
        return true;
    }
    void ForgetSymbol(IDANode*) override {
    }
    void MarkDirty() override {
        m_node_flags |= 1u;
    }
    bool IsDirty() const override {
        return (m_node_flags & 1u) != 0;
    }
    KValue* GetValue() override {
        return nullptr;
    }
    IRange* GetRange() override {
        return this;
    }
    bool IsLocal() const {
        return m_local;
    }

private:
    // IDANode::GetName; IRange::GetName gives the same text.
    const char16_t* GetName() const override {
        return m_name.GetString();
    }
    const KValue& CellValue(int row, int column);

    std::uint32_t m_node_flags = 0;
    CString m_name;
    IRangeSheet* m_sheet;
    int m_first_column;
    int m_first_row;
    int m_last_column;
    int m_last_row;
    bool m_local;
};

// Names to symbols, compared without regard to case. Does not own its symbols.
class KSymbolTable {
public:
    // Takes views as well, so a lookup needs no copy of the name.
    struct NoCaseLess {
        using is_transparent = void;
        bool operator()(std::u16string_view a, std::u16string_view b) const;
        bool operator()(const CString& a, const CString& b) const {
            return (*this)(a.View(), b.View());
        }
        bool operator()(const CString& a, std::u16string_view b) const {
            return (*this)(a.View(), b);
        }
        bool operator()(std::u16string_view a, const CString& b) const {
            return (*this)(a, b.View());
        }
    };

    bool Add(IDANode* symbol);
    IDANode* Find(const char16_t* name) const;
    void Remove(const char16_t* name);
    void Clear() {
        m_symbols.clear();
    }
    int GetCount() const {
        return static_cast<int>(m_symbols.size());
    }

private:
    std::map<CString, IDANode*, NoCaseLess> m_symbols;
};

// Sent before (phase 0) and after (phase 1) each recalculation.
struct CALC_EVENT {
    int phase;
    KRunContext* graph;
};

// Recalculation modes.
inline constexpr int kRecalcChanged = 1;
inline constexpr int kRecalcAll = 2;
inline constexpr int kRecalcMarkOnly = 4;

class IxContext {
public:
    virtual ~IxContext() = default;
    virtual IRange* ResolveName(const char16_t* name) = 0;
    // False for no symbol, an empty name or a name already present.
    virtual bool AddSymbol(IDANode* symbol) = 0;
    virtual IDANode* FindSymbol(const char16_t* name, IDANode* node) = 0;
    virtual bool RemoveSymbol(IDANode* symbol) = 0;
    virtual IDANode* ResolveReference(IRange* range, const char16_t* column, IDANode* node, int flag) = 0;
    // False when the symbol read and the reader are the same node.
    virtual bool AddDependency(IDANode* symbol, IDANode* reader) = 0;
    virtual void RemoveDependencies(IDANode* node, bool remove) = 0;
    // False when the graph has a cycle: the cycle's cells hold the cycle
    // error, and every other cell is recalculated all the same.
    virtual bool Recalculate(IDANode* node, int mode) = 0;
    virtual void SubscribeCalcEvents(IDelegator<CALC_EVENT>* listener, bool subscribe) = 0;
    virtual const char16_t* GetMacroText(const char16_t* name) = 0;
    virtual const SCellFormat* FindStyle(const char16_t* name) = 0;
    virtual void Clear() = 0;
    virtual IDANode* FindTable(const char16_t* name) = 0;
};

class KRunContext : public IxContext {
public:
    KRunContext() = default;
    KRunContext(const KRunContext&) = delete;
    KRunContext& operator=(const KRunContext&) = delete;
    ~KRunContext() override;

    IRange* ResolveName(const char16_t*) override {
        return nullptr;
    }
    bool AddSymbol(IDANode* symbol) override;
    IDANode* FindSymbol(const char16_t* name, IDANode* node) override;
    bool RemoveSymbol(IDANode* symbol) override;
    IDANode* ResolveReference(IRange*, const char16_t*, IDANode*, int) override {
        return nullptr;
    }
    bool AddDependency(IDANode* symbol, IDANode* reader) override;
    void RemoveDependencies(IDANode* node, bool remove) override;
    bool Recalculate(IDANode* node, int mode) override;
    void SubscribeCalcEvents(IDelegator<CALC_EVENT>* listener, bool subscribe) override;
    const char16_t* GetMacroText(const char16_t*) override {
        return nullptr;
    }
    const SCellFormat* FindStyle(const char16_t* name) override;
    void Clear() override;
    IDANode* FindTable(const char16_t*) override {
        return nullptr;
    }

    // The nodes in evaluation order, each before the nodes that read it
    // (rebuilt first when needed); the cells of a cycle stand together.
    std::vector<IDANode*> GetEvaluationOrder();
    bool HasCycle() const {
        return m_cycle;
    }
    // Whether the node reads itself through other nodes (as of the last
    // recalculation or order asked for).
    bool IsInCycle(IDANode* node) const;

private:
    struct SGraphNode {
        IDANode* symbol = nullptr;
        std::vector<SGraphNode*> dependents; // sorted, the nodes that read this one
        std::vector<SGraphNode*> reads;      // the nodes this one reads, so removing its links costs their count
        SGraphNode* next = nullptr;
        int index = -1; // order of discovery in the rebuild's walk; -1 not reached yet
        int low = 0;    // the lowest index reachable while the node is on the walk's stack
        bool on_stack = false;
        bool in_cycle = false;
    };

    SGraphNode* NodeOf(IDANode* symbol);
    bool Rebuild();
    void Visit(SGraphNode* root, int& counter, std::vector<SGraphNode*>& open);
    bool UpdateNode(SGraphNode* node, bool force);
    void MarkDependentsDirty(SGraphNode* node);
    void MarkDependentsDirtyDeep(SGraphNode* node);

    std::map<IDANode*, SGraphNode> m_graph;
    SGraphNode* m_head = nullptr;
    bool m_rebuild = false;
    bool m_cycle = false;
    KDelegate<CALC_EVENT> m_listeners;
    KSymbolTable m_symbols;
};
