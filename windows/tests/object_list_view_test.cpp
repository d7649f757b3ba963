// The object list: its pure rules as tables, then the list in a query window
// on a real SQLite file (and on the test servers when they run): folders and
// counts, key marks, quick filters, the custom filter and its session part,
// favourites, quick find, copying names, and items that outlive the cache's
// objects.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "framework/tool_tip.h"
#include "tests/support/server_env.h"
#include "windows/favorites_store.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

// ---- Pure rules --------------------------------------------------------------------------------

TEST(ObjectListRules, IndexTypesGiveKeyFlags) {
    // Long words and short codes share flags: "p" gives 0x1 as PRIMARY KEY does, "kd" gives 0x20
    // as IDESC does, and INDEX and KEY both give 0x40. CHECK and an empty text must give 0, so
    // that their columns get no key mark.
    struct Case {
        const char16_t* type;
        int flags;
    };
    const Case cases[] = {
        {u"PRIMARY KEY", 0x1}, {u"UNIQUE", 0x2}, {u"FOREIGN KEY", 0x8}, {u"INDEX", 0x40}, {u"KEY", 0x40},
        {u"IDESC", 0x20},      {u"kd", 0x20},    {u"CHECK", 0},         {u"", 0},         {u"p", 0x1},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(IndexTypeKeyFlags(item.type), item.flags) << U8(CString(item.type));
    }
}

// Key flags and mark bits are two different sets and must not be mixed. 0x1 and 0x2 keep their
// value, but the foreign key flag 0x8 becomes mark 0x4, the index flag 0x40 becomes mark 0x8 and
// 0x20 becomes 0x100.
TEST(ObjectListRules, ColumnDataGivesMarkBits) {
    // Key flags in the low 7 bits, the second column's position above them.
    const quintptr position = quintptr(100) << 7;
    // The data is 100 * 128 + 1 = 12801 here. A result of exactly 0x1 shows that none of the
    // position bits leak into the marks.
    EXPECT_EQ(ColumnItemState(position | 0x1), 0x1);
    EXPECT_EQ(ColumnItemState(position | 0x1 | 0x8), 0x1 | 0x4) << "a column in a primary and a foreign key";
    EXPECT_EQ(ColumnItemState(position | 0x2 | 0x40), 0x2 | 0x8);
    EXPECT_EQ(ColumnItemState(position | 0x20), 0x100);
    // A parameter row carries this fixed value in place of position and flags, so it must not be
    // read as a set of key flags.
    EXPECT_EQ(ColumnItemState(kParameterItemData), 0);
}

// An object gets one mark even when several flags are set: 0x8 with 0x2 gives 16 alone, not a sum.
// The type counts too, as 0x20 marks a function with 32 but leaves a procedure without a mark.
TEST(ObjectListRules, ObjectFlagsGiveTheFirstMatchingMark) {
    struct Case {
        std::int32_t flags;
        OBJECT_TYPE type;
        int state;
    };
    const Case cases[] = {
        {0x8 | 0x2, OBJ_TABLE, 16},  {0x20, OBJ_FUNCTION, 32},   {0x20, OBJ_PROCEDURE, 0},
        {0x20 | 0x4, OBJ_TABLE, 64}, {0x800000, OBJ_VIEW, 8192}, {0x40 | 0x100, OBJ_VIEW, 512},
        {0, OBJ_TABLE, 0},
    };
    for (const Case& item : cases) {
        SDbObject object;
        object.type = item.type;
        object.flags = item.flags;
        EXPECT_EQ(ObjectItemState(object), item.state) << item.flags;
    }
}

// A name ends at the "|" before the type, at the first space, or at its closing quote, so "[order
// id]" keeps the space inside it and its brackets. The words IN, OUT and INOUT in front of a
// parameter are skipped, and so is a leading space.
TEST(ObjectListRules, ItemNamesFromTexts) {
    struct Case {
        const char16_t* text;
        const char16_t* name;
    };
    const Case cases[] = {
        {u"[order id]|int  NOT NULL   ", u"[order id]"},
        {u"\"Mixed Case\"|varchar (10)", u"\"Mixed Case\""},
        {u"`back quoted`|text", u"`back quoted`"},
        {u"amount|numeric (10,2)  ", u"amount"},
        {u"IN p_id int", u"p_id"},
        {u"OUT p_total numeric", u"p_total"},
        {u"INOUT p_count int", u"p_count"},
        {u" x int INOUT", u"x"},
        {u"orders [main]", u"orders"},
    };
    for (const Case& item : cases) {
        // Both sides are turned into UTF-8 so that a mismatch prints as readable text, and the
        // source text in the message tells which row of the table failed.
        EXPECT_EQ(U8(ItemNameFromText(CString(item.text), nullptr)), U8(CString(item.name))) << U8(CString(item.text));
    }
}

