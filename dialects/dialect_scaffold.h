#pragma once
// CScaffoldScriptor: the server-bound half of a dialect family whose own
// operations are not written yet. It answers every operation that needs the
// family's catalog, splitter or session knowledge with "nothing here": no
// statement, no script, no catalog query, false from every server round trip.
// Each family gives its constant answers (capabilities, comment styles,
// quoting rule, quote pair, keyword table, splitting) as its SDialectTraits
// record, so keyword lookup, quoting, splitting and date literals already work
// offline.
//
// A family that talks to its server derives from CCatalogScriptor
// (catalog_scriptor.h), which leaves every family step pure virtual, so the
// compiler names each one still missing; it never derives from this class.

#include "dialects/sql_scriptor.h"

class CScaffoldScriptor : public CSQLScriptor {
public:
    using CSQLScriptor::CSQLScriptor;

    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // Without a command the name is only stored (true); with one, false.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // The cached name.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // The owner (whenever there is one) and the name.
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    // Stores the options as ExecFlags; sends nothing.
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    // "_" anywhere in a name.
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    void ResetSession(CDbCommand* command) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
};
