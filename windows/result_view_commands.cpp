// The result commands of CResultView: view options, copying, export, the row
// limit, result tabs, filters, column formats and the status-pane texts.

#include "platform/gui/command_registry.h"
#include "windows/result_view.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include "foundation/buffered_output.h"
#include "foundation/gui/clipboard_text.h"
#include "foundation/hex_dump.h"
#include "foundation/lang_text.h"
#include "framework/new_menu.h"
#include "grid/export/data_exporter.h"
#include "grid/export/excel_automation.h"
#include "grid/file_dialog.h"
#include "grid/format/value_format.h"
#include "grid/wait_cursor.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "windows/command_table.h"
#include "windows/result_grid_commands.h"
#include "windows/tab_bar_view.h"

namespace {

// Command ids of this family that resource_ids.h does not name yet.
constexpr UINT kIdIncludeTextOnly = 34025;
constexpr UINT kIdShowColType = 34014;
constexpr UINT kIdViewColBlob = 34001;
// The buffered writer of clipboard texts.
constexpr int kWorkBufferSize = 4096;

// The display formats of the column-format commands: a number word kept with
// the default's grouping and trimming bits, or a whole date word.
struct SColumnFormatCommand {
    // The value CWnd-style routing sends; FindColumnFormat looks a row up by it, and the first
    // match wins.
    UINT id;
    // Decides both the column types the command is enabled for and the default format it starts
    // from, number or date.
    bool date;
    // For a number row this is merged with the kept bits of the default; for a date row it
    // replaces the default's word entirely.
    DWORD word;
};
// The mask ApplyColumnFormat lays over the default number word. Bits outside it are dropped before
// the command's word is merged in, so a previous choice of decimals or fractions in the default
// cannot mix with the new one.
constexpr DWORD kKeptNumberBits = kNumberGroupThousands | kNumberTrimZeros;
const SColumnFormatCommand kColumnFormats[] = {
    // id    date   word
    {33160, false, 0x100},   // Fmt0: no decimals
    {33163, false, 0x300},   // Fmt2
    {33164, false, 0x500},   // Fmt4
    {33165, false, 0x900},   // Fmt8
    {33162, false, 0x304},   // Percent, 2 decimals
    {33161, false, 0x62000}, // US Treasury, 256's
    {33166, false, 0x82000}, // US Treasury, 512's
    {33167, false, 0x0},     // NoRounding: shortest exact form
    {33155, true, 0x24000},  // mm/dd/yy
    {33156, true, 0x64000},  // dd/mm/yy
    {33157, true, 0x154000}, // yyyy-mm-dd
    {33158, true, 0x1A4000}, // mmmyy
    {33159, true, 0x1E4000}, // Futures
};

// The bits each Excel command hands the export.
int ExcelCommandBits(UINT id) {
    // The transposed layout is not decided here: ExportToExcelPath adds the row-label bit to this
    // result. Any id without a case of its own counts as the plain export.
    switch (id) {
    case ID_EXPORT_TO_EXCEL_SMART:
        return kExcelCommandSmart;
    case ID_EXPORT_TO_EXCEL_DISPLAYED:
        return kExcelCommandAsDisplayed;
    default:
        return kExcelCommandPlain;
    }
}

// One opener for the whole process, created empty on the first call. The reference lets
// SetFileOpenerForTesting replace it; while it is empty, OpenExportedFile goes to the desktop.
CResultView::FileOpener& ExcelFileOpener() {
    static CResultView::FileOpener opener;
    return opener;
}

// How long the desktop's registry of programs may take to answer.
constexpr int kProgramQueryMs = 5000;

// Whether the desktop names a program for the file's type. The desktop's
// opener reports no failure of its own when none is set (it writes to
// stderr, which the user never sees), so the question is asked first. A
// desktop without the query tool, or one that does not answer in time, is
// left to open the file itself.
bool DesktopHasProgramFor(const QString& file) {
    // An empty path means the tool is not on the search path. The answer is then true, so that a
    // missing tool does not keep a workbook from being opened.
    const QString query_tool = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query_tool.isEmpty()) {
        return true;
    }
    // MatchExtension takes the type from the file name alone, so the contents of the workbook are
    // not read for it.
    const QString type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    QProcess query;
    query.start(query_tool, {QStringLiteral("query"), QStringLiteral("default"), type});
    // The wait also returns false when the tool could not be started, so a failed start and a
    // timeout both end as "let the desktop try". After the kill, the second wait collects the
    // child process before the QProcess is destroyed at the end of the scope.
    if (!query.waitForFinished(kProgramQueryMs)) {
        query.kill();
        query.waitForFinished();
        return true;
    }
    // Both tests are needed: the tool can finish normally and still print no program name.
    // Trimming keeps a lone line break from passing for a name.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

bool OpenExportedFile(const CString& path) {
    // An installed opener takes the place of the whole desktop path, including the platform test
    // below, and its call counts as success.
    if (ExcelFileOpener()) {
        ExcelFileOpener()(path);
        return true;
    }
    // Without a screen there is no desktop to open it with.
    const QString platform = QGuiApplication::platformName();
    // These Qt platforms draw no windows. Returning false makes OpenFileOrTell show the path of
    // the written file instead.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
    const QString file = QString::fromUtf16(path.GetString(), path.GetLength());
    // The program query runs first and short-circuits, so openUrl is not called when no program is
    // registered. fromLocalFile treats the text as a path, so characters such as "#" or "%" in a
    // file name are not read as parts of a URL.
    return DesktopHasProgramFor(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

} // namespace

// ---- Commands -----------------------------------------------------------------------------

// The grid's rows and columns are the first set's own only in the single
// layout, untransposed and ungrouped; everything that reads the set through the
// grid's coordinates asks for that.
bool CResultView::IsPlainSingle(VDataSet* view) const {
    // HasOneResultSet comes first because it also rejects a null view; the calls after it
    // dereference the pointer.
    return HasOneResultSet(view) && view->IsSingleLayout() && !view->IsTransposed() && !view->IsGrouped();
}

bool CResultView::HasOneResultSet(VDataSet* view) const {
    return view != nullptr && view->GetResultSetCount() == 1;
}

// Needs keyboard focus in the grid as well as a current cell, so the copy commands stay disabled
// while another pane has the focus. A negative row or column means there is no current cell.
bool CResultView::GridCopyEnabled() {
    if (m_grid_view == nullptr) {
        return false;
    }
    CGridWnd& grid = GetGrid();
    const SGridCell current = grid.GetCurrent();
    return grid.hasFocus() && grid.GetVisibleColumnCount() > 0 && current.row >= 0 && current.column >= 0;
}

// Zero stands for "no limit", and is also the answer when the window supplied no way to read one.
int CResultView::CurrentRowLimit() const {
    return m_hooks.get_row_limit ? m_hooks.get_row_limit() : 0;
}

// The position of a number in this list is its command: entry 0 answers to ID_ROW_LIMIT_FIRST,
// entry 1 to the next id. Replacing the list therefore changes what each id means from then on.
void CResultView::SetRowLimitChoices(std::vector<int> choices) {
    m_row_limits = std::move(choices);
}

// Builds one item for each choice, in list order. With choices 100, 500, 1000 and a limit of 500,
// the second item has id ID_ROW_LIMIT_FIRST + 1 and the check. Nothing is checked when the limit
// is off or is a number outside the list.
std::vector<SRowLimitItem> CResultView::GetRowLimitItems() const {
    std::vector<SRowLimitItem> items;
    const int current = CurrentRowLimit();
    for (std::size_t index = 0; index < m_row_limits.size(); ++index) {
        SRowLimitItem item;
        item.id = static_cast<UINT>(ID_ROW_LIMIT_FIRST + static_cast<int>(index));
        item.caption.Format(u"%d", m_row_limits[index]);
        item.checked = m_row_limits[index] == current;
        items.push_back(std::move(item));
    }
    return items;
}

// Choosing the limit in force switches it off. At limit 500, choosing 500 saves 500 and sets 0,
// while choosing 1000 saves 500 and sets 1000. With no limit, choosing 1000 sets 1000 and leaves
// the saved limit alone. The index is checked because the registered id range may be longer than
// the list.
void CResultView::OnRowLimitChoice(int index) {
    if (index < 0 || index >= static_cast<int>(m_row_limits.size()) || !m_hooks.set_row_limit) {
        return;
    }
    const int chosen = m_row_limits[static_cast<std::size_t>(index)];
    const int current = CurrentRowLimit();
    if (current > 0) {
        // Saved before the hook changes the limit, so that OnToggleRowLimit can bring the old
        // number back.
        m_saved_row_limit = current;
        m_hooks.set_row_limit(chosen == current ? 0 : chosen);
        return;
    }
    m_hooks.set_row_limit(chosen);
}

// Switches between no limit and the last one saved: 500 becomes 0 with 500 remembered, and the
// next call sets 500 again. OnRowLimitChoice writes the same saved value, so the two commands
// share one memory.
void CResultView::OnToggleRowLimit() {
    if (!m_hooks.set_row_limit) {
        return;
    }
    const int current = CurrentRowLimit();
    if (current > 0) {
        m_saved_row_limit = current;
        m_hooks.set_row_limit(0);
        return;
    }
    m_hooks.set_row_limit(m_saved_row_limit);
}

// Writes the selection to a string in the wanted form, then puts it on the clipboard. Fixed-width
// text is written by the view itself and needs just one result set; the other forms read the set
// through grid coordinates and so need the plain single layout. False means nothing was copied or
// the clipboard refused.
bool CResultView::CopyAs(UINT id) {
    VDataSet* view = GetShownResultView();
    if (!HasOneResultSet(view) || m_grid_view == nullptr) {
        return false;
    }
    SDBDataSet* set = view->GetResultSet(0);
    if (set->GetColumnCount() == 0) {
        return false;
    }
    CGridWnd& grid = GetGrid();
    CString work;
    KBufferedOutput<CString, kWorkBufferSize> writer(work);
    if (id == ID_COPY_AS_TEXT) {
        view->WriteFixedWidthText(writer, &grid);
    } else if (!IsPlainSingle(view)) {
        return false;
    } else {
        const int kind = id == ID_COPY_AS_CSV   ? kExportKindDelimited
                         : id == ID_COPY_AS_XML ? kExportKindXml
                                                : kExportKindHtml;
        KDataExporter exporter;
        exporter.ExportSelection(*set, writer, &grid, kind);
    }
    // The writer holds back up to a buffer of text, so without this the end of the copy would be
    // missing. The view on the string is taken afterwards, because flushing may still grow the
    // string and move its characters.
    writer.Flush();
    const std::u16string_view text(work.GetString(), static_cast<std::size_t>(work.GetLength()));
    KClipboardWriter clipboard;
    // HTML goes on the clipboard in two kinds: as HTML for programs that understand it, and below
    // as plain Unicode text, which then shows the markup itself.
    if (id == ID_COPY_AS_HTML) {
        clipboard.PutText(text, EClipboardTextKind::Html);
    }
    clipboard.PutText(text, EClipboardTextKind::Unicode);
    return clipboard.Close();
}

// Writes the one result set to a file without any dialog. The name's extension decides the kind of
// file, whatever filter the user picked in ExportToFile. On failure the text for the user is left
// in the error argument and no message box is shown here.
bool CResultView::ExportToPath(const CString& path, ETextEncoding encoding, CString& error) {
    VDataSet* view = GetShownResultView();
    if (!HasOneResultSet(view) || m_grid_view == nullptr) {
        error = u"No single result to export.";
        return false;
    }
    CGridWnd& grid = GetGrid();
    // Selection rectangles are in grid coordinates, which match the set's rows and columns only in
    // the plain single layout. In other layouts, or with nothing selected (left below zero), no
    // selection is handed to the export.
    const bool use_selection = IsPlainSingle(view) && grid.GetSelectionRect().left >= 0;
    ISelectionRange* selection = use_selection ? static_cast<ISelectionRange*>(&grid) : nullptr;
    KDataExporter exporter;
    return ExportDataSetToFile(exporter, nullptr, *view->GetResultSet(0), path, encoding, selection,
                               ExportKindFromFileName(path), error);
}

// A cancelled dialog or an empty path returns false silently; a failed export shows its error
// first. The encoding is the one the dialog holds after it was accepted, so it is read after Run.
bool CResultView::ExportToFile() {
    KFileDialog dialog(/*open=*/false, u"txt", nullptr,
                       u"Text Files (*.txt;*.csv)|*.txt;*.csv|HTML Files (*.htm;*.html)|*.htm;*.html|"
                       u"XML Files (*.xml)|*.xml|All Files (*.*)|*.*||",
                       m_bar);
    if (dialog.Run() != QDialog::Accepted) {
        return false;
    }
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        return false;
    }
    CString error;
    if (!ExportToPath(path, static_cast<ETextEncoding>(KFileDialog::GetEncoding()), error)) {
        TwMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// Handing in an empty function brings back the opening through the desktop.
void CResultView::SetFileOpenerForTesting(FileOpener opener) {
    ExcelFileOpener() = std::move(opener);
}

bool CResultView::OpenFile(const CString& path) {
    return OpenExportedFile(path);
}

CString CResultView::NotOpenedText(const CString& path) {
    CString text(u"The workbook was written to:\r\n");
    text += path;
    text += u"\r\n\r\nNo program here opens workbooks; open it from there with a spreadsheet program.";
    return text;
}

// Needs no view object, which lets ExportToExcelThroughDialog use it for other windows too.
// Failing to open is told as information, since the workbook has already been written.
void CResultView::OpenFileOrTell(QWidget* parent, const CString& path) {
    if (!OpenFile(path)) {
        TwMessageBox(parent, NotOpenedText(path), CString(u"Tarvon"), MB_OK | MB_ICONINFORMATION);
    }
}

// Exports the grid as shown, so unlike ExportToPath it accepts several result sets and transposed
// or grouped layouts; it asks just for a grid and at least one column. The message argument
// carries a remark for a successful export, the error argument the reason of a failed one.
bool CResultView::ExportToExcelPath(const CString& path, UINT id, CString& message, CString& error) {
    VDataSet* view = GetShownResultView();
    if (view == nullptr || m_grid_view == nullptr || view->GetColumnCount() == 0) {
        error = u"No result to export.";
        return false;
    }
    int bits = ExcelCommandBits(id);
    // A transposed grid has the former column names down its side, so the export is asked for row
    // labels as well.
    if (view->IsTransposed()) {
        bits |= kExcelRowLabels;
    }
    // The column rules read the result set's column types only where the
    // grid's columns are the set's own.
    SDBDataSet* set = IsPlainSingle(view) ? view->GetResultSet(0) : nullptr;
    // Needs to be a named variable: it lives until the function returns and so covers the whole
    // export, where an unnamed temporary would end on this line.
    const KWaitCursor wait;
    return ExportToExcelFile(path.GetString(), &GetGrid(), *view, set, bits, nullptr, message, error);
}

// The id is captured by value, and the dialog function calls the lambda before it returns, so
// holding "this" in it is enough.
bool CResultView::ExportToExcel(UINT id) {
    return ExportToExcelThroughDialog(m_bar, [this, id](const CString& path, CString& message, CString& error) {
        return ExportToExcelPath(path, id, message, error);
    });
}

// Shared frame of the Excel exports: ask for a path, let the callback write the workbook, report,
// then open it. The remark in "message" is shown after a success only. The result stays true when
// no program opens the file, because the export itself succeeded.
bool ExportToExcelThroughDialog(
    QWidget* parent, const std::function<bool(const CString& path, CString& message, CString& error)>& export_to) {
    KFileDialog dialog(/*open=*/false, u"xlsx", nullptr, u"Excel Workbooks (*.xlsx)|*.xlsx|All Files (*.*)|*.*||",
                       parent);
    if (dialog.Run() != QDialog::Accepted) {
        return false;
    }
    const CString path = dialog.GetPathName();
    if (path.IsEmpty()) {
        return false;
    }
    CString message;
    CString error;
    if (!export_to(path, message, error)) {
        CString text(LangText(u"FailedExcelExport"));
        text += error;
        TwMessageBox(text, MB_OK | MB_ICONERROR);
        return false;
    }
    if (!message.IsEmpty()) {
        TwMessageBox(message, MB_OK | MB_ICONINFORMATION);
    }
    CResultView::OpenFileOrTell(parent, path);
    return true;
}

// The list leaves out tabs without a view, so a position in it is not a tab index. With three tabs
// of which the second has no view, entries 0 and 1 stand for tabs 0 and 2. The handler registered
// for kResultTabListFirst skips the same tabs and must keep doing so.
std::vector<CString> CResultView::GetResultTabListTexts() const {
    std::vector<CString> texts;
    if (m_bar == nullptr) {
        return texts;
    }
    for (int index = 0; index < m_bar->GetTabCount(); ++index) {
        VDataSet* view = GetTabView(index);
        if (view == nullptr) {
            continue;
        }
        CString text = m_bar->GetTabText(index);
        text += u": ";
        SDBDataSet* first = view->GetResultSet(0);
        text += first != nullptr ? CString(first->GetSqlText()) : CString(LangText(u"Empty"));
        // Brings a query of several lines onto one menu line: line feeds and tabs become spaces
        // and carriage returns vanish, so "a\r\nb" turns into "a b".
        text.Replace(u'\t', u' ');
        text.Replace(u'\n', u' ');
        text.Replace(u"\r", u"");
        texts.push_back(std::move(text));
    }
    return texts;
}

// The chosen command travels through the normal routing of the window, since no command is asked
// back. The window's hook may add to the grid's popup just before it opens; the other popups are
// shown as loaded.
void CResultView::ShowContextMenu(int index, QPoint screen_point, QWidget* window) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, KCommandRegistry::ForWidget(window))) {
        return;
    }
    if (index == kGridContextPopup && m_hooks.fill_grid_menu) {
        if (CNewMenu* popup = menu.GetSubMenu(index)) {
            m_hooks.fill_grid_menu(*popup);
        }
    }
    menu.TrackSubMenu(index, screen_point, window, /*return_command=*/false);
}

