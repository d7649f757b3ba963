// The query window's object commands: what the object menus of the object
// list and the script view's object items do with one object. One
// dispatcher (RunObjectCommand) turns a command into a generated script put
// into a script view, a statement run on the connection, a dialog, or an
// export of the table's rows; a command on several selected objects runs
// once per object, and the result bits tell the object list what became of
// each item.
//
// Statements a command runs itself are synchronous requests: a refused or
// failed one shows the connection's result text, and the command ends there
// (result 0), so the object list goes on with the next object.
//
// Also here: the object named at the script view's caret, which the script
// view's object items and Properties work on, and the database dialogs
// (Search in Database, Generate Scripts).

#include "windows/query_object_commands.h"

#include <QApplication>
#include <QDate>
#include <QGuiApplication>

#include <string>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/connection_requests.h"
#include "dialects/dialect_traits.h"
#include "dialects/generated_statements.h"
#include "dialects/object_script.h"
#include "dialects/qualified_name.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/text_buffer.h"
#include "foundation/buffered_output.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/string_functions.h"
#include "framework/combo_column_box.h"
#include "framework/new_menu.h"
#include "grid/export/data_exporter.h"
#include "grid/export/excel_automation.h"
#include "grid/export/insert_script_export.h"
#include "grid/wait_cursor.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/db_message_view.h"
#include "windows/db_search_dlg.h"
#include "windows/dlg_sql_form.h"
#include "windows/dlg_template_params.h"
#include "windows/object_list_view.h"
#include "windows/object_properties_dlg.h"
#include "windows/query_import.h"
#include "windows/query_object_list.h"
#include "windows/query_result_editing.h"
#include "windows/query_run.h"
#include "windows/query_script_files.h"
#include "windows/query_templates.h"
#include "windows/result_view.h"
#include "windows/script_insert.h"

namespace {

// Popups of the shared context menus, by the object's type.
constexpr int kTablePopup = 2;
constexpr int kProcedurePopup = 3;
constexpr int kCommonPopup = 4;
constexpr int kFunctionPopup = 11;
constexpr int kViewPopup = 12;
constexpr int kOtherObjectPopup = 13;
constexpr int kPackagePopup = 17;
constexpr int kSystemTablePopup = 18;
constexpr int kPackagedRoutinePopup = 22;
constexpr int kColumnPopup = 24;
constexpr int kSynonymPopup = 30;
constexpr int kMacroPopup = 35;

// Object flags word bits.
constexpr std::int32_t kObjectFlagTemporary = 0x1;
constexpr std::int32_t kObjectFlagPackaged = 0x20;
// The popup choice and the script requests work with an object's type alone, so a package body
// gets a type of its own here. RunObjectCommand puts it on a copy of the package to ask for the
// body instead of the header.
constexpr OBJECT_TYPE kPackageBody = 0x4000;

// Bits of the restricted-action question, and of "ProdOptions".
constexpr DWORD kRestrictDrop = 1;
// The restriction bits combine, so a "ProdOptions" value of 5 is 1 + 4: on a production connection
// UpdateMenuCommand then disables dropping and table editing, while truncating, bit 2, stays
// enabled.
constexpr DWORD kRestrictTruncate = 2;
constexpr DWORD kRestrictTableEdit = 4;

// Script request words.
constexpr DWORD kDdlRequest = SCRIPT_CREATE | SCRIPT_CLIENT_DELIMITER | 0x10;
// Opening a routine for editing asks for the same script as the DDL request with one more bit set.
// RunObjectCommand adds the user's script flags to either one with a bitwise or, so those options
// can add bits but not take away any set here.
constexpr DWORD kSourceRequest = kDdlRequest | 0x400;
constexpr DWORD kDropRequest = 0x220001;
constexpr DWORD kTruncateRequest = SCRIPT_TRUNCATE | SCRIPT_WITH_OWNER;
constexpr DWORD kExecuteRequest = 0x20200;
constexpr DWORD kInsertRowRequest = 0x28080;
// Mask over the user's script flags for the SELECT, INSERT and UPDATE scripts. The column list and
// owner options pass through; the other option bits are dropped, so they cannot mix with the
// statement kind in the same request word.
constexpr DWORD kDmlScriptFlagsKept = SCRIPT_INSERT_ALL_COLUMNS | SCRIPT_WITH_OWNER;
// Script flag: the caret stays before an inserted script.
constexpr DWORD kScriptCaretBefore = 0x20000000;

// How texts go into a script view.
constexpr DWORD kInsertTemplate = INS_EXPAND_TABS | INS_SELECT_CARET_MARK | INS_CARET_AFTER;
// Leaves out INS_SELECT_CARET_MARK. It is used for finished text, such as permissions, exported
// rows and what the parameter dialog returns, where a ^ can be part of the data and not a place to
// fill in.
constexpr DWORD kInsertPlain = INS_EXPAND_TABS | INS_CARET_AFTER;

// Excel command bits of an object export: a new workbook.
constexpr int kExcelNewWorkbook = 0x4;

// Picks the popup of the shared context menu for an object. The column flag counts for tables and
// views alone, and it is tested before the system test, so a column of a system table gets the
// column popup and not the system table one. A routine's packaged bit separates a package member
// from a standalone routine, and types without a case of their own share the last popup.
int ObjectPopup(const SDbObject& object, bool column) {
    const OBJECT_TYPE type = object.GetObjectType();
    const bool packaged = (object.flags & kObjectFlagPackaged) != 0;
    switch (type) {
    case OBJ_TABLE:
        if (column) {
            return kColumnPopup;
        }
        return object.IsSystem() ? kSystemTablePopup : kTablePopup;
    case OBJ_VIEW:
        return column ? kColumnPopup : kViewPopup;
    case OBJ_SEQUENCE:
    case OBJ_RULE:
    case OBJ_DEFAULT:
    case OBJ_TRIGGER:
    case OBJ_TYPE:
        return kCommonPopup;
    case OBJ_PROCEDURE:
        return packaged ? kPackagedRoutinePopup : kProcedurePopup;
    case OBJ_FUNCTION:
        return packaged ? kPackagedRoutinePopup : kFunctionPopup;
    case OBJ_PACKAGE:
        return kPackagePopup;
    case OBJ_SYNONYM:
    case OBJ_ALIAS:
        return kSynonymPopup;
    case OBJ_MACRO:
        return kMacroPopup;
    default:
        return kOtherObjectPopup;
    }
}

// The test behind the row-based commands: selecting, exporting, editing and truncating are enabled
// by it, and the script view's menu offers SELECT * by it.
bool IsTableOrView(const SDbObject& object) {
    return object.GetObjectType() == OBJ_TABLE || object.GetObjectType() == OBJ_VIEW;
}

// A macro counts as a routine here, so it gets the Execute items along with procedures and
// functions, although ObjectPopup gives it a popup of its own.
bool IsRoutine(const SDbObject& object) {
    const OBJECT_TYPE type = object.GetObjectType();
    return type == OBJ_PROCEDURE || type == OBJ_FUNCTION || type == OBJ_MACRO;
}

// A keyword in the case the keywords are written in.
CString Keyword(const char16_t* text) {
    CString out;
    AppendKeyword(out, text);
    return out;
}

} // namespace

