// CResultView: the result views and tabs, grid and text mode, the run's
// results and counters, and the events of the results bar and the grid. The
// commands are in result_view_commands.cpp.

#include "windows/result_view.h"

#include <QCursor>

#include <algorithm>

#include "foundation/lang_text.h"
#include "grid/format/value_format.h"
#include "platform/core/text_case.h"
#include "platform/core/virtual_keys.h"
#include "windows/tab_bar_view.h"

namespace {

// Text of a red caption row (an error in the results grid).
constexpr COLORREF kErrorCaptionColor = RGB(255, 0, 0);

// These two are shared by every CResultView in the program, so new defaults affect the later
// results of all windows.
SCellFormat g_default_number_format;
SCellFormat g_default_date_format;

bool IsTextColumn(DSV_TYPE type) {
    return type == DSV_TEXT || type == DSV_TEXT_FIXED;
}

// Recognises sp_helptext output by shape and statement: exactly one text column, and SQL that
// begins with the procedure's name in either case. A statement that puts another word before the
// name is laid out as an ordinary table.
bool IsSpHelpText(const SDBDataSet& set) {
    if (set.GetColumnCount() != 1 || !IsTextColumn(set.GetColumnType(0))) {
        return false;
    }
    static constexpr char16_t kPrefix[] = u"sp_helptext";
    const char16_t* sql = set.GetSqlText();
    // std::size counts the terminating null, so 12 - 1 gives 11 characters. The length test below
    // runs before the copy, which keeps a shorter statement from being read past its end.
    constexpr int kPrefixLength = static_cast<int>(std::size(kPrefix)) - 1;
    return static_cast<int>(TextLength(sql)) >= kPrefixLength &&
           CString(sql, kPrefixLength).CompareNoCase(kPrefix) == 0;
}

// Carriage returns removed and every line feed made "\r\n".
CString ToCrLf(const char16_t* text) {
    CString out;
    // A null text is accepted and gives an empty string.
    for (const char16_t* at = text; at != nullptr && *at != u'\0'; ++at) {
        // Dropping the return first keeps an existing "\r\n" from becoming "\r\r\n": "a\r\nb\nc"
        // comes out as "a\r\nb\r\nc". A return without a line feed simply disappears.
        if (*at == u'\r') {
            continue;
        }
        if (*at == u'\n') {
            out.Append(u"\r\n", 2);
            continue;
        }
        out.AppendChar(*at);
    }
    return out;
}

} // namespace

// ---- Display formats ------------------------------------------------------------------

void SetDefaultColumnFormats(const SCellFormat& number_format, const SCellFormat& date_time_format) {
    g_default_number_format = number_format;
    g_default_date_format = date_time_format;
}

const SCellFormat& GetDefaultNumberFormat() {
    return g_default_number_format;
}

const SCellFormat& GetDefaultDateTimeFormat() {
    return g_default_date_format;
}

// Picks each column's format in steps of rising priority: first by value type, then by the
// numeric-text flag, then by the date-text flag. A column carrying both flags therefore ends with
// the date format.
void ApplyDefaultColumnFormats(SDBDataSet& set) {
    for (int column = 0; column < set.GetColumnCount(); ++column) {
        const SDbColumn* col = set.GetColumn(column);
        SCellFormat format = col->format;
        // A variant column keeps the format of the type it held, for its
        // values of that type.
        const DSV_TYPE type = set.GetColumnType(column) == DSV_VARIANT ? static_cast<DSV_TYPE>(col->held_type)
                                                                       : set.GetColumnType(column);
        switch (type) {
        case DSV_DATETIME:
            format = g_default_date_format;
            break;
        case DSV_INT:
        case DSV_INT64:
        case DSV_DOUBLE:
            format = g_default_number_format;
            break;
        default:
            // Other types keep the format they came with and gain the ellipsis flag.
            format.flags |= kCellEllipsis;
            if (col->flags & kColumnTimestamp) {
                // Just the alignment bits are borrowed: the column's own are masked out and those
                // of the date default put in, so a timestamp lines up with the date columns but
                // keeps the rest of its format.
                format.flags = (format.flags & ~(kCellHorzAlignMask | kCellHorzAlignSet)) |
                               (g_default_date_format.flags & (kCellHorzAlignMask | kCellHorzAlignSet));
            }
            break;
        }
        if (col->flags & kColumnNumericText) {
            format = g_default_number_format;
        }
        if (col->flags & kColumnDateTimeText) {
            format = g_default_date_format;
        }
        set.SetColumnFormat(column, format);
    }
}

