// The query window's data import (from a delimited file, from a workbook)
// and its bulk-copy runs.

#include "windows/query_import.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/dialect_traits.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/fixed_string.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/settings.h"
#include "foundation/string_functions.h"
#include "grid/export/excel_automation.h"
#include "grid/export/xlsx_reader.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/bulk_copy.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/console.h"
#include "windows/db_message_view.h"
#include "windows/import_data.h"
#include "windows/import_data_dlg.h"
#include "windows/query_object_list.h"
#include "windows/script_insert.h"

namespace {

constexpr char16_t kDataFileFilter[] = u"Delimited Files (*.csv;*.txt;*.tsv)|*.csv;*.txt;*.tsv|All Files (*.*)|*.*||";
// What the bulk copy programs write and read: their own format (bcp -n, a
// loader's control file), not a delimited text.
constexpr char16_t kBulkCopyFileFilter[] =
    u"Bulk Copy Files (*.dat;*.bcp;*.ctl)|*.dat;*.bcp;*.ctl|All Files (*.*)|*.*||";
constexpr char16_t kWorkbookFilter[] = u"Excel Workbooks (*.xlsx)|*.xlsx|All Files (*.*)|*.*||";
// Statements gathered before the workbook import hands them to the editor.
constexpr int kExcelStatementsPerInsert = 100;
constexpr int kExcelBufferChars = 100000;
// A bulk copy's lines fit the messages view's columns each up to this many
// rows, then at every such number of rows.
constexpr int kConsoleRowsFittedEach = 100;

CString AskForFile(bool open, const CString& file_name, const char16_t* filter, const CString& folder,
                   QWidget* parent) {
    KFileDialog dialog(open, nullptr, file_name.GetString(), filter, parent);
    if (!folder.IsEmpty()) {
        dialog.setDirectory(ToQString(folder));
    }
    if (dialog.Run() != QDialog::Accepted) {
        return CString();
    }
    return dialog.GetPathName();
}

// A server type offers a direction of the bulk copy only with a command for
// it: an unload has none where no program of the server writes a table out.
bool HasBulkCopyCommand(DBMS_TYPE dbms_type, bool to_file) {
    const SDbmsInfo& info = FindDbmsInfo(dbms_type);
    return !ReadSetting(ForDbms(to_file ? kDbmsBcpOut : kDbmsBcpIn, info.key)).IsEmpty();
}

CString FolderOf(const CString& path) {
    return FromQString(QFileInfo(ToQString(path)).absolutePath());
}

// A program named without a folder is looked for on the PATH, as the spawn
// looks for it; a missing one is told before anything starts, with where to
// name it instead. Empty when the program can be started.
CString MissingProgramText(const CString& program) {
    if (program.Find(u'/') >= 0 || !QStandardPaths::findExecutable(ToQString(program)).isEmpty()) {
        return CString();
    }
    CString text;
    text.Format(u"Unable to start %s: no such program on the PATH. Install it, or name it with its folder in this "
                u"server type's bulk copy commands (Options, Servers).",
                program.GetString());
    return text;
}

// How a bulk-copy program that failed ended; empty when it succeeded.
CString FailedEndText(const CString& program, int status) {
    CString text;
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        text.Format(u"%s ended with exit status %d.", program.GetString(), WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        text.Format(u"%s was ended by signal %d.", program.GetString(), WTERMSIG(status));
    }
    return text;
}

// The workbook import: the active sheet's first row names the table's
// columns; every later row with a value in a named column becomes one
// INSERT. Its cells are read as the delimited import reads its fields, under
// the import's separators: a cell that cannot be read as its column's value
// makes the row a bad row, which stops the import (nothing goes into the
// script), and is never read as some other number.
class KWorkbookImport final : public IXlsxRowSink {
public:
    KWorkbookImport(const SDBDataSet& set, const CString& table_name, CSQLScriptor& dialect, bool date1904)
        : m_set(set), m_table_name(table_name), m_dialect(dialect), m_date1904(date1904),
          m_format(SImportNumberFormat::Saved()) {
    }

