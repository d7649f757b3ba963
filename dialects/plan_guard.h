#pragma once
// What a plan request may send to a server. A plan request never changes
// data: a plan the server gives only by running the statement (an actual
// plan) is asked only for a statement that reads (ReadsDataOnly in
// statement_effects.h), and a plan mode the server refused leaves the
// statement unsent. The families' ExecuteStatement ask before they send the
// user's statement. A statement that reads but calls a function the server
// does not mark as changing nothing (nextval, pg_terminate_backend, a user's
// function that deletes rows) runs only once the user, told so, agrees.

#include <vector>

#include "platform/core/c_string.h"

class CDbCommand;

// Adds the error that the plan cannot be had without running the statement,
// which does more than read, so it was not sent; nothing without a command.
void ReportActualPlanNotRun(CDbCommand* command);

// Tells the user that getting the actual plan runs the statement and that it
// calls `functions`, which may change data or the session, and asks whether
// to run it. True on yes (and when `functions` is empty); on no, false with
// the error that the statement was not run in the command's messages.
bool ConfirmActualPlanRun(CDbCommand& command, const std::vector<CString>& functions);
