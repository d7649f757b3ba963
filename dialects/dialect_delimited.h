#pragma once
// The splitting shared by the dialects whose scripts take a "DELIMITER" line
// (MySQL and Vertica): statements end at ";" or at the text that line set,
// "--" comments need a blank after them and "#" starts a comment. Their
// records say so (kDelimitedCommentStyles, EBatchSeparator::ScriptDelimiter,
// EScriptCommands::CommonAndDelimiter).

#include "dialects/dialect_scaffold.h"

inline constexpr int kDelimitedCommentStyles = COMMENT_DASHES_BLANK | COMMENT_HASH;

class CDelimitedScriptor : public CScaffoldScriptor {
public:
    using CScaffoldScriptor::CScaffoldScriptor;

    // Statement splitting.
    bool IsBatchSeparator(const char16_t* token_text) override;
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
