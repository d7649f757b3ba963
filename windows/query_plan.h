#pragma once
// The query window's plan modes: which plan the dialect asks the server for
// in place of running the statements (the estimated, actual or graphical
// plan), the plan button that turns the last chosen mode on and off, and the
// hand-over of plan results to the plan window. Made with the window.

#include "platform/core/tw_types.h"

class CChildFrame;
class KCommandTable;
struct SScriptResult;

class KQueryPlan {
public:
    explicit KQueryPlan(CChildFrame& frame);
    KQueryPlan(const KQueryPlan&) = delete;
    KQueryPlan& operator=(const KQueryPlan&) = delete;

    // The plan modes (34010-34012) and the plan button (34023).
    void RegisterCommands(KCommandTable& table);

    // The mode the plan button turns on (a dialect EXEC_*_PLAN flag); 0 once
    // the chosen mode was switched off again.
    int GetPlanMode() const {
        return m_plan_mode;
    }
    // Before a mode was chosen: the graphical plan where the dialect has
    // one, else the estimated one. A chosen mode stays.
    void ChooseDefaultMode();
    // A result the dialect marked as a plan goes to the plan window; false
    // for any other result.
    bool ShowPlanResult(const SScriptResult& result);

private:
    void OnPlanCommand(UINT id);

    CChildFrame& m_frame;
    int m_plan_mode = 0;
};
