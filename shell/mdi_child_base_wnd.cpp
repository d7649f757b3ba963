/*
 * Keeps an MDI child window and the main frame's active-connections list in step, and carries the
 * shared grid export. A window reports itself to the main frame whenever it becomes active and
 * takes itself off the list in its destructor. Every route to the frame or the application goes
 * through GetMainFrame, which may answer null, so each use checks it first. Most of the remaining
 * members are neutral defaults for derived windows to replace. The export runs in a fixed order:
 * settle the path, test that it can be written, write it, then notify the windows below the main
 * frame.
 */
#include "shell/mdi_child_base_wnd.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

#include <QFileDialog>
#include <QMdiArea>
#include <QTimer>

#include <algorithm>
#include <string>
#include <unistd.h>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "foundation/gui/file_dialog.h"
#include "grid/export/data_exporter.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/main_frame.h"
#include "shell/tarvon_app.h"

CMDIChildBaseWnd::CMDIChildBaseWnd(QWidget* parent) : TMessageReceiver<QMdiSubWindow>(parent) {
    // A child frame owns its widget tree; Qt deletes it when it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    // The system menu's Close takes Ctrl+F4, the MDI child's key; Qt's own
    // default (Ctrl+W here) is the key table's Close of a script tab.
    if (QMenu* system_menu = systemMenu()) {
        for (QAction* action : system_menu->actions()) {
            if (action->shortcut().matches(QKeySequence(QKeySequence::Close)) == QKeySequence::ExactMatch) {
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
            }
        }
    }
    // Only the step from inactive to active counts. A window maximised or restored while it stays
    // active also changes state, but must not be reported again.
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (!(before & Qt::WindowActive) && (now & Qt::WindowActive)) {
            OnChildActivate();
        }
    });
}

CMDIChildBaseWnd::~CMDIChildBaseWnd() {
    DetachHwnd();
    // The list keeps the bare window pointer as item data, so the entry has to go before the
    // window does. The QMdiSubWindow part is still whole here, which lets GetMainFrame ask for the
    // area.
    if (CMainFrame* frame = GetMainFrame()) {
        frame->RemoveConnectionWindow(this);
    }
}

CMainFrame* CMDIChildBaseWnd::GetMainFrame() const {
    // A main frame being destroyed is a plain QWidget by now: the cast
    // answers null, and its children do not reach into its parts.
    const QMdiArea* area = mdiArea();
    return area != nullptr ? dynamic_cast<CMainFrame*>(area->window()) : nullptr;
}

CTarvonApp* CMDIChildBaseWnd::GetApp() const {
    const CMainFrame* frame = GetMainFrame();
    return frame != nullptr ? frame->GetServices().app : nullptr;
}

CString CMDIChildBaseWnd::GetCurrentDir() const {
    if (!m_current_dir.IsEmpty()) {
        return m_current_dir;
    }
    // The fallback is read anew on each call and not stored, so a window without a folder of its
    // own follows later changes of the application's folder.
    CTarvonApp* app = GetApp();
    return app != nullptr ? app->GetFolder(kFolderQueryFiles) : CString();
}

void CMDIChildBaseWnd::SetCurrentDirFromPath(const CString& path) {
    m_current_dir = path;
    // The folder of a file: cut from the last separator on, unless the only
    // separator is the first character (a root such as "/" stays whole).
    const int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    // For "/home/a/q.sql" the last separator is at index 7, and Left(7) gives "/home/a". Taking
    // the larger of the two positions lets paths with either separator, or both, work.
    if (slash > 0) {
        m_current_dir = path.Left(slash);
    }
    // The application's folder moves along, so windows that have no folder of their own use this
    // one from now on.
    if (CTarvonApp* app = GetApp()) {
        app->SetFolder(kFolderQueryFiles, m_current_dir);
    }
}

// True means the window agrees to be closed; with no scripts to save there is nothing the user
// could refuse.
bool CMDIChildBaseWnd::SaveModifiedScripts(bool /*prompt*/) {
    return true;
}

// An empty caption keeps the window out of the active-connections list, so a window that belongs
// there has to override this.
CString CMDIChildBaseWnd::GetConnectionCaption() {
    return CString();
}

bool CMDIChildBaseWnd::CanSaveInSession() {
    return false;
}

