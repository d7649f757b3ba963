#pragma once
// The dialect of Teradata (DBMS type 15).

#include "dialects/dialect_scaffold.h"

class CTeradataSqlScriptor final : public CScaffoldScriptor {
public:
    CTeradataSqlScriptor();

    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // While a statement is split with a command: "?" words of three
    // characters or more mark parameter uses on it.
    bool OnWord(const char16_t* token_text) override;

    CDbCommand* ParameterCommand = nullptr; // the command of the running GetNextStatement; not owned
    CString QcdName;                        // query capture database that receives graphical plans

protected:
    int ScanStatement() override;
    // A statement that defines a procedure keeps its ";" for the server.
    void FinishStatement(CString& statement, int end_kind) override;

private:
    bool m_saw_procedure = false; // the statement being scanned holds PROCEDURE outside its blocks
};
