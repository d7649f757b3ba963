#pragma once
// The query window's object commands: what the object menus of the object
// list and the script view's object items do with one object (scripts put
// into a script view, statements run on the connection, dialogs, exports of
// a table's rows), the object at the script view's caret with its Object
// Properties, Search in Database and Generate Scripts. Made with the window.

#include <QPoint>
#include <Qt>

#include <memory>
#include <optional>
#include <vector>

#include "dbaccess/db_object.h"
#include "foundation/delegate.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class CChildFrame;
class CDlg_ObjectProperties;
class CDlgTemplateParams;
class CEditObjView;
class KCommandTable;
class KConnectionHandler;
struct SCommandState;
class QTreeWidgetItem;

// List flags of KQueryObjectCommands::RunObjectCommand.
inline constexpr DWORD kObjectFromScriptView = 0x1; // the script view's menu: new tab, plain DROP of a temporary table
inline constexpr DWORD kObjectInSelection = 0x2;    // one of the object list's selected objects
inline constexpr DWORD kObjectFirstSelected = 0x4;
inline constexpr DWORD kObjectLastSelected = 0x8;
// Result bits of KQueryObjectCommands::RunObjectCommand (0: done or failed).
inline constexpr DWORD kObjectCancelled = 0x10; // the user said no: the selection's later objects are left
inline constexpr DWORD kObjectDropped = 0x20;   // the object's item goes
inline constexpr DWORD kObjectTruncated = 0x40; // the table's row count is 0

class KQueryObjectCommands {
public:
    explicit KQueryObjectCommands(CChildFrame& frame);
    ~KQueryObjectCommands();
    KQueryObjectCommands(const KQueryObjectCommands&) = delete;
    KQueryObjectCommands& operator=(const KQueryObjectCommands&) = delete;

    // The object menus' commands (while such a menu is open), the script
    // view's object items (34002-34006), Properties (34007), Search in
    // Database and Generate Scripts.
    void RegisterCommands(KCommandTable& table);

    // Runs an object command (the object menus' 311xx ids, Properties 34007)
    // on one object; `list_flags` are the kObject* bits above. Ctrl (the
    // text to the clipboard) and Shift (a new script tab) are the ones the
    // caller took when the command was chosen (SetObjectCommandKeys).
    // Returns the kObject* result bits; 0 also when the command failed (the
    // user was shown why).
    DWORD RunObjectCommand(const SDbObject& object, UINT id, DWORD list_flags);
    // The modifiers in force when an object command was chosen.
    void SetObjectCommandKeys(Qt::KeyboardModifiers keys) {
        m_object_keys = keys;
    }
    // Shows the object's popup of the shared context menus (the column
    // popup for a column) and returns the chosen command, without running
    // it; 0 when none was chosen.
    UINT TrackObjectMenu(const SDbObject& object, bool column, const QPoint& screen_point);
    // The column scripts (SELECT, INSERT, UPDATE) of the object list's
    // selected columns of a table at the caret of the active script view.
    void InsertColumnScript(UINT id, const SDbObject& table, QTreeWidgetItem* table_item,
                            const std::vector<QTreeWidgetItem*>& selection);
    // ExecuteProc (31117, no view: the call runs) and ScriptExecute (31118:
    // the call goes into `view`): the dialect's call script with its
    // parameters asked for. False when there is no script or the user
    // cancelled.
    bool ExecuteProcedure(const SDbObject& object, CEditObjView* view);
    // OK in the Insert New Row dialog: the filled INSERT runs (or, with
    // Generate Only, goes into the active script). Always true: the dialog
    // stays open for the next row.
    bool OnInsertRowConfirmed(const CDlgTemplateParams& dialog);
    // The table's rows as INSERT statements into `view` (CurrentScript) or
    // a file the user names (ToFileInsert), or, `as_insert` false, into a
    // delimited, XML or HTML file (ToFile). False when nothing was written.
    bool ExportTableData(CEditObjView* view, const SDbObject& object, bool as_insert);
    // Excel (31149): the table's rows into a new workbook the user names,
    // which then opens. False when nothing was written.
    bool ExportToExcel(const SDbObject& object);

    // The name at the caret of the active script view as written, with its
    // qualifiers and quotes ("sales"."Order Items"); else the word at the
    // caret; empty when there is neither.
    CString NameAtCaret() const;
    // The object named at the caret (NameAtCaret), found in the dialect's
    // object cache; a name the cache does not know has the cache read again
    // once (objects the window's own scripts made come after it was filled).
    // None while not connected and idle; `name`, when given, gets the name
    // looked for.
    std::optional<SDbObject> ObjectAtCaret(CString* name = nullptr);
    // Properties (34007): the current-object slots get the object at the
    // caret and this window's connection, and a modeless Object Properties
    // dialog opens on them. Null when there is no object at the caret.
    CDlg_ObjectProperties* ShowObjectProperties();
    // The script view's context menu (popup 0 of the shared menus) with the
    // items of the object at the caret at its end.
    void ShowScriptContextMenu(const QPoint& screen_point);
    // Search in Database (32806): the search dialog on the window's
    // connection, modal; the window owns the connection again afterwards and
    // shows the matches, when there are any, in the current result view.
    // False when not connected and idle.
    bool SearchInDatabase();
    // Generate Scripts (32905): the host's dialog for the current database,
    // with the active script view as the target; afterwards the single
    // output file is opened as a script when OpenAfter asked for it.
    bool GenerateScripts();

private:
    // The commands of the script view's object items, on the object at the caret.
    void RunCaretCommand(UINT id);
    bool UpdateMenuCommand(UINT id, SCommandState& state);
    // A modeless Object Properties dialog on `object`.
    CDlg_ObjectProperties* OpenProperties(const SDbObject& object);
    // A generated script to the clipboard, a new tab or the active view.
    void OutputGeneratedScript(UINT id, const CString& script, CEditObjView* view);
    // The DDL and source commands' script.
    void OutputObjectScript(UINT id, const SDbObject& object, DWORD list_flags, const CString& script,
                            CEditObjView* view);
    DWORD DropOrTruncate(const SDbObject& object, UINT id, DWORD list_flags);
    void InsertNewRow(const SDbObject& object);
    // A synchronous script request; false (the dialect's text left alone)
    // when refused.
    bool RequestObjectScript(const SDbObject& object, DWORD script_flags, DWORD layout_flags, CString& script);
    // The table's SELECT run synchronously into the connection's result set.
    bool FetchTableRows(const SDbObject& object, int fetch_mode);

    CChildFrame& m_frame;
    // The window's connection, which outlives it.
    KConnectionHandler& m_connection;
    // The keys held when the command was chosen.
    Qt::KeyboardModifiers m_object_keys;
    // What a command on several selected objects gathers from one object to
    // the next: the SELECT statements run together, the scripts compared
    // together.
    CString m_selection_script;
    // The Insert New Row dialog's table and subscription while it is open.
    SDbObject m_insert_row_table;
    std::unique_ptr<KDelegator<KQueryObjectCommands, CDlgTemplateParams>> m_insert_row_events;
};
