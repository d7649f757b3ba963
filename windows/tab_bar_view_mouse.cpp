// The tab bar's mouse: selecting, the navigation buttons and the drop-down
// list, dragging a tab to another place, the context-menu notification, and
// renaming a tab in place with CNameEdit.
//
// A drag has three states: no press (press point -1, -1), a press on a tab
// that has not yet left the drag rectangle around it, and a running drag
// (drag index >= 0) with its image following the mouse and the drop marker
// at the tab edge where the tab would land. Release ends a running drag with
// a move; a right press or the window losing activation ends it without one.

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cstdlib>

#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/drag_feedback.h"
#include "foundation/gui/font_cache.h"
#include "foundation/theme_colors.h"
#include "framework/new_menu.h"
#include "platform/gui/command_registry.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"
#include "windows/tab_bar_view.h"
#include "windows/tab_bar_view_internal.h"

using namespace tab_bar;

namespace {

// QLineEdit keeps this much room beside its text (its inner margins and the
// caret), so an edit sized to its text needs it too to show the whole text.
constexpr int kLineEditInnerRoom = 5;

// The image of a dragged tab: its caption in bold on the theme background.
class KTabDragImage : public KDragImagePopup {
public:
    KTabDragImage(const QString& caption, const QFont& font) : KDragImagePopup(font), m_caption(caption) {
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColorFromColorRef(ThemeColorByIndex(CLR_T_BACKGROUND)));
        painter.setPen(QColorFromColorRef(ThemeColorByIndex(CLR_T_TEXT)));
        painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(m_caption, Qt::ElideRight, width() - 4));
    }

private:
    QString m_caption;
};

POINT ToPoint(const QPoint& point) {
    return POINT{point.x(), point.y()};
}

} // namespace

// ---- Mouse ------------------------------------------------------------------------------

void CTabBarView::mousePressEvent(QMouseEvent* event) {
    const POINT point = ToPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        OnLeftButtonDown(point, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    CancelMode();
    const int hit = HitTest(point);
    if (hit < 0) {
        return;
    }
    if (hit != m_active) {
        SelectTab(hit, /*set_focus=*/true);
    }
    KGuiEvent notice = MakeEvent(kTabBarEventContextMenu, -1);
    notice.sub_item = m_active;
    notice.item = 0;
    Fire(notice);
}

void CTabBarView::OnLeftButtonDown(POINT point, QPoint global) {
    EndRename();
    const int hit = HitTest(point);
    if (hit >= 0) {
        m_press_point = point;
        m_press_index = hit;
        if (hit == m_active) {
            QWidget* window = GetActiveTabWindow();
            const QWidget* focus = QApplication::focusWidget();
            if (window != nullptr && !(focus != nullptr && (focus == window || window->isAncestorOf(focus)))) {
                window->setFocus(Qt::MouseFocusReason);
            }
        } else {
            SelectTab(hit, /*set_focus=*/true);
        }
    }
    const RECT strip = GetStripRect();
    if ((m_flags & TABBAR_NAVIGATION) == 0 || point.y < strip.top || point.y > strip.bottom || point.x < 0) {
        return;
    }
    if (point.x <= kDropDownButtonEnd) {
        OnDropDown(global);
    } else if (point.x <= kScrollLeftButtonEnd) {
        m_first_visible = std::max(0, m_first_visible - 1);
        update();
    } else if (point.x <= kScrollRightButtonEnd) {
        m_first_visible = std::max(0, std::min(m_first_visible + 1, GetTabCount() - 1));
        update();
    }
}

void CTabBarView::mouseMoveEvent(QMouseEvent* event) {
    const POINT point = ToPoint(event->position().toPoint());
    if ((event->buttons() & Qt::LeftButton) == 0) {
        return;
    }
    if (m_drag_index >= 0) {
        MoveDrag(point, event->globalPosition().toPoint());
        return;
    }
    if (m_press_point.x < 0 || (m_flags & TABBAR_DRAG) == 0 || GetTabCount() < 2) {
        return;
    }
    const int half = std::max(1, QApplication::startDragDistance() / 2);
    if (std::abs(point.x - m_press_point.x) > half || std::abs(point.y - m_press_point.y) > half) {
        StartDrag();
        if (m_drag_index >= 0) {
            MoveDrag(point, event->globalPosition().toPoint());
        }
    }
}

void CTabBarView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_drag_index >= 0) {
        EndDrag(ToPoint(event->position().toPoint()), /*drop=*/true);
    }
    m_press_point = POINT{-1, -1};
    m_press_index = -1;
}

