#pragma once
// CDlgTemplateParams: asks for the values of template parameters in a small
// grid (Name, Type, Value; the Value column is edited in place). It serves
// two kinds of callers:
//   - template texts: Run collects the placeholders of the text
//     (template_params.h), or of every line of an SQL editor view, and on OK
//     replaces each of them by its value turned into an SQL literal; the
//     caller reads GetResultText, or finds the view's lines replaced;
//   - lists of parameters the caller adds itself with AddParam (variables to
//     assign, a procedure's arguments), whose values it reads after OK with
//     GetValue and GetSubst.
// A listener of the OK event (GetOkListeners) that answers true keeps the
// dialog open, for a caller that acts on every OK (inserting one row after
// another). The GenerateOnly box shows only when asked for.
//
// The parameters are kept in a KStringTable with the columns Name, Type,
// Value, Subst and Flags; the dialog shows it through its own IGridData. The
// dialog opens where the last one was closed (kept for the program's life),
// with its own height.
//
// Window thread only.

#include <QRect>

#include <optional>

#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "grid/format/string_table.h"
#include "platform/core/c_string.h"
#include "windows/dlg_base.h"
#include "windows/template_params.h"

class CEditObjView;
class CGridWnd;
class CSQLScriptor;
class QCheckBox;
class QPushButton;

inline constexpr int IDD_TEMPLATE_PARAMS = 289;
inline constexpr int kGenerateOnlyCheckId = 1302;

// Columns of the parameter table.
enum ETemplateParamColumn : int {
    kParamColumnName = 0,
    kParamColumnType = 1,
    kParamColumnValue = 2,
    kParamColumnSubst = 3,
    kParamColumnFlags = 4,
};

// Grid style bits the dialog's grid gets on top of the defaults.
inline constexpr DWORD kTemplateGridStyleA = 0x482010;
inline constexpr DWORD kTemplateGridStyleB = 0x1800060;

class CDlgTemplateParams : public CDlgBase, public IGridData, public ICellEditHandler {
    Q_OBJECT

public:
    // `view` (may be null) is the editor whose lines Run reads and replaces;
    // the texts (may be null) replace the OK button's, the caption and the
    // Cancel button's.
    CDlgTemplateParams(QWidget* parent, CEditObjView* view, const char16_t* ok_text, const char16_t* caption,
                       const char16_t* cancel_text, CSQLScriptor* dialect);
    ~CDlgTemplateParams() override;
    int GetTemplateId() const override {
        return IDD_TEMPLATE_PARAMS;
    }

    // Appends a parameter; false for an empty name or one already in the
    // table (ignoring case).
    bool AddParam(const char16_t* name, const char16_t* type, const char16_t* value, int flags);
    // Collects the placeholders (Prepare) and, when there is a parameter,
    // shows the dialog modally: true when it ended with OK. Without a
    // parameter the text is the result as it is (true), or, with no text,
    // the answer is false.
    bool Run(const CString& text, CSQLScriptor* dialect, int date_style, bool wrap);
    // Run's steps before the dialog shows: stores the arguments and collects
    // the placeholders. Returns the number of parameters.
    int Prepare(const CString& text, CSQLScriptor* dialect, int date_style, bool wrap);
    // The dialog's own initialisation, once, before it shows: the grid in its
    // place, the column widths and row heights, the dialog grown to show
    // every row, and its place. Run and show() call it.
    void InitTemplateDialog();

    // OK: the substitutions, the replaced text or view lines, the listener;
    // unless the listener keeps it open, the rectangle is kept and the
    // dialog ends with Accepted.
    void accept() override;
    void reject() override;

    void ShowGenerateOnly(bool show) {
        m_show_generate_only = show;
    }
    bool IsGenerateOnly() const;
    const CString& GetResultText() const {
        return m_result_text;
    }
    KStringTable& GetTable() {
        return m_table;
    }
    CString GetValue(int row) const;
    CString GetSubst(int row) const;
    CGridWnd* GetGrid() const {
        return m_grid;
    }
    QPushButton* GetOkButton() const {
        return m_ok;
    }
    QCheckBox* GetGenerateOnlyBox() const {
        return m_generate_only;
    }
    // The OK event: a subscriber answering true keeps the dialog open.
    KDelegate<CDlgTemplateParams>& GetOkListeners() {
        return m_ok_listeners;
    }

    static std::optional<QRect> GetSavedRect();
    static void ForgetSavedRectForTesting();

    // ---- IGridData ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    int GetRowHeight(int row, int default_height) const override;

    // ---- ICellEditHandler ----
    bool CanEditCell(CGridWnd* grid, int row, int column) override;
    bool SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) override;
    const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool OnGridEvent(const KGuiEvent& event);
    void MakeSubstitutions();
    void ReplaceInView();

    CEditObjView* m_view;
    CSQLScriptor* m_dialect;
    int m_date_style = -1;
    bool m_wrap = false;
    bool m_show_generate_only = false;
    bool m_initialised = false;
    CString m_ok_text;
    CString m_caption;
    CString m_cancel_text;
    CString m_text;
    CString m_result_text;
    KStringTable m_table;
    SCellFormat m_value_format;
    SCellFormat m_type_format;
    SCellFormat m_type_marked_format;
    SCellFormat m_type_default_format;
    CGridWnd* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    QCheckBox* m_generate_only = nullptr;
    KDelegate<CDlgTemplateParams> m_ok_listeners;
    KDelegator<CDlgTemplateParams, KGuiEvent> m_grid_events;
};
