#include "dialects/plan_guard.h"

#include "dbaccess/db_command.h"

void ReportActualPlanNotRun(CDbCommand* command) {
    if (command == nullptr) {
        return;
    }
    command->AddMessage(
        u"The actual plan is had only by running the statement, and this statement does more than read: "
        u"it was not run. The estimated plan shows it without running it.",
        nullptr, 1, 0);
}
