/*
 * Checks the box sizes, placement, folding and hit testing of KTreeLayout with a measurer of fixed
 * text size, so expected pixels can be worked out by hand. Seeded random trees go into the layout
 * and, in parallel, into parent and child lists of the test's own, and the properties are judged
 * from those lists. The usual path is to build, choose the orientation, call Relayout, then
 * compare the boxes of the visible nodes. Node indices tie the two sides together, so nodes have
 * to be recorded in the order the layout numbers them.
 */
#include "grid/tree_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Every character 7 pixels wide, text 13 pixels high: line height 17.
class KFixedMeasurer : public ITreeTextMeasurer {
public:
    int TextWidth(std::u16string_view text) override {
        return kAdvance * static_cast<int>(text.size());
    }
    int TextHeight() override {
        return kHeight;
    }
    static constexpr int kAdvance = 7;
    static constexpr int kHeight = 13;
};

// 13 + 4 = 17. A box is lines * 17 + 2 high, raised to the next odd number: two lines give 36 and
// so a height of 37.
constexpr int kLineHeight = KFixedMeasurer::kHeight + 4;

int Width(const RECT& box) {
    return box.right - box.left;
}
int Height(const RECT& box) {
    return box.bottom - box.top;
}

// A tree built by the test, with the parent of each node kept, so the
// properties can walk it without the layout's help.
struct STestTree {
    // The measurer stands before the layout because members are built in declaration order and the
    // layout's initializer takes it.
    KFixedMeasurer measurer;
    KTreeLayout layout{measurer};
    std::vector<std::int32_t> parents; // by node index; kNodeNone for the root

    const STreeLayoutNode& Node(std::int32_t index) const {
        return *layout.GetNodeData(index);
    }
    // Children in tree order: a node added as first child comes first.
    std::vector<std::vector<std::int32_t>> children;

    const std::vector<std::int32_t>& Children(std::int32_t index) const {
        return children[static_cast<size_t>(index)];
    }
    bool IsBelow(std::int32_t node, std::int32_t ancestor) const {
        // The walk starts at the parent, so a node is not below itself, and it ends at the root,
        // whose parent is kNodeNone.
        for (std::int32_t up = parents[node]; up != kNodeNone; up = parents[up]) {
            if (up == ancestor) {
                return true;
            }
        }
        return false;
    }
    std::set<std::int32_t> Visible() const {
        std::set<std::int32_t> visible;
        for (std::int32_t node = 0; node < static_cast<std::int32_t>(parents.size()); ++node) {
            if (Node(node).Has(kTreeNodeVisible)) {
                visible.insert(node);
            }
        }
        return visible;
    }
};

// Makes a title of 1 to 24 characters with up to three details behind it. \x01 opens a detail and
// \x02 parts its label from its value; a leading '+' makes the node collapsible and '|' marks a
// guide label. Values may be empty, and the text ends without the closing \x01 that the fixed
// cases carry.
std::u16string RandomText(std::mt19937& random) {
    std::u16string text;
    if (random() % 4 == 0) {
        text += u'+';
    }
    text.append(1 + random() % 24, u'x');
    const int lines = static_cast<int>(random() % 4);
    for (int line_idx = 0; line_idx < lines; ++line_idx) {
        text += u'\x01';
        if (random() % 3 == 0) {
            text += u'|';
        }
        text.append(1 + random() % 12, u'l');
        text += u'\x02';
        text.append(random() % 10, u'v');
    }
    return text;
}

