// Script Create on the demo database's objects through the running program:
// SQLite hands back each object's statement as it was written, line ends
// included, and the program joins those statements with line ends of its own.

#include "tests/program/object_list_drive.h"

#include <QApplication>
#include <QClipboard>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "resources/resource_ids.h"

namespace {

using SqliteScriptCreateProgram = CObjectListProgramTest;

// A table and its trigger written with CR LF: Script Create with Ctrl puts
// both statements on the clipboard with the program's LF alone, their texts
// otherwise as SQLite keeps them.
TEST_F(SqliteScriptCreateProgram, ScriptOfObjectsWrittenWithCrLfHoldsOneLineEnd) {
    const std::string table = "CREATE TABLE crlf_notes (\r\n  id INTEGER PRIMARY KEY,\r\n  body TEXT -- said\r\n)";
    const std::string trigger = "CREATE TRIGGER crlf_notes_touch AFTER INSERT ON crlf_notes\r\nBEGIN\r\n  UPDATE "
                                "crlf_notes SET body = trim(body)\r\n   WHERE id = NEW.id;\r\nEND";
    const std::filesystem::path create_file = std::filesystem::path(m_folder.Root()) / "crlf.sql";
    std::ofstream(create_file, std::ios::binary) << table << ";\n" << trigger << ";\n";
    // As an argument: the shell's reading of its input drops a CR before LF.
    const std::string create = "sqlite3 -bail '" +
                               (std::filesystem::path(m_sandbox.ProgramDir()) / "demo.db").string() + "' \"$(cat '" +
                               create_file.string() + "')\" 2>&1";
    ASSERT_EQ(std::system(create.c_str()), 0) << create;
    ASSERT_TRUE(RunCommand(ID_REFRESH_OBJECT_LIST));
    Pump();
    QTreeWidgetItem* item = Item(OBJ_TABLE, "crlf_notes");
    ASSERT_NE(item, nullptr);

    QApplication::clipboard()->clear();
    ASSERT_TRUE(ChooseOnItem(item, ID_SCRIPT_CREATE, Qt::ControlModifier)) << Boxes();
    const std::string script = QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(script.find('\r'), std::string::npos) << script;
    for (std::string statement : {table, trigger}) {
        for (std::size_t at = statement.find('\r'); at != std::string::npos; at = statement.find('\r', at)) {
            statement.erase(at, 1);
        }
        EXPECT_NE(script.find(statement), std::string::npos) << script;
    }
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

} // namespace
