// The query window's script tabs and files in the running program: the
// numbering of new scripts, closing, opening a file that is open already,
// the recent files, files changed by another program, dropped files and
// Insert File.

#include "tests/support/program_fixture.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/file_dialog.h"
#include "framework/new_menu.h"
#include "resources/resource_ids.h"
#include "tests/support/utf_text.h"
#include "windows/query_script_files.h"
#include "windows/tab_bar_view.h"

namespace {

class ScriptTabsProgram : public CProgramTest {
protected:
    std::vector<std::string> Captions() {
        std::vector<std::string> captions;
        for (int index = 0; index < Query().GetScriptCount(); ++index) {
            captions.push_back(U8(Query().GetScriptTabs().GetTabText(index)));
        }
        return captions;
    }
    std::string ActiveCaption() {
        CTabBarView& tabs = Query().GetScriptTabs();
        return U8(tabs.GetTabText(tabs.ResolveTabIndex(TAB_ACTIVE)));
    }
    // Runs the command with its file dialog answered with `path`.
    bool RunWithFileChosen(UINT command, const std::string& path) {
        KFileDialog::SetExecHookForTesting([path](KFileDialog& dialog) {
            dialog.selectFile(QString::fromStdString(path));
            return int(QDialog::Accepted);
        });
        const bool ran = RunCommand(command);
        KFileDialog::SetExecHookForTesting(nullptr);
        return ran;
    }
    // Only the first script tab is left, the others closed unsaved.
    void KeepOneTab() {
        m_box_answer = IDNO;
        while (Query().GetScriptCount() > 1) {
            ASSERT_TRUE(Query().CloseScriptTab(Query().GetScriptCount() - 1, true));
        }
    }
    // Moves the file's last-write time on by `seconds`, as a save by another
    // program would.
    void Touch(const std::string& path, int seconds) {
        namespace fs = std::filesystem;
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
    }
    // The main window is activated again, as when the user comes back to it.
    void Reactivate() {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&Frame(), &activate);
        Pump();
    }
};

