// Session files: what a closing application saves and the next start
// restores, files that cannot be restored, placements and the main window's
// title.

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <fstream>
#include <string>

#include "app_test_support.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "shell/main_frame.h"
#include "shell/query_window_factory.h"
#include "shell/session_files.h"
#include "shell/tarvon_app.h"
#include "shell/wait_dlg.h"
#include "tests/support/utf_text.h"

namespace {

// The whole text of a query window's active script.
std::string ScriptText(CMDIChildBaseWnd* window) {
    auto* query = dynamic_cast<CQueryChildWnd*>(window);
    CEditObjView* view = query != nullptr ? query->GetQueryWindow().GetActiveScriptView() : nullptr;
    if (view == nullptr) {
        return "<no script view>";
    }
    CTextBuffer& buffer = *view->GetTextBuffer();
    std::string text;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        text += (line > 0 ? "\n" : "") + U8(buffer.GetLineText(line));
    }
    return text;
}

class SessionFiles : public CAppTest {
protected:
    void SetUp() override {
        CAppTest::SetUp();
        // The session names a server; the test's "login" opens the SQLite
        // file of that name in the test folder, and fails for "broken".
        CTarvonDoc::SetLoginConnectForTesting(
            [this](KConnectionHandler& handler, DBMS_TYPE type, const char16_t* server, UINT, QWidget*) {
                ++m_login_count;
                const std::string name = Utf16ToUtf8(server);
                if (name == "broken" || name.empty()) {
                    return false;
                }
                const std::u16string file = m_folder.Database(name + ".db");
                return handler.Connect(type, server, file.c_str(), u"", u"", u"", true, false);
            });
    }

    // The windows of the running application, oldest first.
    static std::vector<CMDIChildBaseWnd*> Windows(const CTarvonApp& app) {
        std::vector<CMDIChildBaseWnd*> windows;
        for (QMdiSubWindow* sub : app.GetMainFrame()->GetMdiArea().subWindowList(QMdiArea::CreationOrder)) {
            if (auto* child = dynamic_cast<CMDIChildBaseWnd*>(sub)) {
                windows.push_back(child);
            }
        }
        return windows;
    }

    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(m_folder.Native(name), std::ios::binary) << text;
    }
};

} // namespace

// Two query windows, one with a typed script, the second active and
// maximised: closing the application saves them, and the next start brings
// them back connected, with the script, the active window and its state.
TEST_F(SessionFiles, ClosingSavesTheWindowsAndTheNextStartRestoresThem) {
    WriteSetting(kGeneralOpenSessionConnections, 1);
    {
        CTarvonApp app(m_argc, m_argv);
        ASSERT_TRUE(app.InitInstance());
        ASSERT_EQ(m_login_count, 1) << "no session yet: the first connection's dialog";
        CMDIChildBaseWnd* first = app.OpenQueryWindow(DBMS_SQLITE, u"alpha", u"", u"", u"", u"", false, false);
        CMDIChildBaseWnd* second = app.OpenQueryWindow(DBMS_SQLITE, u"beta", u"", u"", u"", u"", false, false);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        auto* query = dynamic_cast<CQueryChildWnd*>(first);
        ASSERT_NE(query, nullptr);
        query->GetQueryWindow().GetActiveScriptView()->InsertText(CString(u"SELECT 1;\nSELECT 2;"), INS_NO_UNDO);
        app.GetMainFrame()->GetMdiArea().setActiveSubWindow(second);
        second->showMaximized();
        QApplication::processEvents();
        app.GetMainFrame()->close();
        app.ExitInstance();
    }
    const CString saved = BuildConfigFilePath(kDefaultSessionFileName);
    ASSERT_TRUE(std::filesystem::exists(Utf16ToUtf8(saved.View()))) << U8(saved);

    m_login_count = 0;
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(m_login_count, 2) << "each window connects; no first-connection dialog";
    const std::vector<CMDIChildBaseWnd*> windows = Windows(app);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(ScriptText(windows[0]), "SELECT 1;\nSELECT 2;");
    for (CMDIChildBaseWnd* window : windows) {
        auto* document = dynamic_cast<CTarvonDoc*>(window->GetDocument());
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->GetConnection().IsIdle()) << "connected";
    }
    EXPECT_EQ(app.GetMainFrame()->GetMdiArea().activeSubWindow(), windows[1]);
    EXPECT_TRUE(windows[1]->isMaximized());
    EXPECT_EQ(U8(app.GetLastSessionPath()), U8(saved));
    app.GetMainFrame()->close();
    app.ExitInstance();
}

