// The query plan window in the running program: a plan result handed over by
// a query window opens it over the right half of the main window, its File
// Open shows a saved plan XML file as its element tree, and its layout
// commands switch the tree. The plan modes of a PostgreSQL query window come
// from the toolbar's plan button and its drop-down, and EXPLAIN's rows show
// as an ordinary result.

#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dialects/sql_scriptor.h"
#include "foundation/gui/file_dialog.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/query_plan_frame.h"
#include "tests/program/command_rows.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/query_plan.h"
#include "windows/query_plan_view.h"

namespace {

// The plan fixtures of the builders' tests.
std::string FixturePath(const char* name) {
    std::string root = TW_PREPARE_DEMO_SCRIPT;
    root.erase(root.size() - std::string("tools/demo/prepare_demo.sh").size());
    return root + "windows/tests/data/query_plan/" + name;
}

SDBDataSet PlanCell(const char* fixture) {
    std::ifstream file(FixturePath(fixture), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"plan");
    set.SetText(set.AddRow(), 0, Utf8ToUtf16(bytes.str()).c_str());
    return set;
}

class QueryPlanProgramTest : public CProgramTest {
protected:
    // The open "Query Plan" window's frame; null when there is none.
    QMainWindow* PlanFrame() {
        for (CDocBase* document : App().GetTemplates().GetDocuments()) {
            if (document->GetTemplateKey() == kTemplateQueryPlan) {
                return qobject_cast<QMainWindow*>(document->GetFrame());
            }
        }
        return nullptr;
    }
    int CountPlanDocuments() {
        int count = 0;
        for (CDocBase* document : App().GetTemplates().GetDocuments()) {
            count += document->GetTemplateKey() == kTemplateQueryPlan ? 1 : 0;
        }
        return count;
    }
    KTreeLayout& Tree() {
        return FindQueryPlanView(PlanFrame())->GetTree().Layout();
    }
    std::string Title(int index) {
        return U8(SplitTreeNodeText(Tree().GetNodeData(index)->text.View()).title);
    }
    int Find(const std::string& title) {
        for (int index = 0; index < Tree().GetNodeCount(); ++index) {
            if (Title(index) == title) {
                return index;
            }
        }
        return -1;
    }
    // Runs a command of the plan window's menu as its item does.
    bool RunPlanCommand(UINT id) {
        auto* frame = dynamic_cast<CNewFrameWnd*>(PlanFrame());
        if (frame == nullptr) {
            return false;
        }
        KCommandRegistry& registry = frame->GetCommandRegistry();
        registry.UpdateActions();
        QAction* action = registry.FindAction(id);
        if (action == nullptr || !action->isEnabled()) {
            return false;
        }
        action->trigger();
        Pump();
        return true;
    }
    // File Open in the plan window, choosing `path` in the dialog.
    bool OpenInPlanWindow(const std::string& path) {
        KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return static_cast<int>(QDialog::Accepted);
        });
        const bool ran = RunPlanCommand(ID_FILE_OPEN);
        KFileDialog::SetExecHookForTesting(nullptr);
        return ran;
    }
};

