// The application's sessions: saving the open query windows into a session
// file, loading one back, the file dialogs of the session commands and the
// main window's title.

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/gui/file_dialog.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "framework/new_menu.h"
#include "grid/wait_cursor.h"
#include "platform/core/user_prompt.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/doc_base.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/session_files.h"
#include "shell/tarvon_app.h"
#include "shell/tarvon_doc.h"
#include "shell/wait_dlg.h"

namespace {

constexpr char16_t kSaveSessionFailed[] = u"Failed to save Workspace";
constexpr char16_t kLoadSessionFailed[] = u"Failed to load Workspace";

// A failure's box text: what failed, the file, and why when known.
CString FailureText(const char16_t* what, const CString& path, const CString& reason) {
    CString text = CString(what) + u"\n" + path;
    if (!reason.IsEmpty()) {
        text += u"\n\n" + reason;
    }
    return text;
}

// Copies `from` with its attributes, text and descendants below `parent`.
void CopyElement(const SXMLNodeRef& from, const SXMLNodeRef& parent) {
    const SXMLNodeRef copy = parent.AddChild(from.GetName());
    copy.SetValue(from.GetValue());
    for (SXMLNodeRef attribute = from.FirstAttribute(); !attribute.IsNull(); attribute = attribute.NextSibling()) {
        copy.AddAttribute(attribute.GetName()).SetValue(attribute.GetValue());
    }
    for (SXMLNodeRef child = from.FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        CopyElement(child, copy);
    }
}

// A free name beside `path` for a file kept aside: ".damaged", else
// ".damaged2", ".damaged3" and so on.
QString DamagedFileName(const QString& path) {
    QString name = path + QStringLiteral(".damaged");
    for (int number = 2; QFileInfo::exists(name); ++number) {
        name = path + QStringLiteral(".damaged") + QString::number(number);
    }
    return name;
}

// While a session's windows open, the start errors of their connections are
// not shown one box at a time: each document keeps its message and the
// restore shows them together. Everything else goes to the prompt that was
// installed before.
class KRestorePrompt final : public IUserPrompt {
public:
    explicit KRestorePrompt(std::shared_ptr<IUserPrompt> previous) : m_previous(std::move(previous)) {
    }

    bool AskYesNo(const CString& text) override {
        return m_previous->AskYesNo(text);
    }
    bool AskPasswordChange(int flags, CString& old_password, CString& new_password) override {
        return m_previous->AskPasswordChange(flags, old_password, new_password);
    }
    bool AskInput(const CString& caption, bool password, CString& value) override {
        return m_previous->AskInput(caption, password, value);
    }
    void ShowError(const CString& text) override {
        // Workers of windows already open report as before.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
            m_previous->ShowError(text);
        }
    }

private:
    std::shared_ptr<IUserPrompt> m_previous;
};

// Installs a KRestorePrompt for its lifetime.
class KRestorePromptScope {
public:
    KRestorePromptScope() : m_previous(GetUserPrompt()) {
        SetUserPrompt(std::make_shared<KRestorePrompt>(m_previous));
    }
    ~KRestorePromptScope() {
        SetUserPrompt(m_previous);
    }
    KRestorePromptScope(const KRestorePromptScope&) = delete;
    KRestorePromptScope& operator=(const KRestorePromptScope&) = delete;

private:
    std::shared_ptr<IUserPrompt> m_previous;
};

} // namespace

