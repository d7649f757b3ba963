// The plan builders on plans shaped as each server family returns them: plan
// XML in one cell (SQL Server, Sybase ASE, SQL Anywhere), plan rows (Oracle,
// DB2, Teradata), and any XML file as its element tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "foundation/xml_parser.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"
#include "windows/query_plan_builder.h"

namespace {

// Plans are fed to KPlanTreeBuilder as data sets or XML, and the tree it leaves in KTreeLayout is
// read back and compared. PlanCell wraps a whole plan in one cell and PlanRows fills typed rows,
// while larger XML plans come from fixture files. The test fixture's Build clears the builder's
// total and then builds by server type, because that total is what the percentages in the titles
// are measured against. Title, Lines, Parent and Color then look at single nodes by index, and
// Find turns a title prefix into such an index. Text sizes come from a fixed formula, so no font
// is involved.
class KFixedMeasurer : public ITreeTextMeasurer {
public:
    int TextWidth(std::u16string_view text) override {
        return static_cast<int>(text.size()) * 7;
    }
    int TextHeight() override {
        return 14;
    }
};

// A file of the plan fixtures (ctest names their folder).
std::string FixturePath(const char* name) {
    // Without the variable the path is relative, so the tests then have to run from the folder
    // that contains "windows".
    const char* folder = std::getenv("TW_TEST_DATA");
    return std::string(folder != nullptr ? folder : "windows/tests/data") + "/query_plan/" + name;
}

// A file that cannot be read gives empty bytes: the failure is recorded with the file's name, and
// an empty text is still returned. EXPECT is used because a fatal ASSERT cannot stand in a
// function that returns a value.
std::u16string ReadFixture(const char* name) {
    std::ifstream file(FixturePath(name), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_FALSE(bytes.str().empty()) << name;
    return Utf8ToUtf16(bytes.str());
}

// One cell of plan text, as the servers of plan XML return it.
SDBDataSet PlanCell(const std::u16string& text) {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"plan");
    const int row = set.AddRow();
    set.SetText(row, 0, text.c_str());
    return set;
}

// A value of a plan-rows fixture: a number, a text or NULL.
struct SCell {
    // The default kind is Null, so a default-built cell stands for a database NULL. An int stored
    // in the double keeps its exact value and is cast back in PlanRows.
    enum class EKind { Null, Int, Double, Text } kind = EKind::Null;
    double number = 0;
    const char16_t* text = nullptr;
    SCell() = default;
    // The constructors are implicit so that rows can be written as plain literals. A literal 0
    // picks this one, an exact match, and not the pointer overload, so NULL has to be written as
    // kNull.
    SCell(int value) : kind(EKind::Int), number(value) {
    }
    SCell(double value) : kind(EKind::Double), number(value) {
    }
    // Only the pointer is kept, so the text must live until PlanRows has filled the set; string
    // literals do.
    SCell(const char16_t* value) : kind(EKind::Text), text(value) {
    }
};
const SCell kNull;

// The order of the columns gives the cell positions, and each cell's own kind, not the column's
// type, chooses the setter. A fixture therefore has to keep the two in agreement.
SDBDataSet PlanRows(const std::vector<std::pair<const char16_t*, DSV_TYPE>>& columns,
                    const std::vector<std::vector<SCell>>& rows) {
    SDBDataSet set;
    for (const auto& [name, type] : columns) {
        set.AddColumn(type, name);
    }
    for (const auto& cells : rows) {
        const int row = set.AddRow();
        for (size_t column = 0; column < columns.size(); ++column) {
            // Rows may be shorter than the column list, and the missing cells at the end become
            // NULL. The first Oracle row below has six values for seven columns, so its
            // OBJECT_NAME is NULL.
            const SCell cell = column < cells.size() ? cells[column] : kNull;
            const int col = static_cast<int>(column);
            switch (cell.kind) {
            case SCell::EKind::Null:
                set.SetNull(row, col);
                break;
            case SCell::EKind::Int:
                set.SetInt(row, col, static_cast<int>(cell.number));
                break;
            case SCell::EKind::Double:
                set.SetDouble(row, col, cell.number);
                break;
            case SCell::EKind::Text:
                set.SetText(row, col, cell.text);
                break;
            }
        }
    }
    return set;
}

class QueryPlanBuilderTest : public ::testing::Test {
protected:
    // Keep this order: members are initialised as declared, and the layout is built from the
    // measurer and the builder from the layout.
    KFixedMeasurer m_measurer;
    KTreeLayout m_layout{m_measurer};
    KPlanTreeBuilder m_builder{m_layout};