// Both members refer to things owned elsewhere: the frame and its connection must outlive this
// object.
KQueryObjectCommands::KQueryObjectCommands(CChildFrame& frame) : m_frame(frame), m_connection(frame.GetConnection()) {
}

KQueryObjectCommands::~KQueryObjectCommands() = default;

// The plain form of the question: it ignores the production state and the restriction bit and asks
// Yes or No. DropOrTruncate goes ahead on IDYES and treats every other answer as a cancel, so
// another implementation has to return IDYES to let the action run.
int IChildFrameHost::ConfirmRestrictedAction(bool /*production*/, const CString& text, DWORD /*flag_bit*/) {
    return TwMessageBox(text, MB_YESNO | MB_ICONQUESTION);
}

// Returns the chosen command's id without running it; the caller passes it to RunObjectCommand.
// The result is 0 when the menu resource does not load, so 0 must be read as "do nothing".
UINT KQueryObjectCommands::TrackObjectMenu(const SDbObject& object, bool column, const QPoint& screen_point) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, m_frame.GetHost().GetCommandRegistry())) {
        return 0;
    }
    return menu.TrackSubMenu(ObjectPopup(object, column), screen_point, &m_frame, /*return_command=*/true);
}

// Asks the connection to build a script and waits for it. On failure the caller's text stays as it
// was, and the reason is in the connection's result text, which the caller shows in its own way.
// True does not promise any text: the script can be empty, for one when there is no dialect, so
// callers that need text test for that too.
bool KQueryObjectCommands::RequestObjectScript(const SDbObject& object, DWORD script_flags, DWORD layout_flags,
                                               CString& script) {
    // Set before each request made here, because the lines after it read the outcome at once.
    // Without it the dialect's script text could be read before the server has answered.
    m_connection.SetSynchronous();
    if (!m_connection.BuildScript(object, script_flags, layout_flags)) {
        return false;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    script = dialect != nullptr ? dialect->ScriptText : CString();
    return true;
}

// Runs the table's SELECT and leaves the rows in the connection's result set, from which
// ExportTableData and ExportToExcel read them. Whatever uses the connection next can replace those
// rows, so the export has to follow before any other statement. Failures of the name or of the
// statement are shown here, and callers simply stop on false.
bool KQueryObjectCommands::FetchTableRows(const SDbObject& object, int fetch_mode) {
    CSQLScriptor* dialect = m_connection.GetDialect();
    if (dialect == nullptr) {
        return false;
    }
    CString statement;
    if (!dialect->BuildSelectScript(statement, object)) {
        TwMessageBox(&m_frame, dialect->GetNameFault(), CString(), MB_ICONERROR);
        return false;
    }
    // The generated text can hold a statement delimiter that is meant for scripts and not for the
    // server. Splitting it removes that question: the first piece is the SELECT and is the one
    // executed.
    const std::vector<CString> statements = SplitGeneratedScript(*dialect, statement);
    if (statements.empty()) {
        return false;
    }
    m_connection.SetSynchronous();
    if (!m_connection.Execute(statements.front().GetString(), fetch_mode)) {
        TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_ICONERROR);
        return false;
    }
    // The formats are set on the fetched columns before an exporter reads them, so the exported
    // values are written with the default column formats.
    ApplyDefaultColumnFormats(m_connection.GetResultSet());
    return true;
}

