// The compare window in the running program: Visual Diff from its command,
// the files, data and objects panes with their connections made through the
// login dialog, the colours of the marks as the grids paint them, stepping
// between differences, the two grids following each other, and Quick Diff
// from the query window's keys.

#include "tests/support/program_fixture.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dialects/sql_scriptor.h"
#include "foundation/lang_text.h"
#include "framework/combo_column_box.h"
#include "framework/flat_controls.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/search_source.h"
#include "grid/export/xlsx_reader.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/server_wait.h"
#include "resources/resource_ids.h"
#include "shell/data_compare_frame.h"
#include "shell/doc_templates.h"
#include "shell/find_text_dlg.h"
#include "shell/login_dialog.h"
#include "tests/program/cell_ink.h"
#include "tests/program/command_rows.h"
#include "tests/program/frozen_server.h"
#include "tests/program/login_drive.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"

namespace {

class CompareWindowProgram : public CProgramTest {
protected:
    CDataCompareFrame* CompareFrame() {
        return dynamic_cast<CDataCompareFrame*>(Frame().GetMdiArea().activeSubWindow());
    }
    CCompareDataView& View() {
        CDataCompareFrame* frame = CompareFrame();
        assert(frame != nullptr && "no compare window is active");
        return frame->GetView();
    }
    CDataCompareFrame* OpenVisualDiff() {
        EXPECT_TRUE(RunCommand(ID_VISUAL_DIFF));
        return CompareFrame();
    }
    // File > Data Compare as the keyboard reaches it: Alt+F, then its letter.
    void OpenVisualDiffByKeys() {
        QTest::keyPress(Window(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(Window(), Qt::Key_F, Qt::AltModifier);
        QTest::keyRelease(Window(), Qt::Key_Alt, Qt::NoModifier);
        Pump();
        auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(file, nullptr) << "Alt+F opens the File menu";
        QTest::keyClick(file->windowHandle(), Qt::Key_D);
        Pump();
    }
    // A text dropped on the main toolbar's Quick Diff button, as from
    // another program.
    void DropOnQuickDiff(const char* text) {
        KNewToolButton* button = Frame().GetToolBar()->FindButton(ID_QUICK_DIFF);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QMimeData data;
        data.setText(QString::fromUtf8(text));
        const QPoint at = button->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &drop);
        Pump();
    }
    // Waits for the run that Run Diff or Quick Diff started (reading,
    // querying and comparing off the window thread) to end.
    void WaitForCompare() {
        // A bound for a hung comparison only; a loaded machine takes its time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (CompareFrame() != nullptr && View().IsBusy() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_TRUE(CompareFrame() == nullptr || !View().IsBusy()) << "the comparison did not end";
        Pump();
    }
    // Stop, as the user clicks it: both sides' queries end, nothing is shown
    // and nothing is said.
    void StopAndExpectBothSidesEnded(CDataCompareDlg& pane) {
        QTest::mouseClick(View().GetStopButton(), Qt::LeftButton);
        WaitForCompare();
        EXPECT_TRUE(pane.GetConnection(0).IsIdle());
        EXPECT_TRUE(pane.GetConnection(1).IsIdle());
        EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.empty() ? CString() : m_boxes[0]);
    }
    // The marks of the left grid's rows, as "1 2 5".
    std::string Marks() {
        std::string marks;
        const CDataDiffResult& result = View().GetResult(0);
        for (int row = 0; row < result.GetMarks().GetCount(); ++row) {
            marks += (row ? " " : "") + std::to_string(result.GetMark(row));
        }
        return marks;
    }
    // Types into a control as the user does: focus, then keys on the window.
    void TypeInto(QWidget* control, const std::string& text) {
        control->setFocus(Qt::MouseFocusReason);
        Pump();
        TypeText(text.c_str());
    }
    // The demo's SQLite registration is the dialog's last server: OK alone.
    static void LoginToDemo() {
        WhenLoginShown([](CLogin&) {});
    }
    static void LoginToPg(const SServerEnv& pg) {
        LoginToServer(DBMS_POSTGRESQL, pg);
    }
    static void LoginToServer(DBMS_TYPE dbms_type, const SServerEnv& env) {
        WhenLoginShown([dbms_type, env](CLogin& login) {
            auto* types = dynamic_cast<CComboColumnBox*>(login.Control(IDC_LOGIN_DBMS_TYPE));
            ASSERT_NE(types, nullptr);
            for (int index = 0; index < types->count(); ++index) {
                if (types->GetItemData(index) == dbms_type) {
                    types->setCurrentIndex(index);
                    emit types->activated(index);
                }
            }
            dynamic_cast<QComboBox*>(login.Control(IDC_LOGIN_SERVER))
                ->setEditText(QString::fromStdString(env.host + ":" + std::to_string(env.port)));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_DATABASE))->setText(QString::fromStdString(env.database));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_USER))->setText(QString::fromStdString(env.user));
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_PASSWORD))->setText(QString::fromStdString(env.password));
        });
    }
    // The main window active again after a modal dialog, `child` its active
    // child (as the user's next click makes them).
    void ActivateChild(QMdiSubWindow* child) {
        Frame().activateWindow();
        QApplication::setActiveWindow(&Frame());
        Frame().GetMdiArea().setActiveSubWindow(child);
        Pump();
    }
    // Clicks a pane's Connect button; the login dialog is answered by the
    // helper set up before.
    void ClickConnect(QPushButton* button) {
        QMdiSubWindow* compare = CompareFrame();
        QTest::mouseClick(button, Qt::LeftButton);
        Pump();
        ActivateChild(compare);
    }
    // The data pane with both sides connected to the demo database.
    CDataCompareDlg& DataPaneOnDemo() {
        EXPECT_NE(OpenVisualDiff(), nullptr);
        EXPECT_TRUE(RunCommand(ID_COMPARE_DATA));
        CDataCompareDlg& pane = View().GetDataPane();
        for (int side = 0; side < 2; ++side) {
            LoginToDemo();
            ClickConnect(pane.GetConnectButton(side));
            EXPECT_TRUE(pane.GetConnection(side).IsIdle()) << "side " << side;
            EXPECT_TRUE(pane.GetQueryEdit(side)->isEnabled()) << "side " << side;
        }
        return pane;
    }
    void RunQueries(const std::string& left, const std::string& right) {
        CDataCompareDlg& pane = View().GetDataPane();
        pane.GetQueryEdit(0)->setPlainText(QString::fromStdString(left));
        pane.GetQueryEdit(1)->setPlainText(QString::fromStdString(right));
        ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
        WaitForCompare();
    }
    // The visible columns of a grid row painted wholly or mostly in `color`,
    // as "0 3": what the user sees on the screen.
    std::string ColumnsPainted(CGridWnd& grid, int row, QColor color) {
        const QImage image = grid.viewport()->grab().toImage();
        std::string columns;
        for (int column = 0; column < grid.GetVisibleColumnCount(); ++column) {
            const RECT rect = grid.GetCellRect(row, column);
            int hits = 0;
            int total = 0;
            for (int y = rect.top + 1; y < rect.bottom - 1; ++y) {
                for (int x = rect.left + 1; x < rect.right - 1; ++x) {
                    ++total;
                    hits += image.pixelColor(x, y).rgb() == color.rgb() ? 1 : 0;
                }
            }
            if (total > 0 && hits * 2 > total) {
                columns += (columns.empty() ? "" : " ") + std::to_string(column);
            }
        }
        return columns;
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder.Native(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Light yellow: the mark's COLORREF 0x99FFFF holds blue in its high byte.
const QColor kYellow(0xFF, 0xFF, 0x99);

TEST_F(CompareWindowProgram, VisualDiffOpensWithTheObjectsPaneAndEscapeClosesIt) {
    CDataCompareFrame* frame = OpenVisualDiff();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Visual Diff");
    EXPECT_EQ(View().GetMode(), CCompareDataView::EMode::Objects);
    EXPECT_TRUE(View().GetSchemaPane().isVisible());
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_COMPARE_OBJECTS).checked);
    for (UINT id : {UINT(ID_COMPARE_OBJECTS), UINT(ID_COMPARE_DATA), UINT(ID_COMPARE_FILES)}) {
        EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(id).enabled) << id;
    }
    View().GetGrid(0).setFocus(Qt::MouseFocusReason);
    PressKey(Qt::Key_Escape);
    Pump(50);
    EXPECT_EQ(CompareFrame(), nullptr);
}

