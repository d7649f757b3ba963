#pragma once
// CCatalogScriptor: the base of a dialect family that talks to its server
// (PostgreSQL, MySQL). Every step that differs by family stays pure virtual
// here, so a family that forgets one does not compile: the session (version,
// statements, plans, the current database, reset), the catalog operations
// and the object cache, names, and the scripts. What the families do alike
// is written here once: the constant answers come from the family's record
// (CSQLScriptor), a catalog operation runs its template query and reads the
// result through ReadOperationResult (the family's row maps, catalog_row_map.h),
// and the CREATE TABLE body is assembled from the column and key layouts.
//
// A family that only splits and quotes derives from CScaffoldScriptor
// (dialect_scaffold.h) instead.

#include <functional>

#include "dialects/sql_scriptor.h"

class SDBDataSet;

// The explorer and script texts of MySQL and PostgreSQL, whose databases are
// schemas.
inline constexpr SScriptTexts kSchemaScriptTexts{
    .DatabaseFolder = u"Schemas",
    .RoutineSeparator = u"(",
    .StatementEnd = u";\n",
    .PartEnd = u";\n\n",
    .ExecLineEnd = u"\r\n",
};

class CCatalogScriptor : public CSQLScriptor {
public:
    using CSQLScriptor::CSQLScriptor;

    // Stores the options as ExecFlags; sends nothing. A family with session
    // options of its own to send overrides it.
    void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) override;

    // Each of these is the family's own (CSQLScriptor says what it answers):
    // the plan mode, the session reset,
    void SetPlanMode(CDbCommand* command, bool off) override = 0;
    void ResetSession(CDbCommand* command) override = 0;
    // and, left pure from CSQLScriptor: DetectServerVersion, ExecuteStatement,
    // SetCurrentDatabase, GetCurrentDatabase, RunCatalogOperation,
    // LoadObjectCache, LoadObjectRows, FormatQualifiedName, ClassifyName,
    // IsIdentifierChar, GenerateDDL, GenerateExecScript, BuildActionScript,
    // GetGrantTemplate and SubstituteDialectPlaceholders.

