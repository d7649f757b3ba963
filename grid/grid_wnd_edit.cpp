// Starting and ending in-place edits. The grid asks its edit handler whether
// a cell may change, toggles check-box cells itself, and otherwise opens the
// editor frame the program installed (SetCellEditorFactory) over the cell;
// the frame reports back through IControlNotify.

#include <QGuiApplication>

#include "grid/grid_wnd.h"
#include "grid/grid_wnd_internal.h"
#include "platform/core/check.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/key_map.h"

namespace {

CellEditorFactory& EditorFactory() {
    static CellEditorFactory factory = nullptr;
    return factory;
}

// The text a check-box cell takes when it is toggled; null leaves it alone.
const char16_t* ToggledCheckText(const CString& text) {
    if (text.IsEmpty() || text[0] == u'0') {
        return u"1";
    }
    switch (text[0]) {
    case u'1':
        return u"0";
    case u'F':
    case u'f':
        return u"true";
    case u'T':
    case u't':
        return u"false";
    default:
        return nullptr;
    }
}

} // namespace

void CGridWnd::SetCellEditorFactory(CellEditorFactory factory) {
    EditorFactory() = factory;
}

void CGridWnd::BeginCellEdit(const char16_t* initial_text) {
    EndMouseMode();
    if (m_edit_handler == nullptr || m_current.row < 0 || m_current.column < 0) {
        return;
    }
    const int row = m_current.row;
    const int data_column = GetDataColumn(m_current.column);
    if (!m_edit_handler->CanEditCell(this, row, data_column)) {
        return;
    }
    const RECT cell = GetCellRect(row, m_current.column);
    const SCellFormat format = ResolveCellFormat(row, m_current.column);
    CString text = initial_text;
    if (initial_text == nullptr) {
        text = m_edit_handler->GetCellEditUnits(this, row, data_column);
    }
    const auto editor_kind = static_cast<ECellEditor>((format.flags & kCellEditorMask) >> kCellEditorShift);
    if (editor_kind == ECellEditor::CheckBox) {
        const char16_t* toggled = ToggledCheckText(text);
        if (toggled != nullptr) {
            m_edit_handler->SetCellText(this, row, data_column, toggled);
            InvalidateAll();
        }
        return;
    }
    if (m_editor == nullptr) {
        if (!TW_CHECK_OR_RECOVER(EditorFactory() != nullptr, "no cell editors installed: the program installs them "
                                                             "at start-up (InstallCellEditors), a test its own "
                                                             "(SetCellEditorFactory)")) {
            return;
        }
        m_editor = EditorFactory()(*this);
        if (m_editor == nullptr) {
            return;
        }
    }
    EnsureRowVisible(row);
    EnsureColumnVisible(m_current.column);
    const RECT shown = GetCellRect(row, m_current.column);
    m_editor->ShowEditor(shown.right > shown.left ? shown : cell, format, text.View(),
                         m_edit_handler->GetCellEditor(this, row, data_column), initial_text != nullptr);
}

void CGridWnd::EndCellEdit() {
    if (!IsEditing()) {
        return;
    }
    m_editor->HideEditor();
    InvalidateAll();
    if (!hasFocus()) {
        setFocus(Qt::OtherFocusReason);
    }
}

bool CGridWnd::IsEditing() const {
    return m_editor != nullptr && m_editor->IsEditorVisible();
}

bool CGridWnd::CommitEdit(ICellControl* control, int key) {
    if (m_edit_handler == nullptr || control == nullptr || m_current.row < 0 || m_current.column < 0) {
        return false;
    }
    if (!control->IsModified() && key != VK_RETURN) {
        return false;
    }
    control->SetModified(false);
    const CString text = control->GetText();
    const bool stored = m_edit_handler->SetCellUnits(this, m_current.row, GetDataColumn(m_current.column), text.View());
    if (!stored) {
        setFocus(Qt::OtherFocusReason);
    }
    InvalidateAll();
    return stored;
}

bool CGridWnd::OnEditorKey(ICellControl* control, int key) {
    // A modified text is stored before the move, whether or not the editor
    // commits again when it loses the focus (the mark is cleared by then).
    if (key != VK_ESCAPE && control != nullptr && control->IsModified()) {
        CommitEdit(control, VK_RETURN);
    }
    EndCellEdit();
    if (key != VK_ESCAPE) {
        HandleKey(key, ModifierFlagsFromQt(QGuiApplication::keyboardModifiers()), /*from_editor=*/true);
    }
    return true;
}
