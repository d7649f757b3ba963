/*
 * A tree widget that keeps its own multi-selection beside Qt's current item, the caret, and paints
 * both through its own delegate. Mouse and keyboard handlers move the caret; the change arrives in
 * OnCurrentChanged(), which updates m_selection by the modifiers unless MoveCaret() or a row
 * removal caused it. m_selection, m_tip_item, m_last_hit and m_press_item are plain item pointers,
 * so ForgetItem() must drop them before their items leave the tree. Texts, colours, states, sort
 * order and menus come from m_handler, which may be null in most paths.
 */
#include "framework/tree_server_ctrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

#include <algorithm>

#include "foundation/gui/clipboard_text.h"
#include "foundation/theme_colors.h"
#include "framework/tool_tip.h"
#include "platform/core/system_colors.h"
#include "platform/gui/key_map.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kStateColumnWidth = 17;
constexpr int kIconSize = 16;
constexpr int kIconRoom = 20;
constexpr int kTextPadding = 2;
// The first front mark starts 14 pixels left of the text and each further one 10 more: with the
// text at 77 they stand at 63, 53 and 43.
constexpr int kMarkFirstOffset = 14;
constexpr int kMarkSpacing = 10;
constexpr int kMarkHalfHeight = 5;
constexpr int kStateImageHalfHeight = 8;
constexpr int kTipGap = 2;
constexpr int kSearchTextLimit = 1023;

// Front marks, nearest to the text first.
//                          bit    image
constexpr struct {
    int bit;
    int image;
} kFrontMarks[] = {
    {0x100, 8}, {0x1, 0}, {0x2, 1}, {0x4, 2}, {0x8, 3},
};

// The tail mark goes by the highest bit of 0x3EF0 that is set.
constexpr int kTailMarkMask = 0x3EF0;
// The order matters: TreeStateTailImage() takes the first match, so higher bits must come before
// lower ones. 0x100 is absent because it belongs to the front marks.
constexpr struct {
    int bits;
    int image;
} kTailMarks[] = {
    {0x2000, 12}, {0x1000, 11}, {0x800, 10}, {0x400, 0}, {0x200, 9}, {0x80, 5}, {0x40, 7}, {0x20, 6}, {0x10, 5},
};

// Top-level items have no parent item, so their position has to be asked of the tree instead.
// Gives null after the last sibling.
QTreeWidgetItem* NextSibling(const QTreeWidget& tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    if (parent != nullptr) {
        const int next = parent->indexOfChild(item) + 1;
        return next < parent->childCount() ? parent->child(next) : nullptr;
    }
    const int next = tree.indexOfTopLevelItem(item) + 1;
    return next < tree.topLevelItemCount() ? tree.topLevelItem(next) : nullptr;
}

// Only the first 1023 characters of the label are searched, so a match beyond them is not found.
bool TextContains(const QTreeWidgetItem* item, const QString& text) {
    return item->text(0).left(kSearchTextLimit).contains(text, Qt::CaseInsensitive);
}

// A missing list or an index outside it draws nothing, which lets callers pass on the -1 of
// TreeStateTailImage() or a handler's state unchecked.
void DrawImage(QPainter& painter, const std::vector<QIcon>* images, int image, int x, int y) {
    if (images == nullptr || image < 0 || image >= static_cast<int>(images->size())) {
        return;
    }
    (*images)[static_cast<size_t>(image)].paint(&painter, QRect(x, y, kIconSize, kIconSize));
}

} // namespace

// Several marks can apply at once, and the result keeps the table's order: 0x105 gives {8, 0, 2},
// with image 8 drawn next to the text.
std::vector<int> TreeStateMarkImages(int state) {
    std::vector<int> images;
    for (const auto& mark : kFrontMarks) {
        if ((state & mark.bit) != 0) {
            images.push_back(mark.image);
        }
    }
    return images;
}

// Just one tail image is chosen: 0x240 has both 0x200 and 0x40 set and gives 9. Without a tail bit
// the result is -1.
int TreeStateTailImage(int state) {
    if ((state & kTailMarkMask) == 0) {
        return -1;
    }
    for (const auto& mark : kTailMarks) {
        if ((state & mark.bits) != 0) {
            return mark.image;
        }
    }
    return -1;
}

// Paints every item itself: the owner's colours, the multi-selection, the
// state marks and the state column, and lets the owner draw its own items.
class CTreeServerDelegate : public QStyledItemDelegate {
public:
    explicit CTreeServerDelegate(CTreeServerCtrl& tree) : QStyledItemDelegate(&tree), m_tree(tree) {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Keeps rows at least 18 pixels high, so a 16-pixel icon has room above and below. The
        // state column is added to the width because paint() shifts the icon and text right by it.
        size.setHeight(std::max(size.height(), kIconSize + 2));
        if ((m_tree.m_options & kTreeStateColumn) != 0) {
            size.rwidth() += kStateColumnWidth;
        }
        return size;
    }

