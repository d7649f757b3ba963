#pragma once
// SDialectTraits: the constant answers of one dialect family as one record.
// Most of what tells the families apart is data (which commands the query
// window offers, how names are quoted, where statements end, which line
// comments and substitution references the lexer knows, the keyword table);
// CSQLScriptor answers those operations from the record its family hands to
// it, so a family's class holds only what it has to compute. A family whose
// answer depends on the session (the version level, a connection option, the
// driver row) still overrides the operation and starts from the record.

#include <span>

#include "dialects/keyword_tables.h"
#include "platform/core/tw_types.h"

struct SOperationRow;
struct SServerInfoItem;

// ---- Capability bits of HasCapability ---------------------------------------------------------
inline constexpr DWORD CAP_DATABASE_QUALIFIER = 0x1; // names carry a database part; owner entries in completion
// Carried by the families whose batches end at "GO" (SQL Server, Sybase ASE,
// SQL Anywhere and IQ); no command or completion step asks for it.
inline constexpr DWORD CAP_GO_BATCH_FAMILY = 0x2;
inline constexpr DWORD CAP_TRANSACTIONS = 0x4; // "BEGIN TRANSACTION" command
inline constexpr DWORD CAP_TEXT_PLAN = 0x10;
inline constexpr DWORD CAP_STATISTICS = 0x20;
inline constexpr DWORD CAP_PARSE_ONLY = 0x40;
inline constexpr DWORD CAP_AUTOCOMMIT = 0x2000; // the "Auto Commit" command and the COMMIT button
inline constexpr DWORD CAP_ACTUAL_PLAN = 0x10000;
inline constexpr DWORD CAP_GRAPHICAL_PLAN = 0x20000;
inline constexpr DWORD CAP_QUALIFIED_NAMES = 0x80000; // completion inserts owner-qualified names
inline constexpr DWORD CAP_BULK_COPY = 0x200000;
inline constexpr DWORD CAP_CHANGE_PASSWORD = 0x400000;
inline constexpr DWORD CAP_TABLE_FUNCTIONS = 0x10000000; // table-valued functions told from scalar ones

// ---- Line comment styles (GetCommentStyles) -----------------------------------------------------
inline constexpr int COMMENT_SLASHES = 0x1;      // "//"
inline constexpr int COMMENT_DASHES = 0x2;       // "--"
inline constexpr int COMMENT_DASHES_BLANK = 0x4; // "--" followed by white space
inline constexpr int COMMENT_REM = 0x8;          // "REM" and white space or the end
inline constexpr int COMMENT_HASH = 0x10;        // "#"

// ---- Quoting rules (GetQuotingRule) -------------------------------------------------------------
inline constexpr int QUOTE_MIXED_CASE = 0x1; // quote names in mixed case
inline constexpr int QUOTE_LOWER_CASE = 0x2; // quote names in lower case only
// Quote names in upper case only: a server that folds unquoted names to lower
// case reads ORDERS as orders, another table than the "ORDERS" it listed.
inline constexpr int QUOTE_UPPER_CASE = 0x4;
// Quote names holding a character outside ASCII: a server whose bare names
// take only ASCII letters, or folds the case of others by its code page.
inline constexpr int QUOTE_NON_ASCII = 0x8;

// The words that end a statement or a batch (IsBatchSeparator).
enum class EBatchSeparator {
    None,             // nothing: the dialect splits no script (a dialect without a record)
    Semicolon,        // ";"
    GoWord,           // "GO" in any letter case
    SemicolonOrSlash, // ";" or a lone "/"
    // ";" until a script line sets another delimiter; the family keeps that
    // delimiter and overrides IsBatchSeparator to compare with it.
    ScriptDelimiter,
};

// The words that begin a script command line (IsScriptCommand), besides the
// record's own command table.
enum class EScriptCommands {
    None,               // no word
    Common,             // "$DEFINE" and "CMD"
    CommonAndDelimiter, // those and "DELIMITER"
};

// Texts of the explorer and of generated scripts (DIALECT_* indices of
// GetDialectString); empty where the family has none.
struct SScriptTexts {
    const char16_t* DatabaseFolder = u"";   // caption of the database folder
    const char16_t* RoutineSeparator = u""; // between a routine name and its arguments in a call
    const char16_t* DefaultOwner = u"";
    const char16_t* StatementEnd = u""; // after each generated statement
    const char16_t* PartEnd = u"";      // after a generated script part
    const char16_t* ExecLineEnd = u"";  // line end inside generated execute scripts
};

struct SDialectTraits {
    DWORD Capabilities = 0;              // CAP_* bits: HasCapability
    int CommentStyles = COMMENT_DASHES;  // COMMENT_* bits: the line comments IsCommentStart accepts
    int QuotingRule = 0;                 // QUOTE_* bits: the names QuoteIdentifier quotes for their case
    const char16_t* QuotePair = u"\"\""; // opening and closing identifier quote
    // The pair at version level 0, where the family's oldest servers knew
    // another one; the same pair otherwise.
    const char16_t* QuotePairAtLevelZero = QuotePair;
    // Substitution-variable references: opening and closing text, and a
    // second pair (empty when none). An empty closing text ends the name at
    // the first character that cannot stand in one.
    const char16_t* SubstOpen = u"$(";
    const char16_t* SubstClose = u")";
    const char16_t* SubstOpen2 = u"";
    const char16_t* SubstClose2 = u"";
    const char16_t* VariablePrefix = u""; // prefix of local variables and parameters in generated scripts
    EBatchSeparator BatchSeparator = EBatchSeparator::Semicolon;
    // The string and comment forms the family's server reads beyond the
    // common ones (SQL_LEX_* bits of sql_lexer.h); GetLexRules adds them.
    unsigned LexRules = 0;
    EScriptCommands ScriptCommands = EScriptCommands::Common;
    // More script command words, sorted for FindKeywordInTable; empty when none.
    std::span<const SKeywordInfo> ScriptCommandTable = {};
    // The family's keyword table, sorted as keyword_tables.h requires; empty when none.
    std::span<const SKeywordInfo> Keywords = {};
    // The PROCEDURE keyword may be written "PROC".
    bool ProcAbbreviation = false;
    // Completion lists filter objects by owner and database scope
    // (MatchesOwnerScope); otherwise every object is listed.
    bool ScopedOwnerFilter = false;
    SScriptTexts Texts = {};
    const char16_t* StringQuote = u""; // DIALECT_STRING_QUOTE; empty when none

    // ---- The catalog of a family that talks to its server (none for the others) ----
    DWORD SupportedObjectTypes = 0; // OBJ_* bits the family lists and scripts
    // The operation table (catalog_operations.h), ended by its OP_TABLE_END row; null when none.
    const SOperationRow* Operations = nullptr;
    // The DBMS code of the family's template file (catalog_query_store.h); 0 when none.
    int CatalogTemplate = 0;
    // The server information menu, ended by a null caption; null when none.
    const SServerInfoItem* ServerInfoItems = nullptr;
};

// The record of a dialect made without one (the test doubles and dialects
// that override every answer): no capabilities, no quotes, no substitution
// references, no splitting and no script commands.
inline constexpr SDialectTraits kNoDialectTraits{
    .QuotePair = u"",
    .SubstOpen = u"",
    .SubstClose = u"",
    .BatchSeparator = EBatchSeparator::None,
    .ScriptCommands = EScriptCommands::None,
};
