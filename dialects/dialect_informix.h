/*
 * Declares a scriptor that adds a quoting rule, an owner filter and a statement scan of its own to
 * the stub's dialect answers.
 */
#pragma once
// The dialect of Informix (DBMS type 12).

#include "dialects/dialect_scaffold.h"

class CInformixSqlScriptor final : public CScaffoldScriptor {
public:
    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;
    int GetQuotingRule() override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;

    // Statement splitting.
    bool IsScriptCommand(const char16_t* token_text) override;
    bool IsBatchSeparator(const char16_t* token_text) override;
    void CollectVariable(const char16_t* text) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;

protected:
    // Protected because it is a step of the splitting: callers go through GetNextStatement, and
    // calling this directly would move the lexer on.
    int ScanStatement() override;
};
