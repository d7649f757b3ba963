/*
 * Turns a server's query plan into a tree of titled nodes in m_layout, each node's text being a
 * title followed by detail lines. BuildPlan picks the path: a result of one cell is parsed as XML
 * and walked by AddPlanXmlNode under the rules of the tag table, while other results are read row
 * by row by the builder for that server. The paths share AddLine for details and ColorPlanNode for
 * costs, which measures each cost against m_total. A builder that knows its total up front must
 * set m_total before it adds nodes, because otherwise the first nonzero cost becomes the total.
 * BuildXmlTree stands apart and lays out XML without the tag table or costs.
 */
#include "windows/query_plan_builder.h"

#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "platform/core/text_case.h"
#include "windows/result_view.h"

namespace {

// The tags of the servers' plan XML and what the walk does with each.
const SPlanTag kPlanTags[] = {
    {u"VA", nullptr, nullptr, kPlanTagHidden},
    {u"est", nullptr, nullptr, kPlanTagChildLines},
    {u"act", u"lio", nullptr, kPlanTagChildCost | kPlanTagChildLines},
    {u"arity", nullptr, nullptr, kPlanTagHidden},
    {u"varNo", nullptr, nullptr, kPlanTagHidden},
    {u"indId", nullptr, nullptr, kPlanTagHidden},
    {u"perKey", u"keyCol", u"keyOrder", kPlanTagKeyLine},
    {u"percentCost", nullptr, nullptr, kPlanTagCost},
    {u"StatementSetOptions", nullptr, nullptr, kPlanTagHidden},
    {u"OutputList", nullptr, nullptr, kPlanTagHidden},
    {u"DefinedValues", nullptr, nullptr, kPlanTagHidden},
    {u"StatementId", nullptr, nullptr, kPlanTagHidden},
    {u"StatementCompId", nullptr, nullptr, kPlanTagHidden},
    {u"NodeId", nullptr, nullptr, kPlanTagHidden},
    {u"QueryPlan", nullptr, nullptr, kPlanTagMergeHere},
    {u"IndexScan", nullptr, nullptr, kPlanTagMergeHere},
    {u"Object", nullptr, nullptr, kPlanTagMergeHere},
    {u"RelOp", u"PhysicalOp", nullptr, kPlanTagTitled},
    {u"StmtSimple", u"StatementType", nullptr, kPlanTagTitled},
    {u"ColumnReference", nullptr, nullptr, kPlanTagMergeHere},
    {u"Const", nullptr, nullptr, kPlanTagMergeHere},
    {u"Identifier", nullptr, nullptr, kPlanTagAttributesHere},
    {u"EstimatedTotalSubtreeCost", nullptr, nullptr, kPlanTagCost},
    {u"StatementSubTreeCost", nullptr, nullptr, kPlanTagCost},
    {u"NestedLoops", nullptr, nullptr, kPlanTagAttributesHere},
    {u"tooltip", nullptr, nullptr, kPlanTagHtmlTable},
    {u"advanceddetails", nullptr, nullptr, kPlanTagHtmlTable},
    {u"details", nullptr, nullptr, kPlanTagHtmlTable},
    {u"lname", nullptr, nullptr, kPlanTagHidden},
    {u"sname", nullptr, nullptr, kPlanTagHidden},
    {u"operator", u"ltype", nullptr, kPlanTagTitled},
};
// Stands for a tag the table does not know. With no flags set, AddPlanXmlNode gives such an
// element its default treatment: a detail line when it is bare, a node of its own when it has
// attributes or children.
const SPlanTag kPlanTagEnd = {u"", nullptr, nullptr, 0};

// What the plans' abbreviations read as.
const struct {
    // Compared with the whole name, ignoring case.
    const char16_t* name;
    const char16_t* display;
} kDisplayNames[] = {
    {u"est", u"Estimated"},
    {u"act", u"Actual"},
    {u"rowCnt", u"Row Count"},
    {u"lio", u"Logical I/O"},
    {u"pio", u"Physical I/O"},
    {u"rowSz", u"Row Size"},
    {u"objName", u"Object Name"},
    {u"corrName", u"Correlation Name"},
    {u"scanType", u"Scan Type"},
    {u"indName", u"Index Name"},
    {u"scanOrder", u"Scan Order"},
    {u"positioning", u"Positioning"},
    {u"indexIOSizeInKB", u"Index I/O Size (KB)"},
    {u"indexBufReplStrategy", u"Index Buffer Replace Strategy"},
    {u"dataIOSizeInKB", u"Data I/O Size (KB)"},
    {u"dataBufReplStrategy", u"Data Buffer Replace Strategy"},
    {u"NaryNLJoin", u"Nary Nested Loop Join"},
    {u"NestLoopJoin", u"Nested Loop Join"},
    {u"HashVectAgg", u"Hash Vector Aggregate"},
    {u"GroupSorted", u"Group Sorted"},
    {u"IndexScan", u"Index Scan"},
    {u"TableScan", u"Table Scan"},
    {u"tooltip", u"Estimates / Statistics"},
    {u"details", u"Details"},
    {u"TBSCAN", u"Table Scan"},
    {u"IXSCAN", u"Index Scan"},
    {u"NLJOIN", u"Nested Loop Join"},
};

// The share of the total from which a cost colours its node, highest
// first.
constexpr struct {
    // The lower bound, included: a share of exactly 0.1 takes the medium colour. ColorPlanNode
    // stops at the first bound reached, so the rows must stay in falling order.
    double share;
    COLORREF color;
} kCostShares[] = {{0.25, kPlanCostHigh}, {0.1, kPlanCostMedium}, {0.01, kPlanCostLow}};

// The number at the start of a text ('.' as the point, leading blanks
// skipped); 0 when there is none.
double ParseNumber(std::u16string_view text) {
    // std::from_chars reads the point as '.' whatever the locale is, but it works on char only, so
    // the text is narrowed first.
    std::string narrow;
    for (char16_t ch : text) {
        if (narrow.empty() && (ch == u' ' || ch == u'\t')) {
            continue;
        }
        // A character beyond ASCII would change its value in the cast to char, so the number ends
        // before it.
        if (ch > 0x7F) {
            break;
        }
        narrow.push_back(static_cast<char>(ch));
    }
    double value = 0.0;
    const char* first = narrow.data();
    // std::from_chars accepts a leading '-' but not a '+', so the plus is stepped over.
    if (!narrow.empty() && narrow.front() == '+') {
        ++first;
    }
    // Reading stops at the first character that does not belong to the number, so "12.5%" gives
    // 12.5. On text without a number, or one out of range, value keeps its 0.
    std::from_chars(first, narrow.data() + narrow.size(), value);
    return value;
}

// The size test comes first, so that a text shorter than the prefix is not compared by its
// shortened piece.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCaseView(text.substr(0, prefix.size()), prefix);
}

