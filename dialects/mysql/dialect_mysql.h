#pragma once
// The dialect of MySQL and MariaDB (DBMS type 5), reached through ODBC.
// Databases are schemas ("Schemas" in the tree), switched with "USE".
// Scripts are split at ";" or at the text a "DELIMITER" line sets (shared
// with Vertica, dialect_delimited.h); procedures are called through user
// variables; the text plan is "EXPLAIN". The catalog queries have one
// version level.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dialects/client_session_settings.h"
#include "dialects/dialect_delimited.h"

// Operations of this dialect's own (beside the common ones of
// catalog_operations.h).
inline constexpr int OP_MY_SERVER_STATUS = 10000;
inline constexpr int OP_MY_GLOBAL_VARIABLES = 10001;
inline constexpr int OP_MY_SESSION_VARIABLES = 10002;
inline constexpr int OP_MY_INDEXES = 10003;
inline constexpr int OP_MY_TRIGGER = 10004;
// The object cache's lists when it reads no row counts: the server's listing
// of a schema's tables (SHOW FULL TABLES), the routines and triggers, and the
// system routines.
inline constexpr int OP_MY_TABLE_LISTING = 10005;
inline constexpr int OP_MY_ROUTINES_AND_TRIGGERS = 10006;
inline constexpr int OP_MY_SYSTEM_ROUTINES = 10007;
// A table's check constraints: name, clause, level ('Column' or 'Table').
inline constexpr int OP_MY_CHECKS = 10008;
inline constexpr int OP_MY_TABLE_COMMENT = 10009;

// What the catalog views do not tell of a table, read from the statement the
// server shows for it (SHOW CREATE TABLE): the table options after its body,
// grouped by the script option that governs them, the system versioning and
// the partitioning, the row-period columns and their PERIOD line, and the
// keys' comments. Each text is as the server wrote it.
struct SShownTable {
    bool read = false;                              // the server showed the table
    std::vector<CString> storage_options;           // "ENGINE=MyISAM", "AUTO_INCREMENT=5", "ROW_FORMAT=FIXED"
    CString charset;                                // "latin1" of "DEFAULT CHARSET=latin1"
    CString collation;                              // "latin1_swedish_ci" of "COLLATE=latin1_swedish_ci"
    bool system_versioning = false;                 // "WITH SYSTEM VERSIONING"
    CString partitioning;                           // "PARTITION BY ..." to the end
    CString period;                                 // "PERIOD FOR SYSTEM_TIME (`rs`, `re`)"
    std::map<std::u16string, CString> row_periods;  // column -> "GENERATED ALWAYS AS ROW START"
    std::map<std::u16string, CString> key_comments; // key name ("PRIMARY" for the primary key) -> '...'
    std::map<std::u16string, CString> key_types;    // key name -> "HASH" of "USING HASH"
    std::vector<std::u16string> ignored_keys;       // keys the optimizer is told to pass over ("IGNORED")
};
// The parts above of a CREATE TABLE statement as the server shows it;
// `backslash_escapes`: a backslash in a '...' literal escapes the next
// character. A text without a body gives `read` false.
SShownTable ParseShownTable(std::u16string_view statement, bool backslash_escapes);

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kMySqlKeywordCount = 122;
extern const SKeywordInfo MYSQL_KEYWORD_TABLE[kMySqlKeywordCount];

class CMySqlScriptor final : public CDelimitedCatalogScriptor {
public:
    // The server reads a backslash inside a '...' literal as an escape
    // (unless its sql_mode says NO_BACKSLASH_ESCAPES).
    CMySqlScriptor();
    // Backslash escapes in '..' and ".." (as BackslashEscapesInLiterals
    // says, unless the script set NO_BACKSLASH_ESCAPES), executable comments
    // ("/*!40101 ... */"), which hold SQL, and the client's "\g" and "\G".
    unsigned GetLexRules() override;
    // Also "\d", the client's short form of DELIMITER.
    bool IsScriptCommand(const char16_t* token_text) override;
    // The delimiter, and whether the script set NO_BACKSLASH_ESCAPES.
    CString GetSplitState() override;
    void SetSplitState(const CString& state) override;
    bool IsCompoundBlockKeyword(int keyword_kind) override;