// ---- Counter texts ----------------------------------------------------------------------

CString FormatGroupedNumber(std::int64_t value) {
    KFixedString<64> text;
    // The count travels as a double, which holds whole numbers exactly up to 2^53; beyond that the
    // shown digits may be rounded.
    FormatDoubleText(0, kNumberGroupThousands, text, static_cast<double>(value));
    return CString(text.GetText());
}

// Builds the text from the largest unit in use: leading units that are zero are left out, and the
// units after the first are padded to two digits. So 65,250 ms gives "1:05.250 s", 3,725,004 ms
// gives "1:02:05.004 s", and 4,200 ms without the fraction gives "4 s".
CString FormatElapsedTime(std::int64_t milliseconds, bool with_fraction) {
    CString out;
    // Zero and negative times share one fixed text, which has the fraction whatever with_fraction
    // says.
    if (milliseconds <= 0) {
        out = u"0.000 s";
        return out;
    }
    constexpr std::int64_t kHoursWrap = 32;
    const std::int64_t total_seconds = milliseconds / 1000;
    const int fraction = static_cast<int>(milliseconds % 1000);
    // The hour count is taken modulo 32, so 33 hours show as hour 1.
    const int hours = static_cast<int>((total_seconds / 3600) % kHoursWrap);
    const int minutes = static_cast<int>((total_seconds / 60) % 60);
    const int seconds = static_cast<int>(total_seconds % 60);
    if (hours != 0) {
        out.AppendFormat(u"%d:", hours);
    }
    if (hours != 0) {
        out.AppendFormat(u"%02d:", minutes);
    } else if (minutes != 0) {
        out.AppendFormat(u"%d:", minutes);
    }
    if (hours != 0 || minutes != 0) {
        out.AppendFormat(u"%02d", seconds);
    } else {
        out.AppendFormat(u"%d", seconds);
    }
    if (with_fraction) {
        out.AppendFormat(u".%03d", fraction);
    }
    out.Append(u" s", 2);
    return out;
}

CString FormatCountersLine(std::int64_t rows_affected, std::int64_t statement_milliseconds) {
    CString line(LangText(u"RowsAffected"));
    line += u" (";
    line += FormatGroupedNumber(rows_affected);
    line += u") ";
    line += LangText(u"Time");
    line += u" (";
    line += FormatElapsedTime(statement_milliseconds, /*with_fraction=*/true);
    line += u")\r\n\r\n";
    return line;
}

// ---- Creation -------------------------------------------------------------------------

CResultView::CResultView()
    : m_bar_events(this, &CResultView::OnBarEvent), m_grid_events(this, &CResultView::OnGridEvent) {
}

CResultView::~CResultView() {
    // The grid may outlive the views it shows by a moment (it is a child of
    // the bar): it must not paint a destroyed view.
    if (m_grid_view != nullptr) {
        m_grid_view->GetGrid().SetDataSource(nullptr, /*auto_fit=*/false);
        m_grid_view->GetGrid().SetExportFormatter(nullptr);
        m_grid_view->GetGrid().GetListeners().Unsubscribe(&m_grid_events);
    }
    // The bar belongs to the caller and may live on after this object; unsubscribing keeps it from
    // calling a handler on a destroyed view.
    if (m_bar_guard != nullptr) {
        m_bar_guard->GetListeners().Unsubscribe(&m_bar_events);
    }
}

