#pragma once
// The program fixture: Tarvon started as the `tarvon` program starts it, on a
// run folder prepared by the run command's own script (the demo database, a
// portable Tarvon.ini registering it, a session whose query window opens
// connected to it), every place the program reads or writes pointed into a
// fresh temporary folder (SSettingsSandbox). Tests drive it with input delivered as the window
// system delivers it: keys go to the main window's QWindow, so Qt's shortcut
// handling, focus and menus behave as for a user.
//
// Message boxes never block: the fixture's hook records each box's text in
// m_boxes and answers with m_box_answer when the box has that button, else
// with the box's safe answer (Cancel, else No, else OK).

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "tests/support/server_env.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"

#ifndef TW_PREPARE_DEMO_SCRIPT
#error "TW_PREPARE_DEMO_SCRIPT names tools/demo/prepare_demo.sh; the test target defines it"
#endif

class CProgramTest : public ::testing::Test {
protected:
    // The main window's size in every test, so layouts are the same each run.
    static constexpr int kFrameWidth = 1280;
    static constexpr int kFrameHeight = 800;
    static constexpr int kDefaultRunTimeoutMs = 30000;

    void SetUp() override {
        ASSERT_TRUE(PrepareRunFolder(m_sandbox.ProgramDir()));
        m_hook.emplace([this](const SMessageBoxRequest& request) { return AnswerBox(request); });

        StartProgram();
        ASSERT_NE(ActiveChild(), nullptr) << "the session brought back no query window";
        auto* document = dynamic_cast<CTarvonDoc*>(ActiveChild()->GetDocument());
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE(document->GetConnection().IsIdle()) << "the query window is not connected to the demo database";
    }