bool CMDIChildBaseWnd::SaveSessionState(SXMLNodeRef element) {
    // Only the window's own folder is written. The application's fallback is left out, so that it
    // does not become fixed for this window on loading.
    if (!m_current_dir.IsEmpty()) {
        element.AddChild(kSessionCurrentDir).SetValue(std::u16string_view(m_current_dir.GetString()));
    }
    return true;
}

bool CMDIChildBaseWnd::LoadSessionState(SXMLNodeRef element) {
    const SXMLNodeRef dir = element.FindChild(kSessionCurrentDir);
    if (!dir.IsNull()) {
        // Assigned directly, since the stored value is already a folder: SetCurrentDirFromPath
        // would cut off its last part and change the application's folder too. Without the element
        // the present value stays.
        m_current_dir = dir.GetValue();
    }
    return true;
}

COLORREF CMDIChildBaseWnd::GetListItemBackColor() {
    // All bits set, a value no red-green-blue triple produces, so it cannot be mistaken for a real
    // colour.
    return static_cast<COLORREF>(-1);
}

COLORREF CMDIChildBaseWnd::GetListItemTextColor() {
    return static_cast<COLORREF>(-1);
}

// The image index is left as the caller set it.
CString CMDIChildBaseWnd::GetListItemText(int& /*image*/) {
    return GetConnectionCaption();
}

bool CMDIChildBaseWnd::OnCommand(UINT /*id*/) {
    return false;
}

bool CMDIChildBaseWnd::OnUpdateCommand(UINT /*id*/, SCommandState& /*state*/) {
    return false;
}

LRESULT CMDIChildBaseWnd::OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    return 0;
}

bool CMDIChildBaseWnd::event(QEvent* event) {
    const bool handled = TMessageReceiver<QMdiSubWindow>::event(event);
    // Only the normal state is recorded. The rectangle of a maximised or minimised window would
    // overwrite the one it returns to.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) == 0) {
        m_normal_geometry = geometry();
    }
    return handled;
}

QRect CMDIChildBaseWnd::GetNormalGeometry() const {
    // A window that has never been moved or sized in its normal state has no valid record yet, so
    // its present rectangle is the best answer.
    if ((windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) == 0 || !m_normal_geometry.isValid()) {
        return geometry();
    }
    return m_normal_geometry;
}

QSize CMDIChildBaseWnd::sizeHint() const {
    const QMdiArea* area = mdiArea();
    if (area == nullptr) {
        return TMessageReceiver<QMdiSubWindow>::sizeHint();
    }
    // Three quarters of the visible area each way: 1200 by 800 gives 900 by 600. A larger minimum
    // hint wins in its own direction.
    return (area->viewport()->size() * 3 / 4).expandedTo(minimumSizeHint());
}

void CMDIChildBaseWnd::OnChildActivate() {
    if (CMainFrame* frame = GetMainFrame()) {
        frame->SelectConnectionWindow(this);
    }
}

// The menus belong to the main frame, which is also passed as their window; outside a main frame
// nothing is shown and the result is 0.
UINT CMDIChildBaseWnd::TrackContextMenu(int index, const QPoint& screen_point, bool return_command) {
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr) {
        return 0;
    }
    return frame->GetContextMenu().TrackSubMenu(index, screen_point, frame, return_command);
}

// ---- CMainFrameFloat -----------------------------------------------------------------------

CMainFrameFloat::CMainFrameFloat(QWidget* parent) : CNewFrameWnd(parent) {
    // Closing deletes the frame, so it must be created with new and not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kDefaultWidth, kDefaultHeight);
}

bool CMainFrameFloat::OnCommand(UINT id) {
    if (id != ID_APP_EXIT) {
        return CNewFrameWnd::OnCommand(id);
    }
    // Posted, as the command may come from this frame's own menu.
    QTimer::singleShot(0, this, [this] { close(); });
    // Reported as handled, so the exit command closes this one window and does not reach the base
    // class. The timer is bound to this frame and is dropped if the frame goes first.
    return true;
}

bool CMainFrameFloat::OnUpdateCommand(UINT id, SCommandState& state) {
    if (id != ID_APP_EXIT) {
        return CNewFrameWnd::OnUpdateCommand(id, state);
    }
    state.enabled = true;
    return true;
}

// ---- Export to a file ------------------------------------------------------------------------

