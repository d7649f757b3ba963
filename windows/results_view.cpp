/*
 * Shows a copied result view in a grid, below a label with the SQL text, and runs the commands for
 * exporting, copying, printing and comparing it. OnInitialUpdate takes the content from the shared
 * object transfer into m_view, which the grid reads both as data source and as export formatter.
 * Grid events arrive in OnGuiEvent, which opens the context menu or toggles a group. The
 * constructor registers all commands in m_commands, and a choice from the menu runs through
 * OnCommand like any other. The grid holds plain pointers to m_view and m_grid_events, so they
 * have to be detached before those members go away.
 */
#include "windows/results_view.h"

#include <QCursor>
#include <QDialog>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>
#include <optional>

#include "dbaccess/db_object.h"
#include "foundation/gui/font_cache.h"
#include "foundation/gui/label.h"
#include "foundation/lang_text.h"
#include "foundation/option_font.h"
#include "foundation/settings.h"
#include "foundation/theme_colors.h"
#include "framework/new_menu.h"
#include "grid/export/excel_automation.h"
#include "grid/file_dialog.h"
#include "grid/format/cell_format.h"
#include "grid/wait_cursor.h"
#include "platform/core/virtual_keys.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/command_table.h"
#include "windows/result_grid_commands.h"
#include "windows/result_view.h"

namespace {

// Theme colours of the grid's alternating rows.
constexpr int kThemeGridRowFirst = 27;
constexpr int kThemeGridRowSecond = 26;
// The label's font.
constexpr int kLabelFontPoints = 8;
constexpr char16_t kLabelFontFace[] = u"Tahoma";
// Room the label takes around its text (its 1-pixel inset on each side, and
// as much again below).
constexpr int kLabelPadding = 4;

// Lines of `text` wrapped to `width` as the label draws it.
int WrappedLineCount(const QString& text, const QFont& font, int width) {
    // At least one line is reported, so the label keeps its height without a text or before it has
    // a width.
    if (text.isEmpty() || width <= 0) {
        return 1;
    }
    QString expanded = text;
    // A tab is measured as eight blanks.
    expanded.replace(QLatin1Char('\t'), QString(8, QLatin1Char(' ')));
    QTextLayout layout(expanded, font);
    QTextOption option;
    // Breaks between words where possible, and inside a word only when it does not fit on a line
    // by itself.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width decides how much text the line takes and so where the next createLine starts;
        // it must be set before the loop goes on. An invalid line means that the text is used up.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(lines, 1);
}

} // namespace

// The base class comes first and provides the grid that the body sets up. The grid gets the
// address of m_view while the view has yet to be filled; OnInitialUpdate later copies the content
// into that same object.
CResultsView::CResultsView(QWidget* parent)
    : TMessageReceiver<CGridViewEx>(parent), m_grid_events(this, &CResultsView::OnGuiEvent) {
    m_label = new CLabel(this);
    m_label->SetBackColor(kResultsLabelBack);
    m_label->SetForeColor(kResultsLabelText);
    // Points to a font held by the font cache and not owned here. LayOut measures with the same
    // font, so the computed height fits what the label draws.
    m_label_font = &GetFontCache().GetFont(this, kLabelFontPoints, kLabelFontFace, FW_NORMAL).font;
    m_label->SetLabelFont(m_label_font);
    m_label->SetText(CString(kResultsLabelNoSql));
    m_label->show();
    CGridWnd& grid = GetGrid();
    grid.SetStyleFlags(kResultsGridStyle, true);
    grid.GetListeners().Subscribe(&m_grid_events);
    grid.SetDataSource(&m_view, /*auto_fit=*/true);
    grid.SetExportFormatter(&m_view);
    RegisterCommands();
}

CResultsView::~CResultsView() {
    // The grid is a child widget and outlives this part of the object: it
    // must neither paint the view nor tell this object anything.
    CGridWnd& grid = GetGrid();
    grid.SetDataSource(nullptr, /*auto_fit=*/false);
    grid.SetExportFormatter(nullptr);
    grid.GetListeners().Unsubscribe(&m_grid_events);
}

// Applies the settings, takes over the transferred view if there is one, and lays out last because
// the label's height depends on its new text. Without a transferred view the label keeps the text
// set by the constructor.
void CResultsView::OnInitialUpdate() {
    OnSettingsChanged();
    SObjectTransfer& transfer = GetObjectTransfer();
    if (transfer.view != nullptr) {
        m_view.CopyFrom(*transfer.view);
        // The copy's sets get the application's formats as the query
        // window's had them; the column state came with the copy.
        m_view.RestoreGridState(GetGrid());
        m_title = transfer.object.owner;
        m_title += u", ";
        m_title += transfer.object.schema;
        // window() returns this widget itself when it has no frame around it; the title is then
        // only kept in m_title.
        if (QWidget* frame = window(); frame != this) {
            frame->setWindowTitle(ToQString(m_title));
        }
        SDBDataSet* first = m_view.GetResultSet(0);
        CString sql = first != nullptr ? CString(first->GetSqlText()) : CString();
        // Line breaks become blanks, so the label wraps the statement by its own width alone.
        sql.Replace(u'\r', u' ');
        sql.Replace(u'\n', u' ');
        m_label->SetText(sql.IsEmpty() ? CString(kResultsLabelNoSql) : sql);
        // Only after the view and the names for the title have been read from the transfer.
        transfer.Reset();
    }
    LayOut();
}