TEST_F(QueryPlanProgramTest, APlanResultOpensTheWindowAndFileOpenShowsAnXmlFile) {
    // The query window that hands results over (the plan window takes the
    // activation from it).
    CQueryChildWnd* query = ActiveChild();
    ASSERT_NE(query, nullptr);
    // A result that holds no plan of the server type leaves no window.
    SDBDataSet two_columns;
    two_columns.AddColumn(DSV_TEXT, u"a");
    two_columns.AddColumn(DSV_TEXT, u"b");
    two_columns.SetText(two_columns.AddRow(), 0, u"<ShowPlanXML/>");
    EXPECT_FALSE(query->ShowQueryPlan(DBMS_SQL_SERVER, two_columns));
    Pump();
    EXPECT_EQ(CountPlanDocuments(), 0);

    SDBDataSet plan = PlanCell("sqlserver_plan.xml");
    ASSERT_TRUE(query->ShowQueryPlan(DBMS_SQL_SERVER, plan));
    Pump();
    QMainWindow* frame = PlanFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle().toStdString(), "Query Plan");
    const QRect main_area = Frame().frameGeometry();
    EXPECT_EQ(frame->geometry().left(), main_area.left() + main_area.width() / 2);
    const int scan = Find("Clustered Index Scan  30.00%");
    ASSERT_GE(scan, 0);
    EXPECT_EQ(Tree().GetNodeData(scan)->title_color, kPlanCostHigh);
    EXPECT_GT(Tree().GetNodeData(scan)->width, 0) << "the tree was measured and laid out";

    // A second plan goes to the same window.
    SDBDataSet again = PlanCell("sqlserver_plan.xml");
    ASSERT_TRUE(query->ShowQueryPlan(DBMS_SQL_SERVER, again));
    EXPECT_EQ(CountPlanDocuments(), 1);

    // File Open: the PostgreSQL plan saved as XML shows element by element.
    ASSERT_TRUE(OpenInPlanWindow(FixturePath("postgresql_explain.xml")));
    ASSERT_EQ(Tree().GetNodeCount(), 47);
    EXPECT_EQ(Title(0), "explain");
    EXPECT_GE(Find("Node-Type  Hash Join"), 0);
    EXPECT_GE(Find("Relation-Name  customers"), 0);
    EXPECT_TRUE(m_boxes.empty());

    // A file that does not parse is refused with a message; the tree stays.
    const std::string broken = m_folder.Root() + "/broken_plan.xml";
    std::ofstream(broken) << "<explain><Query>";
    ASSERT_TRUE(OpenInPlanWindow(broken));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0].View()).find("Unable to open file: " + broken), std::string::npos);
    EXPECT_EQ(Tree().GetNodeCount(), 47);

    // The layout commands of the window's Query Plan menu.
    CQueryPlanView* view = FindQueryPlanView(frame);
    EXPECT_TRUE(view->GetTree().IsHorizontal());
    const RECT horizontal = Tree().GetCanvas();
    ASSERT_TRUE(RunPlanCommand(ID_PLAN_VERTICAL_LAYOUT));
    EXPECT_FALSE(view->GetTree().IsHorizontal());
    const RECT vertical = Tree().GetCanvas();
    EXPECT_NE(horizontal.right, vertical.right) << "the tree was laid out again";
    EXPECT_TRUE(dynamic_cast<CNewFrameWnd*>(frame)->GetCommandRegistry().QueryState(ID_PLAN_VERTICAL_LAYOUT).checked);
    ASSERT_TRUE(RunPlanCommand(ID_PLAN_HORIZONTAL_LAYOUT));
    EXPECT_TRUE(view->GetTree().IsHorizontal());

    // The context menu of the tree offers both layouts, and its Vertical
    // Layout switches the tree.
    QPointer<QAction> vertical_item;
    std::vector<std::pair<UINT, bool>> items;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup == nullptr) {
            return;
        }
        reader.stop();
        emit popup->aboutToShow();
        KCommandRegistry& registry = dynamic_cast<CNewFrameWnd*>(frame)->GetCommandRegistry();
        for (QAction* action : popup->actions()) {
            const UINT id = registry.FindCommandId(action);
            items.emplace_back(id, action->isEnabled());
            if (id == ID_PLAN_VERTICAL_LAYOUT) {
                vertical_item = action;
            }
        }
        popup->close();
    });
    reader.start();
    QWidget* viewport = view->GetTree().viewport();
    QTest::mouseClick(frame->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      viewport->mapTo(frame, viewport->rect().center()));
    reader.stop();
    Pump();
    const std::vector<std::pair<UINT, bool>> expected_items = {{ID_PLAN_HORIZONTAL_LAYOUT, true},
                                                               {ID_PLAN_VERTICAL_LAYOUT, true}};
    EXPECT_EQ(items, expected_items);
    ASSERT_FALSE(vertical_item.isNull());
    vertical_item->trigger();
    Pump();
    EXPECT_FALSE(view->GetTree().IsHorizontal());

    // Exit in the plan window closes that window only.
    ASSERT_TRUE(RunPlanCommand(ID_APP_EXIT));
    Pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CountPlanDocuments(), 0);
    EXPECT_TRUE(Frame().isVisible());
}

