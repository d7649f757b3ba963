#pragma once
// KNodeTree<Payload>: a tree whose nodes all live in one vector and refer to
// each other by index, so building a document is a handful of allocations.
// Each node is the payload followed by five links (parent, first child, last
// child, previous sibling, next sibling); kNodeNone means no link. Node 0 is
// the root. Nodes are only appended (or all cleared), so an index stays valid
// for the life of the tree while a node's address changes when the vector
// grows: hold indexes or KNodeRef handles, never node references, across an
// insertion.
//
// KNodeRef<Payload>: the by-value handle callers walk the tree with, {tree,
// word}; the word holds the node index in bits 0-30 and the walk flag of Next
// in bit 31. The handle with index kNodeNone is the null handle.
//
// Access by index (GetNode) throws KException "Invalid node Index." for an
// index outside the tree; navigation that answers with an index or a handle
// answers none instead.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "foundation/exception.h"

inline constexpr std::int32_t kNodeNone = 0x7FFFFFFF;

template <typename Payload> class KNodeRef;

template <typename Payload> class KNodeTree {
public:
    struct Node {
        Payload payload{};
        std::int32_t parent = kNodeNone;
        std::int32_t first_child = kNodeNone;
        std::int32_t last_child = kNodeNone;
        std::int32_t previous = kNodeNone;
        std::int32_t next = kNodeNone;
    };

    KNodeTree() = default;

    std::int32_t GetCount() const {
        return static_cast<std::int32_t>(m_nodes.size());
    }
    bool IsValidIndex(std::int32_t index) const {
        return index >= 0 && index < GetCount();
    }
    void Reserve(std::int32_t count) {
        m_nodes.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    }

    // Throws KException "Invalid node Index." for an index outside the tree.
    Node& GetNode(std::int32_t index) {
        CheckIndex(index);
        return m_nodes[static_cast<std::size_t>(index)];
    }
    const Node& GetNode(std::int32_t index) const {
        CheckIndex(index);
        return m_nodes[static_cast<std::size_t>(index)];
    }

    // The first child; kNodeNone for a node without children or an invalid
    // index.
    std::int32_t FirstChildIndex(std::int32_t index) const {
        return IsValidIndex(index) ? m_nodes[static_cast<std::size_t>(index)].first_child : kNodeNone;
    }

    // Handle of node 0; an empty tree first gets an empty root.
    KNodeRef<Payload> GetRoot() {
        if (m_nodes.empty()) {
            AppendNode(Node{});
        }
        return KNodeRef<Payload>(this, 0);
    }

    // Appends a node with the payload as the last child of `parent`; returns
    // its index. An invalid parent adds nothing and gives kNodeNone.
    std::int32_t AppendChild(const Payload& payload, std::int32_t parent) {
        if (!IsValidIndex(parent)) {
            return kNodeNone;
        }
        Node node;
        node.payload = payload;
        node.parent = parent;
        node.previous = m_nodes[static_cast<std::size_t>(parent)].last_child;
        const std::int32_t index = AppendNode(node);
        Node& parent_node = m_nodes[static_cast<std::size_t>(parent)];
        if (parent_node.last_child == kNodeNone) {
            parent_node.first_child = index;
        } else {
            m_nodes[static_cast<std::size_t>(parent_node.last_child)].next = index;
        }
        parent_node.last_child = index;
        return index;
    }
    std::int32_t AppendChild(std::int32_t parent) {
        return AppendChild(Payload{}, parent);
    }

    // Appends an empty node and links it directly after `sibling` in the
    // sibling chain (kNodeNone: linked nowhere). The node shares the sibling's
    // parent, and becomes the parent's last child when the sibling was; for
    // the parentless attribute chains of a document both are none. Returns the
    // new index; throws KException for an invalid sibling, adding nothing.
    std::int32_t InsertNodeAfter(std::int32_t sibling) {
        if (sibling == kNodeNone) {
            return AppendNode(Node{});
        }
        CheckIndex(sibling);
        Node node;
        node.parent = m_nodes[static_cast<std::size_t>(sibling)].parent;
        node.previous = sibling;
        node.next = m_nodes[static_cast<std::size_t>(sibling)].next;
        const std::int32_t index = AppendNode(node);
        if (node.next != kNodeNone) {
            m_nodes[static_cast<std::size_t>(node.next)].previous = index;
        }
        m_nodes[static_cast<std::size_t>(sibling)].next = index;
        if (node.parent != kNodeNone && m_nodes[static_cast<std::size_t>(node.parent)].last_child == sibling) {
            m_nodes[static_cast<std::size_t>(node.parent)].last_child = index;
        }
        return index;
    }

    // Inserts an empty node before the handle's node under the same parent and
    // returns its handle. A null handle, a handle of another tree or a node
    // without a parent gives the null handle and adds nothing; an invalid
    // index throws KException.
    KNodeRef<Payload> InsertBefore(KNodeRef<Payload> handle) {
        if (handle.IsNull() || handle.GetTree() != this) {
            return KNodeRef<Payload>();
        }
        const std::int32_t target = handle.GetIndex();
        CheckIndex(target);
        const std::int32_t parent = m_nodes[static_cast<std::size_t>(target)].parent;
        if (parent == kNodeNone) {
            return KNodeRef<Payload>();
        }
        Node node;
        node.parent = parent;
        node.next = target;
        node.previous = m_nodes[static_cast<std::size_t>(target)].previous;
        const std::int32_t index = AppendNode(node);
        m_nodes[static_cast<std::size_t>(target)].previous = index;
        if (node.previous != kNodeNone) {
            m_nodes[static_cast<std::size_t>(node.previous)].next = index;
        } else {
            m_nodes[static_cast<std::size_t>(parent)].first_child = index;
        }
        return KNodeRef<Payload>(this, index);
    }

    // Removes every node and makes one with the payload the root.
    void Reset(const Payload& root_payload) {
        Node root;
        root.payload = root_payload; // copied first: it may be a payload of this tree
        m_nodes.clear();
        AppendNode(root);
    }
    void Reset() {
        Reset(Payload{});
    }

    // Removes every node and frees the vector's storage.
    void FreeNodes() {
        std::vector<Node>().swap(m_nodes);
    }

private:
    void CheckIndex(std::int32_t index) const {
        if (!IsValidIndex(index)) {
            throw KException(u"Invalid node Index.");
        }
    }

    // Every index must stay below kNodeNone, which a link reserves for "none".
    std::int32_t AppendNode(const Node& node) {
        if (m_nodes.size() >= static_cast<std::size_t>(kNodeNone)) {
            throw std::bad_alloc();
        }
        m_nodes.push_back(node);
        return static_cast<std::int32_t>(m_nodes.size() - 1);
    }

    std::vector<Node> m_nodes;
};