void CResultView::ShowRowLimitMenu(QPoint screen_point, QWidget* window) {
    CNewMenu menu;
    if (!menu.LoadMenu(IDR_MENU_CONTEXT, KCommandRegistry::ForWidget(window))) {
        return;
    }
    CNewMenu* popup = menu.GetSubMenu(kRowLimitContextPopup);
    if (popup == nullptr) {
        return;
    }
    // The menu is built afresh each time it opens: the choices may have
    // changed with the options, and the check follows the limit in force.
    while (popup->GetMenuItemCount() > 0) {
        // The first item is deleted each time, because the remaining ones move up after every
        // deletion.
        popup->DeleteMenu(0, MF_BYPOSITION);
    }
    for (const SRowLimitItem& item : GetRowLimitItems()) {
        // The leading colon marks the caption as literal text, as in ShowResultTabList, so the
        // number is not looked up as a language key.
        popup->AppendODMenu(CString(u":") + item.caption, item.checked ? MF_CHECKED : 0, item.id);
    }
    if (popup->GetMenuItemCount() == 0) {
        return;
    }
    // The menu runs its own event loop, during which the window can be destroyed. The guarded
    // pointer then becomes null and the command is dropped.
    const QPointer<QWidget> alive(window);
    const UINT command = menu.TrackSubMenu(kRowLimitContextPopup, screen_point, window, /*return_command=*/true);
    // The choice comes back without running through the routing, so it is
    // applied once (choosing the limit in force turns the limit off).
    if (alive != nullptr && command >= ID_ROW_LIMIT_FIRST && command <= kRowLimitLast) {
        OnCommand(command);
    }
}

