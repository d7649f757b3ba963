// Shows three result grids in one window: two result sets stacked under
// caption rows, a result grouped by a column with its totals row, and a grid
// with its in-place editor open on a typed text. With --grab <file.png> it
// shows the window, saves a picture of it and exits.

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "dbaccess/data_set.h"
#include "grid/cell_editors.h"
#include "grid/data_set_view.h"
#include "grid/grid_wnd.h"
#include "tests/support/demo_grab.h"

namespace {

// Numbers read right-aligned, as the back ends format their numeric columns.
void AlignRight(SDBDataSet& set, int column) {
    SCellFormat right;
    right.SetHorzAlign(kCellAlignRight);
    set.SetColumnFormat(column, right);
}

constexpr int kWindowWidth = 1180;
constexpr int kWindowHeight = 560;

SDBDataSet MakeCustomers() {
    SDBDataSet set;
    set.AddColumn(DSV_INT, u"id");
    set.AddColumn(DSV_TEXT, u"name");
    set.AddColumn(DSV_TEXT, u"city");
    set.AddColumn(DSV_DATETIME, u"since");
    AlignRight(set, 0);
    const char16_t* names[] = {u"Avery", u"Blake", u"Casey", u"Devon"};
    const char16_t* cities[] = {u"Lisbon", u"Oslo", nullptr, u"Turin"};
    for (int row_idx = 0; row_idx < 4; ++row_idx) {
        const int row = set.AddRow();
        set.SetInt(row, 0, row_idx + 1);
        set.SetText(row, 1, names[row_idx]);
        if (cities[row_idx] != nullptr) {
            set.SetText(row, 2, cities[row_idx]);
        }
        set.SetDateTime(row, 3, SDateTime::Make(2019 + row_idx, 3 + row_idx, 10 + row_idx, 9, 30));
    }
    return set;
}

SDBDataSet MakeOrders() {
    SDBDataSet set;
    set.AddColumn(DSV_TEXT, u"region");
    set.AddColumn(DSV_TEXT, u"product");
    set.AddColumn(DSV_INT, u"qty");
    set.AddColumn(DSV_DOUBLE, u"amount");
    set.SetColumnDecimals(3, 2);
    AlignRight(set, 2);
    AlignRight(set, 3);
    struct SOrder {
        const char16_t* region;
        const char16_t* product;
        int qty;
        double amount;
    };
    const SOrder orders[] = {
        {u"West", u"Anchor", 5, 120.5}, {u"East", u"Bolt", 2, 14.0},   {nullptr, u"Cable", 7, 63.25},
        {u"East", u"Drill", 3, 210.0},  {u"West", u"Easel", 1, 45.75}, {u"North", u"Funnel", 4, 9.6},
        {u"East", u"Gauge", 6, 88.8},   {nullptr, u"Hinge", 2, 3.1},   {u"North", u"Jack", 1, 150.0},
    };
    for (const SOrder& order : orders) {
        const int row = set.AddRow();
        if (order.region != nullptr) {
            set.SetText(row, 0, order.region);
        }
        set.SetText(row, 1, order.product);
        set.SetInt(row, 2, order.qty);
        set.SetDouble(row, 3, order.amount);
    }
    return set;
}

// Lets the demo's editable grid store what is typed into its set.
class KSetEditHandler : public ICellEditHandler {
public:
    explicit KSetEditHandler(SDBDataSet& set) : m_set(set) {
    }
    bool CanEditCell(CGridWnd*, int, int) override {
        return true;
    }
    bool SetCellText(CGridWnd*, int row, int column, const char16_t* text) override {
        return m_set.SetCellFromText(row, column, text);
    }
    const char16_t* GetCellEditText(CGridWnd*, int row, int column) override {
        SCellFormat format;
        return m_set.GetCellText(row, column, format);
    }

private:
    SDBDataSet& m_set;
};

QWidget* Titled(const char* title, QWidget* content) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(title));
    layout->addWidget(content, 1);
    return box;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the window and exit."));
    InstallCellEditors();

    // Two result sets stacked, each after the caption a batch would show.
    VDataSet stacked;
    stacked.AddCaptionRow(u"SELECT * FROM customers", RGB(0, 0, 160));
    stacked.AddResultSet(MakeCustomers());
    stacked.AddCaptionRow(u"(4 rows)", RGB(0, 128, 0));
    stacked.AddResultSet(MakeOrders());
    stacked.AddCaptionRow(u"(9 rows)", RGB(0, 128, 0));

    // The orders grouped by region (NULL is a group of its own), with totals.
    VDataSet grouped;
    grouped.AddResultSet(MakeOrders());
    grouped.EnableGrouping(/*reset=*/true);
    grouped.ToggleGroupColumn(0);
    grouped.Regroup();
    grouped.ShowColumnTotals(-1);
    grouped.ToggleGroup(1, /*all_of_level=*/false);

    // An editable result with the editor open on a typed text.
    VDataSet editable;
    editable.AddResultSet(MakeCustomers());
    KSetEditHandler handler(*editable.GetResultSet(0));

    QWidget window;
    window.setWindowTitle("Result grids");
    auto* columns = new QHBoxLayout(&window);
    auto* stacked_grid = new CGridWnd;
    stacked_grid->SetDataSource(&stacked, true);
    columns->addWidget(Titled("Two result sets with captions", stacked_grid), 5);

    auto* right = new QVBoxLayout;
    auto* grouped_grid = new CGridWnd;
    grouped_grid->SetStyleFlags(kGridTotalsRow, true);
    grouped_grid->SetDataSource(&grouped, true);
    right->addWidget(Titled("Grouped by region, with totals", grouped_grid), 3);
    auto* edit_grid = new CGridWnd;
    edit_grid->SetDataSource(&editable, true);
    edit_grid->SetEditHandler(&handler);
    right->addWidget(Titled("In-place editor open", edit_grid), 2);
    columns->addLayout(right, 4);

    window.resize(kWindowWidth, kWindowHeight);
    window.show();
    QApplication::setActiveWindow(&window);
    edit_grid->setFocus();
    edit_grid->SetCurrentCell(2, 2, /*ensure_visible=*/true);
    edit_grid->BeginCellEdit(u"Porto");

    if (grab_file) {
        return demo_grab::SaveWhenShown(*grab_file, 300, [&window] { return window.grab().toImage(); });
    }
    return QApplication::exec();
}