// The window's commands answer from the moment it opens, wherever the
// keyboard focus is: in the main toolbar's Quick Find box, or in another
// program's window. Only the focus used to lead the main window's commands
// to it, so they stayed off until a click inside it.
TEST_F(CompareWindowProgram, ItsCommandsAnswerWhereverTheFocusIs) {
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    // The current window's toolbar buttons, brought up to date as the idle
    // update brings them.
    const auto expect_enabled = [this, &registry](std::initializer_list<UINT> ids) {
        auto* frame = dynamic_cast<CDataCompareFrame*>(Frame().GetMdiArea().currentSubWindow());
        ASSERT_NE(frame, nullptr) << "the compare window is the current one";
        registry.UpdateActions();
        for (const UINT id : ids) {
            const KNewToolButton* button = frame->GetToolBar().FindButton(id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_TRUE(button->isEnabled()) << id;
        }
    };
    const auto click_quick_find = [this] {
        CComboBoxFlat* box = Frame().GetQuickFindBox();
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, box->mapTo(&Frame(), box->rect().center()));
        Pump();
        ASSERT_TRUE(box->isAncestorOf(QApplication::focusWidget()) || box->hasFocus());
    };
    const std::initializer_list<UINT> kVisualDiff = {ID_COMPARE_OBJECTS, ID_COMPARE_DATA, ID_COMPARE_FILES, ID_RUN_DIFF,
                                                     ID_SHOW_CHANGES_ONLY};

    click_quick_find();
    OpenVisualDiffByKeys();
    ASSERT_NE(CompareFrame(), nullptr);
    expect_enabled(kVisualDiff);
    click_quick_find();
    expect_enabled(kVisualDiff);
    CompareFrame()->close();
    Pump();

    // Quick Diff of two dropped texts, then another program's window the
    // active one.
    DropOnQuickDiff("a\nb\nc");
    DropOnQuickDiff("a\nc");
    ASSERT_NE(CompareFrame(), nullptr);
    WaitForCompare();
    QWidget other_program;
    other_program.resize(200, 100);
    other_program.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other_program));
    other_program.activateWindow();
    QApplication::setActiveWindow(&other_program);
    Pump();
    ASSERT_NE(QApplication::activeWindow(), &Frame());
    expect_enabled({ID_NEXT_DIFF, ID_PREV_DIFF, ID_EXPORT_TO_EXCEL, ID_SHOW_CHANGES_ONLY});
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CompareWindowProgram, FilesOfTheSameTextInOtherLineEndsAndEncodingsCompareEqual) {
    const std::string text = "SELECT 1;\nSELECT 'zwei';\n";
    std::string crlf = "SELECT 1;\r\nSELECT 'zwei';\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char ch : text) {
        utf16 += ch;
        utf16 += '\0';
    }
    const struct {
        const char* name;
        std::string left;
        std::string right;
        const char* marks;
        const char* first_left_line; // as the left grid shows it
    } kCases[] = {
        {"crlf_lf", crlf, text, "1 1", "SELECT 1;"},
        {"utf16_utf8", utf16, "\xEF\xBB\xBF" + text, "1 1", "SELECT 1;"},
        {"changed", text, "SELECT 1;\nSELECT 'drei';\n", "1 2", "SELECT 1;"},
        // A NUL hides nothing after it, neither from the comparison nor from
        // the grid, which shows it as the symbol for NUL.
        {"nul_inside_line", std::string("a\0b\nsame\n", 9), std::string("a\0c\nsame\n", 9), "2 1",
         "a\xE2\x90\x80"
         "b"},
    };
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    ASSERT_TRUE(View().GetFilesPane().isVisible());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CCompareFilesDlg& pane = View().GetFilesPane();
        pane.GetFileEdit(0)->clear();
        pane.GetFileEdit(1)->clear();
        TypeInto(pane.GetFileEdit(0), WriteFile(std::string(c.name) + "_l.sql", c.left));
        TypeInto(pane.GetFileEdit(1), WriteFile(std::string(c.name) + "_r.sql", c.right));
        ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
        WaitForCompare();
        EXPECT_EQ(Marks(), c.marks);
        SCellFormat format;
        EXPECT_EQ(U8(View().GetResult(0).GetCellText(0, 0, format)), c.first_left_line);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// Two files of 100,000 lines of a few repeated lines drawn apart: the
// comparison runs while the window answers, Stop ends it with both grids
// empty, closing the window ends it too, and left alone it shows every line.
TEST_F(CompareWindowProgram, ALongCompareLeavesTheWindowAnsweringAndStopEndsIt) {
    std::mt19937 random(44);
    const char* const kLines[] = {"{", "END;", "", "}"};
    std::string sides[2];
    for (std::string& side : sides) {
        for (int line = 0; line < 100000; ++line) {
            side += std::string(kLines[random() % 4]) + "\n";
        }
    }
    // Each comparison started while the hook is set waits until it is asked
    // to stop, so that Stop cannot come after its end.
    struct SHookReset {
        ~SHookReset() {
            CCompareDataView::SetCompareStartHookForTesting(nullptr);
        }
    } reset_hook;
    CCompareDataView::SetCompareStartHookForTesting([](const SDiffControl& control) {
        while (!control.stop.load()) {
            std::this_thread::yield();
        }
    });
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    CCompareFilesDlg& pane = View().GetFilesPane();
    TypeInto(pane.GetFileEdit(0), WriteFile("long_l.sql", sides[0]));
    TypeInto(pane.GetFileEdit(1), WriteFile("long_r.sql", sides[1]));
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    ASSERT_TRUE(View().IsComparing());
    EXPECT_TRUE(View().GetStopButton()->isVisible());
    EXPECT_FALSE(registry.QueryState(ID_RUN_DIFF).enabled);
    // The window answers: a queued call runs and a command switches panes.
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    Pump();
    EXPECT_TRUE(answered);
    ASSERT_TRUE(RunCommand(ID_COMPARE_DATA));
    EXPECT_TRUE(View().GetDataPane().isVisible());
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    EXPECT_TRUE(View().IsComparing());

    QTest::mouseClick(View().GetStopButton(), Qt::LeftButton);
    WaitForCompare();
    EXPECT_FALSE(View().IsComparing());
    EXPECT_FALSE(View().GetStopButton()->isVisible());
    EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
    EXPECT_EQ(View().GetGrid(1).GetRowCount(), 0);
    EXPECT_TRUE(registry.QueryState(ID_RUN_DIFF).enabled);

    // Closed during a comparison: the window goes, and its thread with it.
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    ASSERT_TRUE(View().IsComparing());
    const QPointer<CDataCompareFrame> closing = CompareFrame();
    closing->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Pump();
    EXPECT_TRUE(closing.isNull());

    CCompareDataView::SetCompareStartHookForTesting(nullptr);
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    TypeInto(View().GetFilesPane().GetFileEdit(0), m_folder.Native("long_l.sql"));
    TypeInto(View().GetFilesPane().GetFileEdit(1), m_folder.Native("long_r.sql"));
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    WaitForCompare();
    int left_lines = 0;
    int right_lines = 0;
    const CDataDiffResult& left = View().GetResult(0);
    const CDataDiffResult& right = View().GetResult(1);
    ASSERT_EQ(left.GetMarks().GetCount(), right.GetMarks().GetCount());
    for (int row = 0; row < left.GetMarks().GetCount(); ++row) {
        left_lines += left.GetMark(row) != kDiffGap ? 1 : 0;
        right_lines += right.GetMark(row) != kDiffGap ? 1 : 0;
    }
    EXPECT_EQ(left_lines, 100000);
    EXPECT_EQ(right_lines, 100000);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CompareWindowProgram, ABlankFileNameIsRefusedAndRunDiffStaysOff) {
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    CCompareFilesDlg& pane = View().GetFilesPane();
    TypeInto(pane.GetFileEdit(0), WriteFile("only.sql", "a\n"));
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_RUN_DIFF).enabled);
    // Blanks only: the command is on, the run says why it cannot start.
    TypeInto(pane.GetFileEdit(1), "   ");
    CString left;
    CString right;
    EXPECT_FALSE(pane.TakeFileNames(left, right));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(U8(m_boxes[0]), "File name can not be blank");
}

// A file that cannot be read: the message names it and says why, and both
// grids stay empty.
TEST_F(CompareWindowProgram, AFileThatCannotBeReadIsNamedWithTheReason) {
    struct SCase {
        const char* name;
        std::string path;
        const char* reason;
    };
    std::filesystem::create_directory(m_folder.Native("a folder.sql"));
    const SCase kCases[] = {
        {"missing", m_folder.Native("no such file.sql"), "No such file or directory"},
        {"folder", m_folder.Native("a folder.sql"), "Is a directory"},
    };
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    CCompareFilesDlg& pane = View().GetFilesPane();
    TypeInto(pane.GetFileEdit(1), WriteFile("right.sql", "a\n"));
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        pane.GetFileEdit(0)->setText(QString::fromStdString(c.path));
        ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
        WaitForCompare();
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(U8(m_boxes[0]).find(c.path), std::string::npos) << U8(m_boxes[0]);
        EXPECT_NE(U8(m_boxes[0]).find(c.reason), std::string::npos) << U8(m_boxes[0]);
        EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
        EXPECT_EQ(View().GetGrid(1).GetRowCount(), 0);
    }
}