// Shows the tabs as a menu and sends the choice through OnCommand, where the range handler turns
// the position back into a tab. The texts are gathered once before the menu opens.
void CResultView::ShowResultTabList(QPoint screen_point) {
    const std::vector<CString> texts = GetResultTabListTexts();
    if (texts.empty() || m_bar == nullptr) {
        return;
    }
    CNewMenu list;
    list.CreatePopupMenu(KCommandRegistry::ForWidget(m_bar));
    // The second condition keeps the ids inside the range reserved for this list; tabs past its
    // end get no entry.
    for (std::size_t index = 0; index < texts.size() && index <= kResultTabListLast - kResultTabListFirst; ++index) {
        // The text as it stands: not a language key, and "&" is no mnemonic.
        CString caption(u":");
        CString text = texts[index];
        text.Replace(u"&", u"&&");
        caption += text;
        list.AppendODMenu(caption, 0, kResultTabListFirst + static_cast<UINT>(index));
    }
    // TrackSubMenu opens a popup by its position in a parent, so the list is hung into a holder as
    // its entry 0. The list is declared first and therefore outlives the holder that refers to it.
    CNewMenu holder;
    holder.CreatePopupMenu(KCommandRegistry::ForWidget(m_bar));
    holder.AppendODMenu(CString(u":"), MF_POPUP, 0, nullptr, -1, &list);
    const QPointer<CTabBarView> alive(m_bar);
    const UINT command = holder.TrackSubMenu(0, screen_point, m_bar, /*return_command=*/true);
    if (alive != nullptr && command >= kResultTabListFirst && command <= kResultTabListLast) {
        OnCommand(command);
    }
}