void CTabBarView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (m_flags & TABBAR_NAVIGATION) == 0) {
        return;
    }
    const int hit = HitTest(ToPoint(event->position().toPoint()));
    if (hit < 0 || hit >= GetTabCount()) {
        return;
    }
    SelectTab(hit, /*set_focus=*/true);
    BeginRename();
}

void CTabBarView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        CancelMode();
    }
    QWidget::changeEvent(event);
}

void CTabBarView::hideEvent(QHideEvent* event) {
    CancelMode();
    QWidget::hideEvent(event);
}

// ---- Drop-down list -------------------------------------------------------------------

void CTabBarView::OnDropDown(QPoint global) {
    KGuiEvent notice = MakeEvent(kTabBarEvent, kTabBarDropDown);
    notice.sub_item = global.x();
    notice.item = global.y();
    Fire(notice);
    if (notice.handled) {
        return;
    }
    CNewMenu list;
    list.CreatePopupMenu(KCommandRegistry::ForWidget(this));
    for (int index = 0; index < GetTabCount(); ++index) {
        // The caption as it stands: not a language key, and "&" is no mnemonic.
        QString caption = DisplayText(m_tabs[static_cast<size_t>(index)]);
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        list.AppendODMenu(CString(u":") + FromQString(caption), 0, kTabBarListFirstCommand + static_cast<UINT>(index));
    }
    CNewMenu holder;
    holder.CreatePopupMenu(KCommandRegistry::ForWidget(this));
    holder.AppendODMenu(CString(u":"), MF_POPUP, 0, nullptr, -1, &list);
    const QPointer<CTabBarView> alive(this);
    const UINT command = holder.TrackSubMenu(0, global, this, /*return_command=*/true);
    if (alive == nullptr || command < kTabBarListFirstCommand) {
        return;
    }
    const int index = static_cast<int>(command - kTabBarListFirstCommand);
    if (index >= GetTabCount()) {
        return;
    }
    KGuiEvent choice = MakeEvent(kTabBarEvent, kTabBarListChoice);
    choice.item = index;
    Fire(choice);
    if (!choice.handled) {
        SelectTab(index, /*set_focus=*/true);
    }
}

// ---- Dragging ---------------------------------------------------------------------------

void CTabBarView::StartDrag() {
    // The pressed tab, not the one under the mouse by now: a quick flick
    // would otherwise drag the neighbour, and selecting the pressed tab may
    // have scrolled the strip under the press point.
    const int hit = m_press_index;
    RECT span{};
    if (hit < 0 || hit >= GetTabCount() || !GetTabRect(hit, &span)) {
        return;
    }
    const QPoint top_left = mapToGlobal(QPoint(span.left, span.top));
    auto image =
        std::make_unique<KTabDragImage>(ToQString(m_tabs[static_cast<size_t>(hit)].caption), m_bold_font->font);
    image->setGeometry(QRect(top_left, QSize(std::max(1, m_tabs[static_cast<size_t>(hit)].width), m_strip_height)));
    m_drag_image = std::move(image);
    m_drop_marker = std::make_unique<KDropMarker>(m_strip_height);
    m_drag_index = hit;
}

// The edge x a drop at the point would mark (within the tolerance of a real
// tab's right edge, else of its left edge), or -1; `hit` gets the tab under
// the point.
int CTabBarView::DropEdgeAt(POINT point, int* hit) const {
    *hit = -1;
    if (!rect().contains(point.x, point.y)) {
        return -1;
    }
    const int index = HitTest(point);
    if (index < 0 || index >= GetTabCount()) {
        return -1;
    }
    *hit = index;
    RECT span{};
    GetTabRect(index, &span);
    if (span.right - point.x <= kDropEdgeTolerance) {
        return span.right;
    }
    if (point.x - span.left <= kDropEdgeTolerance) {
        return span.left;
    }
    return -1;
}

void CTabBarView::MoveDrag(POINT point, QPoint global) {
    if (m_drag_image) {
        m_drag_image->move(global - QPoint(m_drag_image->width() / 2, m_drag_image->height() / 2));
        m_drag_image->show();
    }
    auto* marker = static_cast<KDropMarker*>(m_drop_marker.get());
    if (marker == nullptr) {
        return;
    }
    int hit = -1;
    const int edge = DropEdgeAt(point, &hit);
    if (edge < 0) {
        marker->hide();
        return;
    }
    const RECT strip = GetStripRect();
    marker->MoveTo(mapToGlobal(QPoint(edge, strip.bottom - m_strip_height / 2)));
}