// Returns the position of the first match at or after from, or npos. The loop ends once the rest
// of the text is shorter than what is sought.
std::u16string_view::size_type FindNoCase(std::u16string_view text, std::u16string_view what,
                                          std::u16string_view::size_type from = 0) {
    for (auto pos = from; pos + what.size() <= text.size(); ++pos) {
        if (EqualsNoCaseView(text.substr(pos, what.size()), what)) {
            return pos;
        }
    }
    return std::u16string_view::npos;
}

// The text of an HTML fragment without its tags and "&nbsp;", trimmed.
CString StripHtml(std::u16string_view html) {
    // Tags are cut before "&nbsp;" is removed, and the entity leaves no blank behind:
    // "<B>Rows</B>&nbsp;5" becomes "Rows5". A '>' outside a tag is dropped as well.
    CString text;
    bool in_tag = false;
    for (char16_t ch : html) {
        if (ch == u'<') {
            in_tag = true;
        } else if (ch == u'>') {
            in_tag = false;
        } else if (!in_tag) {
            text += ch;
        }
    }
    text.Replace(u"&nbsp;", u"");
    text.Trim();
    return text;
}

// The cells of one table row: the text of each <TD ...> up to the next cell
// or the row's end.
std::vector<CString> HtmlRowCells(std::u16string_view line) {
    // A row such as "<TR><TD>Cost</TD><TD>5</TD></TR>" gives "Cost" and "5". Each cell's piece
    // still holds its closing tags, which StripHtml removes.
    std::vector<CString> cells;
    auto start = FindNoCase(line, u"<TD");
    while (start != std::u16string_view::npos) {
        const auto next = FindNoCase(line, u"<TD", start + 3);
        // A last cell whose opening tag is not closed ends the scan and adds nothing.
        const auto open_end = line.find(u'>', start);
        if (open_end == std::u16string_view::npos) {
            break;
        }
        const auto end = next == std::u16string_view::npos ? line.size() : next;
        // When the next "<TD" comes before this tag's '>', the cell has no text of its own. It is
        // added empty, so that the cells after it keep their positions.
        cells.push_back(open_end < end ? StripHtml(line.substr(open_end + 1, end - open_end - 1)) : CString());
        start = next;
    }
    return cells;
}

// The display text of a cell of plan rows; floating values with two
// decimals when asked.
CString CellText(SDBDataSet& rows, int row, int column, bool two_decimals) {
    // Only DSV_DOUBLE columns are rounded; a number that arrives as text or as an integer shows as
    // it came.
    if (two_decimals && rows.GetColumnType(column) == DSV_DOUBLE) {
        CString text;
        text.Format(u"%.2f", rows.GetDouble(row, column));
        return text;
    }
    return CString(rows.GetValueText(row, column));
}

// Reads a cell as a number whatever its column type, and gives 0 for a null cell or a column past
// the end. Where 0 and "no value" must be told apart, callers test HasCell or IsNull as well.
double CellNumber(SDBDataSet& rows, int row, int column) {
    if (column >= rows.GetColumnCount() || rows.IsNull(row, column)) {
        return 0.0;
    }
    switch (rows.GetColumnType(column)) {
    case DSV_INT:
        return rows.GetInt(row, column);
    case DSV_INT64:
        return static_cast<double>(rows.GetInt64(row, column));
    case DSV_DOUBLE:
        return rows.GetDouble(row, column);
    default:
        // Other column types go through their text, since some servers' numbers can arrive as
        // strings.
        return ParseNumber(rows.GetValueText(row, column));
    }
}

// The column count is tested first, so a result with fewer columns simply has no such cell and
// IsNull is not asked about it.
bool HasCell(SDBDataSet& rows, int row, int column) {
    return column < rows.GetColumnCount() && !rows.IsNull(row, column);
}

// ---- Teradata plan columns ----
constexpr int kTdRowKind = 0; // 1: a step row
// A value of the kTdRowKind column, not a column index. Rows with another value are read as
// descriptions of relations.
constexpr int kTdStepRow = 1;
constexpr int kTdStepId = 1;
constexpr int kTdGroup = 2;
constexpr int kTdInput1 = 4;
constexpr int kTdInput2 = 5;
// The output relation's name; kTdOutput2 is read only when this one is empty.
constexpr int kTdOutput1 = 6;
constexpr int kTdOutput2 = 7;
constexpr int kTdStepAttr = 8;
constexpr int kTdStepAttrValue = 9;
constexpr int kTdLockType = 10;
constexpr int kTdStepKind = 12;
constexpr int kTdParallelKind = 13;
constexpr int kTdAmpInfo = 14;
constexpr int kTdCpuCost = 16;
constexpr int kTdIoCost = 17;
constexpr int kTdNetworkCost = 18;
// The last column a result must have for BuildTeradataPlan to accept it. Those after it are
// optional, as their readers go through HasCell or CellNumber.
constexpr int kTdCost = 19;
// Ties a relation row to the steps: its trimmed text is looked up among the input and output names
// that the step rows gave.
constexpr int kTdRelationKey = 20;
constexpr int kTdRelationName = 21;
constexpr int kTdSpoolNumber = 22;
constexpr int kTdRelationKind = 23;
constexpr int kTdSorted = 24;
constexpr int kTdSortKind = 25;
constexpr int kTdSortKey = 26;
constexpr int kTdCached = 27;
constexpr int kTdCardinality = 28;
constexpr int kTdViewName = 29;
constexpr int kTdTableName = 30;
constexpr int kTdSpoolSize = 32;

