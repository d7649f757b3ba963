#pragma once
// The dialect of IBM DB2 LUW, z/OS and iSeries (DBMS types 6, 9 and 10),
// reached through the DB2 CLI back end (or ODBC). Catalog queries come from
// the template file with DBMS code 6.

#include <cstdint>
#include <functional>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kDB2CatalogTemplate = 6;

// The operation table (db2_operations.cpp): query numbers per version level,
// 0 z/OS up to 8, 1 z/OS 9 and 10, 2 iSeries, 3 LUW 7, 4 LUW 8 (and any
// release the banner does not name), 5 LUW 9 and later.
extern const SOperationRow DB2_OPERATIONS[];
// The server information menu, ended by a null caption.
extern const SServerInfoItem DB2_SERVER_INFO_ITEMS[];
// The dialect's own operations (beside the common ones of catalog_operations.h).
inline constexpr int OP_DB2_TRIGGER_SOURCE = 10000;
inline constexpr int OP_DB2_VIEW_SOURCE = 10001;
inline constexpr int OP_DB2_SEQUENCE_ATTRIBUTES = 10002;
inline constexpr int OP_DB2_TABLE_PRIVILEGES = 10003;
inline constexpr int OP_DB2_COLUMN_PRIVILEGES = 10004;
inline constexpr int OP_DB2_ROUTINE_PRIVILEGES = 10005;
inline constexpr int OP_DB2_TABLE_STORAGE = 10006;
inline constexpr int OP_DB2_ROUTINE_ATTRIBUTES = 10007;
inline constexpr int OP_DB2_TABLE_CHECKS = 10008;
inline constexpr int OP_DB2_IDENTITY = 10009;
inline constexpr int OP_DB2_TABLE_FOREIGN_KEYS = 10010;
inline constexpr int OP_DB2_INDEX_COLUMNS = 10012;
inline constexpr int OP_DB2_KEY_COLUMNS = 10013;
inline constexpr int OP_DB2_PLAN = 10014; // the plan rows of one explained query number ("<:QUERYNO:>")
inline constexpr int OP_DB2_TABLESPACES = 10015;
inline constexpr int OP_DB2_BUFFER_POOLS = 10016;
inline constexpr int OP_DB2_APPLICATION_INFO = 10017;
inline constexpr int OP_DB2_APPLICATION_PERFORMANCE = 10018;
inline constexpr int OP_DB2_LOCK_WAITS = 10019;
inline constexpr int OP_DB2_DYNAMIC_SQL = 10020;
inline constexpr int OP_DB2_TOP_DYNAMIC_SQL = 10021;
inline constexpr int OP_DB2_DATABASES = 10022; // z/OS
inline constexpr int OP_DB2_PLANS = 10023;     // z/OS
inline constexpr int OP_DB2_PACKAGES = 10024;  // z/OS
inline constexpr int OP_DB2_DBRMS = 10025;     // z/OS
inline constexpr int OP_DB2_STORAGE_GROUPS = 10026;
inline constexpr int OP_DB2_VOLUMES = 10027;
inline constexpr int OP_DB2_USERS = 10028;
inline constexpr int OP_DB2_THREADS = 10029; // z/OS: a scripted call of the command procedure

// The dialect's own keywords (db2_keywords.cpp), sorted as keyword_tables.h requires.
inline constexpr int kDB2KeywordCount = 429;
extern const SKeywordInfo DB2_KEYWORD_TABLE[kDB2KeywordCount];

class CDB2ServerScriptor final : public CCatalogScriptor {
public:
    CDB2ServerScriptor();