void CResultView::Create(CTabBarView& bar, QWidget* messages, const SOptions& options) {
    m_options = options;
    m_bar = &bar;
    m_bar_guard = &bar;
    m_messages = messages;
    // The grid view and the text pane are created as children of the bar, so Qt's parent ownership
    // destroys them; this class hides, shows and detaches them but does not delete them.
    m_grid_view = new CGridViewEx(&bar);
    m_grid_view->setObjectName(QString::number(kResultGridViewId));
    CGridWnd& grid = m_grid_view->GetGrid();
    grid.SetStyleFlags(kResultGridStyle, true);
    grid.GetListeners().Subscribe(&m_grid_events);
    m_text = new CEditBuf(&bar);
    m_text->hide();
    RegisterCommands();

    // No view exists yet, so this call makes the first one even though create_new is false. The
    // grid thus has a data source before the first run.
    VDataSet* first = GetResultView(/*create_new=*/false);
    grid.SetDataSource(first, /*auto_fit=*/true);
    grid.SetExportFormatter(first);
    m_shown = first;

    // Grid and text pane take turns as the window of the first tab; SetResultsInGrid swaps them
    // later.
    QWidget* first_window = m_options.results_in_grid ? static_cast<QWidget*>(m_grid_view.data()) : m_text.data();
    const char16_t* first_key = m_options.per_statement_tabs ? u"Result 1" : u"Results";
    bar.InsertTab(-1, CString(LangText(first_key)), first_window, first);
    if (messages != nullptr) {
        bar.InsertTab(-1, CString(LangText(u"Messages")), messages, nullptr);
    }
    bar.SelectTab(TAB_FIRST, /*set_focus=*/false);
    bar.SetStyleFlags(TABBAR_NAVIGATION | TABBAR_RENAME, m_options.per_statement_tabs);
    for (int field = 0; field < kInfoFieldCount; ++field) {
        bar.AddInfoField(field == 0 ? CString() : CString(kInfoFieldBlank));
    }
    // Subscribed last, so that inserting and selecting the tabs above does not come back through
    // OnBarEvent during the setup.
    bar.GetListeners().Subscribe(&m_bar_events);
}

void CResultView::SetHooks(SResultViewHooks hooks) {
    m_hooks = std::move(hooks);
}

// ---- Views --------------------------------------------------------------------------

VDataSet* CResultView::GetResultView(bool create_new) {
    // The answer is never null, because an empty list gets its first view here. Without create_new
    // it is the front view, otherwise the one just added at the back. The unique_ptr elements keep
    // each view's address fixed while the vector grows, which m_shown, m_run_view and the pointers
    // stored in the tabs rely on.
    if (m_views.empty() || create_new) {
        m_views.push_back(std::make_unique<VDataSet>());
        return m_views.back().get();
    }
    return m_views.front().get();
}

VDataSet* CResultView::GetShownResultView() {
    return m_shown != nullptr ? m_shown : GetResultView(/*create_new=*/false);
}

// Chooses the view a run writes to. With per-statement tabs it is the one on screen; otherwise it
// is the active script's own view, with the front view standing in when the hook is unset or
// answers null.
VDataSet* CResultView::GetCurrentResultView() {
    if (m_options.per_statement_tabs) {
        return GetShownResultView();
    }
    VDataSet* view = m_hooks.active_script_view ? m_hooks.active_script_view() : nullptr;
    return view != nullptr ? view : GetResultView(/*create_new=*/false);
}

// Returns null when the window has no per-statement tabs or no bar yet, so callers need a
// fallback: ShowResultSet and AddMessageText take the front view, NewRunTab reports failure.
VDataSet* CResultView::NewResultTab(int position, const char16_t* title) {
    if (!m_options.per_statement_tabs || m_bar == nullptr) {
        return nullptr;
    }
    CString caption;
    if (title != nullptr && *title != u'\0') {
        caption = title;
    } else {
        // The counter moves for default captions alone, so a tab with a given title uses up no
        // number.
        ++m_tab_counter;
        caption.Format(u"Result %d", m_tab_counter);
    }
    VDataSet* view = GetResultView(/*create_new=*/true);
    int index = m_bar->ResolveTabIndex(position);
    // Keeps the Messages tab last. With Result 1, Result 2 and Messages, messages_index is 2: a
    // new tab after index 0 goes to 1, after index 1 to 2, and after Messages itself it is held at
    // 2. A position that resolves to no tab also gives 2.
    const int messages_index = m_bar->GetTabCount() - (m_messages != nullptr ? 1 : 0);
    index = index < 0 ? messages_index : std::min(index + 1, messages_index);
    QWidget* window = m_options.results_in_grid ? static_cast<QWidget*>(m_grid_view.data()) : m_text.data();
    // Inserting selects the tab, which shows its view through OnBarEvent.
    m_bar->InsertTab(index, caption, window, view, m_options.set_grid_focus);
    // If the selection has already shown the view, this call skips the grid part and just
    // refreshes the info fields.
    ShowResultView(view);
    return view;
}

