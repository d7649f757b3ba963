/*
 * Builds documents and their windows from named recipes and keeps the open documents until they
 * close. CreateNewDocument stamps a document with its template's key, CreateNewFrame gives it a
 * window, and AddDocument comes last, since it ties the document's life to the frame it is given.
 * A document can end from two sides: its frame is destroyed, or CloseDocument is called. Both
 * paths take the document out of the list before they close it, so whichever starts first does the
 * work and the other finds nothing.
 */
#include "shell/doc_templates.h"

#include <QMdiArea>
#include <QWidget>

#include <algorithm>

#include "resources/resource_ids.h"
#include "shell/mdi_child_base_wnd.h"
#include "shell/tarvon_doc.h"

namespace {

// The templates' resource strings: window title, document name, file type
// name, filter, extension, registry type id and its name, joined by '\n'.
constexpr char16_t kEditorResourceString[] =
    u"\nTarvon\nTarvon\nTarvon Files (*.sql)\n.sql\nTarvon.Document\nTarvon Document";
// The empty filter and extension keep their separators, so the type id is still the sixth of seven
// fields, as in the editor's string.
constexpr char16_t kServerResourceString[] =
    u"\nTarvonServer\nTarvonServer\n\n\nTarvonServer.Document\nTarvonServer Document";
constexpr char16_t kResultsResourceString[] =
    u"\nTarvonResult\nTarvonResult\n\n\nTarvonResult.Document\nTarvonResult Document";

std::unique_ptr<CDocBase> MakeTarvonDoc() {
    return std::make_unique<CTarvonDoc>();
}

std::unique_ptr<CDocBase> MakeDocBase() {
    return std::make_unique<CDocBase>();
}

} // namespace

CDocTemplate::CDocTemplate(UINT resource_id, const CString& key, const CString& resource_string, EFrameKind frame_kind,
                           FDocumentFactory make_document, KCommandRegistry* commands)
    : m_menu_template(resource_id, key, commands), m_resource_string(resource_string), m_frame_kind(frame_kind),
      m_make_document(std::move(make_document)) {
}

CDocTemplate::~CDocTemplate() = default;

std::unique_ptr<CDocBase> CDocTemplate::CreateNewDocument() const {
    // Calling an empty std::function throws, so a template without a document factory answers null
    // instead.
    if (!m_make_document) {
        return nullptr;
    }
    std::unique_ptr<CDocBase> document = m_make_document();
    if (document) {
        document->SetTemplateKey(GetKey());
    }
    return document;
}

QWidget* CDocTemplate::CreateNewFrame(CDocBase& document, QMdiArea* mdi_area) const {
    QWidget* frame = nullptr;
    if (m_make_frame) {
        frame = m_make_frame(document);
    } else if (m_frame_kind == EFrameKind::MdiChild) {
        // The window classes of this template are not plugged in: a bare
        // child frame stands in so the document still has a window.
        auto* child = new CMDIChildBaseWnd();
        child->setWidget(new QWidget());
        frame = child;
    } else {
        frame = new CMainFrameFloat();
    }
    if (frame == nullptr) {
        return nullptr;
    }
    // The child frame learns its document before the view factory runs, so a view made below can
    // already reach the document through its frame.
    if (auto* child = dynamic_cast<CMDIChildBaseWnd*>(frame)) {
        child->SetDocument(&document);
    }
    if (m_make_view) {
        if (QWidget* view = m_make_view(document, *frame)) {
            if (auto* child = dynamic_cast<QMdiSubWindow*>(frame)) {
                child->setWidget(view);
            } else if (auto* top_level = dynamic_cast<QMainWindow*>(frame)) {
                top_level->setCentralWidget(view);
            }
        }
    }
    // Both tests must hold: the template's kind asks for an MDI child, and the cast proves that a
    // plugged-in factory really made a sub-window.
    if (mdi_area != nullptr && m_frame_kind == EFrameKind::MdiChild) {
        if (auto* child = dynamic_cast<QMdiSubWindow*>(frame)) {
            mdi_area->addSubWindow(child);
        }
    }
    // The document only notes its frame here. The registry does not hold the document until
    // AddDocument is called, and closing the frame frees it only from then on.
    document.SetFrame(frame);
    return frame;
}

KDocTemplateRegistry::KDocTemplateRegistry() = default;

KDocTemplateRegistry::~KDocTemplateRegistry() {
    CloseAllDocuments();
}

