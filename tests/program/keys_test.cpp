// The keys and menus of the running program: every key of the text view's
// accelerator table and of the editor key table, pressed where it acts, runs
// its command; the main keys have their effects; the menu bar follows the
// active window; the context menus open from the mouse and the keyboard.

#include "tests/support/program_fixture.h"

#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>

#include "editor/editor_key_table.h"
#include "framework/menu_bar.h"
#include "framework/new_menu.h"
#include "framework/split_wnd.h"
#include "grid/grid_wnd.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/key_map.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/login_dialog.h"
#include "windows/object_properties_dlg.h"
#include "windows/query_script_files.h"

namespace {

// Commands some key binds whose handlers belong to parts of the program not
// built yet: nothing in the running program handles them, so their keys run
// nothing. Each key is pressed like every other.
const std::map<UINT, const char*> kNotBuiltCommands = {};

// Commands that are built but stay disabled in the demo's setup, so their
// keys run nothing there.
const std::map<UINT, const char*> kDisabledHere = {
    {ID_CLOSE_RESULT_TAB, "closes a result tab only with per-statement result tabs, off in the demo's settings"},
    {ID_HELP, "help is disabled when no help folder is installed beside the program"},
    {ID_BEGIN_TRANSACTION, "the demo's SQLite connection has no transaction commands"},
    {ID_COMMIT_TRAN, "the demo's SQLite connection has no transaction commands"},
    {ID_ROLLBACK, "the demo's SQLite connection has no transaction commands"},
    {ID_PARSE, "SQLite cannot check a statement without running it"},
};

// Where a command of the editor key table acts: the result grid for the
// grid's copy and compare commands, the script view for the others.
bool ActsInGrid(UINT command) {
    static const std::set<UINT> kGridCommands = {ID_GRID_COPY, ID_COPY_WITH_COL_NAMES, ID_COPY_COL_NAMES,
                                                 ID_DIFF_GRID_SEL, ID_DIFF_RESULTS};
    return kGridCommands.count(command) != 0;
}

std::string KeyText(const ACCEL& accel) {
    KFixedString256 text;
    AppendAcceleratorKeyText(accel, text);
    return QString::fromUtf16(text.GetText()).toStdString();
}

// Closes whatever a command opens that would wait for the user: a modal
// dialog is rejected, a popup menu closed (its command ids noted first).
class KInputCloser {
public:
    KInputCloser() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { CloseOne(); });
        m_timer.start();
    }

    // The command ids of the popup menus closed so far, one list per menu.
    std::vector<std::vector<UINT>> menus;
    int dialogs = 0;

private:
    void CloseOne() {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            std::vector<UINT> ids;
            for (QAction* action : popup->actions()) {
                const QVariant id = action->property("tw_command_id");
                if (id.isValid()) {
                    ids.push_back(id.toUInt());
                }
            }
            menus.push_back(std::move(ids));
            popup->close();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    }

    QTimer m_timer;
};

class KeysTest : public CProgramTest {
protected:
    void SetUp() override {
        CProgramTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        Frame().GetCommandRegistry().SetExecuteObserver([this](UINT id) { m_ran.push_back(id); });
    }
    void TearDown() override {
        if (CMainFrame* frame = App().GetMainFrame()) {
            frame->GetCommandRegistry().SetExecuteObserver(nullptr);
        }
        CProgramTest::TearDown();
    }