// One entry of a code table. A table must end with an entry whose code is null, because
// TranslateCode has no other way to find its end.
struct SCodeText {
    const char16_t* code;
    const char16_t* text;
};
const SCodeText kTdStepKinds[] = {
    {u"E1", u"Parallel"},    {u"EP", u"Exclusion Product"}, {u"HJ", u"Hash Join"},     {u"IM", u"Inclusion Merge Join"},
    {u"LK", u"Lock"},        {u"MJ", u"Merge Join"},        {u"MS", u"Master Select"}, {u"NJ", u"Nested Join"},
    {u"RJ", u"Row ID Join"}, {u"PJ", u"Product Join"},      {u"SR", u"All rows scan"}, {nullptr, nullptr},
};
const SCodeText kTdStepAttrValues[] = {{u"L", u"Left Outer"}, {u"I", u"Inner"}, {nullptr, nullptr}};
const SCodeText kTdAmpInfos[] = {{u"A", u"All"}, {u"G", u"Multi AMP"}, {u"O", u"Single AMP"}, {nullptr, nullptr}};
const SCodeText kTdLockTypes[] = {{u"A", u"Access"}, {nullptr, nullptr}};
const SCodeText kTdParallelKinds[] = {{u"B", u"B"}, {u"E", u"E"}, {u"P", u"P"}, {u"S", u"P"}, {nullptr, nullptr}};
const SCodeText kTdYesNo[] = {{u"F", u"No"}, {u"T", u"Yes"}, {nullptr, nullptr}};
const SCodeText kTdSortKinds[] = {{u"F1", u"Field 1"},
                                  {u"RF", u"Row Hash Field 1"},
                                  {u"RH", u"Row Hash"},
                                  {u"UF", u"Unique Field 1"},
                                  {nullptr, nullptr}};
const SCodeText kTdRelationKinds[] = {{u"P", u"P"}, {u"S", u"S"}, {nullptr, nullptr}};

// Gives the text for a code, or the code itself when there is no table or no entry for it, so an
// unknown code still shows.
CString TranslateCode(const SCodeText* codes, const CString& code) {
    if (codes == nullptr) {
        return code;
    }
    // The comparison uses a trimmed copy, so a code padded with blanks still matches; "HJ " finds
    // "Hash Join". Without a match the caller gets the text back untrimmed.
    CString trimmed = code;
    trimmed.Trim();
    for (const SCodeText* entry = codes; entry->code != nullptr; ++entry) {
        if (trimmed == entry->code) {
            return CString(entry->text);
        }
    }
    return code;
}

} // namespace

// Ignores case and returns the first match. The result refers to a static table entry, so callers
// may keep the reference, and an unknown name yields kPlanTagEnd rather than a failure.
const SPlanTag& FindPlanTag(std::u16string_view name) {
    for (const SPlanTag& tag : kPlanTags) {
        if (EqualsNoCaseView(name, tag.name)) {
            return tag;
        }
    }
    return kPlanTagEnd;
}

// Replaces a whole name only, ignoring case, and returns any other text unchanged. That is why it
// can also be used on values, such as operator names that become titles.
CString PlanDisplayName(std::u16string_view name) {
    for (const auto& entry : kDisplayNames) {
        if (EqualsNoCaseView(name, entry.name)) {
            return CString(entry.display);
        }
    }
    return CString(name);
}

// Gives the node's text for editing in place. The node must exist in the layout, so callers that
// add a node from XML check the new reference for null first.
CString& KPlanTreeBuilder::Text(STreeLayoutNodeRef node) {
    STreeLayoutNode* data = m_layout.GetNodeData(node);
    assert(data != nullptr && "a plan node the builder made");
    return data->text;
}

// The line end goes before the new line, not after it, so the title stays the first piece of the
// text and no empty line trails. An empty value still leaves the value mark, which is how headings
// are written.
void KPlanTreeBuilder::AddLine(STreeLayoutNodeRef node, std::u16string_view label, std::u16string_view value) {
    CString& text = Text(node);
    text += kTreeLineEnd;
    text += label;
    text += kTreeValueMark;
    text += value;
}

// Adds a line without the value mark, for text that has no label and value parts.
void KPlanTreeBuilder::AddLabelLine(STreeLayoutNodeRef node, std::u16string_view label) {
    CString& text = Text(node);
    text += kTreeLineEnd;
    text += label;
}