// A file that cannot be restored leaves the start-up to the first
// connection's dialog and forgets the path; a window that cannot be restored
// at all is not opened (the session keeps it) while the others load.
TEST_F(SessionFiles, FilesThatCannotBeRestoredFallBackToTheDialog) {
    WriteSetting(kGeneralOpenSessionConnections, 1);
    struct Case {
        const char* name;
        std::string text;
        size_t windows; // 0: the dialog opens instead
    };
    const std::string documents_head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WORKSPACE><DOCUMENTS>";
    const Case kCases[] = {
        {"malformed", "<WORKSPACE><DOCUMENTS>", 0},
        {"other_root", "<SESSION><DOCUMENTS><DOCUMENT type=\"Editor\"/></DOCUMENTS></SESSION>", 0},
        {"no_documents", "<WORKSPACE/>", 0},
        {"empty_documents", "<WORKSPACE><DOCUMENTS/></WORKSPACE>", 0},
        {"one_of_two_fails",
         documents_head + "<DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"broken\"/></DOCUMENT>" +
             "<DOCUMENT type=\"Nothing\"/>" +
             "<DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"gamma\"/></DOCUMENT></DOCUMENTS></WORKSPACE>",
         1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        WriteFile("session.state", c.text);
        const std::u16string path = m_folder.Path("session.state");
        ASSERT_TRUE(WriteProfileValue(u"Main", u"LastWorkspaceU", path.c_str()));
        m_login_count = 0;
        CTarvonApp app(m_argc, m_argv);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(Windows(app).size(), c.windows);
        if (c.windows == 0) {
            EXPECT_EQ(m_login_count, 1) << "the first connection's dialog";
            EXPECT_TRUE(app.GetLastSessionPath().IsEmpty());
        } else {
            EXPECT_EQ(U8(app.GetLastSessionPath()), Utf16ToUtf8(path));
            EXPECT_EQ(app.GetMainFrame()->windowTitle().toStdString(), "Tarvon - session");
        }
        // The next case writes its own file: this one must not be saved over.
        WriteSetting(kGeneralSessionState, 0);
        app.GetMainFrame()->close();
        app.ExitInstance();
        WriteSetting(kGeneralSessionState, 1);
    }
}

// A main window placed at the end of the int range by a hand-edited session
// comes up on the screens, and the exit saves the corrected placement.
TEST_F(SessionFiles, MainWindowAtTheEndOfTheIntRangeComesUpOnTheScreens) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect screens = screen->availableVirtualGeometry();
    WriteFile("session.state", "<WORKSPACE><WND_POS s=\"1\" l=\"2147483000\" t=\"2147483000\" r=\"2147483647\" "
                               "b=\"2147483647\"/><DOCUMENTS><DOCUMENT type=\"Editor\">"
                               "<CONNECTION type=\"14\" name=\"gamma\"/></DOCUMENT></DOCUMENTS></WORKSPACE>");
    const std::u16string path = m_folder.Path("session.state");
    ASSERT_TRUE(WriteProfileValue(u"Main", u"LastWorkspaceU", path.c_str()));
    {
        CTarvonApp app(m_argc, m_argv);
        ASSERT_TRUE(app.InitInstance());
        ASSERT_EQ(Windows(app).size(), 1u);
        const QRect placed = app.GetMainFrame()->normalGeometry();
        EXPECT_TRUE(screens.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        app.GetMainFrame()->close();
        app.ExitInstance();
    }
    SXMLParser saved;
    ASSERT_TRUE(saved.LoadFile(path.c_str()));
    const SXMLNodeRef placement = saved.GetRoot().FindChild(u"WND_POS");
    ASSERT_FALSE(placement.IsNull());
    const auto value = [&placement](const char16_t* name) {
        return placement.FindAttribute(name).GetNode().payload.ValueAsInt();
    };
    const QRect written(QPoint(value(u"l"), value(u"t")), QPoint(value(u"r") - 1, value(u"b") - 1));
    EXPECT_TRUE(screens.contains(written))
        << written.x() << "," << written.y() << " " << written.width() << "x" << written.height();
}

// A saved placement comes back; one whose left, top and right are 0 is not
// applied, whatever its bottom.
TEST_F(SessionFiles, PlacementsReadBackAndAnEmptyOneIsIgnored) {
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    SXMLParser document;
    SXMLNodeRef root = document.GetRoot(u"ROOT");
    SaveWindowPlacementXml(window, root);

    QWidget restored;
    restored.setGeometry(0, 0, 100, 100);
    LoadWindowPlacementXml(&restored, root);
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));

    SXMLParser empty;
    ASSERT_TRUE(empty.LoadText(u"<ROOT><WND_POS s=\"1\" l=\"0\" t=\"0\" r=\"0\" b=\"500\"/></ROOT>"));
    LoadWindowPlacementXml(&restored, empty.GetRoot());
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));
    LoadWindowPlacementXml(nullptr, root);

    // Hand-edited rectangles leave a window that can be seen and grabbed,
    // wholly on the screens, and what is saved back is that rectangle.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect screens = screen->availableVirtualGeometry();
    ASSERT_GE(screens.width(), 400);
    ASSERT_GE(screens.height(), 300);
    struct Case {
        const char* name;
        const char16_t* xml;
        QRect geometry; // an empty one: only that it lies on the screens
    };
    const int all_width = screens.width();
    const Case kCases[] = {
        {"inside_out", u"<R><WND_POS l=\"60\" t=\"70\" r=\"10\" b=\"20\"/></R>", QRect(60, 70, 300, 200)},
        {"far_away", u"<R><WND_POS l=\"900000\" t=\"900000\" r=\"900300\" b=\"900200\"/></R>", QRect(60, 70, 300, 200)},
        {"whole_int_range", u"<R><WND_POS l=\"-2147483647\" t=\"5\" r=\"2147483647\" b=\"400\"/></R>",
         QRect(screens.left(), 70, all_width, 395)},
        {"at_int_max", u"<R><WND_POS l=\"2147483647\" t=\"2147483647\" r=\"2147483647\" b=\"2147483647\"/></R>",
         QRect()},
        {"near_int_max", u"<R><WND_POS l=\"2147483000\" t=\"2147483400\" r=\"2147483647\" b=\"2147483647\"/></R>",
         QRect()},
        {"near_int_min", u"<R><WND_POS l=\"-2147483648\" t=\"-2147483648\" r=\"-2147483348\" b=\"-2147483448\"/></R>",
         QRect()},
        {"hanging_off_the_right", u"<R><WND_POS l=\"10000\" t=\"10\" r=\"10300\" b=\"210\"/></R>", QRect()},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restored.setGeometry(60, 70, 300, 200);
        SXMLParser edited;
        ASSERT_TRUE(edited.LoadText(c.xml));
        LoadWindowPlacementXml(&restored, edited.GetRoot());
        if (!c.geometry.isEmpty()) {
            EXPECT_EQ(restored.geometry(), c.geometry);
        }
        EXPECT_GE(restored.width(), 1);
        EXPECT_GE(restored.height(), 1);
        EXPECT_TRUE(screens.contains(restored.geometry())) << restored.geometry().x() << "," << restored.geometry().y();

        SXMLParser saved;
        SaveWindowPlacementXml(restored, saved.GetRoot(u"R"));
        const SXMLNodeRef element = saved.GetRoot().FindChild(u"WND_POS");
        const auto value = [&element](const char16_t* name) {
            return element.FindAttribute(name).GetNode().payload.ValueAsInt();
        };
        const QRect geometry = restored.geometry();
        EXPECT_EQ(QRect(QPoint(value(u"l"), value(u"t")), QPoint(value(u"r") - 1, value(u"b") - 1)), geometry)
            << "the corrected rectangle is saved back";
    }
}

