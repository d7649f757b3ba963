/*
 * Fills the inherited tree through the builder and lays it out, either from a query result or from
 * an XML file the user picks. Both paths clear the builder's cost total, build the nodes and then
 * measure them all, in that order. Menu and command ids run through one command table, which also
 * answers the checked state of the two layout modes.
 */
#include "windows/query_plan_view.h"

#include <QContextMenuEvent>
#include <QDialog>

#include "foundation/gui/file_dialog.h"
#include "foundation/xml_parser.h"
#include "framework/new_menu.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"

namespace {

constexpr char16_t kXmlFileFilter[] = u"All Files (*.*)|*.*|Xml (*.xml)|*.xml||";

} // namespace

// The builder keeps a reference to the layout inside the base class's tree, which exists by then
// because bases are constructed before members.
CQueryPlanView::CQueryPlanView(QWidget* parent) : CTreeLayoutViewEx(parent), m_builder(GetTree().Layout()) {
    GetTree().setFrameShape(QFrame::NoFrame);
    RegisterCommands();
}

bool CQueryPlanView::ShowPlan(int dbms_type, SDBDataSet& result) {
    // A total left from the last plan would be taken as the reference for this one's percentages.
    m_builder.ResetTotal();
    if (!m_builder.BuildPlan(dbms_type, result)) {
        return false;
    }
    GetTree().Relayout(/*measure_all=*/true);
    return true;
}

bool CQueryPlanView::OpenXmlFile(const CString& path) {
    SXMLParser document;
    document.SetTrimText(true);
    // Parsing ends before the tree is touched, so a failure leaves the shown plan alone.
    if (!document.LoadFile(path.GetString(), /*log_errors=*/true)) {
        CString text(u"Unable to open file: ");
        text += path;
        text += u"\r\n";
        text += document.GetErrorText();
        TwMessageBox(this, text, CString(u"Query Plan"), MB_OK | MB_ICONHAND);
        return false;
    }
    m_builder.ResetTotal();
    m_builder.BuildXmlTree(document.GetRoot());
    GetTree().Relayout(/*measure_all=*/true);
    return true;
}

bool CQueryPlanView::OnOpenFile() {
    KFileDialog dialog(/*open=*/true, u"xml", nullptr, kXmlFileFilter, this);
    if (dialog.Run() != QDialog::Accepted) {
        return false;
    }
    const CString path = dialog.GetPathName();
    return !path.IsEmpty() && OpenXmlFile(path);
}

// A tree, not a grid: none of the result grid's commands apply here.
void CQueryPlanView::RegisterCommands() {
    m_commands.SetOwner("plan window");
    m_commands.Add({ID_FILE_OPEN}, [this](UINT) { OnOpenFile(); });
    const auto layout_checked = [this](UINT id, SCommandState& state) {
        // One test serves both ids: with a horizontal tree, the horizontal id gives true == true,
        // checked, and the vertical id true == false, unchecked.
        state.checked = GetTree().IsHorizontal() == (id == ID_PLAN_HORIZONTAL_LAYOUT);
        return true;
    };
    m_commands.Add(
        {ID_PLAN_HORIZONTAL_LAYOUT}, [this](UINT) { GetTree().SetLayoutMode(/*horizontal=*/true); }, layout_checked);
    // Both lay the tree out again: a layout command that changed nothing on
    // the screen would look broken.
    const auto vertical = [this](UINT) { GetTree().SetLayoutMode(/*horizontal=*/false); };
    m_commands.Add({ID_PLAN_VERTICAL_LAYOUT}, vertical, layout_checked);
    m_commands.Add({ID_PLAN_VERTICAL_RELAYOUT}, vertical);
}

bool CQueryPlanView::OnCommand(UINT id) {
    return m_commands.Run(id);
}

bool CQueryPlanView::OnUpdateCommand(UINT id, SCommandState& state) {
    return m_commands.Update(id, state);
}

void CQueryPlanView::contextMenuEvent(QContextMenuEvent* event) {
    GetTree().setFocus(Qt::PopupFocusReason);
    event->accept();
    const UINT command =
        CNewMenu::TrackOwnedSubMenu(IDR_MENU_CONTEXT, kQueryPlanContextPopup, event->globalPos(), this, this);
    // Zero means nothing was chosen.
    if (command != 0) {
        OnCommand(command);
    }
}
