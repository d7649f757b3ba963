#pragma once
// KTreeLayout: the geometry of a tree of boxed nodes, without painting, so
// that measuring, both layouts, folding and the hit test run (and are tested)
// with no display. CTreeLayoutWnd (tree_layout_wnd.h) shows one.
//
// A node's text is its title, then any number of detail lines, each a label,
// the character 0x02, a value and the character 0x01; the title ends at the
// first 0x01. A label that starts with '|' is drawn indented with a vertical
// guide line. A collapsible node shows its detail lines only on request.
//
// Two layouts: horizontal (the root at the left, children in a column to its
// right, a parent at the height of its first child) and vertical (the root at
// the top, children in a row below it, a parent centred over its children).
// The vertical layout keeps a contour list: one record per placed box with the
// right edge of the box and the vertical band it takes (20 pixels above it
// included), so a box is pushed right of everything already placed beside it.
// That keeps boxes apart in one pass without moving a subtree twice.
//
// Qt-free: text is measured through ITreeTextMeasurer.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/node_tree.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

// ---- Node flags (STreeLayoutNode::flags) ----
inline constexpr DWORD kTreeNodeCollapsible = 0x1;  // its detail lines show only on request
inline constexpr DWORD kTreeNodeVisible = 0x2;      // laid out, painted and hit
inline constexpr DWORD kTreeNodeDetailsShown = 0x4; // a collapsible node shows its detail lines
inline constexpr DWORD kTreeNodeExpanded = 0x8;     // its children are shown

// Separators inside a node's text.
inline constexpr char16_t kTreeLineEnd = 0x01;
inline constexpr char16_t kTreeValueMark = 0x02;

// The title-bar colour a node without its own gets.
inline constexpr COLORREF kTreeDefaultTitleColor = 0xFFF8F0;

// Geometry constants, in screen pixels.
inline constexpr int kTreeNewBoxWidth = 81; // a node's box before it is measured
inline constexpr int kTreeNewBoxHeight = 21;
inline constexpr int kTreeExpandButtonSize = 9; // the square of the fold button
inline constexpr int kTreeArrowLeft = 2;        // the detail arrow of a collapsible node's title, from the box's left
inline constexpr int kTreeArrowRight = 12;
inline constexpr int kTreeGuideIndent = 5; // a '|' label's text (its guide line lies 4 in)

// One node's payload.
struct STreeLayoutNode {
    CString text;
    std::int32_t width = 0;       // box width, set by measuring
    std::int32_t line_height = 0; // title and detail line height, set by measuring
    RECT box{0, 0, kTreeNewBoxWidth, kTreeNewBoxHeight};
    COLORREF title_color = kDefaultColor; // kDefaultColor: kTreeDefaultTitleColor
    std::int32_t extent = 0; // horizontal layout: from the box's left to the right end of its visible subtree
    DWORD flags = 0;

    bool Has(DWORD flag) const {
        return (flags & flag) != 0;
    }
    // Detail lines count (for measuring and painting) on a node that is not
    // collapsible or has them shown.
    bool ShowsDetails() const {
        return !Has(kTreeNodeCollapsible) || Has(kTreeNodeDetailsShown);
    }
};

using STreeLayoutNodeRef = KNodeRef<STreeLayoutNode>;

// Device pixels per canvas pixel when a tree is printed on one page whose
// printable area is `printable_width` x `printable_height` device pixels: a
// tree smaller than the page keeps its screen size (the printable area in
// screen pixels counts as the least extent), a larger one is scaled down to
// fit, keeping its proportions. 1.0 for a resolution or area of 0 or less.
double TreePrintScale(const RECT& canvas, int printable_width, int printable_height, int screen_dpi, int printer_dpi);

// A node's text cut into its parts; the views point into the text.
struct STreeDetailLine {
    std::u16string_view label; // with its leading '|', if any
    std::u16string_view value;
};
struct STreeNodeText {
    std::u16string_view title;
    std::vector<STreeDetailLine> lines;
};
// A line without 0x02 is all label; an empty line (two 0x01 in a row) is no
// line.
STreeNodeText SplitTreeNodeText(std::u16string_view text);

// A link between an added node and its parent, in the order of adding.
struct STreeLayoutLink {
    std::int32_t child = kNodeNone;
    std::int32_t parent = kNodeNone;
};