bool CTarvonApp::SaveSession(const CString& path, bool closing) {
    KWaitCursor wait;
    SXMLParser document;
    SXMLNodeRef root = document.GetRoot(kSessionRoot);
    CMainFrame* frame = GetMainFrame();
    if (frame != nullptr) {
        SaveWindowPlacementXml(*frame, root);
    }
    SXMLNodeRef documents = root.AddChild(kSessionDocuments);
    QMdiSubWindow* active = frame != nullptr ? frame->GetMdiArea().activeSubWindow() : nullptr;
    for (const std::unique_ptr<CDocTemplate>& doc_template : m_templates.GetTemplates()) {
        for (CDocBase* doc : m_templates.GetDocuments()) {
            if (doc->GetTemplateKey().Compare(doc_template->GetKey()) != 0) {
                continue;
            }
            CMDIChildBaseWnd* child = doc->GetChildFrame();
            if (child == nullptr || !child->CanSaveInSession()) {
                continue;
            }
            SXMLNodeRef element = documents.AddChild(kSessionDocument);
            element.AddAttribute(kSessionDocumentType).SetValue(doc_template->GetKey().View());
            if (!doc->SaveSessionState(element)) {
                continue;
            }
            child->SaveSessionState(element);
            SaveWindowPlacementXml(*child, element);
            if (child == active) {
                element.AddChild(kSessionActive).GetNode().payload.SetValueInt(child->isMaximized() ? 1 : 0);
            }
        }
    }
    // Windows of the loaded session that could not be opened go back as
    // they were read.
    if (!m_kept_session_elements.IsEmpty()) {
        const SXMLNodeRef kept = m_kept_session_elements.GetRoot();
        for (SXMLNodeRef element = kept.FirstChild(); !element.IsNull(); element = element.NextSibling()) {
            CopyElement(element, documents);
        }
    }
    const bool saved = document.Save(path.GetString());
    m_session_save_error = saved ? CString() : document.GetErrorText();
    // A session that could not be written stays open, under its own path.
    if (saved) {
        m_last_session_path = path;
        if (closing) {
            m_kept_session_elements.Reset();
            m_last_session_path.Empty();
        }
    }
    UpdateMainTitle();
    return saved;
}

ESessionSave CTarvonApp::SaveSessionOrAsk(bool session_command) {
    CString path = GetSessionSavePath();
    for (;;) {
        if (SaveSession(path, session_command)) {
            return ESessionSave::kSaved;
        }
        const CString text = FailureText(kSaveSessionFailed, path, m_session_save_error);
        if (!session_command) {
            KLog(kLogError) << text;
        }
        // A session command keeps its windows open when their session
        // could not be written.
        if (session_command) {
            TwMessageBox(GetMainFrame(), text, CString(), MB_OK | MB_ICONSTOP);
            return ESessionSave::kCancelled;
        }
        switch (TwMessageBox(GetMainFrame(), text, CString(), MB_RETRYSAVEASQUITCANCEL | MB_ICONSTOP)) {
        case IDRETRY:
            break;
        case IDSAVEAS: {
            const CString chosen = AskSessionPath(/*load=*/false);
            if (!chosen.IsEmpty()) {
                path = chosen;
            }
            break;
        }
        case IDQUITUNSAVED:
            return ESessionSave::kNotSaved;
        default:
            return ESessionSave::kCancelled;
        }
    }
}

bool CTarvonApp::ReportUnloadedSession(const CString& path, const CString& reason) {
    const QString name = ToQString(path);
    const QFileInfo info(name);
    if (!info.exists()) {
        return false;
    }
    CString text = FailureText(kLoadSessionFailed, path, reason);
    // Only the program's own session, read and found damaged, is renamed,
    // so that the next save does not write over it. A path the user named
    // (a script typed for the wrong switch, a folder) and a file that could
    // not be read at all stay as they are.
    const bool own_damaged_file =
        path == BuildConfigFilePath(kDefaultSessionFileName) && info.isFile() && info.isReadable();
    if (!own_damaged_file) {
        text += u"\n\nThe file was left as it is.";
    } else {
        const QString aside = DamagedFileName(name);
        if (QFile::rename(name, aside)) {
            text += u"\n\nThe file was kept as " + FromQString(aside) + u".";
        } else {
            text += u"\n\nThe file could not be kept aside.";
        }
    }
    KLog(kLogError) << text;
    TwMessageBox(GetMainFrame(), text, CString(), MB_OK | MB_ICONSTOP);
    return true;
}

bool CTarvonApp::LoadNamedSession(const CString& path) {
    if (!QFileInfo(ToQString(path)).exists()) {
        const CString text = FailureText(kLoadSessionFailed, path, CString(u"There is no such file."));
        KLog(kLogError) << text;
        TwMessageBox(GetMainFrame(), text, CString(), MB_OK | MB_ICONSTOP);
        return false;
    }
    return LoadSession(path, /*startup=*/true, /*open_connections=*/true);
}

