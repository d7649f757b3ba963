/*
 * Shows two texts or two row sets side by side in a pair of grids with the differences marked, and
 * runs the comparison that finds them. Compare starts a thread owned by m_run; the thread posts
 * kCompareDoneMessage, on which FinishCompare joins it and ShowResults wires the marks to the
 * grids. In Visual Diff the panes supply the input through RunDiffCommand, while InitQuickDiff
 * receives it ready made. The thread reads sources that belong to the view, so these must stay
 * alive and unchanged until it has been joined.
 */
#include "windows/compare_data_view.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/gui_event.h"
#include "foundation/lang_text.h"
#include "foundation/option_font.h"
#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "grid/export/excel_automation.h"
#include "grid/grid_wnd.h"
#include "grid/wait_cursor.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/diff/diff_engine.h"
#include "windows/result_grid_commands.h"
#include "windows/result_view.h"

namespace {

// Both grids: titles, variable row heights (changes-only hides rows by
// height), the current row outlined and coloured, dark header lines. The
// left grid adds the row header that shows a changed row in yellow.
constexpr DWORD kGridStyle = kGridTitleRow | kGridVariableRows | kGridOutlineCurrentRow | kGridColorCurrentRow |
                             kGridDarkHeaderLines | kGridWideOutline;

// The progress bar counts in thousandths, as the engine reports.
constexpr int kProgressMaximum = 1000;

// One hook shared by the views of the process. Compare copies it into the thread's function, so
// changing it later does not touch a comparison already started.
std::function<void(const SDiffControl&)>& CompareStartHook() {
    static std::function<void(const SDiffControl&)> hook;
    return hook;
}

} // namespace

void CCompareDataView::SetCompareStartHookForTesting(std::function<void(const SDiffControl&)> hook) {
    CompareStartHook() = std::move(hook);
}

CCompareDataView::CCompareDataView(SCompareHost host, QWidget* parent)
    : TMessageReceiver<QWidget>(parent), m_host(std::move(host)), m_grid_events(this, &CCompareDataView::OnGridEvent) {
    // The options start from the settings; the commands that change them write them back, so the
    // next window starts with the same choice.
    m_ignore_case = ReadSetting(kGeneralDiffIgnoreCase) != 0;
    m_ignore_space = ReadSetting(kGeneralDiffIgnoreSpace) != 0;
    m_changes_only = ReadSetting(kGeneralDiffChangesOnly) != 0;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Shown while a comparison runs.
    m_progress_row = new QWidget(this);
    auto* progress_layout = new QHBoxLayout(m_progress_row);
    progress_layout->setContentsMargins(4, 0, 4, 0);
    m_progress = new QProgressBar(m_progress_row);
    m_progress->setRange(0, kProgressMaximum);
    m_stop = new QPushButton(ToQString(TranslateCaption(u"Stop")), m_progress_row);
    m_stop->setObjectName(QString::number(kCompareStopId));
    progress_layout->addWidget(m_progress, 1);
    progress_layout->addWidget(m_stop);
    m_progress_row->hide();
    layout->addWidget(m_progress_row);
    connect(m_stop, &QPushButton::clicked, this, [this] { StopCompare(); });
    m_progress_timer = new QTimer(this);
    m_progress_timer->setInterval(kCompareProgressMs);
    connect(m_progress_timer, &QTimer::timeout, this, [this] {
        // The worker only stores its progress in the control block; the bar is moved from here,
        // because Qt widgets belong to the window thread. Relaxed order is enough, as the number
        // guards no other data.
        if (m_run != nullptr) {
            m_progress->setValue(m_run->control.permille.load(std::memory_order_relaxed));
        }
    });
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QString::number(kCompareSplitterId));
    m_splitter->setChildrenCollapsible(false);
    const int ids[] = {kCompareLeftGridId, kCompareRightGridId};
    for (int side = 0; side < 2; ++side) {
        auto* grid = new CGridWnd(m_splitter);
        grid->setObjectName(QString::number(ids[side]));
        // Clears the style bits the grid came with, apart from the focus bit, so that the flags
        // set next are the whole style.
        grid->SetStyleFlags(~kGridHasFocus, false);
        grid->SetStyleFlags(kGridStyle | (side == 0 ? kGridRowHeader : 0), true);
        grid->SetCurrentRowColors(kCompareCurrentRowBack, kCompareCurrentRowText, kCompareCurrentRowFrame);
        grid->GetListeners().Subscribe(&m_grid_events);
        // Lets eventFilter see the viewport's resizes, which also come from dragging the splitter.
        grid->viewport()->installEventFilter(this);
        m_splitter->addWidget(grid);
        m_grids[side] = grid;
        m_results[side].SetChangesOnly(m_changes_only);
    }
    // Qt treats these sizes as weights, so 1 and 1 share the width equally.
    m_splitter->setSizes({1, 1});
    layout->addWidget(m_splitter, 1);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // The first Esc stops what is running; one pressed while nothing runs closes the window.
        if (IsRunning()) {
            StopCompare();
            return;
        }
        if (m_close) {
            m_close();
        }
    });
    RegisterCommands();
}