// One box placed by the vertical layout: the band [top, bottom) it takes and
// its right edge.
struct STreeContour {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// What a point hits on a node.
enum class ETreeHit : int {
    None = 0,
    Title = 1,  // the title line of a collapsible node, outside its arrow
    Box = 2,    // anywhere else inside the box
    Arrow = 4,  // the detail arrow of a collapsible node
    Button = 8, // the fold button of a node with children
};

// Measures text in the font the tree is drawn with.
class ITreeTextMeasurer {
public:
    virtual int TextWidth(std::u16string_view text) = 0;
    virtual int TextHeight() = 0;

protected:
    ~ITreeTextMeasurer() = default;
};

class KTreeLayout {
public:
    // The measurer is not owned and must outlive the layout.
    explicit KTreeLayout(ITreeTextMeasurer& measurer);
    KTreeLayout(const KTreeLayout&) = delete;
    KTreeLayout& operator=(const KTreeLayout&) = delete;

    // Drops every node and link and makes the root: visible and expanded, a
    // box of 81 x 21, measured.
    STreeLayoutNodeRef SetRoot(const char16_t* text);
    // Adds a child of `parent` (as its first child when asked, else as its
    // last), visible; a text starting with '+' makes it collapsible and loses
    // the '+'. The parent becomes expanded. The null handle, adding nothing,
    // for a bad parent handle.
    STreeLayoutNodeRef AddNode(STreeLayoutNodeRef parent, const char16_t* text, bool measure, bool insert_first);
    // The node of that index; the null handle for a bad index.
    STreeLayoutNodeRef GetNode(int index);
    int GetNodeCount() const {
        return m_tree.GetCount();
    }
    // The payload; null for a bad handle.
    STreeLayoutNode* GetNodeData(STreeLayoutNodeRef node);
    const STreeLayoutNode* GetNodeData(int index) const;

    bool IsHorizontal() const {
        return m_horizontal;
    }
    // Sets the orientation; the caller relays out.
    void SetHorizontal(bool horizontal) {
        m_horizontal = horizontal;
    }

    // Places every visible node (measuring every node first when asked) and
    // makes the canvas the union of the boxes, 10 pixels wider and higher.
    void Relayout(bool measure_all);
    // Sets the node's width, line height and box size (at 0, 0) from its text.
    void MeasureNode(STreeLayoutNodeRef node);

    // What `point` (canvas pixels) hits, the last hit node of a depth-first
    // walk over the visible nodes counting; `node` receives it (the null
    // handle for None) when given.
    ETreeHit HitTest(POINT point, STreeLayoutNodeRef* node = nullptr);
    // A left click at `point` (canvas pixels): the fold button folds or
    // unfolds, the title or arrow of a collapsible node shows or hides its
    // details. True when the layout changed (and was laid out again).
    bool Click(POINT point);
    // Folding hides every descendant; unfolding shows the children and, below
    // them, the children of every node that was expanded. Then relays out.
    // False for a bad handle.
    bool ToggleExpanded(STreeLayoutNodeRef node);
    // Shows or hides a node's details, measures it and relays out. False for
    // a bad handle.
    bool ToggleDetails(STreeLayoutNodeRef node);

    const RECT& GetCanvas() const {
        return m_canvas;
    }
    const std::vector<STreeLayoutLink>& GetLinks() const {
        return m_links;
    }
    // The visible nodes in depth-first order (the painting and hit order).
    std::vector<std::int32_t> VisibleNodes() const;
    // The centre of a node's fold button, canvas pixels.
    POINT ExpandButtonCentre(const STreeLayoutNode& node) const;
    bool HasChildren(std::int32_t index) const {
        return m_tree.FirstChildIndex(index) != kNodeNone;
    }

private:
    int LayoutHorizontal(int x, int y, std::int32_t index);
    int LayoutVertical(int y, int centre, std::int32_t index);
    void PlaceBox(STreeLayoutNode& node, int left, int top);
    void ShowExpandedBelow(std::int32_t index);
    void HideBelow(std::int32_t index);
    ETreeHit HitNode(const STreeLayoutNode& node, bool has_children, POINT point) const;

    ITreeTextMeasurer& m_measurer;
    KNodeTree<STreeLayoutNode> m_tree;
    std::vector<STreeLayoutLink> m_links;
    std::vector<STreeContour> m_contour;
    RECT m_canvas{0, 0, 0, 0};
    bool m_horizontal = true;
};