// Source and formatter are set as a pair, so that an export formats its cells through the same
// view that the grid is showing.
void CResultView::AttachGrid(VDataSet* view, bool auto_fit) {
    CGridWnd& grid = GetGrid();
    grid.SetDataSource(view, auto_fit);
    grid.SetExportFormatter(view);
}

// Switches the one shared grid between views: the view being left saves the grid's state, the new
// one restores its own. The info fields are refreshed even if the view was already on screen,
// since its results may have changed.
void CResultView::ShowResultView(VDataSet* view) {
    if (view == nullptr || m_grid_view == nullptr) {
        return;
    }
    CGridWnd& grid = GetGrid();
    if (view != m_shown || grid.GetDataSource() != view) {
        // The state is saved only if the grid really shows m_shown; otherwise the state of some
        // other source would be stored in the wrong view.
        if (m_shown != nullptr && grid.GetDataSource() == m_shown) {
            m_shown->SaveGridState(grid);
        }
        view->RestoreGridState(grid);
        grid.SetExportFormatter(view);
        m_shown = view;
    }
    if (m_bar != nullptr) {
        SDBDataSet* first = view->GetResultSet(0);
        m_bar->SetInfoField(kInfoFieldStatus, first != nullptr ? CString(first->GetSqlText()) : CString());
    }
    ShowResultCounters(view);
}

// The order matters: the tab goes first, then m_run_view, m_shown and the grid let go of the view,
// and only then does the erase destroy it. A pointer that is not in m_views is ignored.
void CResultView::RemoveResultView(VDataSet* view) {
    auto it = std::find_if(m_views.begin(), m_views.end(), [view](const auto& item) { return item.get() == view; });
    if (it == m_views.end()) {
        return;
    }
    if (m_bar != nullptr && m_options.per_statement_tabs) {
        for (int index = 0; index < m_bar->GetTabCount(); ++index) {
            if (m_bar->GetTabData(index) == view) {
                // The window is the shared grid (or text pane): never destroyed here.
                m_bar->RemoveTab(index, /*destroy_window=*/false);
                break;
            }
        }
    }
    // Worked out now because the pointers it compares are cleared below, while the replacement can
    // be chosen only after the erase.
    const bool was_shown = m_shown == view || (m_grid_view != nullptr && GetGrid().GetDataSource() == view);
    if (m_run_view == view) {
        m_run_view = nullptr;
    }
    if (was_shown) {
        m_shown = nullptr;
        if (m_grid_view != nullptr) {
            GetGrid().SetDataSource(nullptr, /*auto_fit=*/false);
            GetGrid().SetExportFormatter(nullptr);
        }
    }
    m_views.erase(it);
    if (was_shown) {
        // The active tab has no view when it is Messages, and then the front view steps in. If the
        // last view was just erased, GetResultView makes a new one, so the grid is not left
        // without a source.
        VDataSet* next = m_options.per_statement_tabs && m_bar != nullptr ? GetTabView(TAB_ACTIVE) : nullptr;
        ShowResultView(next != nullptr ? next : GetResultView(/*create_new=*/false));
    }
}

// Columns hold their own copies of the default formats, so changed defaults reach results already
// loaded through this pass.
void CResultView::ApplyDefaultFormatsToAllViews() {
    for (const auto& view : m_views) {
        for (int index = 0; index < view->GetResultSetCount(); ++index) {
            ApplyDefaultColumnFormats(*view->GetResultSet(index));
        }
    }
    if (m_grid_view != nullptr) {
        GetGrid().viewport()->update();
    }
}