// Marks a node with its share of m_total. With a total of 40, a cost of 12 is a share of 0.3: the
// node gets kPlanCostHigh and "  30.00%" after its title. Shares below 0.01 leave the node as it
// is.
void KPlanTreeBuilder::ColorPlanNode(STreeLayoutNodeRef node, double cost) {
    // No total is known yet, so this cost becomes the total and its own node stays unmarked. A
    // cost of 0 leaves the total unset and the next cost takes its place. The test also keeps the
    // division below from a zero divisor.
    if (m_total == 0.0) {
        m_total = cost;
        return;
    }
    const double share = cost / m_total;
    for (const auto& level : kCostShares) {
        if (share < level.share) {
            continue;
        }
        STreeLayoutNode* data = m_layout.GetNodeData(node);
        if (data == nullptr) {
            return;
        }
        data->title_color = level.color;
        CString percent;
        percent.Format(u"  %.2f%%", share * 100.0);
        // The percentage belongs to the title, so it goes in before the first line end, or at the
        // end of the text when the node has no detail lines yet.
        const int title_end = data->text.Find(kTreeLineEnd);
        data->text.Insert(title_end < 0 ? data->text.GetLength() : title_end, percent.GetString());
        return;
    }
}

// Writes an element's attributes as lines of the node, leaving out those the tag table hides. A
// cost attribute appears as a line and also colours the node, so it can be what sets m_total.
void KPlanTreeBuilder::AddAttributeLines(SXMLNodeRef element, STreeLayoutNodeRef node) {
    for (SXMLNodeRef attribute = element.FirstAttribute(); !attribute.IsNull(); attribute = attribute.NextSibling()) {
        const std::u16string_view name = attribute.GetNode().payload.name.View();
        const SPlanTag& tag = FindPlanTag(name);
        if ((tag.flags & kPlanTagHidden) != 0) {
            continue;
        }
        AddLine(node, PlanDisplayName(name).View(), attribute.GetValue());
        if ((tag.flags & kPlanTagCost) != 0) {
            ColorPlanNode(node, ParseNumber(attribute.GetValue()));
        }
    }
}

// Reads the HTML table held in the element's text, one text line at a time. A row counts only if
// it stands on a line of its own that begins with "<TR>"; header rows with "<TH" are passed over.
void KPlanTreeBuilder::AddHtmlTableLines(SXMLNodeRef element, STreeLayoutNodeRef node) {
    const std::u16string_view html = element.GetValue();
    bool opened = false;
    std::u16string_view::size_type start = 0;
    while (start <= html.size()) {
        auto end = html.find(u'\n', start);
        // The last line may lack a line break. Its end is then the end of the text, which puts
        // start one past the size and stops the loop.
        if (end == std::u16string_view::npos) {
            end = html.size();
        }
        std::u16string_view line = html.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == u' ' || line.front() == u'\t')) {
            line.remove_prefix(1);
        }
        if (!StartsWithNoCase(line, u"<TR>") || FindNoCase(line, u"<TH") != std::u16string_view::npos) {
            continue;
        }
        const std::vector<CString> cells = HtmlRowCells(line);
        if (cells.empty()) {
            continue;
        }
        // The heading waits for the first row with cells, so a table without usable rows adds
        // nothing to the node. For a "tooltip" element it reads "Estimates / Statistics".
        if (!opened) {
            opened = true;
            AddLine(node, PlanDisplayName(element.GetNode().payload.name.View()).View(), u"");
        }
        if (cells.size() == 1) {
            AddLabelLine(node, cells[0].View());
            continue;
        }
        CString value;
        // The first cell is the label and up to three more form the value, with blanks between
        // them: the cells "Rows", "10", "12" give the label "Rows" and the value "10 12". Cells
        // after the fourth are left out.
        for (size_t cell_idx = 1; cell_idx < cells.size() && cell_idx <= 3; ++cell_idx) {
            if (cell_idx > 1) {
                value += u' ';
            }
            value += cells[cell_idx];
        }
        AddLine(node, cells[0].View(), value.View());
    }
}

// Places one element in the tree, below or inside current, which must be a node of the layout.
// Costs are taken first, then the tags with a fixed form are written and end the walk. What
// remains is merged into current, written as one line, or given its own node. It calls itself for
// children, so the call depth follows the document's depth.
void KPlanTreeBuilder::AddPlanXmlNode(SXMLNodeRef element, STreeLayoutNodeRef current) {
    const std::u16string_view name = element.GetNode().payload.name.View();
    const SPlanTag& tag = FindPlanTag(name);
    // Taking the cost does not end the handling: a bare cost element goes on to become a detail
    // line too, so the number stays readable beside the percentage.
    if ((tag.flags & kPlanTagCost) != 0) {
        ColorPlanNode(current, ParseNumber(element.GetValue()));
    }
    // The cost sits in a child here: for "act" it is the "lio" value, the same figure
    // BuildSybaseAsePlan sums for the total. A tag that names no child would use its first one.
    if ((tag.flags & kPlanTagChildCost) != 0) {
        const SXMLNodeRef child =
            tag.first_child != nullptr ? element.FindChild(tag.first_child) : element.FirstChild();
        if (!child.IsNull()) {
            ColorPlanNode(current, ParseNumber(child.GetValue()));
        }
    }
    // Elements with one of these flags are finished in the steps below and their children are not
    // walked. A hidden element therefore takes its whole subtree with it.
    const DWORD handled_flags = kPlanTagChildLines | kPlanTagKeyLine | kPlanTagHtmlTable | kPlanTagHidden;
    if ((tag.flags & kPlanTagChildLines) != 0 && !element.FirstChild().IsNull()) {
        AddLine(current, PlanDisplayName(name).View(), u"");
        for (SXMLNodeRef child = element.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            AddLine(current, PlanDisplayName(child.GetNode().payload.name.View()).View(), child.GetValue());
        }
    }
    // A key column becomes an indented line with its order as the value: "id" and "ASC" give the
    // label "| id" with "ASC". Without the column element, the tag's name stands in for it.
    if ((tag.flags & kPlanTagKeyLine) != 0) {
        const SXMLNodeRef key = element.FindChild(tag.first_child);
        const SXMLNodeRef order = element.FindChild(tag.second_child);
        CString label(u"| ");
        label += PlanDisplayName(key.IsNull() ? std::u16string_view(tag.first_child) : key.GetValue());
        AddLine(current, label.View(), order.IsNull() ? u"" : order.GetValue());
    }
    if ((tag.flags & kPlanTagHtmlTable) != 0) {
        AddHtmlTableLines(element, current);
    }
    if ((tag.flags & handled_flags) != 0) {
        return;
    }
    const bool has_attributes = !element.FirstAttribute().IsNull();
    const bool has_children = !element.FirstChild().IsNull();
    // Merging needs attributes. An element with one of these flags but no attributes goes on to
    // the cases below, and gets its own node if it has children.
    if ((tag.flags & (kPlanTagMergeHere | kPlanTagAttributesHere)) != 0 && has_attributes) {
        AddAttributeLines(element, current);
        for (SXMLNodeRef child = element.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            AddPlanXmlNode(child, current);
        }
        return;
    }
    // A bare element is a plain name and value. Elements that reach the node case below do not
    // show their own text, only their attributes and children.
    if (!has_attributes && !has_children) {
        AddLine(current, PlanDisplayName(name).View(), element.GetValue());
        return;
    }
    CString title;
    // The title comes from the named attribute, else from a child element of that name, else from
    // the tag itself. A RelOp with PhysicalOp "Sort" is thus titled "Sort".
    if ((tag.flags & kPlanTagTitled) != 0 && tag.first_child != nullptr) {
        const SXMLNodeRef attribute = element.FindAttribute(tag.first_child);
        const SXMLNodeRef child = attribute.IsNull() ? element.FindChild(tag.first_child) : attribute;
        title = PlanDisplayName(child.IsNull() ? name : std::u16string_view(child.GetValue()));
    } else {
        title = PlanDisplayName(name);
    }
    CString text(u"+");
    text += title;
    const STreeLayoutNodeRef node = m_layout.AddNode(current, text.GetString(), /*measure=*/false,
                                                     /*insert_first=*/false);
    // Without a node there is nowhere to put the attributes or children, so this branch of the
    // plan is left out.
    if (node.IsNull()) {
        return;
    }
    AddAttributeLines(element, node);
    for (SXMLNodeRef child = element.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        AddPlanXmlNode(child, node);
    }
}

