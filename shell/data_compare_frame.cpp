#include "shell/data_compare_frame.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdint>

#include "foundation/file_reader.h"
#include "framework/new_menu.h"
#include "framework/new_toolbar.h"
#include "grid/grid_wnd.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/login_dialog.h"
#include "shell/main_frame.h"
#include "shell/tarvon_app.h"

namespace {

// The longest path a dropped file may have.
constexpr int kDroppedPathLength = 260;
constexpr std::int64_t kDroppedFileByteLimit = std::int64_t{64} * 1024 * 1024;

SCompareHost MakeHost(const CTarvonApp* app) {
    SCompareHost host;
    host.connect = [app](KConnectionHandler& connection, QWidget* parent) {
        // An instance started on a server logs in to its own kind of server
        // first, whatever kind the profile used last.
        const DBMS_TYPE start_type = app != nullptr ? app->GetStartDbmsType() : DBMS_NONE;
        return ConnectWithLoginDialog(&connection, start_type, u"", LOGIN_START_TYPE, parent);
    };
    host.script_flags = [app] { return app != nullptr ? app->GetScriptFlags() : DWORD(0); };
    host.script_file_filter = [app] { return app != nullptr ? app->GetScriptFileFilter() : CString(); };
    return host;
}

// The whole text of a file with encoding detection, lines joined by LF;
// false when it cannot be read.
bool ReadDroppedFile(const CString& path, CString& text) {
    SFileReader reader;
    if (!reader.Open(path.GetString(), true)) {
        return false;
    }
    // Read on the window thread: a file of /proc, which never ends, or a
    // huge one stops here.
    reader.SetByteLimit(kDroppedFileByteLimit);
    CString line;
    try {
        bool first = true;
        while (reader.ReadLine(line)) {
            if (!first) {
                text += u'\n';
            }
            first = false;
            text += line;
        }
    } catch (const SFileException&) {
        return false;
    }
    return true;
}

// Drops on the Quick Diff button: texts and files, each to Quick Diff.
class KQuickDiffDropFilter : public QObject {
public:
    KQuickDiffDropFilter(CTarvonApp* app, QObject* parent) : QObject(parent), m_app(app) {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData()->hasText() || drag->mimeData()->hasUrls()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            CString text;
            const QMimeData* data = drop->mimeData();
            bool taken = false;
            if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile()) {
                const CString path = FromQString(data->urls().first().toLocalFile().left(kDroppedPathLength));
                taken = ReadDroppedFile(path, text);
            }
            if (!taken && data->hasText()) {
                text = FromQString(data->text());
                taken = true;
            }
            if (taken) {
                drop->acceptProposedAction();
                // After the drop has ended: the second one opens a window.
                QMetaObject::invokeMethod(
                    watched,
                    [app = m_app, text] {
                        if (app != nullptr) {
                            app->AddToQuickDiff(text, nullptr, CString());
                        }
                    },
                    Qt::QueuedConnection);
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    CTarvonApp* m_app;
};

// The sub-window's widget, which the main frame's routing chain takes as the
// active child: it hands the window's commands to the frame, so they answer
// while the keyboard focus is outside the window (the main window not the
// active one, the focus in the main toolbar's boxes) and not only once a
// click has put it inside.
class KCompareFrameBody : public QWidget, public ICommandTarget {
public:
    KCompareFrameBody(ICommandTarget& frame, QWidget* parent) : QWidget(parent), m_frame(frame) {
    }

