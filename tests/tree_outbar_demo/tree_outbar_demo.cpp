// Shows a server tree beside an outlook bar. The tree has owner colours (a
// pale row for every table), key marks in front of the columns and a type
// mark behind them, and two tables selected with Ctrl. The bar has three
// folders; the middle one is open and holds a tree with a state column, and
// the mouse hovers over the last header. With --grab <file.png> it shows the
// window, saves a picture of it and exits.

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <vector>

#include "framework/out_bar_wnd.h"
#include "framework/tree_server_ctrl.h"
#include "tests/support/demo_grab.h"

namespace {

constexpr int kImageCount = 14;
constexpr int kButtonImage = 13;
constexpr quintptr kTableData = 70000; // above the owner-drawn range
constexpr int kMarksRole = kTreeItemDataRole + 1;
constexpr int kPrimaryKey = 0x1;
constexpr int kForeignKey = 0x8;
constexpr int kNotNull = 0x100;
constexpr int kTextType = 0x2000;

// Mark images: small coloured squares with their number, and a drop-down
// arrow for the folder button.
std::vector<QIcon> MakeImages() {
    const QColor colors[] = {Qt::darkYellow, Qt::darkCyan, Qt::darkMagenta, Qt::darkGreen, Qt::darkBlue,
                             Qt::darkRed,    Qt::gray,     Qt::darkGray,    Qt::red,       Qt::blue,
                             Qt::green,      Qt::magenta,  Qt::darkCyan};
    std::vector<QIcon> images;
    for (int image_idx = 0; image_idx < kImageCount - 1; ++image_idx) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.fillRect(3, 3, 10, 10, colors[image_idx]);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(8);
        painter.setFont(font);
        painter.drawText(QRect(3, 3, 10, 10), Qt::AlignCenter, QString::number(image_idx));
        images.emplace_back(pixmap);
    }
    QPixmap arrow(16, 16);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygon({QPoint(4, 6), QPoint(12, 6), QPoint(8, 11)}));
    images.emplace_back(arrow);
    return images;
}

class CDemoHandler : public ITreeEvtHandler {
public:
    void OnItemExpanding(CTreeServerCtrl&, QTreeWidgetItem*) override {
    }
    void OnItemReserved(CTreeServerCtrl&, QTreeWidgetItem*) override {
    }
    void OnSelChanged(CTreeServerCtrl&, QTreeWidgetItem*) override {
    }
    void OnSelChanging(CTreeServerCtrl&, QTreeWidgetItem*) override {
    }
    void OnItemDblClick(CTreeServerCtrl&, QTreeWidgetItem*) override {
    }
    void OnItemContextMenu(CTreeServerCtrl&, QTreeWidgetItem*, const QPoint&) override {
    }
    bool GetItemColors(CTreeServerCtrl&, QTreeWidgetItem* item, COLORREF& back, COLORREF& text) override {
        if (CTreeServerCtrl::ItemData(item) != kTableData) {
            return false;
        }
        back = RGB(255, 244, 214);
        text = RGB(120, 60, 0);
        return true;
    }
    bool GetItemText(CTreeServerCtrl&, QTreeWidgetItem*, CString&) override {
        return false;
    }
    int CompareItems(CTreeServerCtrl&, quintptr, quintptr) override {
        return 0;
    }
    // Column items carry their marks as their data; the state-column tree
    // shows image 4 for every other row.
    int GetItemState(CTreeServerCtrl& tree, QTreeWidgetItem* item) override {
        if ((tree.GetOptions() & kTreeStateColumn) != 0) {
            return tree.indexOfTopLevelItem(item) % 2 == 0 ? 4 : -1;
        }
        return item->data(0, kMarksRole).toInt();
    }
    bool OnItemKey(int, int) override {
        return false;
    }
    bool GetItemTipText(CTreeServerCtrl&, QTreeWidgetItem*, CString&) override {
        return false;
    }
    void DrawItem(CTreeServerCtrl&, QPainter&, QTreeWidgetItem*, const QRect&, bool) override {
    }
};

QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const char* text, quintptr data, int marks = 0) {
    auto* item = new QTreeWidgetItem(parent, QStringList(QString::fromUtf8(text)));
    CTreeServerCtrl::SetItemData(item, data);
    item->setData(0, kMarksRole, marks);
    return item;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const auto grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the tree and the outlook bar and exit."));
    const std::vector<QIcon> images = MakeImages();
    CDemoHandler handler;

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* tree = new CTreeServerCtrl;
    tree->SetOptions(kTreeOwnerDraw | kTreeMultiSelect);
    tree->SetEventHandler(&handler);
    tree->SetStateImageList(&images);
    tree->setIndentation(34);
    auto* tables = new QTreeWidgetItem(tree, QStringList(QStringLiteral("Tables")));
    QTreeWidgetItem* orders = AddItem(tables, "orders", kTableData);
    AddItem(orders, "id", 0, kPrimaryKey | kNotNull);
    AddItem(orders, "customer_id", 0, kForeignKey | kNotNull);
    AddItem(orders, "note", 0, kTextType);
    QTreeWidgetItem* customers = AddItem(tables, "customers", kTableData);
    AddItem(customers, "id", 0, kPrimaryKey | kNotNull | kTextType);
    AddItem(customers, "name", 0, kNotNull);
    AddItem(tables, "order_lines", kTableData);
    new QTreeWidgetItem(tree, QStringList(QStringLiteral("Views")));
    tree->expandAll();
    layout->addWidget(tree);

    auto* bar = new COutBarWnd;
    bar->SetImageList(&images);
    bar->setMinimumWidth(220);
    auto* folder_tree = new CTreeServerCtrl;
    folder_tree->SetOptions(kTreeStateColumn);
    folder_tree->SetEventHandler(&handler);
    folder_tree->SetStateImageList(&images);
    for (const char* name : {"v_orders", "v_open_orders", "v_customers", "v_totals"}) {
        new QTreeWidgetItem(folder_tree, QStringList(QString::fromUtf8(name)));
    }
    bar->AddFolder(u"Tables  (3)", new QWidget, 0, kButtonImage, 1, /*owns_window=*/true);
    bar->AddFolder(u"Views  (4)", folder_tree, 1, kButtonImage, 2, /*owns_window=*/true);
    bar->AddFolder(u"Procedures  (0)", new QWidget, 2, -1, 3, /*owns_window=*/true);
    bar->SelectFolderAt(1);
    layout->addWidget(bar);

    window.resize(520, 300);
    window.show();
    window.activateWindow();
    tree->setFocus();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(orders).center());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, tree->visualItemRect(customers).center());
    QTest::mouseMove(bar, QPoint(60, bar->height() - bar->GetHeaderHeight() / 2));
    if (grab_file) {
        return demo_grab::SaveWhenShown(*grab_file, 300, [&window] { return window.grab().toImage(); });
    }
    return QApplication::exec();
}