// The files are read off the window thread: a file slow to come (a pipe
// whose writer holds back) leaves the window answering with Stop shown, and
// Stop ends the read once it goes on, showing and saying nothing.
TEST_F(CompareWindowProgram, FilesAreReadWhileTheWindowAnswersAndStopEndsTheRead) {
    const std::string pipe = m_folder.Native("slow.sql");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Stop closes the pipe's reading end, and the writer may still be
    // writing: that write must fail, not end the test binary.
    const auto previous_sigpipe = std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> go{false};
    std::atomic<bool> held_back_to_the_end{false};
    std::thread writer([&] {
        std::ofstream out(pipe, std::ios::binary); // waits for the reader
        out << "first\n" << std::flush;
        // A bound for a read that holds the window thread, where the test
        // cannot say go.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!go.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held_back_to_the_end = !go.load();
        // Past the reader's next look at Stop, within what a pipe holds.
        for (int line = 0; line < 5000; ++line) {
            out << "line\n";
        }
    });
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    CCompareFilesDlg& pane = View().GetFilesPane();
    pane.GetFileEdit(0)->setText(QString::fromStdString(pipe));
    pane.GetFileEdit(1)->setText(QString::fromStdString(WriteFile("right.sql", "first\n")));
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    EXPECT_TRUE(View().IsBusy());
    EXPECT_TRUE(View().GetStopButton()->isVisible());
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    Pump();
    EXPECT_TRUE(answered);
    QTest::mouseClick(View().GetStopButton(), Qt::LeftButton);
    go = true;
    writer.join();
    WaitForCompare();
    std::signal(SIGPIPE, previous_sigpipe);
    EXPECT_FALSE(held_back_to_the_end) << "the window thread read the file";
    EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_RUN_DIFF).enabled);
}

TEST_F(CompareWindowProgram, AChangedColumnIsYellowOnBothSidesOnlyThere) {
    DataPaneOnDemo();
    std::string left = "SELECT 'k' AS c0";
    std::string right = left;
    for (int column = 1; column < 10; ++column) {
        const std::string name = " AS c" + std::to_string(column);
        left += ", 'v" + std::to_string(column) + "'" + name;
        right += ", '" + std::string(column == 6 ? "other" : "v" + std::to_string(column)) + "'" + name;
    }
    const std::string same = " UNION ALL SELECT 'z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'";
    RunQueries(same.substr(11) + " UNION ALL " + left, same.substr(11) + " UNION ALL " + right);
    ASSERT_EQ(Marks(), "1 2");
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        EXPECT_EQ(ColumnsPainted(View().GetGrid(side), 1, kYellow), "6");
        EXPECT_EQ(ColumnsPainted(View().GetGrid(side), 0, kYellow), "");
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CompareWindowProgram, NumbersShowWholeInTheColumnsTheGridsFitThemTo) {
    DataPaneOnDemo();
    RunQueries("SELECT 1007 AS n UNION ALL SELECT 20481", "SELECT 1007 AS n UNION ALL SELECT 20482");
    // The current row's outline is not text.
    const QColor outline(GetRValue(kCompareCurrentRowFrame), GetGValue(kCompareCurrentRowFrame),
                         GetBValue(kCompareCurrentRowFrame));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        CGridWnd& grid = View().GetGrid(side);
        const int fitted = grid.GetColumnWidth(0);
        int shown[2] = {};
        for (int row = 0; row < 2; ++row) {
            shown[row] = CellInkSpan(grid, row, 0, /*inset=*/2, outline);
        }
        // The same numbers in a column with room to spare.
        grid.SetColumnWidth(0, fitted + 200);
        Pump();
        for (int row = 0; row < 2; ++row) {
            EXPECT_EQ(shown[row], CellInkSpan(grid, row, 0, /*inset=*/2, outline))
                << "row " << row << " is cut in its column of " << fitted;
        }
    }
}

// NULL shows as the result grids show it, so a NULL against an empty text
// is a difference the user can see.
TEST_F(CompareWindowProgram, NullShowsAsInTheResultGridAndNotAsAnEmptyText) {
    DataPaneOnDemo();
    RunQueries("SELECT 1 AS id, NULL AS v UNION ALL SELECT 2, 'x'", "SELECT 1 AS id, '' AS v UNION ALL SELECT 2, 'x'");
    ASSERT_EQ(Marks(), "2 1");
    SCellFormat null_mark;
    const std::string null_text = U8(NullCellText(null_mark));
    struct SCase {
        const char* name;
        int side;
        const char* text;
        bool inked;
    };
    const SCase kCases[] = {{"null", 0, null_text.c_str(), true}, {"empty", 1, "", false}};
    const QColor outline(GetRValue(kCompareCurrentRowFrame), GetGValue(kCompareCurrentRowFrame),
                         GetBValue(kCompareCurrentRowFrame));
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SCellFormat format;
        EXPECT_EQ(U8(View().GetResult(c.side).GetCellText(0, 1, format)), c.text);
        if (c.inked) {
            EXPECT_EQ(format.text_color, null_mark.text_color);
        }
        CGridWnd& grid = View().GetGrid(c.side);
        grid.SetCurrentCell(1, 0, /*ensure_visible=*/true);
        Pump();
        EXPECT_EQ(CellInkSpan(grid, 0, 1, /*inset=*/2, outline) > 0, c.inked);
    }
}

TEST_F(CompareWindowProgram, RowsComparedWithOtherShapesOrMovedTextAreChanged) {
    DataPaneOnDemo();
    const struct {
        const char* name;
        const char* left;
        const char* right;
        const char* marks;
        const char* right_yellow; // columns of row 1 painted yellow on the right
    } kCases[] = {
        {"one against three", "SELECT 'a' AS x UNION ALL SELECT 'b'",
         "SELECT 'a' AS x, 1 AS y, 2 AS z UNION ALL SELECT 'q', 1, 2", "2 2", "0 1 2"},
        {"text moved between columns", "SELECT 'same' AS x, 'row' AS y UNION ALL SELECT 'ab', 'c'",
         "SELECT 'same' AS x, 'row' AS y UNION ALL SELECT 'a', 'bc'", "1 2", "0 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RunQueries(c.left, c.right);
        EXPECT_EQ(Marks(), c.marks);
        EXPECT_EQ(ColumnsPainted(View().GetGrid(1), 1, kYellow), c.right_yellow);
    }
}

TEST_F(CompareWindowProgram, ChangesOnlyHidesEqualRowsAndNextPreviousStepWithContext) {
    DataPaneOnDemo();
    // 60 rows; rows 10 and 40 differ.
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 59) ";
    RunQueries(rows + "SELECT i, 'same' AS t FROM n",
               rows + "SELECT i, CASE WHEN i IN (10, 40) THEN 'new' ELSE 'same' END AS t FROM n");
    CGridWnd& left = View().GetGrid(0);
    CGridWnd& right = View().GetGrid(1);
    ASSERT_EQ(left.GetRowCount(), 60);
    const bool was_on = View().IsChangesOnly();
    if (!was_on) {
        ASSERT_TRUE(RunCommand(ID_SHOW_CHANGES_ONLY));
    }
    EXPECT_EQ(left.GetRowHeight(0), 0);
    EXPECT_GT(left.GetRowHeight(10), 0);
    EXPECT_EQ(left.GetRowCount(), 60) << "hidden rows are still rows";
    ASSERT_TRUE(RunCommand(ID_SHOW_CHANGES_ONLY));
    EXPECT_GT(left.GetRowHeight(0), 0);

    const struct {
        UINT command;
        int row;
    } kSteps[] = {
        {ID_NEXT_DIFF, 10}, {ID_NEXT_DIFF, 40}, {ID_NEXT_DIFF, 40}, {ID_PREV_DIFF, 10}, {ID_PREV_DIFF, 10},
    };
    for (const auto& step : kSteps) {
        SCOPED_TRACE(std::to_string(step.command) + " to " + std::to_string(step.row));
        ASSERT_TRUE(RunCommand(step.command));
        EXPECT_EQ(left.GetCurrent().row, step.row);
        EXPECT_EQ(right.GetCurrent().row, step.row);
        EXPECT_LE(left.GetTopRow(), step.row);
        EXPECT_EQ(right.GetTopRow(), left.GetTopRow());
    }
}

TEST_F(CompareWindowProgram, ScrollingAndTheCurrentCellFollowOnTheOtherSide) {
    DataPaneOnDemo();
    const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) ";
    RunQueries(rows + "SELECT i, 'a' AS t, 'b' AS u FROM n", rows + "SELECT i, 'a' AS t FROM n");
    CGridWnd& left = View().GetGrid(0);
    CGridWnd& right = View().GetGrid(1);
    left.setFocus(Qt::MouseFocusReason);
    Pump();
    PressKey(Qt::Key_PageDown);
    PressKey(Qt::Key_PageDown);
    EXPECT_GT(left.GetTopRow(), 0);
    EXPECT_EQ(right.GetTopRow(), left.GetTopRow());
    PressKey(Qt::Key_Down);
    PressKey(Qt::Key_Right);
    PressKey(Qt::Key_Right);
    EXPECT_EQ(right.GetCurrent().row, left.GetCurrent().row);
    EXPECT_EQ(left.GetCurrent().column, 2);
    EXPECT_EQ(right.GetCurrent().column, 1) << "clamped to the right side's last column";
}