// The position is the text width plus 6 pixels: 50 gives 56, and 505 gives 511, the last width
// before the cap takes over. 511 is the largest number that fits in 9 bits, so with the 7 flag
// bits the data is at most 511 * 128 + 127 = 65535.
TEST(ObjectListRules, ColumnPositionIsCappedAt511Pixels) {
    EXPECT_EQ(ColumnTextPosition(50), 56);
    EXPECT_EQ(ColumnTextPosition(505), 511);
    EXPECT_EQ(ColumnTextPosition(5000), 511);
    // The item data of the widest position stays within 16 bits.
    EXPECT_LE((quintptr(ColumnTextPosition(100000)) << 7) | 0x7F, quintptr(65535));
}

TEST(ObjectListRules, QuickFiltersAndDayFilter) {
    // Days are whole day numbers, so a quick filter is plain subtraction. The value is the
    // earliest day that still passes: 45999 for yesterday, 45990 for ten days, 45970 for thirty.
    const int today = 46000;
    EXPECT_EQ(QuickFilterValue(ID_FILTER_CHANGED_TODAY, today), today);
    EXPECT_EQ(QuickFilterValue(ID_FILTER_CHANGED_SINCE_YESTERDAY, today), today - 1);
    EXPECT_EQ(QuickFilterValue(ID_FILTER_CHANGED_IN_10_DAYS, today), today - 10);
    EXPECT_EQ(QuickFilterValue(ID_FILTER_CHANGED_IN_30_DAYS, today), today - 30);
    EXPECT_EQ(QuickFilterValue(ID_FILTER_REMOVE, today), kFolderFilterNone);
    SDbObject object;
    object.created = today - 5;
    // Created on day 45995, the object is too old for a filter of 46000 but passes one of 45990.
    EXPECT_FALSE(PassesDayFilter(object, today));
    EXPECT_TRUE(PassesDayFilter(object, today - 10));
    object.altered = today; // the altered day wins over the created one
    EXPECT_TRUE(PassesDayFilter(object, today));
    SDbObject undated;
    // With neither a created nor an altered day, an object passes only while no day filter is set.
    // Any real day shuts it out, so undated objects vanish from a filtered folder.
    EXPECT_TRUE(PassesDayFilter(undated, kFolderFilterNone));
    EXPECT_FALSE(PassesDayFilter(undated, today - 30));
}

// Matching ignores case, "?" stands for one character, and both ";" and "," part the patterns of a
// list, with spaces after them allowed. An empty include text admits all names, and an exclude
// match wins over an include match, as the "bak_orders" row shows with include "*".
TEST(ObjectListRules, CustomFilterPatterns) {
    struct Case {
        const char16_t* include;
        const char16_t* exclude;
        const char16_t* name;
        bool admitted;
    };
    const Case cases[] = {
        {u"ORD*", u"", u"orders", true},
        {u"ORD*", u"", u"customers", false},
        {u"ord*;cust*", u"", u"customers", true},
        {u"", u"*_old", u"orders_old", false},
        {u"", u"*_old", u"orders", true},
        {u"o?ders", u"", u"orders", true},
        {u"*", u"tmp*, bak*", u"bak_orders", false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(KNameFilter(OBJ_TABLE, item.include, item.exclude).Matches(item.name), item.admitted)
            << U8(CString(item.include)) << " / " << U8(CString(item.exclude)) << " / " << U8(CString(item.name));
    }
}

// ---- On a SQLite file -----------------------------------------------------------------------------

class ObjectListSqlite : public CQueryWindowTest {
protected:
    ObjectListSqlite() : CQueryWindowTest({"tw_object_list_", /*language_text=*/true}) {
    }
    void SetUp() override {
        // A fatal failure inside a called function only leaves that function. The wrapper carries
        // it on, so that the setup stops here instead of working on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
        // The store asks this function for the path of each of its files, which puts them in the
        // test's own folder and keeps the favourites of one test away from those of others.
        m_favorites.emplace(
            [this](const char16_t* file_name) { return CString(m_folder.Path(U8(CString(file_name))).c_str()); });
        // The host keeps a plain pointer into the optional, so the store must stay in place while
        // the host is in use. It is set before Open so that the window finds the store from the
        // start.
        m_host.favorites = &*m_favorites;
        ASSERT_NO_FATAL_FAILURE(ConnectToSqliteFile());
        Open();
        // The frame exists only after Open, so the host can't be given it any earlier.
        m_host.frame = m_frame.get();
        // The tables cover the key cases: t_child.parent_id is only a foreign key, t_link.a is in
        // the primary key and a foreign key as well, t_link.b is in the primary key alone, and
        // t_child.note is in no key.
        ASSERT_TRUE(Run(u"CREATE TABLE t_parent (id INTEGER PRIMARY KEY, name TEXT);\n"
                        u"CREATE TABLE t_child (id INTEGER PRIMARY KEY, parent_id INTEGER REFERENCES t_parent(id), "
                        u"note VARCHAR(20));\n"
                        u"CREATE TABLE t_link (a INTEGER REFERENCES t_parent(id), b INTEGER, PRIMARY KEY (a, b));\n"
                        u"CREATE VIEW v_parents AS SELECT id, name FROM t_parent;\n"));
        // The script ran after the window was opened, so the list has to read the objects from the
        // file again before a test can look at them.
        ASSERT_TRUE(m_frame->GetObjectList().Refresh(/*reload=*/true, /*keep_selection=*/false));
    }
    void TearDown() override {
        // Cleared before the base class tears down, so that the host no longer points to a frame
        // while that happens.
        m_host.frame = nullptr;
        CQueryWindowTest::TearDown();
    }
    CObjectListView& List() {
        return *m_frame->GetObjectList().GetView();
    }
    CTreeServerCtrl& Folder(int key) {
        const int index = List().FindFolderIndex(key);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to
        // return a reference.
        EXPECT_GE(index, 0) << key;
        return *List().GetFolderTree(index);
    }
    std::string Caption(int key) {
        return U8(CString(List().GetFolder(List().FindFolderIndex(key))->caption.GetText()));
    }
    // Reads the top level only, in the order shown, so a test can check the sorting as well as the
    // names.
    static std::vector<std::string> TopTexts(CTreeServerCtrl& tree) {
        std::vector<std::string> texts;
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            texts.push_back(tree.topLevelItem(top)->text(0).toStdString());
        }
        return texts;
    }
    // Matches by prefix, because an item's text can go on after the name. The first match wins, so
    // the prefix must be long enough to tell the tables apart: "t_" alone would find t_child.
    // Gives null if nothing matches.
    static QTreeWidgetItem* Top(CTreeServerCtrl& tree, const char* prefix) {
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            if (tree.topLevelItem(top)->text(0).startsWith(QString::fromUtf8(prefix))) {
                return tree.topLevelItem(top);
            }
        }
        return nullptr;
    }
    // The column item whose name part is `name`.
    static QTreeWidgetItem* Column(QTreeWidgetItem* table, const char* name) {
        for (int child = 0; child < table->childCount(); ++child) {
            // Compares the whole part before the first "|", so "id" does not find "parent_id".
            if (table->child(child)->text(0).section(u'|', 0, 0) == QString::fromUtf8(name)) {
                return table->child(child);
            }
        }
        return nullptr;
    }
    void Activate(int key) {
        List().SelectFolderAt(List().FindFolderIndex(key));
        // Lets events posted by the change of folder run before the test goes on to read or
        // command the folder.
        QApplication::processEvents();
    }

    // Optional, so that the store can be made in SetUp, after the base class has set up the folder
    // its files go to.
    std::optional<KFavoritesStore> m_favorites;
};

