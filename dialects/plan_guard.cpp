/*
 * Words the refusals and the question for a plan that can be had only by running the statement;
 * neither function runs it, so the caller must stop after a report or a false result.
 */
#include "dialects/plan_guard.h"

#include "dbaccess/db_command.h"
#include "platform/core/user_prompt.h"

void ReportActualPlanNotRun(CDbCommand* command) {
    if (command == nullptr) {
        return;
    }
    command->AddMessage(
        u"The actual plan is had only by running the statement, and this statement does more than read: "
        u"it was not run. The estimated plan shows it without running it.",
        nullptr, 1, 0);
}

bool ConfirmActualPlanRun(CDbCommand& command, const std::vector<CString>& functions) {
    if (functions.empty()) {
        return true;
    }
    // Joined once, because the question and the refusal both name the functions.
    CString names;
    for (const CString& name : functions) {
        // The separator depends on the list so far: nextval and setval give "nextval, setval",
        // with no leading comma.
        names += names.IsEmpty() ? u"" : u", ";
        names += name;
    }
    CString question(u"The actual plan is had only by running the statement, and it calls ");
    question += names;
    question += u", which the server does not mark as changing nothing: running it may change data or the session. "
                u"Run the statement to get its actual plan?";
    if (GetUserPrompt()->AskYesNo(question)) {
        return true;
    }
    // Reached only on a no; a yes leaves no message on the command.
    CString refusal(u"The statement calls ");
    refusal += names;
    refusal += u", which may change data or the session: it was not run for its actual plan. The estimated plan "
               u"shows it without running it.";
    command.AddMessage(refusal, nullptr, 1, 0);
    return false;
}