// Runs one command on one object. For a selection the caller calls it once per object and marks
// the calls with list flags: in a selection, first, last. The result is 0 unless an object was
// dropped, truncated or the question was cancelled; those bits come from DropOrTruncate.
DWORD KQueryObjectCommands::RunObjectCommand(const SDbObject& object, UINT id, DWORD list_flags) {
    // The collected text spans the calls of one selection. It is emptied at a single object and at
    // the first of several, and kept in between. With three tables the first call empties it, the
    // second and third add to it, and the work is done at the last.
    if ((list_flags & kObjectInSelection) == 0 || (list_flags & kObjectFirstSelected) != 0) {
        m_selection_script.Empty();
    }
    const KWaitCursor wait;
    // The active view is looked up again at each call, so when an earlier object of the selection
    // has opened a new script tab, the later ones follow whichever view is active by then.
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr) {
        return 0;
    }
    // These commands need no server, so they are handled before the connection check and also work
    // in a disconnected window.
    switch (id) {
    case ID_LOCATE_IN_SCRIPT:
        view->LocateObjectDefinition(CString(object.name), object.GetObjectType());
        return 0;
    case ID_ADD_TO_FAVORITES:
        m_frame.GetHost().UpdateFavoriteObject(object, m_frame.GetConnectionKey(),
                                               /*add=*/!m_frame.GetObjectList().IsMenuInFavorites());
        return 0;
    case ID_FIND_OBJECT:
    case ID_SCRIPTING_OPTIONS:
        m_frame.OnCommand(id);
        return 0;
    default:
        break;
    }
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return 0;
    }
    // Cleared after the connection check, so a command refused for want of a connection leaves the
    // errors of the last run in place.
    m_frame.GetRun().ClearErrors();
    // The options are read from the host at each command and not kept, so a change in the
    // scripting options takes effect with the next object.
    const DWORD script_flags = m_frame.GetHost().GetScriptFlags();
    const DWORD formatter_flags = m_frame.GetHost().GetFormatterFlags().value_or(0);
    // Database exceptions raised by any command below end in the one handler at the bottom. It
    // shows the result text and returns 0, so the object list does not mark the object as dropped
    // or truncated.
    try {
        CString script;
        switch (id) {
        case ID_COLUMN_INSERT:
        case ID_SCRIPT_SELECT:
        case ID_COLUMN_UPDATE: {
            // Exactly one statement kind goes into the request; the three ids that reach this case
            // map to INSERT, SELECT and UPDATE, with UPDATE as the remaining one.
            const DWORD part = id == ID_COLUMN_INSERT   ? SCRIPT_INSERT
                               : id == ID_SCRIPT_SELECT ? SCRIPT_SELECT
                                                        : SCRIPT_UPDATE;
            if (!RequestObjectScript(object, part | (script_flags & kDmlScriptFlagsKept), formatter_flags, script)) {
                m_frame.GetMessageView().AddLine(m_connection.GetResultText().GetString(), 0, nullptr, /*error=*/true);
                m_frame.GetMessageView().Refresh();
                return 0;
            }
            OutputGeneratedScript(id, script, view);
            return 0;
        }
        case ID_SCRIPT_PERMISSIONS:
            if (RequestObjectScript(object, SCRIPT_GRANTS | (script_flags & SCRIPT_WITH_OWNER), 0, script) &&
                !script.IsEmpty()) {
                OutputGeneratedScript(id, script, view);
            } else {
                TwMessageBox(&m_frame, CString(LangText(u"NoPermissionsDefined")), CString(), MB_ICONINFORMATION);
            }
            return 0;
        case ID_SCRIPT_CREATE:
        case ID_SCRIPT_PACKAGE_BODY:
        case ID_SCRIPT_PACKAGE_HEADER:
        case ID_EDIT_PROCEDURE:
        case ID_QUICK_DIFF_OBJECT: {
            // The request may need another type than the object has, so the change is made on a
            // copy. The output step below still gets the original object, whose name titles a new
            // tab.
            SDbObject copy = object;
            if (id == ID_SCRIPT_PACKAGE_BODY) {
                copy.type = kPackageBody;
                // The package's own flags are cleared along with the type change, so none of them
                // is read as a property of the body.
                copy.flags = 0;
            }
            const DWORD request = (id == ID_EDIT_PROCEDURE ? kSourceRequest : kDdlRequest) | script_flags;
            if (!RequestObjectScript(copy, request, formatter_flags, script)) {
                m_frame.GetMessageView().AddLine(m_connection.GetResultText().GetString(), 0, nullptr, /*error=*/true);
                m_frame.GetMessageView().Refresh();
                return 0;
            }
            OutputObjectScript(id, object, list_flags, script, view);
            return 0;
        }
        case ID_OBJECT_SELECT_STAR:
        case ID_SELECT_STAR_AT_CARET: {
            CSQLScriptor* dialect = m_connection.GetDialect();
            const bool in_list = (list_flags & kObjectInSelection) != 0;
            if (dialect == nullptr) {
                return 0;
            }
            // Appends to the collected text. With tables a and b selected, the first call leaves
            // the SELECT for a with its delimiter, the second adds the one for b, and both go out
            // as one run with two results.
            if (!dialect->BuildSelectScript(m_selection_script, object)) {
                m_selection_script.Empty();
                TwMessageBox(&m_frame, dialect->GetNameFault(), CString(), MB_ICONERROR);
                return 0;
            }
            // The delimiter separates the collected statements. A statement from outside a
            // selection stands alone and needs none.
            if (in_list) {
                AppendKeyword(m_selection_script, dialect->GetDialectString(DIALECT_PART_END));
            }
            // True for a single object, where the selection bit is missing, and for the last of
            // several, where the last bit is set as well. For the first and middle objects the
            // masked value equals kObjectInSelection alone, so they only collect.
            if ((list_flags & (kObjectInSelection | kObjectLastSelected)) != kObjectInSelection) {
                // The run gets a copy, because the member is emptied by the next object command.
                const CString text = m_selection_script;
                m_frame.StartExecution(text, -1, kRunPlainExecute);
            }
            return 0;
        }
        case ID_OBJECT_DROP:
        case ID_OBJECT_TRUNCATE:
            return DropOrTruncate(object, id, list_flags);
        case ID_MODIFY_TABLE_DATA:
            m_frame.GetResultEditing().ModifyTableData(object);
            return 0;
        case ID_MODIFY_RESULT_DATA:
            m_frame.GetResultEditing().ModifyResultData();
            return 0;
        case ID_FROM_FILE_CSV:
            m_frame.GetImport().ImportTableFromFile(object, CString());
            return 0;
        case ID_OBJECT_IMPORT_EXCEL_FIRST:
            m_frame.GetImport().ImportFromExcel(object, CString());
            return 0;
        case ID_BULK_UNLOAD_TO_FILE:
        case ID_BULK_LOAD_FROM_FILE:
            m_frame.GetImport().RunBulkCopy(object, /*to_file=*/id == ID_BULK_UNLOAD_TO_FILE, CString());
            return 0;
        case ID_EXECUTE_PROC:
        case ID_EXECUTE_AT_CARET:
            ExecuteProcedure(object, nullptr);
            return 0;
        case ID_SCRIPT_EXECUTE:
            ExecuteProcedure(object, view);
            return 0;
        case ID_INSERT_NEW_ROW:
            InsertNewRow(object);
            return 0;
        case ID_ADD_COLUMN: {
            CDlgSQLForm form(&m_frame);
            form.ShowForm(&m_connection, object);
            return 0;
        }
        // The view argument decides where INSERT statements go: null asks for a script file, and
        // the active view, as in the case below, receives the statements as text.
        case ID_OBJECT_EXPORT_INSERT:
            ExportTableData(nullptr, object, /*as_insert=*/true);
            return 0;
        case ID_CURRENT_SCRIPT:
            ExportTableData(view, object, /*as_insert=*/true);
            return 0;
        case ID_OBJECT_EXPORT_FILE:
            ExportTableData(nullptr, object, /*as_insert=*/false);
            return 0;
        case ID_OBJECT_EXPORT_EXCEL:
            ExportToExcel(object);
            return 0;
        case ID_OBJECT_PROPERTIES:
            OpenProperties(object);
            return 0;
        default:
            return 0;
        }
    } catch (const CAsyncDBException&) {
        TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_ICONERROR);
        return 0;
    }
}

// Puts a generated statement where the modifier keys say. Ctrl sends it to the clipboard and is
// tested first, so Ctrl with Shift also copies; Shift opens a new tab; without either the text
// goes into the given view. If no tab can be opened, nothing is inserted.
void KQueryObjectCommands::OutputGeneratedScript(UINT id, const CString& script, CEditObjView* view) {
    if ((m_object_keys & Qt::ControlModifier) != 0) {
        view->PutToClipboard(script);
        return;
    }
    CEditObjView* target = view;
    const bool new_tab = (m_object_keys & Qt::ShiftModifier) != 0;
    if (new_tab) {
        target = m_frame.NewScriptTab(CString(), -1);
        if (target == nullptr) {
            return;
        }
    }
    // Templates contain a ^ where the user goes on typing, and the template flags ask for it to be
    // handled. Permission scripts have no such place and go in as plain text.
    InsertScriptOnOwnLines(*target, script, id == ID_SCRIPT_PERMISSIONS ? kInsertPlain : kInsertTemplate);
    target->setFocus();
    if (new_tab) {
        // Generated text can be made again, so it does not count as a change in a tab that was
        // opened just for it. A view the user already had keeps its modified state, since it may
        // hold other work.
        target->GetTextBuffer()->SetModified(false);
    }
}

// Places an object's DDL script, or collects it for the quick diff. A selection shares one tab
// when scripts open in a new window, because the tab is then opened at the first object; with
// Shift, for editing and from the script view each object gets its own tab.
void KQueryObjectCommands::OutputObjectScript(UINT id, const SDbObject& object, DWORD list_flags, const CString& script,
                                              CEditObjView* view) {
    if (id == ID_QUICK_DIFF_OBJECT) {
        m_selection_script += script;
        m_selection_script += u"\n";
        // The diff receives the scripts of a whole selection as one text. A single object carries
        // no selection bit and is handed over at once; for several the text waits for the last one
        // and is then emptied.
        if ((list_flags & kObjectLastSelected) != 0 || (list_flags & kObjectInSelection) == 0) {
            m_frame.GetHost().AddToQuickDiff(m_selection_script, nullptr, m_connection.GetCurrentDatabase());
            m_selection_script.Empty();
        }
        return;
    }
    if ((m_object_keys & Qt::ControlModifier) != 0) {
        view->PutToClipboard(script);
        return;
    }
    const bool shift = (m_object_keys & Qt::ShiftModifier) != 0;
    const bool required = (list_flags & kObjectFromScriptView) != 0 || id == ID_EDIT_PROCEDURE;
    // For three selected objects with scripts going to a new window, the first call opens a tab
    // named after the first object, and the other two find no reason here and write into the view
    // they were given. Shift or a required tab makes this true on each call.
    const bool opens_tab =
        required || shift || (m_frame.IsScriptInNewWindow() && (list_flags & kObjectFirstSelected) != 0);
    CEditObjView* target = view;
    if (opens_tab) {
        target = m_frame.NewScriptTab(CString(object.name), -1);
        if (target == nullptr) {
            return;
        }
    }
    DWORD flags = INS_EXPAND_TABS;
    // A script that fills a tab of its own is its starting content, so the insertion is kept out
    // of the undo history. In the user's existing script it stays undoable.
    if (required || m_frame.IsScriptInNewWindow()) {
        flags |= INS_NO_UNDO;
    }
    // The option says that the caret stays before the script, so the flag for moving it behind is
    // set when the option is off.
    if ((m_frame.GetHost().GetScriptFlags() & kScriptCaretBefore) == 0) {
        flags |= INS_CARET_AFTER;
    }
    InsertScriptOnOwnLines(*target, script, flags);
    target->setFocus();
    // With a shared tab the mark is cleared at the last object, because each later insertion would
    // set it again.
    if (required || shift || (m_frame.IsScriptInNewWindow() && (list_flags & kObjectLastSelected) != 0)) {
        target->GetTextBuffer()->SetModified(false);
    }
}