bool CTarvonApp::LoadSession(const CString& path, bool startup, bool open_connections) {
    KWaitCursor wait;
    SXMLParser document;
    // A first start has no session file yet: nothing to log then.
    if (!document.LoadFile(path.GetString(), /*log_errors=*/!startup) || document.IsEmpty()) {
        if (startup) {
            ReportUnloadedSession(path, document.GetErrorText());
        }
        return false;
    }
    const SXMLNodeRef root = document.GetRoot();
    if (root.IsNull() || !root.GetNode().payload.NameEquals(kSessionRoot)) {
        if (startup) {
            ReportUnloadedSession(path, CString(u"The file is not a session file."));
        }
        return false;
    }
    CMainFrame* frame = GetMainFrame();
    if (startup && frame != nullptr) {
        LoadWindowPlacementXml(frame, root);
    }
    m_kept_session_elements.Reset();
    const SXMLNodeRef documents = root.FindChild(kSessionDocuments);
    if (documents.IsNull() || documents.FirstChild().IsNull()) {
        return false;
    }
    // Shown before the frame stops painting: it is a window of its own.
    auto wait_dlg = std::make_unique<CWaitDlg>(frame);
    wait_dlg->SetText(CString(LangText(u"RestoringState")));
    wait_dlg->ShowNow();
    QPointer<CMDIChildBaseWnd> to_activate;
    bool maximise = false;
    std::optional<KRestorePromptScope> restore_prompt;
    restore_prompt.emplace();
    // Nothing is painted until every window is open: each connection waits
    // in an event loop, and a paint there covers every window opened so far.
    const bool painting = frame != nullptr && frame->updatesEnabled();
    if (painting) {
        frame->setUpdatesEnabled(false);
    }
    // The connections that failed, each message once, shown together when
    // every window is open.
    std::vector<CString> failures;
    int failed_windows = 0;
    int unopened_windows = 0;
    const auto keep_element = [this, &unopened_windows](const SXMLNodeRef& element) {
        CopyElement(element, m_kept_session_elements.GetRoot(kSessionDocuments));
        ++unopened_windows;
    };
    for (SXMLNodeRef element = documents.FirstChild(); !element.IsNull(); element = element.NextSibling()) {
        const SXMLNodeRef type = element.FindAttribute(kSessionDocumentType);
        CDocTemplate* doc_template = type.IsNull() ? nullptr : FindDocTemplate(type.GetValue());
        if (doc_template == nullptr) {
            keep_element(element);
            continue;
        }
        std::unique_ptr<CDocBase> created = doc_template->CreateNewDocument();
        const bool restored = created && created->LoadSessionState(element, open_connections);
        if (const auto* query_document = dynamic_cast<const CTarvonDoc*>(created.get())) {
            const CString& error = query_document->GetRestoreError();
            if (!error.IsEmpty()) {
                failed_windows += restored ? 1 : 0;
                if (std::find(failures.begin(), failures.end(), error) == failures.end()) {
                    failures.push_back(error);
                }
            }
        }
        if (!restored) {
            keep_element(element);
            continue;
        }
        auto* child =
            dynamic_cast<CMDIChildBaseWnd*>(ShowInNewFrame(*doc_template, std::move(created), /*child_only=*/true));
        if (child == nullptr) {
            keep_element(element);
            continue;
        }
        child->setFocus();
        child->LoadSessionState(element);
        LoadWindowPlacementXml(child, element);
        const SXMLNodeRef active = element.FindChild(kSessionActive);
        if (!active.IsNull()) {
            to_activate = child;
            maximise = active.GetNode().payload.ValueAsInt() > 0;
        }
    }
    wait_dlg.reset();
    if (!to_activate.isNull() && frame != nullptr) {
        frame->GetMdiArea().setActiveSubWindow(to_activate);
        if (maximise) {
            to_activate->showMaximized();
        }
    }
    restore_prompt.reset();
    if (painting) {
        frame->setUpdatesEnabled(true);
        // The window was exposed while updates were off, and that expose is
        // dropped; re-enabling only schedules an update, which a top-level
        // window that believes itself painted never flushes to the screen, so
        // the window would stay black until something in it changed.
        frame->repaint();
    }
    m_last_session_path = path;
    UpdateMainTitle();
    if (!failures.empty() || unopened_windows > 0) {
        CString text;
        if (failed_windows > 0) {
            text.Format(u"The connection of %d %s could not be opened. %s without a connection; Connect brings it "
                        u"back.",
                        failed_windows, failed_windows == 1 ? u"window" : u"windows",
                        failed_windows == 1 ? u"It is open" : u"They are open");
        }
        if (unopened_windows > 0) {
            CString line;
            line.Format(u"%d %s of the session could not be opened; the session keeps %s as %s.", unopened_windows,
                        unopened_windows == 1 ? u"window" : u"windows", unopened_windows == 1 ? u"it" : u"them",
                        unopened_windows == 1 ? u"it was" : u"they were");
            text += text.IsEmpty() ? line : u"\n" + line;
        }
        for (const CString& failure : failures) {
            text += u"\n\n" + failure;
        }
        KLog(kLogError) << text;
        TwMessageBox(frame, text, CString(), MB_OK | MB_ICONEXCLAMATION);
    }
    return true;
}

