/*
 * Builds small trees, changes them and walks them through handles. Nodes are named by index and
 * linked to their parent, children and neighbours; a handle joins a tree, an index and a
 * direction. Next moves a handle depth first, passing a node once on the way in and once on the
 * way out. After a change the links are compared in both directions, since one insertion has to
 * update several of them.
 */
#include "foundation/node_tree.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

using Tree = KNodeTree<char>;
using Ref = KNodeRef<char>;

// Root A with children B and C; B has a child D.
struct SampleTree {
    Tree tree;
    std::int32_t a, b, c, d;
    SampleTree() {
        tree.Reset('A');
        a = 0;
        b = tree.AppendChild('B', a);
        c = tree.AppendChild('C', a);
        // D is added last although a walk reaches it before C, so a walk that merely followed the
        // order of creation would be noticed.
        d = tree.AppendChild('D', b);
    }
};

// "A+" for entering A, "A-" for leaving it, until the walk ends.
std::vector<std::string> Walk(Tree& tree, std::int32_t start) {
    std::vector<std::string> steps;
    const Ref first(&tree, start, /*entering=*/true);
    Ref ref = first;
    // Stops at the null handle or on leaving the start node, whichever comes first; a walk from B
    // would otherwise go on to C. The loop ends before that last step is recorded, so the code
    // below it adds the step.
    do {
        steps.push_back(std::string(1, ref.GetNode().payload) + (ref.IsEntering() ? "+" : "-"));
        ref.Next();
    } while (!ref.IsNull() && !(ref.GetIndex() == first.GetIndex() && !ref.IsEntering()));
    if (!ref.IsNull()) {
        steps.push_back(std::string(1, ref.GetNode().payload) + "-");
    }
    return steps;
}

// Every link must have its mirror: a child's parent, sibling chains both ways,
// first and last child at the ends of the chain.
void ExpectConsistent(const Tree& tree) {
    for (std::int32_t index = 0; index < tree.GetCount(); ++index) {
        const auto& node = tree.GetNode(index);
        SCOPED_TRACE(index);
        if (node.next != kNodeNone) {
            EXPECT_EQ(tree.GetNode(node.next).previous, index);
        }
        if (node.previous != kNodeNone) {
            EXPECT_EQ(tree.GetNode(node.previous).next, index);
        }
        std::int32_t last = kNodeNone;
        for (std::int32_t child = node.first_child; child != kNodeNone; child = tree.GetNode(child).next) {
            EXPECT_EQ(tree.GetNode(child).parent, index);
            last = child;
        }
        // For a node without children last is still kNodeNone, so last_child must be kNodeNone
        // too.
        EXPECT_EQ(node.last_child, last);
        if (node.first_child != kNodeNone) {
            EXPECT_EQ(tree.GetNode(node.first_child).previous, kNodeNone);
        }
    }
}

std::string ChildPayloads(Tree& tree, std::int32_t parent) {
    std::string text;
    for (Ref child = Ref(&tree, parent).FirstChild(); !child.IsNull(); child = child.NextSibling()) {
        text += child.GetNode().payload;
    }
    return text;
}

TEST(KNodeTreeTest, HandleIsTwoWords) {
    // Checked at compile time: the index and the direction must share the room of one pointer
    // beside the tree pointer.
    static_assert(sizeof(Ref) == 2 * sizeof(void*));
}

TEST(KNodeTreeTest, DepthFirstWalkEntersAndLeavesEveryNode) {
    SampleTree sample;
    EXPECT_THAT(Walk(sample.tree, sample.a), ElementsAre("A+", "B+", "D+", "D-", "B-", "C+", "C-", "A-"));
    EXPECT_THAT(Walk(sample.tree, sample.b), ElementsAre("B+", "D+", "D-", "B-"));
    ExpectConsistent(sample.tree);
}

TEST(KNodeTreeTest, WalkFromTheRootEndsWithTheNullHandle) {
    SampleTree sample;
    Ref ref(&sample.tree, 0, /*entering=*/true);
    int steps = 0;
    // The limit of 100 ends a walk that goes in circles. Four nodes take seven moves from entering
    // A to leaving it, and the eighth gives the null handle.
    while (!ref.IsNull() && steps < 100) {
        ref.Next();
        ++steps;
    }
    EXPECT_EQ(steps, 8);
    ref.Next();
    EXPECT_TRUE(ref.IsNull());
}