bool KPlanTreeBuilder::BuildSybaseAsePlan(SXMLNodeRef root) {
    // The operators hang below opTree/Emit. When that path is missing the method returns before it
    // touches the layout.
    const SXMLNodeRef emit_element = root.FindChild(u"opTree").FindChild(u"Emit");
    if (emit_element.IsNull()) {
        return false;
    }
    const STreeLayoutNodeRef top = m_layout.SetRoot(u"Emit");
    // The total is the logical I/O of the whole plan, so each operator's
    // share is of the work the plan does.
    double total = 0.0;
    // Adds up every "lio" below Emit before any node is made. With operators of 30 and 10 the
    // total is 40, and they show as 75.00% and 25.00%.
    for (SXMLNodeRef walk(emit_element.GetTree(), emit_element.GetIndex(), /*entering=*/true); !walk.IsNull();
         walk.Next()) {
        // The walk meets elements on entering and on leaving, and only the entering step may
        // count, or a cost would be added twice. Leaving Emit itself ends the walk before it goes
        // on to what follows.
        if (!walk.IsEntering()) {
            if (walk.GetIndex() == emit_element.GetIndex()) {
                break;
            }
            continue;
        }
        if (walk.GetNode().payload.NameEquals(u"act")) {
            const SXMLNodeRef lio = walk.FindChild(u"lio");
            if (!lio.IsNull()) {
                total += ParseNumber(lio.GetValue());
            }
        }
    }
    // Must be set before the nodes are added, or the first operator's cost would be taken for the
    // total. If the sum is 0, that fallback applies.
    m_total = total;
    for (SXMLNodeRef child = emit_element.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        AddPlanXmlNode(child, top);
    }
    return true;
}

bool KPlanTreeBuilder::BuildSybaseAnywherePlan(SXMLNodeRef root) {
    SXMLNodeRef query;
    // Takes the first "query" element whose name attribute is one of the two accepted names; the
    // loop condition ends the search once query is set.
    for (SXMLNodeRef child = root.FirstChild(); !child.IsNull() && query.IsNull(); child = child.NextSibling()) {
        if (!child.GetNode().payload.NameEquals(u"query")) {
            continue;
        }
        const SXMLNodeRef name = child.FindAttribute(u"name");
        if (!name.IsNull() && (name.GetNode().payload.value.View() == u"Query Plan" ||
                               name.GetNode().payload.value.View() == u"Main Query")) {
            query = child;
        }
    }
    if (query.IsNull()) {
        return false;
    }
    // The costs of these plans are percentages already.
    m_total = 100.0;
    const STreeLayoutNodeRef top = m_layout.SetRoot(u"Query");
    for (SXMLNodeRef child = query.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        AddPlanXmlNode(child, top);
    }
    return true;
}

// Sets no total: while m_total is 0, the first nonzero cost met in the walk becomes it, and later
// costs are measured against that one, including those of further statements.
bool KPlanTreeBuilder::BuildSqlServerPlan(SXMLNodeRef root) {
    const SXMLNodeRef statements = root.FindChild(u"BatchSequence").FindChild(u"Batch").FindChild(u"Statements");
    if (statements.IsNull()) {
        return false;
    }
    const STreeLayoutNodeRef top = m_layout.SetRoot(u"Batch");
    for (SXMLNodeRef child = statements.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        AddPlanXmlNode(child, top);
    }
    return true;
}

