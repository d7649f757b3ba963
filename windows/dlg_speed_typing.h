#pragma once
// CDlgSpeedTyping: the table of speed-typing shortcuts in a grid, edited in
// place (Shortcut, Substitution Value). Empty rows below the entries take new
// shortcuts; Save writes every row with a shortcut to the speed-typing file
// and makes them the program's table (editor/speed_typing.h), Cancel leaves
// both as they were. A file that cannot be written is reported and the new
// table still takes effect; the dialog closes either way. Save with no
// shortcut left asks before it replaces a file that holds some (No keeps the
// file and the dialog open).
//
// Window thread only.

#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/format/cell_format.h"
#include "grid/format/grid_data.h"
#include "grid/format/string_table.h"
#include "platform/core/c_string.h"
#include "windows/dlg_base.h"

class CGridWnd;
class QPushButton;

inline constexpr int IDD_SPEED_TYPING = 288;
// The rows grow to the next multiple of this above the number of entries.
inline constexpr int kSpeedTypingRowStep = 50;

class CDlgSpeedTyping : public CDlgBase, public IGridData, public ICellEditHandler {
    Q_OBJECT

public:
    // `path` is the file Save writes (the setting's path when empty).
    explicit CDlgSpeedTyping(QWidget* parent, const CString& path = CString());
    ~CDlgSpeedTyping() override;
    int GetTemplateId() const override {
        return IDD_SPEED_TYPING;
    }

    // The grid in place of its placeholder, the table filled from the
    // program's entries; show() runs it once.
    void InitSpeedTypingDialog();
    // Save: the rows with a shortcut become the table and the file.
    void accept() override;
    void reject() override;

    KStringTable& GetTable() {
        return m_table;
    }
    CGridWnd* GetGrid() const {
        return m_grid;
    }
    QPushButton* GetSaveButton() const {
        return m_save;
    }

    // ---- IGridData ----
    int GetRowCount() const override;
    int GetColumnCount() const override;
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override;
    int FindColumn(const char16_t* title) const override;
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    int GetColumnWidth(int column) const override;

    // ---- ICellEditHandler ----
    bool CanEditCell(CGridWnd* grid, int row, int column) override;
    bool SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) override;
    const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool OnGridEvent(const KGuiEvent& event);

    CString m_path;
    bool m_initialised = false;
    KStringTable m_table;
    int m_widths[2] = {-1, -1};
    CGridWnd* m_grid = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    KDelegator<CDlgSpeedTyping, KGuiEvent> m_grid_events;
};
