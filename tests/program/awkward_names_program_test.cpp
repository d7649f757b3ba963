// Tables and columns whose names hold what a server reads by rules of its
// own ("#", "@", "$", ".", ")", both quote characters, an apostrophe, upper
// and lower case side by side, non-ASCII letters, the longest name the server
// takes), on PostgreSQL and MariaDB through the running program: Script
// Create, Select * and Modify Data from the object list, one cell typed,
// Export as INSERT run again, Select * on the name at the caret, and Drop.
// Each path names exactly its table: the data is read back from each table,
// and no edit reaches a lookalike.
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/gui/file_dialog.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"
#include "tests/program/object_list_drive.h"
#include "tests/program/popup_choice.h"
#include "tests/support/program_fixture.h"
#include "tests/support/server_env.h"
#include "tests/support/utf_text.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/query_result_editing.h"
#include "windows/table_edit_helper.h"

namespace awkward_names_test {

// From a character's top left into it.
const QPoint kIntoCharacter(2, 6);
// The longest name each server takes: bytes on PostgreSQL, characters on
// MariaDB.
constexpr std::size_t kPgLongestName = 63;
constexpr std::size_t kMariaDbLongestName = 64;

// A name written in the script view, and the place in the test's tables of
// the one it names.
struct SCaretName {
    std::string text;
    std::size_t table;
};

struct SAwkwardTable {
    std::string owner; // empty: the connection's database
    std::string table;
    std::string column;
};

// The name in `quote`s, each one inside doubled.
std::string QuotedAs(char16_t quote, const std::string& name) {
    const std::string mark = Utf16ToUtf8(std::u16string(1, quote));
    std::string out = mark;
    for (const char ch : name) {
        out += ch;
        if (std::string(1, ch) == mark) {
            out += ch;
        }
    }
    return out + mark;
}

class AwkwardNames : public CObjectListProgramTest {
protected:
    QTreeWidgetItem* TableItem(const std::string& owner, const std::string& name) {
        CTreeServerCtrl& tree = Folder(OBJ_TABLE);
        for (int top = 0; top < tree.topLevelItemCount(); ++top) {
            const SDbObject* object = CObjectListView::ItemObject(tree.topLevelItem(top));
            if (object != nullptr && U8(CString(object->name)) == name &&
                (owner.empty() || U8(CString(object->owner)) == owner)) {
                return tree.topLevelItem(top);
            }
        }
        return nullptr;
    }
    // A click on the item, then `command` from its menu.
    bool Choose(QTreeWidgetItem* item, UINT command) {
        if (item == nullptr) {
            return false;
        }
        QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, ItemPoint(item));
        Pump();
        return ChooseOnItem(item, command);
    }
    std::string Cell(int row, int column) {
        SCellFormat format;
        IGridData* data = Query().GetResults().GetGrid().GetDataSource();
        return data != nullptr && row < data->GetRowCount() ? U8(data->GetCellText(row, column, format)) : "(none)";
    }
    std::string AllMessages() {
        std::string out;
        for (const std::string& line : Messages()) {
            out += line + " | ";
        }
        return out;
    }
    // Select * at the caret, from the script view's context menu on the
    // `text` written alone, with the caret inside its last character.
    bool SelectStarAtCaret(const std::string& text) {
        const std::u16string written = Utf8ToUtf16(text);
        const int at = static_cast<int>(written.size()) - 1;
        SetScriptText(CString(written.c_str()));
        Script().SetSelectionRange(STextPos{at, 0}, STextPos{at, 0}, /*caret_at_start=*/false);
        FocusScript();
        SPopupChoice choice;
        ChooseInNextPopup(ID_SELECT_STAR_AT_CARET, Qt::NoModifier, choice);
        const QPoint caret = Script().TextPosToClient(STextPos{at, 0}, /*for_caret=*/true) + kIntoCharacter;
        QTest::mousePress(Window(), Qt::RightButton, Qt::NoModifier, Script().viewport()->mapTo(&Frame(), caret));
        for (int round = 0; round < kPopupPollAttempts && !choice.seen; ++round) {
            Pump(kPopupPollMs);
        }
        Pump(kPopupPollMs);
        return WaitForRunEnd() && choice.chosen;
    }
    // Each table made as the server's own syntax writes it, all of them
    // before the first command, so that the lookalikes (MixedCase beside
    // mixedcase) are there together; then every path on each, read back.
    void CheckEveryPath(char16_t quote, const std::vector<SAwkwardTable>& tables,
                        const std::vector<SCaretName>& carets) {
        const auto qualified = [quote](const SAwkwardTable& t) {
            return (t.owner.empty() ? std::string() : QuotedAs(quote, t.owner) + ".") + QuotedAs(quote, t.table);
        };
        const auto values = [&](const SAwkwardTable& t) {
            if (!RunScript("SELECT v FROM " + qualified(t) + " ORDER BY id")) {
                return std::string("(no run)");
            }
            std::string out;
            for (int row = 0; row < ShownRows(); ++row) {
                out += (row > 0 ? "," : "") + Cell(row, 0);
            }
            return out;
        };
        const auto fill = [&](const SAwkwardTable& t, std::size_t index) {
            const std::string mark = std::to_string(index);
            return RunScript("INSERT INTO " + qualified(t) + " VALUES (1, 'k1', '" + mark + ":1'), (2, 'k2', '" + mark +
                             ":2')");
        };
        for (std::size_t index = 0; index < tables.size(); ++index) {
            const SAwkwardTable& t = tables[index];
            ASSERT_TRUE(RunScript("CREATE TABLE " + qualified(t) + " (id int, " + QuotedAs(quote, t.column) +
                                  " varchar(80), v varchar(80), PRIMARY KEY (id, " + QuotedAs(quote, t.column) + "))"));
            ASSERT_TRUE(fill(t, index));
        }
        ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));

        // The object at the caret is the one the text names as the server
        // reads it.
        for (const SCaretName& caret : carets) {
            SCOPED_TRACE(caret.text);
            ASSERT_TRUE(SelectStarAtCaret(caret.text));
            EXPECT_EQ(Cell(0, 2), std::to_string(caret.table) + ":1") << AllMessages();
        }

        const std::string path = m_folder.Native("export.sql");
        for (std::size_t index = 0; index < tables.size(); ++index) {
            const SAwkwardTable& t = tables[index];
            const std::string mark = std::to_string(index);
            SCOPED_TRACE(t.table);
            ASSERT_NE(TableItem(t.owner, t.table), nullptr);

            // Script Create makes the table again.
            SetScriptText(CString());
            ASSERT_TRUE(Choose(TableItem(t.owner, t.table), ID_SCRIPT_CREATE));
            const std::string create = ScriptText();
            ASSERT_TRUE(RunScript("DROP TABLE " + qualified(t)));
            ASSERT_TRUE(RunScript(create));
            ASSERT_TRUE(fill(t, index)) << create;
            EXPECT_EQ(values(t), mark + ":1," + mark + ":2") << create << AllMessages();
            ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));

            // Select * from the list, Modify Data, one cell typed.
            ASSERT_TRUE(Choose(TableItem(t.owner, t.table), ID_OBJECT_SELECT_STAR));
            ASSERT_EQ(ShownRows(), 2) << AllMessages();
            Frame().GetCommandRegistry().UpdateActions();
            ASSERT_TRUE(RunCommand(ID_MODIFY_RESULT_DATA));
            ASSERT_TRUE(Query().GetResultEditing().GetTableEditor().IsActiveOn(Query().GetResults().GetGrid()));
            const std::size_t boxes = m_boxes.size();
            TypeIntoCell(Cell(0, 0) == "2" ? 0 : 1, 2, (mark + "e").c_str());
            EXPECT_EQ(m_boxes.size(), boxes) << U8(m_boxes.back());
            EXPECT_EQ(values(t), mark + ":1," + mark + "e");

            // Export as INSERT statements, run again on the emptied table.
            std::filesystem::remove(path);
            KFileDialog::SetExecHookForTesting([&path](KFileDialog& dialog) {
                dialog.selectFile(QString::fromStdString(path));
                QComboBox* encodings = dialog.GetEncodingList();
                encodings->setCurrentIndex(encodings->findData(static_cast<int>(ETextEncoding::Utf8)));
                return static_cast<int>(QDialog::Accepted);
            });
            const bool exported = Choose(TableItem(t.owner, t.table), ID_OBJECT_EXPORT_INSERT);
            KFileDialog::SetExecHookForTesting(nullptr);
            ASSERT_TRUE(exported);
            std::stringstream inserts;
            inserts << std::ifstream(path).rdbuf();
            ASSERT_TRUE(RunScript("DELETE FROM " + qualified(t)));
            ASSERT_TRUE(RunScript(inserts.str()));
            EXPECT_EQ(values(t), mark + ":1," + mark + "e") << inserts.str() << AllMessages();
        }

        // Each edit reached its own table alone; Drop from the list takes
        // that table and leaves its lookalike.
        for (std::size_t index = 0; index < tables.size(); ++index) {
            const std::string mark = std::to_string(index);
            EXPECT_EQ(values(tables[index]), mark + ":1," + mark + "e") << tables[index].table;
        }
        m_box_answer = IDYES;
        for (std::size_t index = 0; index < tables.size(); ++index) {
            const SAwkwardTable& t = tables[index];
            ASSERT_TRUE(Choose(TableItem(t.owner, t.table), ID_OBJECT_DROP)) << t.table;
            ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
            EXPECT_EQ(TableItem(t.owner, t.table), nullptr) << t.table;
            for (std::size_t later = index + 1; later < tables.size(); ++later) {
                EXPECT_NE(TableItem(tables[later].owner, tables[later].table), nullptr)
                    << tables[later].table << " went with " << t.table;
            }
        }
    }
};