// Without per-statement tabs the scripts share one result tab. Its data pointer is switched to the
// activated script's view, so each script keeps its results while another one is on screen.
void CResultView::OnScriptTabActivated(VDataSet* view) {
    if (m_options.per_statement_tabs || view == nullptr) {
        return;
    }
    if (m_bar != nullptr) {
        m_bar->SetTabData(TAB_FIRST, 0, view);
    }
    ShowResultView(view);
}

// Null means there is no bar or the tab carries no view, as with Messages, which Create inserts
// with null data. Callers rely on this to tell result tabs from others. The cast requires that
// nothing but a VDataSet pointer or null is stored as tab data.
VDataSet* CResultView::GetTabView(int index) const {
    if (m_bar == nullptr) {
        return nullptr;
    }
    return static_cast<VDataSet*>(m_bar->GetTabData(index));
}

bool CResultView::IsMessagesTabActive() const {
    return m_bar != nullptr && m_messages != nullptr && m_bar->GetActiveTabWindow() == m_messages;
}

bool CResultView::OnBarEvent(const KGuiEvent& event) {
    if (event.code == kTabBarEventContextMenu) {
        ShowContextMenu(kResultTabsContextPopup, QCursor::pos(), m_bar);
        return false;
    }
    // The rest concerns per-statement tabs; in the other mode OnScriptTabActivated decides which
    // view is shown.
    if (event.code != kTabBarEvent || !m_options.per_statement_tabs) {
        return false;
    }
    if (event.extra == kTabBarDropDown) {
        event.handled = true;
        ShowResultTabList(QPoint(event.sub_item, event.item));
        return false;
    }
    if (event.extra != kTabBarSelChanged) {
        return false;
    }
    VDataSet* view = GetTabView(event.sub_item);
    // Selecting Messages gives no view, so the grid and the info fields stay as they were.
    if (view != nullptr) {
        ShowResultView(view);
    }
    return false;
}

bool CResultView::OnGridEvent(const KGuiEvent& event) {
    if (m_grid_view == nullptr) {
        return false;
    }
    if (event.code == kGridEventContextMenu) {
        // From the keyboard the grid names the current cell's corner.
        const QPoint at = event.value == VK_APPS ? GetGrid().viewport()->mapToGlobal(QPoint(event.sub_item, event.item))
                                                 : QCursor::pos();
        ShowContextMenu(kGridContextPopup, at, &GetGrid());
        return false;
    }
    if (event.code != kGridEventRowHeaderClick) {
        return false;
    }
    VDataSet* view = GetShownResultView();
    if (!view->IsGrouped()) {
        return false;
    }
    const auto* entry = view->GetAggregator().GetRowEntry(event.Row());
    // A click counts only on a row whose entry has detail 0; other rows have nothing to open or
    // close.
    if (entry == nullptr || entry->detail != 0) {
        return false;
    }
    // With Ctrl held the toggle covers the whole level instead of the one group.
    view->ToggleGroup(event.Row(), /*all_of_level=*/event.control_down);
    CGridWnd& grid = GetGrid();
    // Opening or closing groups changes the number of rows, so the grid is synchronised with the
    // view before it repaints.
    grid.SyncWithData(kSyncUpdateScrollBars);
    grid.viewport()->update();
    return false;
}

// ---- The run ------------------------------------------------------------------------

void CResultView::PrepareRun() {
    // Runs before a run's first result. The text pane is emptied in both modes, but in text mode
    // the method stops there and leaves m_run_view as it was.
    if (m_text != nullptr) {
        m_text->Clear();
    }
    if (!m_options.results_in_grid || m_grid_view == nullptr) {
        return;
    }
    VDataSet* run = GetCurrentResultView();
    m_run_view = run;
    // When each result opens a tab of its own, the current view is not the target, so its earlier
    // results are kept. Otherwise the run reuses the view and it must start empty, or the new
    // results would be stacked under the old ones.
    if (!(m_new_tab_per_result && m_options.per_statement_tabs)) {
        run->Clear();
        AttachGrid(run, /*auto_fit=*/true);
        m_shown = run;
    }
    // An edit handler set for an earlier result must not act on the rows of the new one.
    GetGrid().SetEditHandler(nullptr);
    GetGrid().SetExportFormatter(run);
}