// ---- Layout and settings ------------------------------------------------------------------

void CResultsView::resizeEvent(QResizeEvent* event) {
    CGridViewEx::resizeEvent(event);
    LayOut();
}

// Gives the label the height of its wrapped text, but at most half of the view, and the grid the
// rest. Three lines of 13 pixels need 3 * 13 + 4 = 43; in a view 60 pixels high the label gets 30
// and the grid the other 30.
void CResultsView::LayOut() {
    if (m_label == nullptr) {
        return;
    }
    const int width = this->width();
    const QFont& font = m_label_font != nullptr ? *m_label_font : this->font();
    // The 2 pixels are the label's inset at the left and right edge.
    const int lines = WrappedLineCount(m_label->Text(), font, width - 2);
    const int wanted = lines * QFontMetrics(font).height() + kLabelPadding;
    const int label_height = std::max(std::min(wanted, height() / 2), 0);
    m_label->setGeometry(0, 0, width, label_height);
    GetGrid().setGeometry(0, label_height, width, std::max(height() - label_height, 0));
}

LRESULT CResultsView::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (message == WM_SETTINGS_CHANGED) {
        OnSettingsChanged();
    }
    return 0;
}

// Runs once at the start and again on each settings message, so every step must bear repeating.
// Without a stored font the grid keeps the one it has.
void CResultsView::OnSettingsChanged() {
    CGridWnd& grid = GetGrid();
    if (const std::optional<SFontDescription> font = ReadFontSetting(kResultGridFont)) {
        grid.SetGridFont(InternCellFont(*font));
    }
    for (int index = 0; index < m_view.GetResultSetCount(); ++index) {
        ApplyDefaultColumnFormats(*m_view.GetResultSet(index));
    }
    grid.ApplyThemeColors();
    grid.SetRowBackColors(ThemeColorByIndex(kThemeGridRowFirst), ThemeColorByIndex(kThemeGridRowSecond));
    grid.SetStyleFlags(kGridTypeHeader, ReadSetting(kResultsColumnTypes) > 0);
    // After the font, formats and type header have been set, so that the scroll bars are worked
    // out from the new state.
    grid.SyncWithData(kSyncUpdateScrollBars);
    grid.viewport()->update();
}

// The callback for the shared grid commands. The data set they pass is ignored, because the grid
// of this window is always fed from m_view.
void CResultsView::Reattach() {
    CGridWnd& grid = GetGrid();
    grid.SetDataSource(&m_view, /*auto_fit=*/true);
    grid.SetExportFormatter(&m_view);
    grid.viewport()->update();
}

// ---- Grid events ----------------------------------------------------------------------------

bool CResultsView::OnGuiEvent(const KGuiEvent& event) {
    // The event carries the corner in viewport coordinates, sub_item as x and item as y, so it is
    // mapped to the screen; for the mouse the pointer's position is used. Every path of this
    // method returns false.
    if (event.code == kGridEventContextMenu) {
        // From the keyboard the grid names the current cell's corner.
        const QPoint at = event.value == VK_APPS ? GetGrid().viewport()->mapToGlobal(QPoint(event.sub_item, event.item))
                                                 : QCursor::pos();
        ShowContextMenu(at);
        return false;
    }
    // A group row opens or closes from its header (as in the query window)
    // or by a double click in its cells.
    if (event.code != kGridEventRowHeaderClick && event.code != kGridEventCellDoubleClick) {
        return false;
    }
    if (!m_view.IsGrouped()) {
        return false;
    }
    const auto* entry = m_view.GetAggregator().GetRowEntry(event.Row());
    // Only a group's own row has an entry with detail 0; other rows are left alone.
    if (entry == nullptr || entry->detail != 0) {
        return false;
    }
    m_view.ToggleGroup(event.Row(), /*all_of_level=*/event.control_down);
    CGridWnd& grid = GetGrid();
    // Opening or closing a group changes the number of rows, so the scroll bars are brought up to
    // date before the repaint.
    grid.SyncWithData(kSyncUpdateScrollBars);
    grid.viewport()->update();
    return false;
}

void CResultsView::ShowContextMenu(QPoint screen_point) {
    // Events are handled while the menu is open, and the view can be destroyed by one of them. The
    // guarded pointer is tested before any member is used again; a command of 0 means that there
    // is nothing to run.
    const QPointer<CResultsView> alive(this);
    const UINT command =
        CNewMenu::TrackOwnedSubMenu(IDR_MENU_CONTEXT, kResultsContextPopup, screen_point, this, &GetGrid());
    if (alive != nullptr && command != 0) {
        OnCommand(command);
    }
}

