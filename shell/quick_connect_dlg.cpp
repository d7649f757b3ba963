#include "shell/quick_connect_dlg.h"
#include "platform/gui/command_registry.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/settings.h"
#include "framework/new_menu.h"
#include "grid/grid_wnd.h"
#include "platform/core/window_messages.h"
#include "resources/resource_ids.h"
#include "shell/registered_servers.h"

namespace {

constexpr COLORREF kCurrentRowOutline = 0xFF0000;
constexpr int kShownColumns = 3;
// Room beside a column's widest text for the column's line and the current
// row's outline, which would otherwise cover the text's last pixels.
constexpr int kColumnRoom = 6;

} // namespace

void ReadQuickConnectRows(SDBDataSet& rows) {
    rows.Clear();
    rows.AddColumn(DSV_TEXT, u"Server");
    rows.AddColumn(DSV_TEXT, u"Schema");
    rows.AddColumn(DSV_TEXT, u"User");
    rows.AddColumn(DSV_TEXT, u"");
    rows.AddColumn(DSV_INT, u"");
    rows.AddColumn(DSV_INT, u"");
    rows.AddColumn(DSV_TEXT, u"");
    for (DBMS_TYPE type = 1; type <= DBMS_VERTICA; ++type) {
        for (const CString& server : ListRegisteredServers(type)) {
            const CString value = ReadRegistration(type, server);
            if (value.IsEmpty()) {
                continue;
            }
            const int row = rows.AddRow();
            rows.SetText(row, kQuickColumnServer, server.GetString());
            rows.SetText(row, kQuickColumnDatabase, RegistrationField(value, 0).GetString());
            rows.SetText(row, kQuickColumnUser, RegistrationField(value, 1).GetString());
            rows.SetText(row, kQuickColumnPassword, RegistrationField(value, 2).GetString());
            rows.SetInt(row, kQuickColumnDbmsType, type);
            rows.SetInt(row, kQuickColumnProduction, RegistrationField(value, 3).Left(1) == u"1" ? 1 : 0);
            // The options end at the next comma as every reader of the
            // registration takes them.
            rows.SetText(row, kQuickColumnOptions, RegistrationField(value, 4).GetString());
        }
    }
    if (rows.GetRowCount() > 1) {
        rows.SortByColumn(kQuickColumnServer, /*add_key=*/false);
    }
}

