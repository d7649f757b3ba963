#pragma once
// The dialect of Sybase ASE (DBMS type 1), reached through the Open Client
// back end (or ODBC). Scripts are split at GO lines as on SQL Server; the
// catalog queries come from the template file with DBMS code 1, and catalog
// queries about another database run between "use" statements.

#include <cstdint>
#include <functional>
#include <vector>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kSybaseCatalogTemplate = 1;

// Operations of this dialect's own (beside the common ones of
// catalog_operations.h).
inline constexpr int OP_ASE_COMPUTED_COLUMNS = 10000;   // column id and definition of computed columns
inline constexpr int OP_ASE_TABLE_FOREIGN_KEYS = 10001; // foreign keys of one table
inline constexpr int OP_ASE_BLOCKING_LOCKS = 10002;     // holder and waiter of each blocking lock
inline constexpr int OP_ASE_ALIASES = 10003;            // sysalternates
inline constexpr int OP_ASE_SPACE_USAGE = 10004;        // data and log space per database
inline constexpr int OP_ASE_DEVICES = 10005;            // database devices
inline constexpr int OP_ASE_SEGMENTS = 10006;           // segments of each database
inline constexpr int OP_ASE_INDEX_DETAILS = 10007;      // one index's storage details
inline constexpr int OP_ASE_TABLE_STORAGE = 10008;      // a table's storage attributes

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kSybaseKeywordCount = 145;
extern const SKeywordInfo SYBASE_KEYWORD_TABLE[kSybaseKeywordCount];

// The operation table (sybase_operations.cpp): query numbers for version
// levels 0 to 3.
extern const SOperationRow SYBASE_OPERATIONS[];
// The server information menu, ended by a null caption.
extern const SServerInfoItem SYBASE_SERVER_INFO_ITEMS[];

class CSQLSybaseScriptor final : public CCatalogScriptor {
public:
    CSQLSybaseScriptor();

    // ---- Session, statements, plans and names (dialect_sybase.cpp, sybase_keywords.cpp) ----------
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    bool DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                             std::int32_t& session_id) override;
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    // DO and EXCEPTION stand inside statements here, never at their start.
    bool IsStatementStartKeyword(int keyword_kind) override;
    // Functions from 15.0 on.
    DWORD GetSupportedObjectTypes() override;

    std::int32_t ReleaseMark = 0; // 5 for a 15.5 banner, 7 for 15.7; else 0
    const char16_t* TempDatabase; // interned name of the session's temporary database; "tempdb" until known

    // ---- Catalog operations and object cache (sybase_operations.cpp, sybase_catalog.cpp) ---------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    // A "#" name's entry in Objects, added as a temporary table (object flag
    // 1) the first time it is asked for; null for any other name.
    const SDbObject* FindTempObject(const char16_t* name) override;
    std::optional<SDbObject> TempObjectEntry(const char16_t* name) const override;
    // "SET QUOTED_IDENTIFIER ON" and a GO first when the script writes a name
    // in double quotes (outside literals, comments and the object's own
    // source text, which is kept as the server has it): with the option off
    // the server reads such a name as a string.
    void BuildScriptPrologue(CString& out, const CString& script) override;