// Drops or truncates one object after a confirmation that covers the whole selection. It returns
// kObjectDropped or kObjectTruncated on success, kObjectCancelled on any answer but Yes, and 0 on
// a failure that was shown to the user. The flags must therefore mark the first object, or a
// selection would run without a question.
DWORD KQueryObjectCommands::DropOrTruncate(const SDbObject& object, UINT id, DWORD list_flags) {
    const bool drop = id == ID_OBJECT_DROP;
    // Asks for an object outside a selection and for the first one of a selection. Later objects
    // rely on that first answer. A drop from the script view carries kObjectFromScriptView and no
    // selection bits, so it runs without asking.
    const bool asks =
        (list_flags & (kObjectFromScriptView | kObjectInSelection)) == 0 || (list_flags & kObjectFirstSelected) != 0;
    if (asks) {
        CString question(LangText(drop ? u"AreYouSureWantDrop" : u"AreYouSureWantTruncate"));
        question += u" ";
        const SObjectTypeInfo& type = FindObjectTypeInfo(object.GetObjectType());
        // First without last means that more objects follow, so the question names them all under
        // the plural caption. A selection of one carries both bits, and a plain menu command
        // neither; both ask about the single object by name.
        if ((list_flags & (kObjectFirstSelected | kObjectLastSelected)) == kObjectFirstSelected) {
            question += LangText(type.pluralCaption);
            question += u":\r\n\r\n";
            question += m_frame.GetObjectList().GetMenuNames();
        } else {
            question += type.name;
            question += u":\r\n\r\n";
            question += object.name;
        }
        const int answer = m_frame.GetHost().ConfirmRestrictedAction(m_connection.IsProduction(), question,
                                                                     drop ? kRestrictDrop : kRestrictTruncate);
        if (answer != IDYES) {
            return kObjectCancelled;
        }
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    CString statement;
    // A drop from the script view builds its statement from the quoted name without asking the
    // connection for a script. The other cases, truncation included, get theirs from a script
    // request.
    if (drop && (list_flags & kObjectFromScriptView) != 0 && dialect != nullptr) {
        CString name;
        // Formatting reports a bad name through the dialect's fault text and not through its
        // result. An old fault has to be cleared first, or a good name would be refused because of
        // an earlier one.
        dialect->ClearNameFault();
        dialect->FormatQualifiedName(object, name, NAME_QUOTED);
        if (!dialect->GetNameFault().IsEmpty()) {
            TwMessageBox(&m_frame, dialect->GetNameFault(), CString(), MB_ICONERROR);
            return 0;
        }
        statement = Keyword(u"DROP TABLE ");
        statement += name;
    } else if (!RequestObjectScript(object, drop ? kDropRequest : kTruncateRequest, 0, statement)) {
        TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_ICONERROR);
        return 0;
    }
    // One request can yield several statements, and each is sent by itself. Without a dialect
    // there is nothing to split by, and the text goes as a whole.
    const std::vector<CString> statements =
        dialect != nullptr ? SplitGeneratedScript(*dialect, statement) : std::vector<CString>{statement};
    // The statements run in order and the first failure ends the loop. Those before it have
    // already run and are not undone here; the result is 0, and the object stays in the cache.
    for (const CString& one : statements) {
        m_connection.SetSynchronous();
        if (!m_connection.Execute(one.GetString(), kFetchModeDefault)) {
            TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_ICONERROR);
            return 0;
        }
    }
    // A truncated table still exists, so it must stay in the object cache. Forgetting the object
    // is right for a drop alone, and only once all its statements have succeeded.
    if (!drop) {
        return kObjectTruncated;
    }
    // The cache is the worker's: it takes the object out and publishes.
    m_connection.ForgetObject(object);
    return kObjectDropped;
}

