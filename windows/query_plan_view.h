#pragma once
// CQueryPlanView: the view of the "Query Plan" window. It shows a plan as a
// tree of boxed operators (built by KPlanTreeBuilder), switches the layout
// between horizontal and vertical, and opens any XML file as its element
// tree.

#include "grid/tree_layout_view.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "windows/command_table.h"
#include "windows/query_plan_builder.h"

class SDBDataSet;

// The popup of the shared context menus (menu 150) the view shows.
inline constexpr int kQueryPlanContextPopup = 34;

class CQueryPlanView : public CTreeLayoutViewEx, public ICommandTarget {
public:
    explicit CQueryPlanView(QWidget* parent = nullptr);

    KPlanTreeBuilder& GetBuilder() {
        return m_builder;
    }

    // Builds the plan of a result for the server type into the tree and
    // lays it out; false, with the tree as it was, when the result holds no
    // plan of that type.
    bool ShowPlan(int dbms_type, SDBDataSet& result);
    // Reads an XML file (its encoding detected) and shows its element tree.
    // False when it cannot be read or parsed; the user was told why and the
    // tree stays as it was.
    bool OpenXmlFile(const CString& path);
    // The Open dialog, then OpenXmlFile; false when cancelled or failed.
    bool OnOpenFile();

    // ---- ICommandTarget ----
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    const KCommandTable& GetCommandTable() const {
        return m_commands;
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void RegisterCommands();

    KPlanTreeBuilder m_builder;
    KCommandTable m_commands;
};
