#pragma once
// KDialogAnchors makes a dialog or form whose controls sit at fixed places
// resizable: each anchored child says which of its four edges follow the
// parent's change of width or height, and all of them move together when the
// parent is resized. The parent cannot be made smaller than it was at Init.
//
// The anchors watch the parent's resize events themselves once Init has run;
// OnSize may still be called by an owner (a second call for the same size
// moves nothing). Window thread only.

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

#include "platform/core/win_types.h"

class QObject;

struct SAnchorRecord {
    QPointer<QWidget> window;
    // How much of the parent's change each edge follows, normally 0 or 1.
    int left_factor;
    int top_factor;
    int right_factor;
    int bottom_factor;
    // In the parent's client coordinates, as last placed.
    RECT rect;
};

class KDialogAnchors {
public:
    KDialogAnchors();
    ~KDialogAnchors();
    KDialogAnchors(const KDialogAnchors&) = delete;
    KDialogAnchors& operator=(const KDialogAnchors&) = delete;

    // Takes the parent and its present size as the starting and the smallest
    // size. With `add_buttons`, every descendant button, check box, radio
    // button and group box is anchored to move down with the bottom edge.
    void Init(QWidget* parent, bool add_buttons);
    // Left edge fixed and bottom following; the top follows with
    // `top_follows` (the control moves down rather than stretching), the
    // right edge with `right_follows` (it stretches to the right).
    void AddControl(QWidget* window, bool top_follows, bool right_follows);
    // The general form. Nothing happens before Init or for a window that
    // already has a record (the first record stays). A control added after the
    // parent has grown is moved at once by its factors times the growth.
    void AddControlRecord(QWidget* window, int left_factor, int top_factor, int right_factor, int bottom_factor);
    // Moves every record by the parent's change of size since the last call.
    // Records whose rectangle does not change are not touched.
    void OnSize();
    // Stores where an owner moved an anchored child itself; nothing for a
    // window without a record.
    void UpdateControl(QWidget* window);
    void Clear();

    // The smallest size Init fixed (0 in a direction without a minimum).
    int GetMinWidth() const {
        return m_min_width;
    }
    int GetMinHeight() const {
        return m_min_height;
    }
    const std::vector<SAnchorRecord>& GetRecords() const {
        return m_records;
    }

    // The rectangle of an edge set of factors after the parent changed size by
    // (dx, dy).
    static RECT MovedRect(const RECT& rect, int left_factor, int top_factor, int right_factor, int bottom_factor,
                          int dx, int dy);

private:
    SAnchorRecord* FindRecord(const QWidget* window);
    // The number of parents between the window and the anchored parent.
    int Depth(const QWidget* window) const;
    RECT ChildRect(const QWidget* window) const;
    void PlaceRecord(SAnchorRecord& record, int dx, int dy);

    QPointer<QWidget> m_parent;
    std::vector<SAnchorRecord> m_records;
    RECT m_current_rect{};
    RECT m_initial_rect{};
    int m_min_width = 0;
    int m_min_height = 0;
    std::unique_ptr<QObject> m_resize_watcher;
};
