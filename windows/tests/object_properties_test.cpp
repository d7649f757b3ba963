// The Object Properties dialog: the pages of each object type and the rows
// each page makes of its catalog rows (on data sets of their own), then the
// dialog opened from the query window's Properties command on the
// throw-away PostgreSQL and MariaDB servers: columns, constraints, the
// permission pivot, a function's source, the dependency reports of a table
// and of the view over it, a busy connection and the place the dialog
// reopens at.

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialects/catalog_layouts.h"
#include "dialects/catalog_operations.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/text_buffer.h"
#include "foundation/lang_text.h"
#include "grid/format/cell_style_registry.h"
#include "grid/grid_wnd.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/object_properties_dlg.h"
#include "windows/object_property_pages.h"
#include "windows/query_object_commands.h"
#include "windows/tests/query_window_fixture.h"
#include "windows/tests/server_connect.h"

namespace {

// Reads the untranslated captions in the order PropertyPagesFor gives them, so comparing the
// result with a list checks both which pages there are and their order.
std::vector<std::string> Titles(OBJECT_TYPE type) {
    std::vector<std::string> titles;
    for (const SPropertyPageSpec& spec : PropertyPagesFor(type)) {
        titles.push_back(U8(CString(spec.caption)));
    }
    return titles;
}

// The case with OBJ_TABLE | OBJ_SYSTEM expects the same four pages as a plain table: the extra bit
// must not keep PropertyPagesFor from recognising the type.
TEST(ObjectPropertyPages, EachObjectTypeHasItsPagesInOrder) {
    const struct {
        const char* name;
        OBJECT_TYPE type;
        std::vector<std::string> pages;
    } cases[] = {
        {"table", OBJ_TABLE, {"Columns", "Constraints", "Permissions", "Dependencies"}},
        {"system table", OBJ_TABLE | OBJ_SYSTEM, {"Columns", "Constraints", "Permissions", "Dependencies"}},
        {"view has no constraints", OBJ_VIEW, {"Columns", "Permissions", "Dependencies"}},
        {"function", OBJ_FUNCTION, {"DDL", "Permissions", "Dependencies"}},
        {"trigger", OBJ_TRIGGER, {"DDL", "Dependencies"}},
        {"package: header and body only", OBJ_PACKAGE, {"Header", "Body"}},
        {"sequence", OBJ_SEQUENCE, {"DDL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Titles(c.type), c.pages);
    }
    // The package's body page shows the body, a type of its own.
    EXPECT_EQ(PropertyPagesFor(OBJ_PACKAGE)[1].shown_type, OBJ_PACKAGE_BODY);
    EXPECT_FALSE(PropertyPagesFor(OBJ_FUNCTION)[0].translated) << "DDL is not a language key";
}

// The set must already have the permission layout, as the PERM_ constants are used as its column
// numbers. An empty `columns` stands for a permission on the whole object, and a list such as
// "amount, code" for one on those columns.
void AddPermission(SDBDataSet& set, const char16_t* kind, const char16_t* action, const char16_t* grantee,
                   const char16_t* columns) {
    const int row = set.AddRow();
    set.SetText(row, PERM_KIND, kind);
    set.SetText(row, PERM_ACTION, action);
    set.SetText(row, PERM_GRANTEE, grantee);
    set.SetText(row, PERM_COLUMNS, columns);
}

// Four catalog rows become two page rows. "reader" and "READER" count as one grantee and keep the
// spelling met first; the "references" row neither adds a column nor leaves a mark. The lower-case
// "update" with its column list ends as "DENY (amount, code)" in the third cell, and EXECUTE lands
// in the last one.
TEST(ObjectPropertyPages, PermissionsPivotOneRowPerGrantee) {
    LoadBuiltInLanguageText(); // menu captions share some keys with the titles
    SDBDataSet set;
    AddPermissionLayout(set);
    AddPermission(set, u"GRANT", u"SELECT", u"reader", u"");
    AddPermission(set, u"GRANT", u"references", u"reader", u""); // not a column of the page
    AddPermission(set, u"DENY", u"update", u"READER", u"amount, code");
    AddPermission(set, u"GRANT", u"EXECUTE", u"runner", u"");
    const SPropertyRows rows = TablePermissionRows(set);
    ASSERT_EQ(rows.titles.size(), 6u);
    // A caption shared with a menu can carry the menu's own marks, '&' for the access key and '|'.
    // Neither may reach a column title.
    for (const CString& title : rows.titles) {
        EXPECT_EQ(title.Find(u'&'), -1) << U8(title);
        EXPECT_EQ(title.Find(u'|'), -1) << U8(title);
    }
    // Fatal on purpose: the checks below index rows 0 and 1 and would read past the end of a
    // shorter result.
    ASSERT_EQ(rows.rows.size(), 2u);
    const std::vector<std::string> reader = {"reader", "GRANT", "DENY (amount, code)", "", "", ""};
    const std::vector<std::string> runner = {"runner", "", "", "", "", "GRANT"};
    auto texts = [](const std::vector<CString>& cells) {
        std::vector<std::string> out;
        for (const CString& cell : cells) {
            out.push_back(U8(cell));
        }
        return out;
    };
    EXPECT_EQ(texts(rows.rows[0]), reader);
    EXPECT_EQ(texts(rows.rows[1]), runner);
}

// Both columns are derived from one flag value. With flags 0 the column is nullable, "Yes", and
// its identity cell stays empty instead of saying "No"; with both flags set the cells read "No"
// and "Yes".
TEST(ObjectPropertyPages, ColumnFlagsReadAsNullableAndIdentity) {
    SDBDataSet set;
    AddColumnDescriptionLayout(set);
    const struct {
        const char16_t* name;
        int flags;
        const char* nullable;
        const char* identity;
    } columns[] = {
        {u"id", COLUMN_FLAG_NOT_NULL | COLUMN_FLAG_IDENTITY, "No", "Yes"},
        {u"note", 0, "Yes", ""},
    };
    for (const auto& column : columns) {
        const int row = set.AddRow();
        set.SetText(row, COLDESC_NAME, column.name);
        set.SetText(row, COLDESC_DDL_TYPE, u"int");
        set.SetInt(row, COLDESC_FLAGS, column.flags);
    }
    const SPropertyRows rows = TableColumnRows(set);
    ASSERT_EQ(rows.rows.size(), 2u);
    // Rows are matched to `columns` by position, so this also relies on TableColumnRows keeping
    // the order of the data set. The size check above keeps columns[row] inside the array.
    for (std::size_t row = 0; row < rows.rows.size(); ++row) {
        SCOPED_TRACE(U8(CString(columns[row].name)));
        EXPECT_EQ(U8(rows.rows[row][1]), "int");
        EXPECT_EQ(U8(rows.rows[row][2]), columns[row].nullable);
        EXPECT_EQ(U8(rows.rows[row][3]), columns[row].identity);
    }
}

// One data row gives two report rows: the caption at 0 and the data at 1. The column names "Name"
// and "Type" get no row of their own, which is why the data starts right under the caption.
TEST(ObjectPropertyPages, DependencyReportHasACaptionRowOverAllColumns) {
    LoadBuiltInCellStyles();
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"Name");
    set.AddColumn(DSV_TEXT, u"Type");
    // The first AddRow of a new set returns row 0, so the next line can name that row directly.
    set.SetText(set.AddRow(), 0, u"orders_v");
    set.SetText(0, 1, u"VIEW");
    KReportGrid report;
    BuildDependencyReport(set, report);
    ASSERT_EQ(report.GetRowCount(), 2);
    ASSERT_EQ(report.GetColumnCount(), 2);
    SCellFormat format;
    EXPECT_EQ(U8(CString(report.GetCellText(0, 0, format))), U8(CString(LangText(u"Object Dependencies"))));
    SCellRect range;
    // Asks about the second column, not the one that holds the caption text: a range found from
    // there shows that the caption reaches over both columns.
    ASSERT_TRUE(report.GetMergedRange(0, 1, range));
    EXPECT_EQ(U8(CString(report.GetCellText(1, 0, format))), "orders_v");
    EXPECT_EQ(U8(CString(report.GetCellText(1, 1, format))), "VIEW");
}

// ---- Through the query window on the servers ------------------------------------------------------

class ObjectPropertiesBase : public CQueryWindowTest {
protected:
    explicit ObjectPropertiesBase(const char* prefix)
        : CQueryWindowTest({.folder_prefix = prefix, .language_text = true}) {
    }
    // The saved rectangle belongs to the dialog class and outlives a test. Unless it is dropped
    // here, a dialog would open where an earlier test in the same process closed one, and the size
    // checks would depend on the order of the tests.
    void SetUp() override {
        CDlg_ObjectProperties::ForgetSavedRectForTesting();
        LoadBuiltInCellStyles();
        // A fatal failure inside a called function returns from that function alone; the wrapper
        // makes this SetUp stop as well.
        ASSERT_NO_FATAL_FAILURE(CQueryWindowTest::SetUp());
    }
    // The object transfer is shared by the whole process and can point at this fixture's
    // m_handler, so it is emptied before the base class takes the window down.
    void TearDown() override {
        GetObjectTransfer().Reset();
        CQueryWindowTest::TearDown();
    }

    // The Properties command with the caret inside `name` in a new script tab.
    CDlg_ObjectProperties* OpenProperties(const std::u16string& name) {
        // The statement is there to give the caret a name to stand on and is not run, which is why
        // the same text serves for a function too.
        CEditObjView& view = Script(u"SELECT * FROM " + name);
        // "SELECT * FROM " is 14 characters long, and half the name's length is added to land
        // inside it. For "prop_items" that is 14 + 5 = 19, between "prop_" and "items".
        const int column = 14 + static_cast<int>(name.size()) / 2;
        view.SetSelectionRange(STextPos{column, 0}, STextPos{column, 0}, /*caret_at_start=*/false);
        SCommandState state;
        const std::optional<SDbObject> object = m_frame->GetObjectCommands().ObjectAtCaret();
        // These checks are non-fatal because the fatal gtest macros need a function that returns
        // void. The message gives the database and the number of known objects, which tells an
        // unloaded object list from a wrong caret position.
        EXPECT_TRUE(object.has_value()) << "no object at the caret: " << U8(CString(name.c_str())) << " in "
                                        << U8(m_handler.GetCurrentDatabase()) << ", "
                                        << m_handler.GetDialect()->Objects.GetCount() << " objects";
        EXPECT_TRUE(m_frame->OnUpdateCommand(ID_OBJECT_PROPERTIES, state));
        EXPECT_TRUE(state.enabled);
        EXPECT_TRUE(m_frame->OnCommand(ID_OBJECT_PROPERTIES));
        QApplication::processEvents();
        auto dialogs = m_frame->findChildren<CDlg_ObjectProperties*>();
        // Takes the last dialog among the frame's children, so an earlier one should be gone by
        // now; Close sees to that. The result is null when the command opened nothing, and callers
        // have to check it before use.
        return dialogs.isEmpty() ? nullptr : dialogs.back();
    }
    static std::vector<std::string> PageTitles(const CDlg_ObjectProperties& dialog) {
        std::vector<std::string> titles;
        for (int index = 0; index < dialog.GetPageCount(); ++index) {
            titles.push_back(U8(dialog.GetPageTitle(index)));
        }
        return titles;
    }
    // The rows of a list page as texts.
    static std::vector<std::vector<std::string>> ListRows(CDlg_ObjectProperties& dialog, const char16_t* title) {
        std::vector<std::vector<std::string>> rows;
        auto* page = dynamic_cast<CPropertyListPage*>(dialog.GetPage(dialog.FindPage(title)));
        if (page == nullptr) {
            // Reports the failure and hands back no rows. A caller that goes on to index the
            // result must first assert its size, as the column checks do.
            ADD_FAILURE() << "no list page " << U8(CString(title));
            return rows;
        }
        // Checked before the rows are read, so that a failed catalog query shows up with its own
        // text and not merely as missing rows.
        EXPECT_TRUE(page->GetFailureText().IsEmpty()) << U8(page->GetFailureText());
        QTreeWidget* list = page->GetList();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < list->columnCount(); ++column) {
                cells.push_back(list->topLevelItem(row)->text(column).toStdString());
            }
            rows.push_back(std::move(cells));
        }
        return rows;
    }
    // The rows of the dependency report under its caption, each
    // "name|kind|columns|".
    static std::vector<std::string> DependencyRows(CDlg_ObjectProperties& dialog) {
        std::vector<std::string> rows;
        auto* page = dynamic_cast<CDlg_ObjectDependencies*>(dialog.GetPage(dialog.FindPage(u"Dependencies")));
        if (page == nullptr) {
            ADD_FAILURE() << "no dependency page";
            return rows;
        }
        EXPECT_TRUE(page->GetFailureText().IsEmpty()) << U8(page->GetFailureText());
        KReportGrid& report = page->GetReport();
        SCellFormat format;
        for (int row = 1; row < report.GetRowCount(); ++row) {
            std::string text;
            for (int column = 0; column < report.GetColumnCount(); ++column) {
                // The separator goes before each cell but the first, so four cells always give
                // three bars. "Dependents" with three empty cells becomes "Dependents|||", and the
                // bar at the end of an entry comes from its empty fourth cell.
                text += (column > 0 ? "|" : "") + U8(CString(report.GetCellText(row, column, format)));
            }
            rows.push_back(text);
        }
        return rows;
    }
    // "schema.name" of the object the dialog shows another object of.
    static std::string Qualified(const std::u16string& name) {
        // The owner comes from the transfer that the last OpenProperties filled, so call this
        // after opening the dialog. It fits objects that lie in the same schema as the one shown.
        return U8(CString(GetObjectTransfer().object.owner)) + "." + U8(CString(name.c_str()));
    }
    // Qt holds a deferred delete back until control returns to the event loop, and a plain
    // processEvents call does not deliver it here. Sending it explicitly destroys the dialog now,
    // so the caller's pointer is dead once this returns.
    static void Close(CDlg_ObjectProperties* dialog) {
        dialog->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

class ObjectPropertiesPg : public ObjectPropertiesBase {
protected:
    ObjectPropertiesPg() : ObjectPropertiesBase("tw_object_properties_pg_") {
    }
    void SetUp() override {
        // Comes before the base SetUp, so that a run without a server skips the test before any
        // window is set up.
        TW_PG_SERVER_OR_SKIP(m_env);
        ASSERT_NO_FATAL_FAILURE(ObjectPropertiesBase::SetUp());
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_POSTGRESQL, m_env)) << U8(m_handler.GetResultText());
        Open();
    }
    // The test's own objects, named after `tag`: the suite's tests run side
    // by side on one server. The role may be left from an earlier run: its
    // CREATE then fails and the script goes on.
    void CreateObjects(const std::u16string& tag) {
        m_tag = tag;
        // The view is dropped before the table because PostgreSQL refuses to drop a table that a
        // view still depends on. Each '@' stands for the tag.
        std::u16string script = u"DROP VIEW IF EXISTS prop_orders_v_@;\n"
                                u"DROP TABLE IF EXISTS prop_orders_@;\n"
                                u"DROP FUNCTION IF EXISTS prop_tax_@(numeric);\n"
                                u"CREATE ROLE prop_reader_@;\n"
                                u"CREATE TABLE prop_orders_@ (id int PRIMARY KEY, code varchar(10) UNIQUE, "
                                u"amount numeric NOT NULL);\n"
                                u"GRANT SELECT, UPDATE ON prop_orders_@ TO prop_reader_@;\n"
                                u"CREATE VIEW prop_orders_v_@ AS SELECT id, amount FROM prop_orders_@;\n"
                                u"CREATE FUNCTION prop_tax_@(x numeric) RETURNS numeric AS 'SELECT x * 0.2' "
                                u"LANGUAGE sql;\n";
        // The search resumes where the tag was just put in, not behind it, so a tag that itself
        // contains '@' would keep this loop going forever. With the tag "grants", "prop_orders_@"
        // becomes "prop_orders_grants".
        for (std::size_t at = script.find(u'@'); at != std::u16string::npos; at = script.find(u'@', at)) {
            script.replace(at, 1, tag);
        }
        ASSERT_TRUE(Run(script));
    }
    // Builds the same names as the script, for example "prop_orders" to "prop_orders_grants". It
    // needs m_tag, so CreateObjects has to run first.
    std::u16string Name(const char16_t* stem) const {
        return std::u16string(stem) + u"_" + m_tag;
    }
    std::u16string m_tag;
    SServerEnv m_env;
};