TEST_F(ScriptTabsProgram, NewScriptsAreNumberedOnAndTheLastTabStays) {
    KeepOneTab();
    Query().GetScriptTabs().SetTabText(0, CString(u"Script 1"));
    Script().GetTextBuffer()->SetModified(false);
    ASSERT_NE(Query().NewScriptTab(CString(u"Script 3"), -1), nullptr);
    FocusScript();
    PressKey(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Script 1", "Script 3", "Script 4"}));
    EXPECT_EQ(ActiveCaption(), "Script 4");

    // Close Other Tabs leaves the current one; closing it then keeps it.
    ASSERT_TRUE(RunCommand(ID_CLOSE_OTHER_TABS));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Script 4"}));
    FocusScript();
    PressKey(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Script 4"}));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ScriptTabsProgram, AFileOpenAlreadyIsSelectedByItsPathLinkIncludedButNotByAnotherCase) {
    KeepOneTab();
    m_folder.Put("A.sql", "SELECT 'upper';\n");
    m_folder.Put("a.sql", "SELECT 'lower';\n");
    std::filesystem::create_symlink(m_folder.Native("A.sql"), m_folder.Native("link.sql"));

    ASSERT_TRUE(RunWithFileChosen(ID_FILE_OPEN, m_folder.Native("A.sql")));
    CEditObjView* upper = &Script();
    ASSERT_TRUE(RunWithFileChosen(ID_FILE_OPEN, m_folder.Native("a.sql")));
    CEditObjView* lower = &Script();
    EXPECT_NE(upper, lower) << "a.sql is a file of its own";
    EXPECT_EQ(ScriptText(), "SELECT 'lower';\n");
    ASSERT_EQ(Query().GetScriptCount(), 3);

    ASSERT_TRUE(RunWithFileChosen(ID_FILE_OPEN, m_folder.Native("link.sql")));
    EXPECT_EQ(&Script(), upper) << "the link names A.sql, whose tab is selected";
    EXPECT_EQ(Query().GetScriptCount(), 3);
    EXPECT_EQ(Query().GetScriptFiles().FindOpenScript(CString(m_folder.Path("./A.sql"))), upper);

    // The recent files, newest first, open from the File menu: the second
    // entry is A.sql.
    QAction* first = Frame().GetCommandRegistry().FindAction(ID_RECENT_FILE_FIRST);
    ASSERT_NE(first, nullptr);
    QMenu* file_menu = nullptr;
    for (QObject* owner : first->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(owner); menu != nullptr && menu->isWindow()) {
            file_menu = menu;
        }
    }
    ASSERT_NE(file_menu, nullptr);
    emit file_menu->aboutToShow();
    QStringList recent;
    for (QAction* action : file_menu->actions()) {
        const UINT id = Frame().GetCommandRegistry().FindCommandId(action);
        if (id >= ID_RECENT_FILE_FIRST && id <= ID_RECENT_FILE_LAST) {
            recent << action->text();
        }
    }
    ASSERT_EQ(recent.size(), 2);
    EXPECT_TRUE(recent[0].endsWith(QStringLiteral("/a.sql"))) << recent[0].toStdString();
    EXPECT_TRUE(recent[1].endsWith(QStringLiteral("/A.sql"))) << recent[1].toStdString();
    ASSERT_TRUE(RunCommand(ID_RECENT_FILE_FIRST + 1));
    EXPECT_EQ(&Script(), upper);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ScriptTabsProgram, AFileChangedOnDiskAsksOnTheNextActivationAndReloadsOnYes) {
    const std::string path = m_folder.Native("changing.sql");
    m_folder.Put("changing.sql", "SELECT 1;\n");
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(m_folder.Path("changing.sql"))), nullptr);
    Reactivate();
    EXPECT_TRUE(m_boxes.empty()) << "nothing changed yet";

    // No keeps the text; the same change does not ask twice.
    m_folder.Put("changing.sql", "SELECT 2;\n");
    Touch(path, 2);
    m_box_answer = IDNO;
    Reactivate();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find(path), std::string::npos);
    EXPECT_NE(U8(m_boxes[0]).find("This file has been modified."), std::string::npos);
    EXPECT_EQ(ScriptText(), "SELECT 1;\n");
    Reactivate();
    EXPECT_EQ(m_boxes.size(), 1u);

    // The next change, answered Yes, comes into the tab.
    m_folder.Put("changing.sql", "SELECT 3;\n");
    Touch(path, 4);
    m_box_answer = IDYES;
    Reactivate();
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(ScriptText(), "SELECT 3;\n");
    EXPECT_FALSE(Script().GetTextBuffer()->IsModified());
}

TEST_F(ScriptTabsProgram, ARefusedSaveKeepsItsTabAndStopsCloseOtherTabs) {
    KeepOneTab();
    Query().GetScriptTabs().SetTabText(0, CString(u"first"));
    Script().GetTextBuffer()->SetModified(false);
    CEditObjView* modified = Query().NewScriptTab(CString(u"modified"), -1);
    ASSERT_NE(modified, nullptr);
    modified->InsertText(CString(u"SELECT 'keep me';"));
    ASSERT_NE(Query().NewScriptTab(CString(u"plain"), -1), nullptr);
    ASSERT_NE(Query().NewScriptTab(CString(u"current"), -1), nullptr);

    m_box_answer = IDCANCEL;
    ASSERT_TRUE(RunCommand(ID_CLOSE_OTHER_TABS));
    EXPECT_EQ(Captions(), (std::vector<std::string>{"first", "modified", "current"}))
        << "\"plain\" closed, \"modified\" refused to, and \"first\" was never reached";
    EXPECT_EQ(m_boxes.size(), 1u);

    // Closing the modified script itself: Cancel keeps it with its text.
    Query().GetScriptTabs().SelectTab(1, /*set_focus=*/true);
    FocusScript();
    PressKey(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"first", "modified", "current"}));
    EXPECT_EQ(ScriptText(), "SELECT 'keep me';");
}

