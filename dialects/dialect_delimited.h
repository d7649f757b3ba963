#pragma once
// The splitting shared by the dialects whose scripts take a "DELIMITER" line
// (MySQL and Vertica): statements end at ";" or at the text that line set,
// "--" comments need a blank after them and "#" starts a comment.

#include "dialects/dialect_scaffold.h"

class CDelimitedScriptor : public CScaffoldScriptor {
public:
    int GetCommentStyles() override;

    // Statement splitting.
    bool IsScriptCommand(const char16_t* token_text) override;
    bool IsBatchSeparator(const char16_t* token_text) override;
    void CollectVariable(const char16_t* text) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // The delimiter.
    CString GetSplitState() override;
    void SetSplitState(const CString& state) override;

    KFixedString64 Delimiter; // the text a "DELIMITER" line set; empty: statements end at ";"

protected:
    // Statements end at Delimiter when one is set.
    int ScanStatement() override;
    // "DELIMITER" sets Delimiter to the rest of its line (";" empties it).
    bool RunScriptCommand(CString& statement) override;
};