// Sends one result to the text pane, to a new tab or to the run's view, according to the options.
// The counters are stored on the target view rather than written straight to the bar, so they come
// back whenever that view is shown.
void CResultView::ShowResultSet(SDBDataSet& set, int rows_affected, int statement_number, int return_status,
                                int elapsed_ms) {
    ApplyDefaultColumnFormats(set);
    if (!m_options.results_in_grid) {
        WriteTextResult(set);
        return;
    }
    const bool new_tab = m_new_tab_per_result && m_options.per_statement_tabs;
    VDataSet* target = new_tab ? NewResultTab(TAB_ACTIVE) : m_run_view;
    if (target == nullptr) {
        target = GetResultView(/*create_new=*/false);
    }
    // A further result of the same statement replaces the row count, while another statement adds
    // to it: a count of 5 followed by 3 from the next statement makes 8.
    if (statement_number == target->statement_number) {
        target->rows_affected = rows_affected;
    } else {
        target->rows_affected += rows_affected;
    }
    target->return_status = return_status;
    target->elapsed_ms = elapsed_ms;
    // A tab of its own holds a single result, so its numbering restarts at 1.
    target->statement_number = new_tab ? 1 : statement_number;
    // A statement without columns, such as an update, has its counters recorded above but adds
    // nothing to the grid.
    if (set.GetColumnCount() == 0) {
        return;
    }
    target->AddResultSet(set);
    // The user may have moved to another script while this one runs. The result is then kept in
    // its view without disturbing the grid, and appears when that script is activated again.
    if (target != GetCurrentResultView() && !new_tab) {
        return;
    }
    CGridWnd& grid = GetGrid();
    // A count of 1 means this is the view's first result; totals are computed for a single result
    // set, not for stacked ones.
    if (target->GetResultSetCount() == 1 && grid.HasStyle(kGridTotalsRow)) {
        target->GetResultSet(0)->ComputeTotals();
    }
    AttachGrid(target, /*auto_fit=*/true);
    m_shown = target;
    // The first cell becomes current only if it exists: an empty result has no row 0 to select.
    if (grid.GetRowCount() > 0 && grid.GetVisibleColumnCount() > 0) {
        grid.SetCurrentCell(0, 0, /*ensure_visible=*/false);
    }
}

void CResultView::WriteTextResult(SDBDataSet& set) {
    if (m_text == nullptr || set.GetColumnCount() == 0) {
        return;
    }
    if (!IsSpHelpText(set)) {
        m_text->AppendTable(set);
        return;
    }
    // sp_helptext returns source text in rows that carry their own line breaks, so the rows are
    // joined end to end under the column name; a table layout would break up the source. A null
    // row adds nothing.
    CString text(set.GetColumnName(0));
    text += u"\r\n----\r\n";
    for (int row = 0; row < set.GetRowCount(); ++row) {
        const char16_t* line = set.IsNull(row, 0) ? u"" : set.GetText(row, 0);
        text += ToCrLf(line);
    }
    text += u"\r\n\r\n";
    m_text->AppendText(text);
}

// The destination follows the options: the text pane in text mode, unless result_text_only
// suppresses the line; a caption row when messages go to the grid; otherwise just the row count in
// the bar's info field, without the time.
void CResultView::ShowCountersLine(int rows_affected, std::int64_t statement_milliseconds) {
    const CString line = FormatCountersLine(rows_affected, statement_milliseconds);
    if (!m_options.results_in_grid) {
        if (!m_options.result_text_only && m_text != nullptr) {
            m_text->AppendText(line);
        }
        return;
    }
    if (m_options.messages_in_grid) {
        AddMessageText(line, /*error=*/false);
        return;
    }
    if (m_bar != nullptr) {
        m_bar->SetInfoField(kInfoFieldRows, FormatGroupedNumber(rows_affected));
    }
}