// Find and Find Next in either grid, and the window as the find dialog's
// source: both grids, left first.
TEST_F(CompareWindowProgram, FindKeysSearchTheGridWithTheFocus) {
    DataPaneOnDemo();
    RunQueries("SELECT 'ab' AS c1, 'zz' AS c2 UNION ALL SELECT 'zz', 'xab'",
               "SELECT 'ab' AS c1, 'q' AS c2 UNION ALL SELECT 'r', 'xab'");
    CGridWnd& left = View().GetGrid(0);
    CGridWnd& right = View().GetGrid(1);
    ISearchSource* source = Frame().GetActiveSearchSource();
    ASSERT_EQ(source, static_cast<ISearchSource*>(CompareFrame()));
    EXPECT_EQ(source->GetNextSearchable(nullptr), static_cast<ISearchable*>(&left));
    EXPECT_EQ(source->GetNextSearchable(&left), static_cast<ISearchable*>(&right));
    EXPECT_EQ(source->GetNextSearchable(&right), nullptr);

    QMdiSubWindow* compare = CompareFrame();
    right.setFocus(Qt::MouseFocusReason);
    right.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Pump();
    PressKey(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Frame().GetFindDialog().isVisible());
    EXPECT_EQ(Frame().GetFindDialog().GetFindCombo().currentText(), QStringLiteral("ab"));
    Frame().CloseFindDialogs();
    ActivateChild(compare);
    right.setFocus(Qt::MouseFocusReason);
    right.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Pump();
    m_boxes.clear();
    PressKey(Qt::Key_F3);
    EXPECT_EQ(right.GetCurrent(), (SGridCell{1, 1}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CompareWindowProgram, AFailingQueryShowsTheErrorAndLeavesBothGridsEmpty) {
    DataPaneOnDemo();
    RunQueries("SELECT 1 AS x", "SELECT 1 AS x");
    ASSERT_EQ(View().GetGrid(0).GetRowCount(), 1);
    RunQueries("SELECT 1 AS x", "SELECT * FROM no_such_table_here");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find("no_such_table_here"), std::string::npos) << U8(m_boxes[0]);
    EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
    EXPECT_EQ(View().GetGrid(1).GetRowCount(), 0);
}

// The two queries run on their sides' connections, both at once: the window
// answers meanwhile, Stop cancels them, and nothing is shown or said.
TEST_F(CompareWindowProgram, QueriesRunWhileTheWindowAnswersAndStopCancelsBoth) {
    CDataCompareDlg& pane = DataPaneOnDemo();
    // Counting to two thousand million takes SQLite minutes.
    const QString kLong = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000) SELECT count(*) FROM n");
    pane.GetQueryEdit(0)->setPlainText(kLong);
    pane.GetQueryEdit(1)->setPlainText(kLong);
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    EXPECT_TRUE(View().IsBusy());
    EXPECT_TRUE(pane.GetConnection(0).IsBusy());
    EXPECT_TRUE(pane.GetConnection(1).IsBusy());
    EXPECT_TRUE(View().GetStopButton()->isVisible());
    EXPECT_FALSE(Frame().GetCommandRegistry().QueryState(ID_RUN_DIFF).enabled);
    bool answered = false;
    QTimer::singleShot(0, [&answered] { answered = true; });
    Pump();
    EXPECT_TRUE(answered);
    // Connect would end a side's query under the run: refused, once.
    QTest::mouseClick(pane.GetConnectButton(0), Qt::LeftButton);
    ASSERT_EQ(m_boxes.size(), 1u);
    m_boxes.clear();
    StopAndExpectBothSidesEnded(pane);
    // The connections serve the next run.
    RunQueries("SELECT 1 AS x", "SELECT 2 AS x");
    EXPECT_EQ(View().GetGrid(0).GetRowCount(), 1);
}

// Rows come a block at a time and are hashed as they come: results of many
// blocks compare as one, in their order, with the changes where they are,
// the last block a short one.
TEST_F(CompareWindowProgram, RowsOfManyBlocksCompareAsOneInTheirOrder) {
    DataPaneOnDemo();
    const int rows = 2 * kFetchBlockRows + 2345;
    const std::string numbers =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows - 1) + ") ";
    const int changed = kFetchBlockRows + 7;
    const int deleted = 2 * kFetchBlockRows + 1;
    RunQueries(numbers + "SELECT i, 'row ' || i AS t FROM n ORDER BY i",
               numbers + "SELECT i, CASE WHEN i = " + std::to_string(changed) +
                   " THEN 'new' ELSE 'row ' || i END AS t FROM n WHERE i <> " + std::to_string(deleted) +
                   " ORDER BY i");
    EXPECT_TRUE(m_boxes.empty());
    const CDataDiffResult& left = View().GetResult(0);
    ASSERT_EQ(left.GetRowCount(), rows);
    std::vector<std::string> edits;
    for (int row = 0; row < rows; ++row) {
        if (left.GetMark(row) != kDiffSame) {
            edits.push_back(std::to_string(row) + ":" + std::to_string(left.GetMark(row)));
        }
        // Each side's rows in their order: the element shown on row r is r.
        if (left.GetMarks()[row].element != row) {
            ADD_FAILURE() << "row " << row << " shows element " << left.GetMarks()[row].element;
            break;
        }
    }
    EXPECT_EQ(edits, (std::vector<std::string>{std::to_string(changed) + ":" + std::to_string(kDiffChanged),
                                               std::to_string(deleted) + ":" + std::to_string(kDiffDeleted)}));
}

// A side's row limit keeps its first rows, ending inside a block; the side
// stops fetching there, and its connection serves the next run.
TEST_F(CompareWindowProgram, ARowLimitKeepsTheFirstRowsOfItsSide) {
    CDataCompareDlg& pane = DataPaneOnDemo();
    CSQLScriptor* dialect = pane.GetConnection(0).GetDialect();
    ASSERT_NE(dialect, nullptr);
    const int limit = kFetchBlockRows + 15;
    dialect->RowLimit = limit;
    const auto numbers = [](int count) {
        return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count - 1) +
               ") SELECT i FROM n";
    };
    // The left side's rows go on far beyond the limit.
    RunQueries(numbers(50000000), numbers(limit + 5));
    EXPECT_TRUE(m_boxes.empty());
    const CDataDiffResult& left = View().GetResult(0);
    ASSERT_EQ(left.GetRowCount(), limit + 5);
    EXPECT_EQ(left.GetMark(limit - 1), kDiffSame);
    EXPECT_EQ(left.GetMark(limit), kDiffGap);
    EXPECT_EQ(View().GetResult(1).GetMark(limit), kDiffInserted);
    EXPECT_TRUE(pane.GetConnection(0).IsIdle());
    dialect->RowLimit = 0;
    RunQueries("SELECT 1 AS x", "SELECT 1 AS x");
    EXPECT_EQ(Marks(), "1");
}

// Stop as the run starts and while the blocks stream in: both sides end
// (no side goes on fetching on its own), nothing is shown or said, and the
// connections serve the next run.
TEST_F(CompareWindowProgram, StopWhileBlocksStreamInEndsBothSides) {
    CDataCompareDlg& pane = DataPaneOnDemo();
    const QString kMany =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000000) "
                       "SELECT i, 'row' FROM n");
    for (const int wait_ms : {0, 300}) {
        SCOPED_TRACE(wait_ms);
        pane.GetQueryEdit(0)->setPlainText(kMany);
        pane.GetQueryEdit(1)->setPlainText(kMany);
        ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (std::chrono::steady_clock::now() < until) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        StopAndExpectBothSidesEnded(pane);
        RunQueries("SELECT 1 AS x UNION ALL SELECT 2", "SELECT 1 AS x UNION ALL SELECT 3");
        EXPECT_EQ(Marks(), "1 2");
    }
}

TEST_F(CompareWindowProgram, ExportToExcelPutsBothSidesIntoOneSheetTheRightUnderTheLeft) {
    DataPaneOnDemo();
    RunQueries("SELECT 'kept' AS word UNION ALL SELECT 'left only'", "SELECT 'kept' AS word UNION ALL SELECT 'right'");
    const std::string path = m_folder.Native("both.xlsx");
    CString error;
    ASSERT_TRUE(View().ExportToExcelPath(CString(Utf8ToUtf16(path)), error)) << U8(error);
    SXlsxSheetValues values;
    ASSERT_TRUE(ReadWorksheetSelection(Utf8ToUtf16(path).c_str(), values, error)) << U8(error);
    std::string column;
    for (int row = 0; row <= values.range.last_row - values.range.first_row; ++row) {
        const SXlsxCell& cell = values.At(row, 0);
        column += (row ? "|" : "") + U8(cell.text);
    }
    // Each side's title row and its rows, the right side's under the left's.
    EXPECT_EQ(column, "word|kept|left only|word|kept|right");
}

