/*
 * Turns operation ids into query numbers, query numbers into template text, and runs the finished
 * text on a command that answers with prepared rows. RunCatalogOperation is the centre:
 * GenerateDDL goes through it twice, for the columns and then for the keys, and joins both results
 * into one script. ColumnRows and KeyRows build the matching answers, which a test has to give the
 * command before it runs the operation. The scriptor's members are public, so a test can change
 * the tables it works from and read what it recorded.
 */
#pragma once
// A small dialect for the catalog and script tests: its own operation table
// and template store, SQL-Server-like dialect strings, and catalog
// operations that run the query through the command and fetch the result as
// it comes (the fake command returns results already in the layouts).

#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/testing/fake_db_command.h"
#include "dialects/catalog_operations.h"
#include "dialects/catalog_query_store.h"
#include "dialects/dialect_scaffold.h"
#include "dialects/object_script.h"
#include "foundation/fixed_string.h"
#include "foundation/string_functions.h"
#include "platform/core/text_convert.h"
#include "tests/support/utf_text.h"

namespace catalog_test {

// Has to equal the number in the .4 header line of kTestTemplates, since GetCatalogQuery looks
// queries up under this code.
inline constexpr int kTestDbmsCode = 4;

// Levels 0 to 6 per row.
inline const SOperationRow kTestOperations[] = {
    {OP_TABLES, 0, {10, 11, 0, -1, 77, 0, 0}},
    {OP_DATABASES, 0, {12, 12, 12, 12, 12, 12, 12}},
    {OP_PROCEDURES, 0, {1000, 1003, 0, 0, 0, 0, 0}},
    {OP_COLUMNS, 0, {20, 20, 20, 20, 20, 20, 20}},
    {OP_PROCEDURE_PARAMETERS, 0, {21, 21, 21, 21, 21, 21, 21}},
    {OP_INDEX_LAYOUT, 0, {22, 22, 22, 22, 22, 22, 22}},
    {OP_PERMISSIONS, 0, {23, 23, 23, 23, 23, 23, 23}},
    {OP_FOREIGN_KEY_LIST, 0, {24, 24, 24, 24, 24, 24, 24}},
    {OP_KEY_COLUMNS, OPERATION_COMPUTED, {0, 0, 0, 0, 0, 0, 0}},
    {OP_TABLES, 0, {99, 99, 99, 99, 99, 99, 99}}, // never reached: the first row of an id wins
    {OP_TABLE_END, 0, {0, 0, 0, 0, 0, 0, 0}},
    {OP_VIEWS, 0, {10, 10, 10, 10, 10, 10, 10}}, // after the end row: never reached
};

// A block starts with its query number and ends with a closing brace on a line of its own.
// OP_TABLES has 10 at level 0 and 11 at level 1, so the same operation lists all tables or those
// of one schema. Numbers 77, 1000 and 1003 of the operation table have no block here.
inline const char kTestTemplates[] = ".4 TEST\n"
                                     "{10\nTABLES ALL\n}\n"
                                     "{11\nTABLES OF '<:schema:>'\n}\n"
                                     "{12\nDATABASES\n}\n"
                                     "{20\nCOLUMNS <:owner:>.<:object:>\n}\n"
                                     "{21\nPARAMETERS <:owner:>.<:object:>\n}\n"
                                     "{22\nKEYS <:owner:>.<:object:>\n}\n"
                                     "{23\nPERMISSIONS <:owner:>.<:object:>\n}\n"
                                     "{24\nFOREIGN KEYS\n}\n";

class CTestScriptor final : public CScaffoldScriptor {
public:
    // Store and Table have their values before this body runs, although they are declared further
    // down. Parsing here means that a lookup works as soon as the scriptor exists.
    CTestScriptor() {
        const SCatalogParseResult parsed = Store.ParseUtf8(kTestTemplates);
        (void)parsed;
    }