void KDocTemplateRegistry::CreateStandardTemplates(KCommandRegistry* commands) {
    // One template added earlier through AddTemplate is enough to make this do nothing.
    if (!m_templates.empty()) {
        return;
    }
    using Kind = CDocTemplate::EFrameKind;
    struct STemplateRow {
        UINT resource_id;
        const char16_t* key;
        const char16_t* resource_string;
        Kind frame_kind;
        CDocTemplate::FDocumentFactory make_document;
    };
    // One row per template, in the order they are created: id, key, resource string, frame kind, document.
    const STemplateRow kRows[] = {
        {IDR_MENU_EDITOR, kTemplateEditor, kEditorResourceString, Kind::MdiChild, MakeTarvonDoc},
        {IDR_MENU_SERVER, kTemplateServer, kServerResourceString, Kind::MdiChild, MakeDocBase},
        {IDR_MENU_RESULTS, kTemplateResults, kResultsResourceString, Kind::TopLevel, MakeDocBase},
        {IDR_MENU_DATAC, kTemplateDataCompare, u"", Kind::MdiChild, MakeDocBase},
        {IDR_MENU_QUERYPLAN, kTemplateQueryPlan, u"", Kind::TopLevel, MakeDocBase},
    };
    for (const STemplateRow& row : kRows) {
        CDocTemplate& added =
            AddTemplate(std::make_unique<CDocTemplate>(row.resource_id, CString(row.key), CString(row.resource_string),
                                                       row.frame_kind, row.make_document, commands));
        if (CNewMenu* menu = added.GetSharedMenu()) {
            menu->LoadToolBar();
        }
    }
}

CDocTemplate& KDocTemplateRegistry::AddTemplate(std::unique_ptr<CDocTemplate> doc_template) {
    // The vector holds pointers, so the returned reference stays valid when later templates make
    // the vector grow.
    m_templates.push_back(std::move(doc_template));
    return *m_templates.back();
}

CDocTemplate* KDocTemplateRegistry::FindDocTemplate(const char16_t* key) const {
    if (key == nullptr) {
        return nullptr;
    }
    for (const auto& doc_template : m_templates) {
        // The search runs in the order of adding, so with two equal keys the template added first
        // is found.
        if (doc_template->GetKey().Compare(key) == 0) {
            return doc_template.get();
        }
    }
    return nullptr;
}

CNewMenu* KDocTemplateRegistry::FindSharedMenu(const CDocBase& document) const {
    // A document made outside the registry has an empty key, which matches none of the standard
    // templates and so gives null.
    CDocTemplate* doc_template = FindDocTemplate(document.GetTemplateKey().GetString());
    return doc_template != nullptr ? doc_template->GetSharedMenu() : nullptr;
}

CDocBase& KDocTemplateRegistry::AddDocument(std::unique_ptr<CDocBase> document, QWidget* frame) {
    CDocBase* added = document.get();
    m_documents.push_back(std::move(document));
    if (frame != nullptr) {
        added->SetFrame(frame);
        // The frame's going takes its document with it; the registry may be
        // gone first at exit, when it has closed every document already.
        QObject::connect(frame, &QObject::destroyed, frame, [this, added] {
            const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                         [added](const auto& held) { return held.get() == added; });
            // When CloseDocument deletes the frame, the document has already left the list, so
            // nothing is found here and OnCloseDocument does not run a second time.
            if (it != m_documents.end()) {
                std::unique_ptr<CDocBase> closing = std::move(*it);
                m_documents.erase(it);
                closing->OnCloseDocument();
            }
        });
    }
    return *added;
}

std::vector<CDocBase*> KDocTemplateRegistry::GetDocuments() const {
    std::vector<CDocBase*> documents;
    documents.reserve(m_documents.size());
    for (const auto& document : m_documents) {
        documents.push_back(document.get());
    }
    return documents;
}

void KDocTemplateRegistry::CloseDocument(CDocBase* document) {
    const auto it = std::find_if(m_documents.begin(), m_documents.end(),
                                 [document](const auto& held) { return held.get() == document; });
    if (it == m_documents.end()) {
        return;
    }
    // Ownership moves to a local and the entry goes before the frame is deleted. Deleting the
    // frame emits destroyed, whose handler in AddDocument would otherwise find the document and
    // free it while it is still in use here.
    std::unique_ptr<CDocBase> closing = std::move(*it);
    m_documents.erase(it);
    QWidget* frame = closing->GetFrame();
    closing->SetFrame(nullptr);
    // The frame goes first: its windows use the document's connection until
    // they are gone, so the document must outlive them.
    delete frame;
    closing->OnCloseDocument();
    closing.reset();
}

void KDocTemplateRegistry::CloseAllDocuments() {
    // The list is read afresh on every pass, because closing one document may remove others as
    // well. With A, B and C opened in that order, C closes first, then B, then A.
    while (!m_documents.empty()) {
        CloseDocument(m_documents.back().get());
    }
}
