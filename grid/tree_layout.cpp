/*
 * Turns node texts into box sizes, places the boxes on a canvas and finds what a point on it hits.
 * Measuring leaves a box at the origin with its size; a relayout reads that size, moves the box
 * and grows the canvas around it. A node not measured yet is placed with its default box. Folding
 * and showing details change node flags first and then lay out the whole tree again from node 0,
 * the root. The visible flag steers both layouts and the hit test alike, so it has to be right
 * before either runs.
 */
#include "grid/tree_layout.h"

#include <algorithm>

namespace {

// Measuring.
constexpr int kLinePadding = 4; // added to the font's text height
constexpr int kArrowRoom = 10;  // a collapsible title's room for its arrow
constexpr int kBoxPadding = 12; // added to the widest line
constexpr int kBoxFrame = 2;    // added to the lines' height
// Horizontal layout.
constexpr int kColumnStep = 100; // from a parent's left to its children's
constexpr int kWideBox = 70;     // a box wider than this steps by its width
constexpr int kWideBoxGap = 40;
constexpr int kRowGap = 20;       // below a subtree
constexpr int kFoldedExtent = 10; // a folded node's extent beyond its box
// Vertical layout and both.
constexpr int kGap = 20; // between boxes side by side and between levels
constexpr int kCanvasLeftH = 10;
constexpr int kCanvasTopH = 20;
constexpr int kCanvasStartV = 20;
constexpr int kCanvasMargin = 10; // added right and below the boxes

// Rounds up, 80 becoming 81, so that a box has a middle pixel: placed 40 left of its centre, an 81
// wide box has 40 pixels on either side of it.
int MakeOdd(int value) {
    return value % 2 == 0 ? value + 1 : value;
}

bool StartsWithGuide(std::u16string_view label) {
    return !label.empty() && label.front() == u'|';
}

} // namespace

