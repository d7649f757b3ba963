// Fuzz target of the session reader: any bytes, read the way a session file
// is read, must either be refused or load without a crash, and what loads
// must leave every window on the screens (or its MDI area) at a size it can
// be grabbed at, and write back.
//
// The walk is LoadSession's: the root, the main window's placement, then for
// each document the connection part (the login answered without connecting),
// the split state and the window's placement.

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
        CTarvonDoc::SetLoginConnectForTesting(
            [](KConnectionHandler& handler, DBMS_TYPE type, const char16_t* server, UINT, QWidget*) {
                return handler.Connect(type, server, u"", u"", u"", u"", /*start_thread=*/false, /*production=*/false);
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
