#pragma once
// The dialect of Oracle (DBMS type 2), reached through the OCI back end.
// Scripts are split at ";" and at "/" lines, PL/SQL blocks kept whole, and
// SQL*Plus command lines taken apart from SQL; a session is in one schema,
// which stands for the database. The version level picks the column of the
// operation table: 0 8.0, 1 8.1, 2 any other release (the default), 3 11,
// 4 12 and 13. Catalog queries come from the template file with DBMS code 2.

#include <cstdint>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kOracleCatalogTemplate = 2;

// The operation table (oracle_operations.cpp): query numbers for version
// levels 0 to 4.
extern const SOperationRow ORACLE_OPERATIONS[];
// The server information menu, ended by a null caption.
extern const SServerInfoItem ORACLE_SERVER_INFO_ITEMS[];
// The dialect's own operations (beside the common ones of catalog_operations.h).
inline constexpr int OP_ORA_BLOCKING_LOCKS = 10000;
inline constexpr int OP_ORA_NLS_PARAMETERS = 10001;
inline constexpr int OP_ORA_TABLESPACES = 10002;
inline constexpr int OP_ORA_SPACE_USAGE = 10003;       // of the database's data files
inline constexpr int OP_ORA_SEGMENT_USAGE = 10004;     // of the schema's segments
inline constexpr int OP_ORA_INVALID_OBJECTS = 10005;   // of the schema
inline constexpr int OP_ORA_RECOMPILE_INVALID = 10006; // an ALTER ... COMPILE statement per invalid object
inline constexpr int OP_ORA_RECYCLE_BIN = 10007;       // the schema's dropped objects
inline constexpr int OP_ORA_PURGE_RECYCLE_BIN = 10008;
inline constexpr int OP_ORA_PRIVILEGES = 10009;            // of the session
inline constexpr int OP_ORA_PARTITIONS = 10010;            // of the schema's tables
inline constexpr int OP_ORA_SCHEMA_LARGE_TABLES = 10011;   // the schema's tables over 1 MB with their indexes and LOBs
inline constexpr int OP_ORA_DATABASE_LARGE_TABLES = 10012; // the same over every schema
inline constexpr int OP_ORA_SESSION_STATISTICS = 10013;
inline constexpr int OP_ORA_TABLE_PARTITIONING = 10014; // one table's partitions and subpartitions

// The dialect's own keywords (oracle_keywords.cpp), sorted as keyword_tables.h requires.
inline constexpr int kOracleKeywordCount = 307;
extern const SKeywordInfo ORACLE_KEYWORD_TABLE[kOracleKeywordCount];

// The SQL*Plus command words (flags KW_SCRIPT_COMMAND and the length), sorted
// for FindKeywordInTable: a line beginning with one is no SQL statement.
extern const SKeywordInfo ORACLE_SCRIPT_COMMAND_TABLE[];
extern const int ORACLE_SCRIPT_COMMAND_COUNT;

class COracleScriptor final : public CCatalogScriptor {
public:
    COracleScriptor();

