#pragma once
// CSQLScriptor: the object that knows one SQL dialect for one open
// connection. The connection handler makes it with CreateScriptor from the
// connection's DBMS type, owns it for the connection's life and calls it on
// its worker thread for every server-specific step (splitting scripts, plan
// modes, running statements, catalog questions, version detection, the
// current database, passwords, scripts). The window thread calls it between
// requests for what needs no server: colouring, capitalisation, completion
// lists, quoting names, statement splitting and formatting.
//
// The class is abstract: one subclass per dialect family answers what differs
// between servers. The base holds the state every dialect shares and does what
// is the same everywhere: keyword lookup, identifier quoting, line comment
// styles, date literals and the object caches. The family's constant answers
// (capabilities, quotes, substitution markers, separators, comment styles,
// keyword table, the DIALECT_* texts) come from the SDialectTraits record the
// family gives to the constructor (dialect_traits.h).
//
// The order of the 45 virtual operations is part of the interface: the six of
// IParseHandler come first, the destructor last. Operations that talk to a
// server report failure as false, with the server's diagnostics in the
// command's message list. A dialect object has no lock: the request protocol
// of the connection handler keeps the worker and the window thread apart.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dbaccess/db_object.h"
#include "dialects/dialect_traits.h"
#include "dialects/keyword_tables.h"
#include "dialects/name_text.h"
#include "dialects/object_cache.h"
#include "dialects/parse_handler.h"
#include "dialects/remaining_script.h"
#include "dialects/sql_lexer.h"
#include "dialects/string_literal.h"
#include "foundation/array.h"
#include "foundation/date_time.h"
#include "foundation/fixed_string.h"
#include "foundation/name_filter.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"

class CDbCommand;
class SDBDataSet;
struct SOperationRow;

// ---- ExecFlags --------------------------------------------------------------------------------
// Execution mode bits, set and cleared by the query window between requests.
inline constexpr DWORD EXEC_TEXT_PLAN = 0x10;         // estimated plan as text instead of running
inline constexpr DWORD EXEC_STATISTICS = 0x20;        // time and I/O statistics
inline constexpr DWORD EXEC_PARSE_ONLY = 0x40;        // parse without executing, for one run
inline constexpr DWORD EXEC_ACTUAL_PLAN = 0x10000;    // run and return the actual plan
inline constexpr DWORD EXEC_GRAPHICAL_PLAN = 0x20000; // the plan as XML for the graphical plan view
// The three plan modes exclude each other.
inline constexpr DWORD EXEC_PLAN_MODES = EXEC_TEXT_PLAN | EXEC_ACTUAL_PLAN | EXEC_GRAPHICAL_PLAN;

// Session option bits, taken by InitSession from the DBMS type's
// "ConnectionOptions" number.
inline constexpr DWORD EXEC_QUOTED_IDENTIFIER = 0x800;             // SQL Server, Sybase: quoted identifiers on
inline constexpr DWORD EXEC_AUTOCOMMIT = 0x2000;                   // auto-commit on
inline constexpr DWORD EXEC_USE_SHOW = 0x8000;                     // table scripts from the server's SHOW output
inline constexpr DWORD EXEC_RESET_ON_EXECUTE = 0x40000;            // Sybase ASE
inline constexpr DWORD EXEC_DISPLAY_ROW_COUNT = 0x100000;          // load row counts with the object list
inline constexpr DWORD EXEC_GROUP_BY_USER = 0x4000000;             // SQL Anywhere and IQ: owners act as schemas
inline constexpr DWORD EXEC_LOAD_ALL_SCHEMAS = 0x8000000;          // PostgreSQL: objects of every schema
inline constexpr DWORD EXEC_DISTINGUISH_CHAR_VARCHAR = 0x40000000; // SQL Anywhere and IQ

// ---- Indices of GetDialectString ----------------------------------------------------------------
inline constexpr int DIALECT_DATABASE_FOLDER = 1;   // caption of the database folder in the explorer
inline constexpr int DIALECT_ROUTINE_SEPARATOR = 2; // between a routine name and its arguments in a call
inline constexpr int DIALECT_DEFAULT_OWNER = 3;
inline constexpr int DIALECT_VARIABLE_PREFIX = 4; // prefix of local variables and parameters
inline constexpr int DIALECT_QUOTE_PAIR = 5;      // opening and closing identifier quote
inline constexpr int DIALECT_SUBST_OPEN = 6;      // substitution variables: opening text
inline constexpr int DIALECT_SUBST_CLOSE = 7;
inline constexpr int DIALECT_SUBST_OPEN2 = 8; // a second pair; empty when none
inline constexpr int DIALECT_SUBST_CLOSE2 = 9;
inline constexpr int DIALECT_STATEMENT_END = 10; // after each generated statement
inline constexpr int DIALECT_PART_END = 11;      // after a generated script part
inline constexpr int DIALECT_EXEC_LINE_END = 12; // line end inside generated execute scripts
inline constexpr int DIALECT_STRING_QUOTE = 13;

// ---- FormatQualifiedName flags ------------------------------------------------------------------
inline constexpr DWORD NAME_WITH_OWNER = 0x20000;     // write the owner in any case
inline constexpr DWORD NAME_OWNER_IF_OTHER = 0x40000; // write the owner when it is not the current one
inline constexpr DWORD NAME_QUOTED = 0x80000;         // quote each part

