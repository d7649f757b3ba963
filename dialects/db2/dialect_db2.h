#pragma once
// The dialect of IBM DB2 LUW, z/OS and iSeries (DBMS types 6, 9 and 10).

#include "dialects/dialect_scaffold.h"

class CDB2ServerScriptor final : public CScaffoldScriptor {
public:
    CDB2ServerScriptor();

    // Statement splitting.
    bool IsBatchSeparator(const char16_t* token_text) override;
    // Also "--#SET DELIMITER x" and "--#SET TERMINATOR x" lines.
    void CollectVariable(const char16_t* text) override;
    // The statement delimiter.
    CString GetSplitState() override;
    void SetSplitState(const CString& state) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // While a statement is split with a command: "?" words of three
    // characters or more mark parameter uses on it.
    bool OnWord(const char16_t* token_text) override;

    CDbCommand* ParameterCommand = nullptr;  // the command of the running GetNextStatement; not owned
    std::int32_t VersionSubLevel = 0;        // LUW minor release: 0, 5 (9.5) or 7 (9.7 and 10.x)
    KFixedString64 StatementDelimiter{u";"}; // the statement delimiter; ";" after every script
    bool CurrentSchemaSupported = true;      // the server understands CURRENT SCHEMA

protected:
    // Statements end at StatementDelimiter, which a "--#SET DELIMITER" (or
    // TERMINATOR) comment changes.
    int ScanStatement() override;
    // "VAR[IABLE] name spec" defines the parameter "?name" on the command;
    // throws KException "Expected Variable name: " when no name follows.
    void DeclareBindVariable() override;

private:
    bool m_saw_procedure = false; // scanner output; DB2 gives it no meaning
};