CCompareDataView::~CCompareDataView() {
    // The thread reads the sources, which go with the view.
    AbandonCompare();
    // The grids are child widgets, which the QWidget base destroys after this class's members are
    // gone. They must let go of m_grid_events and m_results here, or they would hold dangling
    // pointers.
    for (CGridWnd* grid : m_grids) {
        grid->GetListeners().Unsubscribe(&m_grid_events);
        grid->viewport()->removeEventFilter(this);
        grid->SetDataSource(nullptr, true);
        grid->SetExportFormatter(nullptr);
    }
}

void CCompareDataView::CreatePanes() {
    // The three panes are made together, so m_files stands for all of them here and in ShowPane.
    if (m_files != nullptr) {
        return;
    }
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    m_files = new CCompareFilesDlg(m_host, this);
    m_data = new CDataCompareDlg(m_host, this);
    m_schema = new CCompareSchemaDlg(m_host, this);
    // Counting up from 0 puts the panes above the progress row and the splitter, in the order of
    // the list.
    int index = 0;
    for (QWidget* pane :
         {static_cast<QWidget*>(m_files), static_cast<QWidget*>(m_data), static_cast<QWidget*>(m_schema)}) {
        pane->hide();
        layout->insertWidget(index++, pane);
    }
}

void CCompareDataView::InitVisualDiff() {
    // The panes must exist before ShowPane, which otherwise only records the mode.
    CreatePanes();
    ShowPane(EMode::Objects);
    setWindowTitle(ToQString(LangText(u"VDiff")));
}

void CCompareDataView::InitQuickDiff(SQuickDiffSide& left, SQuickDiffSide& right) {
    ShowPane(EMode::None);
    setWindowTitle(ToQString(LangText(u"QDiff")));
    SQuickDiffSide* sides[] = {&left, &right};
    CDiffSource* sources[2] = {};
    IGridData* data[2] = {};
    ICellExportFormatter* exports[2] = {};
    bool text = true;
    DetachGrids();
    for (int side = 0; side < 2; ++side) {
        // Each side is judged by itself: it counts as text when it has some or when it has no
        // columns. A text on the left and a set of 3 columns on the right leave exports[0] null,
        // set exports[1] and make the whole comparison a non-text one.
        if (!sides[side]->text.IsEmpty() || sides[side]->data.GetColumnCount() == 0) {
            m_text_sources[side].SetText(std::u16string_view(sides[side]->text.GetString(),
                                                             static_cast<std::size_t>(sides[side]->text.GetLength())));
            sources[side] = &m_text_sources[side];
            data[side] = &m_text_sources[side];
        } else {
            m_data_sources[side].SetData(sides[side]->data);
            sources[side] = &m_data_sources[side];
            data[side] = &m_data_sources[side].GetDataSet();
            exports[side] = &m_data_sources[side].GetDataSet();
            text = false;
        }
        m_text_titles[side] = sides[side]->title;
        ApplyOptions(*sources[side]);
    }
    Compare(*sources[0], *sources[1], *data[0], *data[1], exports[0], exports[1], text);
}

