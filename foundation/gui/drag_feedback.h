#pragma once
// The feedback of a drag inside a control (a grid column title, a tab): an
// image of the dragged item that follows the mouse and a red marker at the
// edge where the item would land. Both are top-level popups that take
// neither the focus nor the mouse, so the control keeps its capture.

#include <QPoint>
#include <QWidget>

// The base of a drag image: a frameless popup shown without activation,
// drawing with the font given. The image paints itself (paintEvent).
class KDragImagePopup : public QWidget {
public:
    explicit KDragImagePopup(const QFont& font);
};

// The drop marker: an arrow pointing down above the control's strip and
// one pointing up below it, joined by a stem, in red.
class KDropMarker : public QWidget {
public:
    static constexpr int kWidth = 12;
    static constexpr int kExtraHeight = 26; // the marker is this much higher than the strip

    explicit KDropMarker(int strip_height);

    // Shows the marker, without activating it, with its middle at the point.
    void MoveTo(QPoint screen_point);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
};