// Lets the user fill in the parameters of a call script. With a view the finished text is inserted
// there for later use; with null it starts running in the window at once. False means there was no
// script, the dialog was cancelled or the run did not start.
bool KQueryObjectCommands::ExecuteProcedure(const SDbObject& object, CEditObjView* view) {
    CString script;
    if (!RequestObjectScript(object, kExecuteRequest, 0, script) || script.IsEmpty()) {
        return false;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    const CString ok_text = TranslateCaption(view != nullptr ? u"ScriptExecute" : u"ExecuteProc");
    const CString caption(LangText(u"AssignParams"));
    const CString cancel_text(LangText(u"Cancel"));
    CDlgTemplateParams dialog(&m_frame, nullptr, ok_text.GetString(), caption.GetString(), cancel_text.GetString(),
                              dialect);
    if (!dialog.Run(script, dialect, m_frame.GetTemplates().GetExportDateFormat(), /*wrap=*/false)) {
        return false;
    }
    if (view != nullptr) {
        InsertScriptOnOwnLines(*view, dialog.GetResultText(), kInsertPlain);
        view->setFocus();
        return true;
    }
    const CString text = dialog.GetResultText();
    return m_frame.StartExecution(text, -1, 0);
}

// Shows the INSERT template with a field per value and leaves the work to OnInsertRowConfirmed,
// which the dialog calls when the user confirms. The dialog's own result is therefore not used
// here.
void KQueryObjectCommands::InsertNewRow(const SDbObject& object) {
    CString script;
    if (!RequestObjectScript(object, kInsertRowRequest, m_frame.GetHost().GetFormatterFlags().value_or(0), script) ||
        script.IsEmpty()) {
        return;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    const CString ok_text = TranslateCaption(u"TInsert");
    const CString caption(LangText(u"AssignTableValue"));
    const CString cancel_text(LangText(u"Cancel"));
    CDlgTemplateParams dialog(&m_frame, nullptr, ok_text.GetString(), caption.GetString(), cancel_text.GetString(),
                              dialect);
    dialog.ShowGenerateOnly(true);
    m_insert_row_table = object;
    // The dialog is given a bare pointer to this listener, so the listener has to exist until Run
    // returns. It is released right after, before the next insert creates another.
    m_insert_row_events = std::make_unique<KDelegator<KQueryObjectCommands, CDlgTemplateParams>>(
        this, &KQueryObjectCommands::OnInsertRowConfirmed);
    dialog.GetOkListeners().Subscribe(m_insert_row_events.get());
    dialog.Run(script, dialect, m_frame.GetTemplates().GetExportDateFormat(), /*wrap=*/false);
    m_insert_row_events.reset();
}

// Called from inside the dialog's Run. In generate-only mode the statement goes to the active
// script view and nothing reaches the server; otherwise it is executed and logged.
bool KQueryObjectCommands::OnInsertRowConfirmed(const CDlgTemplateParams& dialog) {
    const CString& statement = dialog.GetResultText();
    if (dialog.IsGenerateOnly()) {
        if (CEditObjView* view = m_frame.GetActiveScriptView()) {
            CSQLScriptor* dialect = m_connection.GetDialect();
            CString text = statement;
            if (dialect != nullptr) {
                // In a script the statement is followed by others, so it gets the dialect's
                // delimiter. The one executed below is sent without it.
                text += Keyword(dialect->GetDialectString(DIALECT_PART_END));
            }
            InsertScriptOnOwnLines(*view, text, kInsertPlain);
            view->setFocus();
        }
        return true;
    }
    // The dialog's code stands between this callback and RunObjectCommand, so a database exception
    // is handled here and does not pass through the dialog's event handling.
    try {
        m_connection.SetSynchronous();
        if (!m_connection.Execute(statement.GetString(), kFetchModeDefault)) {
            TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_ICONERROR);
            return true;
        }
        // Logged after success alone, and before the message box, while the connection still holds
        // the affected row count of this statement.
        m_frame.GetStatementLog().LogStatement(statement, m_connection.GetRowsAffected(), 0, kChildFlagUserScript,
                                               nullptr);
        TwMessageBox(&m_frame, CString(LangText(u"RowInserted")), CString(), MB_OK);
    } catch (const CAsyncDBException&) {
        TwMessageBox(&m_frame, m_connection.GetResultText(), CString(), MB_ICONERROR);
    }
    return true;
}

// Three exports in one: INSERT statements into a view, rows into a data file, or INSERT statements
// into a script file. The first two return early, so the code after them is the script file path.
// False covers a cancelled file dialog as well as a failure, and a failure was shown to the user.
bool KQueryObjectCommands::ExportTableData(CEditObjView* view, const SDbObject& object, bool as_insert) {
    const bool generated = (m_frame.GetHost().GetScriptFlags() & SCRIPT_INSERT_ALL_COLUMNS) != 0;
    if (as_insert && view != nullptr) {
        CString text;
        CString error;
        {
            KBufferedOutput<CString, 4096> output(text);
            const bool written = ExportTableAsInsertScript(m_connection, output, &object, generated, &error);
            // The writer gathers output in a buffer of 4096, so the end of the script reaches the
            // text at the flush. Without it the last part could be missing when the text is
            // inserted. The block also ends the buffer's life before the text is used.
            output.Flush();
            if (!written) {
                // The exporter's own error wins; when it gives none, the failure came from the
                // server, and the connection has the text.
                TwMessageBox(&m_frame, error.IsEmpty() ? m_connection.GetResultText() : error, CString(), MB_ICONERROR);
                return false;
            }
        }
        InsertScriptOnOwnLines(*view, text, kInsertPlain);
        view->setFocus();
        return true;
    }
    if (!as_insert) {
        // The rows are fetched before a file is asked for, so a table that cannot be read fails
        // without troubling the user for a name. Cancelling the file dialog then leaves no file
        // behind.
        if (!FetchTableRows(object, kFetchModeBlocks)) {
            return false;
        }
        KFileDialog dialog(/*open=*/false, u"csv", nullptr,
                           u"Text Files (*.txt;*.csv)|*.txt;*.csv|HTML Files (*.htm;*.html)|*.htm;*.html|"
                           u"XML Files (*.xml)|*.xml|All Files (*.*)|*.*||",
                           &m_frame);
        if (dialog.Run() != QDialog::Accepted || dialog.GetPathName().IsEmpty()) {
            return false;
        }
        const CString path = dialog.GetPathName();
        KDataExporter exporter;
        CString error;
        if (!ExportDataSetToFile(exporter, &m_connection, m_connection.GetResultSet(), path.GetString(),
                                 static_cast<ETextEncoding>(KFileDialog::GetEncoding()), nullptr,
                                 ExportKindFromFileName(path.GetString()), error)) {
            TwMessageBox(&m_frame, error, CString(), MB_ICONERROR);
            return false;
        }
        m_frame.GetHost().BroadcastFileChanges();
        return true;
    }
    // The default name: database, ".", the table and today's date.
    CSQLScriptor* dialect = m_connection.GetDialect();
    CString name = m_connection.GetCurrentDatabase();
    name += u".";
    if (dialect != nullptr) {
        CString written;
        // Flags of 0 ask for neither quotes nor the owner, as the result becomes part of a file
        // name. For a table orders in the database sales the name starts with sales.orders, then a
        // space and the day.
        name += dialect->FormatQualifiedName(object, written, 0);
    } else {
        name += object.name;
    }
    name += u" ";
    name += FromQString(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const CString filter = m_frame.GetHost().GetScriptFileFilter();
    KFileDialog dialog(/*open=*/false, u"sql", name.GetString(),
                       filter.IsEmpty() ? u"SQL Files (*.sql)|*.sql|All Files (*.*)|*.*||" : filter.GetString(),
                       &m_frame);
    const CString folder = m_frame.GetHost().GetScriptFolder();
    // Without a configured script folder the dialog keeps its own starting folder.
    if (!folder.IsEmpty()) {
        dialog.setDirectory(ToQString(folder));
    }
    if (dialog.Run() != QDialog::Accepted || dialog.GetPathName().IsEmpty()) {
        return false;
    }
    const CString path = dialog.GetPathName();
    // The host hears of the chosen path before anything is written, so it learns of it even if the
    // export then fails.
    m_frame.GetHost().OnScriptFileChosen(path);
    CString error;
    if (!ExportTableAsInsertScriptToFile(m_connection, path.GetString(),
                                         static_cast<ETextEncoding>(KFileDialog::GetEncoding()), &object, generated,
                                         error)) {
        CString text(LangText(u"UnableToOpenFile"));
        text += u"\n";
        text += error;
        TwMessageBox(&m_frame, text, CString(), MB_ICONERROR);
        return false;
    }
    // Announced after the file is complete. A failed or cancelled export returns earlier and
    // announces nothing.
    m_frame.GetHost().BroadcastFileChanges();
    return true;
}

// Writes the table's rows to a new workbook and opens it. As with the data file, the rows are
// fetched before the name is asked for, and the result set is read straight from the connection,
// so no other statement may run between the two.
bool KQueryObjectCommands::ExportToExcel(const SDbObject& object) {
    if (!FetchTableRows(object, kFetchModeDefault)) {
        return false;
    }
    KFileDialog dialog(/*open=*/false, u"xlsx", object.name, u"Excel Workbooks (*.xlsx)|*.xlsx|All Files (*.*)|*.*||",
                       &m_frame);
    if (dialog.Run() != QDialog::Accepted || dialog.GetPathName().IsEmpty()) {
        return false;
    }
    const CString path = dialog.GetPathName();
    SDBDataSet& set = m_connection.GetResultSet();
    CString message;
    CString error;
    if (!ExportToExcelFile(path.GetString(), nullptr, set, &set, kExcelNewWorkbook, object.name, message, error)) {
        CString text(LangText(u"FailedExcelExport"));
        text += error;
        TwMessageBox(&m_frame, text, CString(), MB_ICONERROR);
        return false;
    }
    // A message without a failure is a remark about an export that did succeed, so it is shown as
    // information and the workbook is opened all the same.
    if (!message.IsEmpty()) {
        TwMessageBox(&m_frame, message, CString(), MB_ICONINFORMATION);
    }
    m_frame.GetHost().BroadcastFileChanges();
    CResultView::OpenFileOrTell(&m_frame, path);
    return true;
}

// Writes a statement for the columns selected under one table in the object list. It builds the
// text locally from the tree's item names, so unlike the table's own script commands it sends no
// script request.
void KQueryObjectCommands::InsertColumnScript(UINT id, const SDbObject& table, QTreeWidgetItem* table_item,
                                              const std::vector<QTreeWidgetItem*>& selection) {
    CEditObjView* view = m_frame.GetActiveScriptView();
    CSQLScriptor* dialect = m_connection.GetDialect();
    CObjectListView* list = m_frame.GetObjectList().GetView();
    if (view == nullptr || dialect == nullptr || list == nullptr) {
        return;
    }
    DWORD name_flags = NAME_QUOTED;
    if ((m_frame.GetHost().GetScriptFlags() & SCRIPT_WITH_OWNER) != 0) {
        name_flags |= NAME_WITH_OWNER;
    }
    CString table_name;
    dialect->FormatQualifiedName(table, table_name, name_flags);
    std::vector<CString> names;
    for (QTreeWidgetItem* item : selection) {
        // A selection can reach over several tables. Columns of another table, and items that are
        // not direct children of this one, are left out, since the statement names this table
        // alone.
        if (item->parent() == table_item) {
            names.push_back(list->GetItemName(item));
        }
    }
    // An empty list would give broken statements such as a SELECT without columns, and the INSERT
    // text below counts on at least one name.
    if (names.empty()) {
        return;
    }
    const auto joined = [&names] {
        CString out;
        for (size_t index = 0; index < names.size(); ++index) {
            if (index > 0) {
                out += u", ";
            }
            out += names[index];
        }
        return out;
    };
    CString text;
    switch (id) {
    case ID_SCRIPT_SELECT:
        text = Keyword(u"SELECT ") + joined() + Keyword(u" FROM ") + table_name + u"\n";
        break;
    case ID_COLUMN_INSERT:
        // The caret mark takes the first value's place and the loop adds a comma for each further
        // column. Columns a, b and c of t give INSERT INTO t (a, b, c), then VALUES (^, , ), which
        // leaves two commas for three values.
        text = Keyword(u"INSERT INTO ") + table_name + u" (" + joined() + u")\n" + Keyword(u"VALUES") + u" (^";
        for (size_t index = 1; index < names.size(); ++index) {
            text += u", ";
        }
        text += u")";
        break;
    case ID_COLUMN_UPDATE:
        // Each column gets a line of its own, with the comma at the start of the following one.
        // Columns a and b of t give UPDATE t, then SET a = ^, then , b = with its value left open.
        text = Keyword(u"UPDATE ") + table_name + u" \n  " + Keyword(u"SET ");
        for (size_t index = 0; index < names.size(); ++index) {
            if (index > 0) {
                text += u", ";
            }
            text += names[index];
            text += u" = ";
            if (index == 0) {
                text += u"^";
            }
            text += u"\n  ";
        }
        break;
    default:
        // Other ids insert nothing, so an empty text never reaches the view.
        return;
    }
    InsertScriptOnOwnLines(*view, text, kInsertTemplate);
    view->setFocus();
}

// ---- Commands -------------------------------------------------------------------------------

CDlg_ObjectProperties* KQueryObjectCommands::OpenProperties(const SDbObject& object) {
    // The transfer record is shared, so it is reset before the connection and the object are put
    // in; nothing from an earlier use can remain. It is filled before the dialog is created.
    SObjectTransfer& transfer = GetObjectTransfer();
    transfer.Reset();
    transfer.handler = &m_connection;
    transfer.object = object;
    // A child of the window: it goes with the window, before the connection
    // its pages are bound to.
    auto* dialog = new CDlg_ObjectProperties(&m_frame);
    dialog->Create();
    dialog->show();
    // The frame owns the dialog as its Qt parent, so the caller may use the pointer but must not
    // delete it. The dialog is shown without waiting for it to close.
    return dialog;
}

// Runs a script view item on the object named at the caret by turning it into an ordinary object
// command. When the caret names no known object, nothing happens and nothing is said.
void KQueryObjectCommands::RunCaretCommand(UINT id) {
    // The keys are read before the lookup, which may have to load from the server; by its end the
    // user may have let go of them.
    SetObjectCommandKeys(QGuiApplication::keyboardModifiers());
    const std::optional<SDbObject> object = ObjectAtCaret();
    if (!object) {
        return;
    }
    if (id == ID_LOCATE_OBJECT) {
        if (CObjectListView* list = m_frame.GetObjectList().GetView()) {
            list->SelectObject(*object);
        }
        return;
    }
    // Two ids are translated to the object list's commands: the temporary object's drop and the
    // script in a new tab. The rest keep their id, and RunObjectCommand has cases for them.
    const UINT command = id == ID_DROP_TEMP_OBJECT       ? UINT(ID_OBJECT_DROP)
                         : id == ID_SCRIPT_OBJECT_IN_NEW ? UINT(ID_SCRIPT_CREATE)
                                                         : id;
    // The script view flag makes the script open in a tab of its own and makes the drop skip its
    // question. The other caret commands pass 0 and run as for a single object outside a
    // selection.
    const DWORD list_flags = id == ID_DROP_TEMP_OBJECT || id == ID_SCRIPT_OBJECT_IN_NEW ? kObjectFromScriptView : 0;
    RunObjectCommand(*object, command, list_flags);
}

// Sets whether an item is enabled from the menu's object, its type, the size of the selection, the
// connection and the production restrictions. An id without a case needs a connection and nothing
// else.
bool KQueryObjectCommands::UpdateMenuCommand(UINT id, SCommandState& state) {
    const KQueryObjectList& list = m_frame.GetObjectList();
    if (!list.GetMenuObject()) {
        // Outside an object menu these commands have no object.
        state.enabled = false;
        return true;
    }
    const SDbObject& object = *list.GetMenuObject();
    // What Production mode refuses shows disabled on such a connection.
    const auto refused_here = [this](DWORD prod_bit) {
        return m_connection.IsProduction() && (m_frame.GetHost().GetProdOptions() & prod_bit) != 0;
    };
    // Checked silently, since this runs to draw menu items and must not raise a message.
    const bool connected = m_frame.CheckConnected(/*silent=*/true);
    const bool one_object = list.GetMenuSelectionCount() == 1;
    switch (id) {
    case ID_LOCATE_IN_SCRIPT:
        state.enabled = one_object;
        return true;
    case ID_MODIFY_TABLE_DATA:
    case ID_INSERT_NEW_ROW:
        // Editing works on a single table, so a selection of several disables it, while drop and
        // truncate below accept several objects.
        state.enabled = IsTableOrView(object) && one_object && connected && !refused_here(kRestrictTableEdit);
        return true;
    case ID_OBJECT_DROP:
        state.enabled = connected && !refused_here(kRestrictDrop);
        return true;
    case ID_OBJECT_TRUNCATE:
        state.enabled = IsTableOrView(object) && connected && !refused_here(kRestrictTruncate);
        return true;
    case ID_EXECUTE_PROC:
    case ID_SCRIPT_EXECUTE:
        state.enabled = IsRoutine(object) && connected;
        return true;
    case ID_ADD_COLUMN:
        state.enabled = object.GetObjectType() == OBJ_TABLE && connected;
        return true;
    case ID_OBJECT_SELECT_STAR:
    case ID_OBJECT_EXPORT_INSERT:
    case ID_OBJECT_EXPORT_FILE:
    case ID_CURRENT_SCRIPT:
    case ID_OBJECT_EXPORT_EXCEL:
        state.enabled = IsTableOrView(object) && connected;
        return true;
    default:
        state.enabled = connected;
        return true;
    }
}

void KQueryObjectCommands::RegisterCommands(KCommandTable& table) {
    table.SetOwner("object commands");
    // The commands of the object menus this window runs, when an object
    // menu's item is reached through the routing (an object menu runs the
    // choice it returns itself). The others (the hand-overs without a
    // taker) stay disabled; the import items are the import's.
    table.Add(
        {ID_COLUMN_INSERT,        ID_SCRIPT_SELECT,       ID_COLUMN_UPDATE,         ID_OBJECT_SELECT_STAR,
         ID_SCRIPT_CREATE,        ID_SCRIPT_PACKAGE_BODY, ID_SCRIPT_PACKAGE_HEADER, ID_MODIFY_TABLE_DATA,
         ID_OBJECT_DROP,          ID_OBJECT_TRUNCATE,     ID_EXECUTE_PROC,          ID_SCRIPT_EXECUTE,
         ID_EDIT_PROCEDURE,       ID_LOCATE_IN_SCRIPT,    ID_INSERT_NEW_ROW,        ID_SCRIPT_PERMISSIONS,
         ID_OBJECT_EXPORT_INSERT, ID_OBJECT_EXPORT_FILE,  ID_CURRENT_SCRIPT,        ID_OBJECT_EXPORT_EXCEL,
         ID_QUICK_DIFF_OBJECT,    ID_ADD_COLUMN},
        [this](UINT id) {
            const std::optional<SDbObject>& object = m_frame.GetObjectList().GetMenuObject();
            if (!object) {
                return;
            }
            // The command gets a value of its own and not a reference into the object list, whose
            // menu object may change while a dialog of the command is open.
            const SDbObject copy = *object;
            SetObjectCommandKeys(QGuiApplication::keyboardModifiers());
            RunObjectCommand(copy, id, 0);
        },
        [this](UINT id, SCommandState& state) { return UpdateMenuCommand(id, state); });
    table.Add(
        {ID_DROP_TEMP_OBJECT, ID_SELECT_STAR_AT_CARET, ID_EXECUTE_AT_CARET, ID_LOCATE_OBJECT, ID_SCRIPT_OBJECT_IN_NEW},
        [this](UINT id) { RunCaretCommand(id); },
        [this](UINT, SCommandState& state) {
            // Whether the word names an object is asked of the server only
            // when the command runs.
            state.enabled = m_frame.CheckConnected(/*silent=*/true) && !NameAtCaret().IsEmpty();
            return true;
        });
    // From an item's menu Properties shows that object, not the one at the
    // script's caret.
    table.Add(
        {ID_OBJECT_PROPERTIES},
        [this](UINT) {
            if (const std::optional<SDbObject>& object = m_frame.GetObjectList().GetMenuObject()) {
                OpenProperties(*object);
                return;
            }
            // Without an item's menu the object at the script's caret is meant.
            ShowObjectProperties();
        },
        [this](UINT, SCommandState& state) {
            if (m_frame.GetObjectList().GetMenuObject()) {
                state.enabled = !m_connection.IsDisconnected();
                return true;
            }
            state.enabled = m_frame.CheckConnected(/*silent=*/true) && !NameAtCaret().IsEmpty();
            return true;
        });
    table.Add(
        {ID_SEARCH_IN_DB}, [this](UINT) { SearchInDatabase(); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_frame.CheckConnected(/*silent=*/true);
            return true;
        });
    table.Add(
        {ID_GENERATE_SCRIPTS}, [this](UINT) { GenerateScripts(); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_frame.CheckConnected(/*silent=*/true);
            return m_frame.GetHost().HasGenerateScripts();
        });
}

// ---- The script view's context menu -------------------------------------------------------

void KQueryObjectCommands::ShowScriptContextMenu(const QPoint& screen_point) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, m_frame.GetHost().GetCommandRegistry())) {
        return;
    }
    CNewMenu* popup = menu.GetSubMenu(kScriptViewContextPopup);
    if (popup != nullptr) {
        // The items of the object at the caret go at the end, for this
        // object only.
        for (UINT id : {ID_DROP_TEMP_OBJECT, ID_SELECT_STAR_AT_CARET, ID_EXECUTE_AT_CARET}) {
            popup->DeleteMenu(id, /*flags=*/0);
        }
        if (const std::optional<SDbObject> object = ObjectAtCaret()) {
            const CString name(object->name);
            if ((object->flags & kObjectFlagTemporary) != 0) {
                popup->AppendODMenu(CString(u":DROP ") + name, 0, ID_DROP_TEMP_OBJECT);
            }
            if (IsTableOrView(*object)) {
                popup->AppendODMenu(CString(u":SELECT * FROM ") + name, 0, ID_SELECT_STAR_AT_CARET);
            }
            if (IsRoutine(*object)) {
                CString caption(u":");
                caption += TranslateCaption(u"ExecuteProc");
                caption += u" ";
                // A routine inside a package is shown with its package, as in pkg.calc; a null or
                // an empty parent leaves the bare name.
                if (object->parent != nullptr && object->parent[0] != 0) {
                    caption += object->parent;
                    caption += u".";
                }
                caption += name;
                popup->AppendODMenu(caption, 0, ID_EXECUTE_AT_CARET);
            }
        }
    }
    // Unlike in TrackObjectMenu the choice is not returned but sent to the frame as a command,
    // where the handlers added in RegisterCommands take it. RunCaretCommand then looks the object
    // up again.
    menu.TrackSubMenu(kScriptViewContextPopup, screen_point, &m_frame, /*return_command=*/false);
}

