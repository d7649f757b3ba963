#pragma once
// The dialect of IBM DB2 LUW, z/OS and iSeries (DBMS types 6, 9 and 10),
// reached through the DB2 CLI back end (or ODBC). Catalog queries come from
// the template file with DBMS code 6.

#include <cstdint>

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
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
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
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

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
