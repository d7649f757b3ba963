// A demonstration of the windowless control library (not part of the
// product): the sample markup built through the registry of control names
// (a tool bar with buttons, an edit and a drop-down), and under it a list
// with a header and text cells drawn by the pretty-text renderer, and a
// status bar.
//
// Without options it shows the window. With --grab <file.png> it opens the
// drop-down, saves one picture of the window with the drop-down over it and
// exits.

#include <QApplication>

#include <cstdio>
#include <optional>

#include "dui/combo.h"
#include "dui/host_wnd.h"
#include "dui/list.h"
#include "dui/markup.h"
#include "dui/registry.h"
#include "dui/tool_bar.h"
#include "foundation/gui/ui_resources.h"
#include "tests/support/demo_grab.h"

namespace {

// The cells of the demo list: names, a bold state and a link.
class KDemoCells : public IListTextSource {
public:
    CString GetItemText(CControlUI*, int row, int column) override {
        static const char16_t* const kNames[] = {u"Customers", u"Orders", u"Order lines", u"Ünïcode 'table'"};
        switch (column) {
        case 0:
            return kNames[row % 4];
        case 1:
            return row % 2 == 0 ? u"<b>ready</b>" : u"<c #808080>idle</c>";
        default:
            return u"<a>open</a> or <a>edit</a>";
        }
    }
};

// Prints the notifications, so the demo shows what a host hears.
class KNotifyPrinter : public INotifyListenerUI {
public:
    void OnNotify(const TNotifyUI& msg) override {
        const CString name = msg.pSender != nullptr ? msg.pSender->GetName() : CString();
        std::fprintf(stderr, "notification %d from \"%s\" (%d)\n", msg.code,
                     QString::fromUtf16(name.GetString()).toUtf8().constData(), static_cast<int>(msg.wParam));
    }
};

CControlUI* FindByName(CControlUI* root, const char16_t* name) {
    return root->FindControl(
        [](CControlUI* control, void* data) -> CControlUI* {
            return control->GetName().View() == static_cast<const char16_t*>(data) ? control : nullptr;
        },
        const_cast<char16_t*>(name), 0);
}

CListUI* MakeList(KDemoCells& cells) {
    auto* list = new CListUI(nullptr);
    list->Init();
    const char16_t* const headers[] = {u"Table", u"State", u"Action"};
    for (const char16_t* header : headers) {
        auto* item = new CListHeaderItemUI(nullptr);
        item->SetText(header);
        item->SetFixedWidth(140);
        list->Add(item);
    }
    list->SetTextCallback(&cells);
    TListInfoUI* info = list->GetListInfo();
    info->Text = 1;
    info->Background = UICOLOR_NOFILL;
    info->SelText = 38;
    info->SelBackground = 37;
    info->HotText = 1;
    info->HotBackground = 44;
    for (int row = 0; row < 6; ++row) {
        list->Add(new CListTextElementUI(nullptr));
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Open the drop-down, save a picture of the window and exit."));
    InitUiFonts();
    LoadToolbarImages();

    CUiHostWnd host;
    if (host.CreateHost(560, 300) == nullptr) {
        std::fprintf(stderr, "no host window\n");
        return 1;
    }
    const SMarkupResult sample = BuildFromMarkup(SampleMarkup);
    if (sample.root == nullptr) {
        std::fprintf(stderr, "the sample markup does not build: %s\n",
                     QString::fromUtf16(sample.error.GetString()).toUtf8().constData());
        return 1;
    }
    auto* dialog = static_cast<CContainerUI*>(sample.root);
    KDemoCells cells;
    CListUI* list = MakeList(cells);
    dialog->Add(list);
    auto* status = new CStatusbarUI(nullptr);
    status->SetText(u"Sample markup: <b>AppUI</b>, built through the registry");
    dialog->Add(status);
    KNotifyPrinter printer;
    host.GetManager().AddNotifier(&printer);
    host.GetManager().AttachRoot(dialog);
    host.GetHWND()->setWindowTitle(QStringLiteral("Windowless controls"));
    host.GetHWND()->move(40, 40);
    host.GetHWND()->show();
    host.GetManager().UpdateLayout();
    list->SelectItem(1);

    if (!grab_file) {
        return app.exec();
    }
    auto* drop_down = dynamic_cast<CComboBoxUI*>(FindByName(dialog, u"DropDown"));
    if (drop_down == nullptr || !drop_down->Activate()) {
        std::fprintf(stderr, "the drop-down does not open\n");
        return 1;
    }
    drop_down->GetListBox().SelectItem(2);
    QWidget* popup = drop_down->GetPopup().GetHWND();
    return demo_grab::SaveFrameWithWindow(grab_file, *host.GetHWND(), *popup, [] { return 0; });
}