void CTabBarView::EndDrag(POINT point, bool drop) {
    const int dragged = m_drag_index;
    m_drag_index = -1;
    m_drag_image.reset();
    m_drop_marker.reset();
    if (!drop || dragged < 0 || dragged >= GetTabCount()) {
        return;
    }
    const int hit = HitTest(point);
    if (hit < 0 || !rect().contains(point.x, point.y)) {
        return;
    }
    int target = hit;
    RECT span{};
    if (GetTabRect(hit, &span) && span.right - point.x <= kDropEdgeTolerance) {
        target = std::min(hit + 1, GetTabCount());
    }
    if (target == dragged) {
        return;
    }
    // The active tab stays the one it was; when the dragged tab was not the
    // active one it is not made active, since its window is not shown.
    const bool dragged_was_active = dragged == m_active;
    STabBarItem moved = m_tabs[static_cast<size_t>(dragged)];
    m_tabs.insert(m_tabs.begin() + target, moved);
    const int old_copy = target < dragged ? dragged + 1 : dragged;
    m_tabs.erase(m_tabs.begin() + old_copy);
    const int new_index = target > dragged ? target - 1 : target;
    if (dragged_was_active) {
        m_active = new_index;
    } else if (m_active >= 0) {
        if (dragged < m_active && new_index >= m_active) {
            --m_active;
        } else if (dragged > m_active && new_index <= m_active) {
            ++m_active;
        }
    }
    update();
}

void CTabBarView::CancelMode() {
    if (m_drag_index >= 0) {
        EndDrag(POINT{-1, -1}, /*drop=*/false);
    }
    m_press_point = POINT{-1, -1};
    m_press_index = -1;
}

// ---- Renaming ---------------------------------------------------------------------------

bool CTabBarView::BeginRename() {
    RECT span{};
    if ((m_flags & TABBAR_RENAME) == 0 || !GetTabRect(m_active, &span)) {
        return false;
    }
    KGuiEvent notice = MakeEvent(kTabBarEvent, kTabBarBeginRename);
    notice.item = m_active;
    Fire(notice);
    if (notice.handled || m_name_edit != nullptr) {
        return false;
    }
    const STabBarItem& tab = m_tabs[static_cast<size_t>(m_active)];
    auto* edit = new CNameEdit(*this);
    // The text first: its change signal sizes the edit to the text.
    edit->setText(ToQString(tab.caption));
    edit->setGeometry(span.left + kTextInset, span.top + 2, span.right - span.left - kTextInset,
                      span.bottom - span.top - 4);
    edit->m_changed = false;
    edit->m_index = m_active;
    edit->m_saved_caption = tab.caption;
    m_name_edit = edit;
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    return true;
}

void CTabBarView::EndRename() {
    CNameEdit* edit = m_name_edit;
    if (edit == nullptr) {
        return;
    }
    // Unhooked first: hiding or deleting the edit moves the focus, which
    // would end the rename a second time.
    m_name_edit = nullptr;
    edit->m_bar = nullptr;
    if (edit->m_changed && IsValidIndex(edit->m_index)) {
        const CString caption = m_tabs[static_cast<size_t>(edit->m_index)].caption;
        KGuiEvent notice = MakeEvent(kTabBarEvent, kTabBarRenamed);
        notice.item = edit->m_index;
        notice.text = caption.GetString();
        edit->hide();
        edit->deleteLater();
        Fire(notice);
        return;
    }
    edit->hide();
    edit->deleteLater();
}

CNameEdit::CNameEdit(CTabBarView& bar) : QLineEdit(&bar), m_bar(&bar) {
    setFrame(false);
    setTextMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    setFont(bar.m_bold_font->font);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { OnTextChanged(text); });
}

void CNameEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool escape = key == Qt::Key_Escape;
    const bool backspace = key == Qt::Key_Backspace;
    if (enter || escape || backspace || !event->text().isEmpty()) {
        m_changed = true;
    }
    if (enter) {
        if (m_bar != nullptr) {
            m_bar->EndRename();
        }
        return;
    }
    if (escape) {
        m_changed = false;
        if (m_bar != nullptr) {
            m_bar->SetTabText(m_index, m_saved_caption);
            m_bar->EndRename();
        }
        return;
    }
    if (!backspace && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        // Room for the character before it arrives, so the text never scrolls.
        resize(width() + fontMetrics().horizontalAdvance(event->text()) + 2, height());
    }
    QLineEdit::keyPressEvent(event);
}

void CNameEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the edit's own context menu) takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason && m_bar != nullptr) {
        m_bar->EndRename();
    }
}

void CNameEdit::OnTextChanged(const QString& text) {
    resize(fontMetrics().horizontalAdvance(text) + 2 + kLineEditInnerRoom, height());
    if (m_bar != nullptr) {
        m_bar->SetTabText(m_index, FromQString(text));
    }
}