    // Lays the row out from left to right, with x as the running edge. A cell starting at 40 with
    // a state column and an icon puts its text at 40 + 17 + 20 = 77; without either, the text
    // starts at the cell's edge.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QTreeWidgetItem* item = m_tree.itemFromIndex(index);
        if (item == nullptr) {
            return;
        }
        const QRect cell = option.rect;
        int x = cell.left();
        if ((m_tree.m_options & kTreeStateColumn) != 0) {
            PaintStateColumn(*painter, item, QRect(x, cell.top(), kStateColumnWidth, cell.height()));
            x += kStateColumnWidth;
        }
        const QIcon icon = item->icon(0);
        if (!icon.isNull()) {
            icon.paint(painter, QRect(x + 1, cell.top() + (cell.height() - kIconSize) / 2, kIconSize, kIconSize));
            x += kIconRoom;
        }
        const QString text = item->text(0);
        const int text_width = option.fontMetrics.horizontalAdvance(text) + 2 * kTextPadding;
        // The coloured box hugs the text rather than filling the row. QRect::right() is the last
        // pixel inside, hence the + 1 when the room left is counted.
        const QRect text_rect(x, cell.top(), std::min(text_width, cell.right() - x + 1), cell.height());

        COLORREF back = ColorRefFromQColor(m_tree.palette().color(QPalette::Base));
        COLORREF fore = ColorRefFromQColor(m_tree.palette().color(QPalette::Text));
        ItemColors(item, back, fore);
        painter->fillRect(text_rect, QColorFromColorRef(back));
        painter->setPen(QColorFromColorRef(fore));
        painter->setFont(option.font);
        painter->drawText(text_rect.adjusted(kTextPadding, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);

        // Whether the item counts as selected is read off the final back colour. While the tree
        // has the focus, m_sel_back is normally the highlight colour, which ItemColors() gives the
        // caret as well.
        if ((m_tree.m_options & kTreeOwnerDraw) != 0) {
            PaintOwnerParts(*painter, item, text_rect, back == m_tree.m_sel_back);
        }
    }

private:
    // back and fore come in holding the palette colours and are overwritten in rising priority:
    // caret, then owner, then multi-selection. The owner is not asked about the caret item, so it
    // cannot recolour it.
    void ItemColors(QTreeWidgetItem* item, COLORREF& back, COLORREF& fore) const {
        const bool drawn_selected = item == m_tree.currentItem();
        if (drawn_selected) {
            back = GetSysColor(m_tree.hasFocus() ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
            fore = GetSysColor(m_tree.hasFocus() ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        }
        const bool owner_colors = (m_tree.m_options & kTreeOwnerDraw) != 0 && m_tree.m_handler != nullptr;
        if (owner_colors && !drawn_selected && back != GetSysColor(COLOR_HIGHLIGHT)) {
            m_tree.m_handler->GetItemColors(m_tree, item, back, fore);
        }
        if ((m_tree.m_options & kTreeMultiSelect) == 0) {
            return;
        }
        const bool member = m_tree.IsInSelection(item);
        // Holding Ctrl counts as a multiple selection even with one member, so a caret on an
        // unselected item can be told from a selected one. The live keyboard is read here, not the
        // stored event modifiers.
        const bool many = m_tree.m_selection.size() > 1 ||
                          (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != Qt::NoModifier;
        // A caret outside the selection is drawn in plain theme colours, otherwise it would look
        // like one more selected item.
        if (drawn_selected && many && !member) {
            back = ThemeColorByIndex(CLR_T_BACKGROUND);
            fore = ThemeColorByIndex(CLR_T_TEXT);
            return;
        }
        // A lone member that is also the caret keeps the caret colours set above; a member
        // elsewhere, or one of several, takes the selection colours.
        if (member && (many || !drawn_selected)) {
            back = m_tree.m_sel_back;
            fore = m_tree.m_sel_text;
        }
    }

    // Here the handler's state is used directly as an image index, while PaintOwnerParts() reads
    // the same call's result as a set of bits. The background is filled first, so the column is
    // painted even without a handler or images.
    void PaintStateColumn(QPainter& painter, QTreeWidgetItem* item, const QRect& box) const {
        painter.fillRect(box, m_tree.palette().color(QPalette::Base));
        if (m_tree.m_handler == nullptr || m_tree.m_state_images == nullptr) {
            return;
        }
        const int image = m_tree.m_handler->GetItemState(m_tree, item);
        DrawImage(painter, m_tree.m_state_images, image, box.left(),
                  box.top() + box.height() / 2 - kStateImageHalfHeight);
    }

    void PaintOwnerParts(QPainter& painter, QTreeWidgetItem* item, const QRect& text_rect, bool selected) const {
        if (m_tree.m_handler == nullptr) {
            return;
        }
        const quintptr data = CTreeServerCtrl::ItemData(item);
        // The owner draws just the items whose data lies in this range, both ends included; the
        // marks below are handled for the others too.
        if (data >= kTreeOwnerDrawnDataMin && data <= kTreeOwnerDrawnDataMax) {
            m_tree.m_handler->DrawItem(m_tree, painter, item, text_rect, selected);
        }
        // With the state column on, the state is an image index already shown there, so it must
        // not be split into mark bits here.
        if (m_tree.m_state_images == nullptr || (m_tree.m_options & kTreeStateColumn) != 0) {
            return;
        }
        const int state = m_tree.m_handler->GetItemState(m_tree, item);
        const int y = text_rect.top() + 1 + text_rect.height() / 2 - kMarkHalfHeight;
        // Front marks run leftwards from the text, over the icon's area, while the tail mark
        // follows directly after the text box.
        int x = text_rect.left() - kMarkFirstOffset;
        for (const int image : TreeStateMarkImages(state)) {
            DrawImage(painter, m_tree.m_state_images, image, x, y);
            x -= kMarkSpacing;
        }
        DrawImage(painter, m_tree.m_state_images, TreeStateTailImage(state), text_rect.right() + 1, y);
    }

    CTreeServerCtrl& m_tree;
};

// ---- Items --------------------------------------------------------------------------------------

CTreeServerItem::CTreeServerItem(const QString& text, const QIcon& icon)
    : QTreeWidgetItem(kTreeServerItemType), m_icon(icon), m_display(text) {
}

CTreeServerItem::CTreeServerItem(QTreeWidgetItem* parent, const QString& text, const QIcon& icon)
    : CTreeServerItem(text, icon) {
    // Added once it is whole: the tree may ask for its texts at once.
    if (parent != nullptr) {
        parent->addChild(this);
    }
}

CTreeServerItem::CTreeServerItem(const CTreeServerItem& other)
    : QTreeWidgetItem(kTreeServerItemType), m_data(other.m_data), m_icon(other.m_icon), m_display(other.m_display) {
    // The base's copy would take the plain item type; its assignment keeps
    // the type and copies the rest.
    QTreeWidgetItem::operator=(other);
}

// The copy constructor brings the item's own values but no children, so the subtree is cloned
// here. Calling clone() on each child keeps the child's own class. The caller owns the result
// until it joins a tree.
QTreeWidgetItem* CTreeServerItem::clone() const {
    auto* copy = new CTreeServerItem(*this);
    for (int index = 0; index < childCount(); ++index) {
        copy->addChild(child(index)->clone());
    }
    return copy;
}

// An item outside a tree has no view to notify, so values set before it is added raise no signal.
void CTreeServerItem::Changed() {
    if (treeWidget() != nullptr) {
        emitDataChanged();
    }
}

void CTreeServerItem::SetData(quintptr data) {
    if (m_data != data) {
        m_data = data;
        Changed();
    }
}

// Answers column 0 from the members instead of the base's role storage. A null icon falls through,
// so a decoration of another kind kept by the base is still found.
QVariant CTreeServerItem::data(int column, int role) const {
    if (column == 0 && role == kTreeItemDataRole) {
        return QVariant::fromValue(m_data);
    }
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        return m_display;
    }
    if (column == 0 && role == Qt::DecorationRole && !m_icon.isNull()) {
        return m_icon;
    }
    return QTreeWidgetItem::data(column, role);
}

// The counterpart of data(): what data() reads from a member has to be written to that member, or
// the new value would stay hidden behind the old one.
void CTreeServerItem::setData(int column, int role, const QVariant& value) {
    if (column == 0 && role == kTreeItemDataRole) {
        SetData(value.value<quintptr>());
        return;
    }
    if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        // One text for both roles, as the base keeps it.
        if (m_display != value) {
            m_display = value;
            Changed();
        }
        return;
    }
    if (column == 0 && role == Qt::DecorationRole) {
        if (value.metaType() == QMetaType::fromType<QIcon>()) {
            // Wins over a decoration of another kind the base may hold.
            m_icon = value.value<QIcon>();
            Changed();
            return;
        }
        // Cleared before the base stores the value, because data() prefers a non-null m_icon and
        // would go on returning the old icon.
        m_icon = QIcon();
    }
    QTreeWidgetItem::setData(column, role, value);
}

namespace {

// Marks the tree as handling an input event whose modifiers judge the caret
// changes it causes.
class SInputScope {
public:
    SInputScope(bool& flag, Qt::KeyboardModifiers& stored, Qt::KeyboardModifiers modifiers) : m_flag(flag) {
        m_flag = true;
        stored = modifiers;
    }
    // Runs on early returns as well. The stored modifiers remain, but Modifiers() ignores them
    // once the flag is down.
    ~SInputScope() {
        m_flag = false;
    }
    SInputScope(const SInputScope&) = delete;
    SInputScope& operator=(const SInputScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

CTreeServerCtrl::CTreeServerCtrl(QWidget* parent)
    : QTreeWidget(parent), m_sel_back(ThemeColorByIndex(CLR_T_BACKGROUND)), m_sel_text(ThemeColorByIndex(CLR_T_TEXT)) {
    setHeaderHidden(true);
    setColumnCount(1);
    // Qt's own selection is switched off because m_selection takes its place; the current item
    // still works and serves as the caret.
    setSelectionMode(QAbstractItemView::NoSelection);
    setItemDelegate(new CTreeServerDelegate(*this));
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentChanged(current); });
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { OnItemExpanded(item); });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem*) { viewport()->update(); });
    // Ends the span that rowsAboutToBeRemoved() opens; until then caret changes leave the
    // selection alone.
    connect(model(), &QAbstractItemModel::rowsRemoved, this, [this] { m_removing_rows = false; });
    // A reset drops all items at once without row removal notices, so ForgetItem() is not reached
    // and the pointers are cleared here.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_selection.clear();
        m_tip_item = nullptr;
        m_last_hit = nullptr;
        m_press_item = nullptr;
    });
}

