#pragma once
// The dialect of Vertica (DBMS type 21), reached through ODBC. The tree's
// databases are the server's schemas, switched with "SET SEARCH_PATH TO";
// the text plan is "EXPLAIN". Names are quoted in double quotes. Scripts are
// split at ";" or at the text a "DELIMITER" line sets (dialect_delimited.h).
// Views and routines are scripted from the server's EXPORT_OBJECTS, tables
// from the catalog; execute scripts call routines with every argument
// filled in. The catalog queries have one version level.

#include <cstdint>
#include <vector>

#include "dialects/dialect_delimited.h"

// The DBMS code of the family's template file.
inline constexpr int kVerticaCatalogTemplate = 21;

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kVerticaKeywordCount = 101;
extern const SKeywordInfo VERTICA_KEYWORD_TABLE[kVerticaKeywordCount];
// The operation table, ended by its OP_TABLE_END row.
extern const SOperationRow VERTICA_OPERATIONS[];

class CVerticaScriptor final : public CDelimitedCatalogScriptor {
public:
    CVerticaScriptor();
    bool IsCompoundBlockKeyword(int keyword_kind) override;

    // ---- Session ---------------------------------------------------------------------------------
    // Level 0, always true; asks the server nothing.
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // With the text plan the statement runs as "EXPLAIN ...".
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // "SET SEARCH_PATH TO" the schema, quoted only where it must be; false
    // when the server refuses it (CurrentDatabase unchanged). Without a
    // command or a name nothing is sent.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // CurrentDatabase; the server is not asked.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // "ALTER USER ... IDENTIFIED BY 'new' REPLACE 'old'", the user quoted
    // where needed; true on cancel. Both passwords are literals whose quotes
    // are doubled, so no password ends one early.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;

    // ---- Catalog ---------------------------------------------------------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    // The schema's objects and the system tables, then the schema entries;
    // always true. A list the server refuses is passed over.
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

    // ---- Names and scripts -----------------------------------------------------------------------
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // CAST('Infinity' AS DOUBLE PRECISION), '-Infinity', 'NaN' and '-0'
    // likewise: a number wherever it stands, not a text the context must
    // cast.
    void AppendSpecialDoubleLiteral(CString& out, double value) override;
    // 0: the server has no "@" variables.
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    // Tables from the column and key lists; views and routines from
    // EXPORT_OBJECTS (false, with the server's message, when it is
    // refused); indexes from the key list.
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    // CALL, or SELECT for a function, with a fill-in field per parameter;
    // true, with nothing written when the parameters cannot be read.
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;

protected:
    // Columns, routine parameters (from the routine's CREATE text),
    // permissions, keys and the row-identifying columns.
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    bool ReadColumnRows(CDbCommand* command, SDBDataSet& data_set);
    bool ReadKeyRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
};
