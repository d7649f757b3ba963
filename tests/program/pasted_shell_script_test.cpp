// A script pasted from the sqlite3 shell's documentation into the query
// window on the demo database, with the shell's "go" and "/" lines ending its
// statements (one inside a string, which ends nothing): F5 runs each
// statement as the shell would, and nothing else.

#include <QApplication>
#include <QClipboard>
#include <QString>

#include <string>

#include "grid/grid_wnd.h"
#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"
#include "windows/history_wnd.h"

namespace {

using PastedShellScript = CProgramTest;

// The editor hands its lines on with its own line ends.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

constexpr char kPastedScript[] = "CREATE TABLE pasted (id INTEGER, note TEXT)\n"
                                 "go\n"
                                 "INSERT INTO pasted VALUES (1, 'one')\n"
                                 "/\n"
                                 "INSERT INTO pasted VALUES (2, 'a\n"
                                 "go\n"
                                 "b')\n"
                                 "  GO  -- the shell takes this line for a \";\"\n"
                                 "SELECT id, note FROM pasted ORDER BY id\n"
                                 "go\n";

TEST_F(PastedShellScript, GoAndSlashLinesEndTheStatementsF5Runs) {
    Frame().GetHistoryWnd().Clear();
    QApplication::clipboard()->setText(QString::fromUtf8(kPastedScript));
    FocusScript();
    PressKey(Qt::Key_A, Qt::ControlModifier);
    PressKey(Qt::Key_V, Qt::ControlModifier);
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());

    const std::string status = U8(Query().GetStatusText().View());
    EXPECT_EQ(status.rfind(" Query completed", 0), 0u) << status;
    EXPECT_EQ(status.find("with errors"), std::string::npos) << status;
    // The history lists what was sent, newest first.
    const char* const sent[] = {
        "SELECT id, note FROM pasted ORDER BY id",
        "INSERT INTO pasted VALUES (2, 'a\ngo\nb')",
        "INSERT INTO pasted VALUES (1, 'one')",
        "CREATE TABLE pasted (id INTEGER, note TEXT)",
    };
    CHistoryWnd& history = Frame().GetHistoryWnd();
    ASSERT_EQ(history.GetItemCount(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(WithoutCarriageReturns(U8(history.GetItem(row).sql)), sent[row]);
    }
    ASSERT_EQ(ShownRows(), 2);
    EXPECT_EQ(WithoutCarriageReturns(U8(Query().GetResults().GetGrid().GetCellText(1, 1))), "a\ngo\nb");
}

} // namespace
