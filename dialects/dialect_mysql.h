#pragma once
// The dialect of MySQL and MariaDB (DBMS type 5).

#include "dialects/dialect_scaffold.h"

class CMySqlScriptor final : public CScaffoldScriptor {
public:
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

    KFixedString64 Delimiter; // the text a "DELIMITER" line set; empty: statements end at ";"

protected:
    // Statements end at Delimiter when one is set.
    int ScanStatement() override;
    // "DELIMITER" sets Delimiter to the rest of its line (";" empties it).
    bool RunScriptCommand(CString& statement) override;
};