    bool OnRow(int row, std::span<const SXlsxCell> cells) override {
        if (row == 0) {
            std::vector<SImportField> header;
            for (const SXlsxCell& cell : cells) {
                header.push_back(
                    SImportField{cell.kind == EXlsxCellKind::Text ? CString(cell.text.c_str()) : CString()});
            }
            m_mappings = MapHeaderFields(header, m_set);
            m_prefix = BuildImportPrefix(m_dialect, m_table_name, m_set, m_mappings);
            return !m_mappings.empty();
        }
        bool any_value = false;
        std::vector<SImportField> record(cells.size() + 1);
        for (const SImportMapping& mapping : m_mappings) {
            const auto field = static_cast<std::size_t>(mapping.field);
            if (field >= record.size()) {
                record.resize(field + 1);
            }
            if (field >= cells.size()) {
                continue;
            }
            const SDbColumn* column = m_set.GetColumn(mapping.column);
            // A variant column takes values as the type it held.
            const int type = column != nullptr && column->value_type == DSV_VARIANT
                                 ? column->held_type
                                 : m_set.GetColumnType(mapping.column);
            record[field] =
                SheetCellField(cells[field], type, column != nullptr ? column->flags : 0, m_format, m_date1904);
            any_value = any_value || !record[field].text.IsEmpty();
        }
        if (!any_value) {
            return true;
        }
        CString statement;
        const EImportValue written =
            BuildImportStatement(statement, m_prefix, record, m_mappings, m_set, m_format, m_dialect, m_bad_field);
        if (written != EImportValue::Written) {
            m_bad = written;
            m_bad_row = row;
            return false;
        }
        m_statements.push_back(std::move(statement));
        return true;
    }

    bool HasBadRow() const {
        return m_bad != EImportValue::Written;
    }
    // What the bad row holds, for the user; `first_row` is the 0-based
    // sheet row of the range's first row (the column names).
    CString BadRowText(int first_row) const {
        CString text;
        text.Format(u"Row %d of the sheet: ", first_row + m_bad_row + 1);
        if (m_bad == EImportValue::BadDate) {
            text += u"'";
            text += m_bad_field;
            text += u"' is not a date.";
        } else {
            text += m_format.NotANumberText(m_bad_field);
        }
        text += u"\r\n\r\nNothing was imported.";
        return text;
    }
    const std::vector<CString>& GetStatements() const {
        return m_statements;
    }

private:
    const SDBDataSet& m_set;
    const CString m_table_name;
    CSQLScriptor& m_dialect;
    const bool m_date1904;
    const SImportNumberFormat m_format;
    std::vector<SImportMapping> m_mappings;
    CString m_prefix;
    std::vector<CString> m_statements;
    EImportValue m_bad = EImportValue::Written;
    int m_bad_row = 0;
    CString m_bad_field;
};

} // namespace

KQueryImport::KQueryImport(CChildFrame& frame) : m_frame(frame), m_connection(frame.GetConnection()) {
}

// The consoles still running stop with the window.
KQueryImport::~KQueryImport() = default;

bool KQueryImport::ImportTableFromFile(const SDbObject& table, const CString& path) {
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    CString file = path;
    if (file.IsEmpty()) {
        file = AskForFile(/*open=*/true, CString(), kDataFileFilter, m_frame.GetHost().GetScriptFolder(), &m_frame);
        if (file.IsEmpty()) {
            return false;
        }
    }
    CImportDataDlg dialog(m_connection, m_frame.GetActiveScriptView(), table, &m_frame);
    const bool shown = dialog.Run(file) != -1;
    if (dialog.HasGivenUpStatement() && m_connection.IsBusy()) {
        m_given_up_row = true;
        m_given_up_session = m_connection.GetSessionWord();
    }
    return shown;
}

bool KQueryImport::OnDbRequestDone() {
    if (!std::exchange(m_given_up_row, false)) {
        return false;
    }
    // A session started since (a reconnect) never hears of the row.
    if (m_connection.GetSessionWord() != m_given_up_session) {
        return false;
    }
    CString text = u"The server has answered for the import row given up at Cancel: ";
    const bool stored = m_connection.GetResult();
    text += stored ? u"it was stored." : u"it was not stored.";
    m_frame.AddMessage(text, -1, CString(), /*error=*/!stored);
    if (!stored) {
        const CString reason = m_connection.GetResultText();
        if (!reason.IsEmpty()) {
            m_frame.AddMessage(reason, -1, CString(), /*error=*/true);
        }
    }
    m_frame.GetMessageView().Refresh();
    m_frame.GetMessageView().ScrollToEnd();
    return true;
}