CTreeServerCtrl::~CTreeServerCtrl() {
    // Items die with the base class; their removal must not reach a tree
    // that is half gone.
    disconnect(model(), nullptr, this, nullptr);
}

void CTreeServerCtrl::SetOptions(int options) {
    m_options = options;
    // The state column changes the size hints, so a repaint alone would not be enough.
    doItemsLayout();
}

void CTreeServerCtrl::SetToolTipWnd(KToolTip* tip) {
    m_tip = tip;
    // Without tracking, Qt sends move events only while a button is down, and mouseMoveEvent()
    // shows tips only when none is.
    setMouseTracking(tip != nullptr);
}

void CTreeServerCtrl::SetSelectionColors(COLORREF back, COLORREF text) {
    m_sel_back = back;
    m_sel_text = text;
    viewport()->update();
}

// The palette is changed along with the selection colours because the delegate takes the plain
// item colours from it.
void CTreeServerCtrl::ApplyThemeColors() {
    m_sel_back = ThemeColorByIndex(CLR_T_BACKGROUND);
    m_sel_text = ThemeColorByIndex(CLR_T_TEXT);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColorFromColorRef(m_sel_back));
    colors.setColor(QPalette::Text, QColorFromColorRef(m_sel_text));
    setPalette(colors);
}

