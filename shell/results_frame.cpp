#include "shell/results_frame.h"

#include <QKeyEvent>
#include <QMainWindow>

#include <memory>

#include "framework/new_menu.h"
#include "grid/grid_wnd.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/tarvon_app.h"
#include "windows/diff/diff_data.h"
#include "windows/results_view.h"

namespace {

constexpr char16_t kResultsTitle[] = u"Results";

// Esc on the grid closes the window, as it closes a dialog, unless the grid
// uses it itself (to end a cell's edit or close its column list). The grid
// takes every key, so the key is looked at before it does.
class KCloseOnEscape : public QObject {
public:
    KCloseOnEscape(CGridWnd& grid, QWidget& window) : QObject(&grid), m_grid(grid), m_window(window) {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_grid || event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || m_grid.IsEditing() ||
            m_grid.IsColumnPickerVisible()) {
            return false;
        }
        m_window.close();
        return true;
    }

private:
    CGridWnd& m_grid;
    QWidget& m_window;
};

} // namespace

bool InstallResultsFactory(KDocTemplateRegistry& registry, const SProgramServices& services) {
    CDocTemplate* results = registry.FindDocTemplate(kTemplateResults);
    if (results == nullptr) {
        return false;
    }
    CTarvonApp* app = services.app;
    results->SetFrameFactory([app](CDocBase& /*document*/) -> QWidget* {
        // A window of the main window: it stays over it, goes with it, and
        // the options' settings changes reach it with the main window's own.
        auto* frame = new CMainFrameFloat(app != nullptr ? app->GetMainFrame() : nullptr);
        frame->setWindowFlag(Qt::Window, true);
        frame->setAttribute(Qt::WA_QuitOnClose, false);
        // The frame's menu is made with the frame's own registry, whose
        // chain starts at the frame's focus: the program's registry routes
        // through the main frame, which never reaches this window's view.
        if (!frame->LoadFrame(IDR_MENU_RESULTS, CString(kResultsTitle))) {
            delete frame;
            return nullptr;
        }
        frame->SetApplicationTarget(app);
        return frame;
    });
    results->SetViewFactory([app](CDocBase& /*document*/, QWidget& frame) -> QWidget* {
        auto* view = new CResultsView(&frame);
        view->SetExportToFile([app](SDBDataSet& set, ISelectionRange* selection) {
            return ExportGridToFile(app, nullptr, set, CString(), selection);
        });
        view->SetQuickDiff([app](const SDBDataSet& set, ISelectionRange* selection, const CString& title) {
            SDBDataSet copy;
            CopyDataSetSelection(copy, set, selection);
            if (app != nullptr) {
                app->AddToQuickDiff(CString(), &copy, title);
            }
        });
        return view;
    });
    return true;
}

CResultsView* FindResultsView(QWidget* frame) {
    auto* window = qobject_cast<QMainWindow*>(frame);
    return window != nullptr ? dynamic_cast<CResultsView*>(window->centralWidget()) : nullptr;
}

bool OpenResultsWindow(CTarvonApp& app) {
    CDocTemplate* results_template = app.FindDocTemplate(kTemplateResults);
    std::unique_ptr<CDocBase> created = results_template != nullptr ? results_template->CreateNewDocument() : nullptr;
    QWidget* frame = created ? results_template->CreateNewFrame(*created, nullptr) : nullptr;
    CResultsView* view = FindResultsView(frame);
    if (view == nullptr) {
        delete frame;
        return false;
    }
    view->OnInitialUpdate();
    view->GetGrid().installEventFilter(new KCloseOnEscape(view->GetGrid(), *frame));
    app.GetTemplates().AddDocument(std::move(created), frame);
    frame->show();
    frame->raise();
    frame->activateWindow();
    view->GetGrid().setFocus(Qt::OtherFocusReason);
    return true;
}