TEST_F(ScriptTabsProgram, DroppingTwoFilesOpensTwoTabs) {
    KeepOneTab();
    m_folder.Put("one.sql", "SELECT 1;");
    m_folder.Put("two.sql", "SELECT 2;");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(m_folder.Native("one.sql"))),
                  QUrl::fromLocalFile(QString::fromStdString(m_folder.Native("two.sql")))});
    // A file manager's drag offers the paths as text as well.
    data.setText(QStringLiteral("file names"));
    // Dropped on the script itself: the file drop passes the editor by.
    QWidget* target = Script().viewport();
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    Pump();
    EXPECT_EQ(Captions().size(), 3u);
    EXPECT_EQ(Captions()[1], "one.sql");
    EXPECT_EQ(Captions()[2], "two.sql");
    EXPECT_EQ(ScriptText(), "SELECT 2;");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ScriptTabsProgram, InsertFileKeepsTheTextOfTheFilesEncoding) {
    const struct {
        const char* name;
        std::string bytes;
        const char* text; // UTF-8
    } cases[] = {
        {"utf8.sql",
         "SELECT 'Gr\xC3\xBC\xC3\x9F"
         "e';\nSELECT 2;",
         "SELECT 'Gr\xC3\xBC\xC3\x9F"
         "e';\nSELECT 2;"},
        {"utf16.sql",
         std::string("\xFF\xFE"
                     "S\0'\0\xE9\0'\0",
                     10),
         "S'\xC3\xA9'"},
        {"ansi.sql", "SELECT 'caf\xE9';", "SELECT 'caf\xC3\xA9';"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_folder.Put(c.name, c.bytes);
        FocusScript();
        SetScriptText(CString(u"-- before\n"));
        ASSERT_TRUE(RunWithFileChosen(ID_INSERT_FILE, m_folder.Native(c.name)));
        EXPECT_EQ(ScriptText(), std::string("-- before\n") + c.text);
    }
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace

// A large script loads while the program keeps answering: a progress window
// with Cancel shows, the window's events go on during the load (a timer
// ticks), also once the file is read whole (the file closed) and before the
// text shows, and Cancel, then too, leaves the query window as it was,
// without a message. A load let run to its end shows the whole file, the
// comment left open on its first line colouring every line after it.
TEST_F(ScriptTabsProgram, ALargeFileLoadsWhileTheWindowAnswersAndCancelLeavesItAsItWas) {
    KeepOneTab();
    SetScriptText(CString(u"SELECT 'kept';"));
    constexpr int kLines = 600000; // about 40 MB
    const std::string line = "INSERT INTO t VALUES (1, 'one line of a large script, loaded whole');\n";
    const std::string path = m_folder.Native("large.sql");
    {
        std::ofstream out(path, std::ios::binary);
        out << "/* a comment left open\n";
        for (int line_idx = 0; line_idx < kLines; ++line_idx) {
            out << line;
        }
    }
    // Whether this process holds the file open: the read has not ended.
    const std::filesystem::path real_path = std::filesystem::canonical(path);
    const auto file_open = [&real_path] {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path(), error) == real_path) {
                return true;
            }
        }
        return false;
    };
    struct SCase {
        const char* name;
        bool cancel;
        bool once_read; // Cancel only once the file was read whole
    };
    const SCase kCases[] = {{"cancelled", true, false}, {"cancelled_once_read", true, true}, {"let_run", false, false}};
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CEditObjView* script_before = &Script();
        const int scripts_before = Query().GetScriptCount();
        int ticks_in_load = 0;
        int ticks_once_read = 0;
        bool cancel_clicked = false;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (progress == nullptr) {
                return;
            }
            ++ticks_in_load;
            const bool read = ticks_in_load >= 3 && !file_open();
            ticks_once_read += read ? 1 : 0;
            QPushButton* cancel = progress->findChild<QPushButton*>();
            if (c.cancel && !cancel_clicked && ticks_in_load >= 3 && (read || !c.once_read) && cancel != nullptr) {
                cancel_clicked = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        ticker.start();
        ASSERT_TRUE(RunWithFileChosen(ID_FILE_OPEN, path));
        ticker.stop();
        EXPECT_GE(ticks_in_load, 3) << "the window answered nothing while the file loaded";
        EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.empty() ? CString() : m_boxes[0]);
        if (c.cancel) {
            EXPECT_TRUE(cancel_clicked);
            EXPECT_EQ(Query().GetScriptCount(), scripts_before);
            EXPECT_EQ(&Script(), script_before);
            EXPECT_EQ(ScriptText(), "SELECT 'kept';");
            continue;
        }
        EXPECT_GT(ticks_once_read, 0) << "the window answered nothing between the read's end and the text shown";
        EXPECT_EQ(Query().GetScriptCount(), scripts_before + 1);
        EXPECT_EQ(ActiveCaption(), "large.sql");
        CTextBuffer& buffer = *Script().GetTextBuffer();
        ASSERT_EQ(buffer.GetLineCount(), kLines + 2);
        EXPECT_EQ(U8(buffer.GetLineText(kLines)) + "\n", line);
        const DWORD last_state = buffer.GetParseCookie(kLines);
        EXPECT_NE(last_state, 0u) << "the lines' states were not parsed";
        buffer.UpdateViews(nullptr, UPDATE_ALL, 0);
        EXPECT_EQ(buffer.GetParseCookie(kLines), last_state);
    }
}