    // ---- Session, statements and plans (dialect_oracle.cpp) --------------------------------------
    // Statement splitting.
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // While a statement is split with a command: ":name" words mark bind
    // variables in use on it.
    bool OnWord(const char16_t* token_text) override;
    // The SQL*Plus command words, "$DEFINE" and "CMD", and EXIT: a script
    // written for SQL*Plus often ends with it, and no statement begins with
    // it (inside a block it is PL/SQL, where no statement starts).
    bool IsScriptCommand(const char16_t* token_text) override;
    // Keeps the options as ExecFlags (a negative word toggles auto-commit)
    // and hands them to the command too: its transaction and server-output
    // bits are read by the back end itself. Turns DBMS_OUTPUT on or off,
    // keeps the DBMS_METADATA bit only where the package is there and the
    // DBA views bit only where they were readable, and keeps the plan table
    // setting without its "$(CURRENT_SCHEMA)".
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    // The level from the banner's release; the schema is the database, else
    // the user, in capitals, and the session is put in it; the module name is
    // set. Steps the server refuses are passed over: always true.
    bool DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                             std::int32_t& session_id) override;
    // In a plan mode the statement is explained (EXPLAIN PLAN) and the plan
    // query's rows are the result; otherwise it runs as written.
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    // Nothing: the plan runs are statements of their own (EXPLAIN PLAN), not
    // session modes.
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // ALTER SESSION SET current_schema to the name quoted as written; the
    // name is remembered in capitals. A name holding a double quote is
    // refused with a message; false then and when the server refuses.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // The schema remembered, or the server's answer after an ALTER SESSION
    // ran; the remembered one is kept as it is.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // Through the back end's password change (Control request 7) after the
    // prompt; true when the user declines, false when the server refuses.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;
    // The owner when asked (not for a public synonym), the package of a
    // packaged routine, then the name; with NAME_QUOTED each part quoted.
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // to_date or to_timestamp with the style's mask.
    const char16_t* FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                          bool as_timestamp) override;
    // BINARY_DOUBLE_INFINITY, its negation and BINARY_DOUBLE_NAN; -0 as the
    // base writes it.
    void AppendSpecialDoubleLiteral(CString& out, double value) override;
    // The flags of a SQL*Plus command word (ORACLE_SCRIPT_COMMAND_TABLE); 0
    // for any other word.
    DWORD ClassifyName(const char16_t* text, int length) override;
    // '#', '$' and '_' after the first character.
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool IsCompoundBlockKeyword(int keyword_kind) override;
    DWORD RoutineKindToObjectType(int keyword_kind) override;

    CDbCommand* BindCommand = nullptr; // the command of the running GetNextStatement; not owned
    CString PlanTable;                 // plan table for EXPLAIN PLAN; empty: the default
    bool HasDbaViews = false;          // SYS.DBA_OBJECTS could be read when the version was detected
    // Nonzero: the statement id of EXPLAIN PLAN in place of the tick count,
    // for a scripted server that knows statements by their whole text.
    std::int32_t FixedPlanStatementId = 0;

    // ---- Catalog operations and object cache (oracle_catalog.cpp) --------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    // "<:SYSVIEW:>": DBA with the DBA views in use (ExecFlags 0x2000000), else ALL.
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    DWORD GetSupportedObjectTypes() override;
    // Completion signatures: a table's or view's columns, a synonym's target
    // described as a table, a routine's return type and arguments (of its
    // overload), a package's members, and a schema's objects loaded.
    bool DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                        const char16_t* text) override;
    // Package members never; with a scope its owner's objects; without one
    // the current schema's (flags 1 or 4), public synonyms and owner entries.
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;

    // Object flags of the cache entries.
    static constexpr std::int32_t kObjectFlagTemporaryTable = 0x2; // a global temporary table
    static constexpr std::int32_t kObjectFlagMaterialized = 0x4;   // a view that is a materialized view
    static constexpr std::int32_t kObjectFlagPackageMember = 0x20; // a routine of a package (parent)
    static constexpr std::int32_t kObjectFlagSysOwned = 0x10000;   // a system object of SYS
    static constexpr std::int32_t kObjectFlagInvalid = 0x40000;    // STATUS not VALID (a package: its body)
    static constexpr std::int32_t kObjectFlagPublicSynonym = 0x100000;
    static constexpr std::int32_t kObjectFlagTriggerDisabled = 0x400000;
    static constexpr std::int32_t kObjectFlagPartitioned = 0x800000;

    // ---- Object scripts (oracle_scripts.cpp) -----------------------------------------------------
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;

