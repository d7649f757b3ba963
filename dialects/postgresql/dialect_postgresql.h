#pragma once
// The dialect of PostgreSQL and Greenplum (DBMS type 11), reached through
// ODBC. Schemas stand where other servers have databases: the "current
// database" is the schema at the head of the search_path as far as this
// dialect set it. After connect the dialect reads the server's version
// number (server_version_num) and whether it is Greenplum; the version picks
// the column of the operation table (level 0 up to 9.1, level 1 from 9.2).
// Statements end at ";", a function whose body is a dollar-quoted text stays
// one statement, and plans come from EXPLAIN.
//
// The readers of the column, parameter, key and row-identifying-column
// operations and the object scripts live in postgresql_scripts.cpp.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dialects/catalog/catalog_replay.h"
#include "dialects/catalog/catalog_scriptor.h"
#include "dialects/client_session_settings.h"

class SDBDataSet;

// Operations of this dialect's own (beside the common ones of
// catalog_operations.h).
inline constexpr int OP_PG_INDEXES = 10000;
inline constexpr int OP_PG_FUNCTION_ATTRIBUTES = 10001;
inline constexpr int OP_PG_TRIGGER = 10002;
inline constexpr int OP_PG_VIEW_DEFINITION = 10003;
inline constexpr int OP_PG_CHECKS = 10004;
inline constexpr int OP_PG_PARENTS = 10005;
inline constexpr int OP_PG_ALL_SCHEMA_OBJECTS = 10006;
inline constexpr int OP_PG_GREENPLUM_STORAGE = 10007;
inline constexpr int OP_PG_GREENPLUM_DISTRIBUTION = 10008;
inline constexpr int OP_PG_BLOCKING_SESSIONS = 10009;
inline constexpr int OP_PG_DATABASE_LOAD = 10010;
inline constexpr int OP_PG_TABLE_SIZE = 10011;
inline constexpr int OP_PG_AGGREGATE = 10012;
inline constexpr int OP_PG_TYPE_DEFINITION = 10013;
inline constexpr int OP_PG_RELATION_COMMENTS = 10014;
inline constexpr int OP_PG_TABLE_ATTRIBUTES = 10015;

// The dialect's own keywords, sorted as keyword_tables.h requires.
inline constexpr int kPostgreSqlKeywordCount = 118;
extern const SKeywordInfo POSTGRESQL_KEYWORD_TABLE[kPostgreSqlKeywordCount];

class CPostgreSqlScriptor final : public CCatalogScriptor {
public:
    CPostgreSqlScriptor();

    // With every schema loaded ("LoadAllSchemas"), completion also writes
    // names qualified by their schema.
    bool HasCapability(DWORD capability) override;
    bool IsCompoundBlockKeyword(int keyword_kind) override;
    CString NormalizeTypeName(const CString& type_name) override;

    // E'..' escape strings, nested block comments and dollar quotes; with
    // standard_conforming_strings off, backslash escapes in '..' too.
    unsigned GetLexRules() override;
    // Whether the script turned standard_conforming_strings off.
    CString GetSplitState() override;
    void SetSplitState(const CString& state) override;

