#pragma once
// The dialect of Oracle (DBMS type 2).

#include "dialects/dialect_scaffold.h"

// The SQL*Plus command words (flags KW_SCRIPT_COMMAND and the length), sorted
// for FindKeywordInTable: a line beginning with one is no SQL statement.
extern const SKeywordInfo ORACLE_SCRIPT_COMMAND_TABLE[];
extern const int ORACLE_SCRIPT_COMMAND_COUNT;

class COracleScriptor final : public CScaffoldScriptor {
public:
    COracleScriptor();

    // Statement splitting.
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // While a statement is split with a command: ":name" words mark bind
    // variables in use on it.
    bool OnWord(const char16_t* token_text) override;
    // Keeps the options as ExecFlags and hands them to the command too: its
    // transaction and server-output bits are read by the back end itself.
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    // The session's first step: the back end has read the server's banner
    // at connect, so there is nothing to ask; the catalog queries of every
    // version are one level (0).
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // The list of databases is empty (a session is in one database); every
    // other catalog operation is not built yet (the scaffold's false).
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    // Runs the statement as written; a plan or parse-only run is refused
    // with a message (no plan form yet).
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;

    CDbCommand* BindCommand = nullptr; // the command of the running GetNextStatement; not owned
    CString PlanTable;                 // plan table for EXPLAIN PLAN; empty: the default
    bool HasDbaViews = false;          // SYS.DBA_OBJECTS could be read when the version was detected

protected:
    // A line beginning "SET TRANSACTION", "SET ROLE" or "SET CONSTRAINT[S]"
    // is SQL, not a SQL*Plus setting.
    int ScanStatement() override;
    // SQL*Plus command lines are passed over, except EXEC[UTE], which runs
    // its call as an anonymous block.
    bool RunScriptCommand(CString& statement) override;
    // "VAR[IABLE] name type" declares ":name" on the command; throws
    // KException "Expected Variable name: " or "Missing Variable type: [NUMBER
    // | VARCHAR2 | REFCURSOR | CLOB] " when the line lacks them.
    void DeclareBindVariable() override;
    // A PL/SQL block keeps its final ";".
    void FinishStatement(CString& statement, int end_kind) override;

private:
    bool m_statement_is_block = false;
};