// A null item gives 0, which cannot be told from an item whose data is 0. Items of the tree's own
// type are read directly; other items keep the value under the same role in the base storage.
quintptr CTreeServerCtrl::ItemData(const QTreeWidgetItem* item) {
    if (item == nullptr) {
        return 0;
    }
    if (item->type() == kTreeServerItemType) {
        return static_cast<const CTreeServerItem*>(item)->Data();
    }
    return item->data(0, kTreeItemDataRole).value<quintptr>();
}

// Unlike ItemData(), this needs a non-null item.
void CTreeServerCtrl::SetItemData(QTreeWidgetItem* item, quintptr data) {
    if (item->type() == kTreeServerItemType) {
        static_cast<CTreeServerItem*>(item)->SetData(data);
        return;
    }
    item->setData(0, kTreeItemDataRole, QVariant::fromValue(data));
}

// Sorts one level: the children of parent, or the top-level items when parent is null. The items
// are taken out, ordered and put back, never deleted, so the saved pointers stay good. A tip open
// over one of them is closed by ForgetItem() on the way.
void CTreeServerCtrl::SortChildren(QTreeWidgetItem* parent) {
    if (m_handler == nullptr) {
        return;
    }
    // Taking the children out reports them as removed; they come back, so
    // the selection and the last hit are kept across.
    const std::vector<QTreeWidgetItem*> selection = m_selection;
    QTreeWidgetItem* const last_hit = m_last_hit;
    QTreeWidgetItem* const caret = currentItem();
    QList<QTreeWidgetItem*> children;
    if (parent != nullptr) {
        children = parent->takeChildren();
    } else {
        while (topLevelItemCount() > 0) {
            children.append(takeTopLevelItem(0));
        }
    }
    // The handler compares the data values, not the items. Those it calls equal keep their present
    // order.
    std::stable_sort(children.begin(), children.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return m_handler->CompareItems(*this, ItemData(a), ItemData(b)) < 0;
    });
    if (parent != nullptr) {
        parent->addChildren(children);
    } else {
        addTopLevelItems(children);
    }
    m_selection = selection;
    m_last_hit = last_hit;
    // Removing the rows may have pushed the caret to another item. MoveCaret() brings it back
    // without collapsing the restored selection to that single item.
    if (caret != nullptr && currentItem() != caret) {
        MoveCaret(caret);
    }
    viewport()->update();
}

// Starts with first itself and goes forward through its siblings, without looking at children. The
// empty text is refused because it would match the first item, whatever its label.
QTreeWidgetItem* CTreeServerCtrl::FindChildByText(QTreeWidgetItem* first, const CString& text) const {
    if (text.IsEmpty()) {
        return nullptr;
    }
    const QString needle = ToQString(text);
    for (QTreeWidgetItem* item = first; item != nullptr; item = NextSibling(*this, item)) {
        if (TextContains(item, needle)) {
            return item;
        }
    }
    return nullptr;
}

// Searches two levels: each sibling from first on, then its direct children, before the next
// sibling. Deeper items are not seen, and with duplicate data the earliest in that order wins.
QTreeWidgetItem* CTreeServerCtrl::FindItemByData(QTreeWidgetItem* first, quintptr data) const {
    for (QTreeWidgetItem* item = first; item != nullptr; item = NextSibling(*this, item)) {
        if (ItemData(item) == data) {
            return item;
        }
        for (int child_idx = 0; child_idx < item->childCount(); ++child_idx) {
            if (ItemData(item->child(child_idx)) == data) {
                return item->child(child_idx);
            }
        }
    }
    return nullptr;
}