// Cuts the text in one pass without copying, so the text must outlive the result. "T", 0x01, "a",
// 0x02, "b", 0x01, "c" gives the title T and the lines (a, b) and (c, empty); the last line needs
// no 0x01 after it.
STreeNodeText SplitTreeNodeText(std::u16string_view text) {
    STreeNodeText parts;
    const size_t title_end = text.find(kTreeLineEnd);
    parts.title = text.substr(0, title_end);
    if (title_end == std::u16string_view::npos) {
        return parts;
    }
    size_t start = title_end + 1;
    while (start < text.size()) {
        size_t end = text.find(kTreeLineEnd, start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view line = text.substr(start, end - start);
        // Moved on before the empty-line check, or its continue would loop forever. After a last
        // line without 0x01, start becomes size + 1, which ends the loop.
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        const size_t mark = line.find(kTreeValueMark);
        if (mark == std::u16string_view::npos) {
            parts.lines.push_back({line, {}});
            continue;
        }
        // Only the first 0x02 splits the line; a later one stays in the value.
        parts.lines.push_back({line.substr(0, mark), line.substr(mark + 1)});
    }
    return parts;
}

// With 4800 x 6000 printable pixels at 600 dpi and a 96 dpi screen, the page counts as 768 x 960
// screen pixels. A 400 x 300 canvas then gives 4800 / 768 = 6.25, which is just 600 / 96, while
// one 1536 wide gives 3.125.
double TreePrintScale(const RECT& canvas, int printable_width, int printable_height, int screen_dpi, int printer_dpi) {
    if (printable_width <= 0 || printable_height <= 0 || screen_dpi <= 0 || printer_dpi <= 0) {
        return 1.0;
    }
    // The cast keeps the fraction: 96 / 600 in integers would be 0, and the page would no longer
    // count as a least extent.
    const double to_screen = static_cast<double>(screen_dpi) / printer_dpi;
    const double extent_width = std::max<double>(canvas.right, printable_width * to_screen);
    const double extent_height = std::max<double>(canvas.bottom, printable_height * to_screen);
    // The smaller ratio serves both directions, so the tighter side decides and the other keeps
    // room to spare.
    return std::min(printable_width / extent_width, printable_height / extent_height);
}

KTreeLayout::KTreeLayout(ITreeTextMeasurer& measurer) : m_measurer(measurer) {
}

STreeLayoutNodeRef KTreeLayout::SetRoot(const char16_t* text) {
    STreeLayoutNode root;
    root.text = text;
    root.flags = kTreeNodeVisible | kTreeNodeExpanded;
    m_tree.FreeNodes();
    m_tree.Reset(root);
    // Links hold node indices, which mean nothing once the nodes they named are gone.
    m_links.clear();
    m_contour.clear();
    const STreeLayoutNodeRef handle(&m_tree, 0);
    MeasureNode(handle);
    return handle;
}

STreeLayoutNodeRef KTreeLayout::AddNode(STreeLayoutNodeRef parent, const char16_t* text, bool measure,
                                        bool insert_first) {
    if (parent.IsNull() || parent.GetTree() != &m_tree || !m_tree.IsValidIndex(parent.GetIndex())) {
        return {};
    }
    STreeLayoutNode payload;
    payload.text = text;
    // A new node does not count as expanded; it gets that flag when a child is added to it.
    payload.flags = kTreeNodeVisible;
    if (!payload.text.IsEmpty() && payload.text[0] == u'+') {
        payload.flags |= kTreeNodeCollapsible;
        // Only one '+' goes, so "++x" becomes a collapsible node titled "+x".
        payload.text = payload.text.Mid(1);
    }
    const std::int32_t parent_index = parent.GetIndex();
    const std::int32_t first_child = m_tree.FirstChildIndex(parent_index);
    std::int32_t index = kNodeNone;
    // With no child to insert before, a request for the first place falls through to appending,
    // which gives the same result.
    if (insert_first && first_child != kNodeNone) {
        index = m_tree.InsertBefore(STreeLayoutNodeRef(&m_tree, first_child)).GetIndex();
        // InsertBefore takes only the position, so the payload is filled in afterwards.
        m_tree.GetNode(index).payload = payload;
    } else {
        index = m_tree.AppendChild(payload, parent_index);
    }
    m_links.push_back({index, parent_index});
    m_tree.GetNode(parent_index).payload.flags |= kTreeNodeExpanded;
    const STreeLayoutNodeRef handle(&m_tree, index);
    // Unmeasured, the node keeps its default 81 x 21 box until MeasureNode or a relayout that
    // measures everything.
    if (measure) {
        MeasureNode(handle);
    }
    return handle;
}

STreeLayoutNodeRef KTreeLayout::GetNode(int index) {
    if (!m_tree.IsValidIndex(index)) {
        return {};
    }
    return STreeLayoutNodeRef(&m_tree, index);
}

STreeLayoutNode* KTreeLayout::GetNodeData(STreeLayoutNodeRef node) {
    // A handle of another tree is refused even when its index is in range here, since it would
    // reach an unrelated node.
    if (node.IsNull() || node.GetTree() != &m_tree || !m_tree.IsValidIndex(node.GetIndex())) {
        return nullptr;
    }
    return &m_tree.GetNode(node.GetIndex()).payload;
}

const STreeLayoutNode* KTreeLayout::GetNodeData(int index) const {
    return m_tree.IsValidIndex(index) ? &m_tree.GetNode(index).payload : nullptr;
}

// With a text height of 15 a line is 19 high, so a title and two shown details give 19 * 3 + 2 =
// 59. A widest line of 60 gives 60 + 12 = 72, made odd as 73.
void KTreeLayout::MeasureNode(STreeLayoutNodeRef handle) {
    STreeLayoutNode* node = GetNodeData(handle);
    if (node == nullptr) {
        return;
    }
    const STreeNodeText parts = SplitTreeNodeText(node->text.View());
    int title_width = m_measurer.TextWidth(parts.title);
    const int line_height = m_measurer.TextHeight() + kLinePadding;
    if (node->Has(kTreeNodeCollapsible)) {
        title_width += kArrowRoom;
    }
    int widest_pair = 0;
    int line_count = 0;
    // Hidden details leave the line count at 0, so the box shrinks to the title's width and one
    // line.
    if (node->ShowsDetails()) {
        for (const STreeDetailLine& line : parts.lines) {
            int label_width = 0;
            // The '|' is not drawn as text, so it is left out of the width and the indent takes
            // its place.
            if (StartsWithGuide(line.label)) {
                label_width = m_measurer.TextWidth(line.label.substr(1)) + kTreeGuideIndent;
            } else {
                label_width = m_measurer.TextWidth(line.label);
            }
            // Label and value share one line, so their widths add up before the widest is taken.
            widest_pair = std::max(widest_pair, label_width + m_measurer.TextWidth(line.value));
        }
        line_count = static_cast<int>(parts.lines.size());
    }
    const int width = MakeOdd(std::max(title_width, widest_pair) + kBoxPadding);
    const int height = MakeOdd(line_height * (1 + line_count) + kBoxFrame);
    node->width = width;
    node->line_height = line_height;
    // This drops the node's place, so a relayout has to follow before the box is painted or hit.
    node->box = RECT{0, 0, width, height};
}

void KTreeLayout::Relayout(bool measure_all) {
    // Starting afresh lets the canvas shrink after folding. An empty tree keeps this 10 x 20
    // without the margin.
    m_canvas = RECT{0, 0, 10, 20};
    if (m_tree.GetCount() == 0) {
        return;
    }
    if (measure_all) {
        // In index order: a node's measure depends on its own text and flags only.
        for (std::int32_t index = 0; index < m_tree.GetCount(); ++index) {
            MeasureNode(STreeLayoutNodeRef(&m_tree, index));
        }
    }
    if (m_horizontal) {
        LayoutHorizontal(kCanvasLeftH, kCanvasTopH, 0);
    } else {
        // Records of the previous layout would push the boxes right of places that are no longer
        // taken.
        m_contour.clear();
        // The centre of 20 is only a wish: for an 81 wide root the clearance test moves it to 60,
        // which puts the left edge at 20.
        LayoutVertical(kCanvasStartV, kCanvasStartV, 0);
    }
    m_canvas.right += kCanvasMargin;
    m_canvas.bottom += kCanvasMargin;
}

void KTreeLayout::PlaceBox(STreeLayoutNode& node, int left, int top) {
    const int width = node.box.right - node.box.left;
    const int height = node.box.bottom - node.box.top;
    node.box = RECT{left, top, left + width, top + height};
    // The canvas is copied so that UnionRect does not read and write the same rectangle.
    const RECT canvas = m_canvas;
    ::UnionRect(&m_canvas, &canvas, &node.box);
}

// Places the subtree with its left at x and its top at y, and returns the height it takes, gap
// included. Children go first, because the parent takes its top from the first of them. Two leaves
// 21 high below y = 20 land at 20 and 61, each taking 41, so the parent sits at 20 and returns 82.
int KTreeLayout::LayoutHorizontal(int x, int y, std::int32_t index) {
    const RECT own_box = m_tree.GetNode(index).payload.box;
    const int box_width = own_box.right - own_box.left;
    const int box_height = own_box.bottom - own_box.top;
    // An 81 wide box puts its children 121 to the right, 40 past its edge; a 61 wide one uses the
    // fixed 100.
    const int step = box_width > kWideBox ? box_width + kWideBoxGap : kColumnStep;
    int taken = 0;
    int widest_extent = 0;
    for (std::int32_t child = m_tree.FirstChildIndex(index); child != kNodeNone; child = m_tree.GetNode(child).next) {
        // Folding is seen here only through the flag it clears on the descendants. A skipped child
        // keeps its old box, which is why painting and hit testing must skip it too.
        if (!m_tree.GetNode(child).payload.Has(kTreeNodeVisible)) {
            continue;
        }
        taken += LayoutHorizontal(x + step, y + taken, child);
        widest_extent = std::max(widest_extent, m_tree.GetNode(child).payload.extent);
    }
    // Covers a leaf, where nothing was taken, and a box taller than all its children together: 99
    // high over children taking 82 gives 119, so the next sibling starts below the box.
    if (taken < box_height) {
        taken = box_height + kRowGap;
    }
    STreeLayoutNode& node = m_tree.GetNode(index).payload;
    const std::int32_t first_child = m_tree.FirstChildIndex(index);
    int top = y;
    if (first_child != kNodeNone && node.Has(kTreeNodeExpanded)) {
        const RECT& first_box = m_tree.GetNode(first_child).payload.box;
        top = first_box.top;
        // The children share one left edge, so the distance to it plus the widest child extent
        // reaches the right end. A parent at 10 with a child at 131 of extent 91 gets 121 + 91 =
        // 212.
        node.extent = widest_extent + (first_box.left - x);
    } else {
        node.extent = box_width + (node.Has(kTreeNodeExpanded) ? 0 : kFoldedExtent);
    }
    PlaceBox(node, x, top);
    return taken;
}

// Places the subtree with its top at y and returns the centre the box really got, since the one
// passed in is a wish that clearance and children can change. Boxes are recorded after their
// children, so the contour holds finished subtrees to the left and no unfinished ancestor.
int KTreeLayout::LayoutVertical(int y, int centre, std::int32_t index) {
    const RECT own_box = m_tree.GetNode(index).payload.box;
    const int box_width = own_box.right - own_box.left;
    const int box_height = own_box.bottom - own_box.top;

    // Pushed right of every box already placed in this band.
    int clear = 0;
    for (const STreeContour& record : m_contour) {
        // Bands that only touch do not collide. A box at y = 20, 21 high, takes [0, 41); one a
        // level down at 61 starts its band at 41 and is not pushed. A taller box reaching into the
        // next level meets the boxes there as well.
        if (record.top < y + box_height && y - kGap < record.bottom) {
            clear = std::max(clear, record.right);
        }
    }
    // With 101 taken and a width of 81, the least centre is 40 + 101 + 20 = 161, which puts the
    // left edge at 121.
    if (box_width / 2 + clear + kGap >= centre) {
        centre = clear + kGap + box_width / 2;
    }

    const std::int32_t first_child = m_tree.FirstChildIndex(index);
    if (first_child != kNodeNone && m_tree.GetNode(index).payload.Has(kTreeNodeExpanded)) {
        std::vector<std::int32_t> children;
        for (std::int32_t child = first_child; child != kNodeNone; child = m_tree.GetNode(child).next) {
            if (m_tree.GetNode(child).payload.Has(kTreeNodeVisible)) {
                children.push_back(child);
            }
        }
        if (!children.empty()) {
            auto width_of = [this](std::int32_t node) {
                const RECT& box = m_tree.GetNode(node).payload.box;
                return static_cast<int>(box.right - box.left);
            };
            // The distance between the centres of the first and last child when set side by side:
            // widths of 81, 101 and 81 give 81 + 20 + 101 + 20 = 222. A single child has none and
            // goes straight below its parent.
            int span = 0;
            if (children.size() > 1) {
                span = (width_of(children.front()) + width_of(children.back())) / 2 + kGap;
                for (size_t child_idx = 1; child_idx + 1 < children.size(); ++child_idx) {
                    span += width_of(children[child_idx]) + kGap;
                }
            }
            const int child_y = y + box_height + kGap;
            int candidate = centre - span / 2;
            const int first_centre = LayoutVertical(child_y, candidate, children.front());
            int last_centre = first_centre;
            for (size_t child_idx = 1; child_idx < children.size(); ++child_idx) {
                // Advances from the wished centre, not the one returned; if the previous child was
                // pushed right, the contour pushes this one as well.
                candidate += (width_of(children[child_idx - 1]) + width_of(children[child_idx])) / 2 + kGap;
                last_centre = LayoutVertical(child_y, candidate, children[child_idx]);
            }
            // Taken from where the children ended up, as they may have been pushed away from the
            // centre they were spread around.
            centre = (first_centre + last_centre) / 2;
        }
    }

    // Recorded only now that the centre is final. The clearance test does not read the left edge,
    // so 0 does.
    m_contour.push_back({0, y - kGap, centre + box_width / 2, y + box_height});
    PlaceBox(m_tree.GetNode(index).payload, centre - box_width / 2, y);
    return centre;
}

std::vector<std::int32_t> KTreeLayout::VisibleNodes() const {
    std::vector<std::int32_t> order;
    if (m_tree.GetCount() == 0) {
        return order;
    }
    // Children are pushed in reverse so they come off the stack in order.
    std::vector<std::int32_t> stack{0};
    std::vector<std::int32_t> children;
    while (!stack.empty()) {
        const std::int32_t index = stack.back();
        stack.pop_back();
        // The children of a hidden node are not pushed, so its whole subtree drops out whatever
        // their own flags say.
        if (!m_tree.GetNode(index).payload.Has(kTreeNodeVisible)) {
            continue;
        }
        order.push_back(index);
        children.clear();
        for (std::int32_t child = m_tree.FirstChildIndex(index); child != kNodeNone;
             child = m_tree.GetNode(child).next) {
            children.push_back(child);
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return order;
}

// The right and bottom edges are exclusive, so the button is centred on the box's last column or
// row, on the side facing the children. In the horizontal layout a box from (10, 20) to (91, 41)
// has it at (90, 30).
POINT KTreeLayout::ExpandButtonCentre(const STreeLayoutNode& node) const {
    if (m_horizontal) {
        return POINT{node.box.right - 1, (node.box.top + node.box.bottom) / 2};
    }
    return POINT{(node.box.left + node.box.right) / 2, node.box.bottom - 1};
}

ETreeHit KTreeLayout::HitNode(const STreeLayoutNode& node, bool has_children, POINT point) const {
    // Tested before the box because the button straddles its edge: the outer half would miss and
    // the inner half would count as Box.
    if (has_children) {
        const POINT button = ExpandButtonCentre(node);
        const int half = kTreeExpandButtonSize / 2;
        // PtInRect leaves out the right and bottom edges, so the added 1 makes the square 9
        // pixels, 4 on each side of the centre.
        const RECT square{button.x - half, button.y - half, button.x + half + 1, button.y + half + 1};
        if (::PtInRect(&square, point)) {
            return ETreeHit::Button;
        }
    }
    if (!::PtInRect(&node.box, point)) {
        return ETreeHit::None;
    }
    if (node.Has(kTreeNodeCollapsible) && point.y < node.box.top + node.line_height) {
        const bool on_arrow = point.x >= node.box.left + kTreeArrowLeft && point.x < node.box.left + kTreeArrowRight;
        return on_arrow ? ETreeHit::Arrow : ETreeHit::Title;
    }
    return ETreeHit::Box;
}

ETreeHit KTreeLayout::HitTest(POINT point, STreeLayoutNodeRef* node) {
    ETreeHit hit = ETreeHit::None;
    std::int32_t hit_index = kNodeNone;
    // Does not stop at the first hit: where nodes overlap, the one painted last is on top and has
    // to win.
    for (const std::int32_t index : VisibleNodes()) {
        const ETreeHit here = HitNode(m_tree.GetNode(index).payload, HasChildren(index), point);
        if (here != ETreeHit::None) {
            hit = here;
            hit_index = index;
        }
    }
    if (node != nullptr) {
        *node = hit_index == kNodeNone ? STreeLayoutNodeRef() : STreeLayoutNodeRef(&m_tree, hit_index);
    }
    return hit;
}

bool KTreeLayout::Click(POINT point) {
    STreeLayoutNodeRef node;
    switch (HitTest(point, &node)) {
    case ETreeHit::Button:
        return ToggleExpanded(node);
    case ETreeHit::Title:
    case ETreeHit::Arrow:
        return ToggleDetails(node);
    // A plain box or an empty place changes nothing, and false tells the caller that no repaint is
    // needed.
    default:
        return false;
    }
}

// Clears only the visible flag. The expanded flags stay, and ShowExpandedBelow needs them to bring
// back the same shape on unfolding.
void KTreeLayout::HideBelow(std::int32_t index) {
    for (std::int32_t child = m_tree.FirstChildIndex(index); child != kNodeNone; child = m_tree.GetNode(child).next) {
        m_tree.GetNode(child).payload.flags &= ~kTreeNodeVisible;
        HideBelow(child);
    }
}

void KTreeLayout::ShowExpandedBelow(std::int32_t index) {
    for (std::int32_t child = m_tree.FirstChildIndex(index); child != kNodeNone; child = m_tree.GetNode(child).next) {
        STreeLayoutNode& payload = m_tree.GetNode(child).payload;
        payload.flags |= kTreeNodeVisible;
        // A child that was folded itself becomes visible, but its own descendants stay hidden.
        if (payload.Has(kTreeNodeExpanded)) {
            ShowExpandedBelow(child);
        }
    }
}

bool KTreeLayout::ToggleExpanded(STreeLayoutNodeRef handle) {
    STreeLayoutNode* node = GetNodeData(handle);
    if (node == nullptr) {
        return false;
    }
    const bool was_expanded = node->Has(kTreeNodeExpanded);
    node->flags ^= kTreeNodeExpanded;
    if (was_expanded) {
        HideBelow(handle.GetIndex());
    } else {
        ShowExpandedBelow(handle.GetIndex());
    }
    // Folding changes no box size, so the sizes already measured serve again.
    Relayout(/*measure_all=*/false);
    return true;
}

bool KTreeLayout::ToggleDetails(STreeLayoutNodeRef handle) {
    STreeLayoutNode* node = GetNodeData(handle);
    if (node == nullptr) {
        return false;
    }
    node->flags ^= kTreeNodeDetailsShown;
    // Only this node's size depends on its flag. Measuring comes before the relayout, which reads
    // the new size and gives the box a place again.
    MeasureNode(handle);
    Relayout(/*measure_all=*/false);
    return true;
}