TEST_F(ObjectPropertiesPg, TableShowsColumnsConstraintsAndOneRowPerGrantee) {
    ASSERT_NO_FATAL_FAILURE(CreateObjects(u"grants"));
    CDlg_ObjectProperties* dialog = OpenProperties(Name(u"prop_orders"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(PageTitles(*dialog), (std::vector<std::string>{"Columns", "Constraints", "Permissions", "Dependencies"}));
    EXPECT_EQ(dialog->GetShownPage(), 0);
    EXPECT_NE(dialog->windowTitle().indexOf(QStringLiteral("prop_orders")), -1);
    // The pages lie inside the dialog, right of the page list.
    for (int index = 0; index < dialog->GetPageCount(); ++index) {
        CPropertyPageBase* page = dialog->GetPage(index);
        // A page that were a window of its own would have its geometry in screen coordinates, and
        // the two position checks after this would mean nothing.
        EXPECT_FALSE(page->isWindow());
        EXPECT_TRUE(dialog->rect().contains(page->geometry())) << index;
        EXPECT_GT(page->x(), dialog->GetPageList()->geometry().right()) << index;
    }

    const auto columns = ListRows(*dialog, u"Columns");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0][0], "id");
    // The script does not declare id NOT NULL; the primary key implies it. A UNIQUE constraint
    // implies no such thing, so code stays nullable.
    EXPECT_EQ(columns[0][2], "No");
    EXPECT_EQ(columns[1][0], "code");
    EXPECT_EQ(columns[1][2], "Yes");
    EXPECT_EQ(columns[2][0], "amount");

    bool primary = false;
    bool unique = false;
    // The flags gather over all rows, so neither the order nor additional constraint rows matter.
    // The unique constraint is recognised by its column, "code" in the sixth cell of a row that is
    // not the primary key, and not by the wording of its kind.
    for (const auto& row : ListRows(*dialog, u"Constraints")) {
        primary = primary || row[1].find("PRIMARY") != std::string::npos;
        unique = unique || (row[1].find("PRIMARY") == std::string::npos && row[5].find("code") != std::string::npos);
    }
    EXPECT_TRUE(primary) << "no primary key row";
    EXPECT_TRUE(unique) << "no row for the unique constraint on code";

    int reader_rows = 0;
    for (const auto& row : ListRows(*dialog, u"Permissions")) {
        // Other grantees, such as the table's owner, may have rows as well and are passed over.
        if (row[0] != U8(CString(Name(u"prop_reader").c_str()))) {
            continue;
        }
        ++reader_rows;
        EXPECT_FALSE(row[1].empty()) << "Select";
        EXPECT_FALSE(row[2].empty()) << "Update";
        EXPECT_TRUE(row[3].empty()) << "Delete";
    }
    EXPECT_EQ(reader_rows, 1) << "the two grants of one user land in one row";

    // Reading a page's content does not need it to be shown, but the visibility checks do: showing
    // one page must hide the first.
    dialog->ShowPage(dialog->FindPage(u"Dependencies"));
    auto* dependencies = dynamic_cast<CDlg_ObjectDependencies*>(dialog->GetPage(dialog->GetShownPage()));
    ASSERT_NE(dependencies, nullptr);
    EXPECT_TRUE(dependencies->isVisible());
    EXPECT_FALSE(dialog->GetPage(0)->isVisible());
    ASSERT_GE(dependencies->GetReport().GetRowCount(), 1);
    // The grid draws from this very report, so the texts read from the report are those on the
    // screen.
    EXPECT_EQ(dependencies->GetGrid()->GetDataSource(), &dependencies->GetReport());
    SCellFormat format;
    EXPECT_EQ(U8(CString(dependencies->GetReport().GetCellText(0, 0, format))), "Object Dependencies");
    // The view reads two of the table's columns.
    const std::vector<std::string> used_by = {"|||", "Dependents|||", "|||",
                                              Qualified(Name(u"prop_orders_v")) + "|View|id, amount|"};
    // The whole list is compared: an empty row, the group heading, another empty row, then one
    // entry. An additional group or a second dependent object would fail here.
    EXPECT_EQ(DependencyRows(*dialog), used_by);
    // Escape in the report's grid closes the dialog.
    QPointer<CDlg_ObjectProperties> watched(dialog);
    // The key goes to the grid, which has to let Escape through to the dialog. The QPointer turns
    // null once the dialog is destroyed, something a raw pointer could not show.
    QTest::keyClick(dependencies->GetGrid(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
    EXPECT_TRUE(CDlg_ObjectProperties::GetSavedRect().has_value());
}

TEST_F(ObjectPropertiesPg, ViewHasNoConstraintsPageAndFunctionShowsItsSource) {
    ASSERT_NO_FATAL_FAILURE(CreateObjects(u"source"));
    CDlg_ObjectProperties* view_dialog = OpenProperties(Name(u"prop_orders_v"));
    ASSERT_NE(view_dialog, nullptr);
    EXPECT_EQ(PageTitles(*view_dialog), (std::vector<std::string>{"Columns", "Permissions", "Dependencies"}));
    EXPECT_EQ(ListRows(*view_dialog, u"Columns").size(), 2u);
    // The same link seen from the other end: what the view reads stands under "References", while
    // the table's report lists the view under "Dependents". The two columns named are the ones in
    // the view's SELECT.
    const std::vector<std::string> uses = {"|||", "References|||", "|||",
                                           Qualified(Name(u"prop_orders")) + "|Table|id, amount|"};
    EXPECT_EQ(DependencyRows(*view_dialog), uses);
    // Must come before the next OpenProperties, which picks the last dialog it finds in the frame.
    Close(view_dialog);

    CDlg_ObjectProperties* function_dialog = OpenProperties(Name(u"prop_tax"));
    ASSERT_NE(function_dialog, nullptr);
    EXPECT_EQ(PageTitles(*function_dialog), (std::vector<std::string>{"DDL", "Permissions", "Dependencies"}));
    auto* source = dynamic_cast<CDlg_ObjectPropertiesSource*>(function_dialog->GetPage(0));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->GetFailureText().IsEmpty()) << U8(source->GetFailureText());
    CString text;
    source->GetView()->GetWholeText(text, u"\n");
    const std::string script = U8(text);
    EXPECT_NE(script.find("CREATE"), std::string::npos) << script;
    EXPECT_NE(script.find(U8(CString(Name(u"prop_tax").c_str()))), std::string::npos) << script;
    // The factor 0.2 occurs in the function's body alone, so finding it proves that the page shows
    // the body and not just the CREATE line.
    EXPECT_NE(script.find("0.2"), std::string::npos) << script;
    Close(function_dialog);
}

TEST_F(ObjectPropertiesPg, BusyConnectionShowsTheRefusalOnThePage) {
    // The object as the object list would hand it over, while a script runs.
    ASSERT_NO_FATAL_FAILURE(CreateObjects(u"busy"));
    // Opened for its side effect: the command resolves the name and leaves the full object in the
    // transfer, which the busy part of the test needs.
    ASSERT_NE(OpenProperties(Name(u"prop_orders")), nullptr);
    Close(m_frame->findChildren<CDlg_ObjectProperties*>().back());
    // A copy, since the transfer is reset below before it is filled again.
    const SDbObject object = GetObjectTransfer().object;
    // The sleep keeps the connection busy for three seconds. The dialog has to be created within
    // that time, or its pages would load normally.
    Script(u"SELECT pg_sleep(3)");
    ASSERT_TRUE(m_frame->OnCommand(ID_EXECUTE));
    ASSERT_TRUE(m_handler.IsBusy());

    SCommandState state;
    m_frame->OnUpdateCommand(ID_OBJECT_PROPERTIES, state);
    EXPECT_FALSE(state.enabled) << "Properties while the window runs a script";

    std::vector<std::string> boxes;
    // Answers the message boxes in place of a user, so that none waits for a click, and keeps
    // their texts to be counted. It stays in force until the end of the test.
    KMessageBoxHookScope hook([&boxes](const SMessageBoxRequest& request) {
        boxes.push_back(U8(request.text));
        return IDOK;
    });
    SObjectTransfer& transfer = GetObjectTransfer();
    // The command is disabled now, so the test fills the transfer itself. This has to happen
    // before the dialog is constructed, because the transfer is the one way the object and its
    // handler reach it.
    transfer.Reset();
    transfer.handler = &m_handler;
    transfer.object = object;
    auto* dialog = new CDlg_ObjectProperties(m_frame.get());
    dialog->Create();
    dialog->show();
    // The page shows the message without surrounding white space, so the language text is trimmed
    // before it is compared.
    CString refusal(LangText(u"QueryIsRunning"));
    refusal.Trim();
    // The number of pages follows from the object's type, so all four exist even though none could
    // query the server.
    ASSERT_EQ(dialog->GetPageCount(), 4);
    for (int index = 0; index < dialog->GetPageCount(); ++index) {
        SCOPED_TRACE(U8(dialog->GetPageTitle(index)));
        CPropertyPageBase* page = dialog->GetPage(index);
        EXPECT_EQ(U8(page->GetFailureText()), U8(refusal));
        ASSERT_NE(page->GetFailureLabel(), nullptr);
        EXPECT_EQ(page->GetFailureLabel()->text().toStdString(), U8(refusal));
        if (auto* list = dynamic_cast<CPropertyListPage*>(page)) {
            EXPECT_EQ(list->GetList()->topLevelItemCount(), 0);
        }
    }
    // One box for each of the four pages: each makes its own attempt and is refused on its own.
    EXPECT_EQ(boxes.size(), 4u);
    // Asked of the first page alone, because a label on a page that is not shown does not count as
    // visible.
    EXPECT_TRUE(dialog->GetPage(0)->GetFailureLabel()->isVisible());
    Close(dialog);
    // Ends the sleep early and waits for the script to finish, so that the fixture is not torn
    // down under a running query.
    m_frame->OnCommand(ID_CANCEL_QUERY);
    EXPECT_TRUE(WaitWhileRunning());
}

TEST_F(ObjectPropertiesPg, ReopensWhereItWasClosed) {
    ASSERT_NO_FATAL_FAILURE(CreateObjects(u"reopen"));
    CDlg_ObjectProperties* first = OpenProperties(Name(u"prop_orders"));
    ASSERT_NE(first, nullptr);
    // Position and size both differ from the defaults: the dialog grows by 40 in width and 30 in
    // height, so a restored position with a default size would still fail.
    const QRect placed(QPoint(137, 91), first->size() + QSize(40, 30));
    first->setGeometry(placed);
    QApplication::processEvents();
    Close(first);
    ASSERT_TRUE(CDlg_ObjectProperties::GetSavedRect().has_value());

    // Opens a different object of another type, which shows that the place is kept for the dialog
    // as a whole and not per object.
    CDlg_ObjectProperties* second = OpenProperties(Name(u"prop_orders_v"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->geometry(), placed);
    // The pages followed the larger size.
    EXPECT_EQ(second->GetPage(0)->width(), second->GetPage(0)->minimumWidth() + 40);
    Close(second);
}

class ObjectPropertiesMariaDb : public ObjectPropertiesBase {
protected:
    ObjectPropertiesMariaDb() : ObjectPropertiesBase("tw_object_properties_mariadb_") {
    }
    void SetUp() override {
        TW_MARIADB_SERVER_OR_SKIP(m_env);
        ASSERT_NO_FATAL_FAILURE(ObjectPropertiesBase::SetUp());
        // MariaDB is reached through the MySQL dialect; there is no DBMS value of its own in use
        // here.
        ASSERT_TRUE(ConnectToTestServer(m_handler, DBMS_MYSQL, m_env)) << U8(m_handler.GetResultText());
        Open();
        // These names carry no tag, unlike the PostgreSQL ones. A second test on this fixture that
        // ran at the same time would drop the objects of the first, so it would need names of its
        // own.
        ASSERT_TRUE(Run(u"DROP VIEW IF EXISTS prop_items_v;\n"
                        u"DROP TABLE IF EXISTS prop_items;\n"
                        u"CREATE TABLE prop_items (id int AUTO_INCREMENT PRIMARY KEY, label varchar(20) NOT NULL, "
                        u"note text NULL, UNIQUE KEY prop_items_label (label));\n"
                        u"CREATE VIEW prop_items_v AS SELECT id, label FROM prop_items;\n"));
    }
    SServerEnv m_env;
};

TEST_F(ObjectPropertiesMariaDb, TableShowsItsColumnsAndKeys) {
    CDlg_ObjectProperties* dialog = OpenProperties(u"prop_items");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(PageTitles(*dialog), (std::vector<std::string>{"Columns", "Constraints", "Permissions", "Dependencies"}));
    const auto columns = ListRows(*dialog, u"Columns");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0][0], "id");
    EXPECT_EQ(columns[1][0], "label");
    EXPECT_EQ(columns[1][2], "No");
    EXPECT_EQ(columns[2][2], "Yes");
    const auto keys = ListRows(*dialog, u"Constraints");
    // The primary key and the unique key on label make two rows; the check leaves room for more.
    EXPECT_GE(keys.size(), 2u);
    // The columns cell is empty here, where the PostgreSQL report names "id, amount": on this
    // server the report tells which view uses the table but not which columns it reads.
    const std::vector<std::string> used_by = {"|||", "Dependents|||", "|||", Qualified(u"prop_items_v") + "|View||"};
    EXPECT_EQ(DependencyRows(*dialog), used_by);
    Close(dialog);
}

} // namespace