// True means the message was dealt with here. False says that messages do not belong in the
// results under the current options, and leaves it to the caller to show the text.
bool CResultView::AddMessageText(const char16_t* text, bool error) {
    if (!m_options.results_in_grid) {
        if (m_text != nullptr) {
            CString out = ToCrLf(text);
            out += u"\r\n";
            m_text->AppendText(out);
        }
        return true;
    }
    if (!m_options.messages_in_grid) {
        return false;
    }
    const bool new_tab = m_new_tab_per_result && m_options.per_statement_tabs;
    VDataSet* target = new_tab ? NewResultTab(TAB_ACTIVE) : m_run_view;
    if (target == nullptr) {
        target = GetResultView(/*create_new=*/false);
    }
    // One caption row per line; the row carries no line breaks.
    CString all(text);
    all.Replace(u"\r", u"");
    int start = 0;
    // The test includes the length so that a last piece without a line feed is still taken. For
    // "a\n\nb", of length 4, the pieces are 0 to 1, 2 to 2 and 3 to 4; the empty middle one adds
    // no row, and start then becomes 5 and ends the loop.
    while (start <= all.GetLength()) {
        int end = all.Find(u'\n', start);
        if (end < 0) {
            end = all.GetLength();
        }
        if (end > start) {
            const CString line = all.Mid(start, end - start);
            target->AddCaptionRow(line, error ? kErrorCaptionColor : kDefaultColor);
        }
        start = end + 1;
    }
    // A target that is not on screen just keeps its new rows. Auto-fit is off, so a message does
    // not ask for the columns to be sized again.
    if (target == m_shown || GetGrid().GetDataSource() == target) {
        AttachGrid(target, /*auto_fit=*/false);
        GetGrid().SyncWithData();
    }
    return true;
}

void CResultView::ShowResultCounters(VDataSet* view) {
    if (!m_options.results_in_grid || view == nullptr || m_bar == nullptr) {
        return;
    }
    CString status;
    // A return status of 0 is shown as a blank, so a number in this field means a nonzero status.
    if (view->return_status != 0) {
        status.Format(u"%d", view->return_status);
    } else {
        status = kInfoFieldBlank;
    }
    m_bar->SetInfoField(kInfoFieldReturnStatus, status);
    CString number;
    if (view->statement_number > 0) {
        number.Format(u"%d", view->statement_number);
    } else {
        number = kInfoFieldBlank;
    }
    m_bar->SetInfoField(kInfoFieldStatement, number);
    // A view no statement has written to yet shows blanks, as a new window does.
    const bool never_ran = view->statement_number == 0 && view->GetResultSetCount() == 0 && view->rows_affected == 0;
    m_bar->SetInfoField(kInfoFieldRows,
                        never_ran ? CString(kInfoFieldBlank) : FormatGroupedNumber(view->rows_affected));
    m_bar->SetInfoField(kInfoFieldElapsed, never_ran ? CString(kInfoFieldBlank)
                                                     : FormatElapsedTime(view->elapsed_ms, /*with_fraction=*/true));
}

void CResultView::SetResultsInGrid(bool on) {
    if (m_options.results_in_grid == on) {
        return;
    }
    m_options.results_in_grid = on;
    if (m_bar == nullptr) {
        return;
    }
    const int active = m_bar->GetActiveIndex();
    QWidget* window = on ? static_cast<QWidget*>(m_grid_view.data()) : m_text.data();
    // Just the first tab's window is replaced. Results already written to one pane are not
    // converted for the other.
    m_bar->SetTabWindow(TAB_FIRST, window);
    (on ? m_text.data() : static_cast<QWidget*>(m_grid_view.data()))->hide();
    // The grid may be the window of other tabs too: showing a tab again
    // shows the right window whichever tab was hidden.
    m_bar->SelectTab(on ? active : TAB_FIRST, /*set_focus=*/false);
}

// ---- What a run's client commands ask ------------------------------------------------