TEST_F(QueryPlanProgramTest, EachCommandItsMenusNameHasOneRow) {
    SDBDataSet plan = PlanCell("sqlserver_plan.xml");
    ASSERT_TRUE(ActiveChild()->ShowQueryPlan(DBMS_SQL_SERVER, plan));
    Pump();
    auto* frame = dynamic_cast<CNewFrameWnd*>(PlanFrame());
    ASSERT_NE(frame, nullptr);
    KCommandRegistry& registry = frame->GetCommandRegistry();
    std::set<UINT> named;
    AddMenuCommands(*frame->GetFrameMenu().GetMenu(), registry, named);
    CNewMenu context;
    ASSERT_TRUE(context.LoadMenu(IDR_MENU_CONTEXT, &registry));
    CNewMenu* popup = context.GetSubMenu(kQueryPlanContextPopup);
    ASSERT_TRUE(popup != nullptr && popup->GetMenu() != nullptr);
    AddMenuCommands(*popup->GetMenu(), registry, named);
    FindQueryPlanView(PlanFrame())->GetTree().setFocus(Qt::MouseFocusReason);
    Pump();
    // The plan window is a frame of its own, outside the main window's
    // area: its Window menu has no windows to arrange and shows disabled.
    const char* const kNoArea = "no windows to arrange";
    ExpectEachNamedCommandHasOneRow(FindQueryPlanView(PlanFrame())->GetCommandTable(), named, frame->GetCommandChain(),
                                    {{ID_HELP, "help is not built"},
                                     {ID_WINDOW_CASCADE, kNoArea},
                                     {ID_WINDOW_TILE_HORZ, kNoArea},
                                     {ID_WINDOW_TILE_VERT, kNoArea},
                                     {ID_WINDOW_ARRANGE, kNoArea}});
}

TEST_F(QueryPlanProgramTest, PlanModesNeedAServerThatHasThem) {
    // SQLite has no plan mode: the commands stay disabled.
    for (UINT id : {UINT(ID_ESTIMATED_QUERY_PLAN), UINT(ID_ACTUAL_QUERY_PLAN), UINT(ID_GRAPHICAL_QUERY_PLAN),
                    UINT(ID_QUERY_PLAN)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(id).enabled);
    }
}

class QueryPlanModes : public CProgramTest {
protected:
    // Runs the script and answers the first cell of the result shown.
    std::string RunFirstCell(const char16_t* script) {
        SetScriptText(script);
        if (!RunCommand(ID_EXECUTE) || !WaitForRunEnd()) {
            return "(no run)";
        }
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        if (data == nullptr || data->GetRowCount() < 1) {
            return "(no rows)";
        }
        SCellFormat format;
        const char16_t* text = data->GetCellText(0, 0, format);
        return text != nullptr ? U8(text) : "(null)";
    }
    // A click on the plan button itself (not its arrow), its state brought
    // up to date first as the idle update would.
    void ClickPlanButton() {
        Frame().GetCommandRegistry().UpdateActions();
        KNewToolButton* button = Query().GetToolBar().FindButton(ID_QUERY_PLAN);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, button->height() / 2));
        Pump();
    }
    DWORD PlanFlags() {
        return Query().GetConnection().GetDialect()->ExecFlags & EXEC_PLAN_MODES;
    }
    // Opens the plan button's drop-down and answers its entries (command,
    // enabled), the popup closed again; `choose` is then triggered.
    std::vector<std::pair<UINT, bool>> DropDown(UINT choose) {
        KNewToolButton* button = Query().GetToolBar().FindButton(ID_QUERY_PLAN);
        std::vector<std::pair<UINT, bool>> entries;
        Frame().GetCommandRegistry().UpdateActions();
        if (button == nullptr || !button->isEnabled()) {
            ADD_FAILURE() << "the plan button is missing or disabled";
            return entries;
        }
        QPointer<QAction> chosen;
        QTimer reader;
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            reader.stop();
            emit popup->aboutToShow();
            for (QAction* action : popup->actions()) {
                const UINT id = Frame().GetCommandRegistry().FindCommandId(action);
                entries.emplace_back(id, action->isEnabled());
                if (id == choose) {
                    chosen = action;
                }
            }
            popup->close();
        });
        reader.start();
        const QPoint arrow = button->ArrowRect().center();
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, arrow);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, arrow);
        reader.stop();
        Pump();
        if (chosen) {
            chosen->trigger();
            Pump();
        }
        return entries;
    }
};

