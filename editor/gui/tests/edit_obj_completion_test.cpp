// What the script view offers in its completion list, over a dialect whose
// object cache the test fills: the statement's aliases and columns, an
// alias's columns after its dot, the tables (and, where the dialect tells
// them apart, only the table-valued functions) after FROM, keywords and
// tables a word begins, and how chosen items are written.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dbaccess/dbms_info.h"
#include "dialects/create_scriptor.h"
#include "dialects/dialect_scaffold.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "foundation/settings.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

// Keeps what a fill adds, in order.
class CRecordingSink : public IIntelliSenseSink {
public:
    void Clear() override {
        texts.clear();
    }
    void BeginFill(IIntelliSenseSource* /*source*/, bool /*sorted*/) override {
    }
    void AddItem(const char16_t* text, const char16_t* /*detail*/, int /*image*/, IntelliData /*data*/,
                 bool /*skip_duplicate*/) override {
        // Each call is kept, even one made with skip_duplicate set, and EndFill and BeginFill
        // change nothing. The number of texts is therefore the number of AddItem calls since the
        // last Clear, which a test can hold against the count FillCompletionList returns.
        texts.emplace_back(text);
    }
    void EndFill() override {
    }
    // Compares the whole text, case included. "ord" does not match "ORDER", and a join item must
    // be given with its leading blank.
    bool Holds(const char16_t* text) const {
        return std::find(texts.begin(), texts.end(), std::u16string(text)) != texts.end();
    }
    std::vector<std::u16string> texts;
};

// Marks RecentOrders as a function usable as a table. OrderCount gets 0 instead, so the list after
// FROM has one function to offer and one to leave out.
constexpr std::int32_t kTableValued = 8;

// A dialect whose foreign-key list the test fills, as a cache load would.
class CKeysDialect : public CScaffoldScriptor {
public:
    CKeysDialect() : CScaffoldScriptor(kNoDialectTraits) {
    }
    // Adds one key from referencing to referenced. Both pointers should come from the object cache
    // of this same dialect, after its last insert.
    void AddKey(const SDbObject* referencing, const char16_t* columns, const SDbObject* referenced,
                const char16_t* referenced_columns) {
        // key is bound by reference, so the column lists set below land in the entry AddForeignKey
        // hands back and not in a copy.
        SForeignKey& key = AddForeignKey(ForeignKeys, u"fk", referencing, referenced);
        key.SetColumns(columns);
        key.SetReferencedColumns(referenced_columns);
    }
};

// Gives each test its own settings folder, a DB2 dialect with eight cached objects and a view
// wired to both. No database is involved: the view gets a null connection and reads names from the
// cache filled here.
class EditObjCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.Root().empty());
        m_store.emplace(m_folder.Root());
        // All five switches are written as 1, so the expected lists do not depend on default
        // settings. This has to come before OnSettingsChanged below, which tells the view about
        // them.
        for (const SIntSetting* setting :
             {&kEditorEnableIntelliSense, &kEditorIntelliSenseAutoComplete, &kEditorAutoCompleteKeyword,
              &kEditorAutoCompleteUser, &kEditorAutoCompleteSystem}) {
            WriteSetting(*setting, 1);
        }
        // A dialect that tells table-valued functions from scalar ones.
        m_dialect = CreateScriptor(DBMS_DB2_LUW);
        ASSERT_TRUE(m_dialect);
        // The FROM case expects RecentOrders but not OrderCount, which makes sense only for a
        // dialect with this capability, so the setup stops here without it.
        ASSERT_TRUE(m_dialect->HasCapability(CAP_TABLE_FUNCTIONS));
        // Its lists hold the session's schema, where the objects below live.
        m_dialect->CurrentDatabase.Assign(u"dbo");
        // A table or view signature lists its columns as name|type, parted by "!". This one gives
        // Id, CustomerId and OrderedAt, the three names expected after "o." in the first test.
        AddObject(u"Orders", OBJ_TABLE, 0, u"Id|int!CustomerId|int!OrderedAt|datetime");
        AddObject(u"Customers", OBJ_TABLE, 0, u"Id|int!Name|varchar!two words|int");
        AddObject(u"OrderTotals", OBJ_VIEW, 0, u"Id|int!Total|money");
        // In a routine's signature the parameters follow the first "!". OrderCount has "int"
        // before it, while RecentOrders has nothing there.
        AddObject(u"RecentOrders", OBJ_FUNCTION, kTableValued, u"!@days int");
        AddObject(u"OrderCount", OBJ_FUNCTION, 0, u"int!@customer int");
        // Owned by sales and not by the session's dbo, so that "sales." has objects of its own to
        // list and Orders can be checked as absent.
        AddObject(u"Invoices", OBJ_TABLE, 0, u"Id|int", u"sales");
        AddObject(u"Credits", OBJ_VIEW, 0, u"Id|int", u"sales");
        AddObject(u"ArchiveOrders", OBJ_PROCEDURE, 0, u"!@days int");
        m_view = std::make_unique<CEditObjView>();
        // The lambda reads m_dialect when it is called. A test can thus put another dialect into
        // m_dialect without calling SetConnection again.
        m_view->SetConnection(nullptr, [this]() { return m_dialect.get(); });
        m_view->ConnectBuffer();
        m_view->OnSettingsChanged(1);
    }
    void TearDown() override {
        // The view goes first, while the settings store and the dialect its callback reaches are
        // still there.
        m_view.reset();
        m_store.reset();
    }
    // Inserts into whichever dialect m_dialect holds at the moment, so it also serves a test that
    // has replaced it. The default owner equals the CurrentDatabase set in SetUp.
    void AddObject(const char16_t* name, OBJECT_TYPE type, std::int32_t flags, const char16_t* signature,
                   const char16_t* owner = u"dbo") {
        SDbObject object;
        object.Set(u"", owner, name, u"", type, flags);
        object.SetSignature(signature);
        m_dialect->Objects.Insert(object);
        // As the connection's worker does when a request has filled it.
        m_dialect->Objects.Publish();
    }
    void Load(const char16_t* text) {
        CTextBuffer& buffer = *m_view->GetTextBuffer();
        buffer.Clear();
        buffer.InitNew();
        STextPos end;
        buffer.InsertText(0, 0, 0, text, static_cast<int>(std::char_traits<char16_t>::length(text)), end);
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the store,
    // the dialect and the view.
    STempFolder m_folder{"tw_completion_"};
    // Optional because it can be built only after SetUp has checked that the folder exists.
    std::optional<SSettingsSandbox> m_store;
    std::unique_ptr<CSQLScriptor> m_dialect;
    std::unique_ptr<CEditObjView> m_view;
};