// Closes either the active result or every other one. If the active tab has no view, nothing
// happens in both cases.
void CResultView::CloseResultTab(bool others) {
    if (m_bar == nullptr) {
        return;
    }
    VDataSet* current = GetTabView(TAB_ACTIVE);
    if (current == nullptr) {
        return;
    }
    if (!others) {
        RemoveResultView(current);
        return;
    }
    // The views are collected before any is removed, because a removal changes the tab indexes
    // that the loop walks over. Tabs without a view are left alone.
    std::vector<VDataSet*> doomed;
    for (int index = 0; index < m_bar->GetTabCount(); ++index) {
        VDataSet* view = GetTabView(index);
        if (view != nullptr && view != current) {
            doomed.push_back(view);
        }
    }
    for (VDataSet* view : doomed) {
        RemoveResultView(view);
    }
}

// The result commands come in groups, each registered as rows of the view's
// command table: what every result grid answers (shared with the floating
// results window), the row limit, the result tabs, the column formats,
// copying out, and the options of the results pane.
void CResultView::RegisterCommands() {
    m_commands.SetOwner("result grid");
    // The grid and the view are fetched through functions at each use rather than captured once,
    // since another tab can bring another view. Dereferencing the grid pointer relies on OnCommand
    // and OnUpdateCommand, which turn every id away while there is no grid.
    RegisterResultGridCommands(m_commands,
                               SResultGridSource{[this]() -> CGridViewEx& { return *m_grid_view; },
                                                 [this] { return GetShownResultView(); },
                                                 [this](VDataSet& view) { AttachGrid(&view, /*auto_fit=*/true); }},
                               [this] {
                                   if (m_hooks.rows_filtered) {
                                       m_hooks.rows_filtered();
                                   }
                               });
    m_commands.SetOwner("results");
    // Makes an update handler out of a yes-or-no question: it sets the check, leaves the enabled
    // state as it was, and returns true to say the id was handled.
    const auto checked = [](std::function<bool()> is_on) {
        return [is_on = std::move(is_on)](UINT, SCommandState& state) {
            state.checked = is_on();
            return true;
        };
    };
    // One pair of handlers serves the whole id range and works out the list position from the id.
    // Ids past the end of the current choices get no check and no text, and running one is ignored
    // by OnRowLimitChoice.
    m_commands.AddRange(
        ID_ROW_LIMIT_FIRST, kRowLimitLast,
        [this](UINT id) { OnRowLimitChoice(static_cast<int>(id) - ID_ROW_LIMIT_FIRST); },
        [this](UINT id, SCommandState& state) {
            const int index = static_cast<int>(id) - ID_ROW_LIMIT_FIRST;
            state.enabled = static_cast<bool>(m_hooks.set_row_limit);
            state.checked = index < static_cast<int>(m_row_limits.size()) &&
                            m_row_limits[static_cast<std::size_t>(index)] == CurrentRowLimit();
            if (index < static_cast<int>(m_row_limits.size())) {
                state.text.Format(u"%d", m_row_limits[static_cast<std::size_t>(index)]);
            }
            return true;
        });
    // Finds the tab for a list position by counting down over tabs that have a view. For position
    // 1 with views on tabs 0 and 2, tab 0 lowers the count to 0, tab 1 is skipped without
    // counting, and tab 2 is selected. The null test must stay before the decrement for this to
    // work.
    m_commands.AddRange(kResultTabListFirst, kResultTabListLast, [this](UINT id) {
        int wanted = static_cast<int>(id - kResultTabListFirst);
        for (int index = 0; m_bar != nullptr && index < m_bar->GetTabCount(); ++index) {
            if (GetTabView(index) != nullptr && wanted-- == 0) {
                m_bar->SelectTab(index, /*set_focus=*/false);
                break;
            }
        }
    });
    // The handlers look the row up again from the id they receive, so the loop variable is not
    // captured.
    for (const SColumnFormatCommand& format : kColumnFormats) {
        m_commands.Add(
            {format.id}, [this](UINT id) { ApplyColumnFormat(id); },
            [this](UINT id, SCommandState& state) {
                state.enabled = ColumnFormatEnabled(id);
                return true;
            });
    }
    m_commands.Add(
        {kIdShowColType},
        [this](UINT) {
            CGridWnd& grid = GetGrid();
            grid.SetStyleFlags(kGridTypeHeader, !grid.HasStyle(kGridTypeHeader));
            grid.SyncWithData(kSyncUpdateScrollBars);
            grid.viewport()->update();
        },
        checked([this] { return GetGrid().HasStyle(kGridTypeHeader); }));
    RegisterCopyCommands();
    RegisterOptionCommands();
    RegisterResultTabCommands();
}