class QueryPlanModesPg : public QueryPlanModes {};
class QueryPlanModesMariaDb : public QueryPlanModes {};

TEST_F(QueryPlanModesPg, TheDropDownAndButtonSwitchExplainOnAndOff) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(Query().GetConnection().IsIdle());
    EXPECT_EQ(RunFirstCell(u"SELECT 42"), "42");

    const std::vector<std::pair<UINT, bool>> entries = DropDown(ID_ESTIMATED_QUERY_PLAN);
    const std::vector<std::pair<UINT, bool>> expected = {
        {ID_ESTIMATED_QUERY_PLAN, true}, {ID_ACTUAL_QUERY_PLAN, true}, {ID_GRAPHICAL_QUERY_PLAN, false}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(PlanFlags(), EXEC_TEXT_PLAN);
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_ESTIMATED_QUERY_PLAN).checked);
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_QUERY_PLAN).checked);
    // PostgreSQL's plan comes back as rows: an ordinary result, no plan
    // window.
    EXPECT_EQ(RunFirstCell(u"SELECT 42").rfind("Result", 0), 0u);
    EXPECT_EQ(Query().GetConnection().GetDialect()->ExecFlags & EXEC_PLAN_MODES, EXEC_TEXT_PLAN);

    // The button switches plans off and back on to the mode chosen.
    ClickPlanButton();
    EXPECT_EQ(PlanFlags(), 0u);
    EXPECT_EQ(RunFirstCell(u"SELECT 42"), "42");
    ClickPlanButton();
    EXPECT_EQ(PlanFlags(), EXEC_TEXT_PLAN);

    // The actual plan replaces the estimated one; choosing it again ends
    // plans, and the button then turns on the server's default.
    ASSERT_TRUE(RunCommand(ID_ACTUAL_QUERY_PLAN));
    EXPECT_EQ(PlanFlags(), EXEC_ACTUAL_PLAN);
    EXPECT_NE(RunFirstCell(u"SELECT 42").find("actual"), std::string::npos);
    ASSERT_TRUE(RunCommand(ID_ACTUAL_QUERY_PLAN));
    EXPECT_EQ(PlanFlags(), 0u);
    EXPECT_EQ(Query().GetPlan().GetPlanMode(), 0);
    ClickPlanButton();
    EXPECT_EQ(PlanFlags(), EXEC_TEXT_PLAN);
}