// Builds the tree from rows that hold their parent's row number. The title column must exist; the
// cost column after it may be missing. Every column after the title becomes a detail line under
// its own name, the cost included.
bool KPlanTreeBuilder::BuildOraclePlan(SDBDataSet& rows) {
    constexpr int kParentColumn = 1;
    constexpr int kTitleColumn = 4;
    constexpr int kCostColumn = 5;
    if (rows.GetRowCount() == 0 || rows.GetColumnCount() <= kTitleColumn) {
        return false;
    }
    m_layout.SetRoot(u"");
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        STreeLayoutNodeRef node;
        // The first row is the root, whatever its parent column says.
        if (row == 0) {
            node = m_layout.GetNode(0);
        } else {
            // Rows name their parent by its row number; one that names a row
            // not added (yet) has no place in the tree.
            if (rows.IsNull(row, kParentColumn)) {
                continue;
            }
            const double parent = CellNumber(rows, row, kParentColumn);
            const STreeLayoutNodeRef parent_node = m_layout.GetNode(static_cast<int>(parent));
            // The sign is tested on the number itself, because the cast to int would turn a
            // fraction such as -0.5 into index 0, the root.
            if (parent_node.IsNull() || parent < 0) {
                continue;
            }
            node = m_layout.AddNode(parent_node, u"", /*measure=*/false, /*insert_first=*/false);
        }
        CString& text = Text(node);
        // Assigning replaces the whole text, so the title has to be set before the detail lines
        // are added.
        text = CellText(rows, row, kTitleColumn, /*two_decimals=*/false);
        for (int column = kTitleColumn + 1; column < rows.GetColumnCount(); ++column) {
            if (!rows.IsNull(row, column)) {
                AddLine(node, rows.GetColumnName(column), CellText(rows, row, column, false).View());
            }
        }
        // The first row's cost becomes the total when m_total is still 0. With 200 there, a later
        // row of 50 shows as 25.00%.
        if (HasCell(rows, row, kCostColumn)) {
            ColorPlanNode(node, CellNumber(rows, row, kCostColumn));
        }
    }
    return true;
}

// Each row links a node's id to one child's id. The rows (1, 2), (2, 3), (3, -1) make a chain of
// three: a row adds an empty node for its child, and the child's own row fills it in later.
bool KPlanTreeBuilder::BuildDb2Plan(SDBDataSet& rows) {
    constexpr int kNodeColumn = 0;
    constexpr int kChildColumn = 1;
    constexpr int kTitleColumn = 3;
    constexpr int kCostColumn = 4;
    if (rows.GetRowCount() == 0 || rows.GetColumnCount() <= kTitleColumn) {
        return false;
    }
    // Finds a node by its id in the plan. Keys are whole numbers, so an id matches whether its
    // column holds integers or text.
    std::map<long long, STreeLayoutNodeRef> nodes;
    nodes[static_cast<long long>(CellNumber(rows, 0, kNodeColumn))] = m_layout.SetRoot(u"");
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        const auto found = nodes.find(static_cast<long long>(CellNumber(rows, row, kNodeColumn)));
        // A node becomes known through its parent's row, so a row that comes before that one, or
        // that no row names as a child, is skipped.
        if (found == nodes.end()) {
            continue;
        }
        const STreeLayoutNodeRef node = found->second;
        STreeLayoutNode* data = m_layout.GetNodeData(node);
        // A node with several children has several rows. Text and colour are set anew for each, so
        // the detail lines and percentages do not pile up.
        data->text = PlanDisplayName(CellText(rows, row, kTitleColumn, false).View());
        data->title_color = kDefaultColor;
        for (int column = kTitleColumn + 1; column < rows.GetColumnCount(); ++column) {
            if (!rows.IsNull(row, column)) {
                AddLine(node, rows.GetColumnName(column), CellText(rows, row, column, /*two_decimals=*/true).View());
            }
        }
        if (HasCell(rows, row, kCostColumn)) {
            ColorPlanNode(node, CellNumber(rows, row, kCostColumn));
        }
        const double child = CellNumber(rows, row, kChildColumn);
        // CellNumber gives 0 for a null cell, so null is tested separately; otherwise a missing
        // child would be taken for a node with id 0. The value -1 also means no child.
        if (!rows.IsNull(row, kChildColumn) && child != -1) {
            nodes[static_cast<long long>(child)] =
                m_layout.AddNode(node, u"+", /*measure=*/false, /*insert_first=*/false);
        }
    }
    return true;
}

// Appends a step's details to a node: its own, or an input relation's when the step has no output.
// Only its own node takes the step kind into the title.
void KPlanTreeBuilder::AddTeradataStepLines(SDBDataSet& rows, int row, STreeLayoutNodeRef node,
                                            bool with_kind_in_title) {
    const struct {
        int column;
        const char16_t* label;
        const SCodeText* codes;
    } kLines[] = {
        {kTdStepKind, u"Step Kind", kTdStepKinds},
        {kTdStepAttr, u"Step Attr", nullptr},
        {kTdStepAttrValue, u"Step Attr Value", kTdStepAttrValues},
        {kTdAmpInfo, u"AMP Info", kTdAmpInfos},
        {kTdLockType, u"LockType", kTdLockTypes},
        {kTdParallelKind, u"Parallel Kind", kTdParallelKinds},
        {kTdCost, u"Cost", nullptr},
        {kTdCpuCost, u"CPU Cost", nullptr},
        {kTdIoCost, u"I/O Cost", nullptr},
        {kTdNetworkCost, u"Network Cost", nullptr},
    };
    // The kind goes in at the title's end, so "+Step 3" becomes "+Step 3 Hash Join". This comes
    // before the colouring below, which puts the percentage after the kind.
    if (with_kind_in_title && HasCell(rows, row, kTdStepKind)) {
        CString& text = Text(node);
        const int title_end = text.Find(kTreeLineEnd);
        CString kind(u" ");
        kind += TranslateCode(kTdStepKinds, CString(rows.GetValueText(row, kTdStepKind)));
        text.Insert(title_end < 0 ? text.GetLength() : title_end, kind.GetString());
    }
    for (const auto& line : kLines) {
        if (HasCell(rows, row, line.column)) {
            AddLine(node, line.label, TranslateCode(line.codes, CString(rows.GetValueText(row, line.column))).View());
        }
    }
    // Follows the lines but still changes the title, since ColorPlanNode inserts at the first line
    // end.
    if (HasCell(rows, row, kTdCost)) {
        ColorPlanNode(node, CellNumber(rows, row, kTdCost));
    }
}

