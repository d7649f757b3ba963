#pragma once
// What a plan request may send to a server. A plan request never changes
// data: a plan the server gives only by running the statement (an actual
// plan) is not asked for a statement that changes data, and a plan mode the
// server refused leaves the statement unsent. The families' ExecuteStatement
// ask these before they send the user's statement.

#include <string_view>

class CDbCommand;

// The statement only reads: its first word is SELECT, VALUES, TABLE, SHOW
// or WITH, and no word outside literals, quoted names and comments writes
// (INSERT, UPDATE, DELETE, MERGE, INTO, TRUNCATE, DROP, CREATE, ALTER,
// GRANT, REVOKE, EXEC, EXECUTE, CALL, COPY, LOCK, FOR UPDATE's UPDATE).
// False for an empty statement.
bool ReadsDataOnly(std::u16string_view statement);

// Adds the error that the plan cannot be had without running the statement,
// which changes data, so it was not sent; nothing without a command.
void ReportActualPlanNotRun(CDbCommand* command);