// ---- The object at the caret --------------------------------------------------------------------

namespace {

// A part of a name as the server reads it: written bare, its ASCII letters
// folded where the server folds bare names (to lower case on one that quotes
// mixed and upper case names, to upper case on one that quotes mixed and
// lower case names); quoted, as written.
std::u16string AsServerReadsIt(CSQLScriptor& dialect, const char16_t* part, bool quoted) {
    std::u16string text(TextOrEmpty(part));
    const int rule = dialect.GetQuotingRule();
    // Folding is read from the quoting rule: a server that needs quotes for mixed and upper case
    // names must fold bare ones to lower case. There, a bare Orders becomes orders and a quoted
    // one stays Orders.
    const bool folds_to_lower = (rule & (QUOTE_MIXED_CASE | QUOTE_UPPER_CASE)) == (QUOTE_MIXED_CASE | QUOTE_UPPER_CASE);
    const bool folds_to_upper = (rule & (QUOTE_MIXED_CASE | QUOTE_LOWER_CASE)) == (QUOTE_MIXED_CASE | QUOTE_LOWER_CASE);
    // Equal values mean that neither direction applies, or that the rule sets all three bits and
    // gives no single direction. The name is then looked for as written.
    if (quoted || folds_to_lower == folds_to_upper) {
        return text;
    }
    for (char16_t& ch : text) {
        if (folds_to_lower && ch >= u'A' && ch <= u'Z') {
            ch = static_cast<char16_t>(ch - u'A' + u'a');
        } else if (folds_to_upper && ch >= u'a' && ch <= u'z') {
            ch = static_cast<char16_t>(ch - u'a' + u'A');
        }
    }
    return text;
}

} // namespace