private:
    // ---- Session and catalog's own (dialect_sybase.cpp, sybase_catalog.cpp) -----------------------
    // Object flags of the cache entries: a "#" table (its columns are in the
    // temporary database), an object of dbo (named without its owner), a
    // system procedure of sybsystemprocs.
    static constexpr std::int32_t kObjectFlagTemporary = 0x1;
    static constexpr std::int32_t kObjectFlagOwnerOptional = 0x10;
    static constexpr std::int32_t kObjectFlagSystemRoutine = 0x10000;

    // Runs a session statement (CLOSE and QUIET); nothing without a command.
    static void SendSessionStatement(CDbCommand* command, const char16_t* statement);
    // "use" and the name (quoted where it must be), run with `flags`, its
    // rows drained; false when the name cannot be written (reported to the
    // command) or the server refuses it.
    bool SendUse(CDbCommand* command, const char16_t* name, int flags);
    // The database a catalog operation of the object's database must switch
    // to first; empty when it runs where the session is.
    CString OperationDatabase(CDbCommand* command, const SDbObject& object, int operation);
    // Operations 15 and 16: index and key rows with their status words read.
    bool ReadIndexList(CDbCommand* command, SDBDataSet& data_set, bool keys);
    // The cache load's extra lists: one entry per row of the operation.
    void LoadNamedEntries(CDbCommand* command, const SDbObject& pattern, int operation, OBJECT_TYPE type,
                          int owner_column, int name_column);

    // Quoted identifiers on for the life of the scope when the session has
    // them off (the connection option) and the object's database, owner or
    // name is written in double quotes, which the server would otherwise
    // read as a string; off again at its end. An inner scope sends nothing.
    class KQuotedNamesScope {
    public:
        KQuotedNamesScope(CSQLSybaseScriptor& dialect, CDbCommand* command, const SDbObject& object);
        ~KQuotedNamesScope();
        KQuotedNamesScope(const KQuotedNamesScope&) = delete;
        KQuotedNamesScope& operator=(const KQuotedNamesScope&) = delete;

    private:
        CSQLSybaseScriptor& m_dialect;
        CDbCommand* m_command = nullptr; // null when the scope sends nothing
    };
    // Some part of the object's name is written in double quotes.
    bool NeedsQuotedNames(const SDbObject& object);
    int m_quoted_names_depth = 0;
    // Where GenerateSourceDDL put the object's source text into ScriptText
    // (start and length); the prologue does not read it.
    int m_source_start = 0;
    int m_source_length = 0;

    // The database an operation switched the session to while it runs (for
    // the operations its readers run in turn); empty when none did.
    CString m_operation_database;

public:
    // ---- Readers and object scripts (sybase_scripts.cpp) --------------------------------------------
    // Query numbers of the template that the readers and scripts run by
    // number, outside the operation table.
    static constexpr int kIdentityColumnsQuery = 231;
    static constexpr int kProxyLocationQuery = 256;
    static constexpr int kSourceTextQuery = 260;

    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;

protected:
    // ---- Readers and object scripts (sybase_scripts.cpp) --------------------------------------------
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    // ---- Readers and object scripts' own (sybase_scripts.cpp) ----------------------------------------
    // sp_bindefault and sp_bindrule of the table being scripted.
    CString m_bind_statements;

    // Runs a template query by its number (placeholders filled, the object
    // in the current database when it names none) and has `read` read its
    // rows; false when there is no such query or the server refused it.
    bool ReadNumberedQuery(CDbCommand* command, const SDbObject& object, int number, int operation,
                           const std::function<void()>& read);
    // Runs an operation's query as a step of another reader and has `read`
    // read its rows; true when the operation has no query at this level.
    bool ReadSubQuery(CDbCommand* command, const SDbObject& object, int operation, const std::function<void()>& read);
    bool ReadColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    void AddColumnConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadParameters(CDbCommand* command, SDBDataSet& data_set);
    bool ReadPermissions(CDbCommand* command, SDBDataSet& data_set);
    bool ReadDependencies(CDbCommand* command, SDBDataSet& data_set);
    bool ReadIndexes(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool AddForeignKeyRows(CDbCommand* command, const SDbObject& object, const CString& table_name,
                           SDBDataSet& data_set);
    // The identity columns' names; false when the server refused the query.
    bool ReadIdentityColumns(CDbCommand* command, const SDbObject& object, std::vector<CString>& columns);
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // A comma-separated list of names (the empty places the catalog query
    // leaves dropped), each quoted as needed when `quoted`, joined by ", ".
    CString QuoteNameList(const CString& names, bool quoted = true);
    // A bound default's or rule's "owner.name" as the catalog joins them
    // (the owner ends at the first dot), each part quoted as needed.
    CString QuoteOwnerAndName(const char16_t* owner_and_name);
    SDbObject TableOf(const SDbObject& object) const;
    bool GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          DWORD layout_flags);
    void AppendStorageClauses(CDbCommand* command, const SDbObject& object);
    void AppendProxyLocation(CDbCommand* command, const SDbObject& object);
    bool GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
};
