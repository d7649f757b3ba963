// Fuzz target of the session reader: any bytes, read the way a session file
// is read, must either be refused or load without a crash, and what loads
// must leave every window on the screens (or its MDI area) at a size it can
// be grabbed at, and write back.
//
// The walk is LoadSession's: the root, the main window's placement, then for
// each document the connection part, the split state and the window's
// placement. A document to connect now reaches a scripted server that takes
// the login but refuses every switch of database, as a server does whose
// database was dropped since the session was saved; one to connect later
// only takes the parameters.

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "dbaccess/handler/request_wait.h"
#include "dbaccess/testing/fake_db_command.h"
#include "foundation/buffered_output.h"
#include "foundation/xml_internal.h"
#include "foundation/xml_parser.h"
#include "framework/split_wnd.h"
#include "platform/core/user_prompt.h"
#include "shell/session_files.h"
#include "shell/tarvon_doc.h"

namespace {

// The answers of a user who is not there: no, cancel, and errors unseen.
class KAbsentUser final : public IUserPrompt {
public:
    bool AskYesNo(const CString&) override {
        return false;
    }
    bool AskPasswordChange(int, CString&, CString&) override {
        return false;
    }
    bool AskInput(const CString&, bool, CString&) override {
        return false;
    }
    void ShowError(const CString&) override {
    }
};

// A server that answers every statement with no rows, except the statements
// that switch the database (of the dialects a session names most), which it
// refuses.
std::unique_ptr<CDbCommand> MakeServerWithoutDatabases(DBMS_TYPE type, const char16_t*, int) {
    auto command = std::make_unique<CFakeDbCommand>(type);
    for (const char16_t* refused : {u"USE ", u"SET search_path", u"ALTER SESSION"}) {
        command->AddResponse({.text = refused,
                              .match = EFakeMatch::Prefix,
                              .succeed = false,
                              .messages = {SDbMessage(u"Unknown database", CString(), /*is_error=*/1)}});
    }
    command->SetDefaultResponse({.match = EFakeMatch::Any});
    return command;
}

[[noreturn]] void Stop(const char* what, const QRect& rect) {
    std::fprintf(stderr, "%s: %d,%d %dx%d\n", what, rect.x(), rect.y(), rect.width(), rect.height());
    std::abort();
}

struct SWindows {
    QWidget main;
    QMdiArea area;
    QMdiSubWindow* child = nullptr;
    CTSplitWnd split;

    SWindows() {
        area.resize(800, 600);
        child = area.addSubWindow(new QWidget);
        child->setGeometry(10, 10, 300, 200);
    }
};

SWindows& Windows() {
    static int argc = 1;
    static char name[] = "tw_session_fuzzer";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)application;
    static SWindows* windows = [] {
        SetUserPrompt(std::make_shared<KAbsentUser>());
        SetSyncRequestWait(MakeBlockingRequestWait());
        SetDbCommandFactoryForTesting(&MakeServerWithoutDatabases);
        CTarvonDoc::SetLoginConnectForTesting(
            [](KConnectionHandler& handler, DBMS_TYPE type, const char16_t* server, UINT flags, QWidget*) {
                const bool now = (flags & kSessionConnectLater) != kSessionConnectLater;
                return handler.Connect(type, server, u"", u"", u"", u"", /*start_thread=*/now, /*production=*/false);
            });
        return new SWindows;
    }();
    return *windows;
}

// After a placement: the window's rectangle lies within `reach` and is at
// least one pixel each way.
void CheckPlaced(const QWidget& window, const QRect& reach, const char* what) {
    const QRect rect = window.geometry();
    if (rect.width() < 1 || rect.height() < 1 || (!reach.isEmpty() && !reach.contains(rect))) {
        Stop(what, rect);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SWindows& windows = Windows();
    SXMLParser document;
    if (!document.LoadText(DecodeXmlBytes(std::string_view(reinterpret_cast<const char*>(data), size))) ||
        document.IsEmpty()) {
        return 0;
    }
    const SXMLNodeRef root = document.GetRoot();
    if (root.IsNull() || !root.GetNode().payload.NameEquals(kSessionRoot)) {
        return 0;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screens = screen != nullptr ? screen->availableVirtualGeometry() : QRect();
    windows.main.showNormal();
    windows.main.setGeometry(20, 20, 400, 300);
    LoadWindowPlacementXml(&windows.main, root);
    if (!windows.main.isMaximized() && !windows.main.isMinimized()) {
        CheckPlaced(windows.main, screens, "main window off the screens");
    }

    SXMLParser saved;
    SXMLNodeRef saved_documents = saved.GetRoot(kSessionRoot).AddChild(kSessionDocuments);
    const SXMLNodeRef documents = root.FindChild(kSessionDocuments);
    int count = 0;
    for (SXMLNodeRef element = documents.FirstChild(); !element.IsNull() && count < 8;
         element = element.NextSibling(), ++count) {
        CTarvonDoc doc;
        const bool loaded = doc.LoadSessionState(element, /*open_connections=*/count % 2 == 0);
        windows.split.LoadState(element);
        windows.child->showNormal();
        windows.child->setGeometry(10, 10, 300, 200);
        LoadWindowPlacementXml(windows.child, element);
        if (!windows.child->isMaximized() && !windows.child->isMinimized()) {
            const QSize area = windows.child->parentWidget()->size().expandedTo(QSize(4096, 4096));
            CheckPlaced(*windows.child, QRect(QPoint(0, 0), area), "child window outside its area");
        }
        SXMLNodeRef out = saved_documents.AddChild(kSessionDocument);
        if (loaded) {
            doc.SaveSessionState(out);
        }
        windows.split.SaveState(out);
        SaveWindowPlacementXml(*windows.child, out);
    }
    SaveWindowPlacementXml(windows.main, saved.GetRoot());
    CString text;
    KBufferedOutput<CString, 4096> output(text);
    SXMLParser::WriteDocument(saved.GetRoot(), output);
    output.Flush();
    return 0;
}