// The enabling rules mirror the tests in CopyAs: text needs one result set, while CSV, XML and
// HTML need the plain single layout. A command that appears enabled is thus not turned down for
// its layout.
void CResultView::RegisterCopyCommands() {
    const auto enabled_when = [](std::function<bool()> is_enabled) {
        return [is_enabled = std::move(is_enabled)](UINT, SCommandState& state) {
            state.enabled = is_enabled();
            return true;
        };
    };
    m_commands.Add(
        {ID_GRID_COPY, ID_COPY_WITH_COL_NAMES},
        [this](UINT id) { GetGrid().CopyToClipboard(/*with_titles=*/id == ID_COPY_WITH_COL_NAMES); },
        enabled_when([this] { return GridCopyEnabled(); }));
    m_commands.Add(
        {ID_COPY_AS_TEXT}, [this](UINT id) { CopyAs(id); },
        enabled_when([this] { return GridCopyEnabled() && HasOneResultSet(GetShownResultView()); }));
    m_commands.Add(
        {ID_COPY_AS_CSV, ID_COPY_AS_XML, ID_COPY_AS_HTML}, [this](UINT id) { CopyAs(id); },
        enabled_when([this] { return GridCopyEnabled() && IsPlainSingle(GetShownResultView()); }));
    m_commands.Add(
        {ID_COPY_RESULT_QUERY},
        [this](UINT) {
            SDBDataSet* first = GetShownResultView()->GetResultSet(0);
            // Without a result set the clipboard is not opened, so its former contents remain.
            if (first != nullptr) {
                const CString sql(first->GetSqlText());
                KClipboardWriter clipboard;
                clipboard.PutText(std::u16string_view(sql.GetString(), static_cast<std::size_t>(sql.GetLength())),
                                  EClipboardTextKind::Unicode);
                clipboard.Close();
            }
        },
        enabled_when([this] { return GetShownResultView()->GetColumnCount() > 0 && !IsMessagesTabActive(); }));
    m_commands.Add(
        {ID_RESULT_TO_FILE}, [this](UINT) { ExportToFile(); }, enabled_when([this] {
            VDataSet* view = GetShownResultView();
            return HasOneResultSet(view) && view->GetResultSet(0)->GetRowCount() > 0;
        }));
    m_commands.Add(
        {ID_EXPORT_TO_EXCEL, ID_EXPORT_TO_EXCEL_SMART, ID_EXPORT_TO_EXCEL_DISPLAYED},
        [this](UINT id) { ExportToExcel(id); }, enabled_when([this] {
            VDataSet* view = GetShownResultView();
            return view->GetColumnCount() > 0 && view->GetRowCount() > 0 && !IsMessagesTabActive();
        }));
    m_commands.Add(
        {ID_COPY_COL_NAMES, ID_COPY_COL_NAMES_TYPES},
        [this](UINT id) {
            CGridWnd& grid = GetGrid();
            // The mouse position is taken at the moment the command runs and converted from screen
            // to viewport coordinates, which scrolling areas use for their contents.
            grid.GetSelectedColumnNames(grid.viewport()->mapFromGlobal(QCursor::pos()).x(),
                                        /*with_types=*/id == ID_COPY_COL_NAMES_TYPES);
        },
        enabled_when([this] { return GetGrid().hasFocus() && GetGrid().GetVisibleColumnCount() > 0; }));
}

