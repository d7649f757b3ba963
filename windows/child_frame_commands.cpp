// The query window's commands, private messages, tab-bar events and session
// part. Creation and state are in child_frame.cpp.

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QPointer>

#include "dbaccess/handler/connection_handler.h"
#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/lang_text.h"
#include "framework/combo_column_box.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "framework/split_wnd.h"
#include "grid/data_set_view.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/db_message_view.h"
#include "windows/object_list_view.h"
#include "windows/query_connection.h"
#include "windows/query_import.h"
#include "windows/query_object_commands.h"
#include "windows/query_object_list.h"
#include "windows/query_run.h"
#include "windows/query_script_files.h"
#include "windows/query_status_panes.h"
#include "windows/query_templates.h"
#include "windows/tab_bar_view.h"

namespace {

// Session attributes of a script.
constexpr char16_t kScriptName[] = u"name";
// SaveSessionState writes this as 0 for each script; LoadSessionState still tests one bit of it,
// as a second way to mark a script unmodified.
constexpr char16_t kScriptFlags[] = u"flags";
constexpr char16_t kScriptFile[] = u"file";
// Holds the kScriptState bits below. The attribute is left out when no bit is set, so reading it
// needs a default of 0.
constexpr char16_t kScriptState[] = u"f";
// The value belongs to the window's result view, not to a script: saving repeats the same value
// for each open script, and loading applies it again for each restored one.
constexpr char16_t kScriptResultsInGrid[] = u"r";
constexpr char16_t kScriptCaretLine[] = u"y";
constexpr char16_t kScriptCaretColumn[] = u"x";
// Bits that are ORed together: an active, unmodified script stores 1 | 2 = 3, an inactive
// unmodified one 2, an active modified one 1.
constexpr int kScriptStateActive = 1;
constexpr int kScriptStateSaved = 2;

// isAncestorOf does not count a widget as its own ancestor, so equality is tested separately. Null
// is accepted on both sides because QApplication::focusWidget() is null when no widget of the
// application has the focus.
bool IsInside(const QWidget* widget, const QWidget* ancestor) {
    return widget != nullptr && ancestor != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

void AddIntAttribute(SXMLNodeRef element, const char16_t* name, int value) {
    element.AddAttribute(name).GetNode().payload.SetValueInt(value);
}

// An absent attribute gives default_value, so each caller's default has to match what leaving the
// attribute out means on the saving side.
int IntAttribute(SXMLNodeRef element, const char16_t* name, int default_value) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    return attribute.IsNull() ? default_value : attribute.GetNode().payload.ValueAsInt();
}

} // namespace

// ---- Commands ---------------------------------------------------------------------------------

// Every command of the window is a row of its table or of its result view's:
// a command shows enabled only through the row that runs it.
bool CChildFrame::OnCommand(UINT id) {
    // The || stops at the first table that takes the id: the result view is asked only when the
    // window's own table returns false.
    return m_commands.Run(id) || m_results.OnCommand(id);
}

// The two tables have to be asked in the same order as in OnCommand. Otherwise an id known to both
// could show the state of one row and run the other.
bool CChildFrame::OnUpdateCommand(UINT id, SCommandState& state) {
    return m_commands.Update(id, state) || m_results.OnUpdateCommand(id, state);
}