    const SOperationRow* GetOperationTable() override {
        return Table;
    }
    const char16_t* GetCatalogQuery(int query_number) override {
        return Store.Find(kTestDbmsCode, query_number);
    }
    const char16_t* GetDialectString(int index) override {
        switch (index) {
        case DIALECT_VARIABLE_PREFIX:
            return u"@";
        case DIALECT_QUOTE_PAIR:
            return QuotePair;
        case DIALECT_STATEMENT_END:
            return u";\n";
        // Starts with a line break, so that GO stands on a line of its own whatever text came
        // before it.
        case DIALECT_PART_END:
            return u"\nGO\n";
        case DIALECT_EXEC_LINE_END:
            return u"\n";
        default:
            return u"";
        }
    }
    const SKeywordInfo* GetKeywordTable(int& count) override {
        count = 0;
        return nullptr;
    }
    bool HasCapability(DWORD /*capability*/) override {
        return false;
    }
    bool IsIdentifierChar(char16_t ch, bool /*first_position*/) override {
        return ch == u'_' || ch == u'@';
    }
    // Empty: a dialect that cannot quote names.
    const char16_t* QuotePair = u"\"\"";
    const char16_t* FormatQualifiedName(const SDbObject& object, CString& out, DWORD flags) override {
        // The comparison ignores case: with CurrentDatabase dbo, an object of DBO is written
        // without its owner under NAME_OWNER_IF_OTHER, while NAME_WITH_OWNER writes it regardless.
        // A null owner asks WriteQualifiedName for the bare name.
        const bool owner = (flags & NAME_WITH_OWNER) != 0 ||
                           ((flags & NAME_OWNER_IF_OTHER) != 0 && !EqualsNoCase(object.owner, CurrentDatabase));
        return WriteQualifiedName(out, owner ? object.owner : nullptr, object.name, flags);
    }
    CString& GetGrantTemplate(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/) override {
        return AppendKeyword(out, u"<:grant:> <:action:> ON <:[owner.object]:><:columns:>");
    }
    // Keeps the operation for the test to read; LastOperation stays at -1 until this hook has run.
    void SubstituteDialectPlaceholders(const SDbObject& /*object*/, CString& text, int operation) override {
        LastOperation = operation;
        ReplacePlaceholder(text, u"<:u:>", u"N");
    }
    // The parts come out in the order of the tests below, however the flags were combined:
    // SCRIPT_SELECT_ALL | SCRIPT_DROP gives the DROP first. Without one of these flags out stays
    // as it was and the result is still true.
    bool BuildActionScript(CString& out, CDbCommand* /*command*/, const SDbObject& /*object*/,
                           DWORD script_flags) override {
        if ((script_flags & SCRIPT_USE) != 0) {
            AppendUseLine(out, u"USE <:schema:>");
        }
        if ((script_flags & SCRIPT_DROP) != 0) {
            AppendKeyword(out, u"DROP <:object_type:> <:[owner.object]:>");
            AppendKeyword(out, GetDialectString(DIALECT_STATEMENT_END));
        }
        if ((script_flags & SCRIPT_TRUNCATE) != 0) {
            AppendKeyword(out, u"TRUNCATE TABLE <:[owner.object]:>");
            AppendKeyword(out, GetDialectString(DIALECT_STATEMENT_END));
        }
        if ((script_flags & SCRIPT_SELECT_ALL) != 0) {
            AppendKeyword(out, u"SELECT * FROM <:[owner.object]:>");
            AppendKeyword(out, GetDialectString(DIALECT_STATEMENT_END));
        }
        return true;
    }
    // Keeps three answers apart: a null query means the operation is not supported and is
    // reported, an empty one succeeds with data_set as PrepareOperationResult left it, and other
    // text is sent. The null test has to come first, because the next one reads the first
    // character.
    bool RunCatalogOperation(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, int operation,
                             DWORD /*flags*/) override {
        const char16_t* query = PrepareOperationResult(object, data_set, operation);
        if (query == nullptr) {
            ReportUnsupportedOperation(command, operation);
            return false;
        }
        if (query[0] == u'\0') {
            return true;
        }
        if (command == nullptr || !command->Execute(query, 0)) {
            return false;
        }
        // Permission rows take a reader of their own; other results are fetched straight into the
        // prepared layout.
        if (operation == OP_PERMISSIONS) {
            return ReadPermissionRows(command, data_set);
        }
        return command->Fetch(data_set, 0, 0);
    }
    // CREATE TABLE with its keys inside the body and its indexes after it.
    bool GenerateDDL(CDbCommand* command, const SDbObject& object, SDBDataSet& data_set, DWORD script_flags,
                     DWORD layout_flags) override {
        // The message needs a command to carry it; without one the refusal shows in the return
        // value alone.
        if (object.GetObjectType() != OBJ_TABLE) {
            if (command != nullptr) {
                command->AddMessage(u"Scripting for this type of object is not supported", object.name, 1, -1);
            }
            return false;
        }
        // The columns have to be in data_set before BuildTableBody is given it, and a failure here
        // stops before that call adds to ScriptText.
        if (!RunCatalogOperation(command, object, data_set, OP_COLUMNS, script_flags)) {
            return false;
        }
        BuildTableBody(object, ScriptText, data_set, script_flags, layout_flags);
        // A second data set, so the column rows stay in data_set for the caller.
        SDBDataSet keys;
        CString indexes;
        // If the keys cannot be read, the table is still scripted, with its columns alone.
        if (RunCatalogOperation(command, object, keys, OP_INDEX_LAYOUT, script_flags)) {
            for (int row = 0; row < keys.GetRowCount(); ++row) {
                // An index is a statement of its own, so it waits in indexes, with its own GO,
                // until the body is closed. Other kinds are constraints and join the column list,
                // each led by a separator.
                if (EqualsNoCase(keys.GetText(row, INDEX_KIND), u"INDEX")) {
                    indexes += keys.GetText(row, INDEX_DDL);
                    AppendKeyword(indexes, GetDialectString(DIALECT_PART_END));
                    continue;
                }
                ScriptText += GetListSeparator(layout_flags & LAYOUT_LIST_LINES, u",\n\t");
                ScriptText += keys.GetText(row, INDEX_DDL);
            }
        }
        ScriptText += u"\n\t)";
        AppendKeyword(ScriptText, GetDialectString(DIALECT_PART_END));
        ScriptText += indexes;
        return true;
    }
    bool GenerateExecScript(CString& out, CDbCommand* command, const SDbObject& object, SDBDataSet& data_set,
                            DWORD script_flags, DWORD layout_flags) override {
        return BuildExecScript(out, command, object, data_set, script_flags, layout_flags);
    }
    const SServerInfoItem* GetServerInfoItems() override {
        // Static, so the pointer stays good after the return; the entry with a null name ends the
        // list.
        static const SServerInfoItem kItems[] = {{u"Tables", OP_TABLES}, {u"*", 0}, {nullptr, 0}};
        return kItems;
    }