// One substitution variable of the connection. Texts are interned and never
// freed; entries are never removed while the dialect lives.
struct SSubstVariable {
    const char16_t* Name;        // compared ignoring case
    const char16_t* TypeWord;    // "CHAR", "DATE", "NUMBER" or another type name; empty when none
    const char16_t* DefaultText; // proposed when the user is asked
    const char16_t* Value;       // empty: no value
    const char16_t* OpenText;    // the text that opened the reference ("$(")
    const char16_t* CloseText;   // the text that closed it (")"), or empty
    bool Ask;                    // ask the user when the variable is used
    bool BuiltIn;                // a built-in name (TODAY, NOW, ...) was expanded
    bool Referenced;             // the current statement refers to it and the value is missing
};

// One entry of the server information menu. A caption "*" is a separator; a
// null caption ends the list.
// A kind of schema object without an object type of its own
// (CSQLScriptor::GetExtraObjectKinds).
struct SExtraObjectKind {
    const char16_t* name; // upper case, as lists name it ("COLLATION")
    bool scripted;        // false: listed, and named as not scripted
};

// An object of such a kind as OP_EXTRA_OBJECTS listed it: type word 0, the
// kind's name in `parent`, the server's id of it in `id`, and
// kExtraObjectPart in `flags` for a statement that goes ahead of the rest of
// its object (a base type's shell). Its script is the dialect's.
inline constexpr std::int32_t kExtraObjectPart = 0x1;
inline bool IsExtraObject(const SDbObject& object) {
    return object.GetObjectType() == 0 && object.parent != nullptr && object.parent[0] != 0;
}

struct SServerInfoItem {
    const char16_t* Caption;
    std::int32_t Operation; // catalog operation id
};

// A date-time literal style worked out once for many values: the style's
// date and time pictures read into their elements, so that a writer of a
// column's values reads no picture per value. CSQLScriptor::
// PrepareDateTimeLiteral builds it and checks it against the dialect's own
// FormatDateTimeLiteral; a form that does not give the same text, and every
// value outside what the form covers (a date the calendar does not have, a
// time field out of range), is left to FormatDateTimeLiteral.
// What becomes of one statement the user wrote on its way to the server,
// decided by the dialect alone (PlanStatement) and carried out the same way
// whichever route it takes: a script's run, History's Execute, the windows'
// own statements. The client's own lines (a command-line client's commands,
// the data lines it sends with a statement) never reach the server as SQL.
struct SStatementPlan {
    enum class EStep {
        kSend,   // the statement goes to the server as the route sends it
        kSkip,   // a client's line that changes nothing here: passed over, `note` says so
        kRefuse, // nothing is sent: `note` says why, naming the statement
        kLoad,   // data carried with the statement: `parts` are sent in turn, `note` once all ran
    };
    struct SPart {
        CString sql;
        int rows = 0; // the data rows the part carries
    };
    EStep step = EStep::kSend;
    CString note;
    std::vector<SPart> parts;
    // A second note after `note` (kSkip), or empty.
    CString aside;
};

class KDateTimeLiteralForm {
public:
    // Units Write may need past `out`, the quotes included.
    static constexpr int kMaxChars = 96;

    // Writes the quoted literal of `value` at `out` and returns the end of
    // what it wrote; null, having written nothing that counts, when the value
    // is one the form leaves to FormatDateTimeLiteral (and always for a form
    // that was not prepared).
    char16_t* Write(const SDateTime& value, char16_t* out) const;

    bool IsReady() const {
        return m_ready;
    }

private:
    friend class CSQLScriptor;

    // What an element writes: a fixed character, or a field of the value.
    enum class EPart : std::uint8_t {
        Literal,
        Day,
        Month,
        MonthAbbreviation,
        MonthName,
        YearOfCentury,
        Year,
        Hour12,
        Hour24,
        Minute,
        Second,
        Designator, // "A"/"P", with width 2 "AM"/"PM"
    };
    struct SElement {
        EPart part;
        std::uint8_t width; // digits at least; for the designator its letters
        char16_t ch;        // the literal character
    };
    static constexpr int kMaxElements = 24;

    // Reads a picture into elements; false for one the form does not cover.
    bool AddPicture(const char16_t* picture, bool time_part, int& room);
    char16_t* WriteElements(int first, int last, const SDateTime& value, char16_t* out) const;

    SElement m_elements[kMaxElements]{};
    int m_date_end = 0;            // elements [0, m_date_end) are the date's
    int m_time_end = 0;            // [m_date_end, m_time_end) the time's
    bool m_has_date = false;       // the style writes a date part
    bool m_has_time = false;       // the style writes a time part
    bool m_time_joined = false;    // the time follows the date without a blank ("T")
    bool m_keeps_midnight = false; // a date at midnight keeps its time
    bool m_ready = false;
};

class CSQLScriptor : public IParseHandler {
public:
    // A dialect without a record answers as kNoDialectTraits says.
    CSQLScriptor();
    // `traits` must outlive the dialect (families pass a constexpr record).
    explicit CSQLScriptor(const SDialectTraits& traits);
    CSQLScriptor(const CSQLScriptor&) = delete;
    CSQLScriptor& operator=(const CSQLScriptor&) = delete;