void CCompareDataView::ShowPane(EMode mode) {
    m_mode = mode;
    if (m_files == nullptr) {
        return;
    }
    m_files->setVisible(mode == EMode::Files);
    m_data->setVisible(mode == EMode::Data);
    m_schema->setVisible(mode == EMode::Objects);
}

bool CCompareDataView::CanRunDiff() const {
    // A comparison or a query run in progress blocks a new one. In EMode::None there is no pane to
    // take input from, so the default case refuses as well.
    if (m_busy) {
        return false;
    }
    switch (m_mode) {
    case EMode::Files:
        return m_files->CanRunDiff();
    case EMode::Data:
        return m_data->CanRunDiff();
    case EMode::Objects:
        return m_schema->CanRunDiff();
    default:
        return false;
    }
}

void CCompareDataView::DetachGrids() {
    for (int side = 0; side < 2; ++side) {
        // The grids let go first, then the results drop their sources and marks, so no paint can
        // reach a source while it is being refilled.
        m_grids[side]->SetDataSource(nullptr, true);
        m_grids[side]->SetExportFormatter(nullptr);
        m_results[side].Unwire();
        m_results[side].GetMarks().RemoveAll();
    }
}

void CCompareDataView::ApplyOptions(CDiffSource& source) const {
    source.m_ignore_case = m_ignore_case ? 1 : 0;
    source.m_ignore_white_space = m_ignore_space ? 1 : 0;
}

// The panes finish in different ways: Data compares later from its callback, Files starts the
// comparison here, and Objects gets the view itself to hand its scripts to. Each way out must
// therefore settle m_busy for itself.
void CCompareDataView::RunDiffCommand() {
    if (!CanRunDiff()) {
        return;
    }
    DetachGrids();
    for (int side = 0; side < 2; ++side) {
        ApplyOptions(m_data_sources[side]);
        ApplyOptions(m_text_sources[side]);
    }
    // Set before any pane runs, so that CanRunDiff refuses a second start meanwhile.
    m_busy = true;
    switch (m_mode) {
    case EMode::Data: {
        // The queries run on the sides' connections; their end compares.
        ShowProgress(/*known=*/false);
        // Called when the queries end. Busy is cleared first and set again by Compare; if nothing
        // was fetched, the grids stay empty and the command is free again.
        const bool started = m_data->Run(m_data_sources[0], m_data_sources[1], [this](bool fetched) {
            m_progress_row->hide();
            m_busy = false;
            if (fetched) {
                Compare(m_data_sources[0], m_data_sources[1], m_data_sources[0].GetDataSet(),
                        m_data_sources[1].GetDataSet(), &m_data_sources[0].GetDataSet(),
                        &m_data_sources[1].GetDataSet(), /*text=*/false);
            }
        });
        // The flag and the progress row now belong to the callback. A run that did not start falls
        // through to the end, where the flag is taken back.
        if (started) {
            return;
        }
        m_progress_row->hide();
        break;
    }
    case EMode::Files: {
        CString names[2];
        if (m_files->TakeFileNames(names[0], names[1])) {
            m_text_titles[0] = names[0];
            m_text_titles[1] = names[1];
            // The text sources are passed before they hold the files: the thread loads them first
            // and compares afterwards. The names serve as titles once ShowResults runs.
            Compare(m_text_sources[0], m_text_sources[1], m_text_sources[0], m_text_sources[1], nullptr, nullptr,
                    /*text=*/true, names);
        }
        break;
    }
    case EMode::Objects:
        // Scripting waits on both servers: the progress row's Stop (and
        // Esc) ends it.
        ShowProgress(/*known=*/false);
        m_schema->Run(*this);
        // When Run returns with neither the pane at work nor a comparison begun, nothing later
        // would hide the row.
        if (!m_schema->IsRunning() && !IsComparing()) {
            m_progress_row->hide();
        }
        // The run itself is the pane's (IsRunning): another pane may
        // compare meanwhile.
        m_busy = IsComparing();
        return;
    default:
        break;
    }
    // Keeps the flag when Compare has started a thread and clears it when no run came about.
    m_busy = IsComparing();
}