    bool OnCommand(UINT id) override {
        return m_frame.OnCommand(id);
    }
    bool OnUpdateCommand(UINT id, SCommandState& state) override {
        return m_frame.OnUpdateCommand(id, state);
    }

private:
    ICommandTarget& m_frame;
};

} // namespace

CDataCompareFrame::CDataCompareFrame(const SProgramServices& services, QWidget* parent) : CMDIChildBaseWnd(parent) {
    auto* body = new KCompareFrameBody(*this, this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new CNewToolBar(body);
    m_toolbar->SetCommandRegistry(services.commands);
    m_toolbar->LoadToolBar(IDR_TOOLBAR_DATAC);
    m_toolbar->SetSizes(QSize(24, 24), QSize(16, 16));
    layout->addWidget(m_toolbar);
    m_view = new CCompareDataView(MakeHost(services.app), body);
    layout->addWidget(m_view, 1);
    setWidget(body);
    m_toolbar->SetDropDownHandler([this](UINT id, KNewToolButton& button) {
        if (id == ID_DIFF_OPTIONS) {
            m_view->ShowOptionsMenu(button.mapToGlobal(button.rect().bottomLeft()));
        }
    });
    // Escape: as a posted close, so the key's handling ends first.
    m_view->SetCloseHandler([this] {
        QMetaObject::invokeMethod(
            this, [this] { close(); }, Qt::QueuedConnection);
    });
}

CDataCompareFrame::~CDataCompareFrame() = default;

bool CDataCompareFrame::OnCommand(UINT id) {
    return m_view->OnCommand(id) || CMDIChildBaseWnd::OnCommand(id);
}

bool CDataCompareFrame::OnUpdateCommand(UINT id, SCommandState& state) {
    return m_view->OnUpdateCommand(id, state) || CMDIChildBaseWnd::OnUpdateCommand(id, state);
}

ISearchable* CDataCompareFrame::GetNextSearchable(ISearchable* after) {
    if (after == nullptr) {
        return &m_view->GetGrid(0);
    }
    return after == static_cast<ISearchable*>(&m_view->GetGrid(0)) ? &m_view->GetGrid(1) : nullptr;
}

ISearchable* CDataCompareFrame::GetSearchableOf(QWidget* window) {
    for (int side = 0; side < 2; ++side) {
        CGridWnd& grid = m_view->GetGrid(side);
        if (window != nullptr && (window == &grid || grid.isAncestorOf(window))) {
            return &grid;
        }
    }
    return nullptr;
}

void CDataCompareFrame::ActivateSearchHit(ISearchable* part, int line, int position) {
    for (int side = 0; side < 2; ++side) {
        CGridWnd& grid = m_view->GetGrid(side);
        if (part != static_cast<ISearchable*>(&grid)) {
            continue;
        }
        if (line >= 0 && line < grid.GetRowCount()) {
            grid.SetCurrentCell(line, position, /*ensure_visible=*/true);
            grid.SetFocus();
        }
        return;
    }
}

CString CDataCompareFrame::GetSearchCaption() {
    return FromQString(windowTitle());
}

bool InstallDataCompareFactory(KDocTemplateRegistry& registry, const SProgramServices& services) {
    CDocTemplate* compare = registry.FindDocTemplate(kTemplateDataCompare);
    if (compare == nullptr) {
        return false;
    }
    compare->SetFrameFactory([services](CDocBase& /*document*/) -> QWidget* {
        auto* frame = new CDataCompareFrame(services);
        CCompareDataView& view = frame->GetView();
        CTarvonApp* app = services.app;
        SQuickDiffSide left;
        SQuickDiffSide right;
        if (app != nullptr && app->TakeQuickDiffSlots(left, right)) {
            view.InitQuickDiff(left, right);
        } else {
            view.InitVisualDiff();
        }
        frame->setWindowTitle(view.windowTitle());
        return frame;
    });
    return true;
}

void InstallQuickDiffDropArea(CMainFrame& frame) {
    CNewToolBar* toolbar = frame.GetToolBar();
    KNewToolButton* button = toolbar != nullptr ? toolbar->FindButton(ID_QUICK_DIFF) : nullptr;
    if (button == nullptr) {
        return;
    }
    button->setAcceptDrops(true);
    button->installEventFilter(new KQuickDiffDropFilter(frame.GetServices().app, button));
}

bool CTarvonApp::TakeQuickDiffSlots(SQuickDiffSide& left, SQuickDiffSide& right) {
    if (m_quick_diff_right.IsEmpty()) {
        return false;
    }
    SQuickDiffSlot* filled[] = {&m_quick_diff_left, &m_quick_diff_right};
    SQuickDiffSide* sides[] = {&left, &right};
    for (int side = 0; side < 2; ++side) {
        sides[side]->text = filled[side]->text;
        sides[side]->title = filled[side]->title;
        sides[side]->data = std::move(filled[side]->data);
        *filled[side] = SQuickDiffSlot{};
    }
    return true;
}
