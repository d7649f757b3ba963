#pragma once
// The splitting shared by the dialects whose scripts take a "DELIMITER" line
// (MySQL and Vertica): statements end at ";" or at the text that line set,
// "--" comments need a blank after them and "#" starts a comment. Their
// records say so (kDelimitedCommentStyles, EBatchSeparator::ScriptDelimiter,
// EScriptCommands::CommonAndDelimiter). The splitting goes on top of either
// base: the stub (Vertica) or the catalog base (MySQL).

#include "dialects/catalog/catalog_scriptor.h"
#include "dialects/dialect_scaffold.h"

inline constexpr int kDelimitedCommentStyles = COMMENT_DASHES_BLANK | COMMENT_HASH;

template <class Base> class TDelimitedScriptor : public Base {
public:
    using Base::Base;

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

extern template class TDelimitedScriptor<CScaffoldScriptor>;
extern template class TDelimitedScriptor<CCatalogScriptor>;
using CDelimitedStubScriptor = TDelimitedScriptor<CScaffoldScriptor>;
using CDelimitedCatalogScriptor = TDelimitedScriptor<CCatalogScriptor>;