// Members that a payload's module adds to its handles (the XML document adds
// FindChild, AddChild, ...): specialise KNodeRefOps<Ref, ThatPayload> and reach
// the handle through static_cast<Ref&>(*this). It must add no data.
template <typename Ref, typename Payload> class KNodeRefOps {};

template <typename Payload> class KNodeRef : public KNodeRefOps<KNodeRef<Payload>, Payload> {
public:
    using Tree = KNodeTree<Payload>;
    using Node = typename Tree::Node;

    KNodeRef() = default;
    // `entering` sets the walk flag, as a depth-first walk with Next starts.
    KNodeRef(Tree* tree, std::int32_t index, bool entering = false) : m_tree(tree), m_word(MakeWord(index, entering)) {
    }

    Tree* GetTree() const {
        return m_tree;
    }
    std::int32_t GetIndex() const {
        return static_cast<std::int32_t>(m_word & kIndexMask);
    }
    bool IsNull() const {
        return m_tree == nullptr || GetIndex() == kNodeNone;
    }
    // The walk flag: set while Next is entering the node, clear when leaving.
    bool IsEntering() const {
        return (m_word & kWalkFlag) != 0;
    }
    void SetEntering(bool entering) {
        m_word = MakeWord(GetIndex(), entering);
    }

    // Throws KException "Invalid node Index." for a null or invalid handle.
    Node& GetNode() const {
        if (m_tree == nullptr) {
            throw KException(u"Invalid node Index.");
        }
        return m_tree->GetNode(GetIndex());
    }

    // The null handle when there is no such node.
    KNodeRef FirstChild() const {
        if (IsNull()) {
            return KNodeRef();
        }
        return Related(m_tree->FirstChildIndex(GetIndex()));
    }
    KNodeRef NextSibling() const {
        if (IsNull() || !m_tree->IsValidIndex(GetIndex())) {
            return KNodeRef();
        }
        return Related(m_tree->GetNode(GetIndex()).next);
    }

    // One step of a depth-first walk that meets every node twice: entering
    // (flag set) it moves to the first child, or turns to leave a leaf;
    // leaving (flag clear) it moves on to enter the next sibling, or to leave
    // the parent. Leaving a node without a parent (the root) ends the walk with
    // the null handle. A walk starts at a node with the flag set and ends at
    // the null handle or back at its start node with the flag clear.
    void Next() {
        if (IsNull()) {
            return;
        }
        const std::int32_t index = GetIndex();
        if (!m_tree->IsValidIndex(index)) {
            *this = KNodeRef();
            return;
        }
        const Node& node = m_tree->GetNode(index);
        if (IsEntering()) {
            m_word = node.first_child != kNodeNone ? MakeWord(node.first_child, /*entering=*/true)
                                                   : MakeWord(index, /*entering=*/false);
            return;
        }
        if (node.next != kNodeNone) {
            m_word = MakeWord(node.next, /*entering=*/true);
            return;
        }
        if (node.parent == kNodeNone) {
            *this = KNodeRef();
            return;
        }
        m_word = MakeWord(node.parent, /*entering=*/false);
    }

    // True when either handle is null or the indexes differ; the walk flag and
    // the trees are not compared. Two null handles are therefore unequal, which
    // ends a loop that runs while a handle differs from an end handle.
    friend bool operator!=(const KNodeRef& a, const KNodeRef& b) {
        return a.IsNull() || b.IsNull() || a.GetIndex() != b.GetIndex();
    }
    friend bool operator==(const KNodeRef& a, const KNodeRef& b) {
        return !(a != b);
    }

private:
    static constexpr std::uint32_t kWalkFlag = 0x80000000u;
    static constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;

    static std::uint32_t MakeWord(std::int32_t index, bool entering) {
        return (static_cast<std::uint32_t>(index) & kIndexMask) | (entering ? kWalkFlag : 0u);
    }
    KNodeRef Related(std::int32_t index) const {
        return index == kNodeNone ? KNodeRef() : KNodeRef(m_tree, index);
    }

    Tree* m_tree = nullptr;
    std::uint32_t m_word = static_cast<std::uint32_t>(kNodeNone);
};