// A row takes its ids, the function that runs them and, optionally, one that fills in the command
// state. The lambdas capture this, so the rows must not be run after the window is gone.
void CChildFrame::RegisterScriptCommands() {
    m_commands.SetOwner("scripts");
    m_commands.Add({ID_NEW_FILE}, [this](UINT) { NewScriptTab(CString(), -1); });
    m_commands.Add(
        {ID_CLOSE_SCRIPT},
        [this](UINT) { CloseScriptTab(m_script_tabs->ResolveTabIndex(TAB_ACTIVE), /*activate=*/true); },
        [this](UINT, SCommandState& state) {
            // With a single script left the command is disabled, so it cannot close the last one.
            // FinishRestore keeps the same rule after a session is loaded.
            state.enabled = GetScriptCount() > 1;
            return true;
        });
    m_commands.Add(
        {ID_RENAME}, [this](UINT) { m_script_tabs->BeginRename(); },
        [this](UINT, SCommandState& state) {
            // The const_cast is there only to reach GetTextBuffer; nothing but the file path is
            // read. The condition mirrors kTabBarBeginRename in OnScriptTabEvent, which refuses a
            // rename for a script that has a file, so both have to change together.
            const CEditObjView* view = GetActiveScriptView();
            state.enabled =
                view != nullptr && const_cast<CEditObjView*>(view)->GetTextBuffer()->GetFilePath().IsEmpty();
            return true;
        });
    m_commands.Add({ID_NEXT_TAB, ID_PREV_TAB}, [this](UINT id) {
        // The tab bar that holds the focus; the scripts otherwise.
        CTabBarView* bar = IsInside(QApplication::focusWidget(), m_result_tabs) ? m_result_tabs : m_script_tabs;
        // TAB_LAST resolves to an index, so one more is the number of tabs. With fewer than two
        // there is nowhere to go, and the modulo below never sees a zero count.
        const int count = bar->ResolveTabIndex(TAB_LAST) + 1;
        if (count > 1) {
            const int active = bar->ResolveTabIndex(TAB_ACTIVE);
            // Going back adds count - 1 instead of subtracting 1, which keeps the left side of %
            // from going negative. With 4 tabs, Previous from tab 0 gives (0 + 3) % 4 = 3, and
            // Next from tab 3 gives (3 + 1) % 4 = 0.
            bar->SelectTab((active + (id == ID_NEXT_TAB ? 1 : count - 1)) % count, /*set_focus=*/true);
        }
    });
}

