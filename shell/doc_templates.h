#pragma once
// The document templates: five named recipes that make a document, the
// frame that shows it and the frame's view, and carry the template's shared
// menu ("Editor", "Server", "Results", "DataC", "QueryPlan").
//
// A template is a key, a resource id (its menu), a resource string and three
// factories. The registry owns every template and every open document; a
// frame is owned by Qt (the MDI area, or itself for a top-level frame) and
// its closing closes its document. The window classes that live above this
// folder (the query window, the server explorer, the compare window, the
// result and plan views) plug their factories in with SetFrameFactory and
// SetViewFactory; until then a template makes a bare child frame.
//
// Threads: the window thread only.

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "framework/new_frame.h"
#include "platform/core/c_string.h"
#include "shell/doc_base.h"

class CMDIChildBaseWnd;
class QMdiArea;
class QWidget;

// The template keys.
inline constexpr char16_t kTemplateEditor[] = u"Editor";
inline constexpr char16_t kTemplateServer[] = u"Server";
inline constexpr char16_t kTemplateResults[] = u"Results";
inline constexpr char16_t kTemplateDataCompare[] = u"DataC";
inline constexpr char16_t kTemplateQueryPlan[] = u"QueryPlan";

class CDocTemplate {
public:
    using FDocumentFactory = std::function<std::unique_ptr<CDocBase>()>;
    // Makes the frame for a document; the frame is parented by the caller.
    // Null when it cannot.
    using FFrameFactory = std::function<QWidget*(CDocBase& document)>;
    // Makes the view inside a frame made by the frame factory.
    using FViewFactory = std::function<QWidget*(CDocBase& document, QWidget& frame)>;

    // Whether frames are MDI children (CMDIChildBaseWnd) or top-level frames.
    enum class EFrameKind { MdiChild, TopLevel };

    // The shared menu's items are actions of `commands` (null: own actions).
    CDocTemplate(UINT resource_id, const CString& key, const CString& resource_string, EFrameKind frame_kind,
                 FDocumentFactory make_document, KCommandRegistry* commands);
    ~CDocTemplate();
    CDocTemplate(const CDocTemplate&) = delete;
    CDocTemplate& operator=(const CDocTemplate&) = delete;

    const CString& GetKey() const {
        return m_menu_template.GetKey();
    }
    UINT GetResourceId() const {
        return m_menu_template.GetResourceId();
    }
    const CString& GetResourceString() const {
        return m_resource_string;
    }
    EFrameKind GetFrameKind() const {
        return m_frame_kind;
    }
    // The template's shared menu; null when its description is missing.
    CNewMenu* GetSharedMenu() {
        return m_menu_template.GetSharedMenu();
    }

    void SetDocumentFactory(FDocumentFactory factory) {
        m_make_document = std::move(factory);
    }
    void SetFrameFactory(FFrameFactory factory) {
        m_make_frame = std::move(factory);
    }
    void SetViewFactory(FViewFactory factory) {
        m_make_view = std::move(factory);
    }

    // A new document of this template, not yet shown; null when the factory
    // cannot make one.
    std::unique_ptr<CDocBase> CreateNewDocument() const;
    // The frame (with its view) for the document, not yet shown. An MDI
    // child frame is added to `mdi_area` when given. Null when no frame
    // could be made.
    QWidget* CreateNewFrame(CDocBase& document, QMdiArea* mdi_area) const;

private:
    CNewMultiDocTemplate m_menu_template;
    CString m_resource_string;
    EFrameKind m_frame_kind;
    FDocumentFactory m_make_document;
    FFrameFactory m_make_frame;
    FViewFactory m_make_view;
};

class KDocTemplateRegistry {
public:
    KDocTemplateRegistry();
    ~KDocTemplateRegistry();
    KDocTemplateRegistry(const KDocTemplateRegistry&) = delete;
    KDocTemplateRegistry& operator=(const KDocTemplateRegistry&) = delete;

    // Creates the five templates in their order, each with its menu icons
    // loaded and its menu's items the actions of `commands` (the registry of
    // the frame that shows the menus; null: own actions). Nothing when they
    // exist already.
    void CreateStandardTemplates(KCommandRegistry* commands);
    CDocTemplate& AddTemplate(std::unique_ptr<CDocTemplate> doc_template);
    // The template whose key equals `key` exactly (case-sensitive); null when
    // none does.
    CDocTemplate* FindDocTemplate(const char16_t* key) const;
    // The shared menu of the template that made the document; null when
    // it has none.
    CNewMenu* FindSharedMenu(const CDocBase& document) const;

    const std::vector<std::unique_ptr<CDocTemplate>>& GetTemplates() const {
        return m_templates;
    }

    // Takes a document into the registry's keeping. When `frame` is given its
    // destruction closes and frees the document.
    CDocBase& AddDocument(std::unique_ptr<CDocBase> document, QWidget* frame);
    // The open documents, oldest first.
    std::vector<CDocBase*> GetDocuments() const;
    // Closes (OnCloseDocument) and frees the document; its frame, when still
    // there, is deleted too. Nothing for a document the registry does not
    // hold.
    void CloseDocument(CDocBase* document);
    // Closes every document, newest first.
    void CloseAllDocuments();

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<std::unique_ptr<CDocBase>> m_documents;
};