void CCompareDataView::OnRunStopped() {
    m_progress_row->hide();
    m_busy = IsComparing();
}

void CCompareDataView::RunDiff(const CString& left, const CString& right) {
    // A schema run may end while files are compared: that comparison's
    // thread reads the text sources refilled here.
    AbandonCompare();
    DetachGrids();
    const CString* texts[] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        ApplyOptions(m_text_sources[side]);
        m_text_sources[side].SetText(
            std::u16string_view(texts[side]->GetString(), static_cast<std::size_t>(texts[side]->GetLength())));
        // The schema pane names the sides only while it is the pane shown; in other modes the
        // titles stay as they were.
        if (m_mode == EMode::Objects && m_schema != nullptr) {
            m_text_titles[side] = m_schema->GetTitle(side);
        }
    }
    Compare(m_text_sources[0], m_text_sources[1], m_text_sources[0], m_text_sources[1], nullptr, nullptr,
            /*text=*/true);
}

// Starts the comparison and returns at once; the outcome arrives in FinishCompare. The thread and
// m_compared keep pointers to what is passed, not copies. With `files` given, the thread first
// loads the two names into m_text_sources.
void CCompareDataView::Compare(CDiffSource& left, CDiffSource& right, IGridData& left_data, IGridData& right_data,
                               ICellExportFormatter* left_export, ICellExportFormatter* right_export, bool text,
                               const CString* files) {
    AbandonCompare();
    DetachGrids();
    m_compared = SCompareSides{{&left, &right}, {&left_data, &right_data}, {left_export, right_export}, text};
    m_run = std::make_unique<SCompareRun>();
    // The raw pointer stays valid in the thread, because both AbandonCompare and FinishCompare
    // join before the run is destroyed.
    SCompareRun* run = m_run.get();
    run->engine.SetControl(&run->control);
    if (files != nullptr) {
        for (int side = 0; side < 2; ++side) {
            run->files[side] = files[side];
            // Used for the progress only. Qt gives 0 for a file that does not exist; the load then
            // reports the error.
            run->file_bytes[side] = QFileInfo(ToQString(files[side])).size();
        }
    }
    const HWND owner = GetHwnd();
    CDiffText* file_sources[2] = {&m_text_sources[0], &m_text_sources[1]};
    run->thread = std::thread([run, &left, &right, owner, file_sources, hook = CompareStartHook()] {
        if (hook) {
            hook(run->control);
        }
        // The files are read here, not on the window thread: a large file
        // takes its time, and Stop ends the read as it ends the engine.
        const std::int64_t total = run->file_bytes[0] + run->file_bytes[1];
        // Without names files[0] is empty and the loop does not run at all.
        for (int side = 0; side < 2 && !run->files[0].IsEmpty(); ++side) {
            int error = 0;
            // Lets the progress count both files as one: with 300 and 100 bytes, the second starts
            // at 300 of 400.
            const std::int64_t base = side == 0 ? 0 : run->file_bytes[0];
            if (!file_sources[side]->LoadFile(run->files[side].GetString(), &run->control, &error, base, total)) {
                // A load that fails without an error code was stopped, not broken: -1 makes
                // FinishCompare show no message.
                run->failed_side = error != 0 ? side : -1;
                run->failed_error = error;
                // Each way out of the thread must post this, or the window would stay busy with a
                // finished run.
                PostMessage(owner, kCompareDoneMessage, 0, 0);
                return;
            }
        }
        // The load has used the bar up; the comparison counts from 0 again.
        run->control.permille.store(0, std::memory_order_relaxed);
        // The marks go into the run rather than into m_results, which the window thread uses;
        // FinishCompare moves them over after the join.
        run->compared = run->engine.Compare(left, right, run->marks[0], run->marks[1]);
        PostMessage(owner, kCompareDoneMessage, 0, 0);
    });
    // Setting the state after the thread has started is in time: the done message is posted, so it
    // is handled after this function has returned, even when the thread is already through.
    m_busy = true;
    ShowProgress(/*known=*/true);
    m_progress_timer->start();
}

