// The documents and the child-frame base: current directory, the session
// parts, the template registry.

#include <gmock/gmock.h>

#include <QApplication>
#include <QMdiArea>
#include <QPointer>

#include "app_test_support.h"
#include "foundation/default_settings.h"
#include "foundation/xml_parser.h"
#include "grid/export/data_exporter.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/tarvon_app.h"
#include "tests/support/utf_text.h"

namespace {} // namespace

using DocSession = CAppTest;

// Runs documents and frames in process and checks what they report and save. Session state travels
// through an in-memory XML tree: SaveSessionState fills it, and LoadSessionState reads such a tree
// into a fresh frame or document. The session tests that load a connection answer the login
// through a hook set on CTarvonDoc, while the saved-connection test opens a SQLite file in the
// fixture's folder. Tests that need the driver list or the export delimiters write the default
// settings first. The remaining tests follow ownership, from a registry that drops a document with
// its frame to a floating frame that deletes itself.
TEST_F(DocSession, CurrentDirIsTheFolderOfAPath) {
    struct Case {
        const char* name;
        const char16_t* path;
        const char* dir;
    };
    // Both kinds of slash end a folder. A path with no separator, or with one only at its very
    // start, has no folder part to cut and comes back whole: "/report.sql" stays "/report.sql" and
    // does not become "/".
    const Case kCases[] = {
        {"file_path", u"/home/ann/sql/report.sql", "/home/ann/sql"},
        {"windows_path", u"C:\\work\\a.sql", "C:\\work"},
        {"bare_name", u"report.sql", "report.sql"},
        {"root_only", u"/report.sql", "/report.sql"},
    };
    // Declared before the main frame, which reaches it through services, so that it is destroyed
    // after the frame.
    CTarvonApp app(m_argc, m_argv);
    // A child reaches the application through the main frame that holds it.
    SProgramServices services;
    services.app = &app;
    CMainFrame main_frame(services);
    const auto add_child = [&main_frame] {
        auto* child = new CMDIChildBaseWnd();
        // The area takes the child into its widget tree, so the main frame's destruction frees it
        // and the test deletes nothing.
        main_frame.GetMdiArea().addSubWindow(child);
        return child;
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        CMDIChildBaseWnd* frame = add_child();
        frame->SetCurrentDirFromPath(CString(c.path));
        EXPECT_EQ(U8(frame->GetCurrentDir()), c.dir);
        EXPECT_EQ(U8(app.GetFolder(kFolderQueryFiles)), c.dir) << "the query-file folder follows";
    }
    // By now the query-file folder holds "/report.sql" from the last case. A child without a
    // folder of its own reports that value through GetCurrentDir, while GetOwnCurrentDir stays
    // empty.
    CMDIChildBaseWnd* fresh = add_child();
    EXPECT_TRUE(fresh->GetOwnCurrentDir().IsEmpty());
    EXPECT_EQ(fresh->GetCurrentDir(), app.GetFolder(kFolderQueryFiles)) << "no own folder: the application's";
}

TEST_F(DocSession, ChildFrameKeepsItsDirectoryInTheSession) {
    SXMLParser document;
    SXMLNodeRef root = document.GetRoot(u"DOCUMENT");
    // Stands alone, outside any main frame: setting, saving and loading the folder must work
    // without an application behind the child.
    CMDIChildBaseWnd saved;
    EXPECT_TRUE(saved.SaveSessionState(root));
    // Having nothing to save counts as success, so the return value alone does not tell whether
    // the element exists.
    EXPECT_TRUE(root.FindChild(kSessionCurrentDir).IsNull()) << "nothing written without a folder";
    saved.SetCurrentDirFromPath(CString(u"/data/x.sql"));
    EXPECT_TRUE(saved.SaveSessionState(root));

    CMDIChildBaseWnd loaded;
    EXPECT_TRUE(loaded.LoadSessionState(root));
    // Asks for the frame's own folder, since GetCurrentDir could answer with a fallback and hide a
    // value that was not loaded.
    EXPECT_EQ(U8(loaded.GetOwnCurrentDir()), "/data");
}

