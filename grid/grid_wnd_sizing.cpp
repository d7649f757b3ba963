// Column borders, and dragging a column title to another place (or out of
// the grid to hide the column). Resizing itself runs in the mouse handlers of
// grid_wnd_select.cpp; this file finds borders and shows a column drag: an
// image of the dragged title that follows the mouse (KGridDragWnd) and a red
// marker at the border where the column would land (KDropMarker).

#include <QApplication>
#include <QPainter>

#include <algorithm>

#include "foundation/gui/cell_drawing.h"
#include "foundation/gui/drag_feedback.h"
#include "grid/grid_wnd.h"
#include "grid/grid_wnd_internal.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

// The image of a dragged column title: the title on a raised button face.
class KGridDragWnd : public KDragImagePopup {
public:
    KGridDragWnd(const QString& title, const QFont& font) : KDragImagePopup(font), m_title(title) {
    }

protected:
    // The white edges are filled first and the dark gray ones second, so the two corners they
    // share end up gray. The title is shortened with an ellipsis to the width left by a 2 pixel
    // margin.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect all = rect();
        painter.fillRect(all, QColorFromColorRef(ThemeColorByIndex(CLR_T_CTRL_BACK)));
        painter.fillRect(QRect(0, 0, all.width(), 1), Qt::white);
        painter.fillRect(QRect(0, 0, 1, all.height()), Qt::white);
        painter.fillRect(QRect(0, all.height() - 1, all.width(), 1), Qt::darkGray);
        painter.fillRect(QRect(all.width() - 1, 0, 1, all.height()), Qt::darkGray);
        const QRect inner = all.adjusted(2, 2, -2, -2);
        painter.setPen(Qt::black);
        painter.drawText(inner, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(m_title, Qt::ElideRight, inner.width()));
    }

private:
    QString m_title;
};

} // namespace

// Returns the border near x, or -1. Border i is the left edge of column i, and border `count` is
// the right edge of the last column, so results run from 0 to count. Borders are tried from left
// to right and the first match wins. With widths 50, 0, 60, nothing frozen, no row header, no
// scrolling and a tolerance of 5, x = 48 gives 1, x = 52 gives 2 and x = 58 also gives 2.
int CGridWnd::ColumnBorderAt(int x, int tolerance) const {
    const int count = GetVisibleColumnCount();
    const int frozen = GetFrozenColumns();
    const int frozen_right = GetRowHeaderWidth() + GetFrozenColumnsWidth();
    // Borders up to the frozen count are summed from the row header, so scrolling does not move
    // them. The others are the right edge of the column before, which also works for border
    // `count`, where no column starts.
    auto border_x = [&](int border) {
        if (border <= frozen) {
            int at = GetRowHeaderWidth();
            for (int column = 0; column < border; ++column) {
                at += m_columns[column].width;
            }
            return at;
        }
        return ColumnLeft(border - 1) + m_columns[border - 1].width;
    };
    // Past a run of zero-width columns starting at `border`.
    auto after_run = [&](int border) {
        while (border < count && m_columns[border].width == 0) {
            ++border;
        }
        return border;
    };
    for (int border = 0; border <= count; ++border) {
        const int bx = border_x(border);
        if (border > frozen && bx <= frozen_right) {
            continue; // scrolled under the frozen columns
        }
        const bool zero_run = border < count && m_columns[border].width == 0;
        if (x >= bx - tolerance && x <= bx + tolerance) {
            if (zero_run && x > bx) {
                return after_run(border);
            }
            return border;
        }
        // A zero-width run catches x for one more tolerance to its right, before later borders are
        // tried, so the place behind the run is easier to hit.
        if (zero_run && x > bx + tolerance && x <= bx + 2 * tolerance) {
            return after_run(border);
        }
    }
    return -1;
}