// The actual plan runs the statement: a SELECT that calls a function the
// server marks volatile (nextval, a user's function that deletes rows) runs
// only when the user, told so, agrees; one whose functions change nothing
// goes without a question.
TEST_F(QueryPlanModesPg, AnActualPlanAsksBeforeItRunsAVolatileFunction) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(
        RunScript(CString(u"DROP TABLE IF EXISTS tw_plan_rows; DROP SEQUENCE IF EXISTS tw_plan_seq;\n"
                          u"CREATE SEQUENCE tw_plan_seq;\n"
                          u"CREATE TABLE tw_plan_rows (id int);\n"
                          u"INSERT INTO tw_plan_rows VALUES (1), (2), (3);\n"
                          u"CREATE OR REPLACE FUNCTION tw_plan_purge() RETURNS bigint LANGUAGE sql AS\n"
                          u"$$WITH gone AS (DELETE FROM tw_plan_rows RETURNING 1) SELECT count(*) FROM gone$$;\n")));
    ASSERT_TRUE(RunCommand(ID_ACTUAL_QUERY_PLAN));
    ASSERT_EQ(PlanFlags(), EXEC_ACTUAL_PLAN);
    const struct {
        const char* name;
        const char16_t* statement;
        int answer;
        const char* asked_about; // null: no question
        bool planned;
    } kCases[] = {
        {"nextval_refused", u"SELECT nextval('tw_plan_seq')", IDNO, "nextval", false},
        {"users_function_refused", u"SELECT tw_plan_purge()", IDNO, "tw_plan_purge", false},
        {"users_function_agreed", u"SELECT tw_plan_purge()", IDYES, "tw_plan_purge", true},
        {"immutable_and_stable", u"SELECT abs(-1), now()", IDNO, nullptr, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_box_answer = c.answer;
        const std::size_t boxes = m_boxes.size();
        const std::string first = RunFirstCell(c.statement);
        EXPECT_EQ(first.find("actual") != std::string::npos, c.planned) << first;
        ASSERT_EQ(m_boxes.size(), boxes + (c.asked_about != nullptr ? 1 : 0));
        if (c.asked_about != nullptr) {
            EXPECT_NE(U8(m_boxes.back()).find(c.asked_about), std::string::npos) << U8(m_boxes.back());
        }
    }
    ASSERT_TRUE(RunCommand(ID_ACTUAL_QUERY_PLAN));
    ASSERT_EQ(PlanFlags(), 0u);
    EXPECT_EQ(RunFirstCell(u"SELECT (SELECT count(*) FROM tw_plan_rows) || ' rows, sequence ' || "
                           u"CASE WHEN is_called THEN 'used' ELSE 'unused' END FROM tw_plan_seq"),
              "0 rows, sequence unused");
    ASSERT_TRUE(
        RunScript(CString(u"DROP TABLE tw_plan_rows; DROP SEQUENCE tw_plan_seq; DROP FUNCTION tw_plan_purge();")));
}

TEST_F(QueryPlanModesMariaDb, EstimatedPlanRowsShowAsAnOrdinaryResult) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    ASSERT_TRUE(Query().GetConnection().IsIdle());
    // Only the estimated plan is the server's.
    const std::vector<std::pair<UINT, bool>> entries = DropDown(ID_ESTIMATED_QUERY_PLAN);
    const std::vector<std::pair<UINT, bool>> expected = {
        {ID_ESTIMATED_QUERY_PLAN, true}, {ID_ACTUAL_QUERY_PLAN, false}, {ID_GRAPHICAL_QUERY_PLAN, false}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(PlanFlags(), EXEC_TEXT_PLAN);
    EXPECT_EQ(RunFirstCell(u"SELECT 42"), "1") << "EXPLAIN's first column is the select's id";
    IGridData* data = Query().GetResults().GetGrid().GetDataSource();
    ASSERT_NE(data, nullptr);
    std::vector<std::string> titles;
    for (int column = 0; column < data->GetColumnCount(); ++column) {
        SCellFormat format;
        const char16_t* title = data->GetColumnTitle(column, format);
        titles.push_back(title != nullptr ? U8(title) : "");
    }
    EXPECT_NE(std::find(titles.begin(), titles.end(), "select_type"), titles.end());
    ClickPlanButton();
    EXPECT_EQ(PlanFlags(), 0u);
    EXPECT_EQ(RunFirstCell(u"SELECT 42"), "42");
}

} // namespace
