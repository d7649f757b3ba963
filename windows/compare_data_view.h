#pragma once
// CCompareDataView: the compare window's view. Two grids side by side show
// the two sides of a comparison, row for row, each row coloured by its mark
// (CDataDiffResult); above them one of three panes says what is compared:
// the data of two queries, two files, or the objects of two databases
// (compare_panes.h). Opened on two texts or two result sets (Quick Diff) it
// shows no pane and compares them at once.
//
// The grids scroll together and their current cells follow each other; Next
// and Previous Difference move both to the next row whose mark is not
// "same", with five rows of context. Escape closes the window (the frame's
// close handler, SetCloseHandler).
//
// Options of section "General": DiffIgnoreCase and DiffIgnoreSpace (used
// from the next Run Diff), DiffChangesOnly (hides the equal rows at once).
//
// Threads: the window thread, but for reading and comparing. The engine runs
// on a thread of its own while the window shows its progress and a Stop
// button and keeps answering; the thread reads the two sources only, which
// nothing changes while it runs (Run Diff stays off, the grids are detached),
// and hands its marks back with a posted message (kCompareDoneMessage). Two
// files are read by that thread too, before the engine starts, and two
// queries run on their sides' connections, the window showing the same
// progress row. Stop, and closing the window, ask the engine (the read, the
// queries) to stop; the window waits for the thread only in its destructor,
// after asking.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "dbaccess/data_set.h"
#include "foundation/delegate.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"
#include "windows/command_table.h"
#include "windows/compare_panes.h"
#include "windows/diff/diff_data.h"
#include "windows/diff/diff_engine.h"
#include "windows/diff/diff_text.h"

class CGridWnd;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
struct KGuiEvent;

inline constexpr int kCompareSplitterId = 1130;
inline constexpr int kCompareLeftGridId = 1142;
inline constexpr int kCompareRightGridId = 1143;
// The popup of the shared context menus (menu 150) the grids show, and the
// one under the options button.
inline constexpr int kCompareContextPopup = 10;
inline constexpr int kCompareOptionsPopup = 25;
// The grids' style and their current-row colours.
inline constexpr DWORD kCompareGridStyle = 0x408050;
inline constexpr COLORREF kCompareCurrentRowBack = 0xA2E7FF;
inline constexpr COLORREF kCompareCurrentRowText = 0x000000;
inline constexpr COLORREF kCompareCurrentRowFrame = 0x0000FF;
// Rows shown around a difference Next and Previous move to.
inline constexpr int kDiffContextRows = 5;
// The comparison thread's message to the view when it has ended.
inline constexpr UINT kCompareDoneMessage = 0x8C0;
// How often the progress bar reads the engine's progress.
inline constexpr int kCompareProgressMs = 100;
// The progress row's Stop button.
inline constexpr int kCompareStopId = 1144;

// What one side of a Quick Diff holds: a text, or else a result set.
struct SQuickDiffSide {
    CString text;
    CString title;
    SDBDataSet data;
};

class CCompareDataView : public TMessageReceiver<QWidget>, public ICommandTarget, public IDiffRunner {
public:
    enum class EMode { None, Data, Files, Objects };

    CCompareDataView(SCompareHost host, QWidget* parent = nullptr);
    ~CCompareDataView() override;
    CCompareDataView(const CCompareDataView&) = delete;
    CCompareDataView& operator=(const CCompareDataView&) = delete;

    // Opens with the three panes, the objects pane shown.
    void InitVisualDiff();
    // Opens on the two sides without a pane and compares them.
    void InitQuickDiff(SQuickDiffSide& left, SQuickDiffSide& right);

    // Shows the pane of the mode (None: no pane).
    void ShowPane(EMode mode);
    EMode GetMode() const {
        return m_mode;
    }
    bool CanRunDiff() const;
    // Run Diff of the visible pane.
    void RunDiffCommand();
    // Compares the two text sources (IDiffRunner: the texts first).
    void RunDiff(const CString& left, const CString& right) override;
    // IDiffRunner: the schema run was stopped; both grids stay empty.
    void OnRunStopped() override;
    void NextDifference(bool forward);
    void SetChangesOnly(bool on);
    // Both sides into one sheet of a new workbook at `path`, the right under
    // the left; false with the reason in `error`.
    bool ExportToExcelPath(const CString& path, CString& error);

    // What Escape does when no run is under way (one under way, it stops
    // it): the frame closes the window.
    void SetCloseHandler(std::function<void()> close) {
        m_close = std::move(close);
    }