TEST_F(CompareWindowProgram, AnObjectsRunWithNothingToScriptEndsAtOnce) {
    ASSERT_NE(OpenVisualDiff(), nullptr);
    CCompareSchemaDlg& pane = View().GetSchemaPane();
    for (int side = 0; side < 2; ++side) {
        LoginToDemo();
        ClickConnect(pane.GetConnectButton(side));
    }
    // The demo's SQLite connection offers no object types; any offered
    // are unticked, so neither side has an object to script.
    for (int row = 0; row < pane.GetTypeList()->count(); ++row) {
        pane.GetTypeList()->item(row)->setCheckState(Qt::Unchecked);
    }
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    EXPECT_FALSE(pane.IsRunning());
    // The two empty scripts still go through the compare's own thread.
    WaitForCompare();
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_RUN_DIFF).enabled);
    EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CompareWindowProgram, TheObjectsPaneShowsTheDatabaseEachSideIsOn) {
    ASSERT_NE(OpenVisualDiff(), nullptr);
    CCompareSchemaDlg& pane = View().GetSchemaPane();
    const int kServerLabels[] = {kCompareRefServerId, kCompareTargetServerId};
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        LoginToDemo();
        ClickConnect(pane.GetConnectButton(side));
        ASSERT_TRUE(pane.GetConnection(side).IsIdle());
        // The demo's side is on the demo's database file.
        const QString database = ToQString(pane.GetConnection(side).GetCurrentDatabase());
        ASSERT_TRUE(database.endsWith(QStringLiteral("demo.db"))) << database.toStdString();
        auto* label = pane.findChild<QLabel*>(QString::number(kServerLabels[side]));
        ASSERT_NE(label, nullptr);
        // In the label beside the server, or chosen in the side's list.
        EXPECT_TRUE(label->text().contains(database) || pane.GetDatabaseCombo(side)->currentText() == database)
            << "label \"" << label->text().toStdString() << "\", list \""
            << pane.GetDatabaseCombo(side)->currentText().toStdString() << "\"";
    }
}

TEST_F(CompareWindowProgram, EveryEnabledEntryOfItsMenuToolbarAndContextMenuIsRun) {
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_FILES));
    CCompareFilesDlg& pane = View().GetFilesPane();
    TypeInto(pane.GetFileEdit(0), WriteFile("walk_l.sql", "a\nb\nc\n"));
    TypeInto(pane.GetFileEdit(1), WriteFile("walk_r.sql", "a\nx\nc\nd\n"));
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    WaitForCompare();
    CDataCompareFrame* frame = CompareFrame();
    ASSERT_NE(frame, nullptr);
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    std::vector<UINT> unhandled;
    registry.SetUnhandledObserver([&unhandled](UINT id) { unhandled.push_back(id); });
    // Dialogs and popups an entry opens are closed as soon as they show.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    closer.start();
    std::vector<UINT> ids;
    CDocTemplate* compare = App().FindDocTemplate(kTemplateDataCompare);
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(compare->GetSharedMenu(), nullptr);
    std::function<void(QMenu&)> collect = [&](QMenu& menu) {
        emit menu.aboutToShow();
        for (QAction* action : menu.actions()) {
            if (QMenu* submenu = action->menu()) {
                collect(*submenu);
            } else if (!action->isSeparator()) {
                ids.push_back(registry.FindCommandId(action));
            }
        }
    };
    collect(*compare->GetSharedMenu()->GetMenu());
    for (const KNewToolButton* button : frame->GetToolBar().findChildren<KNewToolButton*>()) {
        ids.push_back(button->GetId());
    }
    // Entries that end the program or leave the window are not run.
    const std::set<UINT> kLeftAlone = {ID_APP_EXIT, ID_NEW_CONNECTION, ID_FILE_OPEN, ID_VISUAL_DIFF};
    std::set<UINT> ran;
    for (UINT id : ids) {
        if (kLeftAlone.count(id) != 0 || !ran.insert(id).second) {
            continue;
        }
        Frame().GetMdiArea().setActiveSubWindow(frame);
        View().GetGrid(0).setFocus(Qt::MouseFocusReason);
        Pump();
        if (registry.QueryState(id).enabled) {
            registry.Execute(id);
            Pump();
            WaitForCompare();
        }
    }
    EXPECT_TRUE(unhandled.empty()) << "first unhandled: " << (unhandled.empty() ? 0u : unhandled.front());
    ActivateChild(frame);
    for (UINT id : {UINT(ID_RUN_DIFF), UINT(ID_NEXT_DIFF), UINT(ID_PREV_DIFF), UINT(ID_SHOW_CHANGES_ONLY),
                    UINT(ID_DIFF_OPTIONS), UINT(ID_EXPORT_TO_EXCEL)}) {
        EXPECT_EQ(ran.count(id), 1u) << id;
        EXPECT_TRUE(registry.QueryState(id).enabled) << id;
    }
    registry.SetUnhandledObserver(nullptr);
}

TEST_F(CompareWindowProgram, EachCommandItsMenusNameHasOneRow) {
    CDataCompareFrame* frame = OpenVisualDiff();
    ASSERT_NE(frame, nullptr);
    KCommandRegistry& registry = Frame().GetCommandRegistry();
    std::set<UINT> named;
    CDocTemplate* compare = App().FindDocTemplate(kTemplateDataCompare);
    ASSERT_NE(compare, nullptr);
    ASSERT_NE(compare->GetSharedMenu(), nullptr);
    AddMenuCommands(*compare->GetSharedMenu()->GetMenu(), registry, named);
    CNewMenu context;
    ASSERT_TRUE(context.LoadMenu(IDR_MENU_CONTEXT, &registry));
    for (const int popup : {kCompareContextPopup, kCompareOptionsPopup}) {
        CNewMenu* sub = context.GetSubMenu(popup);
        ASSERT_TRUE(sub != nullptr && sub->GetMenu() != nullptr) << popup;
        AddMenuCommands(*sub->GetMenu(), registry, named);
    }
    for (const KNewToolButton* button : frame->GetToolBar().findChildren<KNewToolButton*>()) {
        named.insert(button->GetId());
    }
    View().GetGrid(0).setFocus(Qt::MouseFocusReason);
    Pump();
    ExpectEachNamedCommandHasOneRow(View().GetCommandTable(), named, Frame().GetCommandChain(),
                                    {{ID_HELP, "help is not built"}});
}

class CompareWindowPg : public CompareWindowProgram {
protected:
    void ChooseSchema(CCompareSchemaDlg& pane, int side, const char* schema) {
        QComboBox& combo = *pane.GetDatabaseCombo(side);
        const int index = combo.findText(QString::fromUtf8(schema));
        ASSERT_GE(index, 0) << schema;
        combo.setCurrentIndex(index);
        emit combo.activated(index);
        Pump();
    }
    // Scripts both schemas and waits for the comparison.
    void RunObjects(CCompareSchemaDlg& pane) {
        ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
        // A bound for a hung run only; a loaded machine takes its time.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (pane.IsRunning() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_FALSE(pane.IsRunning());
        WaitForCompare();
    }
};

TEST_F(CompareWindowPg, TheSameObjectsMadeInAnotherOrderCompareEqualAndAChangedColumnShows) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(
        RunScript("DROP DATABASE IF EXISTS tw_cmp_a WITH (FORCE); DROP DATABASE IF EXISTS tw_cmp_b WITH (FORCE); "
                  "CREATE DATABASE tw_cmp_a; CREATE DATABASE tw_cmp_b;"));
    const struct {
        const char* database;
        const char* script;
    } kDatabases[] = {
        {"tw_cmp_a", "CREATE TABLE alpha (id INT PRIMARY KEY, name VARCHAR(20)); CREATE TABLE beta (id INT, note "
                     "TEXT); CREATE VIEW gamma AS SELECT 1 AS one;"},
        {"tw_cmp_b", "CREATE VIEW gamma AS SELECT 1 AS one; CREATE TABLE beta (id INT, note TEXT); CREATE TABLE "
                     "alpha (id INT PRIMARY KEY, name VARCHAR(20));"},
    };
    SServerEnv sides[2] = {pg, pg};
    for (int side = 0; side < 2; ++side) {
        sides[side].database = kDatabases[side].database;
        ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, sides[side]), nullptr);
        ASSERT_TRUE(RunScript(kDatabases[side].script));
    }
    CQueryChildWnd* target_window = ActiveChild();

    ASSERT_NE(OpenVisualDiff(), nullptr);
    CCompareSchemaDlg& pane = View().GetSchemaPane();
    for (int side = 0; side < 2; ++side) {
        LoginToPg(sides[side]);
        ClickConnect(pane.GetConnectButton(side));
        ASSERT_TRUE(pane.GetConnection(side).IsIdle()) << "side " << side;
        ChooseSchema(pane, side, "public");
    }
    RunObjects(pane);
    const std::string equal = Marks();
    ASSERT_FALSE(equal.empty());
    EXPECT_EQ(equal.find_first_not_of("1 "), std::string::npos) << equal;
    EXPECT_NE(pane.GetStatus()->text().toStdString().find("(100%)"), std::string::npos)
        << pane.GetStatus()->text().toStdString();

    // The target changes one column; the objects are scripted anew.
    Frame().GetMdiArea().setActiveSubWindow(target_window);
    Pump();
    ASSERT_TRUE(RunScript("ALTER TABLE beta ALTER COLUMN note TYPE VARCHAR(40);"));
    Frame().GetMdiArea().setActiveSubWindow(Frame().GetMdiArea().subWindowList().back());
    Pump();
    ASSERT_NE(CompareFrame(), nullptr);
    RunObjects(pane);
    const std::string changed = Marks();
    EXPECT_NE(changed.find('2'), std::string::npos) << changed;
    EXPECT_EQ(changed.find_first_not_of("12 "), std::string::npos) << changed;

    // No type ticked: nothing to script, the run ends at once and both sides
    // are empty.
    ASSERT_GT(pane.GetTypeList()->count(), 0);
    for (int row = 0; row < pane.GetTypeList()->count(); ++row) {
        pane.GetTypeList()->item(row)->setCheckState(Qt::Unchecked);
    }
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    EXPECT_FALSE(pane.IsRunning());
    EXPECT_EQ(View().GetGrid(0).GetRowCount(), 0);
    // The command comes back once both connections are idle; a worker may
    // still be closing its last request when the run has ended.
    const auto idle_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Frame().GetCommandRegistry().QueryState(ID_RUN_DIFF).enabled &&
           std::chrono::steady_clock::now() < idle_deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(Frame().GetCommandRegistry().QueryState(ID_RUN_DIFF).enabled);
    EXPECT_TRUE(m_boxes.empty());
}