bool KQueryImport::ImportFromExcel(const SDbObject& table, const CString& path) {
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    CString file = path;
    if (file.IsEmpty()) {
        file = AskForFile(/*open=*/true, CString(), kWorkbookFilter, m_frame.GetHost().GetScriptFolder(), &m_frame);
        if (file.IsEmpty()) {
            return false;
        }
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    CString table_name;
    dialect->FormatQualifiedName(table, table_name, NAME_QUOTED | NAME_WITH_OWNER);
    const CString probe = BuildProbeStatement(*dialect, table, table_name);
    try {
        m_connection.SetSynchronous();
        if (!m_connection.Execute(probe.GetString(), kFetchModeDefault)) {
            TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
            return false;
        }
    } catch (const CAsyncDBException&) {
        TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
        return false;
    } catch (const DBException&) {
        TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_OK | MB_ICONERROR);
        return false;
    }
    const SDBDataSet set = m_connection.GetResultSet();
    KXlsxReader reader;
    CString error;
    if (!reader.OpenFile(file.GetString(), error)) {
        TwMessageBox(&m_frame, error, CString(), MB_OK | MB_ICONERROR);
        return false;
    }
    KWorkbookImport import(set, table_name, *dialect, reader.IsDate1904());
    if (!reader.ReadRows(import, error)) {
        TwMessageBox(&m_frame, error, CString(), MB_OK | MB_ICONERROR);
        return false;
    }
    if (import.HasBadRow()) {
        TwMessageBox(&m_frame, import.BadRowText(reader.GetRange().first_row), CString(), MB_OK | MB_ICONERROR);
        return false;
    }

    CString title = u"Excel-";
    title += FromQString(QFileInfo(ToQString(file)).fileName());
    CEditObjView* editor = m_frame.NewScriptTab(title, -1);
    if (editor == nullptr) {
        return false;
    }
    const CString terminator = dialect->GetDialectString(DIALECT_STATEMENT_END);
    CString buffer;
    buffer.Preallocate(kExcelBufferChars);
    int pending = 0;
    for (const CString& statement : import.GetStatements()) {
        buffer += statement;
        buffer += terminator;
        buffer += u"\n";
        if (++pending == kExcelStatementsPerInsert) {
            InsertScriptOnOwnLines(*editor, buffer, INS_CARET_AFTER);
            buffer.Empty();
            pending = 0;
        }
    }
    if (!buffer.IsEmpty()) {
        InsertScriptOnOwnLines(*editor, buffer, INS_CARET_AFTER);
    }
    editor->setFocus();
    return true;
}

// ---- Bulk copy ----------------------------------------------------------------------------------

bool KQueryImport::RunBulkCopy(const SDbObject& table, bool to_file, const CString& path) {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr || !dialect->HasCapability(CAP_BULK_COPY) ||
        !HasBulkCopyCommand(m_connection.GetDbmsType(), to_file)) {
        return false;
    }
    CString file = path;
    if (file.IsEmpty()) {
        CString folder = m_bulk_copy_folder.IsEmpty() ? m_frame.GetHost().GetScriptFolder() : m_bulk_copy_folder;
        file = AskForFile(/*open=*/!to_file, CString(table.name), kBulkCopyFileFilter, folder, &m_frame);
        if (file.IsEmpty()) {
            return false;
        }
    }
    m_bulk_copy_folder = FolderOf(file);

    const SDbmsInfo& info = FindDbmsInfo(m_connection.GetDbmsType());
    const CString command_template = ReadSetting(ForDbms(to_file ? kDbmsBcpOut : kDbmsBcpIn, info.key));
    SBulkCopyValues values;
    values.file = file;
    // The database goes before the table's quoted name, so it is quoted as
    // the table is: a name with a dot or a blank stays one part.
    const CString database = m_connection.GetCurrentDatabase();
    values.schema = database.IsEmpty() ? CString() : dialect->QuoteIdentifier(database.View(), 0);
    values.owner = table.owner;
    dialect->FormatQualifiedName(table, values.table, NAME_QUOTED | NAME_WITH_OWNER);
    m_connection.GetConnectServerName(values.server);
    values.user = m_connection.GetUser();
    values.password = m_connection.GetPassword();

    m_frame.GetMessageView().Clear();
    m_frame.GetMessageView().Refresh();
    m_frame.SelectMessagesTab(static_cast<COLORREF>(-1), static_cast<COLORREF>(-1));
    m_frame.GetMessageView().setFocus();

    SConsoleCommand command;
    CString error;
    // The columns fit the line, as they do a bulk copy's output: a line
    // wider than the cleared view's column would show only its end.
    const auto refuse = [this](const CString& text) {
        m_frame.GetMessageView().AddLine(text, -1, u"", /*error=*/true);
        m_frame.GetMessageView().Refresh();
        m_frame.GetMessageView().ScrollToEnd();
        return false;
    };
    if (!BuildBulkCopyCommand(command_template, values, command, error)) {
        return refuse(error);
    }
    if (const CString missing = MissingProgramText(command.arguments.front()); !missing.IsEmpty()) {
        return refuse(missing);
    }
    auto console = std::make_unique<KConsole>();
    if (!console->Start(command, m_frame.GetHwnd())) {
        // The start error waits in the console: show it now, and let the
        // message that announced it find no console.
        DrainConsole(*console);
        return false;
    }
    m_consoles.push_back(SBulkCopyRun{std::move(console), command.arguments.front()});
    return true;
}

