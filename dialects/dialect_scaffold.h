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
// A family that implements its own operations derives from CSQLScriptor
// directly, so the compiler names every operation still missing.

#include <functional>

#include "dialects/sql_scriptor.h"

// The explorer and script texts of MySQL and PostgreSQL, whose databases are
// schemas.
inline constexpr SScriptTexts kSchemaScriptTexts{
    .DatabaseFolder = u"Schemas",
    .RoutineSeparator = u"(",
    .StatementEnd = u";\n",
    .PartEnd = u";\n\n",
    .ExecLineEnd = u"\r\n",
};

class CScaffoldScriptor : public CSQLScriptor {
public:
    using CSQLScriptor::CSQLScriptor;

    const SOperationRow* GetOperationTable() override;
    bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) override;
    DWORD GetSupportedObjectTypes() override;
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
    const char16_t* GetCatalogQuery(int query_number) override;
    // The owner (whenever there is one) and the name.
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override;
    const SServerInfoItem* GetServerInfoItems() override;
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

protected:
    // ---- Shared by the families that implement their operations on this base ----------------------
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
    // While a statement is split for `command` (not null) with variables
    // enabled, a "?" word of three characters or more marks a parameter use
    // on it (DB2, Teradata). True, for OnWord.
    bool MarkQuestionParameter(CDbCommand* command, const char16_t* token_text);
};