// Connect on a side while a schema run scripts its objects is refused, and
// says so once; the run goes on to its end. A login dialog that shows all
// the same is answered, as a user would, with OK.
TEST_F(CompareWindowPg, ConnectDuringASchemaRunIsRefusedOnce) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript("DROP DATABASE IF EXISTS tw_cmp_many WITH (FORCE); CREATE DATABASE tw_cmp_many;"));
    SServerEnv many = pg;
    many.database = "tw_cmp_many";
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, many), nullptr);
    std::string tables;
    for (int table = 0; table < 70; ++table) {
        tables += "CREATE TABLE t" + std::to_string(table) + " (id INT PRIMARY KEY, note TEXT);";
    }
    ASSERT_TRUE(RunScript(tables));

    ASSERT_NE(OpenVisualDiff(), nullptr);
    CCompareSchemaDlg& pane = View().GetSchemaPane();
    for (int side = 0; side < 2; ++side) {
        LoginToPg(many);
        ClickConnect(pane.GetConnectButton(side));
        ASSERT_TRUE(pane.GetConnection(side).IsIdle()) << "side " << side;
        ChooseSchema(pane, side, "public");
    }
    int logins = 0;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&logins, many] {
        if (auto* login = dynamic_cast<CLogin*>(QApplication::activeModalWidget())) {
            ++logins;
            dynamic_cast<QLineEdit*>(login->Control(IDC_LOGIN_PASSWORD))
                ->setText(QString::fromStdString(many.password));
            QTest::keyClick(login->windowHandle(), Qt::Key_Return);
        }
    });
    answer.start();
    ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
    ASSERT_TRUE(pane.IsRunning());
    ClickConnect(pane.GetConnectButton(0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (pane.IsRunning() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    answer.stop();
    ASSERT_FALSE(pane.IsRunning());
    WaitForCompare();
    EXPECT_EQ(logins, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find("Query execution in progress"), std::string::npos) << U8(m_boxes[0]);
    const std::string marks = Marks();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.find_first_not_of("1 "), std::string::npos) << marks;
    EXPECT_NE(pane.GetStatus()->text().toStdString().find("(100%)"), std::string::npos)
        << pane.GetStatus()->text().toStdString();
}

TEST_F(CompareWindowProgram, TheSecondQuickDiffOpensTheQuickDiffWindowOnBothSides) {
    // Each sends one side; the second opens the window.
    const auto by_keys = [this](const char* text) {
        FocusScript();
        SetScriptText(CString(Utf8ToUtf16(text)));
        PressKey(Qt::Key_A, Qt::ControlModifier);
        PressKey(Qt::Key_D, Qt::ControlModifier);
    };
    const auto by_client_command = [this](const char* text) {
        FocusScript();
        SetScriptText(CString(u"CMD DIFF side\nSELECT ") + CString(Utf8ToUtf16(text)) + CString(u" AS v;"));
        // The second result opens the compare window, which becomes the
        // active child while the run ends.
        CChildFrame& query = Query();
        PressKey(Qt::Key_F5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDefaultRunTimeoutMs);
        while (query.IsQueryRunning() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        Pump();
    };
    const auto by_drop = [this](const char* text) { DropOnQuickDiff(text); };
    const struct {
        const char* name;
        std::function<void(const char*)> send;
        const char* sides[2];
        const char* marks;
    } kCases[] = {
        {"script selections by Ctrl+D", by_keys, {"SELECT 1;\nSELECT 2;", "SELECT 1;\nSELECT 3;"}, "1 2"},
        {"client command DIFF", by_client_command, {"'same'", "'other'"}, "2"},
        {"texts dropped on the Quick Diff button", by_drop, {"a\nb\nc", "a\nc"}, "1 4 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.send(c.sides[0]);
        ASSERT_EQ(CompareFrame(), nullptr) << "one side opens nothing";
        EXPECT_FALSE(App().GetQuickDiffSlot(0).IsEmpty());
        c.send(c.sides[1]);
        CDataCompareFrame* frame = CompareFrame();
        ASSERT_NE(frame, nullptr);
        WaitForCompare();
        EXPECT_EQ(frame->windowTitle().toStdString(), "Quick Diff");
        EXPECT_EQ(View().GetMode(), CCompareDataView::EMode::None);
        EXPECT_EQ(Marks(), c.marks);
        EXPECT_TRUE(App().GetQuickDiffSlot(0).IsEmpty());
        EXPECT_TRUE(App().GetQuickDiffSlot(1).IsEmpty());
        frame->close();
        Pump();
        ActivateChild(Frame().GetMdiArea().subWindowList().value(0));
    }
    EXPECT_TRUE(m_boxes.empty());
}

// An instance started on a PostgreSQL server (-T PostgreSQL -S ...) whose
// profile last logged in to the SQLite demo and keeps a PostgreSQL login of
// another database.
class CompareStartedOnServerPg : public CompareWindowProgram {
protected:
    void SetUp() override {
        TW_PG_SERVER_OR_SKIP(m_pg);
        m_server = m_pg.host + ":" + std::to_string(m_pg.port);
        const std::string run = m_sandbox.ProgramDir();
        std::ofstream ini(run + "/Tarvon.ini");
        ini << "[Main]\nLastServerType=" << DBMS_SQLITE << "\n\n[Main\\" << DBMS_SQLITE << "]\n@=Demo\nDemo=" << run
            << "/demo.db,,,0\n\n[Main\\" << DBMS_POSTGRESQL << "]\n@=" << m_server << "\n"
            << m_server << "=" << m_pg.scratch_database << "," << m_pg.user << ",,0\n\n"
            << "[Options\\General]\nOpenSessionConnections=1\n";
        ini.close();
        m_start_args = {"-T", "PostgreSQL", "-S", m_server, "-D", m_pg.database, "-U", m_pg.user, "-P", m_pg.password};
        CompareWindowProgram::SetUp();
    }

    SServerEnv m_pg;
    std::string m_server;
};

// Each side's login starts on the instance's own kind of server and the last
// login of that kind, not on the kind the profile used last: the user types
// the password alone.
TEST_F(CompareStartedOnServerPg, EachSidesLoginStartsOnTheInstancesServerType) {
    ASSERT_NE(OpenVisualDiff(), nullptr);
    ASSERT_TRUE(RunCommand(ID_COMPARE_DATA));
    CDataCompareDlg& pane = View().GetDataPane();
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "reference" : "target");
        WhenLoginShown([this](CLogin& login) {
            EXPECT_EQ(login.GetSelectedType(), DBMS_POSTGRESQL);
            EXPECT_EQ(dynamic_cast<QComboBox*>(login.Control(IDC_LOGIN_SERVER))->currentText().toStdString(), m_server);
            EXPECT_EQ(dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_DATABASE))->text().toStdString(),
                      m_pg.scratch_database);
            EXPECT_EQ(dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_USER))->text().toStdString(), m_pg.user);
            dynamic_cast<QLineEdit*>(login.Control(IDC_LOGIN_PASSWORD))->setText(QString::fromStdString(m_pg.password));
        });
        ClickConnect(pane.GetConnectButton(side));
        KConnectionHandler& connection = pane.GetConnection(side);
        ASSERT_TRUE(connection.IsIdle()) << (m_boxes.empty() ? "" : U8(m_boxes.back()));
        EXPECT_EQ(connection.GetDbmsType(), DBMS_POSTGRESQL);
        EXPECT_EQ(U8(connection.GetConnectDatabase()), m_pg.scratch_database);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// ---- Values a display shows alike ----------------------------------------------------------------

// One value pair: a table of two rows on each side, the first equal, the
// second holding `left` on the left and `right` on the right.
struct SValueCase {
    const char* name;
    const char* type;
    std::string left;
    std::string right;
    bool differs;
};