void CChildFrame::RegisterPaneCommands() {
    m_commands.SetOwner("panes");
    m_commands.Add(
        {ID_FOCUS_RESULTS, ID_FOCUS_OBJECT_VIEW, ID_FOCUS_EDITOR}, [this](UINT id) { OnFocusPane(id); },
        [this](UINT, SCommandState& state) {
            // Same condition as the early return in OnFocusPane, which does nothing without an
            // active script.
            state.enabled = GetActiveScriptView() != nullptr;
            return true;
        });
    // The handlers below capture this lambda by value. It holds only this, so the copies stay
    // usable after the registration function has returned.
    const auto back_to_script = [this] {
        // The script is where the user goes on.
        CEditObjView* view = GetActiveScriptView();
        // Visibility is tested after the layout has changed, since the change itself may have
        // hidden the editor. Qt keeps a focus request made on a hidden widget and grants it when
        // the widget is shown, which would move the focus at an unexpected moment.
        if (view != nullptr && !view->hasFocus() && view->isVisible()) {
            view->setFocus();
        }
    };
    m_commands.Add(
        {ID_TOGGLE_MAX_EDITOR},
        [this, back_to_script](UINT) {
            m_splitter->ToggleMaxEditor();
            back_to_script();
        },
        [this](UINT, SCommandState& state) {
            // The check mark is read from the splitter each time, with no copy kept here, so it
            // stays right when the layout is changed by another route, such as LoadState.
            state.checked = m_splitter->GetState().editor_maximised;
            return true;
        });
    m_commands.Add(
        {ID_SHOW_HIDE_OBJECTS},
        [this, back_to_script](UINT) {
            m_splitter->ShowHideObjects();
            back_to_script();
        },
        [this](UINT, SCommandState& state) {
            state.checked = m_splitter->GetState().objects_hidden;
            return true;
        });
    m_commands.Add(
        {ID_FLOAT_MODE},
        [this](UINT) {
            m_splitter->ToggleFloatingPanes();
            // Leaving or entering floating mode moves the panes under the
            // cursor; the user goes on in the script.
            CEditObjView* view = GetActiveScriptView();
            if (view != nullptr && view->isVisible()) {
                // The pane is raised before it gets the focus, so the caret does not end up in an
                // editor covered by another floating pane.
                m_splitter->BringPaneToTop(kTSplitPaneEditor);
                view->setFocus();
            }
        },
        [this](UINT, SCommandState& state) {
            state.checked = m_splitter->IsFloating();
            return true;
        });
    m_commands.Add(
        {ID_TOGGLE_MAX_RESULTS},
        [this](UINT) {
            m_splitter->ToggleMaxResults();
            QWidget& grid = m_results.GetGrid();
            // The state is read after the toggle, so the grid takes the focus only on the way into
            // the maximised layout. On the way back the focus is left where it is.
            if (m_splitter->GetState().results_maximised && grid.isVisible() && !grid.hasFocus()) {
                grid.setFocus();
            }
        },
        [this](UINT, SCommandState& state) {
            state.checked = m_splitter->GetState().results_maximised;
            return true;
        });
    m_commands.Add(
        {ID_CONNECTION_TOOLBAR}, [this](UINT) { m_toolbar->setVisible(m_toolbar->isHidden()); },
        [this](UINT, SCommandState& state) {
            // isHidden() tells whether the toolbar itself was hidden. isVisible() would also be
            // false while the window around it is not shown, and the check mark would then be
            // wrong.
            state.checked = !m_toolbar->isHidden();
            return true;
        });
    m_commands.Add(
        {ID_OPTIONS, ID_SCRIPTING_OPTIONS},
        [this](UINT id) {
            // Options opens the results page while the result grid has the focus.
            if (id == ID_SCRIPTING_OPTIONS) {
                m_host->RunOptions(IDD_OPTIONS_SCRIPTING);
                return;
            }
            // The focus is looked at when the command runs, so the page follows the widget that
            // has the focus at that moment; a child widget of the grid counts as the grid.
            const bool in_grid = IsInside(QApplication::focusWidget(), &m_results.GetGrid());
            m_host->RunOptions(in_grid ? IDD_OPTIONS_RESULTS : IDD_OPTIONS_EDITOR);
        },
        [this](UINT, SCommandState& state) {
            state.enabled = true;
            // Whether the host has options is passed on through the return value, not through
            // state.enabled.
            return m_host->HasOptions();
        });
}

// The row limit button has a menu of its own, built by the result view. The other buttons are
// looked up in a table, and an id that is not in it shows nothing.
void CChildFrame::OnToolBarDropDown(UINT id, QPoint screen_point) {
    if (id == ID_ROW_LIMIT) {
        m_results.ShowRowLimitMenu(screen_point, m_toolbar);
        return;
    }
    // The other drop-downs show a popup of the shared context menus under
    // their button; its items run through the command routing like menu
    // items.
    static constexpr struct {
        UINT button;
        int popup;
    } kDropDowns[] = {
        {ID_EXECUTE, kExecuteDropDownPopup},      {ID_NEW_FILE, kNewFileDropDownPopup},
        {ID_CONNECT, kConnectDropDownPopup},      {ID_DISCONNECT, kDisconnectDropDownPopup},
        {ID_QUERY_PLAN, kQueryPlanDropDownPopup}, {ID_FILE_OPEN, kRecentFilesDropDownPopup},
    };
    for (const auto& drop_down : kDropDowns) {
        if (drop_down.button != id) {
            continue;
        }
        // An Oracle connection has its own New File popup.
        const int popup = id == ID_NEW_FILE && m_connection.GetDbmsType() == DBMS_ORACLE ? kNewFileOracleDropDownPopup
                                                                                         : drop_down.popup;
        CNewMenu menu;
        if (menu.LoadMenu(IDR_MENU_CONTEXT, m_host->GetCommandRegistry())) {
            // The menu is loaded afresh for each drop-down, so the recent files have to be filled
            // in here, before the popup is tracked. The submenu and its inner menu are both
            // checked, and a missing one only skips the filling.
            if (popup == kRecentFilesDropDownPopup) {
                if (CNewMenu* recent = menu.GetSubMenu(popup); recent != nullptr && recent->GetMenu() != nullptr) {
                    KQueryScriptFiles::FillRecentFilesMenu(*recent->GetMenu());
                }
            }
            menu.TrackSubMenu(popup, screen_point, this, /*return_command=*/false);
        }
        return;
    }
}