TEST_F(ObjectListSqlite, FoldersWithCountsAndNoSystemObjectInATypeFolder) {
    EXPECT_EQ(List().GetFolder(0)->key, kFavoritesFolderKey);
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (3)");
    // The index -1 stands for the active folder, here and in the tests below.
    EXPECT_EQ(List().GetFolder(-1)->key, int(OBJ_TABLE)) << "Tables is the active folder";
    EXPECT_EQ(List().GetFolder(-1)->button_image, kFolderButtonNoFilter);
    const std::vector<std::string> tables = TopTexts(Folder(OBJ_TABLE));
    ASSERT_EQ(tables.size(), 3u);
    // rfind with position 0 is a test for a prefix. The expected order is by name, which differs
    // from the order in which the setup creates the tables (t_parent, t_child, t_link).
    EXPECT_EQ(tables[0].rfind("t_child", 0), 0u) << tables[0];
    EXPECT_EQ(tables[1].rfind("t_link", 0), 0u) << tables[1];
    EXPECT_EQ(tables[2].rfind("t_parent", 0), 0u) << tables[2];

    // A system table in the cache shows only in "System Objects".
    CSQLScriptor* dialect = m_handler.GetDialect();
    SDbObject system;
    system.Set(u"", u"", u"sqlite_sequence_x", nullptr, OBJ_TABLE | OBJ_SYSTEM, 0);
    dialect->Objects.Insert(system);
    dialect->Objects.Publish(); // as the worker does as a request ends: the list reads the published copy
    // No reload, because the object is only in the cache. Reading the file again would not find it
    // there.
    m_frame->GetObjectList().Refresh(/*reload=*/false, /*keep_selection=*/false);
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (3)");
    EXPECT_EQ(Top(Folder(OBJ_TABLE), "sqlite_sequence_x"), nullptr);
    CTreeServerCtrl& system_tree = Folder(kSystemFolderKey);
    // This folder groups its objects by type, so the table is one level deeper than in a type
    // folder and has to be looked for among the group's children.
    QTreeWidgetItem* group = Top(system_tree, "Tables");
    ASSERT_NE(group, nullptr);
    bool listed = false;
    for (int child = 0; child < group->childCount(); ++child) {
        listed = listed || group->child(child)->text(0).startsWith(QStringLiteral("sqlite_sequence_x"));
    }
    EXPECT_TRUE(listed);

    // Without "ShowSystemObjects" a new window has no such folder.
    WriteSetting(kGeneralShowSystemObjects, 0);
    CChildFrame other(m_handler, &m_host, /*restoring=*/false);
    ASSERT_TRUE(other.Create());
    EXPECT_LT(other.GetObjectList().GetView()->FindFolderIndex(kSystemFolderKey), 0);
    // Shows that the other folders were made as usual, so the missing one is due to the setting
    // and not to an empty list.
    EXPECT_GE(other.GetObjectList().GetView()->FindFolderIndex(OBJ_TABLE), 0);
}