bool CResultView::UseResultTab(const CString& caption) {
    // Redirects the rest of the run to an existing tab: the first whose caption matches without
    // regard to case and which carries a view. Its old results are cleared. Messages cannot be
    // chosen even by its own caption, because it has no view.
    if (m_bar == nullptr) {
        return false;
    }
    for (int index = 0; index < m_bar->GetTabCount(); ++index) {
        VDataSet* view = GetTabView(index);
        if (view == nullptr || m_bar->GetTabText(index).CompareNoCase(caption.GetString()) != 0) {
            continue;
        }
        m_bar->SelectTab(index, /*set_focus=*/false);
        view->Clear();
        m_run_view = view;
        if (m_grid_view != nullptr) {
            AttachGrid(view, /*auto_fit=*/true);
            m_shown = view;
        }
        ShowResultView(view);
        return true;
    }
    return false;
}

bool CResultView::NewRunTab(const CString& caption) {
    // On failure m_run_view is left alone, so the run goes on writing where it did before.
    VDataSet* view = NewResultTab(TAB_ACTIVE, caption.GetString());
    if (view == nullptr) {
        return false;
    }
    m_run_view = view;
    return true;
}

bool CResultView::RenameResultTab(const CString& caption) {
    if (m_bar == nullptr) {
        return false;
    }
    // The tab of the run's view is preferred, since the user may be looking at another one. If the
    // run has no view, or its view is on no tab, the active tab is renamed instead; a tab without
    // a view, such as Messages, is refused.
    int index = -1;
    for (int tab = 0; m_run_view != nullptr && tab < m_bar->GetTabCount(); ++tab) {
        if (GetTabView(tab) == m_run_view) {
            index = tab;
            break;
        }
    }
    if (index < 0) {
        index = m_bar->GetActiveIndex();
    }
    if (index < 0 || GetTabView(index) == nullptr) {
        return false;
    }
    m_bar->SetTabText(index, caption);
    return true;
}

void CResultView::ToggleTransposed() {
    VDataSet* view = GetShownResultView();
    if (view == nullptr || m_grid_view == nullptr || view->GetResultSetCount() == 0 || view->IsGrouped()) {
        return;
    }
    view->SetTransposed(!view->IsTransposed());
    // Rows and columns have changed places, so the old widths no longer suit and the columns are
    // fitted again.
    AttachGrid(view, /*auto_fit=*/true);
}

// Groups the view on screen by column titles and adds totals for the numeric columns named. False
// when the view is not a single untransposed result, when no group title matches a column, or when
// grouping cannot be enabled.
bool CResultView::GroupShownView(const std::vector<CString>& group_titles, const std::vector<CString>& total_titles) {
    VDataSet* view = GetShownResultView();
    if (view == nullptr || m_grid_view == nullptr || !view->IsSingleLayout() || view->IsTransposed()) {
        return false;
    }
    const SDBDataSet* set = view->GetResultSet(0);
    // Turns titles into column indexes, ignoring case and taking the first column of a name.
    // Titles that match nothing are skipped, and "region" with "REGION" yields one index.
    const auto columns_of = [set](const std::vector<CString>& titles) {
        std::vector<int> columns;
        for (const CString& title : titles) {
            for (int column = 0; column < set->GetColumnCount(); ++column) {
                const char16_t* name = set->GetColumnName(column);
                if (name != nullptr && title.CompareNoCase(name) == 0) {
                    // A title named twice would toggle its column off again.
                    if (std::find(columns.begin(), columns.end(), column) == columns.end()) {
                        columns.push_back(column);
                    }
                    break;
                }
            }
        }
        return columns;
    };
    // The titles are resolved before grouping is enabled, so a request that matches no column
    // leaves the view as it was.
    const std::vector<int> group_columns = columns_of(group_titles);
    if (group_columns.empty() || !view->EnableGrouping(/*reset=*/true)) {
        return false;
    }
    for (const int column : group_columns) {
        view->ToggleGroupColumn(column);
    }
    for (const int column : columns_of(total_titles)) {
        // A total of texts would show a sum of nothing.
        if (set->IsNumericColumn(column)) {
            view->ShowColumnTotals(column);
        }
    }
    // Regroup waits until the group columns and totals are all set, so the rows are built once
    // from the complete choice; the grid is attached after that because its rows and columns now
    // differ.
    view->Regroup();
    AttachGrid(view, /*auto_fit=*/true);
    GetGrid().viewport()->update();
    return true;
}