    // ---- The lexer's callbacks (IParseHandler) ----------------------------------------------------
    // Base: nothing to mark, true.
    bool OnWord(const char16_t* token_text) override;
    // Base: the record's ScriptCommands words and ScriptCommandTable, ignoring case.
    bool IsScriptCommand(const char16_t* token_text) override;
    // Base: the record's BatchSeparator words.
    bool IsBatchSeparator(const char16_t* token_text) override;
    // A line comment starts at `text` in one of the styles of GetCommentStyles.
    bool IsCommentStart(const char16_t* text) override;
    // Base: every statement keyword starts a statement.
    bool IsStatementStartKeyword(int keyword_kind) override;
    // Base: CollectVariableReference.
    void CollectVariable(const char16_t* text) override;
    // Base: SQL_LEX_GO_LINES when the record's separator is the GO word.
    unsigned GetLexRules() override;

    // ---- Catalog, scripts and statements ----------------------------------------------------------
    // The dialect's operation table, ended by the row of id 1000; null when none.
    // Base: the record's.
    virtual const SOperationRow* GetOperationTable();
    // Takes the next statement off the front of `remaining` (source null), or
    // scans a caller's source once (the result is then true with an empty
    // statement). False when only white space remained (`remaining` is then
    // emptied). Script commands met on the way are run ("$DEFINE") or
    // returned as the statement ("CMD ..."). Afterwards the lexer's statement
    // start line is the number of line feeds before the statement's first
    // token and its line count the number of line feeds taken off
    // `remaining`. Dialects with bind variables throw KException for a
    // malformed declaration line, which is then taken off `remaining`.
    // Base: SplitNextStatement; with the record's separator None an empty
    // statement and false.
    virtual bool GetNextStatement(ITextSource* source, CDbCommand* command, CString& statement,
                                  KRemainingScript& remaining, bool enable_variables);
    // What splitting carries from one statement to the next (a delimiter a
    // script line set), as text, so that a split can go on later from a
    // statement boundary: read after a statement, put back before the next.
    // Base: nothing is carried (an empty text).
    virtual CString GetSplitState() {
        return CString();
    }
    virtual void SetSplitState(const CString& /*state*/) {
    }
    // The named parameters a split statement uses that `command` has no
    // definition for (a marker that would otherwise reach the server
    // unbound), each once, in the order of first use. Called between
    // requests, after GetNextStatement returned the statement. Base: none.
    virtual std::vector<CString> FindUndefinedParameters(CDbCommand* command, const CString& statement);
    // Defines the parameter on `command` with a text value for the session,
    // as a script line declaring it would, and marks it used by the next
    // statement. Base: nothing.
    virtual void DefineTextParameter(CDbCommand* command, const CString& name, const CString& value);
    // Appends "USE", drop, truncate, drop-before-create and SELECT statements.
    virtual bool BuildActionScript(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags) = 0;
    // Appends the statements a script of `object` starts with so that the
    // names it writes unqualified reach what they reached where it was
    // scripted (SCRIPT_SESSION_SETUP). None by default.
    virtual void BuildSessionSetup(CString& /*out*/, CDbCommand* /*command*/, const SDbObject& /*object*/) {
    }
    // Appends the statements a finished object script (`script`) must start
    // with for the server to read its names as written. None by default.
    virtual void BuildScriptPrologue(CString& /*out*/, const CString& /*script*/) {
    }
    // The object types the dialect lists and scripts. Base: the record's.
    virtual DWORD GetSupportedObjectTypes();
    // Whether GenerateDDL writes the CREATE script of an object of `type`
    // (one OBJ_ bit) by itself. Base: the supported types but users, whose
    // scripts no dialect writes.
    virtual bool CanScriptObjectType(OBJECT_TYPE type) {
        return type != OBJ_USER && (GetSupportedObjectTypes() & type) != 0;
    }
    // Kinds of schema objects that have no object type of their own
    // (collations, rules, policies, events ...), as Generate Scripts names
    // them; a kind not scripted is named so that nobody takes it for
    // scripted. OP_EXTRA_OBJECTS lists the objects of a schema, and an
    // object so listed (IsExtraObject) is scripted by BuildObjectScript like
    // any other. Base: none.
    virtual std::span<const SExtraObjectKind> GetExtraObjectKinds() {
        return {};
    }
    // Fills Objects (and MoreObjects) for a database; `filters` may be null.
    virtual bool LoadObjectCache(CDbCommand* command, const char16_t* database, const std::vector<KNameFilter>* filters,
                                 SDBDataSet& data_set, DWORD flags) = 0;
    // Sends the statements that switch the modes of ExecFlags on, or off.
    virtual void SetPlanMode(CDbCommand* command, bool off) = 0;
    // Runs one statement of a script, in plan mode in the dialect's plan form.
    virtual bool ExecuteStatement(CDbCommand* command, SDBDataSet& data_set, const char16_t* statement) = 0;
    // Sends a statement as it is, with CDbCommand::Execute's flags: what the
    // connection's plain Execute requests carry (the windows' own statements,
    // which may hold the user's text, and the start-up script's). A family
    // whose driver would misread the user's text rewrites it here, as
    // ExecuteStatement does. Base: the command's Execute.
    virtual bool SendStatement(CDbCommand& command, const char16_t* statement, int flags);
    // The one decision on a statement of the user's that every route asks
    // before it sends it (see SStatementPlan). Base: kSend.
    virtual SStatementPlan PlanStatement(const char16_t* statement);
    // Carries out a plan other than kSend on the command: the messages say
    // what was done. True for a skipped line and data loaded whole; false
    // for a refusal and for a part the server refused (the parts before it
    // stay, in auto-commit mode).
    bool RunStatementPlan(CDbCommand& command, const SStatementPlan& plan);
    virtual bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                                     DWORD flags) = 0;
    // Sets VersionLevel, logs the banner and reports the session id.
    virtual bool DetectServerVersion(CDbCommand* command, const char16_t* server, const char16_t* user,
                                     std::int32_t& session_id) = 0;
    // On success CurrentDatabase holds the name; a null command only checks it.
    virtual bool SetCurrentDatabase(CDbCommand* command, const char16_t* name) = 0;
    // The current database; the cached name when there is no command or the
    // command reports no change and a name is cached.
    virtual const char16_t* GetCurrentDatabase(CDbCommand* command) = 0;
    // A query of the dialect's template file, or null. Base: the query of
    // the record's template file; null without one.
    virtual const char16_t* GetCatalogQuery(int query_number);
    // One of the DIALECT_* texts; "" for any other index. Never null.
    // Base: the record's texts; the quote pair at version level 0 is its
    // QuotePairAtLevelZero.
    virtual const char16_t* GetDialectString(int index);
    // The object's owner and name as the dialect writes them (NAME_* flags);
    // returns `out`'s text.
    virtual const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) = 0;
    // The dialect's own keyword table (sorted as keyword_tables.h requires)
    // and its row count; null with count 0 when it has none. Base: the
    // record's Keywords.
    virtual const SKeywordInfo* GetKeywordTable(int& count);
    // Builds the completion signature of a table or routine in ScriptText
    // ("name|type" entries joined with "!"; a routine's parameters each after
    // a "!"). Base (object_description.cpp): a table's or view's columns, a
    // routine's parameters, and for a schema entry its objects loaded into
    // MoreObjects (LoadIntelliSenseObjects); true, with an empty text for
    // anything else.
    virtual bool DescribeObject(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                const char16_t* text);
    // The server information menu, ended by a null caption; null when none.
    // Base: the record's.
    virtual const SServerInfoItem* GetServerInfoItems();
    // The value as a date-time literal of the dialect in `out` (style -1: the
    // default style); returns `out`'s text. Base: the value in single quotes
    // with the pictures of the style; a value without time part is written as
    // a date alone (unless WritesMidnightTime), the fraction of a second
    // without trailing zeros.
    virtual const char16_t* FormatDateTimeLiteral(KFixedString256& out, const SDateTime& value, int style,
                                                  bool as_timestamp);
    // True where a timestamp at midnight must be written with its time: a
    // server that keeps date-times as the text written reads the date alone
    // as another value. Base: false.
    virtual bool WritesMidnightTime(bool as_timestamp) const;
    // Appends the literal of an infinity, NaN or a negative zero, which have
    // no numeric literal of their own ("-0" is an integer, made zero). Base:
    // an infinity as 1e999 (or -1e999), which a server whose floating values
    // hold infinities reads as one and every other refuses as out of range,
    // rather than storing something else in its place; NaN as the text
    // 'NaN'; -0 as -0e0, a negated floating zero.
    virtual void AppendSpecialDoubleLiteral(CString& out, double value);
    // The form of FormatDateTimeLiteral's literals in that style, for writing
    // many values. A form that would not write what FormatDateTimeLiteral
    // writes (a picture it does not cover, a dialect with literals of its
    // own) comes back not ready: Write then leaves every value to
    // FormatDateTimeLiteral.
    KDateTimeLiteralForm PrepareDateTimeLiteral(int style, bool as_timestamp);
    // Appends the GRANT template with its "<:grant:>", "<:action:>",
    // "<:columns:>" and object placeholders; returns `out`.
    virtual CString& GetGrantTemplate(CString& out, CDbCommand* command, const SDbObject& object) = 0;
    // Stores the connection options in ExecFlags and sends the session
    // statements they need. A negative value is a toggle request of dialects
    // that know one.
    virtual void InitSession(CDbCommand* command, std::int32_t options, const char16_t* plan_table) = 0;
    // Some bit of `capability` is one of the dialect's CAP_* bits. Base: the
    // record's Capabilities.
    virtual bool HasCapability(DWORD capability);
    // The COMMENT_* styles IsCommentStart accepts. Base: the record's.
    virtual int GetCommentStyles();
    // The QUOTE_* rule QuoteIdentifier applies. Base: the record's.
    virtual int GetQuotingRule();
    // A cached temporary object of that name, added on demand by dialects with
    // "#" tables. Base: null.
    virtual const SDbObject* FindTempObject(const char16_t* name);
    // The entry FindTempObject would add for a name, made afresh without
    // touching the cache: what the window thread uses, as the cache is the
    // connection worker's. Base: none.
    virtual std::optional<SDbObject> TempObjectEntry(const char16_t* name) const;
    // KW_* kind flags for a word no keyword table holds (0: none).
    virtual DWORD ClassifyName(const char16_t* text, int length) = 0;
    // A character other than a letter (or, after the first, a digit) that may
    // stand in an unquoted name.
    virtual bool IsIdentifierChar(char16_t ch, bool first_position) = 0;
    // The object belongs in a completion list for that scope (null: none).
    // Base: MatchesOwnerScope when the record's ScopedOwnerFilter says so,
    // else true.
    virtual bool MatchesOwnerFilter(const SDbObject& object, const SDbObject* scope, DWORD flags);
    // Base: no password change, false.
    virtual bool ChangePassword(CDbCommand* command, const char16_t* user, CString& password, int reserved);
    // The keyword opens a block that "END" and the same keyword close. Base: false.
    virtual bool IsCompoundBlockKeyword(int keyword_kind);
    // The cached object is in scope for object lists. Base: true.
    virtual bool IsCurrentDatabase(const SDbObject& object);
    // The object types a routine name may have after the keyword kind.
    virtual DWORD RoutineKindToObjectType(int keyword_kind);
    // Appends the object's CREATE script to ScriptText.
    virtual bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                             DWORD layout_flags) = 0;
    virtual bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                    DWORD script_flags, DWORD layout_flags) = 0;
    // Replaces the dialect's own placeholders after the common ones.
    virtual void SubstituteDialectPlaceholders(const SDbObject& object, CString& text, int operation) = 0;
    // Run before catalog queries.
    virtual void ResetSession(CDbCommand* command) = 0;
    // Reads the rows of an object-list query from the command into the cache,
    // those whose type is in the mask.
    virtual bool LoadObjectRows(CDbCommand* command, KObjectCache& cache, DWORD type_mask) = 0;
    // Loads the objects of a scope (a schema entry) for completion lists.
    // Base: the object list (OP_OBJECTS) of the scope, the rows of the types
    // in the mask; true.
    virtual bool LoadIntelliSenseObjects(CDbCommand* command, const SDbObject* scope, KObjectCache& cache,
                                         DWORD type_mask);
    // The type name as completion signatures show it. Base: unchanged.
    virtual CString NormalizeTypeName(const CString& type_name);
    // Base: "PROCEDURE", and "PROC" when the record's ProcAbbreviation says so.
    virtual bool IsProcedureKeyword(int keyword_kind);

    // Called by the connection's worker once the results of what it sent
    // were read (or the statement failed), on every route, before anything
    // else is sent: a dialect that follows the session's settings reads them
    // back here when the statement may have changed them. Base: nothing.
    virtual void FollowSession(CDbCommand& /*command*/) {
    }
    // Whether the statements after this one of a script must wait to be
    // split until it has run: it may change the session's string rules,
    // which decide where they end. Called on the window thread. Base: false.
    virtual bool SplitWaitsForRun(const CString& /*statement*/) {
        return false;
    }

    virtual ~CSQLScriptor();

    // ---- Keywords ------------------------------------------------------------------------------------
    // The record of a word: the dialect's table, then the common one, then
    // ClassifyName (whose flags come back in KeywordScratch, valid until the
    // next call). Null when nothing knows the word.
    const SKeywordInfo* LookupKeyword(const char16_t* text, int length);
    // Exact search of one table: the dialect's, or with `common` the common one.
    const SKeywordInfo* FindKeyword(const char16_t* text, bool common);

    // ---- Names ---------------------------------------------------------------------------------------
    // The name as the dialect writes it, whole, whatever its length.
    // `separator` 0 treats the name as one part, as every name a server gave
    // is; '.' quotes each dotted part of a name the user typed, and joins the
    // parts with '.'. A part is quoted when it has a character the dialect
    // does not allow unquoted, when the quoting rule asks for its case, or
    // when it is a keyword that forces quoting; a name that is such a keyword
    // as a whole is quoted whole. A closing quote inside a quoted part is
    // doubled. A name that cannot be written (it needs quotes and the dialect
    // has none, or it holds a NUL) gives the empty string, so no part of it
    // reaches SQL, and is recorded as the name fault.
    CString QuoteIdentifier(std::u16string_view name, char16_t separator);
    // Why a name could not be written since the fault was last cleared;
    // empty while every name was. The builders of object scripts and action
    // parts clear it when they start and refuse when it is set; the window's
    // own statement builders check it before they run anything.
    const CString& GetNameFault() const {
        return m_name_fault;
    }
    void ClearNameFault() {
        m_name_fault.Empty();
    }
    // True when a name fault is set; its text is then added to the command's
    // messages as an error (nothing without a command).
    bool ReportNameFault(CDbCommand* command);
    // The cached object a pattern (name, owner, schema) names: Objects by the
    // scoped rule, else MoreObjects by name, owner and schema, else
    // FindTempObject. Null when none.
    const SDbObject* FindObject(const SDbObject& pattern, int reserved = 0);
    // The server made the name up itself: it holds the object's id in
    // hexadecimal, in any letter case ("DF__orders__qty__2B3F6F97"), as the
    // names SQL Server and Sybase ASE give unnamed constraints and defaults
    // do. False for an id of 0 or less, which names no object.
    static bool IsSystemGeneratedName(const char16_t* name, std::int32_t object_id);

    // ---- Catalog operations (catalog_operations.cpp) ------------------------------------------------
    // The first row of the operation table with the id; the end row when the
    // table lacks it; null when the dialect has no table.
    const SOperationRow* FindOperationRow(int operation);
    // The operation's query at VersionLevel: null when there is no table, no
    // row, or no query of that number (template, then BUILTIN_QUERIES); ""
    // for a computed operation and for query number -1.
    const char16_t* GetOperationQuery(int operation);
    // The row's query number at VersionLevel is above 0.
    bool IsOperationSupported(int operation);
    // The operation's query with the object's placeholders filled, held in
    // QueryText; null when GetOperationQuery gives null.
    const char16_t* GetObjectQuery(const SDbObject& object, int operation);
    // Fills the common placeholders ("<:schema:>", "<:[object]:>",
    // "<:owner.object:>", "<:object_id:>", ...) from the object in one pass,
    // then the dialect's own (SubstituteDialectPlaceholders). A placeholder
    // whose source is empty stays in the text. A value that lands inside a
    // '...' literal of the text has its single quotes doubled (and inside a
    // "..." name its double quotes), so no object name can end the literal;
    // a text placed into a placeholder is never searched for placeholders
    // again. `flags` NAME_WITH_OWNER forces the owner in the qualified forms.
    // "<:[s.o.n]:>" is QuotedFullName, for a name written inside a literal.
    void SubstitutePlaceholders(const SDbObject& object, CString& text, int operation, DWORD flags);
    // The object as "database.owner.name" for OBJECT_ID and the functions and
    // procedures that read a name from text ("database..name" without an
    // owner; no database part without one): each part quoted where the
    // server would not read it bare as exactly that name, so a dot, a blank
    // or a quote stays inside its part. Empty parts on a name fault.
    CString QuotedFullName(const SDbObject& object);
    // Replaces every occurrence of the placeholder by the value, doubling the
    // value's quotes where it lands inside a '...' literal or a "..." name
    // of the text, as SubstitutePlaceholders does; for the dialects' own
    // placeholders. Returns the number of replacements.
    int ReplacePlaceholder(CString& text, const char16_t* placeholder, const char16_t* value);
    // Clears the set, creates the fixed columns of the operation's result
    // layout and returns GetObjectQuery.
    const char16_t* PrepareOperationResult(const SDbObject& object, SDBDataSet& data_set, int operation);
    // RunCatalogOperation of the item's operation; false when the dialect has
    // no item list or the index is outside it.
    bool RunServerInfoItem(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int index);
    // Fills the permission layout from a permission query whose result is
    // current in the command: (kind, permission, grantee, column, grantor[,
    // grant option]), the rows of one grant adjacent. True.
    bool ReadPermissionRows(CDbCommand* command, SDBDataSet& data_set);
    // Object cache steps shared by the dialects. Each ends quietly (false)
    // when the server throws DBException.
    bool LoadRowCounts(CDbCommand* command, const SDbObject& pattern);
    bool LoadForeignKeys(CDbCommand* command, const SDbObject& pattern, bool detailed);
    // Leaves the foreign keys of the pattern for GetForeignKeys to read when
    // they are first asked for: the server may open every table for them.
    // The list is emptied now.
    void DeferForeignKeys(const SDbObject& pattern, bool detailed);
    // The foreign-key relations of the object cache. Keys a cache load left
    // for later (DeferForeignKeys) are read here first, through `command`,
    // as LoadForeignKeys would have read them then, so the answers are the
    // same; it therefore runs where the cache loads run, on the connection's
    // worker during a request, and replaces the command's open result.
    // Without a command only the keys read so far (none while deferred).
    const KArray<SForeignKey>& GetForeignKeys(CDbCommand* command);
    // Whether a cache load left the foreign keys for later: GetForeignKeys
    // without a command answers none until they are read.
    bool AreForeignKeysDeferred() const {
        return m_foreign_keys_deferred;
    }
    // Empties the foreign-key list and forgets keys left for later.
    void ClearForeignKeys();
    bool LoadSchemaEntries(CDbCommand* command, const SDbObject& pattern, const std::vector<KNameFilter>* filters);
    // Adds an owner entry for each distinct owner of the cached objects (of
    // that database, when one is given).
    static void AddOwnerEntries(KObjectCache& cache, const char16_t* database);

    // ---- Object scripts (object_script.cpp; flags in object_script.h) ---------------------------------
    // Builds the parts the script flags ask for into ScriptText and returns
    // it; null when the CREATE part failed (the reasons in the command's
    // messages, which are emptied first).
    const char16_t* BuildObjectScript(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                                      DWORD script_flags, DWORD layout_flags);
    // Appends the dialect's "SELECT * FROM" statement with the owner forced.
    bool BuildSelectScript(CString& out, const SDbObject& object);
    // Appends BuildActionScript's statements with their placeholders filled.
    bool BuildActionPart(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // Appends the "USE" template as a keyword with "<:schema:>" replaced by
    // the quoted current database, then the part terminator.
    CString& AppendUseLine(CString& out, const char16_t* use_template);
    // GRANT statements read from the object's permissions and/or the grant to
    // PUBLIC; false when the permission query failed.
    bool BuildGrantScripts(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                           DWORD script_flags);
    bool BuildPublicGrant(CString& out, CDbCommand* command, const SDbObject& object, DWORD script_flags);
    // Appends the SELECT, INSERT and UPDATE templates the flags ask for; an
    // error on the command, and nothing, when the columns are unread or none.
    void BuildDmlTemplates(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                           DWORD script_flags, DWORD layout_flags);
    // The execute script of SQL Server and Sybase ASE: DECLAREs for output
    // parameters, EXECUTE (or SELECT for functions) with template parameters.
    // True, also when the parameter query failed (nothing written then).
    bool BuildExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                         DWORD script_flags, DWORD layout_flags);
    // Appends "SELECT " and, for a function whose result is a table, "* FROM ":
    // how every execute script calls a function.
    static void AppendFunctionSelect(CString& out, const SDbObject& object);
    // "CREATE TABLE name\n\t(\n\t" and the column lines of a column
    // description set; the dialect closes the parenthesis.
    void BuildTableBody(const SDbObject& object, CString& out, SDBDataSet& data_set, DWORD script_flags,
                        DWORD layout_flags);
    // Reads a routine's parameter list from its text ("name (IN a INT, OUT b
    // VARCHAR(20))") into parameter rows of the column description layout,
    // which it creates in the cleared set.
    void ParseRoutineParameters(const char16_t* text, SDBDataSet& data_set);

    // ---- Substitution variables (subst_variables.cpp) ----------------------------------------------
    // Replaces the references of the statement ("$(name)", and the dialect's
    // second form) by the values of Variables, over nested values too, and
    // marks the variables still without a value as asked and referenced.
    // True when some referenced variable has no value or must be asked.
    // Built-in names (TODAY, NOW, CURRENT_SCHEMA, USER, NEW_UUID) are replaced
    // with literals of the date style. A value that refers to itself is
    // expanded a bounded number of times and then left as it is. Throws
    // KException, with the statement partly expanded and not to be run, when
    // the expansion would add more than 16M characters.
    bool ExpandVariables(CString& statement, int date_style);
    // One pass with one pair of opening and closing texts: bit 1 something
    // was replaced, bit 2 a value is missing, bit 3 the result would be
    // longer than `max_length` (the statement is then left as it was). A
    // reference without its closing text ends the pass.
    int ExpandVariablesOnce(CString& statement, int date_style, const char16_t* open_text, const char16_t* close_text,
                            int max_length);
    // At a "$", "&" or line comment while VariablesEnabled: records the
    // reference that begins the text, if any (a new name is added, a known
    // one marked referenced). True when one was recorded.
    bool CollectVariableReference(const char16_t* text);
    // Reads the rest of a "$DEFINE" line from the lexer (standing after the
    // word): name, optional ":" or "=", value and type word, with lines ending
    // in a backslash continued. The lexer stops at the end of the last line
    // read. A line without a name defines nothing.
    void DefineVariable();
    // The variable of that name (ignoring case); null when none.
    SSubstVariable* FindVariable(std::u16string_view name);
    // The literal that replaces a built-in name (TODAY, NOW: date-time
    // literals of the style; CURRENT_SCHEMA, USER, NEW_UUID: quoted texts).
    CString BuiltInValue(std::u16string_view name, int date_style);
    // TODAY, NOW, CURRENT_SCHEMA, USER or NEW_UUID (ignoring case): answered
    // by the program, never asked for.
    static bool IsBuiltInVariableName(std::u16string_view name);

    // ---- State shared by all dialects ---------------------------------------------------------------
    CString ScriptText;                           // the script being built; the signature built by DescribeObject
    CString PartText;                             // scratch text of one part: an action, a GRANT, an error message
    CString QueryText;                            // the last catalog query after placeholder substitution
    KSqlLexer Lexer;                              // the lexer of the splitter and the keyword scanners
    KNameText CurrentDatabase;                    // the current database or schema as last learned; empty until known
    KArray<SSubstVariable> Variables;             // substitution variables of the connection
    std::int32_t VersionLevel = 0;                // 0 to 6: the column of the operation table in use
    SKeywordInfo KeywordScratch{0, u"", nullptr}; // LookupKeyword's record for a classified word
    KObjectCache Objects;                         // objects of the current database, and temporary objects
    KObjectCache MoreObjects;                     // objects of other databases and owner entries
    bool VariablesEnabled = false;                // variables are collected and expanded while set
    // How many times the statement GetNextStatement returned last is to run:
    // the count of the "GO 5" line that ended it, else 1.
    std::int32_t StatementRepeatCount = 1;
    // The window thread sets these between requests (the run options, the
    // plan modes, the row limit) and the worker reads them during one; a
    // connect sets the flags on the worker while a window may read them.
    // Atomic, so that neither thread reads a value the other is writing.
    std::atomic<std::int32_t> RowLimit = 0; // rows fetched into a result set; 0 or less: no limit
    std::atomic<DWORD> ExecFlags = 0;       // session option and execution mode bits
    // Set by dialects whose servers treat a backslash inside a '...' literal
    // as an escape: placeholder values then have their backslashes doubled.
    // A dialect whose session mode decides it sets it from the worker while
    // the window thread splits and writes literals, so it is atomic.
    std::atomic<bool> BackslashEscapesInLiterals = false;
    // Set by dialects whose servers read a plain '...' literal in the
    // database's code page and take N'...' for national (Unicode) text: a
    // text literal holding a character beyond ASCII then carries the N, or
    // a character the code page lacks would be stored as '?'.
    bool NationalTextLiterals = false;
    // Set by dialects whose literals take a form of their own whatever the
    // session says (string_literal.h); Standard leaves the form to
    // BackslashEscapesInLiterals.
    EStringEscapes StringEscapes = EStringEscapes::Standard;
    // How a NUL within a text is written (string_literal.h), by dialects
    // whose servers keep one in a text. Set from the worker when the server
    // is known only at the connect, so it is atomic.
    std::atomic<ENulSpelling> NulSpelling = ENulSpelling::Raw;
    // How a text is written as a literal now: StringEscapes, else backslashes
    // doubled while BackslashEscapesInLiterals holds; N'...' with
    // NationalTextLiterals; NULs as NulSpelling says.
    SStringLiteralForm GetStringLiteralForm() const {
        if (StringEscapes != EStringEscapes::Standard) {
            return {StringEscapes, NationalTextLiterals, NulSpelling.load()};
        }
        return {BackslashEscapesInLiterals ? EStringEscapes::Backslashes : EStringEscapes::Standard,
                NationalTextLiterals, NulSpelling.load()};
    }