    bool Ran(UINT command) const {
        return std::find(m_ran.begin(), m_ran.end(), command) != m_ran.end();
    }
    CGridWnd& Grid() {
        return Query().GetResults().GetGrid();
    }
    void FocusGrid() {
        Grid().setFocus(Qt::MouseFocusReason);
        Pump();
    }
    // A dialog a key opened (and the closer rejected) may leave no window
    // active; the main window becomes the active one again.
    void ActivateFrame() {
        if (QApplication::activeWindow() != &Frame()) {
            Frame().activateWindow();
            QApplication::setActiveWindow(&Frame());
            Pump();
        }
        QMdiArea& area = Frame().GetMdiArea();
        if (area.activeSubWindow() == nullptr && area.currentSubWindow() != nullptr) {
            area.setActiveSubWindow(area.currentSubWindow());
            Pump();
        }
    }
    // The script holds two statements, all of it selected, with an undo
    // record; the clipboard holds text to paste.
    void PrepareScript() {
        ActivateFrame();
        FocusScript();
        // Out of column mode (Alt+C switches it on and it stays on), with no
        // bookmark left from a key before.
        if ((Script().GetViewFlags() & VF_COLUMN_MODE) != 0) {
            Script().OnCommand(ID_COLUMN_MODE);
        }
        Script().OnCommand(ID_CLEAR_BOOKMARKS);
        SetScriptText(CString(u"SELECT 1 AS a;\nSELECT 2 AS b;\n"));
        Script().SelectAll();
        QApplication::clipboard()->setText(QStringLiteral("SELECT 3 AS c;"));
        Pump();
    }
    // The grid shows rows, all of them selected.
    void PrepareGrid() {
        ActivateFrame();
        if (ShownRows() <= 0) {
            FocusScript();
            SetScriptText(CString(u"SELECT 1 AS a, 2 AS b UNION ALL SELECT 3, 4;"));
            ASSERT_TRUE(RunCommand(ID_EXECUTE));
            ASSERT_TRUE(WaitForRunEnd());
        }
        FocusGrid();
        Grid().SelectAll();
        Pump();
    }
    // Puts back what a key may have changed in the layout, so the next key
    // finds the script view and the grid on screen.
    void RestoreLayout() {
        const STSplitState& state = Query().GetSplitter().GetState();
        if (state.editor_maximised) {
            Query().OnCommand(ID_TOGGLE_MAX_EDITOR);
        }
        if (Query().GetSplitter().GetState().results_maximised) {
            Query().OnCommand(ID_TOGGLE_MAX_RESULTS);
        }
        Pump();
    }
    void Press(const ACCEL& accel) {
        const QKeyCombination combination = QtKeyFromVirtualKey(accel.key, accel.fVirt);
        PressKey(combination.key(), combination.keyboardModifiers());
    }

    std::vector<UINT> m_ran;
};

struct SKeyRow {
    ACCEL accel;
    bool in_grid;
    const char* table;
    // Commands the same table binds to the same key before this one, in the
    // same place: the key runs the first of them that is enabled there.
    std::vector<UINT> bound_before;
};