    // ---- Session ---------------------------------------------------------------------------------
    // Level 0, always true; asks the server nothing.
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // With the text plan the statement runs as "EXPLAIN ...". After a SET
    // of the session's sql_mode the mode is read again (a SET has no result
    // to disturb), so that literals follow it from then on. The session
    // keeps its character set whatever the script sets
    // (client_session_settings.h).
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    // Notes the statement for the keeper, on every route, and sends it.
    bool SendStatement(CDbCommand& command, const char16_t* statement, int flags) override;
    // After a SET: the session's character set and sql_mode as the server
    // has them (client_session_settings.h), for the splitter and literals.
    void FollowSession(CDbCommand& command) override;
    bool SplitWaitsForRun(const CString& statement) override;
    // Also reads whether the session's sql_mode makes a backslash an escape
    // in literals (BackslashEscapesInLiterals).
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    // Nothing to send: the text plan prefixes each statement with EXPLAIN
    // (ExecuteStatement), and the session keeps no state to reset.
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // "USE" the database; false when the server refuses (CurrentDatabase
    // unchanged). True without a statement for an empty name, and without a
    // command (the name is then only remembered, for offline use).
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // The server's database() with a command (CurrentDatabase is not
    // changed; it is returned when the question fails); else CurrentDatabase.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // "SET PASSWORD"; true on cancel. The new password is written as a
    // literal that neither its quotes nor its backslashes can end or change:
    // the session's sql_mode, asked first, says whether backslashes are
    // escapes there.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;

    // ---- Catalog -------------------------------------------------------------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    // The objects and system objects of the database and the schema
    // entries; always true. The foreign keys are left for GetForeignKeys:
    // the server opens every table of the database for them. Without row
    // counts the tables come from the server's own listing, which reads no
    // table definition.
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    // "<:table_statistics:>": the tables' row count, creation and change
    // times with EXEC_DISPLAY_ROW_COUNT, else three NULLs (the object cache
    // reads them only then, and the server opens every table for them).
    // "<:schema_in_backquotes:>": the schema as a quoted name, whatever
    // characters or keyword it holds.
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

    // ---- Names and scripts -----------------------------------------------------------------------------
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // "@@name" is a system variable, "@name" a local (user) variable.
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    // CREATE scripts: tables from the server's SHOW CREATE TABLE ("UseSHOW")
    // or from the column and key lists; views and routines from SHOW CREATE;
    // indexes and triggers from the catalog. SHOW CREATE names the object
    // with its schema, every part in backquotes. False, with the server's
    // message in the command, when a SHOW CREATE or a list the script needs
    // cannot be read.
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    // Sequences and events (OP_EXTRA_OBJECTS), each from its SHOW CREATE.
    std::span<const SExtraObjectKind> GetExtraObjectKinds() override;
    // USE, DROP ... IF EXISTS, TRUNCATE and SELECT statements; true.
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    // CALL (with user variables for OUT and INOUT parameters) or SELECT;
    // true, with nothing written when the parameters cannot be read.
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;