    KCatalogQueryStore Store;
    const SOperationRow* Table = kTestOperations;
    int LastOperation = -1;
};

// The statements a fake command was asked to run, in order.
inline std::vector<std::string> ExecutedTexts(const CFakeDbCommand& command) {
    std::vector<std::string> texts;
    for (const CString& text : command.GetExecuted()) {
        texts.push_back(U8(text.View()));
    }
    return texts;
}

inline SDbObject MakeObject(const char16_t* schema, const char16_t* owner, const char16_t* name, OBJECT_TYPE type,
                            std::int32_t flags = 0) {
    SDbObject object;
    object.Set(schema, owner, name, nullptr, type, flags);
    return object;
}

// ---- Fake results ------------------------------------------------------------------------------------

// One row of the column description layout.
struct SColumnSpec {
    const char16_t* name;
    const char16_t* base_type; // column 1
    const char16_t* ddl_type;  // column 15
    std::int32_t flags;        // column 10
    const char16_t* suffix;    // column 12
};

// Names the columns by their numbers, 0, 1, 2 and on, since the rows are filled by position; the
// type is what has to be right for a numeric column.
inline std::vector<SFakeColumn> ColumnDescriptionColumns() {
    std::vector<SFakeColumn> columns;
    for (int column = 0; column < kColumnDescriptionColumns; ++column) {
        const bool integer = column == COLDESC_LENGTH || column == COLDESC_SCALE || column == COLDESC_FLAGS ||
                             column == 14 || column == COLDESC_NUMBER;
        CString name;
        AppendInt(name, column);
        columns.emplace_back(name, integer ? DSV_INT : DSV_TEXT);
    }
    return columns;
}

inline SFakeResponse ColumnRows(const char16_t* query_prefix, const std::vector<SColumnSpec>& specs) {
    std::vector<std::vector<SFakeValue>> rows;
    for (const SColumnSpec& spec : specs) {
        std::vector<SFakeValue> row(kColumnDescriptionColumns);
        row[COLDESC_NAME] = CString(spec.name);
        row[COLDESC_TYPE] = CString(spec.base_type);
        row[COLDESC_FLAGS] = spec.flags;
        row[COLDESC_DDL_SUFFIX] = CString(spec.suffix);
        row[COLDESC_DDL_TYPE] = CString(spec.ddl_type);
        rows.push_back(std::move(row));
    }
    SFakeResponse response = FakeRows(query_prefix, ColumnDescriptionColumns(), std::move(rows));
    // The query goes on with the owner and the object: the prefix COLUMNS also answers COLUMNS
    // dbo.T.
    response.match = EFakeMatch::Prefix;
    return response;
}

// Rows of the index layout: (name, kind, DDL).
struct SKeySpec {
    const char16_t* name;
    const char16_t* kind;
    const char16_t* ddl;
};

inline SFakeResponse KeyRows(const char16_t* query_prefix, const std::vector<SKeySpec>& specs) {
    std::vector<SFakeColumn> columns;
    for (int column = 0; column < kIndexLayoutColumns; ++column) {
        CString name;
        AppendInt(name, column);
        // From column 3 on the layout repeats in groups of three whose last column is a number: 5,
        // 8, 11 and so on.
        columns.emplace_back(name, column >= 3 && (column - 3) % 3 == 2 ? DSV_INT : DSV_TEXT);
    }
    std::vector<std::vector<SFakeValue>> rows;
    for (const SKeySpec& spec : specs) {
        std::vector<SFakeValue> row(kIndexLayoutColumns);
        row[INDEX_NAME] = CString(spec.name);
        row[INDEX_KIND] = CString(spec.kind);
        row[INDEX_DDL] = CString(spec.ddl);
        rows.push_back(std::move(row));
    }
    SFakeResponse response = FakeRows(query_prefix, std::move(columns), std::move(rows));
    response.match = EFakeMatch::Prefix;
    return response;
}

// Restores the keyword case the test changed.
class KKeywordCaseScope {
public:
    // The keyword case is state outside this object, so the old value has to be read before the
    // new one is set; a nested scope then gives back the outer one's choice.
    explicit KKeywordCaseScope(bool lower) : m_saved(IsKeywordLowerCase()) {
        SetKeywordLowerCase(lower);
    }
    ~KKeywordCaseScope() {
        SetKeywordLowerCase(m_saved);
    }
    KKeywordCaseScope(const KKeywordCaseScope&) = delete;
    KKeywordCaseScope& operator=(const KKeywordCaseScope&) = delete;

private:
    bool m_saved;
};

} // namespace catalog_test