std::vector<SKeyRow> AllKeyRows() {
    std::vector<SKeyRow> rows;
    for (const ACCEL& accel : LoadEditorAccelerators(IDR_TEXT_VIEW_ACCEL)) {
        rows.push_back({accel, false, "text view table", {}});
    }
    const std::vector<ACCEL> editor_table = KeyTableAccelerators(theEditorKeyTable);
    for (auto it = editor_table.begin(); it != editor_table.end(); ++it) {
        SKeyRow row{*it, ActsInGrid(it->cmd), "editor key table", {}};
        for (auto before = editor_table.begin(); before != it; ++before) {
            if (before->key == it->key && before->fVirt == it->fVirt && ActsInGrid(before->cmd) == row.in_grid) {
                row.bound_before.push_back(before->cmd);
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST_F(KeysTest, EveryKeyOfBothTablesRunsItsCommandWhereItActs) {
    KInputCloser closer;
    for (const SKeyRow& row : AllKeyRows()) {
        const UINT command = row.accel.cmd;
        SCOPED_TRACE(std::string(row.table) + ": " + KeyText(row.accel) + " -> " + std::to_string(command));
        if (row.in_grid) {
            PrepareGrid();
        } else {
            PrepareScript();
            // Commands that need something done before them.
            if (command == ID_EDIT_REDO) {
                Script().OnCommand(ID_EDIT_UNDO);
            } else if (command == ID_CLEAR_BOOKMARKS || command == ID_NEXT_BOOKMARK || command == ID_PREV_BOOKMARK) {
                Script().OnCommand(ID_TOGGLE_BOOKMARK);
            } else if (command == ID_PASTE_AS_COLUMN_BLOCK_FILL) {
                Script().OnCommand(ID_COLUMN_MODE);
                Script().SelectAll();
            } else if (command == ID_OBJECT_PROPERTIES || command == ID_LOCATE_OBJECT ||
                       command == ID_SCRIPT_OBJECT_IN_NEW) {
                // The caret on a table of the demo database.
                SetScriptText(CString(u"SELECT * FROM customers"));
                Script().SetSelectionRange(STextPos{17, 0}, STextPos{17, 0}, /*caret_at_start=*/false);
            } else if (command == ID_PASTE_GRID_ALT) {
                // Grid data on the clipboard, as a grid's copy leaves it.
                PrepareGrid();
                Grid().CopyToClipboard(/*with_titles=*/false);
                FocusScript();
            }
        }
        m_ran.clear();
        Press(row.accel);
        Frame().CloseFindDialogs();
        // The second Quick Diff key opens the compare window; the keys go on
        // in the query window.
        for (QMdiSubWindow* window : Frame().GetMdiArea().subWindowList()) {
            if (dynamic_cast<CQueryChildWnd*>(window) == nullptr) {
                window->close();
            }
        }
        ActivateFrame();
        ASSERT_NE(ActiveChild(), nullptr) << "the query window went away";
        // A modeless dialog a key opened goes before the next key.
        for (CDlg_ObjectProperties* dialog : Query().findChildren<CDlg_ObjectProperties*>()) {
            dialog->reject();
        }
        ASSERT_TRUE(WaitForRunEnd());
        const auto not_built = kNotBuiltCommands.find(command);
        const auto disabled = kDisabledHere.find(command);
        if (not_built != kNotBuiltCommands.end()) {
            EXPECT_FALSE(Ran(command)) << "listed as not built (" << not_built->second << ") but it ran";
        } else if (disabled != kDisabledHere.end()) {
            EXPECT_FALSE(Ran(command)) << "listed as disabled (" << disabled->second << ") but it ran";
        } else {
            const bool earlier_ran = std::any_of(row.bound_before.begin(), row.bound_before.end(),
                                                 [this](UINT earlier) { return Ran(earlier); });
            EXPECT_TRUE(Ran(command) || earlier_ran) << "the key ran nothing of it";
        }
        RestoreLayout();
    }
}

} // namespace

namespace {

// The clipboard's text now, and the clipboard emptied for the next copy.
QString TakeClipboardText() {
    const QString text = QApplication::clipboard()->text();
    QApplication::clipboard()->clear();
    return text;
}

TEST_F(KeysTest, ExecuteKeysRunTheScriptAndItsRowsReachTheGrid) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int rows;
    } cases[] = {
        {"F5", Qt::Key_F5, Qt::NoModifier, 3},
        {"Ctrl+E", Qt::Key_E, Qt::ControlModifier, 5},
        {"Ctrl+Shift+F5", Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FocusScript();
        CString script;
        script.Format(u"SELECT name FROM customers ORDER BY name LIMIT %d;", c.rows);
        SetScriptText(script);
        m_ran.clear();
        PressKey(c.key, c.modifiers);
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_TRUE(Ran(ID_EXECUTE));
        EXPECT_EQ(ShownRows(), c.rows);
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(KeysTest, EscapeCancelsARunningQuery) {
    FocusScript();
    // Counting to two thousand million takes SQLite minutes.
    SetScriptText(CString(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000)\n"
                          u"SELECT count(*) FROM n;"));
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(Query().IsQueryRunning());
    Pump(200);
    ASSERT_TRUE(Query().IsQueryRunning());
    m_ran.clear();
    PressKey(Qt::Key_Escape);
    EXPECT_TRUE(Ran(ID_CANCEL_QUERY));
    ASSERT_TRUE(WaitForRunEnd(20000)) << "the count still runs";
    EXPECT_LE(ShownRows(), 0) << "a cancelled count shows no count";

    // With nothing running Escape is the focused widget's again: the script
    // view keeps its text and nothing is cancelled.
    m_ran.clear();
    PressKey(Qt::Key_Escape);
    EXPECT_FALSE(Ran(ID_CANCEL_QUERY));
}

TEST_F(KeysTest, CtrlSSavesTheActiveScriptToItsFile) {
    const std::string path = m_sandbox.DocumentsDir() + "/keys.sql";
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SELECT 1;\n");
    }
    ASSERT_NE(Query().GetScriptFiles().OpenScriptFile(CString(QString::fromStdString(path).toStdU16String().c_str())),
              nullptr);
    FocusScript();
    PressKey(Qt::Key_Home, Qt::ControlModifier);
    TypeText("--");
    ASSERT_TRUE(Script().GetTextBuffer()->IsModified());
    m_ran.clear();
    PressKey(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(Ran(ID_SAVE_FILE));
    EXPECT_FALSE(Script().GetTextBuffer()->IsModified());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("--SELECT 1;"));
    EXPECT_TRUE(m_boxes.empty()) << "an explicit save asks nothing";
}

TEST_F(KeysTest, GridCopyKeysCopyWithAndWithoutColumnNames) {
    ASSERT_TRUE(RunScript(CString(u"SELECT 1 AS alpha, 2 AS beta;")));
    ASSERT_EQ(ShownRows(), 1);
    Grid().setFocus(Qt::MouseFocusReason);
    Pump();
    PressKey(Qt::Key_A, Qt::ControlModifier);
    TakeClipboardText();

    PressKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString with_names = TakeClipboardText();
    EXPECT_TRUE(with_names.contains(QStringLiteral("alpha")) && with_names.contains(QStringLiteral("beta")))
        << with_names.toStdString();
    EXPECT_TRUE(with_names.contains(QStringLiteral("1")));

    PressKey(Qt::Key_C, Qt::ControlModifier);
    const QString values = TakeClipboardText();
    EXPECT_TRUE(values.contains(QStringLiteral("1"))) << values.toStdString();
    EXPECT_FALSE(values.contains(QStringLiteral("alpha")));
}

// The action of a command in the bar's menus; null when none shows it.
QAction* FindMenuAction(const QMenuBar& bar, UINT command) {
    for (QAction* top : bar.actions()) {
        if (top->menu() == nullptr) {
            continue;
        }
        for (QAction* action : top->menu()->actions()) {
            if (action->property("tw_command_id").toUInt() == command) {
                return action;
            }
        }
    }
    return nullptr;
}

TEST_F(KeysTest, MenuBarShowsTheActiveWindowsMenu) {
    auto* bar = dynamic_cast<CNewMenuBar*>(Frame().menuWidget());
    ASSERT_NE(bar, nullptr);
    CDocTemplate* editor = App().FindDocTemplate(kTemplateEditor);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->GetSharedMenu(), nullptr);
    EXPECT_EQ(bar->GetNewMenu(), editor->GetSharedMenu()) << "a query window shows its own menus";
    EXPECT_EQ(bar->actions().size(), 9);

    // The query window's commands are there, and they run from the menu.
    FocusScript();
    for (const UINT command : {ID_EXEC_LINE, ID_EXEC_STATEMENT, ID_EXEC_BLOCK, ID_RESULTS_IN_TEXT}) {
        SCOPED_TRACE(command);
        QAction* action = FindMenuAction(*bar, command);
        ASSERT_NE(action, nullptr);
        Frame().GetCommandRegistry().UpdateActions();
        m_ran.clear();
        action->trigger();
        ASSERT_TRUE(WaitForRunEnd());
        EXPECT_TRUE(Ran(command));
        FocusScript();
    }

    m_box_answer = IDNO;
    Frame().GetMdiArea().closeAllSubWindows();
    Pump();
    EXPECT_EQ(bar->GetNewMenu(), &Frame().GetFrameMenu()) << "without a window the frame's own menus";
    EXPECT_EQ(bar->actions().size(), 5);
    EXPECT_EQ(FindMenuAction(*bar, ID_EXECUTE), nullptr);
}

TEST_F(KeysTest, ContextMenusOpenFromTheMouseTheMenuKeyAndShiftF10) {
    FocusScript();
    PressKey(Qt::Key_F5);
    ASSERT_TRUE(WaitForRunEnd());
    KInputCloser closer;
    // Waits until the closer has seen `count` menus; the last one's ids.
    const auto menu_number = [this, &closer](size_t count) {
        WaitUntil([&] { return closer.menus.size() >= count; });
        ActivateFrame();
        return closer.menus.size() >= count ? closer.menus[count - 1] : std::vector<UINT>{};
    };
    const auto has = [](const std::vector<UINT>& ids, UINT command) {
        return std::find(ids.begin(), ids.end(), command) != ids.end();
    };

    FocusScript();
    QTest::mouseClick(Window(), Qt::RightButton, Qt::NoModifier, Script().viewport()->mapTo(&Frame(), QPoint(40, 8)));
    EXPECT_TRUE(has(menu_number(1), ID_EXECUTE)) << "right click in the script view";

    FocusScript();
    PressKey(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(has(menu_number(2), ID_EXECUTE)) << "Shift+F10 in the script view";

    QTest::mouseClick(Window(), Qt::RightButton, Qt::NoModifier, Grid().viewport()->mapTo(&Frame(), QPoint(60, 8)));
    EXPECT_TRUE(has(menu_number(3), ID_GRID_COPY)) << "right click in the grid";

    FocusGrid();
    PressKey(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(has(menu_number(4), ID_GRID_COPY)) << "Shift+F10 in the grid";

    // The context-menu key, here without the window system's own event.
    FocusScript();
    PressKey(Qt::Key_Menu);
    EXPECT_TRUE(has(menu_number(5), ID_EXECUTE)) << "the context-menu key in the script view";
    FocusGrid();
    PressKey(Qt::Key_Menu);
    EXPECT_TRUE(has(menu_number(6), ID_GRID_COPY)) << "the context-menu key in the grid";
    Pump(100);
    EXPECT_EQ(closer.menus.size(), 6u) << "one menu each time";
}

} // namespace

namespace {

// Answers the next file dialog with `paths` (several for an open dialog
// that takes several files); a dialog that does not take them is rejected
// rather than left waiting.
class KFileDialogAnswer {
public:
    explicit KFileDialogAnswer(QStringList paths) : m_paths(std::move(paths)) {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    bool answered = false;
    bool rejected = false;

private:
    static constexpr int kMaxAttempts = 5;

    void Answer() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        if (++m_attempts > kMaxAttempts) {
            rejected = true;
            dialog->reject();
            return;
        }
        answered = true;
        dialog->setDirectory(QFileInfo(m_paths.front()).absolutePath());
        QStringList names;
        for (const QString& path : m_paths) {
            names << QStringLiteral("\"%1\"").arg(QFileInfo(path).fileName());
        }
        // Typed into the name box, as a user picks several files.
        if (auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name_box->setText(m_paths.size() == 1 ? QFileInfo(m_paths.front()).fileName()
                                                  : names.join(QLatin1Char(' ')));
        }
        QMetaObject::invokeMethod(dialog, "accept");
    }

    QStringList m_paths;
    QTimer m_timer;
    int m_attempts = 0;
};

QString WriteScriptFile(const std::string& path, const char* text) {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
    }
    return QString::fromStdString(path);
}

TEST_F(KeysTest, FileKeysMakeOpenAndSaveScripts) {
    const QString first = WriteScriptFile(m_sandbox.DocumentsDir() + "/first.sql", "SELECT 1;\n");
    const QString second = WriteScriptFile(m_sandbox.DocumentsDir() + "/second.sql", "SELECT 2;\n");
    FocusScript();
    const int before = Query().GetScriptCount();

    PressKey(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Query().GetScriptCount(), before + 1) << "Ctrl+N: a new script tab";

    {
        KFileDialogAnswer answer({first, second});
        PressKey(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(answer.answered && !answer.rejected) << "Ctrl+O shows the Open dialog";
    }
    ASSERT_EQ(Query().GetScriptCount(), before + 3) << "Ctrl+O: each chosen file in a tab of its own";
    EXPECT_EQ(ToQString(Script().GetTextBuffer()->GetFilePath()), second);

    const QString copy = QString::fromStdString(m_sandbox.DocumentsDir() + "/copy.sql");
    {
        KFileDialogAnswer answer({copy});
        FocusScript();
        PressKey(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(answer.answered && !answer.rejected) << "Ctrl+Shift+S shows the Save As dialog";
    }
    QFile saved(copy);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << "Save As wrote the file";
    EXPECT_TRUE(saved.readAll().startsWith("SELECT 2;"));
    EXPECT_EQ(Script().GetTextBuffer()->GetTitle(), CString(u"copy.sql"));
}

TEST_F(KeysTest, CtrlOWithoutAQueryWindowOpensTheFileInANewOne) {
    const QString path = WriteScriptFile(m_sandbox.DocumentsDir() + "/alone.sql", "SELECT 3;\n");
    Frame().GetMdiArea().closeAllSubWindows();
    Pump();
    ASSERT_EQ(ActiveChild(), nullptr);
    // The login dialog's place: the demo's registered server, connected
    // without showing the dialog.
    CTarvonDoc::SetLoginConnectForTesting(
        [](KConnectionHandler& handler, DBMS_TYPE, const char16_t*, UINT, QWidget* parent) {
            return ConnectWithLoginDialog(&handler, DBMS_SQLITE, u"Demo", LOGIN_SILENT, parent);
        });
    {
        KFileDialogAnswer answer({path});
        PressKey(Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(answer.answered && !answer.rejected);
    }
    CTarvonDoc::SetLoginConnectForTesting(nullptr);
    ASSERT_NE(ActiveChild(), nullptr) << "a new query window";
    EXPECT_EQ(Script().GetTextBuffer()->GetTitle(), CString(u"alone.sql"));
}

TEST_F(KeysTest, ExitClosesTheMainWindowAndSavesTheSession) {
    FocusScript();
    SetScriptText(CString(u"SELECT 42 AS kept_by_the_session;"));
    const QString session_path = ToQString(App().GetSessionSavePath());
    QAction* exit = FindMenuAction(*dynamic_cast<CNewMenuBar*>(Frame().menuWidget()), ID_APP_EXIT);
    ASSERT_NE(exit, nullptr);
    Frame().GetCommandRegistry().UpdateActions();
    exit->trigger();
    Pump();
    EXPECT_FALSE(Frame().isVisible()) << "File > Exit closed the main window";
    EXPECT_TRUE(Ran(ID_APP_EXIT));
    QFile session(session_path);
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    // Session files are UTF-16.
    const QByteArray content = session.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(content.constData()), content.size() / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("kept_by_the_session"))) << "the session holds the unsaved script";
}

TEST_F(KeysTest, WindowKeysMoveBetweenChildWindowsAndTheMenuFollows) {
    QMdiSubWindow* query = Frame().GetMdiArea().activeSubWindow();
    ASSERT_NE(App().OpenNewDocument(kTemplateServer), nullptr);
    Pump();
    QMdiSubWindow* server = Frame().GetMdiArea().activeSubWindow();
    ASSERT_NE(server, query);
    auto* bar = dynamic_cast<CNewMenuBar*>(Frame().menuWidget());
    EXPECT_EQ(bar->GetNewMenu(), App().FindDocTemplate(kTemplateServer)->GetSharedMenu());

    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QMdiSubWindow* active_after;
    } cases[] = {
        {"Ctrl+F6", Qt::Key_F6, Qt::ControlModifier, query},
        {"Ctrl+Shift+F6", Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier, server},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, query},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PressKey(c.key, c.modifiers);
        EXPECT_EQ(Frame().GetMdiArea().activeSubWindow(), c.active_after);
    }
    EXPECT_EQ(bar->GetNewMenu(), App().FindDocTemplate(kTemplateServer)->GetSharedMenu());
    PressKey(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(bar->GetNewMenu(), App().FindDocTemplate(kTemplateEditor)->GetSharedMenu());
}

} // namespace