// Writes one relation row into a node that stands for that relation. It can be called several
// times for the same node, and each call after the first adds an indented group.
void KPlanTreeBuilder::AddTeradataRelationLines(SDBDataSet& rows, int row, STreeLayoutNodeRef node) {
    const struct {
        int column;
        const char16_t* label;
        const SCodeText* codes;
        // The value is a count, shown as a whole number with grouped digits; codes is then not
        // used.
        bool grouped;
    } kLines[] = {
        {kTdCardinality, u"Cardinality", nullptr, true},  {kTdViewName, u"View Name", nullptr, false},
        {kTdTableName, u"Table Name", nullptr, false},    {kTdSorted, u"Sorted", kTdYesNo, false},
        {kTdSortKind, u"Sort Kind", kTdSortKinds, false}, {kTdSortKey, u"Sort Key", nullptr, false},
        {kTdCached, u"Cached", kTdYesNo, false},          {kTdRelationKind, u"Relation Kind", kTdRelationKinds, false},
        {kTdSpoolSize, u"Spool Size", nullptr, true},
    };
    CString name = HasCell(rows, row, kTdRelationName) ? CString(rows.GetValueText(row, kTdRelationName)) : CString();
    name.Trim();
    // Spools share one name, so the number tells them apart: "SPOOL" with number 2 reads "SPOOL
    // 2".
    if (name == u"SPOOL" && HasCell(rows, row, kTdSpoolNumber)) {
        name += u' ';
        name += rows.GetValueText(row, kTdSpoolNumber);
    }
    // A node that has a title already takes the relation as an indented
    // group below it; an untitled one is titled by the relation.
    CString& text = Text(node);
    // Decided before this call changes the text, since inserting the name would make the node look
    // titled.
    const bool nested = !SplitTreeNodeText(text.View()).title.empty();
    if (nested) {
        AddLine(node, u"| RelName", name.View());
    } else {
        // Inserted at the front because the node may already hold detail lines from a step without
        // an output; those must stay below the title.
        text.Insert(0, name.GetString());
    }
    for (const auto& line : kLines) {
        if (!HasCell(rows, row, line.column)) {
            continue;
        }
        CString value = line.grouped
                            ? FormatGroupedNumber(static_cast<std::int64_t>(CellNumber(rows, row, line.column)))
                            : TranslateCode(line.codes, CString(rows.GetValueText(row, line.column)));
        CString label(nested ? u"| " : u"");
        label += line.label;
        AddLine(node, label.View(), value.View());
    }
}

// Builds three levels below the root: an output relation, the steps that write it, and the inputs
// of each step. Step rows are handled in full before relation rows, because the latter can only
// describe nodes that already exist.
bool KPlanTreeBuilder::BuildTeradataPlan(SDBDataSet& rows) {
    if (rows.GetRowCount() == 0 || rows.GetColumnCount() <= kTdCost) {
        return false;
    }
    const STreeLayoutNodeRef top = m_layout.SetRoot(u"Query Plan");
    // The null test matters: only a present value equal to kTdStepRow makes a row a step.
    const auto is_step = [&rows](int row) {
        return HasCell(rows, row, kTdRowKind) && CellNumber(rows, row, kTdRowKind) == kTdStepRow;
    };
    // The total is the sum of all step costs, taken first so that each step's share is of the
    // whole plan.
    double total = 0.0;
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        if (is_step(row) && HasCell(rows, row, kTdCost)) {
            total += CellNumber(rows, row, kTdCost);
        }
    }
    m_total = total;
    // Gives a trimmed relation name, empty for a missing cell. Both maps are keyed and searched
    // with this form, so padding does not keep names from matching.
    const auto relation_of = [&rows](int row, int column) {
        CString name = HasCell(rows, row, column) ? CString(rows.GetValueText(row, column)) : CString();
        name.Trim();
        return name;
    };
    // The node a step's output relation heads, and every node that stands
    // for a relation (where the relation rows put their details).
    std::map<CString, STreeLayoutNodeRef> outputs;
    // One name can have several nodes, as an output and as the input of more than one step, and a
    // relation row describes each of them.
    std::multimap<CString, STreeLayoutNodeRef> relations;
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        if (!is_step(row)) {
            continue;
        }
        // A missing group becomes -1, and only groups above 0 are shown: step 3 in group 2 is
        // titled "Step 3.2", without a group "Step 3".
        const int group = HasCell(rows, row, kTdGroup) ? static_cast<int>(CellNumber(rows, row, kTdGroup)) : -1;
        CString output = relation_of(row, kTdOutput1);
        if (output.IsEmpty()) {
            output = relation_of(row, kTdOutput2);
        }
        const CString inputs[] = {relation_of(row, kTdInput1), relation_of(row, kTdInput2)};
        // A step that writes no relation gets no node. Its details go to the nodes of its inputs,
        // as far as earlier rows have made them.
        if (output.IsEmpty()) {
            for (const CString& input : inputs) {
                const auto range = relations.equal_range(input);
                for (auto it = range.first; !input.IsEmpty() && it != range.second; ++it) {
                    AddTeradataStepLines(rows, row, it->second, /*with_kind_in_title=*/false);
                }
            }
            continue;
        }
        // Steps that write the same relation share one node. Only output nodes are in this map, so
        // a relation that one step writes and another reads appears in both places.
        auto place = outputs.find(output);
        if (place == outputs.end()) {
            const STreeLayoutNodeRef relation = m_layout.AddNode(top, u"+", false, false);
            place = outputs.emplace(output, relation).first;
            relations.emplace(output, relation);
        }
        // The capture's own step number: the rows come last step first.
        const int number = HasCell(rows, row, kTdStepId) ? static_cast<int>(CellNumber(rows, row, kTdStepId)) : row + 1;
        CString title;
        title.Format(u"+Step %d", number);
        if (group > 0) {
            title.AppendFormat(u".%d", group);
        }
        const STreeLayoutNodeRef step = m_layout.AddNode(place->second, title.GetString(), false, false);
        AddTeradataStepLines(rows, row, step, /*with_kind_in_title=*/true);
        for (const CString& input : inputs) {
            // Inputs are added without a title. The relation rows fill it in later, or the last
            // loop does.
            if (!input.IsEmpty()) {
                relations.emplace(input, m_layout.AddNode(step, u"+", false, false));
            }
        }
    }
    for (int row = 0; row < rows.GetRowCount(); ++row) {
        if (is_step(row)) {
            continue;
        }
        const CString key = relation_of(row, kTdRelationKey);
        const auto range = relations.equal_range(key);
        // An empty key matches nothing, so a row without one is passed over.
        for (auto it = range.first; !key.IsEmpty() && it != range.second; ++it) {
            AddTeradataRelationLines(rows, row, it->second);
        }
    }
    // A relation no row described is shown by its name.
    for (const auto& [name, node] : relations) {
        // Has to come last, since only now is it known which nodes got no title. Inserting at the
        // front keeps the lines they hold.
        if (SplitTreeNodeText(Text(node).View()).title.empty()) {
            Text(node).Insert(0, name.GetString());
        }
    }
    return true;
}