void CResultView::RegisterOptionCommands() {
    m_commands.Add(
        {ID_RESULTS_IN_GRID, ID_RESULTS_IN_TEXT}, [this](UINT id) { SetResultsInGrid(id == ID_RESULTS_IN_GRID); },
        [this](UINT id, SCommandState& state) {
            // One comparison serves both items of the pair. With the grid option on, the grid item
            // compares true with true and is checked, while the text item compares true with false
            // and is not; with the option off it is the other way round.
            state.checked = m_options.results_in_grid == (id == ID_RESULTS_IN_GRID);
            return true;
        });
    m_commands.Add(
        {ID_INCLUDE_MSG_ERR}, [this](UINT) { m_options.messages_in_grid = !m_options.messages_in_grid; },
        [this](UINT, SCommandState& state) {
            // This option belongs to grid output and the text-only option below to text output, so
            // exactly one of the two is enabled. A disabled option keeps its value for when the
            // output is switched back.
            state.enabled = m_options.results_in_grid;
            state.checked = m_options.messages_in_grid;
            return true;
        });
    m_commands.Add(
        {kIdIncludeTextOnly}, [this](UINT) { m_options.result_text_only = !m_options.result_text_only; },
        [this](UINT, SCommandState& state) {
            state.enabled = !m_options.results_in_grid;
            state.checked = m_options.result_text_only;
            return true;
        });
    m_commands.Add(
        {ID_ROW_LIMIT}, [this](UINT) { OnToggleRowLimit(); },
        [this](UINT, SCommandState& state) {
            state.enabled = static_cast<bool>(m_hooks.set_row_limit);
            state.checked = CurrentRowLimit() > 0;
            return true;
        });
}

// The commands that hand their work to the window run only when the window
// gave them a way to.
void CResultView::RegisterResultTabCommands() {
    m_commands.Add(
        {ID_RERUN_QUERY},
        [this](UINT) {
            SDBDataSet* first = GetShownResultView()->GetResultSet(0);
            if (first != nullptr && m_hooks.rerun_query) {
                m_hooks.rerun_query(CString(first->GetSqlText()));
            }
        },
        [this](UINT, SCommandState& state) {
            // A missing hook is read in the favourable sense: without is_query_running no query
            // counts as running, and without is_connected the connection counts as present. The
            // rerun hook itself is required.
            const bool running = m_hooks.is_query_running && m_hooks.is_query_running();
            const bool connected = !m_hooks.is_connected || m_hooks.is_connected();
            state.enabled = m_hooks.rerun_query && GetShownResultView()->GetColumnCount() > 0 &&
                            !IsMessagesTabActive() && connected && !running;
            return true;
        });
    m_commands.Add(
        {ID_DIFF_GRID_SEL, ID_DIFF_RESULTS},
        [this](UINT id) {
            SDBDataSet* first = GetShownResultView()->GetResultSet(0);
            if (first != nullptr && m_hooks.add_to_quick_diff) {
                const CString title = m_bar != nullptr ? m_bar->GetTabText(TAB_ACTIVE) : CString();
                // The grid is passed as the selection for the selection command, and a null
                // pointer for the whole result.
                m_hooks.add_to_quick_diff(*first, id == ID_DIFF_GRID_SEL ? &GetGrid() : nullptr, title);
            }
        },
        [this](UINT id, SCommandState& state) {
            CGridWnd& grid = GetGrid();
            state.enabled = m_hooks.add_to_quick_diff && grid.hasFocus();
            if (id == ID_DIFF_GRID_SEL) {
                state.enabled =
                    state.enabled && grid.GetSelectionRect().left >= 0 && HasOneResultSet(GetShownResultView());
            }
            return true;
        });
    m_commands.Add(
        {kIdViewColBlob}, [this](UINT) { ViewCellAsHex(); },
        [this](UINT, SCommandState& state) {
            // Both outputs are null because only the yes-or-no answer is wanted here;
            // ViewCellAsHex asks again for the set and column.
            state.enabled = m_hooks.new_script_tab && CurrentBlobCell(nullptr, nullptr);
            return true;
        });
    m_commands.Add(
        {ID_CLOSE_RESULT_TAB, ID_CLOSE_OTHER_RESULT_TABS},
        [this](UINT id) { CloseResultTab(/*others=*/id == ID_CLOSE_OTHER_RESULT_TABS); },
        [this](UINT, SCommandState& state) {
            const bool running = m_hooks.is_query_running && m_hooks.is_query_running();
            // The messages tab is taken off the count, so two tabs of which one holds messages
            // make one result and leave the commands disabled. At least two results are needed
            // even for closing a single one.
            const int result_tabs = m_bar == nullptr ? 0 : m_bar->GetTabCount() - (m_messages != nullptr ? 1 : 0);
            state.enabled = m_options.per_statement_tabs && result_tabs > 1 && !IsMessagesTabActive() && !running;
            return true;
        });
    m_commands.Add(
        {ID_NEW_RESULT_TAB}, [this](UINT) { NewResultTab(TAB_ACTIVE); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_options.per_statement_tabs && !IsMessagesTabActive();
            return true;
        });
}