TEST_F(ObjectListSqlite, ColumnsShowKeyMarksAndTypes) {
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    QTreeWidgetItem* link = Top(tables, "t_link");
    QTreeWidgetItem* child = Top(tables, "t_child");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(child, nullptr);
    // Columns are listed as a table is expanded, so both tables are opened and the events run
    // before the children are counted.
    link->setExpanded(true);
    child->setExpanded(true);
    QApplication::processEvents();
    ASSERT_EQ(link->childCount(), 2);
    ASSERT_EQ(child->childCount(), 3);
    // A column in the primary key and a foreign key carries both marks (an
    // index the server made for a key adds its own mark).
    const auto keys = [&](QTreeWidgetItem* column) { return List().GetItemState(tables, column) & (0x1 | 0x4); };
    // Column a is half of the key (a, b) and also references t_parent, so it has both marks, 0x5.
    // Column b is in the same key but references nothing.
    EXPECT_EQ(keys(Column(link, "a")), 0x1 | 0x4);
    EXPECT_EQ(keys(Column(link, "b")), 0x1);
    EXPECT_EQ(keys(Column(child, "id")), 0x1);
    EXPECT_EQ(keys(Column(child, "parent_id")), 0x4);
    // Compared without the mask, since this column is in no key and no index and must carry no
    // mark of any kind.
    EXPECT_EQ(List().GetItemState(tables, Column(child, "note")), 0);
    EXPECT_TRUE(Column(child, "note")->text(0).contains(QStringLiteral("VARCHAR"), Qt::CaseInsensitive))
        << Column(child, "note")->text(0).toStdString();
    EXPECT_EQ(U8(List().GetItemName(Column(child, "parent_id"))), "parent_id");
    // The list is built once.
    child->setExpanded(false);
    child->setExpanded(true);
    // A second fill on top of the first would give six children instead of three.
    EXPECT_EQ(child->childCount(), 3);
    // Painting the owner-drawn columns.
    tables.resize(300, 300);
    // Grabbing renders the tree into a pixmap, which runs the drawing code even though no window
    // needs to be on the screen.
    EXPECT_FALSE(tables.grab().isNull());
}

TEST_F(ObjectListSqlite, ChangedTodayWithTheClockInjected) {
    CSQLScriptor* dialect = m_handler.GetDialect();
    const int today = 46100;
    // A fixed clock keeps the test independent of the day it runs on. The half day makes it noon,
    // so Today() also has to drop the time of day: 46100.5 must give 46100.
    List().SetClock([today] {
        SDateTime now;
        now.FromOleDate(today + 0.5);
        return now;
    });
    ASSERT_EQ(List().Today(), today);
    // A day of 0 means not set. t_new passes by its created day, t_touched only by its altered day
    // (it was created on day 46060), and t_old, from day 46097, is too old for today but recent
    // enough for the ten-day filter.
    for (auto [name, created, altered] : {std::tuple{u"t_new", today, 0}, std::tuple{u"t_old", today - 3, 0},
                                          std::tuple{u"t_touched", today - 40, today}}) {
        SDbObject object;
        object.Set(u"", u"", name, nullptr, OBJ_TABLE, 0);
        object.created = created;
        object.altered = altered;
        dialect->Objects.Insert(object);
    }
    dialect->Objects.Publish();
    m_frame->GetObjectList().Refresh(/*reload=*/false, /*keep_selection=*/false);
    // Three tables from the setup and the three just put in the cache.
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (6)");
    // The filter commands work on the active folder, so Tables has to be chosen first.
    Activate(OBJ_TABLE);
    ASSERT_TRUE(m_frame->OnCommand(ID_FILTER_CHANGED_TODAY));
    // t_new and t_touched are left. t_old is three days old, and the three tables from the setup
    // have no day that passes.
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (2)");
    EXPECT_NE(Top(Folder(OBJ_TABLE), "t_new"), nullptr);
    EXPECT_NE(Top(Folder(OBJ_TABLE), "t_touched"), nullptr);
    EXPECT_EQ(List().GetFolder(-1)->button_image, kFolderButtonFilter);
    SCommandState state;
    // Filters exclude one another, so only the command of the filter in force shows a check mark,
    // while the ten-day command stays unchecked.
    ASSERT_TRUE(m_frame->OnUpdateCommand(ID_FILTER_CHANGED_TODAY, state));
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.checked);
    ASSERT_TRUE(m_frame->OnUpdateCommand(ID_FILTER_CHANGED_IN_10_DAYS, state));
    EXPECT_FALSE(state.checked);
    ASSERT_TRUE(m_frame->OnCommand(ID_FILTER_CHANGED_IN_10_DAYS));
    // The limit is now day 46090, which lets t_old in with its day 46097.
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (3)");
    ASSERT_TRUE(m_frame->OnCommand(ID_FILTER_REMOVE));
    // Without a filter the undated tables come back too, which makes six again.
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (6)");
    EXPECT_EQ(List().GetFolder(-1)->button_image, kFolderButtonNoFilter);

    // The hover tip: the name, then a row per date that is set.
    CString tip;
    ASSERT_TRUE(List().GetItemTipText(Folder(OBJ_TABLE), Top(Folder(OBJ_TABLE), "t_touched"), tip));
    // The tip is one text. Parsing it into title and rows lets the test check the parts without
    // knowing how they are joined.
    const STipContent content = ParseTipText(tip);
    EXPECT_NE(U8(content.title).find("t_touched"), std::string::npos);
    ASSERT_EQ(content.rows.size(), 2u);
    EXPECT_EQ(U8(content.rows[0][0]), "Created");
    EXPECT_EQ(U8(content.rows[1][0]), "Altered");
    SDateTime altered;
    altered.FromOleDate(today);
    // The expected text is year-month-day with a zero before a single digit, such as "03" for
    // March, and no time of day.
    EXPECT_EQ(U8(content.rows[1][1]), std::to_string(altered.Year()) + "-" + (altered.Month() < 10 ? "0" : "") +
                                          std::to_string(altered.Month()) + "-" + (altered.Day() < 10 ? "0" : "") +
                                          std::to_string(altered.Day()));
    EXPECT_FALSE(List().GetItemTipText(Folder(OBJ_TABLE), nullptr, tip));
}