    // ---- Session ---------------------------------------------------------------------------------
    // Reads server_version_num and the version text; always true (a server
    // whose setting cannot be read keeps 90000 and level 0). Logs nothing.
    bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                             std::int32_t& session_id) override;
    // With a plan mode the statement runs as "EXPLAIN [ANALYZE ]VERBOSE ...".
    // psql's backslash commands and COPY ... FROM STDIN with its data are
    // run as postgresql_client_commands.h says. The session keeps its
    // client_encoding and ISO dates whatever the script sets
    // (client_session_settings.h). Whatever goes to the server goes through
    // SendStatement.
    bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) override;
    // A statement holding '?' outside literals and comments goes as
    // postgresql_question_marks.h says, or is refused before anything is sent.
    bool SendStatement(CDbCommand& command, const char16_t* statement, int flags) override;
    // psql's backslash commands and COPY ... FROM STDIN with its data, as
    // postgresql_client_commands.h reads them; every other statement is sent.
    SStatementPlan PlanStatement(const char16_t* statement) override;
    // After a statement that may have changed them: the session's
    // client_encoding, DateStyle, standard_conforming_strings and schema as
    // the server has them (client_session_settings.h).
    void FollowSession(CDbCommand& command) override;
    bool SplitWaitsForRun(const CString& statement) override;
    // Nothing to send: the plan modes prefix each statement with EXPLAIN
    // (ExecuteStatement), and the session keeps no state to reset.
    void SetPlanMode(CDbCommand* command, bool off) override;
    void ResetSession(CDbCommand* command) override;
    // Puts the schema at the head of the search_path, in place of the one
    // this dialect put there before; nothing is sent when the schema already
    // heads the path. True without a change for an empty name and when "SHOW
    // search_path" fails; without a command the name is only remembered (for
    // offline use). False when the server refuses the new path
    // (CurrentDatabase unchanged).
    bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) override;
    // Offline CurrentDatabase. Connected, the server's current schema
    // ("SELECT current_schema()"), asked again only after the session ran
    // another statement: empty when the search_path names no schema that
    // exists (an empty path included); CurrentDatabase when the query fails
    // or returns no row.
    const char16_t* GetCurrentDatabase(CDbCommand* command) override;
    // "ALTER USER"; true on cancel. The user name is quoted as needed and the
    // quotes of the new password doubled.
    bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved) override;

    // ---- Catalog -------------------------------------------------------------------------------------
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags) override;
    // The objects of the schema (of every schema with "LoadAllSchemas"), the
    // system objects, the foreign keys and the schema entries; always true.
    // Without a schema the server's current schema is listed.
    bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                         SDBDataSet& data_set, DWORD flags) override;
    bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) override;

    // Collations, text search dictionaries and configurations, base types,
    // operators, operator families and classes, casts, statistics objects,
    // row-level security, policies, rules and event triggers are scripted;
    // conversions, text search parsers and templates, foreign tables and
    // extensions are named as not scripted.
    std::span<const SExtraObjectKind> GetExtraObjectKinds() override;

    // ---- Names -----------------------------------------------------------------------------------------
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    // CAST('Infinity' AS DOUBLE PRECISION), '-Infinity', 'NaN' and '-0'
    // likewise: a number wherever it stands, not a text the context must
    // cast.
    void AppendSpecialDoubleLiteral(CString& out, double value) override;
    // "$1" and its kin are local variables; "$$" is not.
    DWORD ClassifyName(const char16_t* text, int length) override;
    bool IsIdentifierChar(char16_t ch, bool first_position) override;
    bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) override;

    // ---- Scripts (postgresql_scripts.cpp) --------------------------------------------------------------
    // CREATE scripts of tables, views, indexes, sequences, functions and
    // triggers. False when the column or key list of a table, the definition
    // of a view, the numbers of a sequence or the attributes of a function
    // cannot be read (the server's reasons in the command's messages); a
    // trigger the server does not know writes nothing and succeeds, and so
    // does every other kind of object.
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override;
    // "SELECT [* FROM ]name (<param,type,default>, ...)", or CALL for a
    // procedure; true, with nothing written when the parameters cannot be
    // read.
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override;
    // DROP ... IF EXISTS, TRUNCATE and SELECT statements; a routine is
    // dropped with its argument types, a trigger with its table. True.
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    // Makes functions without checking their bodies (a body may read an
    // object scripted after it), makes the object's schema where it is not
    // there, and sets the search path the definitions were printed under:
    // the object's schema first, then the other schemas the session reaches.
    void BuildSessionSetup(CString& out, CDbCommand* command, const SDbObject& object) override;
    // A routine's grant names it with its argument types.
    CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) override;
    // The catalog columns of newer servers (identity and generated marks,
    // an argument's default) where the server has them, else an empty text
    // or NULL in their place.
    void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) override;
    // " (type, OUT type, ...)": the argument types that name a function among
    // its overloads (result columns of RETURNS TABLE left out); " ()" when
    // its parameters cannot be read.
    CString ArgumentTypeList(CDbCommand* command, const SDbObject& object);
    // The routine is a procedure: one of that type, or a function entry the
    // server knows as a procedure (the object list names both functions).
    // False without a command or when the server cannot say.
    bool IsProcedure(CDbCommand* command, const SDbObject& object);

    std::int32_t ServerVersionNumber = 90000; // server_version_num of the server; 90000 until detected
    bool IsGreenplum = false;                 // the server's version text names Greenplum
    // The session's database and login user as the server named them at the
    // session's start: what a script's psql "\connect" is held against.
    CString SessionDatabase;
    CString SessionUser;
    // The session's standard_conforming_strings, as the server said at
    // connect and after each statement that may have changed it (offline,
    // as a script's SET says): off, a backslash in a '...' string escapes
    // the next character for the split of the statements after it, as for
    // the server. The worker sets it while no split runs.
    std::atomic<bool> StandardConformingStrings = true;