// A stored extent below the window's minimum layout (saved while the window
// was collapsed) is not taken: the window keeps the extent it has.
TEST_F(SessionFiles, AStoredSizeBelowTheMinimumIsNotTaken) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* content = new QWidget(&window);
    content->setMinimumSize(300, 200);
    layout->addWidget(content);
    const QSize least = window.minimumSizeHint();
    ASSERT_GE(least.width(), 300);
    struct Case {
        const char* name;
        const char16_t* xml;
        QRect geometry;
    };
    const Case kCases[] = {
        {"collapsed_strip", u"<R><WND_POS l=\"10\" t=\"20\" r=\"680\" b=\"82\"/></R>", QRect(10, 20, 670, 500)},
        {"both_too_small", u"<R><WND_POS l=\"30\" t=\"40\" r=\"50\" b=\"60\"/></R>", QRect(30, 40, 700, 500)},
        {"large_enough", u"<R><WND_POS l=\"5\" t=\"6\" r=\"405\" b=\"306\"/></R>", QRect(5, 6, 400, 300)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        window.setGeometry(0, 0, 700, 500);
        SXMLParser stored;
        ASSERT_TRUE(stored.LoadText(c.xml));
        LoadWindowPlacementXml(&window, stored.GetRoot());
        EXPECT_EQ(window.geometry(), c.geometry);
    }
}