// A random tree of `count` nodes: each node's parent is one of the last few
// nodes or any node, so trees come out both deep and bushy. Some collapsible
// nodes show their details and some nodes are folded.
void BuildRandomTree(STestTree& tree, int count, unsigned seed) {
    // std::mt19937 yields the same sequence for a seed on every platform, so a failing case can be
    // repeated. Adding or moving a draw changes the trees that the seeds stand for.
    std::mt19937 random(seed);
    tree.layout.SetRoot(RandomText(random).c_str());
    tree.parents = {kNodeNone};
    tree.children = {{}};
    for (int node_idx = 1; node_idx < count; ++node_idx) {
        const int existing = static_cast<int>(tree.parents.size());
        // With 10 nodes present the first branch picks from 5 to 9 and the second from 0 to 9;
        // std::min keeps the first branch in range while fewer than five nodes exist.
        const int parent = random() % 2 == 0 ? existing - 1 - static_cast<int>(random() % std::min(existing, 5))
                                             : static_cast<int>(random() % existing);
        const bool first = random() % 5 == 0;
        const STreeLayoutNodeRef added = tree.layout.AddNode(tree.layout.GetNode(parent), RandomText(random).c_str(),
                                                             /*measure=*/true, first);
        // The index is the key into parents and children, so both lists are right only while the
        // layout numbers nodes in the order they are added.
        ASSERT_EQ(added.GetIndex(), node_idx);
        tree.parents.push_back(parent);
        tree.children.emplace_back();
        std::vector<std::int32_t>& siblings = tree.children[static_cast<size_t>(parent)];
        // Mirrors the order asked of the layout, so front() is the first child in tree order,
        // which need not be the first one added.
        siblings.insert(first ? siblings.begin() : siblings.end(), node_idx);
    }
    for (std::int32_t node = 0; node < count; ++node) {
        if (tree.Node(node).Has(kTreeNodeCollapsible) && random() % 2 == 0) {
            // Showing the details changes what counts for the size, so the box is measured again
            // once the flag is set.
            tree.layout.GetNodeData(tree.layout.GetNode(node))->flags |= kTreeNodeDetailsShown;
            tree.layout.MeasureNode(tree.layout.GetNode(node));
        }
    }
    // A parent has a lower index than its children, so counting down folds inner nodes before
    // outer ones and can leave folds inside folded subtrees. The root is left out and stays
    // expanded.
    for (std::int32_t node = count - 1; node > 0; --node) {
        if (tree.layout.HasChildren(node) && random() % 8 == 0) {
            tree.layout.ToggleExpanded(tree.layout.GetNode(node));
        }
    }
}

struct RandomTreeCase {
    const char* name;
    int count;
    unsigned seed;
};
const RandomTreeCase kRandomTrees[] = {
    {"root_only", 1, 1},  {"two_nodes", 2, 2}, {"small", 12, 3},         {"thirty", 30, 4},
    {"hundreds", 400, 5}, {"large", 2000, 6},  {"large_other", 2000, 7},
};

// No two visible boxes share a pixel, and every box lies on the canvas.
void ExpectNoOverlap(const STestTree& tree) {
    const std::set<std::int32_t> visible = tree.Visible();
    const std::vector<std::int32_t> nodes(visible.begin(), visible.end());
    const RECT& canvas = tree.layout.GetCanvas();
    int faults = 0;
    // The limit of five keeps a broken layout from flooding the log. It is tested per outer box,
    // so a single box can still report more. All pairs are compared, up to 1,999,000 for 2000
    // visible nodes.
    for (size_t first_idx = 0; first_idx < nodes.size() && faults < 5; ++first_idx) {
        const RECT& box = tree.Node(nodes[first_idx]).box;
        if (box.left < canvas.left || box.top < canvas.top || box.right > canvas.right || box.bottom > canvas.bottom) {
            ADD_FAILURE() << "node " << nodes[first_idx] << " lies outside the canvas";
            ++faults;
        }
        for (size_t second_idx = first_idx + 1; second_idx < nodes.size(); ++second_idx) {
            const RECT& other = tree.Node(nodes[second_idx]).box;
            // Right and bottom edges are exclusive: a box ending at x = 10 and one starting at x =
            // 10 do not overlap.
            if (box.left < other.right && other.left < box.right && box.top < other.bottom && other.top < box.bottom) {
                ADD_FAILURE() << "nodes " << nodes[first_idx] << " and " << nodes[second_idx] << " overlap";
                ++faults;
            }
        }
    }
}