// m_selection itself is in the order of picking, with the range anchor in front, so it cannot be
// returned as it is. Members inside collapsed parents are included.
std::vector<QTreeWidgetItem*> CTreeServerCtrl::GetSelection() const {
    // Items stand on screen in the tree's pre-order.
    std::vector<QTreeWidgetItem*> ordered;
    for (QTreeWidgetItemIterator it(const_cast<CTreeServerCtrl*>(this)); *it != nullptr; ++it) {
        if (IsInSelection(*it)) {
            ordered.push_back(*it);
        }
    }
    return ordered;
}

bool CTreeServerCtrl::IsInSelection(const QTreeWidgetItem* item) const {
    return std::find(m_selection.begin(), m_selection.end(), item) != m_selection.end();
}

CString CTreeServerCtrl::GetItemTextBuffer(const QTreeWidgetItem* item) const {
    return item != nullptr ? FromQString(item->text(0)) : CString();
}

// The handler's text has priority; the label is used when there is no handler or it declines.
CString CTreeServerCtrl::GetCopyText(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return CString();
    }
    CString text;
    if (m_handler != nullptr && m_handler->GetItemText(*this, item, text)) {
        return text;
    }
    return GetItemTextBuffer(item);
}

// Continues after the previous hit: with the next sibling or, after a last child, with the
// parent's next sibling. The second child of the third top-level item is reported as x = 1, y = 2,
// and a top-level hit has x = 0. Returns the length of the text, or 0 with the caret and
// m_last_hit left as they were.
int CTreeServerCtrl::Find(const CString& text, const CString&, POINT&, unsigned, POINT& hit) {
    QTreeWidgetItem* from = topLevelItem(0);
    if (m_last_hit != nullptr) {
        from = NextSibling(*this, m_last_hit);
        if (from == nullptr && m_last_hit->parent() != nullptr) {
            from = NextSibling(*this, m_last_hit->parent());
        }
    }
    QTreeWidgetItem* found = FindFrom(from, text);
    if (found == nullptr) {
        return 0;
    }
    m_last_hit = found;
    setCurrentItem(found);
    scrollToItem(found);
    QTreeWidgetItem* root = found->parent() != nullptr ? found->parent() : found;
    hit.x = found->parent() != nullptr ? found->parent()->indexOfChild(found) : 0;
    hit.y = indexOfTopLevelItem(root);
    return text.GetLength();
}

// Searches forward from item, itself included, over top-level items and their children. Started at
// the second of three children, it tries the second and third, then the parent's next sibling and
// that one's children, and so on to the end without wrapping round.
QTreeWidgetItem* CTreeServerCtrl::FindFrom(QTreeWidgetItem* item, const CString& text) const {
    if (text.IsEmpty()) {
        return nullptr;
    }
    const QString needle = ToQString(text);
    while (item != nullptr) {
        if (item->parent() != nullptr) {
            if (QTreeWidgetItem* found = FindChildByText(item, text)) {
                return found;
            }
            item = NextSibling(*this, item->parent());
            continue;
        }
        if (TextContains(item, needle)) {
            return item;
        }
        if (item->childCount() > 0) {
            if (QTreeWidgetItem* found = FindChildByText(item->child(0), text)) {
                return found;
            }
        }
        item = NextSibling(*this, item);
    }
    return nullptr;
}

void CTreeServerCtrl::SetFocus() {
    setFocus(Qt::OtherFocusReason);
}

void CTreeServerCtrl::RunDrag(QDrag& drag) {
    drag.exec(Qt::CopyAction);
}

// During an input event the modifiers recorded with that event count, since the keyboard may have
// changed by the time it is handled. Caret changes from code fall back to the live keyboard.
Qt::KeyboardModifiers CTreeServerCtrl::Modifiers() const {
    return m_in_input_event ? m_event_modifiers : QGuiApplication::keyboardModifiers();
}

// The handler hears of every caret change, including those of MoveCaret() and of removals, and
// before m_selection is adjusted below. A handler that asks for the selection here still gets the
// earlier one.
void CTreeServerCtrl::OnCurrentChanged(QTreeWidgetItem* current) {
    if (m_handler != nullptr) {
        m_handler->OnSelChanging(*this, current);
        m_handler->OnSelChanged(*this, current);
    }
    if (current == nullptr || m_moving_caret || m_removing_rows) {
        return;
    }
    const Qt::KeyboardModifiers modifiers = Modifiers();
    const bool multi = (m_options & kTreeMultiSelect) != 0;
    // With Shift the range is worked out by SelectRange() or ShiftArrow(); replacing the selection
    // here would destroy their anchor.
    if (multi && (modifiers & Qt::ShiftModifier) != Qt::NoModifier) {
        return;
    }
    if (multi && (modifiers & Qt::ControlModifier) != Qt::NoModifier) {
        Toggle(current);
        return;
    }
    SetSingleSelection(current);
}

