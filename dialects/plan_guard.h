#pragma once
// What a plan request may send to a server. A plan request never changes
// data: a plan the server gives only by running the statement (an actual
// plan) is asked only for a statement that reads (ReadsDataOnly in
// statement_effects.h), and a plan mode the server refused leaves the
// statement unsent. The families' ExecuteStatement ask before they send the
// user's statement.

class CDbCommand;

// Adds the error that the plan cannot be had without running the statement,
// which does more than read, so it was not sent; nothing without a command.
void ReportActualPlanNotRun(CDbCommand* command);
