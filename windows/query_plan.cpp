// The query window's plan modes. The modes are flags of the connection's
// dialect, which the worker thread owns while a request runs: the commands
// are off meanwhile.

#include "windows/query_plan.h"

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/script_runner.h"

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

KQueryPlan::KQueryPlan(CChildFrame& frame) : m_frame(frame) {
}

void KQueryPlan::RegisterCommands(KCommandTable& table) {
    table.SetOwner("plan");
    table.Add(
        {ID_ESTIMATED_QUERY_PLAN, ID_ACTUAL_QUERY_PLAN, ID_GRAPHICAL_QUERY_PLAN, ID_QUERY_PLAN},
        [this](UINT id) { OnPlanCommand(id); },
        [this](UINT id, SCommandState& state) {
            const DWORD flag = PlanModeFlag(id);
            KConnectionHandler& connection = m_frame.GetConnection();
            // The states are refreshed while requests run too (a connect, a
            // local event loop waiting for a request), and meanwhile the
            // worker owns the dialect: the commands are off, and the marks
            // show the flags as the handler saw them last.
            CSQLScriptor* dialect = connection.IsBusy() ? nullptr : connection.GetDialect();
            state.enabled = dialect != nullptr && !connection.IsDisconnected() && !m_frame.IsQueryRunning() &&
                            dialect->HasCapability(flag);
            state.checked = (connection.GetExecFlags() & flag) != 0;
            return true;
        });
}

void KQueryPlan::OnPlanCommand(UINT id) {
    const DWORD flag = PlanModeFlag(id);
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    if (dialect == nullptr) {
        return;
    }
    const DWORD was_set = dialect->ExecFlags & EXEC_PLAN_MODES;
    dialect->ExecFlags &= ~EXEC_PLAN_MODES;
    if (id == ID_QUERY_PLAN) {
        if (was_set != 0) {
            return;
        }
        // A mode switched off from the drop-down leaves none to come back
        // to: the button then turns on the server's preferred plan.
        const DWORD mode = m_plan_mode != 0                             ? static_cast<DWORD>(m_plan_mode)
                           : dialect->HasCapability(CAP_GRAPHICAL_PLAN) ? EXEC_GRAPHICAL_PLAN
                                                                        : EXEC_TEXT_PLAN;
        dialect->ExecFlags |= mode;
        return;
    }
    if ((was_set & flag) != 0) {
        m_plan_mode = 0;
        return;
    }
    dialect->ExecFlags |= flag;
    m_plan_mode = static_cast<int>(flag);
}

void KQueryPlan::ChooseDefaultMode() {
    if (m_plan_mode != 0) {
        return;
    }
    CSQLScriptor* dialect = m_frame.GetConnection().GetDialect();
    m_plan_mode =
        dialect != nullptr && dialect->HasCapability(CAP_GRAPHICAL_PLAN) ? kPlanModeGraphical : kPlanModeEstimated;
}

bool KQueryPlan::ShowPlanResult(const SScriptResult& result) {
    if (result.result_kind != RESULT_KIND_XML_PLAN) {
        return false;
    }
    // A plan result never shows as rows, whether or not a builder knew it.
    KConnectionHandler& connection = m_frame.GetConnection();
    m_frame.GetHost().ShowQueryPlan(connection.GetDbmsType(), result.data_set);
    return true;
}