// Returns the name as written, quotes and qualifiers included, without asking the server, so that
// menu updates can call it often. A line without a qualified name at the caret falls back to the
// word there.
CString KQueryObjectCommands::NameAtCaret() const {
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr) {
        return CString();
    }
    const STextPos caret = view->GetCaret();
    const CTextBuffer* buffer = view->GetTextBuffer();
    // The caret's line is checked against the view's line count before its text is read.
    if (buffer != nullptr && caret.y >= 0 && caret.y < view->GetLineCount()) {
        const char16_t* text = view->GetLineText(caret.y);
        const int length = view->GetLineLength(caret.y);
        // The caret counts display columns, which differ from character positions, for instance
        // after a tab. The result is held to the line's length, since the caret can stand beyond
        // the end of the text.
        const int pos = std::min(buffer->ColumnToChar(caret.y, caret.x), length);
        int first = 0;
        int last = 0;
        if (text != nullptr && FindQualifiedNameAt(text, length, pos, first, last)) {
            return CString(text + first, last - first);
        }
    }
    return view->GetWordAtCaret(/*prefer_selection=*/false);
}

// Finds the object the caret's name stands for, or nothing. The name is handed out as soon as it
// is read, so a caller can tell "no name there" from "name not found". It stays untouched when
// there is no script view or no connection.
std::optional<SDbObject> KQueryObjectCommands::ObjectAtCaret(CString* name) {
    if (m_frame.GetActiveScriptView() == nullptr || !m_frame.CheckConnected(/*silent=*/true)) {
        return std::nullopt;
    }
    const CString written = NameAtCaret();
    if (name != nullptr) {
        *name = written;
    }
    CSQLScriptor* dialect = m_connection.GetDialect();
    SQualifiedName pattern;
    // A text that does not parse as a name is not looked for; neither is any text when no dialect
    // is there to say how names fold.
    if (written.IsEmpty() || dialect == nullptr || pattern.Parse(written.GetString()) == 0) {
        return std::nullopt;
    }
    // The cache holds names as the catalog does: a part written bare is
    // looked for as the server reads it, so that "orders" on a server that
    // folds to lower case is the table orders and not "Orders" beside it.
    SDbObject lookup = pattern;
    // Name and owner are folded separately, because each can be quoted or bare by itself, as in
    // Sales."Orders". The two strings are locals that live until the lookup has returned.
    const std::u16string read_name = AsServerReadsIt(*dialect, pattern.name, pattern.IsNameQuoted());
    const std::u16string read_owner = AsServerReadsIt(*dialect, pattern.owner, pattern.IsOwnerQuoted());
    lookup.name = read_name.c_str();
    lookup.owner = read_owner.c_str();
    return m_frame.FindCachedObject(lookup, /*allow_load=*/true);
}

