#pragma once
// The dialect of Teradata (DBMS type 15), reached through ODBC. Scripts are
// split at ";" with BEGIN ... END blocks kept whole; the session's default
// database is switched with DATABASE; the catalog is read from the DBC views
// through the template file with DBMS code 15. Views, routines, triggers and
// macros are scripted from the server's SHOW output; tables from SHOW TABLE
// or from the catalog.

#include <cstdint>

#include "dialects/catalog/catalog_scriptor.h"

// The DBMS code of the family's template file.
inline constexpr int kTeradataCatalogTemplate = 15;

// The operation table (teradata_operations.cpp) and the server information menu.
extern const SOperationRow TERADATA_OPERATIONS[];
extern const SServerInfoItem TERADATA_SERVER_INFO_ITEMS[];

// The dialect's own operations.
inline constexpr int OP_TD_DATABASE_SPACE = 10001;
inline constexpr int OP_TD_TABLE_SPACE = 10002;
inline constexpr int OP_TD_AMP_USAGE = 10003;
inline constexpr int OP_TD_TABLE_FOREIGN_KEYS = 10004; // the foreign keys a table holds
inline constexpr int OP_TD_IDENTITY_OPTIONS = 10005;   // a table's identity column options
inline constexpr int OP_TD_GRAPHICAL_PLAN = 10006;     // the captured plan's steps and relations
inline constexpr int OP_TD_SESSIONS = 10000;

// The dialect's own keywords (teradata_keywords.cpp), sorted as keyword_tables.h requires.
inline constexpr int kTeradataKeywordCount = 191;
extern const SKeywordInfo TERADATA_KEYWORD_TABLE[kTeradataKeywordCount];

// One data type of the catalog's type codes.
struct STeradataTypeInfo {
    const char16_t* code;   // ColumnType of DBC.ColumnsV; null in the end row
    const char16_t* name;   // as written before the length part; null when none
    const char16_t* suffix; // written inside or after the length part; null when none
    const char16_t* base;   // the base name of the column description
    int kind;               // how the length part is written (kTdKind*)
};
inline constexpr int kTdKindNone = 0;         // no length part
inline constexpr int kTdKindLob = 1;          // a byte size with K, M or G
inline constexpr int kTdKindPlain = 2;        // nothing after the name
inline constexpr int kTdKindLength = 3;       // a length in characters or bytes
inline constexpr int kTdKindInterval = 4;     // a leading precision
inline constexpr int kTdKindDecimal = 5;      // precision and scale
inline constexpr int kTdKindFraction = 6;     // fractional-second precision
inline constexpr int kTdKindNumber = 7;       // NUMBER: "*" without precision
inline constexpr int kTeradataTypeCount = 41; // rows before the end row
extern const STeradataTypeInfo TERADATA_TYPE_TABLE[kTeradataTypeCount + 1];

// Session option: table scripts come from SHOW TABLE.
inline constexpr std::int32_t kTdExecShowTable = 0x8000;

class CTeradataSqlScriptor final : public CCatalogScriptor {
public:
    CTeradataSqlScriptor();

    // ---- Session, statements, plans and names (dialect_teradata.cpp) -----------------------------
    bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement, KRemainingScript& remaining,
                          bool enable_variables) override;
    // While a statement is split with a command: "?" words of three
    // characters or more mark parameter uses on it.
    bool OnWord(const char16_t* token_text) override;
    // Keeps the options; the plan table setting names the query capture database.
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    bool DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                             std::int32_t& session_id) override;
    // Graphical plan: the statement is captured (INSERT EXPLAIN) and the
    // capture's steps and relations are the result. Text plan: EXPLAIN.
    // A procedure whose definition the server answers with rows failed to
    // compile: each row becomes an error message with its line.
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // The server's default database ("SELECT DATABASE") with a command, else the remembered one.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // "MODIFY USER"; the password is written as a quoted password string.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // CAST of the style's text to DATE or TIMESTAMP(6) with its FORMAT.
    const char16_t* FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                          bool as_timestamp) override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    // "#", "$" and "_" anywhere in a name.
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool IsCompoundBlockKeyword(int keyword_kind) override;
    DWORD RoutineKindToObjectType(int keyword_kind) override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;

    // "DATABASE name" (the name quoted as needed); true for an empty name
    // or without a command, false when the server refuses it.
    bool SendDatabaseStatement(CDbCommand* command, const char16_t* name);

    CDbCommand* ParameterCommand = nullptr; // the command of the running GetNextStatement; not owned
    CString QcdName{u"QCD"};                // query capture database that receives graphical plans

    // ---- Catalog operations and object cache (teradata_catalog.cpp) ------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;

    // ---- Readers and object scripts (teradata_scripts.cpp) ---------------------------------------
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;

    // The row of a type code (ignoring case); the end row for an unknown code.
    static const STeradataTypeInfo& FindTypeInfo(const char16_t* code);
    // The name of a CharType code; empty for 0 and below.
    static const char16_t* CharacterSetName(int code);

protected:
    int ScanStatement() override;
    // A statement that defines a procedure keeps its ";" for the server.
    void FinishStatement(CString& statement, int end_kind) override;

    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    // Indexes follow the column list; every other row is a line of it.
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;

private:
    bool ProcessColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD flags);
    bool ProcessParameterRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    void FillColumnRow(CDbCommand* command, SDBDataSet& data_set, int row, bool is_column);
    bool ProcessIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD flags);
    bool ProcessKeyColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // The SHOW text of a view, routine, trigger or macro; under SCRIPT_ALTER a
    // routine's, trigger's or macro's CREATE becomes REPLACE.
    void AppendShowText(CString& out, const SDbObject& object, const CString& show_text, DWORD script_flags);
    // Runs "SHOW ..." and gathers its text; false (with the server's message
    // on the command) when the server refuses it.
    bool RunShow(CDbCommand* command, const CString& statement, CString& text);

    bool m_saw_procedure = false; // the statement being scanned holds PROCEDURE outside its blocks
    DWORD m_operation_flags = 0;  // the flags of the running catalog operation
};