bool CResultView::OnCommand(UINT id) {
    // The grid test guards all registered handlers, many of which call GetGrid without a test of
    // their own. OnUpdateCommand applies the same test.
    return m_grid_view != nullptr && m_commands.Run(id);
}

bool CResultView::OnUpdateCommand(UINT id, SCommandState& state) {
    return m_grid_view != nullptr && m_commands.Update(id, state);
}

// ---- Filters, column formats, status panes ------------------------------------------------

namespace {

// Returns null for an id outside the table, which ColumnFormatEnabled takes as "disabled".
const SColumnFormatCommand* FindColumnFormat(UINT id) {
    for (const SColumnFormatCommand& command : kColumnFormats) {
        if (command.id == id) {
            return &command;
        }
    }
    return nullptr;
}

// ID_REMOVE_FILTER has no case and falls to ShowAll, as would any other id; callers can tell row
// filter ids apart beforehand with IsRowFilterCommand.
EFilterMode FilterModeOf(UINT id) {
    switch (id) {
    case ID_FILTER_EQUAL:
        return EFilterMode::KeepEqual;
    case ID_FILTER_NOT_EQUAL:
        return EFilterMode::KeepDifferent;
    case ID_FILTER_LESS:
        return EFilterMode::KeepBelow;
    case ID_FILTER_GREATER:
        return EFilterMode::KeepAbove;
    case ID_HIDE_ROWS:
        return EFilterMode::HideRows;
    default:
        return EFilterMode::ShowAll;
    }
}

// Counts the digits before the decimal point, ignoring the sign: 1234.5 is divided to 123.45,
// 12.345 and 1.2345, giving 4, and 0.5 gives 1. The bound of 400 ends the loop for infinity, which
// division never brings below 10; finite doubles have at most 309 digits. A NaN fails the
// comparison and gives 1.
int WholeDigits(double value) {
    double whole = value < 0 ? -value : value;
    int digits = 1;
    while (whole >= 10.0 && digits < 400) {
        whole /= 10.0;
        ++digits;
    }
    return digits;
}

CString FormatPaneNumber(double value, int decimals) {
    KFixedString<256> text;
    // ComputeSumPaneText can pass a negative count for large sums, which is raised to zero here.
    FormatDoubleText(std::max(decimals, 0), kNumberGroupThousands | kNumberTrimZeros, text, value);
    return CString(text.GetText());
}

} // namespace

CString CResultView::GetFilterCaption(UINT id) {
    return m_grid_view == nullptr ? CString() : ResultFilterCaption(GetGrid(), id);
}

bool IsRowFilterCommand(UINT id) {
    return id == static_cast<UINT>(ID_REMOVE_FILTER) || id == static_cast<UINT>(ID_FILTER_EQUAL) ||
           id == static_cast<UINT>(ID_FILTER_NOT_EQUAL) || id == static_cast<UINT>(ID_FILTER_LESS) ||
           id == static_cast<UINT>(ID_FILTER_GREATER) || id == static_cast<UINT>(ID_HIDE_ROWS);
}

// Filters by the current cell, or hides the selected rows, then brings the derived state up to
// date. The order matters: the rows change first, then totals and groups are computed from them,
// and the grid is synchronized and repainted last.
void ApplyRowFilter(CGridWnd& grid, VDataSet& view, UINT id) {
    const SGridCell current = grid.GetCurrent();
    if (view.GetResultSetCount() != 1 || view.IsTransposed() || current.row < 0) {
        return;
    }
    const EFilterMode mode = FilterModeOf(id);
    int first = current.row;
    int last = current.row;
    // Hiding covers all rows of the selection rectangle and falls back to the current row when
    // nothing is selected. The other modes work from the current row alone.
    if (mode == EFilterMode::HideRows) {
        const SCellRect selection = grid.GetSelectionRect();
        if (selection.left >= 0) {
            first = selection.top;
            last = selection.bottom;
        }
    }
    // The grid's column is translated to the set's own, since the two can differ. A missing
    // current column is replaced by the first, because the filter needs only a current row to be
    // allowed.
    view.FilterRows(first, last, grid.GetDataColumn(std::max(current.column, 0)), mode);
    if (mode != EFilterMode::ShowAll) {
        grid.SetStyleFlags(kGridVariableRows, true);
    }
    if (grid.HasStyle(kGridTotalsRow)) {
        view.GetResultSet(0)->ComputeTotals();
    }
    view.Regroup();
    grid.SyncWithData(kSyncUpdateScrollBars);
    grid.viewport()->update();
}

// The conditions run in an order that later lines depend on: the set and column are fetched only
// after the view is known to be plain and the current cell to exist. ApplyColumnFormat repeats
// this check and then uses the same pointers without further tests.
bool CResultView::ColumnFormatEnabled(UINT id) {
    const SColumnFormatCommand* command = FindColumnFormat(id);
    VDataSet* view = GetShownResultView();
    CGridWnd& grid = GetGrid();
    const SGridCell current = grid.GetCurrent();
    if (command == nullptr || !IsPlainSingle(view) || current.row < 0 || current.column < 0) {
        return false;
    }
    SDBDataSet* set = view->GetResultSet(0);
    const int column = grid.GetDataColumn(current.column);
    // A variant column's format serves the values of the type it held.
    const SDbColumn* described = set->GetColumn(column);
    const int type = described != nullptr && described->value_type == DSV_VARIANT ? described->held_type
                                                                                  : set->GetColumnType(column);
    if (command->date) {
        // Text columns flagged as holding dates take the date formats too, not just columns of the
        // date type.
        return type == DSV_DATETIME || set->HasColumnFlag(column, kColumnDateTimeText);
    }
    // A negative number of decimals means the column fixes none of its own; a column that does is
    // not offered the number formats.
    return type == DSV_DOUBLE && set->GetColumnDecimals(column) < 0;
}