namespace {

constexpr char16_t kExportFilter[] = u"Delimited Files (*.csv;*.tab;*.exp;*.bcp;*.txt)|*.csv;*.tab;*.exp;*.bcp;*.txt|"
                                     u"XML (*.xml)|*.xml|HTML (*.htm;*.html)|*.htm;*.html|All Files (*.*)|*.*||";

// The MFC-style filter as Qt's: "Name (*.a;*.b)|*.a;*.b|..." to "Name (*.a *.b);;...".
QString QtFilterFromPairs(const CString& pairs) {
    QStringList filters;
    const QStringList parts = ToQString(pairs).split(QLatin1Char('|'));
    for (int part_idx = 0; part_idx + 1 < parts.size(); part_idx += 2) {
        // The closing "||" leaves empty parts at the end of the split; the first empty name ends
        // the list.
        if (parts[part_idx].isEmpty()) {
            break;
        }
        QString patterns = parts[part_idx + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString name = parts[part_idx];
        const int open = name.indexOf(QLatin1Char('('));
        // The patterns come from the second half of the pair, and the name loses its own bracket:
        // "HTML (*.htm;*.html)" with "*.htm;*.html" becomes "HTML (*.htm *.html)".
        filters << (open >= 0 ? name.left(open).trimmed() : name) + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// The file can be written: its folder takes new files and an existing file
// takes writes.
bool CanWriteFile(const std::string& path) {
    // A bare "a.csv" is tested in ".", and "/a.csv" in "/", because at least one character is
    // kept. Adding a file to a folder needs both write and search permission there.
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : path.substr(0, std::max<std::string::size_type>(slash, 1));
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    return ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0;
}

} // namespace

// The case is ignored, and ".htm" also covers ".html": "Results.HTML" gives HTML. Whatever matches
// neither test is written as delimited text.
int ExportKindFromPath(const CString& path) {
    CString lower = path;
    lower.MakeLower();
    if (lower.Find(u".xml") > 0) {
        return kExportKindXml;
    }
    if (lower.Find(u".htm") > 0) {
        return kExportKindHtml;
    }
    return kExportKindDelimited;
}

bool ExportGridToFile(CTarvonApp* app, KConnectionHandler* handler, SDBDataSet& data_set, const CString& path,
                      ISelectionRange* selection) {
    CString target = path;
    CMainFrame* main_frame = app != nullptr ? app->GetMainFrame() : nullptr;
    // A given path skips the dialog and leaves the remembered folders alone.
    if (target.IsEmpty()) {
        QString start_folder = app != nullptr ? ToQString(app->GetFolder(kFolderResults)) : QString();
        if (start_folder.isEmpty()) {
            start_folder = KFileDialog::DefaultSaveFolder();
        }
        QFileDialog dialog(main_frame, QString(), start_folder, QtFilterFromPairs(CString(kExportFilter)));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        dialog.selectFile(QStringLiteral("Results.csv"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            // Cancelling returns false without a message, so callers cannot tell it from a failed
            // export by the result.
            return false;
        }
        target = FromQString(dialog.selectedFiles().constFirst());
        KFileDialog::RememberSaveFolder(dialog.directory().absolutePath());
        if (app != nullptr) {
            app->SetFolder(kFolderResults, FromQString(dialog.directory().absolutePath()));
        }
    }

    // Tested before the exporter starts, so an unwritable target is reported among the command's
    // messages and not in a box. Without a handler or command, the false result is the only sign.
    if (!CanWriteFile(Utf16ToUtf8(std::u16string_view(target.GetString())))) {
        if (handler != nullptr && handler->GetCommand() != nullptr) {
            handler->GetCommand()->AddMessage(CString(u"Unable to open export file: ") + target, u"", /*error=*/1,
                                              /*line=*/0);
        }
        return false;
    }

    KDataExporter exporter;
    CString error;
    // The kind is taken from the settled target, not from the argument, which is empty when the
    // dialog supplied the name.
    if (!ExportDataSetToFile(exporter, handler, data_set, target.GetString(), ETextEncoding::Utf8, selection,
                             ExportKindFromPath(target), error)) {
        TwMessageBox(CString(u"Unable to save Grid content"), MB_OK | MB_ICONSTOP);
        return false;
    }
    if (main_frame != nullptr) {
        // The search covers all levels below the main frame. Message targets are not found by
        // widget type, hence the cast, and each one handles the message before the next is sent.
        for (QWidget* child : main_frame->findChildren<QWidget*>()) {
            if (auto* target_window = dynamic_cast<KQtMessageTarget*>(child)) {
                SendMessage(target_window->GetHwnd(), WM_CHECK_FILE_CHANGES, 0, 0);
            }
        }
    }
    // The recent-file list takes the path once it exists.
    return true;
}