    std::string Title(int index) {
        return U8(SplitTreeNodeText(m_layout.GetNodeData(index)->text.View()).title);
    }
    // The first node whose title starts with `prefix`; -1 when none.
    int Find(const std::string& prefix) {
        for (int index = 0; index < m_layout.GetNodeCount(); ++index) {
            // rfind from position 0 can match only at the start, which makes this a prefix test.
            // The lowest matching index wins, so a prefix shared by several nodes finds the first
            // of them.
            if (Title(index).rfind(prefix, 0) == 0) {
                return index;
            }
        }
        return -1;
    }
    // Looks for the link in which the node is the child. The root is no link's child and gives -1.
    int Parent(int index) {
        for (const STreeLayoutLink& link : m_layout.GetLinks()) {
            if (link.child == index) {
                return link.parent;
            }
        }
        return -1;
    }
    // The detail lines as "label=value".
    std::vector<std::string> Lines(int index) {
        // A line without a value still gets its equals sign, so a group heading reads
        // "Estimated=".
        std::vector<std::string> lines;
        for (const STreeDetailLine& line : SplitTreeNodeText(m_layout.GetNodeData(index)->text.View()).lines) {
            lines.push_back(U8(line.label) + "=" + U8(line.value));
        }
        return lines;
    }
    // Compares whole lines, so both label and value have to match exactly.
    bool HasLine(int index, const std::string& line) {
        const std::vector<std::string> lines = Lines(index);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    COLORREF Color(int index) {
        return m_layout.GetNodeData(index)->title_color;
    }
    // Builds from a fresh total, as the view does.
    bool Build(int dbms_type, SDBDataSet& set) {
        m_builder.ResetTotal();
        return m_builder.BuildPlan(dbms_type, set);
    }
};

TEST_F(QueryPlanBuilderTest, SqlServerOperatorsShowTheirShareOfTheStatementCost) {
    SDBDataSet plan = PlanCell(ReadFixture("sqlserver_plan.xml"));
    ASSERT_TRUE(Build(DBMS_SQL_SERVER, plan));
    EXPECT_EQ(Title(0), "Batch");
    // The statement is titled by its type; its cost is the reference.
    const int statement = Find("SELECT");
    ASSERT_GE(statement, 0);
    EXPECT_EQ(Parent(statement), 0);
    // The shares below are taken of this 0.5: 30.00% stands for a cost of 0.15, and the 0.6% of
    // the seek for 0.003.
    EXPECT_DOUBLE_EQ(m_builder.GetTotal(), 0.5);
    // The reference itself gets neither a percentage colour nor a share, although it is the full
    // cost.
    EXPECT_EQ(Color(statement), kDefaultColor);
    EXPECT_TRUE(HasLine(statement, "StatementSubTreeCost=0.5"));
    EXPECT_TRUE(HasLine(statement, "CachedPlanSize=24")) << "the query plan's attributes join the statement";
    EXPECT_FALSE(HasLine(statement, "StatementId=1"));

    const struct {
        const char* title;
        const char* parent;
        COLORREF color;
    } kOperators[] = {
        {"Nested Loops  100.00%", "SELECT", kPlanCostHigh},
        {"Clustered Index Scan  30.00%", "Nested Loops", kPlanCostHigh},
        {"Clustered Index Seek", "Nested Loops", kDefaultColor}, // 0.6%: below a hundredth
    };
    for (const auto& op : kOperators) {
        SCOPED_TRACE(op.title);
        const int node = Find(op.title);
        ASSERT_GE(node, 0);
        // Find accepts a prefix, so the full comparison is what proves that the seek has no
        // percentage after its name.
        EXPECT_EQ(Title(node), op.title);
        EXPECT_EQ(Color(node), op.color);
        EXPECT_EQ(Parent(node), Find(op.parent));
        EXPECT_FALSE(HasLine(node, "NodeId=0") || HasLine(node, "NodeId=1") || HasLine(node, "NodeId=2"));
    }
    EXPECT_TRUE(HasLine(Find("Nested Loops"), "Optimized=false"));
    EXPECT_TRUE(HasLine(Find("Clustered Index Scan"), "Table=[orders]"));
    // These elements of the plan must not become nodes of their own.
    EXPECT_EQ(Find("OutputList"), -1);
    EXPECT_EQ(Find("ColumnReference"), -1);
}

TEST_F(QueryPlanBuilderTest, CostSharesPickTheTitleColour) {
    // The limits are inclusive: 25 is high, 10 medium and 1 low, while 24.99 already falls to
    // medium. Below 1 the title stays as it was and the colour is the default. With a total of 100
    // the cost equals its percentage.
    const struct {
        double cost;
        COLORREF color;
        const char* title;
    } kCases[] = {
        {25.0, kPlanCostHigh, "op  25.00%"},   {24.99, kPlanCostMedium, "op  24.99%"},
        {10.0, kPlanCostMedium, "op  10.00%"}, {1.0, kPlanCostLow, "op  1.00%"},
        {0.99, kDefaultColor, "op"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        // Starts a new tree for each case, so the node added next is always index 1.
        m_layout.SetRoot(u"root");
        // In the node text \x01 ends the title and \x02 parts a label from its value. The literal
        // is cut into pieces because a hex escape takes every hex digit that follows: "\x01a"
        // would be the single character 0x1A.
        const STreeLayoutNodeRef node = m_layout.AddNode(m_layout.GetNode(0),
                                                         u"op\x01"
                                                         u"a\x02"
                                                         u"b",
                                                         false, false);
        m_builder.ResetTotal();
        // The first cost after the reset becomes the total, so the root has to be coloured before
        // the node whose share is tested.
        m_builder.ColorPlanNode(m_layout.GetNode(0), 100.0);
        m_builder.ColorPlanNode(node, c.cost);
        EXPECT_EQ(Title(1), c.title);
        EXPECT_EQ(Color(1), c.color);
        // Adding the share to the title must leave the detail lines behind it untouched.
        EXPECT_EQ(Lines(1), std::vector<std::string>{"a=b"});
    }
}

TEST_F(QueryPlanBuilderTest, SybaseAseSharesAreOfTheWholeLogicalIo) {
    SDBDataSet plan = PlanCell(ReadFixture("sybase_ase_plan.xml"));
    ASSERT_TRUE(Build(DBMS_SYBASE_ASE, plan));
    EXPECT_EQ(Title(0), "Emit");
    // The total is the logical I/O of the whole plan: the table scan's 30 of 100 gives the 30.00%
    // in its title, and the index scan has the other 70.
    EXPECT_DOUBLE_EQ(m_builder.GetTotal(), 100.0);
    const int join = Find("Nested Loop Join");
    ASSERT_GE(join, 0);
    EXPECT_EQ(Parent(join), 0);
    // A heading that only groups the lines after it, hence the empty value.
    EXPECT_TRUE(HasLine(join, "Estimated="));
    EXPECT_TRUE(HasLine(join, "Row Count=40"));
    // With the percentage in the prefix, a wrong share makes the search fail as well.
    const int scan = Find("Table Scan  30.00%");
    ASSERT_GE(scan, 0);
    EXPECT_EQ(Parent(scan), join);
    EXPECT_EQ(Color(scan), kPlanCostHigh);
    EXPECT_TRUE(HasLine(scan, "Object Name=orders"));
    EXPECT_TRUE(HasLine(scan, "Logical I/O=30"));
    const int seek = Find("Index Scan  70.00%");
    ASSERT_GE(seek, 0);
    // The bar at the start of the label belongs to the expected text.
    EXPECT_TRUE(HasLine(seek, "| id=Ascending"));
    EXPECT_FALSE(HasLine(seek, "VA=3"));
}

TEST_F(QueryPlanBuilderTest, SqlAnywhereTakesTheMainQueryAndItsHtmlTables) {
    SDBDataSet plan = PlanCell(ReadFixture("sql_anywhere_plan.xml"));
    ASSERT_TRUE(Build(DBMS_SQL_ANYWHERE, plan));
    EXPECT_EQ(Title(0), "Query");
    EXPECT_EQ(Find("Table Scan"), -1) << "a subquery's plan is not the main query's";
    const int join = Find("Nested Loop Join  40.00%");
    ASSERT_GE(join, 0);
    EXPECT_EQ(Color(join), kPlanCostHigh);
    // Some attributes are deliberately absent from the details, as "VA" is for ASE.
    EXPECT_FALSE(HasLine(join, "lname=JNL"));
    const std::vector<std::string> lines = Lines(join);
    // The table's heading becomes a line without a value, and the rows of the table follow it
    // directly.
    const auto group = std::find(lines.begin(), lines.end(), "Estimates / Statistics=");
    ASSERT_NE(group, lines.end());
    // The heading row is left out; cells past the fourth are dropped; a
    // row of one cell is a label.
    ASSERT_LE(group + 2, lines.end() - 1);
    EXPECT_EQ(*(group + 1), "Rows=12 est. (x)");
    EXPECT_EQ(*(group + 2), "Selectivity=");
    const int scan = Find("Index Scan  5.00%");
    ASSERT_GE(scan, 0);
    EXPECT_EQ(Parent(scan), join);
    EXPECT_EQ(Color(scan), kPlanCostLow);
}

TEST_F(QueryPlanBuilderTest, OracleRowsHangUnderTheirParentRowAndSkipUnknownParents) {
    // The first row's cost of 10 is the total for the rest, so costs 3 and 1 become 30.00% and
    // 10.00%. Row 3 names parent 7, which no row has.
    SDBDataSet plan = PlanRows({{u"ID", DSV_INT},
                                {u"PARENT_ID", DSV_INT},
                                {u"DEPTH", DSV_INT},
                                {u"POSITION", DSV_INT},
                                {u"OPERATION", DSV_TEXT},
                                {u"COST", DSV_INT},
                                {u"OBJECT_NAME", DSV_TEXT}},
                               {
                                   {0, kNull, 0, 1, u"SELECT STATEMENT", 10},
                                   {1, 0, 1, 1, u"HASH JOIN", 10},
                                   {2, 1, 2, 1, u"TABLE ACCESS FULL", 3, u"ORDERS"},
                                   {3, 7, 2, 2, u"TABLE ACCESS FULL", 6, u"ITEMS"},
                                   {4, 1, 2, 2, u"INDEX RANGE SCAN", 1, u"PK_CUSTOMERS"},
                               });
    ASSERT_TRUE(Build(DBMS_ORACLE, plan));
    EXPECT_EQ(m_layout.GetNodeCount(), 4) << "the row whose parent is not there yet is skipped";
    EXPECT_EQ(Title(0), "SELECT STATEMENT");
    EXPECT_EQ(Title(1), "HASH JOIN  100.00%");
    EXPECT_EQ(Parent(1), 0);
    EXPECT_EQ(Title(2), "TABLE ACCESS FULL  30.00%");
    EXPECT_EQ(Color(2), kPlanCostHigh);
    // Comparing the whole list also checks the order and shows that ID, PARENT_ID, DEPTH, POSITION
    // and OPERATION are not repeated as details.
    EXPECT_EQ(Lines(2), (std::vector<std::string>{"COST=3", "OBJECT_NAME=ORDERS"}));
    // This is the row with ID 4. It sits at index 3 because the skipped row took no node.
    EXPECT_EQ(Title(3), "INDEX RANGE SCAN  10.00%");
    EXPECT_EQ(Color(3), kPlanCostMedium);
    EXPECT_EQ(Parent(3), 1);
    // The skipped row costs 6 of 10, so it would have shown up with 60%.
    EXPECT_EQ(Find("TABLE ACCESS FULL  60"), -1);
}

TEST_F(QueryPlanBuilderTest, Db2RowsLinkOperatorsByNumber) {
    // An operator with two inputs comes as two rows with the same OPERATOR_ID: NLJOIN is listed
    // once for child 3 and once for child 4, yet must give one node. A CHILD_ID of -1 means no
    // child. No row names operator 9 as its child.
    SDBDataSet plan = PlanRows({{u"OPERATOR_ID", DSV_INT},
                                {u"CHILD_ID", DSV_INT},
                                {u"STREAM", DSV_INT},
                                {u"OPERATOR_TYPE", DSV_TEXT},
                                {u"TOTAL_COST", DSV_DOUBLE},
                                {u"OBJECT_NAME", DSV_TEXT}},
                               {
                                   {1, 2, 1, u"RETURN", 100.0},
                                   {2, 3, 2, u"NLJOIN", 90.0},
                                   {2, 4, 3, u"NLJOIN", 90.0},
                                   {3, -1, 4, u"TBSCAN", 40.126, u"ORDERS"},
                                   {4, -1, 5, u"IXSCAN", 5.0, u"PK_CUSTOMERS"},
                                   {9, -1, 6, u"TBSCAN", 1.0, u"LOST"},
                               });
    ASSERT_TRUE(Build(DBMS_DB2_LUW, plan));
    EXPECT_EQ(Title(0), "RETURN");
    // The title shows the display name of the code NLJOIN, with 90 of the 100 that RETURN costs.
    const int join = Find("Nested Loop Join  90.00%");
    ASSERT_GE(join, 0);
    EXPECT_EQ(Parent(join), 0);
    // The cost of 40.126 is rounded to two decimals, both here as a share of 100 and in the
    // TOTAL_COST line.
    const int scan = Find("Table Scan  40.13%");
    ASSERT_GE(scan, 0);
    EXPECT_EQ(Parent(scan), join);
    EXPECT_EQ(Lines(scan), (std::vector<std::string>{"TOTAL_COST=40.13", "OBJECT_NAME=ORDERS"}));
    const int seek = Find("Index Scan  5.00%");
    ASSERT_GE(seek, 0);
    EXPECT_EQ(Parent(seek), join);
    EXPECT_EQ(m_layout.GetNodeCount(), 4) << "an operator no row leads to is left out";
}

TEST_F(QueryPlanBuilderTest, TeradataStepsGoUnderTheirOutputRelations) {
    std::vector<std::pair<const char16_t*, DSV_TYPE>> columns;
    // The column list keeps only c_str() pointers into these strings, so they must outlive it.
    // They are also complete before the first pointer is taken, since a growing vector would move
    // the strings.
    static const std::vector<std::u16string> kNames = [] {
        std::vector<std::u16string> names;
        for (int column = 0; column <= 32; ++column) {
            names.push_back(u"C" + Utf8ToUtf16(std::to_string(column)));
        }
        return names;
    }();
    for (int column = 0; column <= 32; ++column) {
        // These are the columns the rows below fill with ints; the others hold text or stay NULL.
        const bool number = column == 0 || column == 2 || column == 19 || column == 28;
        columns.emplace_back(kNames[static_cast<size_t>(column)].c_str(), number ? DSV_INT : DSV_TEXT);
    }
    // Step rows: kind 1, group, inputs 4-5, outputs 6-7, step kind 12, cost
    // 19; relation rows: the relation in 20-21, its details after.
    const auto step = [](int group, const char16_t* input, const char16_t* output, const char16_t* kind, int cost) {
        // Has 33 cells for columns 0 to 32, each NULL until it is set.
        std::vector<SCell> row(33, kNull);
        row[0] = 1;
        // A group of -1 gives a plain number, as in "Step 1", while group 2 on the second step
        // gives "Step 2.2".
        row[2] = group;
        row[4] = input;
        // The check leaves the cell NULL. Assigning the null pointer would make it a text cell
        // with no text behind it.
        if (output != nullptr) {
            row[6] = output;
        }
        row[12] = kind;
        row[14] = u"A";
        row[19] = cost;
        return row;
    };
    // The name "orders" is also the input of the first step, and that match is what brings these
    // details to the step's input node.
    std::vector<SCell> relation(33, kNull);
    relation[0] = 2;
    relation[20] = u"orders";
    relation[21] = u"orders";
    relation[24] = u"T";
    relation[28] = 12000;
    relation[30] = u"shop.orders";
    SDBDataSet plan = PlanRows(columns, {
                                            step(-1, u"orders", u"SPOOL 1", u"SR", 10),
                                            step(2, u"SPOOL 1", u"SPOOL 2", u"HJ", 30),
                                            step(-1, u"SPOOL 2", nullptr, u"ZZ", 0),
                                            relation,
                                        });
    ASSERT_TRUE(Build(DBMS_TERADATA, plan));
    EXPECT_EQ(Title(0), "Query Plan");
    // Here the total is the sum of the step costs, 10 + 30 + 0, not the cost of a root. That makes
    // the first step 25.00% and the second 75.00%.
    EXPECT_DOUBLE_EQ(m_builder.GetTotal(), 40.0);
    const int first = Find("Step 1 All rows scan  25.00%");
    ASSERT_GE(first, 0);
    EXPECT_EQ(Color(first), kPlanCostHigh);
    // The chain from the root is SPOOL 1, then the step that fills it, then the relation the step
    // reads.
    EXPECT_EQ(Title(Parent(first)), "SPOOL 1");
    EXPECT_EQ(Parent(Parent(first)), 0);
    EXPECT_TRUE(HasLine(first, "AMP Info=All"));
    EXPECT_TRUE(HasLine(first, "Step Kind=All rows scan"));
    const int second = Find("Step 2.2 Hash Join  75.00%");
    ASSERT_GE(second, 0);
    EXPECT_EQ(Title(Parent(second)), "SPOOL 2");
    // The input relation of the first step carries the relation's details.
    int orders = -1;
    // Keeps the last child found, which is enough because the step has a single input.
    for (int index = 0; index < m_layout.GetNodeCount(); ++index) {
        if (Parent(index) == first) {
            orders = index;
        }
    }
    ASSERT_GE(orders, 0);
    EXPECT_EQ(Title(orders), "orders");
    // The integer 12000 is shown with a thousands separator.
    EXPECT_TRUE(HasLine(orders, "Cardinality=12,000"));
    EXPECT_TRUE(HasLine(orders, "Sorted=Yes"));
    EXPECT_TRUE(HasLine(orders, "Table Name=shop.orders"));
    // The step without an output adds its details to its input's nodes; an
    // unknown code shows as it is.
    int spool2_input = -1;
    // SPOOL 1 appears twice, as the output of the first step and as the input of the second.
    // Searching by parent picks the second one, where Find would stop at whichever comes first.
    for (int index = 0; index < m_layout.GetNodeCount(); ++index) {
        if (Parent(index) == second) {
            spool2_input = index;
        }
    }
    ASSERT_GE(spool2_input, 0);
    EXPECT_EQ(Title(spool2_input), "SPOOL 1");
    // SPOOL 2 is both the output of the second step and the input of the third, so the third
    // step's details are expected on this node.
    const int spool2 = Parent(second);
    EXPECT_TRUE(HasLine(spool2, "Step Kind=ZZ"));
}

TEST_F(QueryPlanBuilderTest, ShapesAndTypesWithoutABuilderShowNothing) {
    SDBDataSet two_columns = PlanRows({{u"a", DSV_TEXT}, {u"b", DSV_TEXT}}, {{u"<ShowPlanXML/>", u"x"}});
    SDBDataSet xml_cell = PlanCell(ReadFixture("sqlserver_plan.xml"));
    SDBDataSet empty = PlanRows({{u"plan", DSV_TEXT}}, {});
    // Both elements are left open, so the text is not well-formed XML.
    SDBDataSet broken = PlanCell(u"<ShowPlanXML><BatchSequence>");
    SDBDataSet pg_rows = PlanRows({{u"QUERY PLAN", DSV_TEXT}}, {{u"Seq Scan on t"}, {u"  Filter: x"}});
    const struct {
        const char* name;
        int dbms_type;
        // A pointer, because Build takes a non-const reference and some of the sets serve more
        // than one case.
        SDBDataSet* set;
    } kCases[] = {
        {"sql_server_several_columns", DBMS_SQL_SERVER, &two_columns},
        {"empty_result", DBMS_ORACLE, &empty},
        {"xml_that_does_not_parse", DBMS_SQL_SERVER, &broken},
        {"sql_server_xml_for_ase", DBMS_SYBASE_ASE, &xml_cell},
        {"db2_zos", DBMS_DB2_ZOS, &pg_rows},
        {"postgresql_text_plan", DBMS_POSTGRESQL, &pg_rows},
        {"mysql", DBMS_MYSQL, &two_columns},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a one-node tree. A refused plan must return false and leave that
        // tree alone, so what was displayed before is not lost.
        m_layout.SetRoot(u"before");
        EXPECT_FALSE(Build(c.dbms_type, *c.set));
        EXPECT_EQ(m_layout.GetNodeCount(), 1);
        EXPECT_EQ(Title(0), "before");
    }
}

TEST_F(QueryPlanBuilderTest, AnyXmlFileShowsItsElementTree) {
    SXMLParser document;
    // An element's text goes into its title, so white space around it could end up there too.
    document.SetTrimText(true);
    const std::string path = FixturePath("postgresql_explain.xml");
    ASSERT_TRUE(document.LoadFile(Utf8ToUtf16(path).c_str())) << U8(document.GetErrorText().View());
    ASSERT_TRUE(m_builder.BuildXmlTree(document.GetRoot()));
    EXPECT_EQ(m_layout.GetNodeCount(), 47) << "one node per element";
    EXPECT_EQ(Title(0), "explain");
    EXPECT_TRUE(HasLine(0, "xmlns=http://www.postgresql.org/2009/explain"));
    // The root stays open for good, even though it has an attribute.
    EXPECT_TRUE(m_layout.GetNodeData(0)->Has(kTreeNodeCollapsible) == false);
    // An element with text is titled by its name, two spaces and the text.
    const int scan = Find("Relation-Name  customers");
    ASSERT_GE(scan, 0);
    const int plan = Parent(scan);
    EXPECT_EQ(Title(plan), "Plan");
    // Two steps up, because the nested plans sit inside a container element of the outer plan.
    EXPECT_EQ(Title(Parent(Parent(plan))), "Plan") << "children of the hash node";
    const int filter = Find("Filter");
    ASSERT_GE(filter, 0);
    EXPECT_EQ(Title(filter), "Filter  (total > '100'::numeric)");
    // Elements with attributes open as collapsible boxes; others show all.
    SXMLParser attributes;
    ASSERT_TRUE(attributes.LoadText(u"<a><b x=\"1\" y=\"2\">v</b><c/></a>"));
    ASSERT_TRUE(m_builder.BuildXmlTree(attributes.GetRoot()));
    // One node for each of a, b and c: the 47 nodes of the previous tree are gone.
    ASSERT_EQ(m_layout.GetNodeCount(), 3);
    EXPECT_EQ(Title(1), "b  v");
    EXPECT_TRUE(m_layout.GetNodeData(1)->Has(kTreeNodeCollapsible));
    // The two lines are the attributes x and y; the text "v" is in the title only.
    EXPECT_EQ(Lines(1).size(), 2u);
    EXPECT_TRUE(HasLine(1, "x=1"));
    EXPECT_FALSE(m_layout.GetNodeData(2)->Has(kTreeNodeCollapsible));
}

TEST_F(QueryPlanBuilderTest, TagTableAndDisplayNamesIgnoreCase) {
    EXPECT_EQ(FindPlanTag(u"relop").flags, kPlanTagTitled);
    EXPECT_EQ(std::u16string_view(FindPlanTag(u"RELOP").first_child), u"PhysicalOp");
    // An unknown tag still gives an entry that can be read, with no flags set.
    EXPECT_EQ(FindPlanTag(u"no such tag").flags, 0u);
    EXPECT_EQ(U8(PlanDisplayName(u"ixscan").View()), "Index Scan");
    // A name that is not a known code comes back unchanged.
    EXPECT_EQ(U8(PlanDisplayName(u"Hash Join").View()), "Hash Join");
}

} // namespace