void CTreeServerCtrl::OnItemExpanded(QTreeWidgetItem* item) {
    if (m_handler != nullptr) {
        // Qt emits itemExpanded after the item has opened, so the handler is called once the
        // expansion is done.
        m_handler->OnItemExpanding(*this, item);
    }
    viewport()->update();
}

// Walks each removed item and its whole subtree with an explicit stack, so that no stored pointer
// outlives its item.
void CTreeServerCtrl::OnRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    for (int row_idx = first; row_idx <= last; ++row_idx) {
        QTreeWidgetItem* item = itemFromIndex(model()->index(row_idx, 0, parent));
        if (item == nullptr) {
            continue;
        }
        ForgetItem(item);
        // Children leave with their parent without a notice of their own.
        std::vector<QTreeWidgetItem*> pending{item};
        while (!pending.empty()) {
            QTreeWidgetItem* node = pending.back();
            pending.pop_back();
            for (int child_idx = 0; child_idx < node->childCount(); ++child_idx) {
                ForgetItem(node->child(child_idx));
                pending.push_back(node->child(child_idx));
            }
        }
    }
}

void CTreeServerCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Has to come first: the items can still be reached through the model, and the base call below
    // may already move the caret.
    OnRowsAboutToBeRemoved(parent, start, end);
    // The view and its selection model move the caret off a removed item
    // before the rows go; that move keeps the selection the removal left.
    m_removing_rows = true;
    QTreeWidget::rowsAboutToBeRemoved(parent, start, end);
}

// Compares addresses only and never touches the item's contents. Any new member that stores an
// item pointer has to be dropped here and in the model reset handler too.
void CTreeServerCtrl::ForgetItem(const QTreeWidgetItem* item) {
    std::erase(m_selection, item);
    if (m_tip_item == item) {
        HideTip();
        m_tip_item = nullptr;
    }
    if (m_last_hit == item) {
        m_last_hit = nullptr;
    }
    if (m_press_item == item) {
        m_press_item = nullptr;
    }
}

// Moves the caret without touching m_selection, though the handler is still told. Null is ignored,
// so callers can pass the result of itemAbove() or itemBelow() at the ends of the tree.
void CTreeServerCtrl::MoveCaret(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    m_moving_caret = true;
    setCurrentItem(item);
    m_moving_caret = false;
    scrollToItem(item);
    viewport()->update();
}

// The item also becomes the anchor for the next Shift-click, since SelectRange() starts from the
// front member.
void CTreeServerCtrl::SetSingleSelection(QTreeWidgetItem* item) {
    m_selection.assign(1, item);
    viewport()->update();
}

// Added items go to the back, so the anchor in front stays. Toggling the anchor itself off makes
// the next member the anchor.
void CTreeServerCtrl::Toggle(QTreeWidgetItem* item) {
    if (IsInSelection(item)) {
        std::erase(m_selection, item);
    } else {
        m_selection.push_back(item);
    }
    viewport()->update();
}

void CTreeServerCtrl::AddToSelection(QTreeWidgetItem* item) {
    if (!IsInSelection(item)) {
        m_selection.push_back(item);
    }
    viewport()->update();
}

// Selects from the anchor, the front member, to the given item over the rows not hidden by
// collapsed parents. With rows A to E and anchor D, a Shift-click on B gives {D, B, C}, so the
// next one still starts at D. Visible members outside the range are dropped. With no selection the
// item is its own anchor.
void CTreeServerCtrl::SelectRange(QTreeWidgetItem* to) {
    QTreeWidgetItem* const from = m_selection.empty() ? to : m_selection.front();
    std::vector<QTreeWidgetItem*> visible;
    for (QTreeWidgetItem* item = topLevelItem(0); item != nullptr; item = itemBelow(item)) {
        visible.push_back(item);
    }
    const auto from_pos = std::find(visible.begin(), visible.end(), from);
    const auto to_pos = std::find(visible.begin(), visible.end(), to);
    if (to_pos == visible.end()) {
        return;
    }
    // Members hidden in collapsed parents stay; the anchor stays first.
    std::vector<QTreeWidgetItem*> selection;
    for (QTreeWidgetItem* item : m_selection) {
        if (std::find(visible.begin(), visible.end(), item) == visible.end()) {
            selection.push_back(item);
        }
    }
    // The anchor is inside a collapsed parent, so there is no range to span. It was kept among the
    // hidden members, still in front, and only the target is added.
    if (from_pos == visible.end()) {
        selection.push_back(to);
        m_selection = std::move(selection);
        viewport()->update();
        return;
    }
    selection.insert(selection.begin(), from);
    const auto first = std::min(from_pos, to_pos);
    const auto last = std::max(from_pos, to_pos);
    // Both ends belong to the range, and both are real elements at this point, so reading *last is
    // valid. The anchor is skipped because it was inserted in front.
    for (auto it = first; it <= last; ++it) {
        if (*it != from) {
            selection.push_back(*it);
        }
    }
    m_selection = std::move(selection);
    viewport()->update();
}