CString CTarvonApp::AskSessionPath(bool load) {
    KFileDialog dialog(load, u"state", nullptr, u"Session Files (*.state)|*.state|All Files (*.*)|*.*||",
                       GetMainFrame());
    const int cut = m_last_session_path.ReverseFind(u'/');
    if (cut > 0) {
        dialog.setDirectory(ToQString(m_last_session_path.Left(cut)));
    }
    // A session file has no text encoding to choose.
    for (QWidget* control : {static_cast<QWidget*>(dialog.GetEncodingList()),
                             dialog.findChild<QWidget*>(QStringLiteral("control%1").arg(kEncodingLabelId))}) {
        if (control != nullptr) {
            control->hide();
        }
    }
    if (dialog.Run() != QDialog::Accepted) {
        return CString();
    }
    return dialog.GetPathName();
}

void CTarvonApp::PromptSessionFile(bool load) {
    const CString path = AskSessionPath(load);
    if (path.IsEmpty()) {
        return;
    }
    if (!load) {
        if (!SaveSession(path, /*closing=*/false)) {
            TwMessageBox(GetMainFrame(), FailureText(kSaveSessionFailed, path, m_session_save_error), CString(),
                         MB_OK | MB_ICONSTOP);
            return;
        }
        m_recent_sessions.Add(path);
        return;
    }
    if (!CloseSessionWindows(/*session_command=*/true)) {
        return;
    }
    LoadChosenSession(path);
}

void CTarvonApp::LoadChosenSession(const CString& path) {
    m_last_session_path = path;
    if (!LoadSession(path, /*startup=*/false, m_open_session_connections)) {
        m_last_session_path.Empty();
        UpdateMainTitle();
        TwMessageBox(CString(kLoadSessionFailed), MB_OK | MB_ICONSTOP);
        return;
    }
    m_recent_sessions.Add(path);
}

void CTarvonApp::OpenRecentSession(int index) {
    if (index < 0 || index >= m_recent_sessions.GetSize()) {
        return;
    }
    // Copied: closing the session may write the list.
    const CString path = m_recent_sessions.GetPath(index);
    if (!CloseSessionWindows(/*session_command=*/true)) {
        return;
    }
    LoadChosenSession(path);
}

void CTarvonApp::FillRecentSessionMenu(CNewMenu& popup) {
    while (popup.GetMenuItemCount() > 0) {
        popup.DeleteMenu(0, MF_BYPOSITION);
    }
    if (m_recent_sessions.GetSize() == 0) {
        popup.AppendODMenu(CString(u"NoSession"), MF_GRAYED, ID_RECENT_SESSION_FIRST);
        return;
    }
    for (int index = 0; index < m_recent_sessions.GetSize(); ++index) {
        // The text as it stands: a path is no language key.
        popup.AppendODMenu(CString(u":") + m_recent_sessions.GetMenuText(index), 0,
                           static_cast<UINT>(ID_RECENT_SESSION_FIRST + index));
    }
}

void CTarvonApp::UpdateMainTitle() {
    if (CMainFrame* frame = GetMainFrame()) {
        frame->setWindowTitle(ToQString(SessionWindowTitle(m_last_session_path)));
    }
}

CString CTarvonApp::GetSessionSavePath() const {
    return m_last_session_path.IsEmpty() ? BuildConfigFilePath(kDefaultSessionFileName) : m_last_session_path;
}
