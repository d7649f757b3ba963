#pragma once
// The dialect of Sybase SQL Anywhere (DBMS type 7) and Sybase IQ (type 8),
// one class for both: the IQ flag picks the version levels, the password
// procedure and, through the levels, the catalog queries of the template
// file with DBMS code 7. Owners stand for schemas in the object tree; with
// the connection option "GroupByUser" the current "database" is an owner
// name the dialect keeps to itself and never sends. Scripts are split at
// "GO" lines; the only plan is the graphical one, asked of the server
// function GRAPHICAL_PLAN.
//
// Version levels: 0 IQ 12.4 and 12.5 (names in double quotes); 1 any other
// IQ; 2 SQL Anywhere 9; 3 any other SQL Anywhere; 4 IQ 15 and 16.

#include <cstdint>
#include <map>
#include <vector>

#include "dialects/catalog/catalog_scriptor.h"

// Operations of this dialect's own (beside the common ones of
// catalog_operations.h).
inline constexpr int OP_ASA_AUTOINCREMENT = 10000;   // names of the table's autoincrement columns
inline constexpr int OP_ASA_TRANSACTIONS = 10001;    // IQ
inline constexpr int OP_ASA_ALL_OBJECTS = 10002;     // object-list rows of every owner, for the object cache
inline constexpr int OP_ASA_VERSIONS_IN_USE = 10003; // IQ
inline constexpr int OP_ASA_CONTEXT = 10004;         // IQ
inline constexpr int OP_ASA_DB_SPACE = 10005;        // IQ
inline constexpr int OP_ASA_DB_FILES = 10006;        // IQ
inline constexpr int OP_ASA_IQ_WHO = 10007;          // IQ
inline constexpr int OP_ASA_CURSORS = 10008;         // IQ
inline constexpr int OP_ASA_OBJECT_SPACE = 10009;    // IQ
inline constexpr int OP_ASA_VIEW_SOURCE = 10010;
inline constexpr int OP_ASA_ROUTINE_SOURCE = 10011;
inline constexpr int OP_ASA_TRIGGER_SOURCE = 10012;

// The DBMS code of the family's template file.
inline constexpr int kAnywhereCatalogTemplate = 7;

// The version levels.
inline constexpr std::int32_t kAnywhereLevelIQ125 = 0;
inline constexpr std::int32_t kAnywhereLevelIQ = 1;
inline constexpr std::int32_t kAnywhereLevelASA9 = 2;
inline constexpr std::int32_t kAnywhereLevelASA = 3;
inline constexpr std::int32_t kAnywhereLevelIQ15 = 4;

// Object flags of the cache entries.
inline constexpr std::int32_t kAnywhereFlagGlobalTemporary = 0x2;
inline constexpr std::int32_t kAnywhereFlagMaterialized = 0x4;
inline constexpr std::int32_t kAnywhereFlagOwnerDbo = 0x10;
inline constexpr std::int32_t kAnywhereFlagPreserveRows = 0x200000; // ON COMMIT PRESERVE ROWS

// The operation table (anywhere_operations.cpp): query numbers for version
// levels 0 to 4.
extern const SOperationRow ANYWHERE_OPERATIONS[];
// The server information menu, ended by a null caption.
extern const SServerInfoItem ANYWHERE_SERVER_INFO_ITEMS[];

// The dialect's own keywords (anywhere_keywords.cpp), sorted as
// keyword_tables.h requires.
inline constexpr int kAnywhereKeywordCount = 166;
extern const SKeywordInfo ANYWHERE_KEYWORD_TABLE[kAnywhereKeywordCount];

class CASASybaseScriptor final : public CCatalogScriptor {
public:
    explicit CASASybaseScriptor(bool is_iq);

    // ---- Session (dialect_anywhere.cpp) ----------------------------------------------------------
    // The version level from "select @@version" and the session id from the
    // connection's number; at level 0 quoted identifiers are switched on.
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // A negative value toggles auto-commit when it holds EXEC_AUTOCOMMIT;
    // otherwise the value becomes ExecFlags. The command gets the flags,
    // then the temporary options they ask for are sent.
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    // In graphical plan mode the statement goes to GRAPHICAL_PLAN as a
    // literal (its apostrophes doubled) and the plan comes back as XML.
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // Keeps the name (an owner with "GroupByUser"); sends nothing.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    bool IsCurrentDatabase(const SDbObject& object) override;
    // sp_iqpassword on IQ, sp_password on SQL Anywhere, both passwords as
    // literals.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;
    // A "#" name's entry in Objects, added as a temporary table (object flag
    // 1) the first time it is asked for; null for any other name.
    const SDbObject* FindTempObject(const char16_t* name) override;
    std::optional<SDbObject> TempObjectEntry(const char16_t* name) const override;
    // The template's query; at level 0 its brackets turned into double
    // quotes before any name is filled in.
    const char16_t* GetCatalogQuery(int query_number) override;

    // ---- Catalog and object cache (anywhere_catalog.cpp) -------------------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;

    // ---- Names (anywhere_catalog.cpp) --------------------------------------------------------------
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;

    // ---- Scripts (anywhere_scripts.cpp) ------------------------------------------------------------
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;

    bool IsIQ; // the connection is to Sybase IQ

protected:
    // ---- Readers (anywhere_scripts.cpp) ------------------------------------------------------------
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    bool GroupsByUser() const {
        return (ExecFlags & EXEC_GROUP_BY_USER) != 0;
    }
    // The foreign keys of the cache from operation 216, whose rows name each
    // key's column pairs in one text ("a IS b,c IS d").
    void LoadAnywhereForeignKeys(CDbCommand* command, const SDbObject& pattern);

    // Readers' own.
    bool ReadColumns(CDbCommand* command, SDBDataSet& data_set, bool parameters);
    bool ReadPermissions(CDbCommand* command, SDBDataSet& data_set);
    bool ReadDependencies(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadIndexes(CDbCommand* command, SDBDataSet& data_set);
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // The texts of a source query's rows joined into ScriptText, leading
    // white space skipped, then the terminator; false when the query fails
    // or gives no text.
    bool GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation);
    bool GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);

    // The level-0 forms of the template's queries, made once each.
    std::map<int, CString> m_level_zero_queries;
};
