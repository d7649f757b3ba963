#pragma once
// CDlgSQLForm: a small spreadsheet form whose formulas write an SQL statement
// for one database object, run on the object's connection when the user
// presses Execute. The one form the program has is "AddColumn", offered for a
// table: the user types column names, types and NULL options into the grid,
// and the workbook's cell "R_SQL" composes the ALTER TABLE statement in the
// connection's dialect.
//
// The workbook is a KTable (forms/sheet) shown in a CGridWnd: the table is
// the grid's data source and, through the dialog, its edit handler. The
// dialog offers the formulas the object and the connection as script members:
// obj.name, db.server, db.schema and db.istype(text).
//
// The statement runs as a synchronous scripted request: the dialog waits, and
// the query window gets no completion for it. A request the connection
// refuses (another statement runs) or the server rejects shows the
// connection's text in an error box and leaves the dialog open with what the
// user typed.
//
// Window thread only.

#include "dbaccess/db_object.h"
#include "forms/compiler/script_object.h"
#include "forms/sheet/spreadsheet.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/grid_data.h"
#include "platform/core/c_string.h"
#include "windows/dlg_base.h"

class CGridWnd;
class KConnectionHandler;
class QPushButton;

inline constexpr int IDD_SQL_FORM = 371;
// The worksheet of the built-in workbook that adds columns.
inline constexpr const char16_t* kAddColumnForm = u"AddColumn";

class CDlgSQLForm : public CDlgBase, public ICellEditHandler, public IScriptObject {
    Q_OBJECT

public:
    explicit CDlgSQLForm(QWidget* parent);
    ~CDlgSQLForm() override;
    int GetTemplateId() const override {
        return IDD_SQL_FORM;
    }

    // The AddColumn form on `object` over `handler` (which outlives the
    // dialog), run modally. True when the user pressed Execute and the
    // statement ran. A workbook that does not load is told in a message box
    // and the form does not show (false).
    bool ShowForm(KConnectionHandler* handler, const SDbObject& object);
    // ShowForm's steps before the dialog runs, for a caller that shows it
    // itself: stores the handler and the object, loads the form `form_name`
    // of the built-in workbook, computes it and sizes the dialog to the
    // grid. Once per dialog. False when the workbook did not load (the grid
    // then shows nothing and Execute runs nothing; GetTable().GetLoadError()
    // says why).
    bool PrepareForm(KConnectionHandler* handler, const SDbObject& object, const char16_t* form_name = kAddColumnForm);

    // Execute: runs R_SQL's text on the connection. A refused or failed
    // request shows the connection's text and keeps the dialog open; so does
    // a form with a cell holding an error value, which runs nothing and names
    // the cell.
    void accept() override;

    // The text of the cell "R_SQL" as computed now; empty when there is no
    // such cell.
    CString GetStatement();
    CGridWnd* GetGrid() const {
        return m_grid;
    }
    KTable& GetTable() {
        return m_table;
    }
    QPushButton* GetOkButton() const {
        return m_ok;
    }
    QPushButton* GetCancelButton() const {
        return m_cancel;
    }

    // ---- ICellEditHandler: the table's ----
    bool CanEditCell(CGridWnd* grid, int row, int column) override;
    const KArray<const char16_t*>* GetCellEditor(CGridWnd* grid, int row, int column) override;
    bool SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) override;
    const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) override;

    // ---- IScriptObject ----
    bool FindMember(const char16_t* name, int kind, SScriptMember& member) override;
    bool GetSetProperty(int id, bool set, KStackValue& value) override;
    bool CallMethod(int id, KStackValue* arguments, KStackValue* result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool OnGridEvent(const KGuiEvent& event);
    bool OnTableChange(const KVIEW_CHANGE_EVENT& event);
    // The grid in place of the placeholder, its styles, colours and anchor.
    void CreateGrid();
    // The dialog grown or shrunk so that the grid shows every column and row.
    void FitToGrid();

    KTable m_table;
    CGridWnd* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    KDelegator<CDlgSQLForm, KGuiEvent> m_grid_events;
    KDelegator<CDlgSQLForm, KVIEW_CHANGE_EVENT> m_table_events;
    CString m_form_name;
    SDbObject m_object;
    KConnectionHandler* m_connection = nullptr;
};
