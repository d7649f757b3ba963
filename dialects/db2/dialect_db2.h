#pragma once
// The dialect of IBM DB2 LUW, z/OS and iSeries (DBMS types 6, 9 and 10),
// reached through the DB2 CLI back end (or ODBC). Catalog queries come from
// the template file with DBMS code 6.

#include <cstdint>
#include <functional>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kDB2CatalogTemplate = 6;

// The operation table (db2_operations.cpp): query numbers per version level.
extern const SOperationRow DB2_OPERATIONS[];
// The server information menu, ended by a null caption.
extern const SServerInfoItem DB2_SERVER_INFO_ITEMS[];

class CDB2ServerScriptor final : public CCatalogScriptor {
public:
    CDB2ServerScriptor();

    // ---- Session, statements, plans and names (dialect_db2.cpp, db2_keywords.cpp) -------------------
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    bool DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                             std::int32_t& session_id) override;
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;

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

    CDbCommand* ParameterCommand = nullptr;  // the command of the running GetNextStatement; not owned
    std::int32_t VersionSubLevel = 0;        // LUW minor release: 0, 5 (9.5) or 7 (9.7 and 10.x)
    KFixedString64 StatementDelimiter{u";"}; // the statement delimiter; ";" after every script
    bool CurrentSchemaSupported = true;      // the server understands CURRENT SCHEMA

    // ---- Catalog operations and object cache (db2_operations.cpp, db2_catalog.cpp) -----------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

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

    // The family's own catalog operations (its template numbers them per level).
    static constexpr int kOpTriggerSource = 10000;
    static constexpr int kOpViewSource = 10001;
    static constexpr int kOpSequence = 10002;
    static constexpr int kOpTablePrivileges = 10003;
    static constexpr int kOpColumnPrivileges = 10004;
    static constexpr int kOpRoutinePrivileges = 10005;
    static constexpr int kOpTableStorage = 10006;
    static constexpr int kOpRoutine = 10007;
    static constexpr int kOpTableChecks = 10008;
    static constexpr int kOpIdentity = 10009;
    static constexpr int kOpReferences = 10010;
    static constexpr int kOpIndexColumns = 10012;
    static constexpr int kOpConstraintColumns = 10013;
    // Object flag of a table: a materialized query table, which gets no script.
    static constexpr std::int32_t kObjectFlagMaterialized = 0x4;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;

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
    // False when operation 210 fails.
    bool ProcessKeyColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // RunCatalogOperation with `flags` kept in OperationFlags while the
    // readers run, so that they see what the script asked for.
    bool RunReaderOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                            DWORD flags);
    // Runs the query of a further operation for `object` and hands each row
    // to `read`; false (nothing read) when there is no query or the server
    // refuses it. The cursor is closed at every exit.
    bool RunRowsQuery(CDbCommand* command, const SDbObject& object, int operation, const std::function<void()>& read,
                      bool trim = true);

    bool GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          DWORD layout_flags);
    // The storage clauses of an LUW table, and its COMMENT ON TABLE.
    void AppendTableStorage(CDbCommand* command, const SDbObject& object, CString& out);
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

    // The flags of the catalog operation being run, for its readers
    // (0x10000: a routine's result rows too; 0x10000000: the plain column list).
    DWORD OperationFlags = 0;
    CString ColumnComments; // COMMENT ON COLUMN statements of the table being scripted

    // ---- Session, statements, plans and names (dialect_db2.cpp) ------------------------------------
    // Statements end at StatementDelimiter, which a "--#SET DELIMITER" (or
    // TERMINATOR) comment changes.
    int ScanStatement() override;
    // "VAR[IABLE] name spec" defines the parameter "?name" on the command;
    // throws KException "Expected Variable name: " when no name follows.
    void DeclareBindVariable() override;

private:
    bool m_saw_procedure = false; // scanner output; DB2 gives it no meaning
};