TEST(SessionTitle, NamesTheSessionUnlessItIsTheDefaultOne) {
    const std::pair<const char16_t*, const char*> kCases[] = {
        {u"", "Tarvon"},
        {u"/home/u/.local/share/Tarvon/Tarvon Default SessionU.state", "Tarvon"},
        {u"/elsewhere/TARVON DEFAULT SESSIONU.STATE", "Tarvon"},
        {u"/work/Reports.state", "Tarvon - Reports"},
        {u"/work/v1.2/nightly", "Tarvon - nightly"},
        {u"C:\\work\\Monthly.state", "Tarvon - Monthly"},
    };
    for (const auto& [path, title] : kCases) {
        EXPECT_EQ(U8(SessionWindowTitle(CString(path))), title) << Utf16ToUtf8(path);
    }
}

// While a session's windows open, a small window says so; it is gone once
// they are open.
TEST_F(SessionFiles, AWaitWindowShowsWhileTheWindowsOpen) {
    WriteSetting(kGeneralOpenSessionConnections, 1);
    WriteFile("waiting.state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<WORKSPACE><DOCUMENTS>"
                               "<DOCUMENT type=\"Editor\"><CONNECTION type=\"14\" name=\"alpha\"/></DOCUMENT>"
                               "</DOCUMENTS></WORKSPACE>");
    ASSERT_TRUE(WriteProfileValue(u"Main", u"LastWorkspaceU", m_folder.Path("waiting.state").c_str()));
    const auto shown_wait_text = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* wait = dynamic_cast<CWaitDlg*>(widget);
            if (wait != nullptr && wait->isVisible()) {
                return U8(wait->GetText());
            }
        }
        return std::string("<none>");
    };
    std::string while_connecting;
    CTarvonDoc::SetLoginConnectForTesting(
        [this, &while_connecting, &shown_wait_text](KConnectionHandler& handler, DBMS_TYPE type, const char16_t* server,
                                                    UINT, QWidget*) {
            while_connecting = shown_wait_text();
            const std::u16string file = m_folder.Database("alpha.db");
            return handler.Connect(type, server, file.c_str(), u"", u"", u"", true, false);
        });
    CTarvonApp app(m_argc, m_argv);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(Windows(app).size(), 1u);
    EXPECT_EQ(while_connecting, "\nRestoring Session State.\nPlease wait...");
    QApplication::processEvents();
    EXPECT_EQ(shown_wait_text(), "<none>");
    app.GetMainFrame()->close();
    app.ExitInstance();
}

// The recent-session list: the last one first, no path twice, at most its
// size, read back from the store as written, and shown in menus with its
// number and with every '&' doubled.
TEST_F(SessionFiles, RecentSessionListKeepsTheLastFirstAndReadsBack) {
    KRecentFileList list(kRecentSessionSection, kRecentSessionEntry, 3);
    for (const char16_t* path : {u"/s/a.state", u"/s/b.state", u"/s/a.state", u"/s/R&D.state", u"/s/c.state"}) {
        list.Add(CString(path));
    }
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(U8(list.GetPath(0)), "/s/c.state");
    EXPECT_EQ(U8(list.GetPath(1)), "/s/R&D.state");
    EXPECT_EQ(U8(list.GetPath(2)), "/s/a.state");
    EXPECT_EQ(U8(list.GetMenuText(1)), "02. /s/R&&D.state");
    list.WriteList();

    KRecentFileList read(kRecentSessionSection, kRecentSessionEntry, 3);
    read.ReadList();
    ASSERT_EQ(read.GetSize(), 3);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(U8(read.GetPath(index)), U8(list.GetPath(index)));
    }
    // A shorter list leaves no old entry behind.
    read.Remove(0);
    read.Remove(0);
    read.WriteList();
    list.ReadList();
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(U8(list.GetPath(0)), "/s/a.state");
}