protected:
    // ---- Splitting (dialect_oracle.cpp) ----------------------------------------------------------
    // A line beginning "SET TRANSACTION", "SET ROLE" or "SET CONSTRAINT[S]"
    // is SQL, not a SQL*Plus setting.
    int ScanStatement() override;
    // SQL*Plus command lines are passed over, except EXEC[UTE], which runs
    // its call as an anonymous block.
    bool RunScriptCommand(CString& statement) override;
    // "VAR[IABLE] name type" declares ":name" on the command; throws
    // KException "Expected Variable name: " or "Missing Variable type: [NUMBER
    // | VARCHAR2 | REFCURSOR | CLOB] " when the line lacks them.
    void DeclareBindVariable() override;
    // A PL/SQL block keeps its final ";".
    void FinishStatement(CString& statement, int end_kind) override;
    // EXPLAIN PLAN of the statement into the plan table, then the query of
    // its rows for the text or the graphical plan; false when the server
    // refused either.
    bool ExplainStatement(CDbCommand* command, const char16_t* statement);
    // PlanTable with the current schema before a leading "."; empty for the
    // server's default table.
    CString PlanTableName();

    // ---- Readers (oracle_scripts.cpp) ------------------------------------------------------------
    // The operations whose rows are rewritten into the column, index and key
    // layouts (200, 201, 202, 210, 211); the others as the server gives them
    // (204 and 209 are the catalog's, below).
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    // The columns, and the COMMENT statements of those with a comment kept
    // for the table's script; false when the column query fails.
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    // The keys and indexes; an index's definition carries its storage text.
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    // Indexes after the table, foreign keys as keys, every other row in the body.
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

    // Operation 200: one row per column of a table or view in the column
    // layout; the comments and the checks (from operation 210's query) are
    // added unless OperationFlags asks for the plain list. A failing comment or
    // check query leaves those cells empty. True.
    bool FormatColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Operations 201 and 202: the arguments of a routine, its return value
    // left out. True.
    bool FormatParameters(CDbCommand* command, SDBDataSet& data_set);
    // Operation 210: keys, identity columns (level 4) and indexes, each with
    // its definition, sorted by kind. True; a refused index or identity
    // query leaves those rows out.
    bool FormatIndexesAndKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Operation 211: the columns of the primary key, else of a unique key,
    // the identity column or a unique index; when the table has none of them
    // the set keeps operation 210's rows. False when operation 210 fails.
    bool GetPrimaryKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // A query of the readers and scripts with its placeholders filled:
    // "<:SYSVIEW:>" (DBA or ALL), then those of the object.
    CString FillQuery(const SDbObject& object, const char16_t* query);

    // ---- Scripts (oracle_scripts.cpp) ------------------------------------------------------------
    bool GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          DWORD layout_flags);
    // The clauses of operation 214 after the table's closing parenthesis:
    // the physical ones in `storage`, and CACHE and ENABLE ROW MOVEMENT in
    // `properties`, which the server reads only after the partitioning;
    // `temporary` and `partitioned` as its row says. Nothing when the query
    // fails.
    void ReadTableStorage(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          CString& storage, CString& properties, bool& temporary, bool& partitioned);
    // The partitions of operation 10014; nothing when the query fails.
    void AppendPartitions(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          CString& out);
    bool GenerateViewDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateSequenceDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    bool GenerateSynonymDDL(CDbCommand* command, const SDbObject& object);
    // Procedures, functions, triggers, packages, types and their bodies from
    // the server's source; false with a message when the type has no source
    // query, false when the query fails.
    bool GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // The script of a table or view as the server's DBMS_METADATA writes it:
    // false (the server's message kept) when its GET_DDL fails or the type
    // has no metadata name; the dependent indexes and grants are left out
    // quietly when the object has none.
    bool GenerateDdlWithMetadata(CDbCommand* command, const SDbObject& object);
    // A dependent part of DBMS_METADATA, each of its statements ended by ";".
    void AppendMetadataPart(const CString& part);
    // Runs a DBMS_METADATA query for the type and object (with the execute
    // flags given: DBEXEC_QUIET collects no messages) and appends its text
    // to `target`, trailing white space cut; false when the server refuses it.
    bool RunMetadataQuery(CDbCommand* command, const char16_t* query, const char16_t* type, const SDbObject& object,
                          CString& target, int execute_flags);
    // The query that reads the object's text, placeholders filled; empty
    // for a type that has none.
    CString GetSourceQuery(const SDbObject& object);
    // Appends "CREATE [OR REPLACE] " and the source, the owner written
    // before the object's name when the script asks for it.
    void RewriteSourceHeader(const SDbObject& object, const CString& source, DWORD script_flags);

    CString ColumnComments; // COMMENT statements of the table being scripted

    // ---- Catalog readers (oracle_catalog.cpp) ----------------------------------------------------
    // Operation 204: a package's routines and overloads, cached as members.
    bool FormatPackageRoutines(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Operation 209: "References" before "Dependents".
    bool FormatDependencies(CDbCommand* command, SDBDataSet& data_set);
    // The routines of packages as package members in MoreObjects: each row
    // of the query (owner, package, routine, position of its first
    // argument row, overload) one entry, a function when that position is 0
    // (its return value). The query's placeholders are filled from the
    // pattern. Ends quietly when the server refuses it.
    void LoadPackageRoutines(CDbCommand* command, const SDbObject& pattern, const char16_t* query);

private:
    // ---- The catalog's own (oracle_catalog.cpp) --------------------------------------------------
    // Marks the cached packages whose bodies are not valid.
    void MarkInvalidPackages(CDbCommand* command, const SDbObject& pattern);
    // The signature parts of DescribeObject.
    void DescribeColumns(CDbCommand* command, const SDbObject& table);
    void DescribeRoutine(CDbCommand* command, const SDbObject& routine);
    void DescribePackage(CDbCommand* command, const SDbObject& package);
    // A cached member of that package of that owner (names compared exactly).
    static bool IsPackageMember(const SDbObject& object, const char16_t* owner, const char16_t* package);

private:
    bool m_statement_is_block = false;
    CString m_session_schema;      // the server's answer to GetCurrentDatabase; empty: CurrentDatabase
    bool m_schema_unknown = false; // an ALTER SESSION ran since the schema was last known
    // The notes the splitter added to the command's messages for the lines
    // it passed over, since the last statement ran.
    std::vector<CString> m_split_notes;
};
