#pragma once
// KCatalogFixture: the catalog rows a dialect's tests feed it through the
// fake command (dbaccess/testing/fake_db_command.h), for the families whose
// servers cannot run here and whose rows are written from the servers'
// documentation.
//
// A fixture is written for one template file (its DBMS code) and one version
// level. Each entry names a query of the template by its number, the
// operation that runs it and the object it runs for, and what the server
// answers: columns and rows, or a refusal. Install asks the dialect for the
// statement each entry stands for, as the dialect makes it: the block of that
// number (GetCatalogQuery, else the built-in queries) with the placeholders
// filled by the dialect's own SubstitutePlaceholders for that object and
// operation, as GetObjectQuery fills them. It scripts the command to answer
// exactly that text, character for character. A dialect that sends another
// statement (another number, another level's query, a placeholder left
// unfilled, a name in another case) is refused by the command ("no fixture
// answers ...") and listed by Unanswered with the nearest statement the
// fixture expected and where the two first differ. Install also checks the
// dialect's operation table: at the fixture's level the entry's operation
// must name the entry's query.
//
// Plain statements ("SELECT @@version", "USE [db]") are answered by their
// exact text.
//
//   KCatalogFixture fixture(/*dbms_code=*/3, /*version_level=*/5);
//   const SDbObject db = CatalogObject(u"sales", nullptr, nullptr);
//   fixture.Answer(22, OP_USER_TYPES, db,
//                  FixtureRows("name, owner, type_id:int, created:date",
//                              {{u"money2", u"dbo", 257, FixtureDate(2021, 3, 4)},
//                               {u"note", kNull, 258, kNull}}));
//   fixture.Refuse(24, OP_FOREIGN_KEYS, db, u"Invalid object name 'sys.foreign_keys'.");
//   fixture.AnswerStatement(u"SELECT @@version", FixtureRows("banner", {{u"Microsoft ..."}}));
//   CFakeDbCommand command(DBMS_MSSQL);
//   ASSERT_EQ(fixture.Install(dialect, command), "");
//   ... run the dialect ...
//   EXPECT_EQ(fixture.Report(command, &dialect), "");
//
// A fixture may be installed into several commands (those a command factory
// makes): the rows are moved out of the fixture once and shared by every
// command, never copied, and each Install makes the statements anew with the
// dialect it is given. Report and NeverSent go by the last Install's.
// Qt-free; no GoogleTest (benches use it too): faults come back as text, ""
// when there is none.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "dbaccess/db_object.h"
#include "dbaccess/testing/fake_db_command.h"
#include "platform/core/c_string.h"

class CSQLScriptor;

// ---- Writing rows ------------------------------------------------------------------------------------------

// A NULL cell; an empty text is CString() or u"".
inline constexpr std::monostate kNull{};

// A date (and time) cell.
SFakeValue FixtureDate(unsigned year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                       unsigned second = 0);

// The columns and rows of one result.
struct SFixtureRows {
    std::vector<SFakeColumn> columns;
    std::vector<std::vector<SFakeValue>> rows;
    std::string fault; // a column spec FixtureRows could not read; Install reports it
};

// Columns from a spec, "name[:type]" joined by commas (blanks around each
// part ignored), the type one of text (the default), fixed, int, int64,
// double, date, binary; and the rows, a cell per column in order:
//
//   FixtureRows("name, id:int, created:date", {{u"orders", 17, FixtureDate(2024, 1, 2)}, {u"", kNull, kNull}})
//
// A spec that cannot be read (an unknown type, an empty name) is reported
// by Install.
SFixtureRows FixtureRows(std::string_view columns, std::vector<std::vector<SFakeValue>> rows);
SFixtureRows FixtureRows(std::vector<SFakeColumn> columns, std::vector<std::vector<SFakeValue>> rows);

// An object for an entry: schema (the database), owner, name and type;
// null texts are empty. Its id is `id` (the "<:object_id:>" placeholder is
// filled from an id of 0 or more).
SDbObject CatalogObject(const char16_t* schema, const char16_t* owner, const char16_t* name, OBJECT_TYPE type = 0,
                        std::int32_t id = 0);

// ---- The fixture ---------------------------------------------------------------------------------------------