    // The grid that has the focus; null when neither has.
    CGridWnd* GetFocusedGrid();
    CGridWnd& GetGrid(int side) {
        return *m_grids[side];
    }
    CDataDiffResult& GetResult(int side) {
        return m_results[side];
    }
    CCompareFilesDlg& GetFilesPane() {
        return *m_files;
    }
    CDataCompareDlg& GetDataPane() {
        return *m_data;
    }
    CCompareSchemaDlg& GetSchemaPane() {
        return *m_schema;
    }
    // A run is under way: files or queries being read, or the comparison
    // running.
    bool IsBusy() const {
        return m_busy;
    }
    bool IsComparing() const {
        return m_run != nullptr;
    }
    // A run of any pane is under way, or the comparison after it.
    bool IsRunning() const;
    // Asks the running comparison to stop; its end leaves both grids empty.
    void StopCompare();
    QPushButton* GetStopButton() const {
        return m_stop;
    }
    QProgressBar* GetProgressBar() const {
        return m_progress;
    }
    // Tests only: runs on the comparison's thread before the engine starts,
    // so that a test can hold a comparison until it has pressed Stop.
    static void SetCompareStartHookForTesting(std::function<void(const SDiffControl&)> hook);
    bool IsIgnoreCase() const {
        return m_ignore_case;
    }
    bool IsIgnoreSpace() const {
        return m_ignore_space;
    }
    bool IsChangesOnly() const {
        return m_changes_only;
    }

    // ---- ICommandTarget ----
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    const KCommandTable& GetCommandTable() const {
        return m_commands;
    }

    // Opens the options popup at the screen point (the toolbar's drop-down).
    void ShowOptionsMenu(QPoint screen_point);

protected:
    // A text side's one column spans its grid whatever the grid's width.
    bool eventFilter(QObject* watched, QEvent* event) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // A comparison on its thread: what the thread writes is read only after
    // it was joined.
    struct SCompareRun {
        KDiffEngine engine;
        SDiffControl control;
        KArray<SDiffMark> marks[2];
        bool compared = false;
        // Files the thread reads into the text sources first (none when
        // `files[0]` is empty), their sizes, and the side whose file could
        // not be read with the errno.
        CString files[2];
        std::int64_t file_bytes[2] = {};
        int failed_side = -1;
        int failed_error = 0;
        std::thread thread;
    };
    // What the view shows once the comparison has ended.
    struct SCompareSides {
        CDiffSource* sources[2] = {};
        IGridData* data[2] = {};
        ICellExportFormatter* exports[2] = {};
        bool text = false;
    };

    void CreatePanes();
    void DetachGrids();
    void ApplyOptions(CDiffSource& source) const;
    // Starts comparing the sources on the comparison's thread; its end
    // (FinishCompare) wires both results and shows them.
    // `files`, when given, names the two files the thread reads into the
    // text sources (which `left` and `right` then are) before comparing.
    void Compare(CDiffSource& left, CDiffSource& right, IGridData& left_data, IGridData& right_data,
                 ICellExportFormatter* left_export, ICellExportFormatter* right_export, bool text,
                 const CString* files = nullptr);
    // The progress row with Stop, while the queries run or the thread works.
    void ShowProgress(bool known);
    void FinishCompare();
    // Stops a running comparison and waits for its thread; nothing is shown.
    void AbandonCompare();
    void ShowResults();
    bool OnGridEvent(const KGuiEvent& event);
    void ShowContextMenu(QPoint screen_point, UINT popup);
    void ExportToExcel();
    // Either side shows rows: what stepping and exporting need.
    bool HasShownRows() const;
    void RegisterCommands();

    SCompareHost m_host;
    EMode m_mode = EMode::None;
    QPointer<CCompareFilesDlg> m_files;
    QPointer<CDataCompareDlg> m_data;
    QPointer<CCompareSchemaDlg> m_schema;
    QSplitter* m_splitter = nullptr;
    QWidget* m_progress_row = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_stop = nullptr;
    QTimer* m_progress_timer = nullptr;
    std::unique_ptr<SCompareRun> m_run;
    SCompareSides m_compared;
    CGridWnd* m_grids[2] = {};
    CDiffData m_data_sources[2];
    CDiffText m_text_sources[2];
    CDataDiffResult m_results[2];
    CString m_text_titles[2];
    bool m_ignore_case = true;
    bool m_ignore_space = true;
    bool m_changes_only = true;
    bool m_shown_data[2] = {false, false};
    bool m_shown_text = false;
    bool m_busy = false;
    bool m_syncing = false;
    std::function<void()> m_close;
    KDelegator<CCompareDataView, KGuiEvent> m_grid_events;
    KCommandTable m_commands;
};