TEST(KNodeTreeTest, BadIndexThrowsForAccessAndAnswersNoneForNavigation) {
    Tree tree;
    tree.Reset('R');
    for (int child_idx = 0; child_idx < 4; ++child_idx) {
        tree.AppendChild('x', 0);
    }
    ASSERT_EQ(tree.GetCount(), 5);
    // With five nodes, 5 is the first index past the end.
    for (std::int32_t index : {5, -1, kNodeNone}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(tree.IsValidIndex(index));
        try {
            tree.GetNode(index);
            ADD_FAILURE() << "no exception";
        } catch (KException error) {
            EXPECT_EQ(error.message, u"Invalid node Index.");
        }
        EXPECT_EQ(tree.FirstChildIndex(index), kNodeNone);
        EXPECT_TRUE(Ref(&tree, index).NextSibling().IsNull());
        EXPECT_TRUE(Ref(&tree, index).FirstChild().IsNull());
        EXPECT_EQ(tree.AppendChild('y', index), kNodeNone);
    }
    EXPECT_EQ(tree.GetCount(), 5);
    // Unlike AppendChild this throws on a bad index, and the count below must show that no node
    // was added first. kNodeNone is accepted, though: it starts a chain without a parent.
    EXPECT_THROW(tree.InsertNodeAfter(5), KException);
    EXPECT_THROW(Ref().GetNode(), KException);
    EXPECT_EQ(tree.GetCount(), 5);
}

TEST(KNodeTreeTest, GetRootCreatesTheRootOnce) {
    Tree tree;
    Ref root = tree.GetRoot();
    EXPECT_EQ(tree.GetCount(), 1);
    EXPECT_EQ(root.GetIndex(), 0);
    EXPECT_EQ(root.GetNode().parent, kNodeNone);
    EXPECT_EQ(root.GetNode().first_child, kNodeNone);
    tree.GetRoot();
    EXPECT_EQ(tree.GetCount(), 1);
}

TEST(KNodeTreeTest, InsertBeforePlacesTheNewSibling) {
    struct Case {
        const char* name;
        char target;
        std::string expected_children; // of A; the new node's payload is '\0', shown as '_'
    };
    const Case kCases[] = {
        {"before_first_child", 'B', "_BC"},
        {"before_last_child", 'C', "B_C"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SampleTree sample;
        const std::int32_t target = c.target == 'B' ? sample.b : sample.c;
        Ref inserted = sample.tree.InsertBefore(Ref(&sample.tree, target));
        ASSERT_FALSE(inserted.IsNull());
        inserted.GetNode().payload = '_';
        EXPECT_EQ(ChildPayloads(sample.tree, sample.a), c.expected_children);
        ExpectConsistent(sample.tree);
    }

    SampleTree sample;
    EXPECT_TRUE(sample.tree.InsertBefore(Ref(&sample.tree, 0)).IsNull()); // the root has no parent
    EXPECT_TRUE(sample.tree.InsertBefore(Ref()).IsNull());
    Tree other;
    other.Reset('Z');
    EXPECT_TRUE(sample.tree.InsertBefore(Ref(&other, 0)).IsNull());
    // The refused calls must not leave a node behind.
    EXPECT_EQ(sample.tree.GetCount(), 4);
}

TEST(KNodeTreeTest, InsertNodeAfterLinksIntoTheChain) {
    // An attribute-like chain without a parent.
    Tree tree;
    tree.Reset('E');
    const std::int32_t first = tree.InsertNodeAfter(kNodeNone);
    const std::int32_t second = tree.InsertNodeAfter(first);
    // Inserted after first when second already follows it, so the chain has to become first,
    // between, second.
    const std::int32_t between = tree.InsertNodeAfter(first);
    EXPECT_EQ(tree.GetNode(first).next, between);
    EXPECT_EQ(tree.GetNode(between).next, second);
    EXPECT_EQ(tree.GetNode(between).parent, kNodeNone);
    ExpectConsistent(tree);

    // After a parent's last child, the new node takes over as the last child,
    // so a later AppendChild still links at the end.
    SampleTree sample;
    const std::int32_t added = sample.tree.InsertNodeAfter(sample.c);
    sample.tree.GetNode(added).payload = 'X';
    sample.tree.AppendChild('Y', sample.a);
    EXPECT_EQ(ChildPayloads(sample.tree, sample.a), "BCXY");
    ExpectConsistent(sample.tree);
}

TEST(KNodeTreeTest, HandleComparison) {
    SampleTree sample;
    const Ref b(&sample.tree, sample.b);
    const Ref b_entering(&sample.tree, sample.b, /*entering=*/true);
    // The direction takes no part in the comparison.
    EXPECT_FALSE(b != b_entering);
    EXPECT_TRUE(b != Ref(&sample.tree, sample.c));
    // Null handles differ even from each other, so test for the end with IsNull and not by
    // comparing.
    EXPECT_TRUE(Ref() != Ref());
    EXPECT_TRUE(b != Ref());
}

TEST(KNodeTreeTest, ResetAndFreeNodes) {
    SampleTree sample;
    // The payload passed in sits in a node that Reset discards, so its value has to reach the new
    // root before the old nodes go.
    sample.tree.Reset(sample.tree.GetNode(sample.d).payload);
    EXPECT_EQ(sample.tree.GetCount(), 1);
    EXPECT_EQ(sample.tree.GetRoot().GetNode().payload, 'D');
    // Reset leaves a single root behind, while FreeNodes leaves no node at all.
    sample.tree.FreeNodes();
    EXPECT_EQ(sample.tree.GetCount(), 0);
}

} // namespace
