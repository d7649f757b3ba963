#pragma once
// The dialect of Microsoft SQL Server (DBMS type 3), from 6.5 to the 2012
// family and later, and Azure SQL Database, reached through ODBC. Scripts are
// split into batches at "GO"; the plan modes are session options (SHOWPLAN,
// STATISTICS, NOEXEC) switched around each statement; the server version is
// read from the "SELECT @@version" banner and picks the column of the
// operation table (VersionLevel, below); catalog queries come from the
// template file with DBMS code 3.
//
// Version levels: 0 6.5; 1 7.0 and 2000 (and any banner that matches no
// rule); 2 2005; 3 Azure; 4 2008 and 2008 R2; 5 2012 and later.

#include <cstdint>
#include <string_view>
#include <vector>

#include "dialects/catalog/catalog_scriptor.h"

// Operations of this dialect's own (beside the common ones of
// catalog_operations.h).
inline constexpr int OP_MS_TABLE_FOREIGN_KEYS = 10000; // foreign keys of one table
inline constexpr int OP_MS_COMPUTED_COLUMNS = 10001;   // column id, definition, persisted
inline constexpr int OP_MS_MODULE_SOURCE = 10002;      // source text of a view, routine, trigger, rule or default

// The DBMS code of the family's template file.
inline constexpr int kSqlServerCatalogTemplate = 3;

// The operation table: query numbers for version levels 0 to 5 (6 unused).
extern const SOperationRow SQLSERVER_OPERATIONS[];

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kSqlServerKeywordCount = 210;
extern const SKeywordInfo SQLSERVER_KEYWORD_TABLE[kSqlServerKeywordCount];
// The word (any case) is one of the server's reserved words, which it never
// reads as a bare name.
bool IsSqlServerReservedWord(std::u16string_view word);

class CSQLServerScriptor final : public CCatalogScriptor {
public:
    CSQLServerScriptor();

    // ---- Session (dialect_sqlserver.cpp) ---------------------------------------------------------
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;
    // A "#" name's entry in Objects, added as a temporary table (object flag
    // 1) the first time it is asked for; null for any other name.
    const SDbObject* FindTempObject(const char16_t* name) override;
    std::optional<SDbObject> TempObjectEntry(const char16_t* name) const override;

    // ---- Catalog and object cache (dialect_sqlserver.cpp) -----------------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    // Sequences from level 5 on.
    DWORD GetSupportedObjectTypes() override;

    // ---- Names (dialect_sqlserver.cpp) ------------------------------------------------------------
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // "#" tables, "@" variables, and the server's reserved words the
    // keyword tables leave out (KW_RESERVED, so QuoteIdentifier brackets a
    // name spelt so).
    DWORD ClassifyName(const char16_t* text, int length) override;
    // '@' first makes a variable of a bare name and '$' first no name; '#'
    // first names the temporary table, bracketed or not.
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;

    // ---- Scripts (sqlserver_scripts.cpp) ----------------------------------------------------------
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;

    std::int32_t Version70 = 0; // 1 when the banner names a 7.0 server

protected:
    // ---- Readers (sqlserver_scripts.cpp) ----------------------------------------------------------
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    // ---- Session's own (dialect_sqlserver.cpp) ----------------------------------------------------
    // Object flags of the cache entries.
    static constexpr std::int32_t kObjectFlagTemporary = 0x1;         // a "#" table, its columns in tempdb
    static constexpr std::int32_t kObjectFlagTableFunction = 0x8;     // a function that returns a table
    static constexpr std::int32_t kObjectFlagOwnerOptional = 0x10;    // the owner may be left out of its name
    static constexpr std::int32_t kObjectFlagSystemRoutine = 0x10000; // a system procedure or function

    // Runs the statement of a session option (CLOSE and QUIET); nothing
    // without a command or for an empty text.
    static void SendSessionStatement(CDbCommand* command, const CString& statement);
    // "USE" and the quoted name, run with `flags`; false when the name cannot
    // be written (reported to the command) or the server refuses it.
    bool SendUse(CDbCommand* command, const char16_t* name, int flags);
    // The cache load's extra lists: entries of one type from a list whose
    // rows give the owner and the name in the columns given; nothing when
    // the server refuses the list.
    void LoadNamedEntries(CDbCommand* command, const SDbObject& pattern, int operation, OBJECT_TYPE type,
                          int owner_column, int name_column);

    // The database a catalog operation of the object's database must switch
    // to first; empty when it runs where the session is.
    CString OperationDatabase(CDbCommand* command, const SDbObject& object, int operation);

    // The flags of the catalog operation being run, for the readers.
    DWORD m_operation_flags = 0;
    // The server refused the SHOWPLAN option the plan mode sent: a
    // statement sent now would run instead of being planned.
    bool m_plan_refused = false;
    // The database an operation switched the session to while it runs (for
    // the operations its readers run in turn); empty when none did.
    CString m_operation_database;

    // ---- Readers' own (sqlserver_scripts.cpp) -----------------------------------------------------
    // Runs the query of an operation a reader adds to its result and has
    // `read` read its rows; true without a query. False when the server
    // refused it.
    bool ReadSubQuery(CDbCommand* command, const SDbObject& object, int operation, const std::function<void()>& read);
    // Operation 200: the column rows, then their defaults, checks, rules and
    // computed definitions, and each column's DDL suffix.
    bool ReadColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool AddColumnConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    void WriteColumnSuffixes(SDBDataSet& data_set, const std::vector<CString>& seeds,
                             const std::vector<CString>& increments);
    // Operations 201 and 202.
    bool ReadParameters(CDbCommand* command, SDBDataSet& data_set);
    // Operation 210 from 2005 on, and before it.
    bool ReadIndexes(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadIndexes2000(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // The identity columns of the table as rows of the index layout (kind
    // number `kind`, none when 0).
    bool AddIdentityRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int kind);
    // Operation 209: sp_depends (two results) before 2008, the referenced
    // and referencing entities from 2008 on.
    bool ReadDependencies(CDbCommand* command, SDBDataSet& data_set);
    bool ReadReferencedEntities(CDbCommand* command, SDBDataSet& data_set);
    // Operation 211: the primary key's columns, else a unique key's, else
    // the identity columns.
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Runs a query of the readers' own (placeholders filled) and returns the
    // first column of every row; false when the server refused it.
    bool ReadFirstColumn(CDbCommand* command, const SDbObject& object, const char16_t* query,
                         std::vector<CString>& values);
    // The table an index layout names: the object, or an index's table.
    SDbObject TableOf(const SDbObject& object) const;
    // A list of names separated by commas, each quoted as needed, joined by ", ".
    CString QuoteNameList(const CString& names);
    // The CREATE scripts of modules (from their source text) and of indexes.
    bool GenerateModuleDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // Appends a module's source to ScriptText with its first word fixed: a
    // default's bare expression gets its CREATE DEFAULT, a routine scripted
    // for ALTER gets ALTER in place of CREATE.
    void AdjustRoutineHeader(const SDbObject& object, const CString& source, DWORD script_flags);

    CString m_bind_statements; // sp_bindefault and sp_bindrule of the table being scripted
};