// Records which title was pressed. The image and the marker are created later, by MoveColumnDrag,
// once the mouse has gone far enough.
void CGridWnd::BeginColumnDrag(QPoint point) {
    const int column = ColumnAtX(point.x());
    if (column < 0) {
        return;
    }
    m_mouse_mode = EMouseMode::DragColumn;
    m_drag_index = column;
    m_drag_started = false;
}

void CGridWnd::MoveColumnDrag(QPoint point) {
    if (m_drag_index < 0) {
        return;
    }
    if (!m_drag_started) {
        // The distance is the sum of both axes: with a drag distance of 10, a move of 4 across and
        // 5 down is 9 and does not start the drag.
        if ((point - m_press_point).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        m_drag_started = true;
        const int title_height = m_title_lines * m_title_row_height;
        const int left = ColumnLeft(m_drag_index);
        auto* image = new KGridDragWnd(ToQString(GetColumnTitle(m_drag_index)), GetHeaderFont());
        image->setGeometry(QRect(viewport()->mapToGlobal(QPoint(left, 0)),
                                 QSize(std::max(8, m_columns[m_drag_index].width), title_height)));
        image->show();
        m_drag_image = image;
        m_drop_marker = new KDropMarker(title_height);
    }
    const QPoint global = viewport()->mapToGlobal(point);
    m_drag_image->move(global - QPoint(m_drag_image->width() / 2, m_drag_image->height() / 2));
    const bool inside = viewport()->rect().contains(point);
    const int border = inside ? ColumnBorderAt(point.x(), kColumnDropTolerance) : -1;
    auto* marker = static_cast<KDropMarker*>(m_drop_marker);
    if (border >= 0) {
        int bx = GetRowHeaderWidth();
        if (border < GetVisibleColumnCount()) {
            bx = ColumnLeft(border);
        } else if (border > 0) {
            bx = ColumnLeft(border - 1) + m_columns[border - 1].width;
        }
        marker->MoveTo(viewport()->mapToGlobal(QPoint(bx, m_title_lines * m_title_row_height / 2)));
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    marker->hide();
    const QRect grid_rect(mapToGlobal(QPoint(0, 0)), size());
    // The forbidden cursor shows when the image has left the whole grid widget, the same test by
    // which EndColumnDrag takes the column out.
    viewport()->setCursor(grid_rect.intersects(m_drag_image->geometry()) ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

void CGridWnd::EndColumnDrag(QPoint point, bool cancel) {
    const bool started = m_drag_started;
    QRect image_rect;
    // The geometry is saved before the image is deleted, because the test for a drop outside the
    // grid needs it below. Cleanup comes before the early return, so a cancelled drag leaves no
    // image or marker behind.
    if (m_drag_image != nullptr) {
        image_rect = m_drag_image->geometry();
        delete m_drag_image;
        m_drag_image = nullptr;
    }
    delete m_drop_marker;
    m_drop_marker = nullptr;
    m_drag_started = false;
    viewport()->setCursor(Qt::ArrowCursor);
    const int dragged = m_drag_index;
    m_drag_index = -1;
    if (cancel || !started || dragged < 0 || dragged >= GetVisibleColumnCount()) {
        return;
    }
    const bool inside = viewport()->rect().contains(point);
    const int border = inside ? ColumnBorderAt(point.x(), kColumnDropTolerance) : -1;
    const QRect grid_rect(mapToGlobal(QPoint(0, 0)), size());
    if (border >= 0) {
        // The two borders of the dragged column itself mean no move. Taking the column out shifts
        // the borders behind it by one: column 1 dropped on border 3 goes to index 2, while column
        // 3 dropped on border 1 goes to index 1.
        if (border != dragged && border != dragged + 1) {
            MoveColumn(dragged, border > dragged ? border - 1 : border);
        }
    } else if (!grid_rect.intersects(image_rect)) {
        m_columns.erase(m_columns.begin() + dragged);
        SyncWithData(kSyncClampColumns | kSyncUpdateScrollBars);
    }
    FireEvent(kGridEventColumnMoved);
    InvalidateAll();
}