void CCompareDataView::ShowProgress(bool known) {
    // A range of 0 to 0 makes QProgressBar show a busy indicator, for work whose length is not
    // known. Stop is enabled again below because StopCompare may have disabled it for the run
    // before.
    m_progress->setRange(0, known ? kProgressMaximum : 0);
    m_progress->setValue(0);
    m_progress_row->show();
    m_stop->setEnabled(true);
}

// Ends a comparison and drops its result. This waits on the window thread until the worker notices
// the flag; on return the sources are free to be changed.
void CCompareDataView::AbandonCompare() {
    if (m_run == nullptr) {
        return;
    }
    m_run->control.stop.store(true, std::memory_order_relaxed);
    m_run->thread.join();
    m_run.reset();
    m_progress_timer->stop();
    m_progress_row->hide();
    m_busy = false;
}

bool CCompareDataView::IsRunning() const {
    // m_busy does not cover a schema run, since RunDiffCommand leaves it at IsComparing for that
    // pane, so the panes are asked too.
    return m_busy || (m_schema != nullptr && m_schema->IsRunning()) || (m_data != nullptr && m_data->IsRunning());
}

// Only asks for the end and does not wait for it. One press reaches one run: a schema run first,
// then the queries, then the comparison thread.
void CCompareDataView::StopCompare() {
    if (m_schema != nullptr && m_schema->IsRunning()) {
        m_schema->Stop();
        return;
    }
    if (m_data != nullptr && m_data->IsRunning()) {
        m_data->Stop();
        m_stop->setEnabled(false);
        return;
    }
    if (m_run == nullptr) {
        return;
    }
    // No join here, so the window stays responsive; the thread still posts its message and
    // FinishCompare clears up.
    m_run->control.stop.store(true, std::memory_order_relaxed);
    m_stop->setEnabled(false);
}

LRESULT CCompareDataView::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == kCompareDoneMessage) {
        FinishCompare();
    }
    return 0;
}