// Opens Properties for the object at the caret. The result is null when there is no such object;
// otherwise it is the dialog owned by the frame, as OpenProperties returns it.
CDlg_ObjectProperties* KQueryObjectCommands::ShowObjectProperties() {
    CString name;
    const std::optional<SDbObject> object = ObjectAtCaret(&name);
    if (!object) {
        // Only a command that had a name to look for says it found nothing.
        if (!name.IsEmpty()) {
            TwMessageBox(&m_frame, name + u" " + LangText(u"NotFound"), CString(), MB_ICONINFORMATION);
        }
        return nullptr;
    }
    return OpenProperties(*object);
}

// ---- Database dialogs ---------------------------------------------------------------------------
// Search in Database runs on the window's own connection; Generate Scripts
// on a connection of the host's own.

bool KQueryObjectCommands::SearchInDatabase() {
    if (!m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    SDBDataSet results;
    {
        CDbSearchDlg dialog(m_connection, m_frame.GetActiveScriptView(), &m_frame);
        dialog.exec();
        // The rows are swapped out before the dialog is destroyed at the end of the block, as they
        // belong to it until then.
        results.Swap(dialog.GetResults());
    }
    // The dialog borrowed the connection while it ran.
    m_connection.SetOwnerWindow(m_frame.GetHwnd());
    if (results.GetRowCount() > 0) {
        CResultView& view = m_frame.GetResults();
        // The result view is prepared as for a statement's run before the rows go in as the first
        // and single result, with status and time given as zero.
        view.PrepareRun();
        const int rows = results.GetRowCount();
        view.ShowResultSet(results, rows, /*statement_number=*/1, /*return_status=*/0, /*elapsed_ms=*/0);
        view.ShowResultCounters(view.GetShownResultView());
    }
    return true;
}

bool KQueryObjectCommands::GenerateScripts() {
    IChildFrameHost& host = m_frame.GetHost();
    if (!host.HasGenerateScripts() || !m_frame.CheckConnected(/*silent=*/false)) {
        return false;
    }
    // The database (schema) the window shows: a statement of the script may
    // have moved the session to another since (a SET search_path), and the
    // user scripts what the window shows.
    CString database;
    if (const CComboColumnBox* combo = m_frame.GetDatabaseCombo(); combo != nullptr) {
        database = FromQString(combo->currentText());
    }
    // A window without the database box, or with nothing chosen in it, falls back to the session's
    // current database.
    if (database.IsEmpty()) {
        database = m_connection.GetCurrentDatabase();
    }
    const std::optional<CString> output =
        host.RunGenerateScripts(m_connection, database, m_frame.GetActiveScriptView());
    // No value means that the scripts were not generated. An empty value is still a success, but
    // names no file to open, so the function returns true without opening a tab.
    if (!output) {
        return false;
    }
    if (!output->IsEmpty()) {
        m_frame.GetScriptFiles().OpenScriptFile(*output);
    }
    return true;
}