// Grows or shrinks the selection by one row. With {B} and the caret on B, down gives {B, C}; up
// again finds B selected, so C is dropped and the caret returns to B. Needs a caret; returns false
// at either end with nothing changed.
bool CTreeServerCtrl::ShiftArrow(bool down) {
    QTreeWidgetItem* caret = currentItem();
    QTreeWidgetItem* next = down ? itemBelow(caret) : itemAbove(caret);
    if (next == nullptr) {
        return false;
    }
    if (!IsInSelection(next)) {
        m_selection.push_back(next);
    } else {
        std::erase(m_selection, caret);
    }
    MoveCaret(next);
    return true;
}

void CTreeServerCtrl::CopyCaretText() {
    const CString text = GetCopyText(currentItem());
    // Leaving before the writer is created keeps the present clipboard contents when there is
    // nothing to copy.
    if (text.IsEmpty()) {
        return;
    }
    KClipboardWriter writer;
    writer.PutText(std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())),
                   EClipboardTextKind::Unicode);
    writer.Close();
}

// Settles the selection before the text is asked for, so a handler that builds the text from the
// selection sees it complete.
void CTreeServerCtrl::StartDrag(QTreeWidgetItem* item) {
    if ((m_options & kTreeMultiSelect) != 0) {
        if ((Modifiers() & Qt::ControlModifier) != Qt::NoModifier) {
            // The Ctrl press that began the drag may have toggled the item off; dragging it puts
            // it back.
            AddToSelection(item);
        } else if (item != currentItem() && !IsInSelection(item)) {
            MoveCaret(item);
            SetSingleSelection(item);
        }
    }
    const CString text = GetCopyText(item);
    if (text.IsEmpty()) {
        return;
    }
    auto mime = std::make_unique<QMimeData>();
    PutClipboardText(*mime, std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength())),
                     EClipboardTextKind::Unicode);
    auto* drag = new QDrag(this);
    // The drag object takes over the mime data, hence the release. The drag itself is deleted
    // later from the event loop, after RunDrag() has returned.
    drag->setMimeData(mime.release());
    RunDrag(*drag);
    drag->deleteLater();
}

void CTreeServerCtrl::ShowTipFor(QTreeWidgetItem* item) {
    // Remembered even when the handler has no tip for the item, so it is not asked again on each
    // small move over the same label. The caller makes sure that m_handler and m_tip are set.
    m_tip_item = item;
    CString text;
    if (!m_handler->GetItemTipText(*this, item, text)) {
        return;
    }
    const QRect rect = visualItemRect(item);
    m_tip->Show(viewport(), rect.bottomLeft() + QPoint(0, kTipGap), text);
}

// Leaves m_tip_item alone. After a mouse press the tip therefore stays away until the pointer
// leaves the label or reaches another one; callers that want it back sooner clear the pointer
// themselves.
void CTreeServerCtrl::HideTip() {
    if (m_tip != nullptr && m_tip->IsShown()) {
        m_tip->Hide();
    }
}

bool CTreeServerCtrl::OnItemLabel(QTreeWidgetItem* item, const QPoint& pos) const {
    return item != nullptr && visualItemRect(item).contains(pos);
}

void CTreeServerCtrl::mousePressEvent(QMouseEvent* event) {
    const SInputScope scope(m_in_input_event, m_event_modifiers, event->modifiers());
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    const bool on_label = OnItemLabel(item, pos);
    const bool multi = (m_options & kTreeMultiSelect) != 0;
    HideTip();
    m_press_pos = pos;
    // Arms a drag, which mouseMoveEvent() starts once the pointer has gone far enough. Presses
    // beside a label or with another button disarm it.
    m_press_item = event->button() == Qt::LeftButton && on_label ? item : nullptr;
    if (event->button() == Qt::RightButton) {
        // The item right-clicked becomes the caret; a member keeps the
        // selection as it is for the context menu.
        if (on_label && IsInSelection(item)) {
            MoveCaret(item);
        } else if (on_label) {
            setCurrentItem(item);
        }
        event->accept();
        return;
    }
    const bool shift = (event->modifiers() & Qt::ShiftModifier) != Qt::NoModifier;
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != Qt::NoModifier;
    if (event->button() == Qt::LeftButton && on_label && multi && shift) {
        // The range is set before the caret moves, so the handler called from the caret change
        // already sees the new selection.
        SelectRange(item);
        MoveCaret(item);
        event->accept();
        return;
    }
    QTreeWidgetItem* const caret_before = currentItem();
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !on_label || !multi) {
        return;
    }
    if (ctrl) {
        // A Ctrl-click on another item toggled it with the caret change.
        if (item == caret_before) {
            Toggle(item);
        }
        return;
    }
    // Needed when the item already was the caret and no change was signalled: with {A, B, C} and
    // the caret on C, a plain click on C must still leave {C}.
    SetSingleSelection(item);
}

