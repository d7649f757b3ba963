#pragma once
// The dialect of Informix (DBMS type 12), reached through ODBC. Scripts are
// split at ";" with the Informix statement scanner (a routine body ends at
// END PROCEDURE or END FUNCTION); "DATABASE" switches databases; catalog
// queries come from the template file with DBMS code 12. Column types are
// decoded from the catalog's encoded type and length, and the DDL writes a
// constraint's name after its definition, as the server wants it.
//
// Version levels: 0 for servers of major version 10 and older, 1 for 11 and
// later (read from dbinfo). There are no plan modes, no session statements
// and no password change.

#include <cstdint>
#include <vector>

#include "dialects/catalog/catalog_scriptor.h"

// Operations of this dialect's own.
inline constexpr int OP_IFX_ROUTINE_SOURCE = 10000;     // routine text from sysprocbody
inline constexpr int OP_IFX_TRIGGER_SOURCE = 10001;     // trigger text from systrigbody
inline constexpr int OP_IFX_VIEW_SOURCE = 10002;        // view text from sysviews
inline constexpr int OP_IFX_TABLE_FOREIGN_KEYS = 10003; // a table's foreign keys and their referenced columns
inline constexpr int OP_IFX_TABLE_CHECKS = 10004;       // a table's check constraints, in text parts
inline constexpr int OP_IFX_DBSPACES = 10005;
inline constexpr int OP_IFX_DATABASE_SIZE = 10006;
inline constexpr int OP_IFX_SHARED_MEMORY = 10007;
inline constexpr int OP_IFX_LOG_SPACE = 10008;

// The DBMS code of the family's template file.
inline constexpr int kInformixCatalogTemplate = 12;

// The operation table (informix_operations.cpp): query numbers for version
// levels 0 and 1.
extern const SOperationRow INFORMIX_OPERATIONS[];
// The server information menu, ended by a null caption.
extern const SServerInfoItem INFORMIX_SERVER_INFO_ITEMS[];

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kInformixKeywordCount = 71;
extern const SKeywordInfo INFORMIX_KEYWORD_TABLE[kInformixKeywordCount];

// The type text of an encoded column type and length as the catalog stores
// them (syscolumns.coltype and collength): the base type's length,
// precision and scale, or its DATETIME / INTERVAL qualifiers, after the
// name. Empty for types that carry none. The NOT NULL bit is ignored.
CString InformixTypeLength(std::int32_t encoded_type, std::int32_t encoded_length);

// True when the constraint name is one the server made up for an unnamed
// constraint: the constraint's letter ('c' check, 'u' primary or unique,
// 'r' foreign key), the table's id in decimal and '_', in any letter case.
bool IsInformixGeneratedName(const char16_t* name, char16_t letter, std::int32_t table_id);

class CInformixSqlScriptor final : public CCatalogScriptor {
public:
    CInformixSqlScriptor();

    // ---- Session and names (dialect_informix.cpp) --------------------------------------------------
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // "DATABASE" and the name; a name that is not a plain word is quoted.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // Asks the server with a command (the answer is held in PartText;
    // CurrentDatabase is left as it is); the cached name without one.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // Nothing to change: true.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    bool IsCompoundBlockKeyword(int keyword_kind) override;
    DWORD RoutineKindToObjectType(int keyword_kind) override;

    // ---- Catalog and object cache (dialect_informix.cpp) ------------------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

    // ---- Scripts (informix_scripts.cpp) -------------------------------------------------------------
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;

    // Object flags of the cache entries.
    static constexpr std::int32_t kObjectFlagListedAsL = 0x1; // a table of type code "L"
    static constexpr std::int32_t kObjectFlagUser = 0x10000;  // not a system object

protected:
    int ScanStatement() override;

    // ---- Readers (informix_scripts.cpp) -------------------------------------------------------------
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    // Operation 200: the column rows, their defaults and (unless the flags
    // ask for plain columns) their checks.
    bool ReadColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool AddCheckConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Operation 210: indexes and key constraints with their definitions,
    // the foreign keys completed from operation 10003.
    bool ReadIndexes(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Operation 208: a permission row per privilege letter.
    bool ReadPrivileges(CDbCommand* command, SDBDataSet& data_set);
    // Operation 211: the columns of the primary key, else a unique key or
    // unique index.
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // Runs an operation a reader adds to its result; false when the server
    // refused it. Nothing runs (true) when the operation has no query.
    bool RunSubQuery(CDbCommand* command, const SDbObject& object, int operation);
    // The source text of a view, trigger or routine: the first column of
    // every row, joined as stored.
    bool GenerateSourceDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation);
    bool GenerateIndexDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // The table an index belongs to, for the index reader's query.
    SDbObject TableOf(const SDbObject& object);

    DWORD m_operation_flags = 0; // the flags of the catalog operation being run, for the readers
};