TEST_F(ObjectListSqlite, CustomFilterListsMatchesAndOnlyATextGoesToTheSession) {
    Activate(OBJ_TABLE);
    // The filter command opens a modal dialog and does not return until that closes. The answer is
    // therefore queued before the command is sent, and the zero timer fires inside the dialog's
    // own event loop.
    const auto answer = [](const char* include, const char* exclude) {
        QTimer::singleShot(0, [include, exclude] {
            auto* dialog = dynamic_cast<CCustomFilterDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The fields carry their control id, written as a decimal number, as their Qt object
            // name, which is how they are found here.
            dialog->findChild<QLineEdit*>(QString::number(CCustomFilterDlg::kIncludeId))->setText(include);
            dialog->findChild<QLineEdit*>(QString::number(CCustomFilterDlg::kExcludeId))->setText(exclude);
            dialog->accept();
        });
    };
    // "t_*" admits all three tables and "*link" takes t_link out again, so two are left.
    answer("t_*", "*link");
    ASSERT_TRUE(m_frame->OnCommand(ID_FILTER_CUSTOM));
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (2)");
    EXPECT_EQ(Top(Folder(OBJ_TABLE), "t_link"), nullptr);
    EXPECT_EQ(List().GetFolder(-1)->button_image, kFolderButtonFilter);
    // Setting a custom filter marks the server's entry in the favourites store as modified as
    // well.
    EXPECT_TRUE(m_favorites->GetFavorites(m_handler.GetServer(), false)->modified);
    {
        SXMLParser session;
        SXMLNodeRef root = session.GetRoot(u"DOCUMENT");
        ASSERT_TRUE(List().SaveSessionState(root));
        SXMLNodeRef type = root.FindChild(kSessionCustomFilters).FindChild(kSessionCustomFilterType);
        ASSERT_FALSE(type.IsNull());
        // The entry names its folder by the number of the object type, which is how a later load
        // knows where the filter belongs.
        EXPECT_EQ(type.GetNode().payload.ValueAsInt(), int(OBJ_TABLE));

        // A new window of the same connection reads the filter back from the session.
        CChildFrame other(m_handler, &m_host, /*restoring=*/true);
        // The folders must exist before the session is loaded, because the load sets the filter on
        // them.
        ASSERT_TRUE(other.Create());
        other.GetObjectList().GetView()->LoadSessionState(root);
        const SOutBarFolder* folder =
            other.GetObjectList().GetView()->GetFolder(other.GetObjectList().GetView()->FindFolderIndex(OBJ_TABLE));
        EXPECT_EQ(folder->value, kFolderFilterCustom);
        EXPECT_EQ(folder->button_image, kFolderButtonFilter);
        // The count is already the filtered one, with no refresh asked for, so loading the session
        // also applies the filter.
        EXPECT_EQ(U8(CString(folder->caption.GetText())), "Tables  (2)");
    }
    // Both texts empty: no filter, and nothing for the session.
    answer("", "");
    ASSERT_TRUE(m_frame->OnCommand(ID_FILTER_CUSTOM));
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (3)");
    EXPECT_EQ(List().GetFolder(-1)->button_image, kFolderButtonNoFilter);
    SXMLParser session;
    SXMLNodeRef root = session.GetRoot(u"DOCUMENT");
    ASSERT_TRUE(List().SaveSessionState(root));
    // What counts is that no filter entry lies below the node, whether or not the node itself was
    // written.
    EXPECT_TRUE(root.FindChild(kSessionCustomFilters).FirstChild().IsNull());
}

