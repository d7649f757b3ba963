#pragma once
// CMDIChildBaseWnd: the base of every child frame of the main window's MDI
// area (the query window, the server explorer, the data compare window). It
// keeps the window's current directory, tells the main frame when it becomes
// the active child (so the active-connections list follows), offers the
// session-state hooks, and answers the questions the active-connections list
// asks to draw the window's entry.
//
// A child reaches the main frame that holds it in its MDI area, and the
// application through the services that frame was handed; outside an MDI
// area (a unit test's bare child) it does without both.
//
// Threads: the window thread only.

#include <QMdiSubWindow>

#include "foundation/xml_parser.h"
#include "framework/new_frame.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_message_target.h"

class CDocBase;
class CMainFrame;
class CTarvonApp;
class ISelectionRange;
class KConnectionHandler;
class SDBDataSet;

// The session element of a child frame's current directory.
inline constexpr char16_t kSessionCurrentDir[] = u"CURRENT_DIR";

class CMDIChildBaseWnd : public TMessageReceiver<QMdiSubWindow>, public ICommandTarget {
public:
    explicit CMDIChildBaseWnd(QWidget* parent = nullptr);
    ~CMDIChildBaseWnd() override;

    // The document shown in this frame (not owned); null for none.
    CDocBase* GetDocument() const {
        return m_document;
    }
    void SetDocument(CDocBase* document) {
        m_document = document;
    }

    // The main frame whose MDI area holds this child; null outside one, and
    // while that frame is being destroyed.
    CMainFrame* GetMainFrame() const;
    // The application of that main frame; null without either.
    CTarvonApp* GetApp() const;

    // The current directory, or the application's query-file folder when
    // none is set.
    CString GetCurrentDir() const;
    // The current directory becomes `path`; when the path holds a separator
    // ('/' or '\') after its first character, everything from the last one on
    // is cut (the folder of a file). The application's query-file folder
    // becomes the same text.
    void SetCurrentDirFromPath(const CString& path);
    // The stored current directory as it stands (empty when none).
    const CString& GetOwnCurrentDir() const {
        return m_current_dir;
    }
    // Where the frame lies in the MDI area when neither maximised nor
    // minimised: its geometry now, or the last one it had before it was
    // maximised or minimised (a child widget keeps no normal geometry of
    // its own).
    QRect GetNormalGeometry() const;
    // The size a frame takes when it first shows in the MDI area (and when
    // the windows are cascaded): three quarters of the area, never less than
    // the frame's minimum. Outside an MDI area the default size.
    QSize sizeHint() const override;

    // ---- Hooks the child frames override -------------------------------------------

    // Asks to save modified scripts; false means the user cancelled.
    virtual bool SaveModifiedScripts(bool prompt);
    // The caption shown in the active-connections list; empty for none.
    virtual CString GetConnectionCaption();
    virtual bool CanSaveInSession();
    // Writes kSessionCurrentDir below `element` when a directory is set.
    virtual bool SaveSessionState(SXMLNodeRef element);
    // Reads kSessionCurrentDir below `element` when present.
    virtual bool LoadSessionState(SXMLNodeRef element);
    // The entry's colours in the active-connections list; -1 = default.
    virtual COLORREF GetListItemBackColor();
    virtual COLORREF GetListItemTextColor();
    // The entry's text (the connection caption); the base leaves `image`
    // untouched.
    virtual CString GetListItemText(int& image);

    // ---- Commands and messages ---------------------------------------------------------
    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool event(QEvent* event) override;
    // The frame just became the active child: tells the main frame.
    virtual void OnChildActivate();
    // Shows sub-menu `index` of the main frame's shared context menus (menu
    // 150) at the screen point with the main frame as owner. With
    // `return_command` the chosen command id is returned instead of being
    // run; 0 when nothing was chosen or no main frame holds this child.
    UINT TrackContextMenu(int index, const QPoint& screen_point, bool return_command);

private:
    CDocBase* m_document = nullptr;
    CString m_current_dir;
    QRect m_normal_geometry;
};

// The top-level frame of the "Results" and "QueryPlan" documents: 800 by 600
// pixels at first; the application's exit command inside it closes this
// frame only.
class CMainFrameFloat : public CNewFrameWnd {
public:
    static constexpr int kDefaultWidth = 800;
    static constexpr int kDefaultHeight = 600;

    explicit CMainFrameFloat(QWidget* parent = nullptr);

    bool OnCommand(UINT id) override;
    bool OnUpdateCommand(UINT id, SCommandState& state) override;

protected:
    // The frame's one view is its active view, as in the main frame's
    // windows: its commands reach it also while the focus is elsewhere.
    QWidget* ActiveViewRoot() const override {
        return centralWidget();
    }
};

// The export kind a path asks for: XML when it holds ".xml" (ignoring case)
// after its first character, else HTML when it holds ".htm", else delimited
// text; so "a.xml.bak" is XML too.
int ExportKindFromPath(const CString& path);

// Writes the result set (or the grid's selected block) to a file. With an
// empty path a Save dialog over the main frame asks for it, starting in the
// application's results folder, and the choice becomes that folder for the
// run; cancel returns false. `app` may be null (a unit test): no folder is
// kept and no window is told. A file that cannot be written adds "Unable to open export
// file: " and the path to the connection's messages as an error (when a
// connection is given) and returns false, leaving any old file whole. Other
// failures show "Unable to save Grid content". On success every window of the
// main frame is told the files changed (WM_CHECK_FILE_CHANGES).
bool ExportGridToFile(CTarvonApp* app, KConnectionHandler* handler, SDBDataSet& data_set, const CString& path,
                      ISelectionRange* selection);
