#pragma once
// The dialect of Apache Hive and Impala (DBMS type 20), reached through ODBC.
// The server's databases are the tree's schemas, switched with "USE"; the
// catalog lists come from its SHOW statements and a table's columns from
// DESCRIBE. Statements end at ";" only: a "DELIMITER" line is taken as a
// script command that changes nothing. An Impala server answers the same
// queries at level 1; its version text tells it apart.

#include <cstdint>
#include <vector>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kHiveCatalogTemplate = 20;
// Version levels.
inline constexpr int kHiveLevel = 0;
inline constexpr int kImpalaLevel = 1;

// The server information items of this dialect.
inline constexpr int OP_HIVE_LOCKS = 10000;
inline constexpr int OP_HIVE_TRANSACTIONS = 10001;

// The object flag of a built-in function in the cache: it belongs to no
// database and is offered in every one.
inline constexpr std::int32_t kHiveBuiltinFunction = 0x10000;

inline constexpr int kHiveKeywordCount = 61;
extern const SKeywordInfo HIVE_KEYWORD_TABLE[kHiveKeywordCount];
extern const SOperationRow HIVE_OPERATIONS[];

class CHiveSqlScriptor final : public CCatalogScriptor {
public:
    CHiveSqlScriptor();
    bool IsCompoundBlockKeyword(int keyword_kind) override;
    // Backslash escapes in '..' and "..", as the server's lexer reads them.
    unsigned GetLexRules() override;

    // ---- Session ---------------------------------------------------------------------------------
    // Level 1 when the server's version text names Impala, else 0; true.
    // The session's database (the one the connection opened) becomes
    // CurrentDatabase when none is known yet.
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // With the text plan the statement runs as "EXPLAIN ...".
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // "USE" the quoted name; false when the server refuses (CurrentDatabase
    // unchanged). True without a statement for an empty name or no command.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // CurrentDatabase; the server is never asked.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // "SET PASSWORD"; true on cancel. The new password goes in a literal its
    // quotes and backslashes cannot end or change.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;

    // ---- Catalog ---------------------------------------------------------------------------------
    // The operation's query; an empty one sends nothing and yields no rows.
    // DESCRIBE rows become the column layout; other results as they come.
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    // The tables, views and functions of the database, then the schema
    // entries; always true.
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    // Nothing: the SHOW lists have no object-list rows (LoadIntelliSenseObjects).
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    // The tables, views and built-in functions of the scope's database; a
    // list the server refuses is passed over. True.
    bool LoadIntelliSenseObjects(CDbCommand* command, const SDbObject* scope, KObjectCache& cache,
                                 DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

    // ---- Names and scripts -----------------------------------------------------------------------
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    // Built-in functions (no database) pass whenever no scope is given.
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    // Tables from SHOW CREATE TABLE ("UseSHOW") or from DESCRIBE, views from
    // SHOW CREATE TABLE, naming the object with its database, each part
    // quoted; a permanent function as CREATE FUNCTION from DESCRIBE FUNCTION
    // EXTENDED. False, with the server's message in the command, when a SHOW
    // CREATE or the column list cannot be read, and with a message naming the
    // function when it has no CREATE statement (a built-in one).
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;

protected:
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    // Runs "SHOW CREATE <kind> `db`.`name`" and appends each answer row's
    // first column and a line feed, then the part end; false when refused.
    bool AppendShowCreate(CDbCommand* command, const SDbObject& object, const char16_t* kind);
    // "CREATE FUNCTION name AS 'class' [USING JAR 'uri', ...]" of a permanent
    // function, read from DESCRIBE FUNCTION EXTENDED; false with the
    // server's message when it refuses, or with a message naming the
    // function when the server lists it as built-in or temporary.
    bool AppendFunctionScript(CDbCommand* command, const SDbObject& object);
    // One SHOW list of LoadIntelliSenseObjects into the cache.
    void LoadShownList(CDbCommand* command, const SDbObject& scope, int operation, OBJECT_TYPE type,
                       KObjectCache& cache);
};