TEST_F(ObjectListSqlite, RefreshKeepsTheSelectionAndTheScrollPosition) {
    std::u16string script;
    // The numbers run from 1000 to 1119, all with four digits, so the order by name is the order
    // by number. So many rows are made to give the tree something to scroll.
    for (int table = 0; table < 120; ++table) {
        script += u"CREATE TABLE many_" + Utf8ToUtf16(std::to_string(1000 + table)) + u" (id INTEGER);\n";
    }
    ASSERT_TRUE(Run(script));
    m_frame->GetObjectList().Refresh(/*reload=*/true, /*keep_selection=*/false);
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    ASSERT_EQ(tables.topLevelItemCount(), 123);
    QTreeWidgetItem* chosen = Top(tables, "many_1080");
    // Chosen before the scroll bar is moved, since making an item current can scroll the tree to
    // it and would undo a position set earlier.
    tables.setCurrentItem(chosen);
    tables.verticalScrollBar()->setValue(60);
    // Read back and not taken as 60, because the bar limits a value to its range. The check below
    // makes sure the tree did scroll, as a position of 0 would be kept by any refill.
    const int scroll = tables.verticalScrollBar()->value();
    ASSERT_GT(scroll, 0);
    ASSERT_TRUE(m_frame->OnCommand(ID_REFRESH_OBJECT_LIST));
    ASSERT_NE(tables.currentItem(), nullptr);
    EXPECT_TRUE(tables.currentItem()->text(0).startsWith(QStringLiteral("many_1080")));
    // The old pointer is only compared here, not read, since the refill replaces the items. The
    // selection must have been found again by name.
    EXPECT_NE(tables.currentItem(), chosen) << "the folder was filled anew";
    EXPECT_EQ(tables.verticalScrollBar()->value(), scroll);
}

TEST_F(ObjectListSqlite, CopyingTwoTablesJoinsTheirNames) {
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    // The clicks below use the rectangles of the items, so the tree needs a size and a finished
    // layout first.
    tables.resize(300, 300);
    tables.show();
    QApplication::processEvents();
    QTreeWidgetItem* child = Top(tables, "t_child");
    QTreeWidgetItem* parent = Top(tables, "t_parent");
    QTest::mouseClick(tables.viewport(), Qt::LeftButton, Qt::NoModifier, tables.visualItemRect(child).center());
    // Holding Ctrl adds to the selection; a plain click would replace the first table with this
    // one.
    QTest::mouseClick(tables.viewport(), Qt::LeftButton, Qt::ControlModifier, tables.visualItemRect(parent).center());
    ASSERT_EQ(List().GetSelectedCount(), 2);
    // The names are taken from the list itself, so the test holds however the dialect writes a
    // name with its owner.
    const std::string child_name = U8(List().GetItemName(child));
    const std::string parent_name = U8(List().GetItemName(parent));
    EXPECT_NE(child_name.find("t_child"), std::string::npos);
    // Emptied first, so that text left over from before can't pass for the result.
    QApplication::clipboard()->clear();
    QTest::keyClick(&tables, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), child_name + ", " + parent_name);
    // Ctrl+C also leaves the objects themselves, with the connection they come from, for a paste
    // that needs more than text.
    EXPECT_EQ(GetObjectTransfer().objects.size(), 2u);
    EXPECT_EQ(GetObjectTransfer().handler, &m_handler);
}

TEST_F(ObjectListSqlite, QuickFindAsTheUserTypes) {
    Activate(OBJ_TABLE);
    ASSERT_TRUE(m_frame->OnCommand(ID_FIND_OBJECT));
    CQuickFindDlg* find = List().GetQuickFind();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    // Each key searches at once: "t_" stops at t_child, the first table in order, and the "p" that
    // follows narrows it to t_parent.
    QTest::keyClicks(find->GetEdit(), QStringLiteral("t_"));
    ASSERT_NE(tables.currentItem(), nullptr);
    EXPECT_TRUE(tables.currentItem()->text(0).startsWith(QStringLiteral("t_child")));
    QTest::keyClicks(find->GetEdit(), QStringLiteral("p"));
    EXPECT_TRUE(tables.currentItem()->text(0).startsWith(QStringLiteral("t_parent")));
    // Enter looks further; nothing else holds "t_p", so the hit stays.
    QTest::keyClick(find->GetEdit(), Qt::Key_Backspace);
    // Backspace leaves "t_" in the box, which all three tables match, and Enter then ends on
    // t_link, the one after t_child in order.
    QTest::keyClick(find->GetEdit(), Qt::Key_Return);
    EXPECT_TRUE(tables.currentItem()->text(0).startsWith(QStringLiteral("t_link")));
    QTest::keyClick(find->GetEdit(), Qt::Key_Escape);
    // Escape hides the dialog without destroying it, so the pointer is still good here.
    EXPECT_FALSE(find->isVisible());
}