TEST_F(EditObjCompletion, ItemsFollowTheWordTheTriggerAndTheStatement) {
    // A trigger of 0 means that no character set off the list. holds and lacks are samples: an
    // item in neither is not checked. In the first row Orders has the alias o, so o is offered in
    // place of its columns and CustomerId must be missing, while Customers has no alias and gives
    // Name and "two words" directly.
    const struct {
        const char* name;
        const char16_t* script;
        const char16_t* word;
        char16_t trigger;
        int mode;
        std::vector<const char16_t*> holds;
        std::vector<const char16_t*> lacks;
    } kCases[] = {
        {"after SELECT: the alias and the columns of the table without one",
         u"SELECT \nFROM Orders o, Customers",
         u"SELECT",
         u' ',
         2,
         {u"o", u"Name", u"two words"},
         {u"CustomerId", u"Orders"}},
        {"an alias and a dot: its table's columns",
         u"SELECT o.\nFROM Orders AS o",
         u"o",
         u'.',
         1,
         {u"Id", u"CustomerId", u"OrderedAt"},
         {u"Name"}},
        {"a view and a dot: its columns", u"SELECT OrderTotals.", u"OrderTotals", u'.', 1, {u"Total"}, {}},
        {"after FROM: tables, views and the table-valued functions",
         u"SELECT * FROM ",
         u"FROM",
         u' ',
         1,
         {u"Orders", u"Customers", u"OrderTotals", u"RecentOrders"},
         {u"OrderCount"}},
        {"a word: the keywords and objects it begins",
         u"ord",
         u"ord",
         0,
         1,
         {u"ORDER", u"Orders", u"OrderTotals", u"OrderCount"},
         {u"Customers"}},
        {"a short keyword: nothing", u"as", u"as", 0, 1, {}, {u"AS", u"ASC"}},
        {"F7: the tables and views", u"", u"show_tables", 0, 3, {u"Orders", u"OrderTotals"}, {u"OrderCount"}},
        {"an owner and a dot: its objects",
         u"SELECT * FROM sales.",
         u"sales",
         u'.',
         1,
         {u"Invoices", u"Credits"},
         {u"Orders", u"Id"}},
        {"an unknown qualifier: nothing", u"SELECT * FROM nobody.", u"nobody", u'.', 1, {}, {u"Orders", u"Invoices"}},
        {"a comma in the FROM list: the tables", u"SELECT * FROM Orders, ", u",", u' ', 1, {u"Customers"}, {u"Name"}},
        {"after WHERE: the columns of the statement's tables",
         u"SELECT * FROM Customers WHERE ",
         u"WHERE",
         u' ',
         1,
         {u"Name", u"two words"},
         {u"Orders", u"WHERE"}},
        {"after EXEC: the procedures", u"EXEC ", u"EXEC", u' ', 1, {u"ArchiveOrders"}, {u"Orders", u"OrderCount"}},
        {"after EXECUTE PROCEDURE: the procedures",
         u"EXECUTE PROCEDURE ",
         u"PROCEDURE",
         u' ',
         1,
         {u"ArchiveOrders"},
         {u"Orders"}},
        {"a comma in the select list: the columns",
         u"SELECT Name, \nFROM Customers",
         u",",
         u' ',
         1,
         {u"two words", u"Id"},
         {u"Orders"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Load(c.script);
        CRecordingSink sink;
        // The word is where it stands in the first line (the words before it
        // may matter).
        const int at = CString(c.script).Find(c.word);
        // Find gives -1 for a word that is not in the script, as with show_tables over an empty
        // text, and max turns that into column 0. For "SELECT * FROM sales." the word sales gives
        // column 14.
        const STextPos position{std::max(at, 0), 0};
        const int added = m_view->FillCompletionList(position, CString(c.word), c.trigger, c.mode, sink);
        EXPECT_EQ(added, static_cast<int>(sink.texts.size()));
        for (const char16_t* item : c.holds) {
            // Building the std::string narrows each UTF-16 unit to a char, which is enough to show
            // these ASCII names in a failure message.
            EXPECT_TRUE(sink.Holds(item)) << std::string(item, item + std::char_traits<char16_t>::length(item));
        }
        for (const char16_t* item : c.lacks) {
            EXPECT_FALSE(sink.Holds(item)) << std::string(item, item + std::char_traits<char16_t>::length(item));
        }
    }
}

// The connection's worker clears and refills the object cache (a reload)
// while the window thread completes names: every list is whole, and nothing
// reads the cache being refilled (the thread sanitizer watches for that).
TEST_F(EditObjCompletion, ListsStayWholeWhileTheWorkerRefillsTheCache) {
    // Each of these lists draws on the cached objects, so a fill that saw a half-filled cache
    // would come out shorter than expected.
    const struct {
        const char* name;
        const char16_t* script;
        const char16_t* word;
        char16_t trigger;
    } kCases[] = {
        {"a word", u"ord", u"ord", 0},
        {"after FROM", u"SELECT * FROM ", u"FROM", u' '},
        {"a view and a dot", u"SELECT OrderTotals.", u"OrderTotals", u'.'},
        {"an owner and a dot", u"SELECT * FROM sales.", u"sales", u'.'},
    };
    // Taken before the worker starts, so these are the lists of a cache at rest.
    std::vector<std::vector<std::u16string>> expected;
    for (const auto& c : kCases) {
        Load(c.script);
        CRecordingSink sink;
        const STextPos position{std::max(CString(c.script).Find(c.word), 0), 0};
        m_view->FillCompletionList(position, CString(c.word), c.trigger, 1, sink);
        // An empty reference list would let empty results pass in the rounds below, so the test
        // stops here instead.
        ASSERT_FALSE(sink.texts.empty()) << c.name;
        expected.push_back(sink.texts);
    }
    // A copy by value, because the worker clears the very cache these objects come from and needs
    // them to fill it again.
    const std::vector<SDbObject> objects(m_dialect->Objects.begin(), m_dialect->Objects.end());
    std::atomic<bool> done{false};
    // The lambda holds objects and done by reference, so the thread must be joined before they go
    // out of scope.
    std::thread worker([&] {
        while (!done.load()) {
            // Between this Clear and the Publish below the cache is incomplete. A completion
            // running at that time must still give the full list.
            m_dialect->Objects.Clear();
            for (const SDbObject& object : objects) {
                m_dialect->Objects.Insert(object);
            }
            m_dialect->Objects.Publish();
        }
    });
    // 100 rounds over four cases make 400 fills beside the worker. Checks in here should stay
    // EXPECT: an ASSERT would return early, and destroying a std::thread that is still joinable
    // ends the program.
    for (int round = 0; round < 100; ++round) {
        for (std::size_t i = 0; i < std::size(kCases); ++i) {
            const auto& c = kCases[i];
            Load(c.script);
            CRecordingSink sink;
            const STextPos position{std::max(CString(c.script).Find(c.word), 0), 0};
            m_view->FillCompletionList(position, CString(c.word), c.trigger, 1, sink);
            // Compares the complete list, order and repeats included, which is stricter than
            // looking for single names.
            EXPECT_EQ(sink.texts, expected[i]) << c.name << ", round " << round;
        }
    }
    // Has to come before join, since the worker loops until it sees this flag.
    done.store(true);
    worker.join();
}

TEST_F(EditObjCompletion, ChosenItemsAreWrittenAsTheDialectNeeds) {
    // data says what kind of item the text is: 16 for the two columns, 26 for the substitution
    // variable and 7 for the keyword. The two columns share a number, so it is the blank in the
    // name that brings the quotes.
    const struct {
        const char* name;
        const char16_t* text;
        IntelliData data;
        const char16_t* written;
    } kCases[] = {
        {"a column with a blank is quoted", u"two words", 16, u"\"two words\""},
        {"a plain column stays", u"NAME", 16, u"NAME"},
        {"a substitution variable", u"region", 26, u"$(region)"},
        {"a keyword stays", u"SELECT", 7, u"SELECT"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CString text(c.text);
        // Rewrites text in place, which is why each row starts from a fresh CString.
        m_view->FormatCompletionItem(text, c.data, /*after_dot=*/true);
        EXPECT_EQ(text.ToStdString(), std::u16string(c.written));
    }
}

TEST_F(EditObjCompletion, WithoutIntelliSenseNothingIsOffered) {
    WriteSetting(kEditorEnableIntelliSense, 0);
    // The view is told of the change here, as in SetUp, so that the new value takes effect on a
    // view that already exists.
    m_view->OnSettingsChanged(1);
    CRecordingSink sink;
    // The same word, trigger and mode give ORDER, Orders and more in the first test, so a count of
    // 0 comes from the switch.
    EXPECT_EQ(m_view->FillCompletionList({0, 0}, CString(u"ord"), 0, 1, sink), 0);
    CString word(u"count");
    CString signature;
    EXPECT_FALSE(m_view->GetParameterTip(word, u'(', signature));
}

TEST_F(EditObjCompletion, JoinConditionsComeFromTheForeignKeys) {
    auto dialect = std::make_unique<CKeysDialect>();
    // AddKey exists only on the derived class, while m_dialect is a pointer to the base. The
    // reference stays valid after the move, since moving a unique_ptr leaves the object where it
    // is.
    CKeysDialect& keys = *dialect;
    // Destroys the DB2 dialect together with the objects SetUp put in its cache, so the tables
    // needed here are added again below.
    m_dialect = std::move(dialect);
    AddObject(u"Orders", OBJ_TABLE, 0, u"Id|int!CustomerId|int");
    AddObject(u"Lines", OBJ_TABLE, 0, u"OrderId|int!Product|int");
    AddObject(u"Customers", OBJ_TABLE, 0, u"Id|int!Name|varchar");
    // Looked up after the last AddObject, so no insert or Publish comes between finding these
    // pointers and handing them to the keys.
    const SDbObject* orders = m_dialect->Objects.FindByName(u"Orders");
    const SDbObject* lines = m_dialect->Objects.FindByName(u"Lines");
    const SDbObject* customers = m_dialect->Objects.FindByName(u"Customers");
    // Orders is the referenced side of the first key and the referencing side of the second. The
    // JOIN case therefore needs both directions: Lines.OrderId = o.Id and Customers.Id =
    // o.CustomerId.
    keys.AddKey(lines, u"OrderId", orders, u"Id");
    keys.AddKey(orders, u"CustomerId", customers, u"Id");
    // Condition items start with a blank, so they can follow the word directly. After ON the same
    // key is expected in both orders, as l.OrderId = o.Id and as o.Id = l.OrderId.
    const struct {
        const char* name;
        const char16_t* script;
        const char16_t* word;
        std::vector<const char16_t*> holds;
    } kCases[] = {
        {"after JOIN: the table to join and its condition",
         u"SELECT * FROM Orders o JOIN ",
         u"JOIN",
         {u" Lines ON Lines.OrderId = o.Id", u" Customers ON Customers.Id = o.CustomerId", u"o"}},
        {"after ON: the conditions between the statement's tables",
         u"SELECT * FROM Orders o JOIN Lines l ON ",
         u"ON",
         {u" l.OrderId = o.Id", u" o.Id = l.OrderId"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Load(c.script);
        CRecordingSink sink;
        // The position is the start of the script in both rows, not the place of the word. The
        // tables and aliases come from the statement in the buffer.
        EXPECT_GT(m_view->FillCompletionList({0, 0}, CString(c.word), u' ', 1, sink), 0);
        for (const char16_t* item : c.holds) {
            EXPECT_TRUE(sink.Holds(item)) << std::string(item, item + std::char_traits<char16_t>::length(item));
        }
    }
}

} // namespace