// ---- Exports ---------------------------------------------------------------------------------

bool CResultsView::IsPlainSingle() const {
    // True only while the grid's rows and columns are those of the one result set itself. Exports
    // depend on this before they apply a grid selection or the set's column types to that set.
    return HasOneResultSet() && m_view.IsSingleLayout() && !m_view.IsTransposed() && !m_view.IsGrouped();
}

// Without columns it fails with a text in `error` before any export starts. In other layouts the
// export still runs, but gets a null result set.
bool CResultsView::ExportToExcelPath(const CString& path, CString& message, CString& error) {
    if (m_view.GetColumnCount() == 0) {
        error = u"No result to export.";
        return false;
    }
    const int bits = kExcelCommandPlain | (m_view.IsTransposed() ? kExcelRowLabels : 0);
    // The column rules read the result set's column types only where the
    // grid's columns are the set's own.
    SDBDataSet* set = IsPlainSingle() ? m_view.GetResultSet(0) : nullptr;
    // Lives until the function returns and so covers the whole export.
    const KWaitCursor wait;
    return ExportToExcelFile(path.GetString(), &GetGrid(), m_view, set, bits, nullptr, message, error);
}

// The dialog helper supplies the path and calls back into ExportToExcelPath, which can also be
// used directly with a known path.
bool CResultsView::ExportToExcel() {
    return ExportToExcelThroughDialog(this, [this](const CString& path, CString& message, CString& error) {
        return ExportToExcelPath(path, message, error);
    });
}

// ---- Commands --------------------------------------------------------------------------------

// The grid's own commands are the ones every result grid shares; the rest
// are this window's exports, printing and Quick Diff.
void CResultsView::RegisterCommands() {
    m_commands.SetOwner("result grid");
    RegisterResultGridCommands(m_commands,
                               SResultGridSource{[this]() -> CGridViewEx& { return *this; }, [this] { return &m_view; },
                                                 [this](VDataSet&) { Reattach(); }});
    m_commands.SetOwner("results window");
    m_commands.Add(
        {ID_RESULT_TO_FILE},
        [this](UINT) {
            // Tested here as well as in the state handler, since OnCommand can run an id without
            // asking for its state first.
            if (!HasOneResultSet() || !m_export_to_file) {
                return;
            }
            CGridWnd& grid = GetGrid();
            // A selection is passed on only when its coordinates fit the result set, which a
            // grouped or transposed grid does not ensure. A negative left edge means that nothing
            // is selected.
            const bool use_selection = IsPlainSingle() && grid.GetSelectionRect().left >= 0;
            m_export_to_file(*m_view.GetResultSet(0), use_selection ? static_cast<ISelectionRange*>(&grid) : nullptr);
        },
        [this](UINT, SCommandState& state) {
            state.enabled = static_cast<bool>(m_export_to_file) && HasOneResultSet();
            return true;
        });
    m_commands.Add({ID_EXPORT_TO_EXCEL}, [this](UINT) { ExportToExcel(); });
    // One handler serves the three ids; only the last one adds the column titles.
    m_commands.Add({ID_EDIT_COPY, ID_GRID_COPY, ID_COPY_WITH_COL_NAMES},
                   [this](UINT id) { GetGrid().CopyToClipboard(/*with_titles=*/id == ID_COPY_WITH_COL_NAMES); });
    m_commands.Add({ID_COPY_COL_NAMES, ID_COPY_COL_NAMES_TYPES}, [this](UINT id) {
        CGridWnd& grid = GetGrid();
        // The mouse pointer's x at the moment the command runs is passed along, converted to the
        // grid's viewport.
        grid.GetSelectedColumnNames(grid.viewport()->mapFromGlobal(QCursor::pos()).x(),
                                    /*with_types=*/id == ID_COPY_COL_NAMES_TYPES);
    });
    m_commands.Add({ID_FILE_PRINT}, [this](UINT) { OnFilePrint(); });
    m_commands.Add(
        {ID_DIFF_GRID_SEL},
        [this](UINT) {
            if (m_quick_diff && HasOneResultSet()) {
                m_quick_diff(*m_view.GetResultSet(0), &GetGrid(), CString());
            }
        },
        [this](UINT, SCommandState& state) {
            CGridWnd& grid = GetGrid();
            // Needs the callback, the keyboard focus in the grid and a selection, so the command
            // is disabled while the focus is elsewhere.
            state.enabled = static_cast<bool>(m_quick_diff) && grid.hasFocus() && grid.GetSelectionRect().left >= 0;
            return true;
        });
}

bool CResultsView::OnCommand(UINT id) {
    return m_commands.Run(id);
}

bool CResultsView::OnUpdateCommand(UINT id, SCommandState& state) {
    return m_commands.Update(id, state);
}
