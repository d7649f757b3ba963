// The query window's plan modes: which plan the dialect asks the server for
// instead of running the statements, and the hand-over of plan results to
// the plan window.

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"

namespace {

// The dialect flag of each plan-mode command.
DWORD PlanModeFlag(UINT id) {
    switch (id) {
    case ID_ESTIMATED_QUERY_PLAN:
        return EXEC_TEXT_PLAN;
    case ID_ACTUAL_QUERY_PLAN:
        return EXEC_ACTUAL_PLAN;
    case ID_GRAPHICAL_QUERY_PLAN:
        return EXEC_GRAPHICAL_PLAN;
    case ID_QUERY_PLAN:
        return EXEC_PLAN_MODES;
    default:
        return 0;
    }
}

} // namespace

bool CChildFrame::OnPlanCommand(UINT id) {
    const DWORD flag = PlanModeFlag(id);
    if (flag == 0) {
        return false;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr) {
        return true;
    }
    const DWORD was_set = dialect->ExecFlags & EXEC_PLAN_MODES;
    dialect->ExecFlags &= ~EXEC_PLAN_MODES;
    if (id == ID_QUERY_PLAN) {
        if (was_set != 0) {
            return true;
        }
        // A mode switched off from the drop-down leaves none to come back
        // to: the button then turns on the server's preferred plan.
        const DWORD mode = m_plan_mode != 0                             ? static_cast<DWORD>(m_plan_mode)
                           : dialect->HasCapability(CAP_GRAPHICAL_PLAN) ? EXEC_GRAPHICAL_PLAN
                                                                        : EXEC_TEXT_PLAN;
        dialect->ExecFlags |= mode;
        return true;
    }
    if ((was_set & flag) != 0) {
        m_plan_mode = 0;
        return true;
    }
    dialect->ExecFlags |= flag;
    m_plan_mode = static_cast<int>(flag);
    return true;
}

bool CChildFrame::OnUpdatePlanCommand(UINT id, SCommandState& state) {
    const DWORD flag = PlanModeFlag(id);
    if (flag == 0) {
        return false;
    }
    // The states are refreshed while requests run too (a connect, a local
    // event loop waiting for a request), and meanwhile the worker owns the
    // dialect: the commands are off, and the marks show the flags as the
    // handler saw them last.
    CSQLScriptor* dialect = m_connection.IsBusy() ? nullptr : m_connection.GetDialect();
    state.enabled =
        dialect != nullptr && !m_connection.IsDisconnected() && !IsQueryRunning() && dialect->HasCapability(flag);
    state.checked = (m_connection.GetExecFlags() & flag) != 0;
    return true;
}

bool CChildFrame::ShowPlanResult(const SScriptResult& result) {
    if (result.result_kind != RESULT_KIND_XML_PLAN) {
        return false;
    }
    // A plan result never shows as rows, whether or not a builder knew it.
    m_host->ShowQueryPlan(m_connection.GetDbmsType(), result.data_set);
    return true;
}
