#pragma once
// The dialect of Microsoft SQL Server (DBMS type 3).

#include "dialects/dialect_scaffold.h"

class CSQLServerScriptor final : public CScaffoldScriptor {
public:
    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;
    int GetCommentStyles() override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;
    // "PROCEDURE" and "PROC".
    bool IsProcedureKeyword(int keyword_kind) override;

    // Statement splitting.
    bool IsScriptCommand(const char16_t* token_text) override;
    bool IsBatchSeparator(const char16_t* token_text) override;
    void CollectVariable(const char16_t* text) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;

    std::int32_t Version70 = 0; // 1 when the banner names a 7.0 server
};
