/*
 * Keeps a dialog's controls in step with its size by adding the parent's change of width and
 * height to the edges of one stored rectangle per control. Init takes the starting size and sets
 * an event filter on the parent; each resize then runs through OnSize to PlaceRecord. The changes
 * are incremental, so m_current_rect has to hold the size for which the records were last placed.
 * Rectangles stay in the parent's coordinates however deep a control is nested, and are mapped to
 * its direct container only when geometry is read or set.
 */
#include "framework/dialog_anchors.h"

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>

#include <algorithm>
#include <numeric>

namespace {

// The position is in screen coordinates, but callers use only differences of width and height, so
// moving the parent without resizing it shifts no control.
RECT ParentRect(const QWidget* parent) {
    const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    return RECT{origin.x(), origin.y(), origin.x() + parent->width(), origin.y() + parent->height()};
}

LONG RectWidth(const RECT& rect) {
    return rect.right - rect.left;
}

LONG RectHeight(const RECT& rect) {
    return rect.bottom - rect.top;
}

// Calls OnSize after every resize of the parent, in place of the parent's
// own size handler.
class KAnchorResizeWatcher : public QObject {
public:
    explicit KAnchorResizeWatcher(KDialogAnchors& anchors) : m_anchors(anchors) {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            m_anchors.OnSize();
        }
        // The base version returns false, so the parent still receives its resize event.
        return QObject::eventFilter(watched, event);
    }

private:
    KDialogAnchors& m_anchors;
};

} // namespace

KDialogAnchors::KDialogAnchors() = default;

KDialogAnchors::~KDialogAnchors() = default;

void KDialogAnchors::Init(QWidget* parent, bool add_buttons) {
    m_parent = parent;
    if (parent == nullptr) {
        return;
    }
    // Both rectangles must be set before controls are added below, because AddControlRecord takes
    // their difference as growth to catch up on.
    m_current_rect = ParentRect(parent);
    m_initial_rect = m_current_rect;
    m_min_width = parent->width();
    m_min_height = parent->height();
    parent->setMinimumSize(m_min_width, m_min_height);
    m_resize_watcher = std::make_unique<KAnchorResizeWatcher>(*this);
    parent->installEventFilter(m_resize_watcher.get());

    if (!add_buttons) {
        return;
    }
    // The search is recursive, so a button inside a group box gets a record of its own beside the
    // box's.
    for (QWidget* child : parent->findChildren<QWidget*>()) {
        if (qobject_cast<QAbstractButton*>(child) != nullptr || qobject_cast<QGroupBox*>(child) != nullptr) {
            AddControl(child, /*top_follows=*/true, /*right_follows=*/false);
        }
    }
}

void KDialogAnchors::AddControl(QWidget* window, bool top_follows, bool right_follows) {
    AddControlRecord(window, 0, top_follows ? 1 : 0, right_follows ? 1 : 0, 1);
}

void KDialogAnchors::AddControlRecord(QWidget* window, int left_factor, int top_factor, int right_factor,
                                      int bottom_factor) {
    if (m_parent == nullptr || window == nullptr || FindRecord(window) != nullptr) {
        return;
    }
    m_records.push_back(SAnchorRecord{window, left_factor, top_factor, right_factor, bottom_factor, ChildRect(window)});
    // If the parent was 400 wide at Init and is 450 now, dx is 50 and a right edge with factor 1
    // moves 50 to the right at once.
    const int dx = RectWidth(m_current_rect) - RectWidth(m_initial_rect);
    const int dy = RectHeight(m_current_rect) - RectHeight(m_initial_rect);
    if (dx != 0 || dy != 0) {
        PlaceRecord(m_records.back(), dx, dy);
    }
}

RECT KDialogAnchors::MovedRect(const RECT& rect, int left_factor, int top_factor, int right_factor, int bottom_factor,
                               int dx, int dy) {
    // With factors 0, 1, 1, 1, dx 50 and dy 30, {10, 20, 110, 40} becomes {10, 50, 160, 70}: moved
    // down and stretched to the right.
    return RECT{rect.left + left_factor * dx, rect.top + top_factor * dy, rect.right + right_factor * dx,
                rect.bottom + bottom_factor * dy};
}

void KDialogAnchors::PlaceRecord(SAnchorRecord& record, int dx, int dy) {
    const RECT moved = MovedRect(record.rect, record.left_factor, record.top_factor, record.right_factor,
                                 record.bottom_factor, dx, dy);
    if (moved == record.rect) {
        return;
    }
    // A destroyed control keeps its record; only the stored place changes.
    record.rect = moved;
    QWidget* window = record.window;
    if (window == nullptr) {
        return;
    }
    QPoint origin(moved.left, moved.top);
    if (window->parentWidget() != nullptr && window->parentWidget() != m_parent) {
        origin = window->parentWidget()->mapFrom(m_parent, origin);
    }
    // Only the widget's size is held at zero; the record keeps a negative extent, so later growth
    // brings the control back to its right size.
    window->setGeometry(origin.x(), origin.y(), std::max<LONG>(moved.right - moved.left, 0),
                        std::max<LONG>(moved.bottom - moved.top, 0));
}

void KDialogAnchors::OnSize() {
    if (m_parent == nullptr) {
        return;
    }
    const RECT new_rect = ParentRect(m_parent);
    const int dx = RectWidth(new_rect) - RectWidth(m_current_rect);
    const int dy = RectHeight(new_rect) - RectHeight(m_current_rect);
    // Records keep places in the parent's coordinates, and a control inside
    // another anchored control (a check box in a group box) is placed within
    // its container: containers go first, so that the mapping sees where the
    // container has gone.
    std::vector<size_t> order(m_records.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Say a group box at y 100 and its check box at y 120 both move by 30. Box first, the check
    // box maps to 20 inside it as before; the other way round it would map to 50 and end up at
    // 180.
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return Depth(m_records[a].window) < Depth(m_records[b].window); });
    for (const size_t record_idx : order) {
        PlaceRecord(m_records[record_idx], dx, dy);
    }
    m_current_rect = new_rect;
}

void KDialogAnchors::UpdateControl(QWidget* window) {
    if (SAnchorRecord* record = FindRecord(window)) {
        record->rect = ChildRect(window);
    }
}

void KDialogAnchors::Clear() {
    m_records.clear();
}

int KDialogAnchors::Depth(const QWidget* window) const {
    int depth = 0;
    for (const QWidget* ancestor = window; ancestor != nullptr && ancestor != m_parent;
         ancestor = ancestor->parentWidget()) {
        ++depth;
    }
    return depth;
}

// The pointer leads into the vector, so it is good only until a record is added or the records are
// cleared.
SAnchorRecord* KDialogAnchors::FindRecord(const QWidget* window) {
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [window](const SAnchorRecord& record) { return record.window == window; });
    return found == m_records.end() ? nullptr : &*found;
}

RECT KDialogAnchors::ChildRect(const QWidget* window) const {
    QPoint origin = window->pos();
    if (window->parentWidget() != nullptr && window->parentWidget() != m_parent && m_parent != nullptr) {
        origin = window->parentWidget()->mapTo(m_parent, origin);
    }
    return RECT{origin.x(), origin.y(), origin.x() + window->width(), origin.y() + window->height()};
}