protected:
    // CAST('Infinity' AS DOUBLE PRECISION), with '-Infinity', 'NaN' or '-0'
    // for the others: the literal of servers that read those words as
    // floating values.
    static void AppendCastFloatWord(CString& out, double value);

    // ---- The common splitting loop (statement_splitter.cpp) -------------------------------------------
    // The body of GetNextStatement shared by the dialects: runs ScanStatement
    // until it yields a statement that is not blank, running script commands
    // and bind-variable lines in between, and takes everything read off
    // `remaining`. Only a separator word such as "GO" drops the rest of its
    // line; after ";" or a delimiter the next statement may follow on the
    // same line. VariablesEnabled holds `enable_variables` for the call.
    bool SplitNextStatement(ITextSource* source, CString& statement, KRemainingScript& remaining,
                            bool enable_variables);
    // The dialect's statement-end scanner, run on Lexer (KSqlLexer's
    // scanners list the results). Base: ScanToSeparator.
    virtual int ScanStatement();
    // While ScanStatement runs: the scan starts at the start of a line (of
    // the script, or after a line feed), where a line of its own begins.
    bool ScanAtLineStart = true;
    // The scan ended at a script command: its word is the lexer's token text
    // and the lexer stands after it. True when the command is the statement
    // to return. Base: "$DEFINE" defines a variable, "CMD" becomes the
    // statement "CMD " and the rest of its line, any other command line is
    // passed over whole.
    virtual bool RunScriptCommand(CString& statement);
    // The scan stopped at a statement beginning with VAR or VARIABLE (the
    // lexer after the word). Base: the line is passed over.
    virtual void DeclareBindVariable();
    // The statement about to be returned (trimmed, not blank) and how its
    // scan ended. Base: nothing.
    virtual void FinishStatement(CString& statement, int end_kind);
    // The common "IsScriptCommand": "$DEFINE" and "CMD", and "DELIMITER"
    // when asked, ignoring case.
    static bool IsCommonScriptCommand(const char16_t* word, bool with_delimiter);

    // The owner (when given) and the name into `out`, joined by '.'; with
    // NAME_QUOTED each is quoted on its own (QuoteIdentifier, one part). The
    // dialects' FormatQualifiedName decides when the owner is written.
    const char16_t* WriteQualifiedName(CString& out, const char16_t* owner, const char16_t* name, DWORD flags);
    // While a statement is split for `command` (not null) with variables
    // enabled, a "?" word of three characters or more marks a parameter use
    // on it (DB2, Teradata). True, for OnWord.
    bool MarkQuestionParameter(CDbCommand* command, const char16_t* token_text);
    // The owner filter of completion lists shared by SQL Server, Sybase ASE
    // and Informix.
    bool MatchesOwnerScope(const SDbObject& object, const SDbObject* scope, DWORD flags);
    // Logs "Connected To: " and the server's banner or version text; every
    // dialect does so after detecting the version.
    static void LogServerBanner(const char16_t* banner);
    // Adds "This operation is not supported. Index: " and the id to the
    // command's messages as an error (no source, line 0); nothing without a
    // command. The common answer of RunCatalogOperation for an operation
    // without a query.
    static void ReportUnsupportedOperation(CDbCommand* command, int operation);
    // The family's record, for the overrides that start from it.
    const SDialectTraits& Traits() const {
        return *m_traits;
    }

    // Relations of the object cache, filled by LoadForeignKeys; read through
    // GetForeignKeys, which loads those a cache load deferred.
    KArray<SForeignKey> ForeignKeys;

private:
    std::span<const SKeywordInfo> DialectKeywords();
    bool ForcesQuoting(std::u16string_view word);
    bool PartNeedsQuotes(std::u16string_view part);
    void RecordNameFault(std::u16string_view name, const char16_t* reason);

    const SDialectTraits* m_traits; // never null; the family's constexpr record
    // The pattern of the foreign keys a cache load left for GetForeignKeys.
    SDbObject m_deferred_keys_pattern;
    bool m_deferred_keys_detailed = false;
    bool m_foreign_keys_deferred = false;
    CString m_name_fault; // see GetNameFault
};
