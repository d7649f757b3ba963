#pragma once
// DlgQuickConnect: the list of every registered server that drops down under
// the New Connection button. One click on a row and Enter, or a double click,
// opens a connected query window without the login dialog; its context menu
// edits or removes the registration. The popup decides nothing itself: it
// posts its outcome to the main frame as WM_FRAME_COMMAND (0 cancel, 1
// connect the row, 2 edit the row), and the main frame acts and destroys it.
// Escape, a click elsewhere and the grid losing the focus cancel.
//
// Threads: the window thread only.

#include <QWidget>

#include "dbaccess/data_set.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "platform/core/message_target.h"
#include "platform/core/win_types.h"

class CGridWnd;

// WM_FRAME_COMMAND codes from the popup to the main frame.
inline constexpr WPARAM kQuickConnectCancel = 0;
inline constexpr WPARAM kQuickConnectConnect = 1;
inline constexpr WPARAM kQuickConnectEdit = 2;

// Columns of the popup's data set; the grid shows the first three.
inline constexpr int kQuickColumnServer = 0;
inline constexpr int kQuickColumnDatabase = 1;
inline constexpr int kQuickColumnUser = 2;
inline constexpr int kQuickColumnPassword = 3; // the scrambled password, empty when not stored
inline constexpr int kQuickColumnDbmsType = 4;
inline constexpr int kQuickColumnProduction = 5;
inline constexpr int kQuickColumnOptions = 6;

// The shared context menu of the rows.
inline constexpr int kQuickConnectContextPopup = 26;

// The registrations of every DBMS type as the popup lists them, sorted by
// server: one row per registration whose value is not empty.
void ReadQuickConnectRows(SDBDataSet& rows);

class DlgQuickConnect : public QWidget {
public:
    // `frame` owns the popup; `target` (the frame's handle) receives the
    // outcome.
    DlgQuickConnect(QWidget* frame, HWND target);
    ~DlgQuickConnect() override;
    DlgQuickConnect(const DlgQuickConnect&) = delete;
    DlgQuickConnect& operator=(const DlgQuickConnect&) = delete;

    // Shows the popup with its top-left corner at the screen point, the
    // first cell current and the focus in the grid. The list is read the
    // first time.
    void ShowAt(const QPoint& screen_point);

    const SDBDataSet& GetRows() const {
        return m_rows;
    }
    CGridWnd& GetGrid() {
        return *m_grid;
    }

    // The outcomes: each posts its code once (the first one wins) and hides
    // the popup.
    void OnOK();
    void OnCancel();
    void OnEditRegistration();
    // Removes the current row's registration from the store at once and the
    // row from the list.
    void OnUnregisterServer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnInitDialog();
    bool OnGridEvent(const KGuiEvent& event);
    void PostOutcome(WPARAM code, LPARAM row);
    // Sizes the popup to its rows (at most the screen's height) and columns.
    void FitToContent();

    HWND m_target;
    SDBDataSet m_rows;
    CGridWnd* m_grid = nullptr;
    QPoint m_position;
    bool m_created = false;
    bool m_posted = false;
    KDelegator<DlgQuickConnect, KGuiEvent> m_grid_events;
};