TEST_F(ObjectListSqlite, FavouritesFollowTheStoreAndTheToggle) {
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    QTreeWidgetItem* parent = Top(tables, "t_parent");
    Activate(OBJ_TABLE);
    // The command acts on the focused object, so the tree needs the focus as well as a current
    // item.
    tables.setFocus();
    tables.setCurrentItem(parent);
    ASSERT_NE(List().GetFocusedObject(), nullptr);
    SCommandState state;
    ASSERT_TRUE(m_frame->OnUpdateCommand(ID_ADD_TO_FAVORITES, state));
    EXPECT_TRUE(state.enabled);
    ASSERT_TRUE(m_frame->OnCommand(ID_ADD_TO_FAVORITES));
    CTreeServerCtrl& favorites = Folder(kFavoritesFolderKey);
    QTreeWidgetItem* group = Top(favorites, "Tables");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 1);
    // In this folder the name is followed by a bracketed part, so the prefix includes the space
    // and the opening bracket.
    EXPECT_TRUE(group->child(0)->text(0).startsWith(QStringLiteral("t_parent [")));
    EXPECT_EQ(m_favorites->GetFavorites(m_handler.GetServer(), false)->objects.GetCount(), 1u);

    // A refresh fills the folder from the store.
    m_frame->GetObjectList().Refresh(/*reload=*/false, /*keep_selection=*/false);
    // Looked up again, because the refresh fills the folder anew and the earlier pointer may
    // belong to an item that is gone.
    group = Top(favorites, "Tables");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 1);

    // The toggle in the Favorites folder removes it; the group stays.
    Activate(kFavoritesFolderKey);
    favorites.setFocus();
    favorites.setCurrentItem(group->child(0));
    // The same command adds from a type folder and removes from this one, in the tree and in the
    // store alike.
    ASSERT_TRUE(m_frame->OnCommand(ID_ADD_TO_FAVORITES));
    EXPECT_EQ(group->childCount(), 0);
    EXPECT_EQ(m_favorites->GetFavorites(m_handler.GetServer(), false)->objects.GetCount(), 0u);
}

TEST_F(ObjectListSqlite, ItemsOutliveTheCachesObjects) {
    CTreeServerCtrl& tables = Folder(OBJ_TABLE);
    tables.resize(300, 300);
    tables.show();
    Activate(OBJ_TABLE);
    // A DROP from a script, then the cache read again, as a reload during a
    // synchronous request does while the tree still shows the old items.
    ASSERT_TRUE(Run(u"DROP TABLE t_link;\n"));
    // Loading again and then clearing leaves the cache without the objects the tree was filled
    // from. Painting, the tip and the name must therefore work from what the items themselves
    // hold.
    ASSERT_TRUE(m_handler.LoadObjects(m_handler.GetCurrentDatabase(), nullptr));
    m_handler.GetDialect()->Objects.Clear();
    QTreeWidgetItem* link = Top(tables, "t_link");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(tables.grab().isNull());
    CString tip;
    EXPECT_TRUE(List().GetItemTipText(tables, link, tip));
    EXPECT_TRUE(tip.Find(u"t_link") >= 0) << U8(tip);
    EXPECT_NE(U8(List().GetItemName(link)).find("t_link"), std::string::npos);
    link->setExpanded(true); // the table is gone: nothing is listed
    QApplication::processEvents();
    EXPECT_EQ(link->childCount(), 0);
    // Only now does the tree catch up with the file: t_link goes and two tables are left.
    m_frame->GetObjectList().Refresh(/*reload=*/true, /*keep_selection=*/true);
    EXPECT_EQ(Caption(OBJ_TABLE), "Tables  (2)");
    EXPECT_FALSE(tables.grab().isNull());
}

// ---- On the test servers --------------------------------------------------------------------------