class AwkwardNamesPg : public AwkwardNames {};
class AwkwardNamesMariaDb : public AwkwardNames {};

// The names of the test, a prefix of the process's own in front, and a
// column of each, named by the same marks; the last two fill the server's
// longest name, in upper and in lower case.
std::vector<SAwkwardTable> AwkwardTables(const std::string& prefix, std::size_t longest, const std::string& owner) {
    std::vector<SAwkwardTable> tables;
    for (const char* base : {"a#b", "a@b", "a$b", "a.b", "a)b", "a\"b", "a`b", "O'Brien", "MixedCase", "mixedcase",
                             "Zo\xC3\xAB_Krak\xC3\xB3w"}) {
        tables.push_back({owner, prefix + base, std::string("c_") + base});
    }
    tables.push_back({owner, prefix + std::string(longest - prefix.size(), 'L'), std::string(longest, 'C')});
    tables.push_back({owner, prefix + std::string(longest - prefix.size(), 'l'), std::string(longest, 'c')});
    return tables;
}
// Places in AwkwardTables.
constexpr std::size_t kDotted = 3;
constexpr std::size_t kMixed = 8;
constexpr std::size_t kLower = 9;
constexpr std::size_t kLongUpper = 11;
constexpr std::size_t kLongLower = 12;