class CompareValuesProgram : public CompareWindowProgram {
protected:
    // Runs one statement on a side's connection of the data pane.
    std::vector<std::string> RunOnPane(int side, const std::string& sql) {
        KConnectionHandler& connection = View().GetDataPane().GetConnection(side);
        connection.SetSynchronous();
        EXPECT_TRUE(connection.Execute(Utf8ToUtf16(sql).c_str(), kFetchModeDefault))
            << sql << ": " << U8(connection.GetResultText());
        std::vector<std::string> values;
        SDBDataSet& set = connection.GetResultSet();
        for (int row = 0; row < set.GetRowCount() && set.GetColumnCount() > 0; ++row) {
            values.push_back(U8(CString(set.GetValueText(row, 0))));
        }
        return values;
    }
    // Each case's tables are compared through the data pane as the user runs
    // it; the rows it marks as differing are those the server's EXCEPT lists.
    void CheckValuesAgainstExcept(const std::vector<SValueCase>& cases) {
        for (const SValueCase& c : cases) {
            SCOPED_TRACE(c.name);
            RunOnPane(0, "DROP TABLE IF EXISTS tw_values_l");
            RunOnPane(0, "DROP TABLE IF EXISTS tw_values_r");
            RunOnPane(0, std::string("CREATE TABLE tw_values_l (id INT, v ") + c.type + ")");
            RunOnPane(0, std::string("CREATE TABLE tw_values_r (id INT, v ") + c.type + ")");
            RunOnPane(0, "INSERT INTO tw_values_l VALUES (0, " + c.left + "), (1, " + c.left + ")");
            RunOnPane(0, "INSERT INTO tw_values_r VALUES (0, " + c.left + "), (1, " + c.right + ")");
            RunQueries("SELECT id, v FROM tw_values_l ORDER BY id", "SELECT id, v FROM tw_values_r ORDER BY id");
            ASSERT_EQ(View().GetResult(0).GetRowCount(), 2);
            EXPECT_EQ(View().GetResult(0).GetMark(1), c.differs ? kDiffChanged : kDiffSame);
            std::vector<std::string> marked;
            for (int row = 0; row < View().GetResult(0).GetRowCount(); ++row) {
                if (View().GetResult(0).GetMark(row) != kDiffSame) {
                    marked.push_back(std::to_string(row));
                }
            }
            EXPECT_EQ(marked, RunOnPane(0, "SELECT id FROM (SELECT id, v FROM tw_values_l EXCEPT SELECT id, v FROM "
                                           "tw_values_r) x ORDER BY id"));
            EXPECT_EQ(marked, RunOnPane(0, "SELECT id FROM (SELECT id, v FROM tw_values_r EXCEPT SELECT id, v FROM "
                                           "tw_values_l) x ORDER BY id"));
            if (c.differs) {
                for (int side = 0; side < 2; ++side) {
                    EXPECT_TRUE(View().GetResult(side).CellDiffers(1, 1)) << "side " << side;
                    EXPECT_FALSE(View().GetResult(side).CellDiffers(1, 0)) << "side " << side;
                }
            }
        }
        EXPECT_TRUE(m_boxes.empty());
    }
    // The data pane with both sides logged in to the server.
    void DataPaneOn(DBMS_TYPE dbms_type, const SServerEnv& env) {
        ASSERT_NE(OpenVisualDiff(), nullptr);
        ASSERT_TRUE(RunCommand(ID_COMPARE_DATA));
        CDataCompareDlg& pane = View().GetDataPane();
        for (int side = 0; side < 2; ++side) {
            LoginToServer(dbms_type, env);
            ClickConnect(pane.GetConnectButton(side));
            ASSERT_TRUE(pane.GetQueryEdit(side)->isEnabled()) << "side " << side;
        }
    }
    // Two tables of one text column, `left` and `right` the values of each
    // row: every row but the first (the current row, painted as such)
    // differs, and where one side holds NULL both sides' cells are painted
    // as changed, the NULL's as the value's.
    void CheckNullCellsPaintedAsChanged(const char* type) {
        const char* const kRows[][2] = {
            {"'a'", "'a'"}, {"NULL", "'x'"}, {"NULL", "''"}, {"'x'", "NULL"}, {"''", "NULL"}};
        for (const char* table : {"tw_nulls_l", "tw_nulls_r"}) {
            RunOnPane(0, std::string("DROP TABLE IF EXISTS ") + table);
            RunOnPane(0, std::string("CREATE TABLE ") + table + " (id INT, v " + type + ")");
        }
        for (int row = 0; row < 5; ++row) {
            for (int side = 0; side < 2; ++side) {
                RunOnPane(0, std::string("INSERT INTO ") + (side == 0 ? "tw_nulls_l" : "tw_nulls_r") + " VALUES (" +
                                 std::to_string(row) + ", " + kRows[row][side] + ")");
            }
        }
        RunQueries("SELECT id, v FROM tw_nulls_l ORDER BY id", "SELECT id, v FROM tw_nulls_r ORDER BY id");
        ASSERT_EQ(Marks(), "1 2 2 2 2");
        for (int side = 0; side < 2; ++side) {
            for (int row = 1; row < 5; ++row) {
                SCOPED_TRACE(std::string(kRows[row][0]) + " against " + kRows[row][1] + ", side " +
                             std::to_string(side));
                EXPECT_EQ(ColumnsPainted(View().GetGrid(side), row, kYellow), "1");
            }
        }
        EXPECT_TRUE(m_boxes.empty());
    }
    // Timestamps a microsecond apart in each of three rows, and the same
    // timestamp in a fourth: each side shows the values it holds, so the
    // cells of a changed row read differently and those of the equal row
    // alike.
    void CheckTimestampsShowTheirFraction(const char* type) {
        const char* const kRows[][2] = {
            {"2024-02-29 23:59:58.123456", "2024-02-29 23:59:58.123457"},
            {"2024-02-29 23:59:58.000001", "2024-02-29 23:59:58"},
            {"2024-02-29 23:59:58.5", "2024-02-29 23:59:58.500001"},
            {"2024-02-29 23:59:58.25", "2024-02-29 23:59:58.25"},
        };
        for (const char* table : {"tw_times_l", "tw_times_r"}) {
            RunOnPane(0, std::string("DROP TABLE IF EXISTS ") + table);
            RunOnPane(0, std::string("CREATE TABLE ") + table + " (id INT, v " + type + ")");
        }
        for (int row = 0; row < 4; ++row) {
            for (int side = 0; side < 2; ++side) {
                RunOnPane(0, std::string("INSERT INTO ") + (side == 0 ? "tw_times_l" : "tw_times_r") + " VALUES (" +
                                 std::to_string(row) + ", '" + kRows[row][side] + "')");
            }
        }
        RunQueries("SELECT id, v FROM tw_times_l ORDER BY id", "SELECT id, v FROM tw_times_r ORDER BY id");
        ASSERT_EQ(Marks(), "2 2 2 1");
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            std::string shown[2];
            for (int side = 0; side < 2; ++side) {
                SCellFormat format;
                shown[side] = U8(View().GetResult(side).GetCellText(row, 1, format));
                // The fraction as the value holds it, trailing zeros aside.
                std::string fraction = kRows[row][side];
                const std::size_t point = fraction.find('.');
                fraction = point == std::string::npos ? "" : fraction.substr(point);
                EXPECT_NE(shown[side].find(fraction), std::string::npos) << shown[side];
                EXPECT_NE(shown[side].find("23:59:58"), std::string::npos) << shown[side];
            }
            EXPECT_EQ(shown[0] == shown[1], row == 3) << shown[0] << " | " << shown[1];
        }
        EXPECT_TRUE(m_boxes.empty());
    }
    // 64 equal bytes, then `last`, as hexadecimal digits.
    static std::string Bytes65(const char* last) {
        std::string hex;
        for (int byte = 0; byte < 64; ++byte) {
            hex += "ab";
        }
        return hex + last;
    }
};

// SQLite keeps a value of any kind in any column: NULL, 'x' and '' in a
// TEXT column, timestamps as the texts the driver reads as timestamps.
TEST_F(CompareValuesProgram, NullCellsOfChangedRowsArePaintedAndTimestampsShowTheirFraction) {
    DataPaneOnDemo();
    CheckNullCellsPaintedAsChanged("TEXT");
    CheckTimestampsShowTheirFraction("TIMESTAMP");
}

class CompareValuesPg : public CompareValuesProgram {};

TEST_F(CompareValuesPg, NullCellsOfChangedRowsArePaintedAndTimestampsShowTheirFraction) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NO_FATAL_FAILURE(DataPaneOn(DBMS_POSTGRESQL, pg));
    CheckNullCellsPaintedAsChanged("TEXT");
    CheckTimestampsShowTheirFraction("TIMESTAMP(6)");
}

TEST_F(CompareValuesPg, RowsADisplayShowsAlikeDifferAsExceptSays) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NO_FATAL_FAILURE(DataPaneOn(DBMS_POSTGRESQL, pg));
    CheckValuesAgainstExcept({
        {"null_against_empty", "TEXT", "NULL", "''", true},
        {"timestamps_1us_apart", "TIMESTAMP(6)", "'2024-02-29 23:59:58.123456'", "'2024-02-29 23:59:58.123457'", true},
        {"bytea_differing_at_byte_65", "BYTEA", "decode('" + Bytes65("cd") + "', 'hex')",
         "decode('" + Bytes65("ce") + "', 'hex')", true},
        {"doubles_differing_in_the_17th_digit", "DOUBLE PRECISION", "0.1", "0.10000000000000002", true},
        {"numerics_of_equal_value", "NUMERIC", "1.50", "1.5", false},
        {"same_timestamp", "TIMESTAMP(6)", "'2024-02-29 23:59:58.123456'", "'2024-02-29 23:59:58.123456'", false},
    });
}

