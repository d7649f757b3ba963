// The application's sessions: saving the open query windows into a session
// file, loading one back, the file dialogs of the session commands and the
// main window's title.

#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>

#include "grid/wait_cursor.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "shell/doc_base.h"
#include "shell/doc_templates.h"
#include "shell/main_frame.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/session_files.h"
#include "shell/tarvon_app.h"

namespace {

constexpr char16_t kSaveSessionFailed[] = u"Failed to save Workspace";
constexpr char16_t kLoadSessionFailed[] = u"Failed to load Workspace";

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
    const bool saved = document.Save(path.GetString());
    if (saved) {
        m_last_session_path = path;
    }
    if (closing) {
        m_last_session_path.Empty();
    }
    UpdateMainTitle();
    return saved;
}

bool CTarvonApp::LoadSession(const CString& path, bool startup, bool open_connections) {
    KWaitCursor wait;
    SXMLParser document;
    // A first start has no session file yet: nothing to log then.
    if (!document.LoadFile(path.GetString(), /*log_errors=*/!startup) || document.IsEmpty()) {
        return false;
    }
    const SXMLNodeRef root = document.GetRoot();
    if (root.IsNull() || !root.GetNode().payload.NameEquals(kSessionRoot)) {
        return false;
    }
    CMainFrame* frame = GetMainFrame();
    if (startup && frame != nullptr) {
        LoadWindowPlacementXml(frame, root);
    }
    const SXMLNodeRef documents = root.FindChild(kSessionDocuments);
    if (documents.IsNull() || documents.FirstChild().IsNull()) {
        return false;
    }
    QPointer<CMDIChildBaseWnd> to_activate;
    bool maximise = false;
    for (SXMLNodeRef element = documents.FirstChild(); !element.IsNull(); element = element.NextSibling()) {
        const SXMLNodeRef type = element.FindAttribute(kSessionDocumentType);
        CDocTemplate* doc_template = type.IsNull() ? nullptr : FindDocTemplate(type.GetValue());
        if (doc_template == nullptr) {
            continue;
        }
        std::unique_ptr<CDocBase> created = doc_template->CreateNewDocument();
        if (!created || !created->LoadSessionState(element, open_connections)) {
            // A window whose connection fails is left out; the rest loads.
            continue;
        }
        auto* child =
            dynamic_cast<CMDIChildBaseWnd*>(ShowInNewFrame(*doc_template, std::move(created), /*child_only=*/true));
        if (child == nullptr) {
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
    if (!to_activate.isNull() && frame != nullptr) {
        frame->GetMdiArea().setActiveSubWindow(to_activate);
        if (maximise) {
            to_activate->showMaximized();
        }
    }
    m_last_session_path = path;
    UpdateMainTitle();
    return true;
}

void CTarvonApp::PromptSessionFile(bool load) {
    CMainFrame* frame = GetMainFrame();
    QString folder;
    const int cut = m_last_session_path.ReverseFind(u'/');
    if (cut > 0) {
        folder = ToQString(m_last_session_path.Left(cut));
    }
    const QString filter = QStringLiteral("Session Files (*.state);;All Files (*)");
    QFileDialog dialog(frame, QString(), folder, filter);
    dialog.setAcceptMode(load ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(load ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("state"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const CString path = FromQString(dialog.selectedFiles().front());
    if (!load) {
        if (!SaveSession(path, /*closing=*/false)) {
            TwMessageBox(CString(kSaveSessionFailed), MB_OK | MB_ICONSTOP);
        }
        return;
    }
    if (!CloseSessionWindows(/*session_command=*/true)) {
        return;
    }
    m_last_session_path = path;
    if (!LoadSession(path, /*startup=*/false, m_open_session_connections)) {
        m_last_session_path.Empty();
        UpdateMainTitle();
        TwMessageBox(CString(kLoadSessionFailed), MB_OK | MB_ICONSTOP);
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