// PostgreSQL folds a bare name to lower case: bare MixedCase is the table
// mixedcase, and only the quoted name is MixedCase.
TEST_F(AwkwardNamesPg, EveryPathNamesExactlyTheTableOfAnAwkwardName) {
    SServerEnv pg;
    TW_PG_SERVER_OR_SKIP(pg);
    ASSERT_NE(OpenServerWindow(DBMS_POSTGRESQL, pg), nullptr);
    const std::string prefix = "aw" + std::to_string(getpid());
    const std::vector<SAwkwardTable> tables = AwkwardTables(prefix, kPgLongestName, "public");
    const std::vector<SCaretName> carets = {
        {QuotedAs(u'"', tables[kMixed].table), kMixed},
        {tables[kMixed].table, kLower},
        {QuotedAs(u'"', tables[kLower].table), kLower},
        {tables[kLower].table, kLower},
        {"public." + QuotedAs(u'"', tables[kDotted].table), kDotted},
        {QuotedAs(u'"', tables[kLongUpper].table), kLongUpper},
        {tables[kLongLower].table, kLongLower},
    };
    CheckEveryPath(u'"', tables, carets);
}

// MariaDB here keeps the case of table names: MixedCase and mixedcase are
// two tables, bare or quoted.
TEST_F(AwkwardNamesMariaDb, EveryPathNamesExactlyTheTableOfAnAwkwardName) {
    SServerEnv mariadb;
    TW_MARIADB_SERVER_OR_SKIP(mariadb);
    ASSERT_NE(OpenServerWindow(DBMS_MYSQL, mariadb), nullptr);
    const std::string prefix = "aw" + std::to_string(getpid());
    const std::vector<SAwkwardTable> tables = AwkwardTables(prefix, kMariaDbLongestName, "");
    const std::vector<SCaretName> carets = {
        {tables[kMixed].table, kMixed},
        {tables[kLower].table, kLower},
        {QuotedAs(u'`', tables[kMixed].table), kMixed},
        {QuotedAs(u'`', tables[kDotted].table), kDotted},
        {tables[kLongUpper].table, kLongUpper},
        {tables[kLongLower].table, kLongLower},
    };
    CheckEveryPath(u'`', tables, carets);
}

} // namespace awkward_names_test