TEST_F(DocSession, ConnectionPartNeedsTypeAndName) {
    struct SLogin {
        DBMS_TYPE type;
        std::string server;
        UINT flags;
    };
    std::vector<SLogin> logins;
    // Records each request and reports success without touching the handler, so the test sees only
    // whether the document asked and with what.
    CTarvonDoc::SetLoginConnectForTesting(
        [&logins](KConnectionHandler&, DBMS_TYPE type, const char16_t* server, UINT flags, QWidget*) {
            logins.push_back({type, Utf16ToUtf8(server), flags});
            return true;
        });

    struct Case {
        const char* name;
        const char16_t* xml;
        bool open_now;
        bool result;
        UINT flags; // 0: the dialog is not asked
    };
    // Both type and name must be present before a login is asked for. The flags 21 (0x15) and 23
    // (0x17) differ only in bit 0x2, which is set when open_now is false and the connection is
    // left for later.
    const Case kCases[] = {
        {"no_connection", u"<DOCUMENT/>", true, false, 0},
        {"type_without_name", u"<DOCUMENT><CONNECTION type=\"14\"/></DOCUMENT>", true, false, 0},
        {"connect_now", u"<DOCUMENT><CONNECTION type=\"14\" name=\"lite\"/></DOCUMENT>", true, true, 21},
        {"connect_later", u"<DOCUMENT><CONNECTION type=\"14\" name=\"lite\"/></DOCUMENT>", false, true, 23},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The hook appends to this one vector in every case, so leftovers would spoil the count.
        logins.clear();
        SXMLParser parser;
        ASSERT_TRUE(parser.LoadText(c.xml)) << U8(parser.GetErrorText());
        CTarvonDoc document;
        EXPECT_EQ(document.LoadSessionState(parser.GetRoot(), c.open_now), c.result);
        // Holds even where loading returned false: the mark means that a restore took place, not
        // that a connection came of it.
        EXPECT_TRUE(document.IsRestored());
        if (c.flags == 0) {
            EXPECT_TRUE(logins.empty());
            continue;
        }
        ASSERT_EQ(logins.size(), 1u);
        // The "14" in the XML is the numeric value of DBMS_SQLITE, so changing that enumerator
        // would break sessions already saved.
        EXPECT_EQ(logins[0].type, DBMS_SQLITE);
        EXPECT_EQ(logins[0].server, "lite");
        EXPECT_EQ(logins[0].flags, c.flags);
    }
}

// A connection that fails at restore leaves the document with the
// connection's parameters and the reason; until it connects, the session
// gets the CONNECTION element back as it was read.
TEST_F(DocSession, FailedConnectionKeepsTheDocumentAndWritesItBackAsRead) {
    std::vector<UINT> asked;
    CTarvonDoc::SetLoginConnectForTesting(
        [&asked](KConnectionHandler& handler, DBMS_TYPE type, const char16_t* server, UINT flags, QWidget*) {
            asked.push_back(flags);
            // Bit 0x2 marks the request to connect later. Without it the hook plays an unreachable
            // server, which forces the document into its second attempt.
            if ((flags & 0x2) == 0) {
                return false; // the server cannot be reached
            }
            // The handler gets a database path that differs from the session's "main". The checks
            // on the saved element can then tell values kept from the XML from values taken out of
            // the handler.
            return handler.Connect(type, server, u"/registered/db", u"", u"", u"", /*start_thread=*/false, false);
        });
    // The hook holds a reference to the local `asked`. This guard is declared after it, so it is
    // destroyed first and removes the hook while the vector still exists.
    struct SRestore {
        ~SRestore() {
            CTarvonDoc::SetLoginConnectForTesting(nullptr);
        }
    } restore;
    WriteDefaultSettings();
    SXMLParser parser;
    ASSERT_TRUE(parser.LoadText(u"<DOCUMENT><CONNECTION type=\"14\" name=\"lost\" db=\"main\" sdb=\"/x.db\"/>"
                                u"</DOCUMENT>"));
    CTarvonDoc document;
    // A failed connection is no failed load: the result stays true and the reason goes to
    // GetRestoreError.
    ASSERT_TRUE(document.LoadSessionState(parser.GetRoot(), /*open_connections=*/true));
    EXPECT_EQ(asked, (std::vector<UINT>{kSessionConnectNow, kSessionConnectLater}));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // "lost: " whatever text follows.
    EXPECT_EQ(U8(document.GetRestoreError()).rfind("lost: ", 0), 0u) << U8(document.GetRestoreError());
    EXPECT_TRUE(document.GetConnection().IsDisconnected());
    EXPECT_EQ(U8(document.GetConnection().GetServer()), "lost");

    SXMLParser saved;
    ASSERT_TRUE(document.SaveSessionState(saved.GetRoot(u"DOCUMENT")));
    const SXMLNodeRef connection = saved.GetRoot().FindChild(kSessionConnection);
    // A missing attribute gives "(none)", which keeps it apart from one that is present but empty.
    const auto value = [&connection](const char16_t* name) {
        const SXMLNodeRef attribute = connection.FindAttribute(name);
        return attribute.IsNull() ? std::string("(none)") : Utf16ToUtf8(attribute.GetValue());
    };
    EXPECT_EQ(value(kSessionConnectionType), "14");
    EXPECT_EQ(value(kSessionConnectionName), "lost");
    EXPECT_EQ(value(kSessionConnectionDb), "main");
    EXPECT_EQ(value(kSessionConnectionStartDb), "/x.db");
}

