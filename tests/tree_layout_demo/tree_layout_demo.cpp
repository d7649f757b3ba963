// Shows a tree layout window with a 30-node tree in vertical layout: title
// bars in colours by kind of node, one collapsible node with its details
// open, one with them closed, and one folded subtree. With --grab <file.png>
// it shows the window, saves a picture of it and exits.

#include <QApplication>

#include <algorithm>

#include "grid/tree_layout_wnd.h"
#include "tests/support/demo_grab.h"

namespace {

constexpr COLORREF kJoinColor = RGB(255, 214, 153);
constexpr COLORREF kScanColor = RGB(190, 230, 190);
constexpr COLORREF kSortColor = RGB(200, 210, 255);
constexpr int kMaxWidth = 1600;
constexpr int kMaxHeight = 1000;
constexpr int kFrameRoom = 20; // the scroll area's frame and a little air

struct SDemoNode {
    int parent; // index into the table; -1 for the root
    const char16_t* text;
    COLORREF color;
};

// Nodes in the order they are added; a parent comes before its children.
const SDemoNode kNodes[] = {
    /*  0 */ {-1,
              u"Select\x01"
              u"Cost\x02"
              u"1520.4\x01",
              kDefaultColor},
    /*  1 */
    {0,
     u"+Sort\x01"
     u"Cost\x02"
     u"1490.2\x01Rows\x02"
     u"1200\x01|Key\x02"
     u"o.placed desc\x01",
     kSortColor},
    /*  2 */
    {1,
     u"Hash join\x01"
     u"Cost\x02"
     u"830.0\x01|Cond\x02"
     u"o.cid = c.id\x01",
     kJoinColor},
    /*  3 */
    {2,
     u"Hash join\x01"
     u"Cost\x02"
     u"410.7\x01",
     kJoinColor},
    /*  4 */
    {3,
     u"Scan orders\x01Rows\x02"
     u"52000\x01",
     kScanColor},
    /*  5 */ {3, u"Hash", kDefaultColor},
    /*  6 */ {5, u"Scan items", kScanColor},
    /*  7 */ {2, u"Hash", kDefaultColor},
    /*  8 */ {7, u"Nested loop", kJoinColor},
    /*  9 */ {8, u"Index scan customers", kScanColor},
    /* 10 */
    {8,
     u"+Filter\x01Rows\x02"
     u"40\x01|Expr\x02"
     u"c.active\x01",
     kDefaultColor},
    /* 11 */ {10, u"Scan regions", kScanColor},
    /* 12 */
    {0,
     u"Aggregate\x01Groups\x02"
     u"12\x01",
     kDefaultColor},
    /* 13 */ {12, u"Merge join", kJoinColor},
    /* 14 */ {13, u"Sort", kSortColor},
    /* 15 */ {14, u"Scan stock", kScanColor},
    /* 16 */ {13, u"Sort", kSortColor},
    /* 17 */ {16, u"Scan shelves", kScanColor},
    /* 18 */ {0, u"Subquery", kDefaultColor},
    /* 19 */ {18, u"Limit", kDefaultColor},
    /* 20 */ {19, u"Sort", kSortColor},
    /* 21 */ {20, u"Hash join", kJoinColor},
    /* 22 */ {21, u"Scan a", kScanColor},
    /* 23 */ {21, u"Scan b", kScanColor},
    /* 24 */ {0, u"Append", kDefaultColor},
    /* 25 */ {24, u"Scan log 2025", kScanColor},
    /* 26 */ {24, u"Scan log 2026", kScanColor},
    /* 27 */ {24, u"Result", kDefaultColor},
    /* 28 */ {27, u"Values", kDefaultColor},
    /* 29 */ {27, u"Values", kDefaultColor},
};
constexpr int kOpenDetails = 1; // the sort: its details shown
constexpr int kFolded = 18;     // the subquery: folded

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the window and exit."));

    CTreeLayoutWnd window;
    window.setWindowTitle("Tree layout");
    std::vector<STreeLayoutNodeRef> handles;
    for (const SDemoNode& node : kNodes) {
        const STreeLayoutNodeRef handle = node.parent < 0
                                              ? window.SetRoot(node.text)
                                              : window.AddNode(handles[static_cast<size_t>(node.parent)], node.text);
        window.Layout().GetNodeData(handle)->title_color = node.color;
        handles.push_back(handle);
    }
    window.Layout().ToggleDetails(handles[kOpenDetails]);
    window.Layout().ToggleExpanded(handles[kFolded]);
    window.SetLayoutMode(/*horizontal=*/false);

    const RECT& canvas = window.Layout().GetCanvas();
    window.resize(std::min<int>(canvas.right + kFrameRoom, kMaxWidth),
                  std::min<int>(canvas.bottom + kFrameRoom, kMaxHeight));
    window.show();
    if (grab_file) {
        return demo_grab::SaveWhenShown(*grab_file, 300, [&window] { return window.grab().toImage(); });
    }
    return QApplication::exec();
}
