#pragma once
// The dialect of Sybase ASE (DBMS type 1), reached through the Open Client
// back end (or ODBC). Scripts are split at GO lines as on SQL Server; the
// catalog queries come from the template file with DBMS code 1, and catalog
// queries about another database run between "use" statements.

#include <cstdint>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kSybaseCatalogTemplate = 1;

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

    std::int32_t ReleaseMark = 0; // 5 for a 15.5 banner, 7 for 15.7; else 0
    const char16_t* TempDatabase; // interned name of the session's temporary database; "tempdb" until known

    // ---- Catalog operations and object cache (sybase_operations.cpp, sybase_catalog.cpp) ---------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

    // ---- Readers and object scripts (sybase_scripts.cpp) --------------------------------------------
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
};