protected:
    int ScanStatement() override;
    // A backslash command line is the statement (see ExecuteStatement).
    bool RunScriptCommand(CString& statement) override;
    // Follows the standard_conforming_strings a SET or RESET sets.
    void FinishStatement(CString& statement, int end_kind) override;
    // A query of the table batch (OpenTableBatch) is answered from its
    // result there, the others sent; a query out of the batch's order ends
    // the batch.
    bool ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags) override;
    // Leaves the result of a batch open: the next query moves to the next one.
    void EndCatalogQuery(CDbCommand* command) override;
    // Columns, routine parameters, keys and indexes, row-identifying columns.
    bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             bool runs) override;
    // The column rows, and on Greenplum the distribution clause read from
    // them (m_distribution) before the key query overwrites them.
    bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                          DWORD script_flags) override;
    bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags) override;
    EKeyPlace KeyPlace(const SDBDataSet& keys, int row) override;
    // "CREATE TABLE t ()" is a table here.
    bool TableMayHaveNoColumns() const override {
        return true;
    }

private:
    bool ReadColumnRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadParameterRows(CDbCommand* command, SDBDataSet& data_set);
    bool ReadKeyRows(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    bool ReadKeyColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // The check constraints of the table into the column rows' suffixes and
    // row 0's table-level list.
    void AddCheckConstraints(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set);
    // How a table is partitioned (PostgreSQL 10 on): its partition key, and
    // as a partition its bound and the table it is a partition of; each
    // empty when none.
    struct SPartitioning {
        CString key;
        CString bound;
        CString parent_schema;
        CString parent;
    };
    // False (nothing read) before version 10, without a command, or when the
    // server refuses the question.
    bool ReadPartitioning(CDbCommand* command, const SDbObject& object, SPartitioning& partitioning);
    // A table the object refers to (a parent), named with its schema when
    // that is not the object's or when the script flags ask for it.
    CString RelatedTableName(const SDbObject& object, const CString& schema, const CString& name, DWORD script_flags);
    // "\n\tPARTITION BY " and the key of a partitioned table.
    void AppendPartitionKey(const SPartitioning& partitioning);
    // "\n\tINHERITS (...)" with the parents of the table; empty when it has
    // none or they cannot be read.
    CString InheritsClause(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // The table script, its queries sent as one batch.
    bool GenerateTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                          DWORD layout_flags);
    bool WriteTableDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                       DWORD layout_flags);
    // The partition query of the table (PostgreSQL 10 on).
    CString PartitionQuery(const SDbObject& object);
    // Sends the queries a table script asks for, in the order it asks, as
    // one statement text with a result each: one round trip instead of one
    // or two per query. Nothing is open when the server refuses the batch
    // (any of its queries): each query is then sent by itself as before, so
    // the script and the messages do not depend on the batch.
    void OpenTableBatch(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // Drops what is left of the batch.
    void CloseTableBatch(CDbCommand* command);
    // The queries of a table script in the order it sends them, with the
    // table's oid as `table_oid` (null: the table's own); empty when one of
    // them has no text.
    std::vector<CString> TableScriptQueries(const SDbObject& object, DWORD script_flags, const char16_t* table_oid);
    // Table scripts that follow one another on a session (Generate Scripts,
    // a script of every table) read the catalog rows of the tables after
    // the one asked for in the cache, in one statement for them all, and
    // answer their scripts from those rows. Rows are used once, only while
    // nothing else has run on the session since they were read, and only
    // for a short while: a table script asked for by itself is read as
    // before.
    bool ReadTablesAhead(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // The table's script written from the rows read ahead; false (nothing
    // written) when they do not answer every query of the script.
    bool ReplayTableDDL(CDbCommand* command, std::vector<SCatalogResult>& results, const SDbObject& object,
                        SDBDataSet& data_set, DWORD script_flags, DWORD layout_flags, bool& result);
    bool GenerateViewDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateSequenceDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // "ALTER TABLE ... ADD" of each of the table's foreign keys.
    bool GenerateForeignKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    bool GenerateFunctionDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // "AS $tag$body$tag$", or a C function's library and symbol.
    void AppendFunctionSource(const CString& source, const CString& external_name);
    // "COMMENT ON <kind> name<signature> IS '...'" when `comment` is not
    // empty. True.
    bool AppendComment(const SDbObject& object, const char16_t* kind, const CString& signature, const CString& comment,
                       DWORD script_flags);
    // "CREATE AGGREGATE name (arguments) (...)" from the aggregate's row;
    // false when the server cannot say.
    bool GenerateAggregateDDL(CDbCommand* command, const SDbObject& object, const CString& arguments,
                              DWORD script_flags);
    // "CREATE TYPE ..." of an enum, composite or range type, "CREATE DOMAIN
    // ..." of a domain, with its comment; nothing for a type that is gone.
    bool GenerateTypeDDL(CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // "COMMENT ON TABLE|VIEW ..." and "COMMENT ON COLUMN ..." for those of
    // the table or view that have one; empty when none can be read.
    CString RelationComments(CDbCommand* command, const SDbObject& object, DWORD script_flags,
                             bool materialized = false);
    // "CREATE INDEX ..." of each index of a materialized view, and the
    // comments on them; empty when it has none or they cannot be read.
    CString MaterializedViewIndexes(CDbCommand* command, const SDbObject& object);
    // The statements that follow a table's CREATE: what it is beyond its
    // columns, keys, checks and indexes (unlogged, storage parameters and
    // column storage where SCRIPT_PHYSICAL asks for them, statistics
    // targets, exclusion constraints, replica identity, the sequences it
    // owns) and the comments on its indexes and constraints; with
    // `foreign_keys` only the comments on its foreign keys. Empty when they
    // cannot be read.
    CString TableAttributes(CDbCommand* command, const SDbObject& object, DWORD script_flags, bool foreign_keys);
    // The routine's kind as the catalog says it: u'f' function, u'p'
    // procedure, u'a' aggregate, u'w' window function; u'\0' without a
    // command or when the server cannot say.
    char16_t RoutineKind(CDbCommand* command, const SDbObject& object);
    // The view is a materialized one; false without a command or when the
    // server cannot say.
    bool IsMaterializedView(CDbCommand* command, const SDbObject& object);
    // The type's kind (u'e' enum, u'c' composite, u'd' domain, u'r' range);
    // u'\0' when it cannot be read.
    char16_t TypeKind(CDbCommand* command, const SDbObject& object);
    bool GenerateTriggerDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags);
    // The CREATE (or DROP) statements of an extra object from its row of
    // OP_EXTRA_OBJECTS; NotRun when the server refused the question.
    // `grants`, when given, takes the statements of the object's rights.
    int ReadExtraObjectText(CDbCommand* command, const SDbObject& object, bool drop, CString& text,
                            CString* grants = nullptr);
    // Greenplum's "DISTRIBUTED ..." clause from the column rows in the set.
    CString DistributionClause(CDbCommand* command, const SDbObject& object, SDBDataSet& columns);
    // Greenplum's storage options (", APPENDONLY = TRUE", ...) of the table.
    CString StorageOptions(CDbCommand* command, const SDbObject& object);
    // The table's "WITH (...)" clause: its oids and storage options, or
    // nothing where there is neither to say.
    CString WithClause(CDbCommand* command, const SDbObject& object);

    CString m_distribution;      // the Greenplum clause of the table being scripted
    DWORD m_operation_flags = 0; // the script flags of the catalog operation being read
    // The queries of the open table batch, the index of the next one to
    // answer, and whether its results are open.
    std::vector<CString> m_batch;
    std::size_t m_batch_next = 0;
    bool m_batch_open = false;
    // The schema the object cache was last loaded for.
    CString m_cache_schema;
    // The server's current schema as last read, and on which command; the
    // session is read again after a statement that may have moved it.
    CString m_session_schema;
    const CDbCommand* m_schema_command = nullptr;
    // Takes what the keeper read of the session.
    void ApplySessionSettings(const CDbCommand& command);
    // The functions the statement calls that the server marks as volatile
    // (neither immutable nor stable), as the plan guard names them. A
    // function is looked up by name in every schema: one volatile under
    // any schema or argument list counts, as the server's choice among them
    // is not known here; a catalog that does not answer leaves every name
    // counted.
    std::vector<CString> FunctionsThatMayChange(CDbCommand& command, const char16_t* statement);
    // Keeps the session's client_encoding and ISO DateStyle, and reads the
    // session's string rules and schema (SendStatement, FollowSession).
    KClientSettingsKeeper m_client_settings{EClientSettingsFamily::PostgreSql};
    // Which called functions may change the session (SendStatement, the
    // splitter and the plan guard).
    KPgFunctionVolatility m_volatility;
    // What stands for the table's oid in the queries being written, instead
    // of the table's own (the tables read ahead's oid column).
    const char16_t* m_table_oid_override = nullptr;
    // The tables read ahead, by schema and name, with each query's rows; the
    // command they were read on, its Execute count when a table script last
    // left it, when they were read and when that script ended; how many
    // tables the next read takes, and the script flags they were read for.
    std::map<std::pair<std::u16string, std::u16string>, std::vector<SCatalogResult>> m_ahead;
    const CDbCommand* m_ahead_command = nullptr;
    std::uint64_t m_ahead_executes = 0;
    std::chrono::steady_clock::time_point m_ahead_read;
    std::chrono::steady_clock::time_point m_last_table_end;
    std::size_t m_ahead_size = 0;
    DWORD m_ahead_flags = 0;
    // Tables the last read took; the run asks for them out of order, so it
    // reads no more ahead.
    std::size_t m_ahead_batch = 0;
    bool m_ahead_refused = false;
};