    void TearDown() override {
        if (m_app) {
            // Whatever a test typed is not saved: every "save?" box says No.
            m_box_answer = IDNO;
            if (CMainFrame* frame = m_app->GetMainFrame()) {
                frame->GetMdiArea().closeAllSubWindows();
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            m_app->ExitInstance();
            m_app.reset();
        }
        m_hook.reset();
    }

    // How big the main window is once the program has started: the fixed
    // test size, or what the program itself chose (a resize repaints the
    // whole window, which would hide a start that leaves it unpainted).
    enum class EFrameSize { Fixed, AsStarted };

    // Starts the program on the test's folders, as SetUp does.
    void StartProgram(EFrameSize size = EFrameSize::Fixed) {
        m_args.assign(1, "tarvon");
        m_args.insert(m_args.end(), m_start_args.begin(), m_start_args.end());
        m_arg_pointers.clear();
        for (std::string& arg : m_args) {
            m_arg_pointers.push_back(arg.data());
        }
        m_arg_pointers.push_back(nullptr);
        m_argc = static_cast<int>(m_args.size());
        m_app = std::make_unique<CTarvonApp>(m_argc, m_arg_pointers.data());
        if (m_before_init) {
            m_before_init();
        }
        ASSERT_TRUE(m_app->InitInstance()) << "the application did not start";
        CMainFrame* frame = m_app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        if (size == EFrameSize::Fixed) {
            frame->resize(kFrameWidth, kFrameHeight);
        }
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
        QApplication::setActiveWindow(frame);
        Pump();
    }
    // Closes the main window as the user does (its closing walk saves the
    // session) and, when it closed, ends the program. False when the close
    // was refused: the program then runs on.
    bool ExitProgram() {
        if (!Frame().close()) {
            Pump();
            return false;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app->ExitInstance();
        m_app.reset();
        return true;
    }

    CTarvonApp& App() {
        return *m_app;
    }
    CMainFrame& Frame() {
        CMainFrame* frame = m_app->GetMainFrame();
        assert(frame != nullptr && "the main window is gone");
        return *frame;
    }
    // The active query window's sub-window; null when none is active.
    CQueryChildWnd* ActiveChild() {
        return dynamic_cast<CQueryChildWnd*>(Frame().GetMdiArea().activeSubWindow());
    }
    CChildFrame& Query() {
        CQueryChildWnd* child = ActiveChild();
        assert(child != nullptr && "no query window is active");
        return child->GetQueryWindow();
    }
    CEditObjView& Script() {
        CEditObjView* view = Query().GetActiveScriptView();
        assert(view != nullptr && "the query window has no script view");
        return *view;
    }
    QWindow* Window() {
        return Frame().windowHandle();
    }
    // Keyboard focus to the active script view, as a click into it gives.
    void FocusScript() {
        Script().setFocus(Qt::MouseFocusReason);
        Pump();
    }
    // One key press and release on the main window, as the window system
    // delivers them; the focus widget gets them after Qt's shortcut handling.
    void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Window(), key, modifiers);
        Pump();
    }
    // Types the characters one key at a time on the main window.
    void TypeText(const char* text) {
        for (const char* ch = text; *ch != '\0'; ++ch) {
            QTest::keyClick(Window(), *ch);
        }
        Pump();
    }
    // The whole text of the active script in UTF-8, lines joined by "\n".
    std::string ScriptText() {
        return Utf16ToUtf8(Script().GetTextBuffer()->GetAllText());
    }
    // Replaces the active script's text, as selecting all and typing would.
    void SetScriptText(const CString& text) {
        Script().SelectAll();
        Script().InsertText(text);
        Pump();
    }
    // Waits until the query window's run has ended; false when it still runs
    // after `timeout_ms`.
    bool WaitForRunEnd(int timeout_ms = kDefaultRunTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Query().IsQueryRunning()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        Pump();
        return true;
    }
    // Replaces the active script's text and runs the whole script with F5 in
    // the script view, as the user does; false when the run still goes on
    // after `timeout_ms`.
    [[nodiscard]] bool RunScript(const CString& text, int timeout_ms = kDefaultRunTimeoutMs) {
        SetScriptText(text);
        FocusScript();
        PressKey(Qt::Key_F5);
        return WaitForRunEnd(timeout_ms);
    }
    [[nodiscard]] bool RunScript(const std::string& utf8, int timeout_ms = kDefaultRunTimeoutMs) {
        return RunScript(CString(Utf8ToUtf16(utf8)), timeout_ms);
    }
    // The user goes to a cell of the result grid, which takes the keys.
    void FocusCell(int row, int column) {
        CGridWnd& grid = Query().GetResults().GetGrid();
        grid.SetCurrentCell(row, column, /*ensure_visible=*/true);
        grid.setFocus(Qt::MouseFocusReason);
        Pump();
    }
    // The user goes to a cell of the result grid, opens its editor with F2
    // (typing in the grid picks a column), replaces the text and presses
    // Enter.
    void TypeIntoCell(int row, int column, const char* text) {
        FocusCell(row, column);
        PressKey(Qt::Key_F2);
        PressKey(Qt::Key_A, Qt::ControlModifier);
        TypeText(text);
        PressKey(Qt::Key_Return);
    }
    // Rows of the result grid shown now; -1 when it shows no data.
    int ShownRows() {
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        return data != nullptr ? data->GetRowCount() : -1;
    }
    // The lines of the active query window's messages pane, in UTF-8.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        CDBMessageView& view = Query().GetMessageView();
        SCellFormat format;
        for (int row = 0; row < view.GetRowCount(); ++row) {
            const char16_t* text = view.GetCellText(row, kMessageColumnText, format);
            texts.push_back(text != nullptr ? Utf16ToUtf8(text) : "");
        }
        return texts;
    }
    // A new query window connected to the server without a dialog, made the
    // active one; null when the connect failed.
    CQueryChildWnd* OpenConnectedWindow(DBMS_TYPE dbms_type, const char16_t* server, const char16_t* database,
                                        const char16_t* user, const char16_t* password) {
        auto* child = dynamic_cast<CQueryChildWnd*>(App().OpenQueryWindow(dbms_type, server, database, user, password,
                                                                          u"", /*direct=*/true, /*production=*/false));
        if (child != nullptr) {
            Frame().GetMdiArea().setActiveSubWindow(child);
            Pump();
        }
        return child;
    }
    // A new query window connected to a test server, made the active one.
    CQueryChildWnd* OpenServerWindow(DBMS_TYPE dbms_type, const SServerEnv& env) {
        const std::u16string server = Utf8ToUtf16(env.host + ":" + std::to_string(env.port));
        return OpenConnectedWindow(dbms_type, server.c_str(), Utf8ToUtf16(env.database).c_str(),
                                   Utf8ToUtf16(env.user).c_str(), Utf8ToUtf16(env.password).c_str());
    }

    // Runs the command through the main frame's registry, as its menu item
    // or toolbar button does; false when it was disabled or nobody ran it.
    bool RunCommand(UINT id) {
        const bool ran = Frame().GetCommandRegistry().Execute(id);
        Pump();
        return ran;
    }
    // Runs the event loop until `done` holds; false when it still does not
    // after `timeout_ms`. The deadline is wall-clock and generous, so a
    // loaded machine only makes the wait longer, never the test fail.
    bool WaitUntil(const std::function<bool()>& done, int timeout_ms = kDefaultRunTimeoutMs) {
        constexpr int kSliceMs = 10;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Pump(kSliceMs);
        }
        return true;
    }
    // Runs the event loop for `ms` milliseconds, or once when 0.
    void Pump(int ms = 0) {
        if (ms > 0) {
            QTest::qWait(ms);
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    // Texts of the message boxes shown so far, in order.
    std::vector<CString> m_boxes;
    // The answer a box gets when it has that button.
    int m_box_answer = IDNO;
    // Runs in StartProgram once the application exists and before it
    // initialises, to watch what the start shows.
    std::function<void()> m_before_init;
    // The command line of the next StartProgram, after the program's name.
    std::vector<std::string> m_start_args;
    STempFolder m_folder{"tw_program_"};
    // Set from the fixture's start, so a test's SetUp can fill the run folder
    // (ProgramDir()) before the program starts on it.
    SSettingsSandbox m_sandbox{m_folder.Root()};

private:
    int AnswerBox(const SMessageBoxRequest& request) {
        m_boxes.push_back(request.text);
        for (int button : MessageBoxButtons(request.type)) {
            if (button == m_box_answer) {
                return button;
            }
        }
        return MessageBoxSafeAnswer(request.type);
    }

    // Through the C library's system(), not QProcess: QProcess starts its
    // child in a way the thread sanitizer does not follow, and the child's
    // steps before exec leave the detector blind to this thread's locks for
    // the rest of the test (every request of the window then reads as a race).
    static bool PrepareRunFolder(const std::string& run_dir) {
        const std::string log = run_dir + ".prepare.log";
        const std::string command =
            std::string("bash '") + TW_PREPARE_DEMO_SCRIPT + "' '" + run_dir + "' >'" + log + "' 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::ifstream in(log);
            std::stringstream output;
            output << in.rdbuf();
            ADD_FAILURE() << TW_PREPARE_DEMO_SCRIPT << " failed:\n" << output.str();
            return false;
        }
        return true;
    }

    std::optional<KMessageBoxHookScope> m_hook;
    int m_argc = 1;
    std::vector<std::string> m_args;
    std::vector<char*> m_arg_pointers;
    std::unique_ptr<CTarvonApp> m_app;
};