void CCompareDataView::FinishCompare() {
    // The run may have been abandoned after its thread posted the message; there is nothing left
    // to join then.
    if (m_run == nullptr) {
        return;
    }
    // Posting is the thread's last act, so this wait is short. After it the run's plain fields can
    // be read without a lock.
    m_run->thread.join();
    // m_run is empty from here on, so the window counts as idle even while the message box is
    // open; the local keeps the file names and the error for it.
    const std::unique_ptr<SCompareRun> run = std::move(m_run);
    m_progress_timer->stop();
    m_progress_row->hide();
    m_busy = false;
    if (run->failed_side >= 0) {
        CString text = LangText(u"Unable to open file: ");
        text += run->files[run->failed_side];
        text += u"\n";
        text += FromQString(QString::fromLocal8Bit(std::strerror(run->failed_error)));
        TwMessageBox(this, text, CString(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!run->compared) {
        return; // stopped: both grids stay empty
    }
    for (int side = 0; side < 2; ++side) {
        // Both sides' marks must be in place before ShowResults, which gives each side a pointer
        // to the other's.
        m_results[side].GetMarks() = std::move(run->marks[side]);
    }
    ShowResults();
}

void CCompareDataView::ShowResults() {
    const SCompareSides& sides = m_compared;
    for (int side = 0; side < 2; ++side) {
        // The index 1 - side is the opposite side, 1 for 0 and 0 for 1: each result also gets the
        // other's data and marks.
        m_results[side].Wire(sides.sources[side], sides.data[side], sides.exports[side], sides.data[1 - side],
                             &m_results[1 - side].GetMarks());
        // An export formatter is present only for a side of rows, so it also tells
        // ExportToExcelPath whether a data set lies behind the grid.
        m_shown_data[side] = sides.exports[side] != nullptr;
    }
    m_shown_text = sides.text;
    const char16_t* const kSideTitles[] = {u"Left", u"Right"};
    for (int side = 0; side < 2; ++side) {
        m_results[side].SetTitle(m_text_titles[side].IsEmpty() ? CString(kSideTitles[side]) : m_text_titles[side]);
        m_results[side].SetChangesOnly(m_changes_only);
    }
    const bool text = sides.text;
    const std::optional<SFontDescription> font = text ? ReadFontSetting(kEditorFont) : ReadFontSetting(kResultGridFont);
    for (int side = 0; side < 2; ++side) {
        CGridWnd& grid = *m_grids[side];
        // Without a stored font the grid keeps the one it has.
        if (font) {
            grid.SetGridFont(InternCellFont(*font));
        }
        // The source comes before the widths and the current cell, which depend on its rows and
        // columns. A text fills the width of its grid, while row sets keep fitted columns.
        grid.SetDataSource(&m_results[side], /*auto_fit=*/true);
        grid.SetExportFormatter(&m_results[side]);
        grid.FitColumnWidths(/*fill=*/text, /*stretch_last=*/text, /*collapse_empty=*/false);
        grid.SetStyleFlags(kGridDottedLines, m_results[side].GetColumnCount() > 1);
        grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
        grid.viewport()->update();
    }
}

bool CCompareDataView::eventFilter(QObject* watched, QEvent* event) {
    // Only texts follow the width of the viewport; columns of row sets keep theirs. The event goes
    // on to the base class in either case, so the grid still handles its own resize.
    if (event->type() == QEvent::Resize && m_shown_text) {
        for (CGridWnd* grid : m_grids) {
            if (grid->viewport() == watched && grid->GetDataSource() != nullptr) {
                grid->FitColumnWidths(/*fill=*/true, /*stretch_last=*/true, /*collapse_empty=*/false);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Searches the left side's marks and moves both grids to the row found, which relies on the two
// being aligned row by row. Each changed row is a stop of its own: with rows 1 and 2 of 4 changed,
// stepping forward from 0 goes to 1, then to 2, and then stays, as the search does not wrap.
void CCompareDataView::NextDifference(bool forward) {
    const CDataDiffResult& result = m_results[0];
    const int rows = result.GetMarks().GetCount();
    const int current = m_grids[0]->GetCurrent().row;
    int found = -1;
    if (forward) {
        // A current row of -1, meaning none, starts the search at row 0.
        for (int row = std::max(current + 1, 0); row < rows; ++row) {
            if (result.GetMark(row) != kDiffSame) {
                found = row;
                break;
            }
        }
    } else {
        for (int row = std::min(current - 1, rows - 1); row >= 0; --row) {
            if (result.GetMark(row) != kDiffSame) {
                found = row;
                break;
            }
        }
    }
    if (found < 0) {
        return;
    }
    // A row further on in the direction of travel, to be kept in view with the one found. It is
    // held inside the table: found at 98 of 100 rows, going forward, it is at most 99.
    const int context = forward ? std::min(found + kDiffContextRows, rows - 1) : std::max(found - kDiffContextRows, 0);
    // Both grids are moved here, so OnGridEvent must not mirror either move onto the other.
    m_syncing = true;
    for (CGridWnd* grid : m_grids) {
        // Each grid keeps its own column, limited to the columns it has; without a current column,
        // or without columns, it becomes 0.
        const int column = std::max(grid->GetCurrent().column, 0);
        grid->SetCurrentCell(found, std::min(column, std::max(grid->GetVisibleColumnCount() - 1, 0)),
                             /*ensure_visible=*/false);
        // The order matters in a low window: the found row is brought into view last, so it wins
        // when both do not fit.
        grid->EnsureRowVisible(context);
        grid->EnsureRowVisible(found);
    }
    // The two grids may have scrolled differently, so the right takes over the left's top row to
    // keep the lines level.
    m_grids[1]->SetTopRow(m_grids[0]->GetTopRow());
    m_syncing = false;
}

void CCompareDataView::SetChangesOnly(bool on) {
    m_changes_only = on;
    WriteSetting(kGeneralDiffChangesOnly, on ? 1 : 0);
    // The marks stay as they are, so no new comparison is needed; the grids only have to take in
    // the changed row heights and redraw.
    for (int side = 0; side < 2; ++side) {
        m_results[side].SetChangesOnly(on);
        m_grids[side]->SyncWithData(kSyncUpdateScrollBars);
        m_grids[side]->viewport()->update();
    }
}

bool CCompareDataView::OnGridEvent(const KGuiEvent& event) {
    const int side = event.sender == m_grids[0] ? 0 : event.sender == m_grids[1] ? 1 : -1;
    if (side < 0) {
        return false;
    }
    CGridWnd& other = *m_grids[1 - side];
    switch (event.code) {
    case kGridEventScrollVert:
        // Moving the other grid can raise the same event from there; m_syncing keeps the two from
        // answering each other.
        if (!m_syncing) {
            m_syncing = true;
            m_grids[side]->viewport()->update();
            other.SetTopRow(event.Row());
            m_syncing = false;
        }
        return false;
    case kGridEventCurrentCell:
        if (!m_syncing && other.GetRowCount() > 0) {
            m_syncing = true;
            // The other side may have fewer rows or columns, so the position is limited to its
            // last ones: row 12 becomes row 9 in a grid of 10. A grid without rows is left alone.
            const int last_column = std::max(other.GetVisibleColumnCount() - 1, 0);
            other.SetCurrentCell(std::min(event.Row(), other.GetRowCount() - 1),
                                 std::clamp(event.Column(), 0, last_column), /*ensure_visible=*/false);
            m_syncing = false;
        }
        return false;
    case kGridEventContextMenu: {
        // From the menu key the event carries a point in the viewport, x in sub_item and y in
        // item; otherwise the menu opens at the mouse.
        const QPoint at = event.value == VK_APPS
                              ? m_grids[side]->viewport()->mapToGlobal(QPoint(event.sub_item, event.item))
                              : QCursor::pos();
        ShowContextMenu(at, kCompareContextPopup);
        return false;
    }
    default:
        return false;
    }
}

void CCompareDataView::ShowContextMenu(QPoint screen_point, UINT popup) {
    // The view can be destroyed while the menu is open, and the QPointer then turns null, so the
    // command is not sent to a dead object. A command of 0 means that nothing was chosen.
    const QPointer<CCompareDataView> alive(this);
    const UINT command =
        CNewMenu::TrackOwnedSubMenu(IDR_MENU_CONTEXT, static_cast<int>(popup), screen_point, this, this);
    if (alive != nullptr && command != 0) {
        OnCommand(command);
    }
}

void CCompareDataView::ShowOptionsMenu(QPoint screen_point) {
    ShowContextMenu(screen_point, kCompareOptionsPopup);
}

bool CCompareDataView::ExportToExcelPath(const CString& path, CString& error) {
    KExcelAutomation excel;
    if (!excel.Open(path.GetString(), error)) {
        return false;
    }
    const KWaitCursor wait;
    // The left side is written first; the right carries kExcelAppend, so it joins the same
    // workbook instead of beginning one.
    const int bits[] = {kExcelBackColors, kExcelBackColors | kExcelAutoFit | kExcelAppend};
    for (int side = 0; side < 2; ++side) {
        // The column types choose the text columns where the side shows rows.
        SDBDataSet* set = m_shown_data[side] ? &m_data_sources[side].GetDataSet() : nullptr;
        if (!excel.ExportDataSet(m_grids[side], m_results[side], set, bits[side], nullptr, error)) {
            excel.Abort();
            return false;
        }
    }
    // Closing can fail as well, so the export counts as done only with this result.
    return excel.Close(error);
}

void CCompareDataView::ExportToExcel() {
    ExportToExcelThroughDialog(this, [this](const CString& path, CString& /*message*/, CString& error) {
        return ExportToExcelPath(path, error);
    });
}

// ---- Commands ----------------------------------------------------------------------------------

CGridWnd* CCompareDataView::GetFocusedGrid() {
    const QWidget* focus = QApplication::focusWidget();
    for (CGridWnd* grid : m_grids) {
        // The focus may sit on a child of the grid, such as its viewport, hence the ancestor test.
        if (grid != nullptr && focus != nullptr && (focus == grid || grid->isAncestorOf(focus))) {
            return grid;
        }
    }
    return nullptr;
}

bool CCompareDataView::HasShownRows() const {
    return m_results[0].GetRowCount() > 0 || m_results[1].GetRowCount() > 0;
}

// The grids' find is the one every grid shares; the rest are the window's
// own: the panes, the run, stepping, the options and the export.
void CCompareDataView::RegisterCommands() {
    // The owner is stamped on the rows added after it, so it must be set before each group.
    m_commands.SetOwner("grid find");
    RegisterGridFindCommands(m_commands, [this] { return GetFocusedGrid(); });
    m_commands.SetOwner("compare window");
    // The panes exist in Visual Diff only; Quick Diff shows none.
    const std::pair<UINT, EMode> kPanes[] = {
        {ID_COMPARE_OBJECTS, EMode::Objects}, {ID_COMPARE_DATA, EMode::Data}, {ID_COMPARE_FILES, EMode::Files}};
    for (const auto& pane : kPanes) {
        // Copied, because the list of panes is a local that is gone by the time the command runs.
        const EMode mode = pane.second;
        m_commands.Add(
            {pane.first}, [this, mode](UINT) { ShowPane(mode); },
            [this, mode](UINT, SCommandState& state) {
                state.enabled = m_files != nullptr;
                state.checked = m_mode == mode;
                return true;
            });
    }
    m_commands.Add(
        {ID_RUN_DIFF}, [this](UINT) { RunDiffCommand(); },
        [this](UINT, SCommandState& state) {
            state.enabled = CanRunDiff();
            return true;
        });
    // Stepping and export share this state: either side having rows is enough.
    const auto has_rows = [this](UINT, SCommandState& state) {
        state.enabled = HasShownRows();
        return true;
    };
    m_commands.Add(
        {ID_NEXT_DIFF, ID_PREV_DIFF}, [this](UINT id) { NextDifference(/*forward=*/id == ID_NEXT_DIFF); }, has_rows);
    m_commands.Add(
        {ID_EXPORT_TO_EXCEL}, [this](UINT) { ExportToExcel(); }, has_rows);
    // No state function, so the menu can be opened at any time.
    m_commands.Add({ID_DIFF_OPTIONS}, [this](UINT) { ShowOptionsMenu(QCursor::pos()); });
    m_commands.Add(
        {ID_IGNORE_CASE},
        [this](UINT) {
            // Changes the flag and the setting but not the result on show; the next run takes the
            // flag over through ApplyOptions.
            m_ignore_case = !m_ignore_case;
            WriteSetting(kGeneralDiffIgnoreCase, m_ignore_case ? 1 : 0);
        },
        [this](UINT, SCommandState& state) {
            state.checked = m_ignore_case;
            return true;
        });
    m_commands.Add(
        {ID_IGNORE_WHITESPACE},
        [this](UINT) {
            m_ignore_space = !m_ignore_space;
            WriteSetting(kGeneralDiffIgnoreSpace, m_ignore_space ? 1 : 0);
        },
        [this](UINT, SCommandState& state) {
            state.checked = m_ignore_space;
            return true;
        });
    // Unlike the two options above, this acts at once on the rows already shown.
    m_commands.Add(
        {ID_SHOW_CHANGES_ONLY}, [this](UINT) { SetChangesOnly(!m_changes_only); },
        [this](UINT, SCommandState& state) {
            state.checked = m_changes_only;
            return true;
        });
}

bool CCompareDataView::OnCommand(UINT id) {
    return m_commands.Run(id);
}

bool CCompareDataView::OnUpdateCommand(UINT id, SCommandState& state) {
    return m_commands.Update(id, state);
}