protected:
    // Prepares the operation's result and sends its query; false when the
    // dialect has no query for the operation (reported to the command) or
    // the server refused it. `runs` tells whether a query was sent: an empty
    // one sends nothing.
    bool StartCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                               bool& runs);
    // RunCatalogOperation of the families that read their results here:
    // StartCatalogOperation, then true for the transaction statements (no
    // rows to read), else ReadOperationResult.
    bool RunQueriedOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation);
    // RunQueriedOperation with `flags` kept in OperationFlags while the
    // readers run, so that they see what the caller asked for (the plain
    // column list of completion, a routine's result rows).
    bool RunQueriedOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD flags);
    // RunCatalogOperation with `flags` kept in OperationFlags while the
    // readers run: a reader that runs a further operation passes its own.
    bool RunReaderOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                            DWORD flags);
    // The flags of the catalog operation being run, for its readers; 0
    // outside one.
    DWORD OperationFlags = 0;
    // Keeps flags in OperationFlags while a catalog operation or a script
    // runs, whatever way it ends.
    class KOperationFlagsScope {
    public:
        KOperationFlagsScope(DWORD& slot, DWORD flags) : m_slot(slot), m_outer(slot) {
            m_slot = flags;
        }
        KOperationFlagsScope(const KOperationFlagsScope&) = delete;
        KOperationFlagsScope& operator=(const KOperationFlagsScope&) = delete;
        ~KOperationFlagsScope() {
            m_slot = m_outer;
        }

    private:
        DWORD& m_slot;
        DWORD m_outer;
    };
    // Sends a catalog query whose result a reader then reads, and ends that
    // reading. A family that sends several queries at once answers the ones
    // it sent from their results. Base: Execute, and CloseCursor.
    virtual bool ExecuteCatalogQuery(CDbCommand* command, const char16_t* query, int flags);
    virtual void EndCatalogQuery(CDbCommand* command);
    // Reads the result of the operation's query (`runs` false: the query was
    // empty and sent nothing). Base: the permission layout for
    // OP_PERMISSIONS, ReadDependencyRows for OP_DEPENDENCIES, else the rows
    // as the server gives them.
    virtual bool ReadOperationResult(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                                     bool runs);
    // The rows of a dependency query into the dependency layout. Query
    // columns: 1 direction (0 an object this one uses, 1 an object that uses
    // it), 2 schema, 3 name, 4 kind, 5 the columns of the used object that
    // the use reads. Each direction's rows come under an empty row, a row
    // "References" or "Dependents" and another empty row; an object's row
    // holds "schema.name", the kind and the columns. True.
    bool ReadDependencyRows(CDbCommand* command, SDBDataSet& data_set);
    // Empties both caches and the foreign keys before a reload; false when
    // there is no command to load with.
    bool StartObjectCacheLoad(CDbCommand* command);
    // The object type of a kind letter of the object-list queries that every
    // family reads alike: B table, F function, V view, T trigger; 0 for any
    // other letter.
    static OBJECT_TYPE ObjectTypeOfKind(char16_t kind);
    // Sends `prefix`, the name quoted as needed and `tail` (PartText); the
    // name becomes CurrentDatabase when the server takes the statement.
    bool SendDatabaseSwitch(CDbCommand* command, const char16_t* name, const char16_t* prefix, const CString& tail);
    // Asks for the new password and runs the statement `statement_for`
    // writes for it; true on cancel, false without a command. The password
    // becomes the new one when the server takes it.
    bool RunPasswordChange(CDbCommand* command, CString& password,
                           const std::function<CString(const CString& new_password)>& statement_for);
    // Loads the objects of `list_operation` (`schema_mask`) and the system
    // objects (`system_mask`) of the pattern into Objects, then the schema
    // entries; the foreign keys are left for their first reader
    // (GetForeignKeys), as they cost as much as the objects and the object
    // list has no use for them. A list the server refuses is passed over.
    void LoadObjectLists(CDbCommand* command, const SDbObject& pattern, int list_operation, DWORD schema_mask,
                         DWORD system_mask, const std::vector<KNameFilter>* filters);
    // One object list of LoadObjectLists: the operation's rows of the types
    // of `mask` into Objects; nothing when the server refuses the list.
    void LoadObjectList(CDbCommand* command, const SDbObject& pattern, int operation, DWORD mask);
    // The name, with its owner (the schema, which stands for the database)
    // when the flags ask for it: NAME_WITH_OWNER always, NAME_OWNER_IF_OTHER
    // when the owner is not CurrentDatabase.
    const char16_t* WriteSchemaQualifiedName(const SDbObject& object, CString& out, DWORD flags);
    // ClassifyName of the families whose session variables start with "@":
    // "@@name" a server variable, "@name" a local one, else 0.
    static DWORD ClassifyAtVariable(const char16_t* text, int length);
    // IsIdentifierChar of the families whose unquoted names hold '_'
    // anywhere and '$' after the first character besides letters and
    // digits. '#' starts a comment or an operator there and '@' a variable,
    // so a name holding either is always quoted.
    static bool IsUnderscoreDollarIdentifierChar(char16_t ch, bool first_position);
    // MatchesOwnerFilter of the families whose databases are schemas: with a
    // scope, the objects of its owner; else the objects of the current
    // database when the flags ask for them, and the owner entries.
    bool MatchesSchemaOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags) const;
    // GetGrantTemplate of the families whose databases are schemas.
    static CString& AppendSchemaGrantTemplate(CString& out);
    // BuildActionScript of the families whose databases are schemas: USE,
    // DROP ... IF EXISTS of a table or view, TRUNCATE, the drop of a routine
    // (and of a trigger when `drops_triggers`) before its CREATE, and
    // SELECT *. True.
    bool AppendSchemaActionScript(CString& out, const SDbObject& object, DWORD script_flags, bool drops_triggers);
    // "@" and the parameter's name quoted as any other name, since a
    // parameter name may hold anything a quoted name may: the user variable
    // that receives an OUT parameter.
    CString AtUserVariable(const char16_t* name);
    // How a CALL script passes a procedure's output parameters.
    enum class EOutputParameters {
        UserVariables, // an "@" user variable set to NULL first and selected after the CALL
        Arguments,     // a value to fill in, as an input (a session without variables)
    };
    // The execute script of a routine called with CALL (or, for a function,
    // SELECTed): with `outputs` UserVariables, a procedure's output
    // parameters set to NULL, the CALL with a variable for each output and a
    // template label for each input, then a SELECT of the outputs; with
    // Arguments a template label for every parameter. `name_flags` join the
    // routine name's flags; `label_quote` is the labels' QuoteIdentifier
    // separator. True, with nothing written when the parameters cannot be
    // read.
    bool WriteCallExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                             DWORD script_flags, DWORD layout_flags, DWORD name_flags, char16_t label_quote,
                             EOutputParameters outputs);

    // Where a row of the index layout goes in a CREATE TABLE script.
    enum class EKeyPlace {
        Body,       // a constraint line of the body
        ForeignKey, // a constraint line, left out with SCRIPT_NO_FOREIGN_KEYS
        AfterTable, // a statement of its own after the table's
    };
    // "CREATE TABLE name (" and the body up to its closing "\n\t)": the
    // column lines (ReadTableColumns, BuildTableBody), the table checks of
    // column row 0, and the key lines of the index layout (ReadTableKeys);
    // the statements of the rows placed after the table go to `after`.
    // False when a list cannot be read. `data_set` holds the index layout
    // afterwards. A table whose column list comes back empty (a name the
    // catalog query did not find, a login that may not see it) fails with
    // an error naming the table, unless the family's server keeps tables of
    // no columns (TableMayHaveNoColumns): its script would be an empty
    // CREATE TABLE passed off as the table's.
    bool WriteTableBody(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                        DWORD layout_flags, CString& after);
    // The column layout of the table (OP_COLUMNS) with everything a column
    // line carries; false when it cannot be read.
    virtual bool ReadTableColumns(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                  DWORD script_flags) = 0;
    // The index layout of the table (OP_INDEX_LAYOUT), INDEX_DDL holding
    // each row's definition; false when it cannot be read.
    virtual bool ReadTableKeys(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                               DWORD script_flags) = 0;
    virtual EKeyPlace KeyPlace(const SDBDataSet& keys, int row) = 0;
    // The server keeps tables without columns. Base: false.
    virtual bool TableMayHaveNoColumns() const;
};