DlgQuickConnect::DlgQuickConnect(QWidget* frame, HWND target)
    : QWidget(frame, Qt::Popup), m_target(target), m_grid_events(this, &DlgQuickConnect::OnGridEvent) {
    setObjectName(QStringLiteral("344"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // The popup is as tall as its rows, however few: not the grid's own
    // smallest size.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_grid = new CGridWnd(this);
    layout->addWidget(m_grid);
    // Escape and Enter decide even when the grid has no cell to take them.
    m_grid->installEventFilter(this);
}

bool DlgQuickConnect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            OnCancel();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnOK();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

DlgQuickConnect::~DlgQuickConnect() {
    m_grid->GetListeners().Unsubscribe(&m_grid_events);
    m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
}

void DlgQuickConnect::ShowAt(const QPoint& screen_point) {
    m_position = screen_point;
    if (!m_created) {
        OnInitDialog();
        m_created = true;
    }
    move(m_position);
    show();
    if (m_rows.GetRowCount() > 0) {
        m_grid->SetCurrentCell(0, 0, /*ensure_visible=*/true);
    }
    m_grid->setFocus(Qt::PopupFocusReason);
}

void DlgQuickConnect::OnInitDialog() {
    ReadQuickConnectRows(m_rows);
    m_grid->SetStyleFlags(kGridRowSelect | kGridNoColumnDrag | kGridOutlineCurrentRow | kGridNoSelectionOutline |
                              kGridDarkHeaderLines | kGridHotTracking,
                          /*on=*/true);
    m_grid->SetStyleFlags(kGridRowHeader | kGridBlendSelection, /*on=*/false);
    // The selection keeps the theme's colour, which the theme's text reads on.
    m_grid->SetCurrentRowColors(kDefaultColor, kDefaultColor, kCurrentRowOutline);
    m_grid->SetDataSource(&m_rows, /*auto_fit=*/true);
    m_grid->ClearColumns();
    for (int column = 0; column < kShownColumns; ++column) {
        m_grid->AppendColumn(column, 0);
        m_grid->SetColumnWidth(column, m_grid->MeasureColumnWidth(column, /*collapse_empty=*/false) + kColumnRoom);
    }
    m_grid->GetListeners().Subscribe(&m_grid_events);
    FitToContent();
}

void DlgQuickConnect::FitToContent() {
    const QScreen* screen = QGuiApplication::screenAt(m_position);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    const int most = screen != nullptr ? screen->availableGeometry().height() / 2 : 400;
    const int rows_height = m_rows.GetRowCount() * m_grid->GetDefaultRowHeight();
    const int wanted = rows_height + m_grid->GetTitleRowHeight() + 2 + 2 * m_grid->frameWidth();
    const int height = std::min(most, wanted);
    const int scroll_bar = wanted > most ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    // The popup is as wide as its columns and, unless it is cut at half the
    // screen, as tall as its rows: a scroll bar shown while the grid was
    // still small would take room from the columns, and the bar across them
    // would then keep the one down the side.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(scroll_bar > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width = m_grid->GetTotalColumnsWidth() + 2 + 2 * m_grid->frameWidth() + scroll_bar;
    const QMargins margins = layout()->contentsMargins();
    resize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

void DlgQuickConnect::PostOutcome(WPARAM code, LPARAM row) {
    if (m_posted) {
        return;
    }
    m_posted = true;
    m_grid->GetListeners().Unsubscribe(&m_grid_events);
    PostMessage(m_target, WM_FRAME_COMMAND, code, row);
    hide();
}

void DlgQuickConnect::OnOK() {
    if (m_grid->GetCurrent().row < 0 || m_grid->GetCurrent().row >= m_rows.GetRowCount()) {
        OnCancel();
        return;
    }
    PostOutcome(kQuickConnectConnect, m_grid->GetCurrent().row);
}

void DlgQuickConnect::OnCancel() {
    PostOutcome(kQuickConnectCancel, 0);
}

void DlgQuickConnect::OnEditRegistration() {
    PostOutcome(kQuickConnectEdit, m_grid->GetCurrent().row);
}

void DlgQuickConnect::OnUnregisterServer() {
    const int row = m_grid->GetCurrent().row;
    if (row < 0 || row >= m_rows.GetRowCount()) {
        return;
    }
    DeleteRegistration(m_rows.GetInt(row, kQuickColumnDbmsType), CString(m_rows.GetText(row, kQuickColumnServer)));
    // The list is the store's again, without the row.
    ReadQuickConnectRows(m_rows);
    m_grid->SyncWithData();
    if (m_rows.GetRowCount() > 0) {
        m_grid->SetCurrentCell(std::min(row, m_rows.GetRowCount() - 1), 0, /*ensure_visible=*/true);
    }
    m_grid->viewport()->update();
}

bool DlgQuickConnect::OnGridEvent(const KGuiEvent& event) {
    switch (event.code) {
    case kGridEventContextMenu: {
        CNewMenu menu;
        if (menu.LoadMenu(IDR_MENU_CONTEXT, KCommandRegistry::ForWidget(this))) {
            const UINT command = menu.TrackSubMenu(kQuickConnectContextPopup, QCursor::pos(), this,
                                                   /*return_command=*/true);
            if (command == ID_EDIT_SERVER_REGISTRATION) {
                OnEditRegistration();
            } else if (command == ID_UNREGISTER_SERVER) {
                OnUnregisterServer();
            }
        }
        break;
    }
    case kGridEventCellDoubleClick:
        OnOK();
        break;
    case kGridEventFocusLost:
        // The context menu takes the focus while it is open; only a focus
        // that leaves the popup cancels.
        if (QApplication::activePopupWidget() == this || QApplication::activePopupWidget() == nullptr) {
            OnCancel();
        }
        break;
    default:
        return true;
    }
    event.handled = true;
    return true;
}

void DlgQuickConnect::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOK();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DlgQuickConnect::hideEvent(QHideEvent* event) {
    // A click outside closes a popup without asking it: that is a cancel.
    OnCancel();
    QWidget::hideEvent(event);
}
