#pragma once
// KPlanTreeBuilder: turns an execution plan into a tree of boxed nodes (a
// KTreeLayout) for the query plan view. One builder per server family: plan
// XML in one cell (Sybase ASE, SQL Anywhere and IQ, SQL Server) or plan rows
// (Oracle, DB2 LUW, Teradata); and any XML document shown as its element
// tree. The XML builders share one walk (AddPlanXmlNode) driven by a table
// of tag names (SPlanTag), so a server's plan elements are told apart by
// data rather than by code per server.
//
// Costs colour the title bars: the plan total is the reference, and a node
// whose cost is a large share of it gets a warm title and its percentage.
//
// The builder writes node texts after adding the nodes: the caller lays the
// tree out measuring every node (KTreeLayout::Relayout(true)).

#include <string_view>

#include "grid/tree_layout.h"
#include "platform/core/c_string.h"

#include "foundation/xml_parser.h"

class SDBDataSet;

// ---- Plan tag flags (SPlanTag::flags) ----
inline constexpr DWORD kPlanTagHidden = 0x1;         // not shown
inline constexpr DWORD kPlanTagChildLines = 0x2;     // children become detail lines of the current node
inline constexpr DWORD kPlanTagKeyLine = 0x4;        // "| " first child's name, second child's value
inline constexpr DWORD kPlanTagAttributesHere = 0x8; // attributes to the current node, children processed there
inline constexpr DWORD kPlanTagMergeHere = 0x10;     // the same, for the structural elements
inline constexpr DWORD kPlanTagTitled = 0x20;        // a new node titled by the attribute or child named first
inline constexpr DWORD kPlanTagCost = 0x40;          // the element's value is a cost
inline constexpr DWORD kPlanTagChildCost = 0x80;     // the first child's value is a cost
inline constexpr DWORD kPlanTagHtmlTable = 0x100;    // the value is an HTML table whose rows become lines

// One row of the plan tag table. A name the table lacks reads as the empty
// end row (flags 0).
struct SPlanTag {
    const char16_t* name;
    const char16_t* first_child;
    const char16_t* second_child;
    DWORD flags;
};

// The row of `name`, compared ignoring case.
const SPlanTag& FindPlanTag(std::u16string_view name);
// What a tag, attribute or operator code is shown as: its display name when
// the table of display names has it (ignoring case), else the name itself.
CString PlanDisplayName(std::u16string_view name);

// Title-bar colours of the cost shares.
inline constexpr COLORREF kPlanCostHigh = RGB(255, 224, 224);   // a quarter of the total or more
inline constexpr COLORREF kPlanCostMedium = RGB(255, 255, 224); // a tenth or more
inline constexpr COLORREF kPlanCostLow = RGB(204, 255, 204);    // a hundredth or more

class KPlanTreeBuilder {
public:
    // The layout is not owned; the builder fills it.
    explicit KPlanTreeBuilder(KTreeLayout& layout) : m_layout(layout) {
    }

    // The plan total goes back to 0; before each plan.
    void ResetTotal() {
        m_total = 0.0;
    }
    double GetTotal() const {
        return m_total;
    }

    // Builds the plan of a result of the server type: one row of one column
    // holds plan XML (1 Sybase ASE, 7 SQL Anywhere, 8 IQ, 3 SQL Server), any
    // other shape plan rows (2 Oracle, 6 DB2 LUW, 15 Teradata). False, with
    // the tree as it was, for an empty result, another type, or XML that
    // does not parse or lacks the plan's elements.
    bool BuildPlan(int dbms_type, SDBDataSet& result);

    // The builders of the single families; each makes a new root. False
    // when the input is not the family's plan.
    bool BuildSybaseAsePlan(SXMLNodeRef root);
    bool BuildSybaseAnywherePlan(SXMLNodeRef root);
    bool BuildSqlServerPlan(SXMLNodeRef root);
    bool BuildOraclePlan(SDBDataSet& rows);
    bool BuildDb2Plan(SDBDataSet& rows);
    bool BuildTeradataPlan(SDBDataSet& rows);
    // Any XML document: every element a node titled with its name and
    // value, its attributes detail lines. False for a null root.
    bool BuildXmlTree(SXMLNodeRef root);

    // A cost of `node`: the first cost of a plan becomes the total when
    // there is none; later ones colour the title by their share of the
    // total and add the percentage to it.
    void ColorPlanNode(STreeLayoutNodeRef node, double cost);
    // One element of plan XML below `current`, as its tag row says.
    void AddPlanXmlNode(SXMLNodeRef element, STreeLayoutNodeRef current);

private:
    STreeLayoutNodeRef AddGenericXmlNode(SXMLNodeRef element, STreeLayoutNodeRef parent);
    void AddAttributeLines(SXMLNodeRef element, STreeLayoutNodeRef node);
    void AddHtmlTableLines(SXMLNodeRef element, STreeLayoutNodeRef node);
    void AddTeradataStepLines(SDBDataSet& rows, int row, STreeLayoutNodeRef node, bool with_kind_in_title);
    void AddTeradataRelationLines(SDBDataSet& rows, int row, STreeLayoutNodeRef node);
    CString& Text(STreeLayoutNodeRef node);
    void AddLine(STreeLayoutNodeRef node, std::u16string_view label, std::u16string_view value);
    void AddLabelLine(STreeLayoutNodeRef node, std::u16string_view label);

    KTreeLayout& m_layout;
    double m_total = 0.0;
};
