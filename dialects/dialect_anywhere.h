#pragma once
// The dialect of Sybase SQL Anywhere (DBMS type 7) and Sybase IQ (type 8).

#include "dialects/dialect_scaffold.h"

class CASASybaseScriptor final : public CScaffoldScriptor {
public:
    explicit CASASybaseScriptor(bool is_iq);

    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;
    int GetCommentStyles() override;

    // Statement splitting.
    bool IsScriptCommand(const char16_t* token_text) override;
    bool IsBatchSeparator(const char16_t* token_text) override;
    void CollectVariable(const char16_t* text) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;

    bool IsIQ; // the connection is to Sybase IQ
};