class ObjectListServer : public CQueryWindowTest {
protected:
    explicit ObjectListServer(const char* prefix) : CQueryWindowTest({prefix, /*language_text=*/true}) {
    }
    CObjectListView& List() {
        return *m_frame->GetObjectList().GetView();
    }
    CTreeServerCtrl& Folder(int key) {
        return *List().GetFolderTree(List().FindFolderIndex(key));
    }
    // The item of the name, qualified by its owner as the server's dialect
    // writes it.
    static QTreeWidgetItem* Top(CTreeServerCtrl& tree, const QString& name) {
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            // Takes the text up to the first space and then the part after the last dot, so
            // "public.ol_child" gives "ol_child". The whole name must match, unlike the prefix
            // search on the SQLite file.
            if (tree.topLevelItem(top)->text(0).section(u' ', 0, 0).section(u'.', -1) == name) {
                return tree.topLevelItem(top);
            }
        }
        return nullptr;
    }
    // Expects an open window and a child table whose parent_id is in both its primary key and a
    // foreign key, plus a function with an integer parameter. A failed ASSERT leaves only this
    // method, so callers should make it their last step.
    void ExpectKeyMarksAndParameters(const QString& child_table, const QString& function) {
        ASSERT_TRUE(m_frame->GetObjectList().Refresh(/*reload=*/true, /*keep_selection=*/false));
        const std::string caption = U8(CString(List().GetFolder(List().FindFolderIndex(OBJ_TABLE))->caption.GetText()));
        // Only the start of the caption is checked, because the server's database may hold other
        // tables too and the count is not known.
        EXPECT_EQ(caption.rfind("Tables  (", 0), 0u) << caption;
        CTreeServerCtrl& tables = Folder(OBJ_TABLE);
        QTreeWidgetItem* table = Top(tables, child_table);
        // The message gives the number of tables and the first text, if there is one, which shows
        // whether the list was empty or the name was written differently.
        ASSERT_NE(table, nullptr) << child_table.toStdString() << " among " << tables.topLevelItemCount() << ": "
                                  << (tables.topLevelItemCount() > 0 ? tables.topLevelItem(0)->text(0).toStdString()
                                                                     : std::string());
        table->setExpanded(true);
        QApplication::processEvents();
        QTreeWidgetItem* both = nullptr;
        for (int child = 0; child < table->childCount(); ++child) {
            // The "|" ends the name, so a longer column name that starts the same way is not
            // taken.
            if (table->child(child)->text(0).startsWith(QStringLiteral("parent_id|"))) {
                both = table->child(child);
            }
        }
        ASSERT_NE(both, nullptr);
        EXPECT_EQ(List().GetItemState(tables, both) & (0x1 | 0x4), 0x1 | 0x4) << "primary and foreign key marks";
        CTreeServerCtrl& functions = Folder(OBJ_FUNCTION);
        QTreeWidgetItem* routine = Top(functions, function);
        ASSERT_NE(routine, nullptr) << function.toStdString();
        routine->setExpanded(true);
        QApplication::processEvents();
        ASSERT_GE(routine->childCount(), 1);
        bool typed = false;
        for (int child = 0; child < routine->childCount(); ++child) {
            // "int" is also found in "integer", so the check holds for either spelling of the
            // type.
            typed = typed || routine->child(child)->text(0).contains(QStringLiteral("int"), Qt::CaseInsensitive);
        }
        EXPECT_TRUE(typed) << routine->child(0)->text(0).toStdString();
    }
    SServerEnv m_env;
};

class ObjectListPg : public ObjectListServer {
protected:
    ObjectListPg() : ObjectListServer("tw_object_list_pg_") {
    }
};

TEST_F(ObjectListPg, KeyMarksAndFunctionParameters) {
    TW_PG_SERVER_OR_SKIP(m_env);
    ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_POSTGRESQL, m_env)) << U8(m_handler.GetResultText());
    Open();
    // Tables from an earlier run may still be on the server, so they are dropped first, the child
    // before the parent its foreign key needs. The function is dropped with its argument type,
    // since PostgreSQL tells functions of one name apart by their arguments.
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS ol_child;\nDROP TABLE IF EXISTS ol_parent;\n"
                    u"DROP FUNCTION IF EXISTS ol_twice(integer);\n"
                    u"CREATE TABLE ol_parent (id int PRIMARY KEY);\n"
                    u"CREATE TABLE ol_child (parent_id int REFERENCES ol_parent(id), n int, "
                    u"PRIMARY KEY (parent_id, n));\n"
                    u"CREATE FUNCTION ol_twice(x integer) RETURNS integer AS 'SELECT x * 2' LANGUAGE sql;\n"));
    ExpectKeyMarksAndParameters(QStringLiteral("ol_child"), QStringLiteral("ol_twice"));
}

class ObjectListMariaDb : public ObjectListServer {
protected:
    ObjectListMariaDb() : ObjectListServer("tw_object_list_mariadb_") {
    }
};

TEST_F(ObjectListMariaDb, KeyMarksAndFunctionParameters) {
    TW_MARIADB_SERVER_OR_SKIP(m_env);
    // MariaDB is reached through the MySQL type, as the two share a protocol and most of their
    // SQL.
    ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_MYSQL, m_env)) << U8(m_handler.GetResultText());
    Open();
    // The foreign key is a clause of the table, as servers of this family may accept REFERENCES on
    // a column and ignore it, which would lose the mark. DETERMINISTIC lets the function be
    // created on a server that has binary logging on.
    ASSERT_TRUE(Run(u"DROP TABLE IF EXISTS ol_child;\nDROP TABLE IF EXISTS ol_parent;\n"
                    u"DROP FUNCTION IF EXISTS ol_twice;\n"
                    u"CREATE TABLE ol_parent (id int PRIMARY KEY);\n"
                    u"CREATE TABLE ol_child (parent_id int, n int, PRIMARY KEY (parent_id, n), "
                    u"FOREIGN KEY (parent_id) REFERENCES ol_parent(id));\n"
                    u"CREATE FUNCTION ol_twice(x int) RETURNS int DETERMINISTIC RETURN x * 2;\n"));
    ExpectKeyMarksAndParameters(QStringLiteral("ol_child"), QStringLiteral("ol_twice"));
}

} // namespace
