#pragma once
// CTreeLayoutWnd: a tree of boxed nodes, each a title line and optional detail
// lines of label and value, joined by elbow links; our own painted scroll
// area over a KTreeLayout (tree_layout.h), which does every piece of
// geometry. A click on a box's fold button folds or unfolds its subtree, a
// click on the title of a collapsible node shows or hides its detail lines.
// The query plan view fills one with the operators of a plan.
//
// Callers add every node, then call Relayout. Canvas pixels are viewport
// pixels plus the scroll position.

#include <QAbstractScrollArea>
#include <QFont>

#include "foundation/gui/mem_dc.h"
#include "grid/tree_layout.h"

class QPainter;

// Measures with a font as the cell drawing lays text out.
class KFontTreeMeasurer : public ITreeTextMeasurer {
public:
    explicit KFontTreeMeasurer(const QFont& font) : m_font(font) {
    }
    int TextWidth(std::u16string_view text) override;
    int TextHeight() override;

private:
    QFont m_font;
};

// Draws the visible links and nodes of `layout` in canvas pixels with `font`:
// the painter's transform maps the canvas onto the device. Only what meets
// `area` (canvas pixels) when given. The caller fills the background.
void PaintTreeLayout(QPainter& painter, KTreeLayout& layout, const QFont& font, const RECT* area = nullptr);

class CTreeLayoutWnd : public QAbstractScrollArea {
public:
    explicit CTreeLayoutWnd(QWidget* parent = nullptr);
    ~CTreeLayoutWnd() override;

    // See KTreeLayout; nothing is laid out or painted until Relayout.
    STreeLayoutNodeRef SetRoot(const char16_t* text);
    STreeLayoutNodeRef AddNode(STreeLayoutNodeRef parent, const char16_t* text, bool measure = true,
                               bool insert_first = false);
    STreeLayoutNodeRef GetNode(int index) {
        return m_layout.GetNode(index);
    }
    // Stores the orientation and relays out.
    void SetLayoutMode(bool horizontal);
    bool IsHorizontal() const {
        return m_layout.IsHorizontal();
    }
    // Lays the tree out (measuring every node when asked), updates the scroll
    // bars and repaints.
    void Relayout(bool measure_all = false);

    KTreeLayout& Layout() {
        return m_layout;
    }
    const QFont& Font() const {
        return m_font;
    }
    // What a viewport point hits; `node` receives the node.
    ETreeHit HitTest(const QPoint& viewport_point, STreeLayoutNodeRef* node = nullptr);
    // A node's box in viewport pixels; empty for a bad handle.
    QRect NodeRect(STreeLayoutNodeRef node);
    // The fold button's centre in viewport pixels.
    QPoint ExpandButtonPoint(STreeLayoutNodeRef node);
    // The scroll position: canvas pixels at the viewport's top-left.
    QPoint ScrollPosition() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollBars();
    POINT ToCanvas(const QPoint& viewport_point) const;

    QFont m_font;
    KFontTreeMeasurer m_measurer;
    KTreeLayout m_layout;
    KMemDC m_mem_dc;
};