void CResultView::ApplyColumnFormat(UINT id) {
    if (!ColumnFormatEnabled(id)) {
        return;
    }
    const SColumnFormatCommand* command = FindColumnFormat(id);
    CGridWnd& grid = GetGrid();
    SDBDataSet* set = GetShownResultView()->GetResultSet(0);
    const int column = grid.GetDataColumn(grid.GetCurrent().column);
    SCellFormat format = command->date ? GetDefaultDateTimeFormat() : GetDefaultNumberFormat();
    // For the two-decimal command, a default with both kept bits set yields those two bits plus
    // 0x300. The rest of the format, apart from this word, comes from the default unchanged.
    format.number_format = command->date ? command->word : (format.number_format & kKeptNumberBits) | command->word;
    set->SetColumnDecimals(column, kDecimalsDefault);
    set->SetColumnFormat(column, format);
    grid.viewport()->update();
}

CString CResultView::GetCellPaneText() {
    if (m_grid_view == nullptr) {
        return CString();
    }
    const SGridCell current = GetGrid().GetCurrent();
    if (current.row < 0 || current.column < 0) {
        return CString();
    }
    CString text;
    // Cells count from zero inside the grid and from one for the user: row 0, column 2 reads "Row:
    // 1 Col: 3".
    text.Format(u"Row: %d Col: %d", current.row + 1, current.column + 1);
    return text;
}

CString CResultView::GetSelectionPaneText() {
    if (m_grid_view == nullptr) {
        return CString();
    }
    const SCellRect selection = GetGrid().GetSelectionRect();
    if (selection.left < 0) {
        return CString();
    }
    CString text;
    // Both edges belong to the selection, hence the added ones. Rows 2 to 4 and columns 1 to 2
    // read "[3x2]", rows first.
    text.Format(u"[%dx%d]", selection.bottom - selection.top + 1, selection.right - selection.left + 1);
    return text;
}

// Sums the numeric cells of all selected rectangles. The count is of cells that entered the sum,
// not of selected cells, so NULLs, hidden rows and non-numeric columns affect neither the sum nor
// the average.
CString CResultView::ComputeSumPaneText() {
    VDataSet* view = GetShownResultView();
    if (m_grid_view == nullptr || !IsPlainSingle(view)) {
        return CString();
    }
    CGridWnd& grid = GetGrid();
    SDBDataSet* set = view->GetResultSet(0);
    double sum = 0.0;
    std::int64_t count = 0;
    for (int index = 0; index < grid.GetSelectionCount(); ++index) {
        const SCellRect rect = grid.GetSelection(index);
        if (rect.left < 0) {
            continue;
        }
        for (int visible = rect.left; visible <= rect.right; ++visible) {
            // The rectangle holds visible column positions, which are translated one by one
            // because the set may keep its columns in another order.
            const int column = grid.GetDataColumn(visible);
            if (!set->IsNumericColumn(column)) {
                continue;
            }
            // The row range is cut to the rows the set really has, as a rectangle may start above
            // the first or end below the last.
            for (int row = std::max(rect.top, 0); row <= rect.bottom && row < set->GetRowCount(); ++row) {
                if (set->GetRowMark(row) == kRowMarkHidden || set->IsNull(row, column)) {
                    continue;
                }
                sum += set->GetCellNumber(row, column);
                ++count;
            }
        }
    }
    // With no number found the pane stays blank, which also keeps the average from dividing by
    // zero.
    if (count == 0) {
        return CString();
    }
    constexpr int kSumDigits = 9;
    constexpr int kAverageDecimals = 4;
    CString text(u"Sum: ");
    // The sum is shown with about nine digits in all: 1234.5 has four whole digits and gets up to
    // five decimals, with trailing zeros trimmed. A sum of twelve whole digits gives -3, which
    // becomes no decimals.
    text += FormatPaneNumber(sum, kSumDigits - WholeDigits(sum));
    text += u" Avg: ";
    text += FormatPaneNumber(sum / static_cast<double>(count), kAverageDecimals);
    text += u" Count: ";
    text += FormatGroupedNumber(count);
    return text;
}

// Tells whether the current cell holds a byte string and, if so, where it is. Either output may be
// null, and both are written only when the answer is true.
bool CResultView::CurrentBlobCell(SDBDataSet** set_out, int* column_out) {
    VDataSet* view = GetShownResultView();
    if (m_grid_view == nullptr || !IsPlainSingle(view)) {
        return false;
    }
    CGridWnd& grid = GetGrid();
    const SGridCell current = grid.GetCurrent();
    if (current.row < 0 || current.column < 0) {
        return false;
    }
    SDBDataSet* set = view->GetResultSet(0);
    const int column = grid.GetDataColumn(current.column);
    // The cell's own type: a variant column holds byte strings among others.
    if (set->GetCellType(current.row, column) != DSV_BINARY) {
        return false;
    }
    if (set_out != nullptr) {
        *set_out = set;
    }
    if (column_out != nullptr) {
        *column_out = column;
    }
    return true;
}

// Dumps the whole value into one text and hands it to the window as a new script tab. The tests
// are repeated here, so running the command without a suitable cell or hook does nothing.
void CResultView::ViewCellAsHex() {
    SDBDataSet* set = nullptr;
    int column = -1;
    if (!CurrentBlobCell(&set, &column) || !m_hooks.new_script_tab) {
        return;
    }
    const int row = GetGrid().GetCurrent().row;
    int count = 0;
    // GetBinary reports the length through its last argument, so it has to run before the dump is
    // set up. A NULL cell is not read and gives a null pointer with a length of 0.
    const BYTE* bytes = set->IsNull(row, column) ? nullptr : set->GetBinary(row, column, count);
    KHexDump dump;
    dump.Init(bytes, count);
    CString text;
    while (dump.HasMore()) {
        text += dump.FormatLine().GetLine();
    }
    m_hooks.new_script_tab(text, CString(u"BLOB"));
}
