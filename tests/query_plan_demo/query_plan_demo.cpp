// Shows the query plan view with a SQL Server plan: the statement, a nested
// loop at the whole cost, a scan at 30% (light red title) and a seek below a
// hundredth; the scan's details are open. With --grab <file.png> it shows
// the window, saves a picture of it and exits.

#include <QApplication>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "platform/core/text_convert.h"
#include "tests/support/demo_grab.h"
#include "windows/query_plan_view.h"

namespace {

constexpr int kMaxWidth = 1380;
constexpr int kMaxHeight = 880;
constexpr int kFrameRoom = 20;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the window and exit."));

    std::ifstream file(std::string(TW_PLAN_FIXTURES) + "/sqlserver_plan.xml", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    SDBDataSet plan;
    plan.AddColumn(DSV_TEXT, u"plan");
    plan.SetText(plan.AddRow(), 0, Utf8ToUtf16(bytes.str()).c_str());

    CQueryPlanView view;
    view.setWindowTitle("Query Plan");
    if (!view.ShowPlan(DBMS_SQL_SERVER, plan)) {
        std::fputs("the plan fixture did not build\n", stderr);
        return 1;
    }
    KTreeLayout& layout = view.GetTree().Layout();
    for (int index = 0; index < layout.GetNodeCount(); ++index) {
        if (layout.GetNodeData(index)->title_color == kPlanCostHigh && index > 1) {
            layout.ToggleDetails(layout.GetNode(index));
        }
    }
    view.GetTree().Relayout(/*measure_all=*/true);
    const RECT& canvas = layout.GetCanvas();
    view.resize(std::min<int>(canvas.right + kFrameRoom, kMaxWidth),
                std::min<int>(canvas.bottom + kFrameRoom, kMaxHeight));
    view.show();
    if (grab_file) {
        return demo_grab::SaveWhenShown(*grab_file, 300, [&view] { return view.grab().toImage(); });
    }
    return QApplication::exec();
}