    // ---- Session, statements, plans and names (dialect_db2.cpp, db2_keywords.cpp) -------------------
    // Keeps the options as ExecFlags (a negative word toggles auto-commit)
    // and hands them to the command (Control 5: auto-commit and the
    // read-uncommitted isolation); sends no statement.
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    // The family and release from the DBMS type and the banner (Control 1),
    // the schema from the database or else the user, in capitals; on z/OS 7
    // the server is asked whether it knows CURRENT SCHEMA. Always true.
    bool DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                             std::int32_t& session_id) override;
    // In a plan mode the statement is explained under a query number of its
    // own and the plan query's rows are the result; otherwise it runs as
    // written.
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    // Nothing: plans are statements of their own, not session modes.
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // SET CURRENT SCHEMA where the server knows it, the name sent as a
    // string constant so that its case and any quote in it stay as written;
    // false when the server refuses it (CurrentDatabase is kept then). An
    // empty name changes nothing.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // CurrentDatabase; after a statement of the user's that may have changed
    // the schema (SET SCHEMA), the server's CURRENT SCHEMA, once: asking
    // runs a query on the command, which would close a result still being
    // read in blocks.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // The schema when asked (NAME_WITH_OWNER, or NAME_OWNER_IF_OTHER and not
    // the current one), then the name; with NAME_QUOTED each part quoted.
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // 'yyyy-MM-dd HH:mm:ss.ffffff' for a value with a date and a time, else
    // the style's date or time in quotes.
    const char16_t* FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                          bool as_timestamp) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    // '#', '$' and '@' anywhere, '_' after the first character.
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    // IF, FOR, WHILE, LOOP and REPEAT open blocks that END closes.
    bool IsCompoundBlockKeyword(int keyword_kind) override;
    // With a scope its schema's objects; without one the current schema's
    // (flags 1 or 4) and the owner entries.
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;

    // Statement splitting.
    bool IsBatchSeparator(const char16_t* token_text) override;
    // Also "--#SET DELIMITER x" and "--#SET TERMINATOR x" lines.
    void CollectVariable(const char16_t* text) override;
    // The statement delimiter.
    CString GetSplitState() override;
    void SetSplitState(const CString& state) override;
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // While a statement is split with a command: "?" words of three
    // characters or more mark parameter uses on it.
    bool OnWord(const char16_t* token_text) override;
    // The "?" words OnWord would mark, outside literals and comments, that
    // carry no inline definition ("?name$...") and that the command does not
    // know.
    std::vector<CString> FindUndefinedParameters(CDbCommand* command, const CString& statement) override;
    // As "VAR ?name 'value' VARCHAR" does: the value is bound as it is typed.
    void DefineTextParameter(CDbCommand* command, const CString& name, const CString& value) override;

    CDbCommand* ParameterCommand = nullptr;  // the command of the running GetNextStatement; not owned
    std::int32_t VersionSubLevel = 0;        // LUW minor release: 0, 5 (9.5) or 7 (9.7 and 10.x)
    KFixedString64 StatementDelimiter{u";"}; // the statement delimiter; ";" after every script
    bool CurrentSchemaSupported = true;      // the server understands CURRENT SCHEMA
    // Nonzero: the QUERYNO of EXPLAIN in place of the tick count, for a
    // scripted server that knows statements by their whole text.
    std::int32_t FixedQueryNumber = 0;

    // ---- Catalog operations and object cache (db2_operations.cpp, db2_catalog.cpp) -----------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    // At level 5 the template lines marked "--0" are switched on, and from
    // 9.7 on those marked "--7" too.
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    // Completion signatures: a table's or view's columns ("name|type"
    // entries joined by "!"), an alias's or synonym's target described as a
    // table, a routine's parameters, and a schema's objects loaded.
    bool DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                        const char16_t* text) override;

    // Object flags of the cache entries.
    static constexpr std::int32_t kObjectFlagTemporaryTable = 0x2; // a global temporary table
    static constexpr std::int32_t kObjectFlagMaterialized = 0x4;   // a materialized query table
    static constexpr std::int32_t kObjectFlagTableFunction = 0x8;  // a function that returns a table
    static constexpr std::int32_t kObjectFlagNativeFile = 0x40;    // an iSeries physical or logical file

    // ---- Readers and object scripts (db2_scripts.cpp) -----------------------------------------------
    // Tables (not materialized query tables), views, indexes, sequences,
    // routines, triggers, aliases and synonyms. False when the column or
    // index query of a table fails, or no sequence or routine row is found;
    // ScriptText then holds what was written before.
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    // The catalog's spellings of the built-in types in their short forms
    // ("CHARACTER VARYING" is VARCHAR); any other name unchanged.
    CString NormalizeTypeName(const CString& type_name) override;
    // A name the server made up for a constraint ("SQL" and digits; on
    // iSeries also "Q_..._" and digits), never written after CONSTRAINT.
    bool IsGeneratedName(const char16_t* name) const;
    // Whether the type takes a length, and whether it is a character type.
    static bool TypeHasLength(const CString& type, bool& character);

    // ---- Execute, action and GRANT scripts (db2_actions.cpp) -----------------------------------------
    // A CALL of a procedure or a query of a function with a fill-in field or
    // an inline parameter definition ("?name$TYPE$OUT") per parameter; false
    // when the parameters cannot be read.
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    // The execute script from a parameter list already read (the column
    // description layout of operations 201 and 202). True.
    bool WriteExecScript(CString& out, const SDbObject& object, const SDBDataSet& parameters);
    // " (type, ...)" of the routine's parameters for DROP and GRANT, from the
    // raw rows of its parameter query (type column 2, row kind column 6;
    // result and return rows "C" and "R" left out); nothing when the query
    // fails.
    void AppendRoutineSignature(CString& out, CDbCommand* command, const SDbObject& object);

