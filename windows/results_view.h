#pragma once
// CResultsView: the view of a floating results window (the "Results"
// document): a grid under a label, showing a copy of the result view a query
// window handed over, so that the rows stay while that window runs other
// statements.
//
// The hand-over is the process-wide object transfer record
// (dbaccess/db_object.h): the query window puts its shown view there, with an
// object whose schema is its current database and whose owner its server,
// and opens the document; OnInitialUpdate copies the view (the result sets
// share their rows with the query window's, which never changes them in
// place), titles the frame "server, database", writes the SQL of the first
// result set into the label and empties the record.
//
// Commands (as a command target of its frame's chain): the file and Excel
// exports, the grid's copies, print on a single page, frozen rows and
// columns, grid lines, transpose, grouping, totals, the row filters, print
// and Quick Diff of the selection. The context menu is popup 5 of the shared
// context menus; a click on a group row's header (or a double click in it)
// opens or closes the group, Ctrl for its whole level.
//
// Window thread only.

#include <QPointer>

#include <functional>

#include "foundation/delegate.h"
#include "foundation/gui/label.h"
#include "foundation/gui_event.h"
#include "grid/data_set_view.h"
#include "grid/grid_view.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_message_target.h"
#include "windows/command_table.h"

class ISelectionRange;
class QFont;
class SDBDataSet;

// The popup of the shared context menus (menu 150) the view shows.
inline constexpr int kResultsContextPopup = 5;
// Grid style bits the view's grid starts with.
inline constexpr DWORD kResultsGridStyle = 0x444C010;
// The label's colours.
inline constexpr COLORREF kResultsLabelBack = RGB(255, 255, 224);
inline constexpr COLORREF kResultsLabelText = RGB(0, 0, 255);
// What the label shows when the SQL text of the first result set is empty.
inline constexpr char16_t kResultsLabelNoSql[] = u"Query Results";

class CResultsView : public TMessageReceiver<CGridViewEx>, public ICommandTarget {
public:
    // Writes a result set (or the grid's selected block of it) to a file
    // the user picks; false when cancelled or failed.
    using FExportToFile = std::function<bool(SDBDataSet& set, ISelectionRange* selection)>;
    // Hands a result set (with the grid's selection) to Quick Diff under a title.
    using FQuickDiff = std::function<void(const SDBDataSet& set, ISelectionRange* selection, const CString& title)>;

    explicit CResultsView(QWidget* parent = nullptr);
    ~CResultsView() override;
    CResultsView(const CResultsView&) = delete;
    CResultsView& operator=(const CResultsView&) = delete;

    // Takes over what the transfer record holds (see above) and applies the
    // settings. With nothing in the record the view stays empty and the
    // label shows kResultsLabelNoSql.
    void OnInitialUpdate();

    // What the export to a file and Quick Diff of the selection call; unset,
    // their commands stay disabled.
    void SetExportToFile(FExportToFile export_to_file) {
        m_export_to_file = std::move(export_to_file);
    }
    void SetQuickDiff(FQuickDiff quick_diff) {
        m_quick_diff = std::move(quick_diff);
    }

    VDataSet& GetResultView() {
        return m_view;
    }
    CLabel& GetLabel() {
        return *m_label;
    }
    // "server, database" of the query window the view came from; empty
    // before OnInitialUpdate took a view.
    const CString& GetTitle() const {
        return m_title;
    }

    // Export to Excel: the grid into an .xlsx file the user picks (the
    // selection when there is one; the row labels too when transposed), then
    // the file opened as the desktop opens it. False when cancelled or failed
    // (the reason in a message box); the export's warnings show in a box.
    bool ExportToExcel();
    // The export itself into `path`; false with the reason in `error` and no
    // file left under the path. `message` gets the export's warnings.
    bool ExportToExcelPath(const CString& path, CString& message, CString& error);

    // ---- ICommandTarget ----
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    const KCommandTable& GetCommandTable() const {
        return m_commands;
    }
    // WM_SETTINGS_CHANGED: the grid font, the default column formats, theme
    // colours and the column-type row again.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool OnGuiEvent(const KGuiEvent& event);
    void OnSettingsChanged();
    void ShowContextMenu(QPoint screen_point);
    // The label over the width, as tall as its wrapped text plus 4 (at most
    // half the view, so the grid always shows); the grid below it.
    void LayOut();
    // The grid shows the view again after its layout changed.
    void Reattach();
    bool HasOneResultSet() const {
        return m_view.GetResultSetCount() == 1;
    }
    bool IsPlainSingle() const;
    void RegisterCommands();

    VDataSet m_view;
    QPointer<CLabel> m_label;
    const QFont* m_label_font = nullptr;
    CString m_title;
    FExportToFile m_export_to_file;
    FQuickDiff m_quick_diff;
    KDelegator<CResultsView, KGuiEvent> m_grid_events;
    KCommandTable m_commands;
};