// A pipe (FIFO) named where a script file is read waits for a writer that
// may never come: File > Open, Insert File and a file handed over as -o
// hands it over each come back at once with a box that says what it is,
// the script as it was, and the pipe left in place. A pipe put in the place
// of an open file that changed is not read either, and said once.
TEST_F(ScriptTabsProgram, APipeNamedAsAScriptFileIsRefusedAtOnce) {
    KeepOneTab();
    SetScriptText(CString(u"SELECT 'kept';"));
    const std::string path = m_folder.Native("pipe.sql");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<void()> open;
        const char* failure;
    } kCases[] = {
        {"file_open", [&] { ASSERT_TRUE(RunWithFileChosen(ID_FILE_OPEN, path)); }, "Unable to load file: "},
        {"insert_file",
         [&] {
             FocusScript();
             ASSERT_TRUE(RunWithFileChosen(ID_INSERT_FILE, path));
         },
         "Unable to read file: "},
        {"command_line_open", [&] { App().OpenFileInActiveWindow(CString(Utf8ToUtf16(path))); },
         "Unable to load file: "},
    };
    const int scripts_before = Query().GetScriptCount();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        c.open();
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(U8(m_boxes[0]).find(c.failure + path), std::string::npos) << U8(m_boxes[0]);
        EXPECT_NE(U8(m_boxes[0]).find("It is a pipe (FIFO), not a regular file"), std::string::npos) << U8(m_boxes[0]);
        EXPECT_EQ(Query().GetScriptCount(), scripts_before);
        EXPECT_EQ(ScriptText(), "SELECT 'kept';");
        EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);
    }

    const std::string changing = m_folder.Native("changing.sql");
    m_folder.Put("changing.sql", "SELECT 1;\n");
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(m_folder.Path("changing.sql"))), nullptr);
    std::filesystem::remove(changing);
    ASSERT_EQ(::mkfifo(changing.c_str(), 0600), 0);
    Touch(changing, 2);
    m_boxes.clear();
    m_box_answer = IDYES;
    Reactivate();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find("It is a pipe (FIFO), not a regular file"), std::string::npos) << U8(m_boxes[0]);
    EXPECT_EQ(ScriptText(), "SELECT 1;\n");
    Reactivate();
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(std::filesystem::status(changing).type(), std::filesystem::file_type::fifo);
}

// A file whose status says it is empty but whose reading never ends (a
// file of /proc linked in): File > Open goes on under the progress window
// once the file outgrows a small one, Cancel there leaves the window as it
// was, and Insert File, which reads on the window thread, stops at its limit
// and says so.
TEST_F(ScriptTabsProgram, AFileThatNeverEndsIsReadWithinBounds) {
    KeepOneTab();
    SetScriptText(CString(u"SELECT 'kept';"));
    const std::string path = m_folder.Native("endless.sql");
    std::filesystem::create_symlink("/proc/self/pagemap", path);
    const int scripts_before = Query().GetScriptCount();
    int ticks_in_load = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (progress == nullptr || ++ticks_in_load != 3) {
            return;
        }
        if (QPushButton* cancel = progress->findChild<QPushButton*>()) {
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    ticker.start();
    ASSERT_TRUE(RunWithFileChosen(ID_FILE_OPEN, path));
    ticker.stop();
    EXPECT_GE(ticks_in_load, 3) << "the read went on without the progress window";
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.empty() ? CString() : m_boxes[0]);
    EXPECT_EQ(Query().GetScriptCount(), scripts_before);
    EXPECT_EQ(ScriptText(), "SELECT 'kept';");

    FocusScript();
    ASSERT_TRUE(RunWithFileChosen(ID_INSERT_FILE, path));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(U8(m_boxes[0]).find("larger than 16 MB"), std::string::npos) << U8(m_boxes[0]);
    EXPECT_EQ(ScriptText(), "SELECT 'kept';");
}
