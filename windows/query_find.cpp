// The find commands of the result grids of every window, and the query
// window's rows for them and for the quick-find box. In the query window a
// grid's find commands belong to the window only while a grid has the focus:
// elsewhere their rows stand aside (the state answers "not mine") so that the
// focused script view, which comes first in the routing, keeps its own.

#include "windows/query_find.h"

#include <QApplication>

#include "editor/gui/edit_obj_view.h"
#include "grid/grid_wnd.h"
#include "platform/gui/command_registry.h"
#include "resources/resource_ids.h"
#include "windows/child_frame.h"
#include "windows/command_table.h"
#include "windows/db_message_view.h"
#include "windows/object_list_view.h"
#include "windows/query_object_list.h"
#include "windows/result_grid_commands.h"
#include "windows/result_view.h"

namespace {

bool IsInsideWidget(const QWidget* widget, const QWidget* ancestor) {
    return widget != nullptr && ancestor != nullptr && (widget == ancestor || ancestor->isAncestorOf(widget));
}

} // namespace

// ---- The query window's find commands ---------------------------------------------------------

KQueryFind::KQueryFind(CChildFrame& frame) : m_frame(frame) {
}

CGridWnd* KQueryFind::GetFocusedGrid() const {
    QWidget* focus = QApplication::focusWidget();
    CGridWnd& results = m_frame.GetResults().GetGrid();
    if (IsInsideWidget(focus, &results)) {
        return &results;
    }
    CGridWnd& messages = m_frame.GetMessageView().GetGrid();
    if (IsInsideWidget(focus, &messages)) {
        return &messages;
    }
    return nullptr;
}

bool KQueryFind::QuickFind(const CString& text) {
    CEditObjView* view = m_frame.GetActiveScriptView();
    if (view == nullptr || text.IsEmpty()) {
        return false;
    }
    // From the caret, so that choosing the same text again goes on to the
    // next match; the search wraps at the end of the script.
    POINT start{view->GetCaret().x, view->GetCaret().y};
    POINT hit{0, 0};
    if (view->Find(text, CString(), start, kFindSelectMatch | kFindFromCaret | kFindWrap, hit) > 0) {
        return true;
    }
    ShowFindNotFound(&m_frame, text);
    return false;
}

void KQueryFind::RegisterCommands(KCommandTable& table) {
    table.SetOwner("find");
    table.Add(
        {ID_QUICK_FIND}, [this](UINT) { QuickFind(m_frame.GetHost().GetQuickFindText()); },
        [this](UINT, SCommandState& state) {
            state.enabled = m_frame.GetActiveScriptView() != nullptr;
            return true;
        });
    // The grids' Find and Find Next, as every window with a grid answers them.
    RegisterGridFindCommands(table, [this] { return GetFocusedGrid(); });
    // In the result grid the column picker, which brings a column next to
    // the current cell by its title; anywhere else (the messages have one
    // column of text) the object list's quick find.
    table.Add(
        {ID_FIND_OBJECT},
        [this](UINT) {
            CGridWnd& results = m_frame.GetResults().GetGrid();
            if (GetFocusedGrid() == &results) {
                results.UpdateColumnPicker(0);
            } else if (CObjectListView* list = m_frame.GetObjectList().GetView()) {
                list->ShowQuickFind();
            }
        },
        [this](UINT, SCommandState& state) {
            state.enabled =
                GetFocusedGrid() == &m_frame.GetResults().GetGrid() || m_frame.GetObjectList().GetView() != nullptr;
            return true;
        });
}
