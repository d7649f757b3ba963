#include "shell/query_plan_frame.h"

#include <QMainWindow>

#include <memory>

#include "dbaccess/data_set.h"
#include "framework/new_menu.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/tarvon_app.h"
#include "windows/query_plan_view.h"

namespace {

constexpr char16_t kQueryPlanTitle[] = u"Query Plan";

// Builds the plan in the window and brings the window up; a new one goes over
// `new_area` (the right half of the main window). False when the result held
// no plan.
bool ShowPlanIn(CQueryPlanView& view, QWidget* plan_frame, int dbms_type, SDBDataSet& result, const QRect* new_area) {
    if (!view.ShowPlan(dbms_type, result)) {
        return false;
    }
    if (new_area != nullptr) {
        plan_frame->setGeometry(*new_area);
    }
    plan_frame->show();
    plan_frame->raise();
    plan_frame->activateWindow();
    return true;
}

} // namespace

bool InstallQueryPlanFactory(KDocTemplateRegistry& registry, const SProgramServices& services) {
    CDocTemplate* plan = registry.FindDocTemplate(kTemplateQueryPlan);
    if (plan == nullptr) {
        return false;
    }
    CTarvonApp* app = services.app;
    plan->SetFrameFactory([app](CDocBase& /*document*/) -> QWidget* {
        auto* frame = new CMainFrameFloat();
        // The program ends when its main window closes, plan window or not;
        // the plan window goes with the documents at the exit.
        frame->setAttribute(Qt::WA_QuitOnClose, false);
        // The frame's menu is made with the frame's own registry, whose
        // chain starts at the frame's focus: the program's registry routes
        // through the main frame, which never reaches this window's view.
        if (!frame->LoadFrame(IDR_MENU_QUERYPLAN, CString(kQueryPlanTitle))) {
            delete frame;
            return nullptr;
        }
        frame->SetApplicationTarget(app);
        return frame;
    });
    plan->SetViewFactory([](CDocBase& /*document*/, QWidget& frame) -> QWidget* { return new CQueryPlanView(&frame); });
    return true;
}

CQueryPlanView* FindQueryPlanView(QWidget* frame) {
    auto* window = qobject_cast<QMainWindow*>(frame);
    return window != nullptr ? dynamic_cast<CQueryPlanView*>(window->centralWidget()) : nullptr;
}

bool CMainFrame::ShowQueryPlan(int dbms_type, SDBDataSet& result) {
    CTarvonApp* app = m_services.app;
    if (app == nullptr || result.GetColumnCount() == 0 || result.GetRowCount() == 0) {
        return false;
    }
    for (CDocBase* open : app->GetTemplates().GetDocuments()) {
        if (open->GetTemplateKey() == kTemplateQueryPlan) {
            if (CQueryPlanView* view = FindQueryPlanView(open->GetFrame())) {
                return ShowPlanIn(*view, open->GetFrame(), dbms_type, result, /*new_area=*/nullptr);
            }
        }
    }
    // A new window is kept only when the result held a plan: one made for
    // nothing would stand empty.
    CDocTemplate* plan_template = app->FindDocTemplate(kTemplateQueryPlan);
    std::unique_ptr<CDocBase> created = plan_template != nullptr ? plan_template->CreateNewDocument() : nullptr;
    QWidget* plan_frame = created ? plan_template->CreateNewFrame(*created, nullptr) : nullptr;
    CQueryPlanView* view = FindQueryPlanView(plan_frame);
    const QRect area = frameGeometry();
    const QRect right_half(area.left() + area.width() / 2, area.top(), area.width() / 2, area.height());
    if (view == nullptr || !ShowPlanIn(*view, plan_frame, dbms_type, result, &right_half)) {
        delete plan_frame;
        return false;
    }
    app->GetTemplates().AddDocument(std::move(created), plan_frame);
    return true;
}