// Adds one element with its text after the name and its attributes as lines, under their raw
// names. A null parent means the root, so the method must not be given one for any other element.
STreeLayoutNodeRef KPlanTreeBuilder::AddGenericXmlNode(SXMLNodeRef element, STreeLayoutNodeRef parent) {
    CString title(element.GetName());
    const std::u16string_view value = element.GetNode().payload.value.View();
    if (!value.empty()) {
        title += u"  ";
        title += value;
    }
    STreeLayoutNodeRef node;
    if (parent.IsNull()) {
        node = m_layout.SetRoot(title.GetString());
    } else {
        CString text(element.FirstAttribute().IsNull() ? u"" : u"+");
        text += title;
        node = m_layout.AddNode(parent, text.GetString(), /*measure=*/false, /*insert_first=*/false);
    }
    if (node.IsNull()) {
        return node;
    }
    for (SXMLNodeRef attribute = element.FirstAttribute(); !attribute.IsNull(); attribute = attribute.NextSibling()) {
        AddLine(node, attribute.GetName(), attribute.GetValue());
    }
    return node;
}

// Lays out any XML document, one node per element. False comes back only for a null root, before
// the layout is touched.
bool KPlanTreeBuilder::BuildXmlTree(SXMLNodeRef root) {
    if (root.IsNull()) {
        return false;
    }
    // Depth first with an explicit stack: a deep document must not run the
    // call stack out.
    struct SPending {
        SXMLNodeRef element;
        STreeLayoutNodeRef parent;
    };
    std::vector<SPending> pending{{root, STreeLayoutNodeRef()}};
    while (!pending.empty()) {
        // Copied, not referred to, because the entry is removed before it is used.
        const SPending next = pending.back();
        pending.pop_back();
        const STreeLayoutNodeRef node = AddGenericXmlNode(next.element, next.parent);
        // The children of an element without a node are not queued. With a null parent they would
        // be taken for the root.
        if (node.IsNull()) {
            continue;
        }
        std::vector<SXMLNodeRef> children;
        for (SXMLNodeRef child = next.element.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
            children.push_back(child);
        }
        // The stack gives back the last entry first, so the children go on in reverse: for A, B, C
        // the next one taken is A, and nodes are added in document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back({*it, node});
        }
    }
    return true;
}

// Chooses the builder by the result's shape and the server type. False means that no builder knew
// the result; each of them returns it before it sets a root, so the layout is then unchanged.
bool KPlanTreeBuilder::BuildPlan(int dbms_type, SDBDataSet& result) {
    if (result.GetRowCount() == 0 || result.GetColumnCount() == 0) {
        return false;
    }
    // A single cell is taken to be an XML document. The builders for plan rows need at least four
    // columns, so none of their results is caught here.
    if (result.GetRowCount() == 1 && result.GetColumnCount() == 1) {
        SXMLParser document;
        document.SetTrimText(true);
        if (!document.LoadText(result.GetValueText(0, 0))) {
            return false;
        }
        // The element references point into document, so the tree has to be built before it goes
        // out of scope; the cases below do so within this block.
        const SXMLNodeRef root = document.GetRoot();
        switch (dbms_type) {
        case DBMS_SYBASE_ASE:
            return BuildSybaseAsePlan(root);
        case DBMS_SQL_ANYWHERE:
        case DBMS_SYBASE_IQ:
            return BuildSybaseAnywherePlan(root);
        case DBMS_SQL_SERVER:
            return BuildSqlServerPlan(root);
        default:
            return false;
        }
    }
    switch (dbms_type) {
    case DBMS_ORACLE:
        return BuildOraclePlan(result);
    case DBMS_DB2_LUW:
        return BuildDb2Plan(result);
    case DBMS_TERADATA:
        return BuildTeradataPlan(result);
    default:
        return false;
    }
}
