#pragma once
// The dialect of PostgreSQL (DBMS type 11).

#include "dialects/dialect_scaffold.h"

class CPostgreSqlScriptor final : public CScaffoldScriptor {
public:
    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;
    int GetQuotingRule() override;

    // Statement splitting.
    bool IsScriptCommand(const char16_t* token_text) override;
    bool IsBatchSeparator(const char16_t* token_text) override;
    void CollectVariable(const char16_t* text) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;

    std::int32_t ServerVersionNumber = 90000; // server_version_num of the server; 90000 until detected
    bool IsGreenplum = false;                 // the server's version text names Greenplum

protected:
    int ScanStatement() override;
};