TEST_F(DocSession, SavedConnectionReadsBack) {
    WriteDefaultSettings(); // the SQLite driver list
    CTarvonDoc document;
    const std::u16string database = m_folder.Database("saved.db");
    ASSERT_TRUE(document.ConnectDirect(DBMS_SQLITE, u"lite", database.c_str(), u"", u"", u"", false))
        << U8(document.GetConnection().GetResultText());
    SXMLParser parser;
    SXMLNodeRef root = parser.GetRoot(u"DOCUMENT");
    EXPECT_TRUE(document.CanSaveInSession());
    ASSERT_TRUE(document.SaveSessionState(root));
    const SXMLNodeRef connection = root.FindChild(kSessionConnection);
    ASSERT_FALSE(connection.IsNull());
    EXPECT_EQ(connection.FindAttribute(kSessionConnectionType).GetNode().payload.ValueAsInt(), DBMS_SQLITE);
    EXPECT_EQ(Utf16ToUtf8(connection.FindAttribute(kSessionConnectionName).GetValue()), "lite");
    // The document was never given to a registry and has no frame to close it, so the test closes
    // it by hand.
    document.OnCloseDocument();
    EXPECT_TRUE(document.GetConnection().IsDisconnected());
}

TEST_F(DocSession, RegistryClosesADocumentWithItsFrame) {
    KDocTemplateRegistry registry;
    registry.CreateStandardTemplates(/*commands=*/nullptr);
    ASSERT_EQ(registry.GetTemplates().size(), 5u);
    EXPECT_EQ(U8(registry.GetTemplates()[0]->GetKey()), "Editor");
    EXPECT_EQ(registry.FindDocTemplate(u"DataC")->GetResourceId(), 257u);
    // Keys are compared with case, and an unknown key gives null instead of a default template.
    EXPECT_EQ(registry.FindDocTemplate(u"datac"), nullptr);

    CDocTemplate* server = registry.FindDocTemplate(kTemplateServer);
    std::unique_ptr<CDocBase> created = server->CreateNewDocument();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(U8(created->GetTemplateKey()), "Server");
    EXPECT_FALSE(created->CanSaveInSession());
    QWidget* frame = server->CreateNewFrame(*created, nullptr);
    ASSERT_NE(frame, nullptr);
    // Ownership moves to the registry here; `created` is empty afterwards and the returned
    // reference is the way to reach the document.
    CDocBase& document = registry.AddDocument(std::move(created), frame);
    EXPECT_EQ(document.GetChildFrame(), frame);
    EXPECT_EQ(dynamic_cast<CMDIChildBaseWnd*>(frame)->GetDocument(), &document);
    // Destroying the frame is what makes the registry drop the document, so `document` must not be
    // used after this line.
    delete frame;
    EXPECT_TRUE(registry.GetDocuments().empty());
}

TEST_F(DocSession, ExportKindAndFileExport) {
    struct Case {
        const char* name;
        const char16_t* path;
        int kind;
    };
    // The search for ".xml" ignores case and accepts a match anywhere except at the very start:
    // "/tmp/out.xml.bak" is XML, while a bare ".xml" falls through to delimited text.
    const Case kCases[] = {
        {"upper_case_xml", u"/tmp/OUT.XML", kExportKindXml},
        {"xml_inside_the_name", u"/tmp/out.xml.bak", kExportKindXml},
        {"html", u"/tmp/out.html", kExportKindHtml},
        {"csv", u"/tmp/out.csv", kExportKindDelimited},
        {"xml_at_the_start_only", u".xml", kExportKindDelimited},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExportKindFromPath(CString(c.path)), c.kind);
    }

    WriteDefaultSettings(); // the export delimiters
    SDBDataSet data_set;
    data_set.AddColumn(DSV_INT, u"n");
    data_set.AddColumn(DSV_TEXT, u"t");
    for (int row_idx = 0; row_idx < 3; ++row_idx) {
        const int row = data_set.AddRow();
        data_set.SetInt(row, 0, row_idx + 1);
        // The comma inside the text makes the exporter quote this field, while the number beside
        // it stays bare.
        data_set.SetText(row, 1, u"a,b");
    }
    const std::u16string csv = m_folder.Path("rows.csv");
    ASSERT_TRUE(ExportGridToFile(nullptr, nullptr, data_set, CString(csv.c_str()), nullptr));
    EXPECT_EQ(m_folder.Read("rows.csv"), "n,t\r\n1,\"a,b\"\r\n2,\"a,b\"\r\n3,\"a,b\"\r\n");

    // A folder that does not exist: nothing is written, the export fails.
    const std::u16string missing = m_folder.Path("none/rows.csv");
    EXPECT_FALSE(ExportGridToFile(nullptr, nullptr, data_set, CString(missing.c_str()), nullptr));
    // The export does not create the missing folder on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(m_folder.Native("none")));
}

TEST_F(DocSession, FloatingFrameClosesOnlyItselfOnExit) {
    auto* floating = new CMainFrameFloat();
    QPointer<CMainFrameFloat> guard(floating);
    EXPECT_EQ(floating->size(), QSize(800, 600));
    floating->show();
    EXPECT_TRUE(floating->OnCommand(ID_APP_EXIT));
    QApplication::processEvents();
    // Qt holds deferred deletions back from processEvents while no event loop is running, so they
    // are delivered explicitly before the guard is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}