void KQueryImport::DrainConsole(KConsole& console) {
    CString text;
    WPARAM kind = 0;
    while (console.TakeLine(text, kind)) {
        m_frame.GetMessageView().AddLine(text, -1, u"", /*error=*/kind == kConsoleErrorLine);
    }
    m_frame.GetMessageView().Refresh();
    m_frame.GetMessageView().ScrollToEnd();
}

void KQueryImport::OnConsoleOutput(WPARAM kind, LPARAM console_address) {
    const auto found = std::find_if(m_consoles.begin(), m_consoles.end(), [&](const SBulkCopyRun& run) {
        return reinterpret_cast<LPARAM>(run.console.get()) == console_address;
    });
    if (found == m_consoles.end()) {
        return; // a console already gone
    }
    KConsole& console = *found->console;
    if (kind == kConsoleEnd) {
        console.Stop();
        DrainConsole(console);
        if (const CString failed = FailedEndText(found->program, console.GetExitStatus()); !failed.IsEmpty()) {
            m_frame.GetMessageView().AddLine(failed, -1, u"", /*error=*/true);
            m_frame.GetMessageView().ScrollToEnd();
        }
        m_consoles.erase(found);
        m_frame.GetMessageView().Refresh();
        return;
    }
    CString text;
    WPARAM line_kind = 0;
    if (console.TakeLine(text, line_kind)) {
        m_frame.GetMessageView().AddLine(text, -1, u"", /*error=*/line_kind == kConsoleErrorLine);
        // The columns fit the lines as they come; a long output measures its
        // rows again only now and then, and once more at its end.
        const int rows = m_frame.GetMessageView().GetRowCount();
        if (rows <= kConsoleRowsFittedEach || rows % kConsoleRowsFittedEach == 0) {
            m_frame.GetMessageView().Refresh();
        }
        m_frame.GetMessageView().ScrollToEnd();
    }
}

int KQueryImport::GetRunningConsoleCount() const {
    return static_cast<int>(m_consoles.size());
}

// ---- Commands -----------------------------------------------------------------------------------

void KQueryImport::RegisterCommands(KCommandTable& table) {
    table.SetOwner("import");
    // The table of the open object list menu; none outside such a menu.
    const auto menu_table = [this]() -> std::optional<SDbObject> {
        const std::optional<SDbObject>& object = m_frame.GetObjectList().GetMenuObject();
        if (!object || object->GetObjectType() != OBJ_TABLE) {
            return std::nullopt;
        }
        return object;
    };
    table.Add(
        {ID_FROM_FILE_CSV, ID_OBJECT_IMPORT_EXCEL_FIRST},
        [this, menu_table](UINT id) {
            if (const std::optional<SDbObject> object = menu_table()) {
                if (id == ID_FROM_FILE_CSV) {
                    ImportTableFromFile(*object, CString());
                } else {
                    ImportFromExcel(*object, CString());
                }
            }
        },
        [this, menu_table](UINT, SCommandState& state) {
            state.enabled = menu_table().has_value() && m_frame.CheckConnected(/*silent=*/true);
            return true;
        });
    // Outside an object menu the bulk copy items are not the window's.
    table.Add(
        {ID_BULK_UNLOAD_TO_FILE, ID_BULK_LOAD_FROM_FILE},
        [this, menu_table](UINT id) {
            if (const std::optional<SDbObject> object = menu_table()) {
                RunBulkCopy(*object, /*to_file=*/id == ID_BULK_UNLOAD_TO_FILE, CString());
            }
        },
        [this, menu_table](UINT id, SCommandState& state) {
            if (!m_frame.GetObjectList().GetMenuObject()) {
                return false;
            }
            CSQLScriptor* dialect = m_connection.GetDialect();
            // One run per table, each with a file asked for and its own
            // output in the messages: one selected table at a time.
            state.enabled = menu_table().has_value() && m_frame.GetObjectList().GetMenuSelectionCount() == 1 &&
                            m_frame.CheckConnected(/*silent=*/true) && dialect != nullptr &&
                            dialect->HasCapability(CAP_BULK_COPY) &&
                            HasBulkCopyCommand(m_connection.GetDbmsType(), /*to_file=*/id == ID_BULK_UNLOAD_TO_FILE);
            return true;
        });
}