TEST(TreeLayout, MeasuringSizesTheBoxFromTitleAndShownDetails) {
    struct Case {
        const char* name;
        std::u16string text;
        bool show_details;
        int width;
        int height;
    };
    // The literals are split after an escape because \x takes every hex digit that follows:
    // "\x01Cost" in one piece would read the C as part of the number, and "\x021000" would swallow
    // the digits.
    const Case cases[] = {
        // 4 characters + 12, made odd; one line + 2, made odd.
        {"title_only", u"Scan", false, 41, 19},
        // The widest pair "Rows" + "1000" (56) beats the title and "|Cond" (5 + 28 + 21).
        {"details",
         u"Join\x01Rows\x02"
         u"1000\x01|Cond\x02"
         u"a=b\x01",
         false, 69, 3 * kLineHeight + 2},
        // A '|' label is measured without the '|' and 5 wider.
        {"guide_label", u"J\x01|Condition\x02x\x01", false, 5 + 63 + 7 + 12, 2 * kLineHeight + 2 + 1},
        // Collapsible: room for the arrow; details count only when shown.
        {"collapsed",
         u"+Sort\x01"
         u"Cost\x02"
         u"12345678\x01",
         false, 28 + 10 + 12 + 1, 19},
        {"collapsible_shown",
         u"+Sort\x01"
         u"Cost\x02"
         u"12345678\x01",
         true, 28 + 56 + 12 + 1, 2 * kLineHeight + 2 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFixedMeasurer measurer;
        KTreeLayout layout(measurer);
        const STreeLayoutNodeRef root = layout.SetRoot(u"root");
        // The node is measured as it is added, so its size can be read without a Relayout.
        const STreeLayoutNodeRef node = layout.AddNode(root, c.text.c_str(), /*measure=*/true, false);
        // In "collapsible_shown" the pair "Cost" + "12345678" takes 28 + 56 = 84, more than the
        // title with its arrow (28 + 10); 84 + 12 = 96 is made odd, giving 97.
        if (c.show_details) {
            layout.ToggleDetails(node);
        }
        const STreeLayoutNode& data = *layout.GetNodeData(node);
        EXPECT_EQ(Width(data.box), c.width);
        EXPECT_EQ(Height(data.box), c.height);
        EXPECT_EQ(data.line_height, kLineHeight);
    }
}

TEST(TreeLayout, HorizontalParentsSitAtTheirFirstChildAndBoxesNeverOverlap) {
    for (const RandomTreeCase& c : kRandomTrees) {
        SCOPED_TRACE(c.name);
        STestTree tree;
        BuildRandomTree(tree, c.count, c.seed);
        tree.layout.SetHorizontal(true);
        tree.layout.Relayout(/*measure_all=*/true);
        for (const std::int32_t node : tree.Visible()) {
            const std::vector<std::int32_t>& children = tree.Children(node);
            // Leaves have no child to compare with, and a folded node's children are hidden, so
            // the rule is checked on expanded parents only.
            if (children.empty() || !tree.Node(node).Has(kTreeNodeExpanded)) {
                continue;
            }
            const RECT& parent_box = tree.Node(node).box;
            ASSERT_EQ(parent_box.top, tree.Node(children.front()).box.top) << "node " << node;
            // Strictly greater, so at least one free pixel lies between a parent and its first
            // child.
            ASSERT_GT(tree.Node(children.front()).box.left, parent_box.right) << "node " << node;
        }
        ExpectNoOverlap(tree);
    }
}

TEST(TreeLayout, VerticalBoxesNeverOverlapAndParentsCentreOverTheirChildren) {
    for (const RandomTreeCase& c : kRandomTrees) {
        SCOPED_TRACE(c.name);
        STestTree tree;
        BuildRandomTree(tree, c.count, c.seed);
        tree.layout.SetHorizontal(false);
        tree.layout.Relayout(/*measure_all=*/true);
        ExpectNoOverlap(tree);
        for (const std::int32_t node : tree.Visible()) {
            const std::vector<std::int32_t>& children = tree.Children(node);
            if (children.empty() || !tree.Node(node).Has(kTreeNodeExpanded)) {
                continue;
            }
            // Integer middle: a box 41 wide at left 10 has its centre at 30. The mean of the two
            // outer centres is cut to a whole pixel as well, 30 and 95 giving 62; children between
            // them have no say.
            auto centre = [](const RECT& box) { return box.left + Width(box) / 2; };
            const RECT& first = tree.Node(children.front()).box;
            const RECT& last = tree.Node(children.back()).box;
            ASSERT_EQ(centre(tree.Node(node).box), (centre(first) + centre(last)) / 2) << "node " << node;
            ASSERT_EQ(first.top, tree.Node(node).box.bottom + 20) << "node " << node;
        }
    }
}

TEST(TreeLayout, FoldingHidesTheSubtreeAndUnfoldingRestoresWhatWasExpanded) {
    for (const RandomTreeCase& c : kRandomTrees) {
        SCOPED_TRACE(c.name);
        STestTree tree;
        BuildRandomTree(tree, c.count, c.seed);
        // A visible folded node deep enough to have an ancestor below the
        // root, whose subtree then holds a fold of its own.
        std::int32_t target = 0;
        // A visible node has only expanded ancestors, so its grandparent is unfolded and the first
        // toggle below folds it. That grandparent may be the root. Without a match the root stays
        // the target, and BuildRandomTree does not fold it.
        for (const std::int32_t node : tree.Visible()) {
            if (tree.layout.HasChildren(node) && !tree.Node(node).Has(kTreeNodeExpanded) &&
                tree.parents[node] != kNodeNone && tree.parents[tree.parents[node]] != kNodeNone) {
                target = tree.parents[tree.parents[node]];
                break;
            }
        }
        // True only for the tree of one node, which has nothing to fold.
        if (!tree.layout.HasChildren(target)) {
            continue;
        }
        for (const bool horizontal : {true, false}) {
            tree.layout.SetHorizontal(horizontal);
            // The boxes were measured while the tree was built, so only their placement is redone.
            tree.layout.Relayout(/*measure_all=*/false);
            const std::set<std::int32_t> before = tree.Visible();

            ASSERT_TRUE(tree.layout.ToggleExpanded(tree.layout.GetNode(target)));
            EXPECT_FALSE(tree.Node(target).Has(kTreeNodeExpanded));
            for (std::int32_t node = 0; node < c.count; ++node) {
                // The target is not below itself, so it has to stay visible; nodes outside its
                // subtree keep the state they had.
                const bool expected = tree.IsBelow(node, target) ? false : before.count(node) != 0;
                ASSERT_EQ(tree.Node(node).Has(kTreeNodeVisible), expected) << "node " << node;
            }
            ExpectNoOverlap(tree);

            ASSERT_TRUE(tree.layout.ToggleExpanded(tree.layout.GetNode(target)));
            // Comparing the whole set catches an inner fold that was opened along with the target.
            // It also means the vertical pass starts from the same visible nodes as the horizontal
            // one.
            EXPECT_EQ(tree.Visible(), before);
            ExpectNoOverlap(tree);
        }
    }
}

TEST(TreeLayout, HitTestAndClicksOnTheTitleArrowAndFoldButton) {
    for (const bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        KFixedMeasurer measurer;
        KTreeLayout layout(measurer);
        const STreeLayoutNodeRef root = layout.SetRoot(u"Select");
        const STreeLayoutNodeRef sort = layout.AddNode(root,
                                                       u"+Sort\x01"
                                                       u"Cost\x02"
                                                       u"12\x01Rows\x02"
                                                       u"4\x01",
                                                       true, false);
        const STreeLayoutNodeRef scan = layout.AddNode(sort, u"Scan", true, false);
        const STreeLayoutNodeRef leaf = layout.AddNode(root, u"Leaf", true, false);
        layout.SetHorizontal(horizontal);
        layout.Relayout(/*measure_all=*/false);
        // Returns a copy, so sort_box keeps the collapsed size while later clicks change the node.
        auto box = [&](STreeLayoutNodeRef node) { return layout.GetNodeData(node)->box; };

        struct Probe {
            const char* name;
            POINT point;
            ETreeHit hit;
            STreeLayoutNodeRef node;
        };
        const RECT sort_box = box(sort);
        const POINT leaf_button = layout.ExpandButtonCentre(*layout.GetNodeData(leaf));
        // "+Sort" is collapsible, so its title line splits into arrow and title; "Scan" has no '+'
        // and a point on its title counts as Box. "Leaf" has no children, so the spot where a
        // button would sit falls through to the box.
        const Probe probes[] = {
            {"title", {sort_box.left + 20, sort_box.top + 3}, ETreeHit::Title, sort},
            {"arrow", {sort_box.left + 5, sort_box.top + 3}, ETreeHit::Arrow, sort},
            {"button", layout.ExpandButtonCentre(*layout.GetNodeData(sort)), ETreeHit::Button, sort},
            {"plain_title_is_box", {box(scan).left + 3, box(scan).top + 3}, ETreeHit::Box, scan},
            {"leaf_has_no_button", leaf_button, ETreeHit::Box, leaf},
            {"outside", {box(root).left - 3, box(root).top - 3}, ETreeHit::None, STreeLayoutNodeRef()},
        };
        for (const Probe& probe : probes) {
            SCOPED_TRACE(probe.name);
            // A new handle for each probe, so "outside" is compared with a null handle and not
            // with the node of the probe before.
            STreeLayoutNodeRef hit_node;
            EXPECT_EQ(layout.HitTest(probe.point, &hit_node), probe.hit);
            EXPECT_EQ(hit_node.GetIndex(), probe.node.GetIndex());
        }

        // A title click shows the details and the box grows; the arrow hides
        // them again.
        const int collapsed_height = Height(sort_box);
        EXPECT_TRUE(layout.Click(probes[0].point));
        EXPECT_TRUE(layout.GetNodeData(sort)->Has(kTreeNodeDetailsShown));
        // The title plus the Cost and Rows lines: 3 * 17 + 2 = 53, already odd.
        EXPECT_EQ(Height(box(sort)), 3 * kLineHeight + 2);
        EXPECT_GT(Height(box(sort)), collapsed_height);
        // Read again after the click, since the grown box may have been placed elsewhere.
        const RECT shown = box(sort);
        EXPECT_TRUE(layout.Click(POINT{shown.left + 5, shown.top + 3}));
        EXPECT_EQ(Height(box(sort)), collapsed_height);

        // The fold button hides the child and brings it back.
        EXPECT_TRUE(layout.Click(layout.ExpandButtonCentre(*layout.GetNodeData(sort))));
        EXPECT_FALSE(layout.GetNodeData(scan)->Has(kTreeNodeVisible));
        EXPECT_TRUE(layout.Click(layout.ExpandButtonCentre(*layout.GetNodeData(sort))));
        EXPECT_TRUE(layout.GetNodeData(scan)->Has(kTreeNodeVisible));
        // A box click changes nothing.
        EXPECT_FALSE(layout.Click(POINT{box(scan).left + 3, box(scan).top + 3}));
    }
}

TEST(TreeLayout, BadHandlesAddNothing) {
    KFixedMeasurer measurer;
    KTreeLayout layout(measurer);
    const STreeLayoutNodeRef root = layout.SetRoot(u"root");
    EXPECT_TRUE(layout.AddNode(STreeLayoutNodeRef(), u"x", true, false).IsNull());
    KTreeLayout other(measurer);
    // This root is the first node of its own layout, just as root is here, so its index alone
    // would pass as valid; the handle has to be refused for belonging to another layout.
    EXPECT_TRUE(layout.AddNode(other.SetRoot(u"other"), u"x", true, false).IsNull());
    EXPECT_TRUE(layout.GetNode(5).IsNull());
    EXPECT_FALSE(layout.ToggleExpanded(STreeLayoutNodeRef()));
    // Only the root is left after the refused calls, and a lone root has no link.
    EXPECT_EQ(layout.GetNodeCount(), 1);
    EXPECT_EQ(layout.GetLinks().size(), 0u);
    (void)root;
}

} // namespace