class CompareValuesMariaDb : public CompareValuesProgram {};

TEST_F(CompareValuesMariaDb, RowsADisplayShowsAlikeDifferAsExceptSays) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NO_FATAL_FAILURE(DataPaneOn(DBMS_MYSQL, mariadb));
    CheckValuesAgainstExcept({
        {"null_against_empty", "VARCHAR(20)", "NULL", "''", true},
        {"timestamps_1us_apart", "DATETIME(6)", "'2024-02-29 23:59:58.123456'", "'2024-02-29 23:59:58.123457'", true},
        {"blob_differing_at_byte_65", "BLOB", "UNHEX('" + Bytes65("cd") + "')", "UNHEX('" + Bytes65("ce") + "')", true},
        {"doubles_differing_in_the_17th_digit", "DOUBLE", "0.1", "0.10000000000000002", true},
        {"same_blob", "BLOB", "UNHEX('" + Bytes65("cd") + "')", "UNHEX('" + Bytes65("cd") + "')", false},
    });
}

} // namespace

// Run Diff of the objects pane on a server that has stopped answering, all
// of it, the listener included: the run shows its wait and its Stop, Esc
// ends it, and closing the compare window and the query windows on that
// server (one idle, one running a statement) waits on none of them. Each
// step has a watchdog that thaws the server well within the connections'
// stop bound, so a step that waited on the server returns only after the
// thaw.
TEST_F(CompareWindowPg, ASchemaRunOnASilentServerTakesEscAndClosingWaitsOnNothing) {
    SServerEnv shared;
    TW_PG_SERVER_OR_SKIP(shared); // PostgreSQL is installed
    KPrivatePg server(m_folder.Native("private_pg"));
    SServerEnv pg;
    ASSERT_TRUE(server.Start(pg));
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript("CREATE TABLE tw_silent_a (id INT); CREATE TABLE tw_silent_b (id INT);"));
    const QPointer<QMdiSubWindow> idle_window(ActiveChild());
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const QPointer<QMdiSubWindow> running_window(ActiveChild());
    SetScriptText(CString(u"SELECT pg_sleep(30)"));
    ASSERT_TRUE(RunCommand(ID_EXECUTE));
    ASSERT_TRUE(Query().IsQueryRunning());
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const QPointer<QMdiSubWindow> given_up_window(ActiveChild());
    ASSERT_NE(OpenVisualDiff(), nullptr);
    const QPointer<QMdiSubWindow> compare_window(CompareFrame());
    CCompareSchemaDlg& pane = View().GetSchemaPane();
    for (int side = 0; side < 2; ++side) {
        LoginToPg(pg);
        ClickConnect(pane.GetConnectButton(side));
        ASSERT_TRUE(pane.GetConnection(side).IsIdle()) << "side " << side;
        ChooseSchema(pane, side, "public");
    }
    KFrozenBackends frozen;
    // The listener first, so that it starts no process while the others stop.
    ASSERT_TRUE(frozen.Freeze(server.Postmaster()));
    for (pid_t child : ChildProcesses(server.Postmaster())) {
        frozen.Freeze(child);
    }
    const auto watchdog_bound = std::chrono::milliseconds(kStopWaitMs / 2);

    {
        const KThawWatchdog watchdog(frozen, watchdog_bound);
        View().GetGrid(0).setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(RunCommand(ID_RUN_DIFF));
        ASSERT_TRUE(pane.IsRunning());
        EXPECT_TRUE(View().GetStopButton()->isVisibleTo(&View()) && View().GetStopButton()->isEnabled())
            << "the run shows its Stop";
        const std::string waiting = U8(LangText(u"ServerWaiting"));
        while (!watchdog.Fired() && pane.GetStatus()->text().toStdString() != waiting) {
            Pump(20);
        }
        EXPECT_EQ(pane.GetStatus()->text().toStdString(), waiting) << "the run shows that it waits";
        const KStopwatch watch;
        QTest::keyClick(Window(), Qt::Key_Escape);
        Pump();
        Report("Esc on the schema run", watch.Seconds());
        EXPECT_FALSE(pane.IsRunning()) << "Esc stops the run";
        EXPECT_FALSE(View().GetStopButton()->isVisibleTo(&View()));
        EXPECT_NE(CompareFrame(), nullptr) << "Esc during a run stops it and leaves the window";
        EXPECT_FALSE(watchdog.Fired()) << "the run ended only when the server was thawed";
    }
    // A query window whose wait on the server the user gave up: the
    // request stays with the server.
    ActivateChild(given_up_window);
    QTimer::singleShot(kServerWaitShowAfterMs + 300, [this] {
        QTest::keyClick(Window(), Qt::Key_Escape);
        QTest::keyClick(Window(), Qt::Key_Escape);
    });
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    EXPECT_TRUE(Query().GetConnection().IsBusy()) << "the server still holds the given-up request";
    const struct {
        const char* name;
        QPointer<QMdiSubWindow> window;
    } kCloses[] = {
        {"Closing the compare window", compare_window},
        {"Closing an idle query window", idle_window},
        {"Closing a query window running a statement", running_window},
        {"Closing a query window whose request was given up", given_up_window},
    };
    for (const auto& c : kCloses) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.window, nullptr);
        // Frozen again should the watchdog before have thawed it.
        frozen.Freeze(server.Postmaster());
        for (pid_t child : ChildProcesses(server.Postmaster())) {
            frozen.Freeze(child);
        }
        const KThawWatchdog watchdog(frozen, watchdog_bound);
        const KStopwatch watch;
        c.window->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Report(c.name, watch.Seconds());
        EXPECT_TRUE(c.window.isNull()) << "the window is gone";
        EXPECT_FALSE(watchdog.Fired()) << "the close waited until the server was thawed";
    }
    frozen.ResumeAll();
}

// The schema box of one side switched while the backend serving that side
// is frozen: Esc gives the switch up with a message and the box shows the
// schema the session is in; once the backend runs again the side follows the
// session, saying so when the switch was made after all, so that a run
// compares the schema the box names.
TEST_F(CompareWindowPg, ASchemaSwitchStoppedOnASilentServerIsFollowedWhenTheServerAnswers) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    ASSERT_TRUE(RunScript("CREATE SCHEMA IF NOT EXISTS tw_cmp_switch;"));
    ASSERT_NE(OpenVisualDiff(), nullptr);
    CCompareSchemaDlg& pane = View().GetSchemaPane();
    LoginToPg(pg);
    ClickConnect(pane.GetConnectButton(0));
    KConnectionHandler& connection = pane.GetConnection(0);
    ASSERT_TRUE(connection.IsIdle());
    ChooseSchema(pane, 0, "public");
    ASSERT_EQ(pane.GetDatabaseCombo(0)->currentText().toStdString(), "public");
    const auto session_value = [&connection](const char16_t* sql) {
        connection.SetSynchronous();
        EXPECT_TRUE(connection.Execute(sql, kFetchModeDefault)) << U8(connection.GetResultText());
        SDBDataSet& set = connection.GetResultSet();
        return set.GetRowCount() > 0 ? U8(CString(set.GetValueText(0, 0))) : std::string();
    };
    const pid_t pid = static_cast<pid_t>(std::atol(session_value(u"SELECT pg_backend_pid()").c_str()));
    ASSERT_GT(pid, 0);
    m_boxes.clear();

    KFrozenBackends frozen;
    ASSERT_TRUE(frozen.Freeze(pid));
    {
        const KThawWatchdog watchdog(frozen, std::chrono::seconds(60));
        QTimer::singleShot(kServerWaitShowAfterMs + 300, [this] {
            QTest::keyClick(Window(), Qt::Key_Escape);
            QTest::keyClick(Window(), Qt::Key_Escape);
        });
        ChooseSchema(pane, 0, "tw_cmp_switch");
        EXPECT_FALSE(watchdog.Fired()) << "the switch ended only when the server was thawed";
    }
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes.front(), LangText(u"ServerWaitGivenUp"));
    EXPECT_EQ(pane.GetDatabaseCombo(0)->currentText().toStdString(), "public")
        << "the box shows the schema the session is in";
    ASSERT_TRUE(connection.IsBusy()) << "the server still holds the switch";

    frozen.ResumeAll();
    WaitUntil([&] { return !connection.IsBusy(); });
    ASSERT_FALSE(connection.IsBusy()) << "the session never went on";
    WaitUntil(
        [&] { return pane.GetDatabaseCombo(0)->currentText().toStdString() == U8(connection.GetCurrentDatabase()); });
    Pump(500);
    const std::string shown = pane.GetDatabaseCombo(0)->currentText().toStdString();
    const std::string status = pane.GetStatus()->text().toStdString();
    const std::string session_schema = session_value(u"SELECT current_schema()");
    EXPECT_EQ(shown, session_schema) << "the box names the schema the session is in";
    EXPECT_EQ(status.find("the session is in " + session_schema + " now") != std::string::npos,
              session_schema != "public")
        << "a switch made after the stop is said: " << status;
    connection.SetSynchronous();
    EXPECT_TRUE(connection.Execute(u"DROP SCHEMA tw_cmp_switch", kFetchModeNoRows)) << U8(connection.GetResultText());
}