class KCatalogFixture {
public:
    // `dbms_code`: the template file the queries are read from (as the
    // process-wide store holds it), checked against what the dialect's
    // GetCatalogQuery gives; 0 takes the dialect's GetCatalogQuery alone (a
    // test dialect with a store of its own). `version_level`: the column of
    // the operation table the rows were written for.
    KCatalogFixture(int dbms_code, int version_level);

    // The rows query `number` answers when `operation` runs for `object`.
    // Operation 0: a query the dialect runs by its number, outside its
    // operation table (its placeholders are filled for operation 0).
    KCatalogFixture& Answer(int number, int operation, const SDbObject& object, SFixtureRows rows);
    // Several results, in order (a batch of statements sent as one).
    KCatalogFixture& AnswerResults(int number, int operation, const SDbObject& object,
                                   std::vector<SFixtureRows> results);
    // The server refuses the query with this error message.
    KCatalogFixture& Refuse(int number, int operation, const SDbObject& object, const char16_t* message);

    // A plain statement, by its exact text: its rows, or (without rows) a
    // statement that runs and returns none.
    KCatalogFixture& AnswerStatement(const char16_t* text, SFixtureRows rows);
    KCatalogFixture& AnswerStatement(const char16_t* text);
    KCatalogFixture& RefuseStatement(const char16_t* text, const char16_t* message);

    // How the dialect sends a query entry's statement when it does not send
    // the filled query as it is (a family that puts its database switch in
    // front of the queries of some operations): the text sent, from the
    // filled query, the operation and the object. Set before Install.
    using SentForm = std::function<CString(const CString& query, int operation, const SDbObject& object)>;
    void SetSentForm(SentForm form) {
        m_sent_form = std::move(form);
    }

    // Computes each entry's statement with the dialect (at the fixture's
    // version level, in the state it is in otherwise: its ExecFlags and
    // current database may change what its placeholders give, so install
    // after setting them), checks the
    // dialect's operation table and the rows, and scripts the command: each
    // statement answered by its exact text, and every other statement
    // refused with "no fixture answers this statement". "" when all is
    // well, else one line per fault; the entries without faults are
    // installed all the same.
    std::string Install(CSQLScriptor& dialect, CFakeDbCommand& command);

    // After Install: the statement of the first query entry of that number,
    // operation and object (schema, owner and name alike), or "" when none.
    CString StatementOf(int number, int operation, const SDbObject& object) const;

    // After the run: each statement the command ran that no entry answers,
    // with the entry whose statement is nearest and where the two first
    // differ; "" when every statement was answered.
    std::string Unanswered(const CFakeDbCommand& command) const;
    // The entries whose statements the command never ran; "" when none.
    std::string NeverSent(const CFakeDbCommand& command) const;
    // Unanswered, and when a dialect is given whether it runs at the
    // fixture's version level; "" when all is well. NeverSent is left out:
    // a fixture may hold more than one run asks for.
    std::string Report(const CFakeDbCommand& command, const CSQLScriptor* dialect = nullptr) const;

    int GetVersionLevel() const {
        return m_version_level;
    }

private:
    struct SEntry {
        int number = 0;    // 0: a plain statement
        int operation = 0; // of a query entry
        SDbObject object;
        CString statement;                 // the plain text; a query's after Install
        std::vector<SFixtureRows> results; // until the first Install moves them into `shared`
        std::shared_ptr<const std::vector<SFakeResult>> shared;
        bool rows_checked = false;
        std::string rows_faults; // what CheckRows found, said again by each Install
        bool refused = false;
        CString message; // the refusal's
        bool installed = false;
    };

    KCatalogFixture& Add(SEntry entry);
    // The entry's statement from the dialect; false with the fault added.
    bool ComputeStatement(CSQLScriptor& dialect, SEntry& entry, std::string& faults) const;
    void CheckOperationRow(CSQLScriptor& dialect, const SEntry& entry, std::string& faults) const;
    // Checks the cells against their columns, making an int in an int64 or
    // double column that type.
    static void CheckRows(SEntry& entry, std::string& faults);
    // "query 22 (operation 22, object sales..)" or "statement"
    static std::string Describe(const SEntry& entry);
    const SEntry* FindSent(std::u16string_view statement) const;

    int m_dbms_code;
    int m_version_level;
    SentForm m_sent_form;
    std::vector<SEntry> m_entries;
};
