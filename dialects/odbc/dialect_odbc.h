#pragma once
// CODBCScriptor: the dialect of every DBMS type without a family of its own:
// generic ODBC data sources, Kdb+, SQLite, InterSystems Cache and any other
// type. Nearly all of its catalog questions are ODBC catalog functions,
// written as the ODBC back end's catalog pseudo-statements ("=SQLTables
// (...)"); a few servers get plain SQL catalog queries instead.
//
// After each connect the dialect picks its driver family (a row of
// ODBC_DRIVER_TABLE, odbc_driver_families.h) by the DBMS type or by the
// product name the driver reports; the row fixes the capabilities, the
// quoting rule, the operation table and the version level until the next
// connect. The dialect lists tables, views and procedures, describes columns
// and parameters, reads indexes and keys, and scripts CREATE TABLE (with its
// keys and indexes), DROP, TRUNCATE, SELECT, GRANT templates and CALL
// statements. Any other object script, and any catalog operation the row
// lacks, is refused with a message naming the generic ODBC connection. There
// are no plan modes, no session statements and no password change.

#include <atomic>
#include <cstdint>
#include <vector>

#include "dialects/odbc/odbc_driver_families.h"
#include "dialects/sql_scriptor.h"

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kOdbcKeywordCount = 10;
extern const SKeywordInfo ODBC_KEYWORD_TABLE[kOdbcKeywordCount];

class CODBCScriptor final : public CSQLScriptor {
public:
    explicit CODBCScriptor(int dbms_type);

    const SOperationRow* GetOperationTable() override;
    // DROP, TRUNCATE and SELECT * FROM, each ended as a statement; false
    // unless the SELECT was asked for.
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    DWORD GetSupportedObjectTypes() override;
    // Tables through any driver; on SQLite also views, from the text the
    // database keeps.
    bool CanScriptObjectType(OBJECT_TYPE type) override;
    // Rebuilds both caches from the table and procedure lists of the
    // database (or schema); always true, a failed list leaves its objects out.
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    void SetPlanMode(CDbCommand* command, bool off) override;
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    // On a PostgreSQL server, as the PostgreSQL dialect sends it
    // (postgresql_question_marks.h); elsewhere as written.
    bool SendStatement(CDbCommand& command, const char16_t* statement, int flags) override;
    // False with "This feature is not supported by generic ODBC connection"
    // in the messages when the driver row has no query for the operation;
    // false with the driver's diagnostics when the query fails, or with a
    // message naming the catalog function when its result lacks columns.
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    // Chooses the driver row and VersionLevel, logs the banner and sets the
    // current database. Always true; the session id is left as it is.
    bool DetectServerVersion(CDbCommand* command, const char16_t* database, const char16_t* user,
                             std::int32_t& session_id) override;
    // With catalogs, switches the driver's catalog first: false when the
    // driver refuses (CurrentDatabase unchanged). Otherwise only remembers.
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // With catalogs, the driver's current catalog, asked every time.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    const char16_t* GetCatalogQuery(int query_number) override;
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // SQLite holds no NaN (it stores NULL for one): NULL. Else the base's.
    void AppendSpecialDoubleLiteral(CString& out, double value) override;
    // SQLite keeps a timestamp as the text written: '2000-01-01' is not
    // '2000-01-01 00:00:00' there.
    bool WritesMidnightTime(bool as_timestamp) const override;
    // "name|type" entries joined with "!" for a table or view, "!name type"
    // per parameter for a routine, "!" when nothing is known. Always true.
    bool DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                        const char16_t* text) override;
    const SServerInfoItem* GetServerInfoItems() override;
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;
    // The driver row's capabilities and quoting rule.
    bool HasCapability(DWORD capability) override;
    int GetQuotingRule() override;
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;
    // CREATE TABLE with its keys in the body and its indexes after it; false
    // for any other object type (with a message) and when the columns cannot
    // be read.
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    // "CALL name <p1,type,>, ..." with template parameters; "CALL " alone
    // when the parameters cannot be read. Always true.
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    // Every "<:schema:>" and "<:owner:>" left (the object has none) becomes
    // NULL, so that the catalog function receives a null pointer.
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    void ResetSession(CDbCommand* command) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;

    std::int32_t DbmsType;        // the DBMS type the dialect was made for
    const SOdbcDriverRow* Driver; // the driver row in use; the first row until a connect
    // The server is SQLite (by DBMS type, or by the product name a generic
    // driver reports): a CREATE TRIGGER body's ";" do not end the statement,
    // and the sqlite3 shell's "go" and "/" lines end one. The connect's
    // worker sets it from the server's banner while the window thread's
    // syntax colouring and splitting read it, so it is atomic.
    std::atomic<bool> SqliteTriggers;
    // SQL_LEX_TERMINATOR_LINES for SQLite.
    unsigned GetLexRules() override;

protected:
    // Statements end at ";".
    int ScanStatement() override;

private:
    // The server is PostgreSQL by the product name the driver reports; set by
    // the connect and read by the requests, both on the worker.
    bool m_postgresql_server = false;

    // Readers of the operation's result, current in the command.
    bool ReadColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadParameterRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadIndexRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // SQLite: the row key among the driver's offer, the primary key and the
    // unique indexes (see the definition); `offered` when the catalog
    // cannot be read.
    std::vector<CString> SqliteRowKey(CDbCommand& command, const SDbObject& object,
                                      const std::vector<CString>& offered);

    // SQLite: the table's or view's CREATE statement as the database keeps
    // it, with a table's indexes and triggers after it (sqlite_schema
    // holds each as it was written, so the script makes them again exactly).
    // False, with a message, when the text cannot be read or there is none.
    bool GenerateSqliteDDL(CDbCommand* command, const SDbObject& object);
    // SQLite: the table is one a virtual table's module made for itself;
    // false when the database cannot say.
    bool IsSqliteShadowTable(CDbCommand* command, const SDbObject& object);

    // The cache steps of LoadObjectCache.
    void LoadTableList(CDbCommand* command, const SDbObject& pattern, const char16_t* database);
    void LoadProcedureList(CDbCommand* command, const SDbObject& pattern, const char16_t* database);
    void LoadSchemaList(CDbCommand* command, const SDbObject& pattern);
    // Objects or MoreObjects, by the owner rule of the object lists.
    KObjectCache& CacheFor(const char16_t* owner, const char16_t* database);
};
