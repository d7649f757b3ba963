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
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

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
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

    // ---- Catalog readers (oracle_catalog.cpp) ----------------------------------------------------
    // Operation 204: a package's routines and overloads, cached as members.
    bool FormatPackageRoutines(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Operation 209: "References" before "Dependents".
    bool FormatDependencies(CDbCommand* command, SDBDataSet& data_set);

private:
    bool m_statement_is_block = false;
    CString m_session_schema;      // the server's answer to GetCurrentDatabase; empty: CurrentDatabase
    bool m_schema_unknown = false; // an ALTER SESSION ran since the schema was last known
    // The notes the splitter added to the command's messages for the lines
    // it passed over, since the last statement ran.
    std::vector<CString> m_split_notes;
};