protected:
    // ---- Readers and object scripts (db2_scripts.cpp) -----------------------------------------------
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    // Indexes after the table, foreign keys as keys, every other row in the body.
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

    // The readers of the operations (each reads the result of the query
    // just run and may run further queries; a query the server refuses ends
    // its step). True.
    bool ProcessColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ProcessParameterRows(CDbCommand* command, SDBDataSet& data_set, int operation);
    bool ProcessPermissionRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool FetchISeriesPermissions(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ProcessDependencyRows(CDbCommand* command, SDBDataSet& data_set);
    bool ProcessIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    void AppendXmlPatterns(CDbCommand* command, const SDbObject& index, CString& ddl);
    // False when operation 210 fails.
    bool ProcessKeyColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Runs the query of a further operation for `object` and hands each row
    // to `read`; false (nothing read) when there is no query or the server
    // refuses it. The cursor is closed at every exit.
    bool RunRowsQuery(CDbCommand* command, const SDbObject& object, int operation, const std::function<void()>& read,
                      bool trim = true);

    bool GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          DWORD layout_flags);
    // The storage clauses of an LUW table, and its COMMENT ON TABLE.
    void AppendTableStorage(CDbCommand* command, const SDbObject& object, DWORD script_flags, CString& out);
    bool GenerateViewDDL(CDbCommand* command, const SDbObject& object);
    bool GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateSequenceDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    bool GenerateRoutineDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateTriggerDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags);

    bool AtZosLevel() const {
        return VersionLevel <= 1;
    }
    bool AtISeriesLevel() const {
        return VersionLevel == 2;
    }

    CString ColumnComments; // COMMENT ON COLUMN statements of the table being scripted

    // ---- Session, statements, plans and names (dialect_db2.cpp) ------------------------------------
    // Statements end at StatementDelimiter, which a "--#SET DELIMITER" (or
    // TERMINATOR) comment changes. Split for a run (a command given), a VAR
    // line with a name becomes the statement "VAR ?name spec"
    // (RunScriptCommand), which ExecuteStatement runs in its turn: the run
    // splits ahead of the statement the worker runs, and a value defined at
    // once would reach the statements before the line.
    int ScanStatement() override;
    bool RunScriptCommand(CString& statement) override;
    // "VAR[IABLE] name spec" of a run: the statement the line becomes, in
    // m_declaration; throws KException "Expected Variable name: " when no
    // name follows. Without a command it defines nothing.
    void DeclareBindVariable() override;

    // ---- Catalog operations (db2_catalog.cpp) --------------------------------------------------------
    // A query that begins with "." is a script: its VARIABLE lines define
    // parameters on the command and its first statement is sent.
    bool ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags) override;
    // A list query of the operation into the cache, the rows of the types in
    // the mask; nothing when the server refuses it.
    void LoadListInto(CDbCommand* command, const SDbObject& pattern, int operation, DWORD mask, KObjectCache& cache);

    // A statement DeclareBindVariable made: defines its parameter on the
    // command (FindParameter) and returns true; false for any other
    // statement.
    static bool RunVariableLine(CDbCommand* command, const char16_t* statement);

private:
    bool m_saw_procedure = false;    // scanner output; DB2 gives it no meaning
    bool m_at_variable_line = false; // ScanStatement stopped at a VAR line RunScriptCommand takes
    CString m_declaration;           // the VAR statement DeclareBindVariable made, until taken
    // The parameters VAR lines split for a run have named: defined by the
    // time a statement after them runs, so none is asked for.
    std::vector<CString> m_declared_names;
    // A statement the user ran may have moved the session to another schema
    // (SET SCHEMA): the server is asked the next time the schema is wanted.
    bool m_schema_unknown = false;
};
