#pragma once
// The dialect of Sybase ASE (DBMS type 1).

#include "dialects/dialect_scaffold.h"

class CSQLSybaseScriptor final : public CScaffoldScriptor {
public:
    CSQLSybaseScriptor();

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

    std::int32_t ReleaseMark = 0; // 5 for a 15.5 banner, 7 for 15.7; else 0
    const char16_t* TempDatabase; // interned name of the session's temporary database; "tempdb" until known
};