    // The session's sql_mode holds NO_BACKSLASH_ESCAPES, as the server said
    // at connect and after each SET (offline, as a script's SET says): a
    // backslash in a string is an ordinary character for the split of the
    // statements after it, as for the server. The worker sets it while no
    // split runs.
    std::atomic<bool> NoBackslashEscapes = false;

protected:
    // "DELIMITER" and "\d" take their argument as the mariadb client does:
    // the first word, or a quoted text. "DELIMITER" takes its line; after
    // "\d x" the rest of the line is SQL.
    bool RunScriptCommand(CString& statement) override;
    // Follows the sql_mode a SET statement sets.
    void FinishStatement(CString& statement, int end_kind) override;
    // Columns, routine parameters (from the routine's text), permissions,
    // indexes and key columns.
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    // The column rows with their check constraints.
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    // ReadKeyLayout.
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    // Readers of the operation's result, current in the command.
    bool ReadColumnRows(CDbCommand* command, SDBDataSet& data_set);
    bool ReadIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // The names of the table's columns that allow NULL; false when the query failed.
    bool ReadNullableColumns(CDbCommand* command, const SDbObject& object, std::vector<CString>& nullable);
    // A name without its backquotes (a doubled one made single).
    static CString UnquotedName(const char16_t* text);
    bool GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          DWORD layout_flags);
    // "\n\tCOMMENT = '...'" of a table that has a comment; empty otherwise
    // and when the server cannot say.
    CString TableComment(CDbCommand* command, const SDbObject& object);
    // The statement the server shows for the table, parsed; `read` false
    // when the server does not show it.
    SShownTable ReadShownTable(CDbCommand* command, const SDbObject& object);
    // The clauses after a table's body that `script_flags` ask for, each
    // on a line of its own: the storage options (SCRIPT_PHYSICAL), the
    // character set and collation (the character set with SCRIPT_PHYSICAL
    // or SCRIPT_COLLATIONS, the collation with SCRIPT_COLLATIONS), then
    // `comment`, the system versioning (always) and the partitioning
    // (SCRIPT_PHYSICAL).
    CString TableOptions(const SShownTable& shown, const CString& comment, DWORD script_flags) const;
    // The character set and collation a column line carries (see
    // TableOptions): " CHARACTER SET x COLLATE y", " CHARACTER SET x" when
    // the table's character set differs, or nothing.
    CString ColumnCharset(const CString& charset, const CString& collation) const;
    // What the server showed of a key beyond its columns, after them in
    // `definition`: its index type (with SCRIPT_PHYSICAL), comment and
    // IGNORED mark.
    void AppendShownKeyOptions(const SShownTable& shown, const std::u16string& key, CString& definition) const;
    // `text` as a string literal: its quotes doubled, and its backslashes
    // where the server reads them as escapes.
    CString StringLiteral(const CString& text) const;
    bool GenerateTriggerDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // A routine's or trigger's CREATE statement and its end: between
    // "DELIMITER" lines when SCRIPT_CLIENT_DELIMITER asks for them and the
    // statement holds a ";", so that the server's client and ours send the
    // whole body as one statement.
    void AppendRoutineStatement(const CString& statement, DWORD script_flags);
    bool GenerateExtraDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // The index layout of a table, foreign keys naming their table's schema
    // where the script names the table with its own.
    bool ReadKeyLayout(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // "ALTER TABLE ... ADD" of each of the table's foreign keys.
    bool GenerateForeignKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // The table's check constraints into its column rows (`data_set`).
    void AddCheckConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // The tables and views of the pattern's schema from the server's listing
    // into Objects, as the object list (`system`: the system-object list)
    // has them without row counts; nothing when the server refuses the
    // listing.
    void LoadTableListing(CDbCommand* command, const SDbObject& pattern, bool system);
    // The object type of an object-list row's type text (a table type, a
    // routine type, or "T" for a trigger); 0 for the kinds the cache does
    // not hold.
    static OBJECT_TYPE ListedObjectType(const CString& type_text);

    CString m_server_database; // GetCurrentDatabase's answer from the server
    // Set while a table script that names its table with the schema reads the
    // keys: the foreign keys then name the referenced table with its schema.
    bool m_qualify_references = false;
    // Set while a table script reads its columns and keys: what the server
    // showed of the table, the script's flags, and the names of the columns
    // the catalog lists (a key column not among them is one the server adds
    // itself, the hidden row end of a system-versioned table).
    const SShownTable* m_shown_table = nullptr;
    DWORD m_table_flags = 0;
    std::vector<CString> m_table_columns;
    // Keeps the session's character set and reads its sql_mode
    // (SendStatement, FollowSession).
    KClientSettingsKeeper m_client_settings{EClientSettingsFamily::MySql};
    // Takes what the keeper read of the session.
    void ApplySessionSettings();
};
