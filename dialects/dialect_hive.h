/*
 * Declares a scriptor that replaces the stub's dialect answers and statement splitting, and
 * inherits its empty server operations.
 */
#pragma once
// The dialect of Apache Hive and Impala (DBMS type 20).

#include "dialects/dialect_scaffold.h"

// Comment styles and the quoting rule are not overridden, so those answers come from the base
// classes.
class CHiveSqlScriptor final : public CScaffoldScriptor {
public:
    const char16_t* GetDialectString(int index) override;
    const SKeywordInfo* GetKeywordTable(int& count) override;
    bool HasCapability(DWORD capability) override;

    // Statement splitting.
    bool IsScriptCommand(const char16_t* token_text) override;
    bool IsBatchSeparator(const char16_t* token_text) override;
    void CollectVariable(const char16_t* text) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
};