void CTreeServerCtrl::mouseMoveEvent(QMouseEvent* event) {
    const SInputScope scope(m_in_input_event, m_event_modifiers, event->modifiers());
    const QPoint pos = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) != Qt::NoButton && m_press_item != nullptr &&
        (pos - m_press_pos).manhattanLength() >= QApplication::startDragDistance()) {
        QTreeWidgetItem* item = m_press_item;
        // Disarmed before the drag runs, so that moves handled during or after it do not start a
        // second one.
        m_press_item = nullptr;
        StartDrag(item);
        return;
    }
    if (m_tip != nullptr && m_handler != nullptr && event->buttons() == Qt::NoButton) {
        QTreeWidgetItem* item = itemAt(pos);
        // Off the label the remembered item is cleared, so coming back to the same label shows its
        // tip again.
        if (!OnItemLabel(item, pos)) {
            HideTip();
            m_tip_item = nullptr;
        } else if (item != m_tip_item) {
            HideTip();
            ShowTipFor(item);
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CTreeServerCtrl::mouseReleaseEvent(QMouseEvent* event) {
    m_press_item = nullptr;
    QTreeWidget::mouseReleaseEvent(event);
}

// The handler gets the caret, not the item under the pointer; it may be null when the tree has no
// current item.
void CTreeServerCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (m_handler != nullptr && event->button() == Qt::LeftButton) {
        m_handler->OnItemDblClick(*this, currentItem());
    }
}

void CTreeServerCtrl::keyPressEvent(QKeyEvent* event) {
    const SInputScope scope(m_in_input_event, m_event_modifiers, event->modifiers());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = (modifiers & Qt::ShiftModifier) != Qt::NoModifier;
    const bool ctrl = (modifiers & Qt::ControlModifier) != Qt::NoModifier;
    const bool multi = (m_options & kTreeMultiSelect) != 0;
    const int key = event->key();
    // Keys pressed with Shift are offered to the handler first, and one it accepts goes no
    // further. A virtual key of 0 means there is no code to offer.
    if (shift && m_handler != nullptr) {
        const int virtual_key = VirtualKeyFromEvent(*event).virtual_key;
        if (virtual_key != 0 && m_handler->OnItemKey(virtual_key, 1)) {
            event->accept();
            return;
        }
    }
    QTreeWidgetItem* caret = currentItem();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
    if (ctrl && key == Qt::Key_C) {
        CopyCaretText();
    } else if (ctrl && arrow && caret != nullptr) {
        // Moves the caret alone, so Ctrl+Space can then toggle distant items. Tested before the
        // Shift branch, so Ctrl+Shift+arrow lands here as well.
        MoveCaret(key == Qt::Key_Down ? itemBelow(caret) : itemAbove(caret));
    } else if (ctrl && key == Qt::Key_Space && multi && caret != nullptr) {
        Toggle(caret);
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && caret != nullptr) {
        caret->setExpanded(!caret->isExpanded());
    } else if (shift && !ctrl && arrow && multi && caret != nullptr) {
        ShiftArrow(key == Qt::Key_Down);
    } else {
        // Plain arrows go to the base, whose caret change makes the new item the single selection
        // through OnCurrentChanged().
        QTreeWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// A menu asked for by mouse belongs to the label under the pointer, or to the caret when there is
// none. From the keyboard it opens under the caret item, or at the view's top left corner if that
// item is scrolled out or missing. The handler can receive a null item.
void CTreeServerCtrl::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = nullptr;
    QPoint screen;
    if (event->reason() == QContextMenuEvent::Mouse) {
        item = itemAt(event->pos());
        if (!OnItemLabel(item, event->pos())) {
            item = currentItem();
        }
        screen = event->globalPos();
    } else {
        item = currentItem();
        const QRect rect = item != nullptr ? visualItemRect(item) : QRect();
        const bool visible = rect.isValid() && viewport()->rect().intersects(rect);
        screen = viewport()->mapToGlobal(visible ? rect.bottomLeft() : QPoint(0, 0));
    }
    if (item != nullptr && (m_options & kTreeMultiSelect) != 0) {
        // Commands that work on the selection should include the item the menu was opened for, so
        // it is added without dropping the others.
        AddToSelection(item);
    }
    if (m_handler != nullptr) {
        m_handler->OnItemContextMenu(*this, item, screen);
    }
    event->accept();
}

void CTreeServerCtrl::focusInEvent(QFocusEvent* event) {
    // Replaces whatever SetSelectionColors() or ApplyThemeColors() set earlier; focusOutEvent()
    // does the same with the paler pair, so selected items show whether the tree has the focus.
    SetSelectionColors(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
    QTreeWidget::focusInEvent(event);
}

void CTreeServerCtrl::focusOutEvent(QFocusEvent* event) {
    SetSelectionColors(GetSysColor(COLOR_3DLIGHT), ThemeColorByIndex(CLR_T_TEXT));
    QTreeWidget::focusOutEvent(event);
}

void CTreeServerCtrl::leaveEvent(QEvent* event) {
    HideTip();
    // Forgotten together with the tip, so entering again over the same item shows it anew.
    m_tip_item = nullptr;
    QTreeWidget::leaveEvent(event);
}