void CChildFrame::ActivateFrame() {
    m_status_panes->MarkSumStale();
    m_script_files->HookRecentFilesMenu();
    m_connection_commands->HookAdminMenu();
    // While a session is being restored the script does not take the focus; FinishRestore ends
    // that phase. The stale mark and the two menu hooks above come first because they are needed
    // in either case.
    if (m_restoring) {
        return;
    }
    if (CEditObjView* view = GetActiveScriptView()) {
        view->setFocus();
    }
}

bool CChildFrame::OnUpdatePane(UINT id, CString& text) {
    return m_status_panes->GetPaneText(id, text);
}

// ---- Messages ---------------------------------------------------------------------------------

LRESULT CChildFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DB_REQUEST_DONE:
        // No run starts while the import's given-up row holds the session.
        m_import->OnDbRequestDone();
        // Has to stay after the import's call: the import must deal with the finished request
        // first, before a run can use the same session.
        m_run->OnDbRequestDone();
        return 0;
    case WM_SETTINGS_CHANGED:
        OnSettingsChanged(wParam);
        return 0;
    case WM_CHECK_FILE_CHANGES:
        m_script_files->CheckFileChanges();
        return 0;
    case WM_FRAME_COMMAND:
        // lParam carries a pointer to null-terminated UTF-16 text, or null for codes without an
        // argument. It must stay valid until OnFrameCommand has copied it.
        OnFrameCommand(wParam, reinterpret_cast<const char16_t*>(lParam));
        return 0;
    case WM_CONSOLE_OUTPUT:
        m_import->OnConsoleOutput(wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

void CChildFrame::OnFrameCommand(WPARAM code, const char16_t* text) {
    // Copied at once, so the cases below work on their own string and not on the sender's buffer.
    // Null becomes an empty string, which the cases that need text test for.
    const CString argument = text != nullptr ? CString(text) : CString();
    switch (code) {
    case kChildFrameCodeOpenFile:
        m_script_files->OpenScriptFile(argument);
        return;
    case kChildFrameCodeRunHistory:
        // The history's statement runs as it is, with the plain request: it
        // is neither logged nor added to the history again.
        if (!argument.IsEmpty()) {
            StartExecution(argument, /*first_line=*/-1, kRunPlainExecute);
        }
        return;
    case kChildFrameCodeInsertText:
    case kChildFrameCodeInsertHistory:
        // Without an active script the text is dropped; no new tab is made for it.
        if (CEditObjView* view = GetActiveScriptView()) {
            view->InsertText(argument, INS_CARET_AFTER);
            view->setFocus();
        }
        return;
    case kChildFrameCodeNewScript:
        if (CEditObjView* view = NewScriptTab(CString(), -1)) {
            if (!argument.IsEmpty()) {
                view->InsertText(argument, INS_CARET_AFTER | INS_NO_UNDO);
            }
            // Cleared after the insertion, because the inserted text would otherwise leave the new
            // script modified. SaveSessionState reads the same flag for its saved bit.
            view->GetTextBuffer()->SetModified(false);
            view->setFocus();
        }
        return;
    case kChildFrameCodeIdleMinute:
        // Only messages that arrive while the connection is open and idle count down. From 3, the
        // first two leave 2 and 1, and the third reaches 0 and disconnects at once. A busy
        // connection pauses the countdown but does not restart it here.
        if (!m_connection.IsDisconnected() && m_connection.IsIdle()) {
            --m_idle_countdown;
            if (m_idle_countdown <= 0) {
                m_connection_commands->Disconnect();
            }
        }
        return;
    case kChildFrameCodeSystemSettings:
        m_toolbar->SetSizes(QSize(24, 24), QSize(16, 16));
        m_toolbar->adjustSize();
        return;
    default:
        // Templates (13) are answered by the part that owns them; other
        // codes mean nothing here.
        return;
    }
}

// Works out a target widget first, then raises its pane, then sets the focus. For Focus Editor,
// other stays null, which makes the script the target.
void CChildFrame::OnFocusPane(UINT id) {
    CEditObjView* script = GetActiveScriptView();
    if (script == nullptr) {
        return;
    }
    // Results and object view toggle with the script; Focus Editor only
    // comes back to it.
    QWidget* other = nullptr;
    if (id == ID_FOCUS_RESULTS) {
        other = &GetResults().GetGrid();
    } else if (id == ID_FOCUS_OBJECT_VIEW) {
        other = m_objects;
    }
    QWidget* focus = QApplication::focusWidget();
    const bool in_other = other != nullptr && IsInside(focus, other);
    // Focus Results with the focus in the script goes to the grid; pressed again with the focus
    // inside the grid, it comes back to the script. Focus held by a child of the pane counts as
    // being in it, so the toggle works from there too.
    QWidget* target = other != nullptr && !in_other ? other : script;
    // A floating pane may lie under the others.
    if (target == script) {
        m_splitter->BringPaneToTop(kTSplitPaneEditor);
    } else {
        m_splitter->BringPaneToTop(id == ID_FOCUS_RESULTS ? kTSplitPaneResults : kTSplitPaneObjects);
    }
    // A pane hidden by the current layout is not shown for the sake of the focus; the focus then
    // stays where it was.
    if (!target->isVisible()) {
        return;
    }
    target->setFocus(Qt::OtherFocusReason);
}

// ---- Events -----------------------------------------------------------------------------------

bool CChildFrame::IsScriptView(const void* sender) const {
    // Only addresses are compared and sender is never dereferenced, so a pointer to any kind of
    // object may be passed. It has to be the address of the CEditObjView itself to match.
    for (int index = 0; index < GetScriptCount(); ++index) {
        if (static_cast<const void*>(GetScriptView(index)) == sender) {
            return true;
        }
    }
    return false;
}

bool CChildFrame::OnGuiEvent(const KGuiEvent& event) {
    // A grid selection makes the Sum pane stale; the grid's context menus
    // and its other notifications belong to the result presentation.
    constexpr int kGridSelectionChanged = 8;
    if (event.code == kGridSelectionChanged) {
        // Does not end the handling: the event goes on to the tests below, and a selection change
        // is still reported as not handled.
        m_status_panes->MarkSumStale();
    }
    if (event.event == kGuiEventContextMenu && IsScriptView(event.sender)) {
        // For a context menu event, item and sub_item carry the x and y of the point, not a row
        // and a column.
        m_object_commands->ShowScriptContextMenu(QPoint(event.item, event.sub_item));
        return true;
    }
    return false;
}

void CChildFrame::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without usable files is refused here, on entry; Qt delivers the drop only to a widget
    // that has accepted the drag.
    if (KQueryScriptFiles::DroppedFiles(event->mimeData()).empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CChildFrame::dropEvent(QDropEvent* event) {
    // The files are read again from the drop's own data, since nothing is kept from
    // dragEnterEvent. The vector holds its own strings, so opening them does not depend on the
    // event's data.
    const std::vector<CString> paths = KQueryScriptFiles::DroppedFiles(event->mimeData());
    if (paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_script_files->OpenDroppedFiles(paths);
}

// Sorts by code first: the context menu, then events that are not the tab bar's own, which go to
// OnGuiEvent. Only for kTabBarEvent does extra tell what happened. The event is const, yet handled
// can be set on it; that is how the answer gets back to the tab bar.
bool CChildFrame::OnScriptTabEvent(const KGuiEvent& event) {
    if (event.code == kTabBarEventContextMenu) {
        m_script_files->ShowScriptTabsMenu(QCursor::pos());
        return true;
    }
    if (event.code != kTabBarEvent) {
        return OnGuiEvent(event);
    }
    switch (event.extra) {
    case kTabBarSelChanged:
        // The result view follows the selected script only when results are not shown in one tab
        // per statement.
        if (!m_per_statement_tabs) {
            // The newly selected tab is in sub_item (item is the one left).
            if (auto* view = static_cast<VDataSet*>(m_script_tabs->GetTabData(event.sub_item))) {
                // A tab without data leaves the result view as it is.
                m_results.OnScriptTabActivated(view);
            }
        }
        return false;
    case kTabBarBeginRename: {
        // A script with a file is named by its file.
        CEditObjView* view = GetScriptView(event.item);
        if (view != nullptr && !view->GetTextBuffer()->GetFilePath().IsEmpty()) {
            event.handled = true;
        }
        // Returns whatever handled holds, so a refusal already set before this call is passed on
        // as well.
        return event.handled;
    }
    case kTabBarRenamed:
        if (CEditObjView* view = GetScriptView(event.item)) {
            // The new name is also put into the buffer's title, so the buffer and its tab do not
            // disagree.
            view->GetTextBuffer()->SetTitle(CString(event.text));
        }
        return false;
    case kTabBarNewTab:
        // One past the last index puts the tab at the end: with 3 tabs, TAB_LAST resolves to 2 and
        // the new tab gets position 3.
        NewScriptTab(CString(), m_script_tabs->ResolveTabIndex(TAB_LAST) + 1);
        event.handled = true;
        return true;
    default:
        return false;
    }
}

// ---- Session ----------------------------------------------------------------------------------

bool CChildFrame::SaveSessionState(SXMLNodeRef element) {
    m_splitter->SaveState(element);
    if (CObjectListView* list = m_object_list->GetView()) {
        list->SaveSessionState(element);
    }
    SXMLNodeRef scripts = element.AddChild(kSessionScripts);
    // Tab indexes and script indexes are the same numbering: the loop uses index for
    // GetScriptView, for GetTabText and for the comparison with active.
    const int active = m_script_tabs->ResolveTabIndex(TAB_ACTIVE);
    for (int index = 0; index < GetScriptCount(); ++index) {
        CEditObjView* view = GetScriptView(index);
        if (view == nullptr) {
            continue;
        }
        CTextBuffer& buffer = *view->GetTextBuffer();
        SXMLNodeRef script = scripts.AddChild(kSessionScript);
        script.AddAttribute(kScriptName).SetValue(std::u16string(m_script_tabs->GetTabText(index).GetString()));
        AddIntAttribute(script, kScriptFlags, 0);
        // Either the path or the text is stored, never both. LoadSessionState picks its branch by
        // whether the file attribute exists, so a script without a file must not get one, not even
        // an empty one.
        if (!buffer.GetFilePath().IsEmpty()) {
            script.AddAttribute(kScriptFile).SetValue(std::u16string(buffer.GetFilePath().GetString()));
        } else {
            CString text;
            for (int line = 0; line < buffer.GetLineCount(); ++line) {
                // The break goes between lines, not after each, so no extra line appears on
                // loading: the lines "a" and "b" give "a\nb", and "a" followed by an empty line
                // gives "a\n".
                if (line > 0) {
                    text += u"\n";
                }
                text += buffer.GetLineText(line);
            }
            script.AddChild(kSessionScriptText).SetValue(std::u16string(text.GetString()));
        }
        // The saved bit is set when the buffer is not modified. An inactive script with changes
        // gives 0, and the attribute is then left out.
        const int state = (index == active ? kScriptStateActive : 0) | (buffer.IsModified() ? 0 : kScriptStateSaved);
        if (state != 0) {
            AddIntAttribute(script, kScriptState, state);
        }
        AddIntAttribute(script, kScriptResultsInGrid, m_results.IsResultsInGrid() ? 1 : 0);
        AddIntAttribute(script, kScriptCaretLine, view->GetCaret().y);
        AddIntAttribute(script, kScriptCaretColumn, view->GetCaret().x);
    }
    // Script files that could not be opened are written back, so they stay in the session for a
    // later start. These entries have no state, grid or caret attribute; if such a file opens next
    // time, the defaults in LoadSessionState apply.
    for (const auto& [name, path] : m_script_files->GetUnopenedScriptFiles()) {
        SXMLNodeRef script = scripts.AddChild(kSessionScript);
        script.AddAttribute(kScriptName).SetValue(std::u16string(name.GetString()));
        AddIntAttribute(script, kScriptFlags, 0);
        script.AddAttribute(kScriptFile).SetValue(std::u16string(path.GetString()));
    }
    return true;
}

// Reads back what SaveSessionState wrote. Both ways out call FinishRestore; a new early return
// must do so too, or m_restoring stays set and ActivateFrame never focuses the script.
bool CChildFrame::LoadSessionState(SXMLNodeRef element) {
    m_splitter->LoadState(element);
    if (CObjectListView* list = m_object_list->GetView()) {
        list->LoadSessionState(element);
    }
    const SXMLNodeRef scripts = element.FindChild(kSessionScripts);
    if (scripts.IsNull()) {
        FinishRestore();
        return true;
    }
    // The tab to activate is only remembered in the loop and selected after it, because tabs made
    // for later scripts could move the selection away again. If several entries carry the active
    // bit, the last one wins.
    CEditObjView* to_activate = nullptr;
    for (SXMLNodeRef script = scripts.FirstChild(); !script.IsNull(); script = script.NextSibling()) {
        const SXMLNodeRef file = script.FindAttribute(kScriptFile);
        CEditObjView* view = nullptr;
        if (!file.IsNull()) {
            const SXMLNodeRef name = script.FindAttribute(kScriptName);
            view = m_script_files->RestoreScriptFile(name.IsNull() ? CString() : CString(name.GetValue()),
                                                     CString(file.GetValue()));
        } else {
            const SXMLNodeRef name = script.FindAttribute(kScriptName);
            view = NewScriptTab(name.IsNull() ? CString() : CString(name.GetValue()), -1);
            const SXMLNodeRef text = script.FindChild(kSessionScriptText);
            // A missing or empty text still leaves the new, empty script in place, with its name,
            // state and caret handled below.
            if (view != nullptr && !text.IsNull()) {
                const CString content(text.GetValue());
                if (!content.IsEmpty()) {
                    view->InsertText(content, INS_NO_UNDO);
                    m_templates->ScanScriptDirectives(view);
                }
            }
        }
        // An entry that gave no view is skipped and the rest are still restored, so one unreadable
        // script does not cost the whole session.
        if (view == nullptr) {
            continue;
        }
        const int state = IntAttribute(script, kScriptState, 0);
        if ((state & kScriptStateActive) != 0) {
            to_activate = view;
        }
        // Either mark is enough. It has to come after the text was inserted, since the insertion
        // would set the modified flag again.
        if ((state & kScriptStateSaved) != 0 || (IntAttribute(script, kScriptFlags, 0) & 0x200) != 0) {
            view->GetTextBuffer()->SetModified(false);
        }
        m_results.SetResultsInGrid(IntAttribute(script, kScriptResultsInGrid, 1) != 0);
        STextPos caret;
        caret.x = IntAttribute(script, kScriptCaretColumn, 0);
        caret.y = IntAttribute(script, kScriptCaretLine, 0);
        view->MoveCaretClamped(caret);
    }
    if (to_activate != nullptr) {
        m_script_tabs->SelectTabByWindow(to_activate);
    }
    FinishRestore();
    return true;
}

// Ends the restoring phase whether or not the session contained scripts.
void CChildFrame::FinishRestore() {
    // A session whose scripts could not be made still leaves a window to
    // write in.
    if (GetScriptCount() == 0) {
        NewScriptTab(CString(), -1);
    }
    // Cleared after the fallback tab is made, so that tab is still created as part of the restore.
    m_restoring = false;
}
