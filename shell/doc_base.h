#pragma once
// CDocBase: the document of every document template. It knows its template
// key and the frame that shows it, and offers the session-state hooks of the
// session files; the base saves nothing. CTarvonDoc (tarvon_doc.h), the query
// window's document, adds the connection.
//
// The application owns every document (see doc_templates.h); a frame points
// at its document and never owns it.
//
// Threads: the window thread only.

#include <QPointer>
#include <QWidget>

#include "foundation/xml_parser.h"
#include "platform/core/c_string.h"
#include "platform/gui/command_registry.h"

class CMDIChildBaseWnd;

class CDocBase : public ICommandTarget {
public:
    CDocBase();
    ~CDocBase() override;
    CDocBase(const CDocBase&) = delete;
    CDocBase& operator=(const CDocBase&) = delete;

    // The key of the template that made the document ("Editor", "Server",
    // ...); empty for a document made outside the registry.
    const CString& GetTemplateKey() const {
        return m_template_key;
    }
    void SetTemplateKey(const CString& key) {
        m_template_key = key;
    }

    // The frame that shows the document; null before it is created and after
    // it has gone.
    QWidget* GetFrame() const {
        return m_frame.data();
    }
    void SetFrame(QWidget* frame) {
        m_frame = frame;
    }
    // The frame as a child frame of the MDI area; null when the document is
    // shown in a top-level frame or not at all.
    CMDIChildBaseWnd* GetChildFrame() const;

    // Session hooks: the base is not saved in a session, writes nothing and
    // reads nothing, and answers true.
    virtual bool CanSaveInSession();
    virtual bool SaveSessionState(SXMLNodeRef element);
    virtual bool LoadSessionState(SXMLNodeRef element, bool open_connections);

    // Called once before the document goes (frame closing, application
    // shut-down); documents stop what runs for them here.
    virtual void OnCloseDocument();

    // Commands routed to the document: none by default.
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;

private:
    CString m_template_key;
    QPointer<QWidget> m_frame;
};
