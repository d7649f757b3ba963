// A demonstration of the auto-hide bars (not part of the product): a frame
// whose "Columns" and "Templates" bars were pinned away into the strip along
// its left side, with the "Columns" pane slid out over the editor, and a
// "Messages" bar still docked at the right showing its pin box.
//
// Without options it shows the frame. With --grab <file.png> it saves one
// picture of the frame once the pane has slid out, and exits.

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include <memory>

#include "framework/auto_hide_bar.h"
#include "framework/list_ctrl_ex.h"
#include "tests/support/demo_grab.h"

namespace {

// The frame's handler of the pin: the bar goes to the strip of its side.
class KDemoFrame : public TMessageReceiver<QMainWindow>, public IPinDockHandler {
public:
    KDemoFrame() {
        for (int side = 0; side < 4; ++side) {
            m_strips[side] = new CAutoHideBar(*this, static_cast<EAutoHideSide>(side));
        }
    }
    LRESULT OnMessage(UINT message, WPARAM, LPARAM lParam) override {
        return HandlePinDockMessage(*this, *this, message, lParam) ? 1 : 0;
    }
    void OnPinDockBar(CPinDockBar& bar) override {
        const int image = bar.windowTitle() == QStringLiteral("Columns") ? 0 : 1;
        Strip(bar.DockedSide()).AddBar(bar, image);
    }
    CAutoHideBar& Strip(EAutoHideSide side) {
        return *m_strips[static_cast<int>(side)];
    }

private:
    CAutoHideBar* m_strips[4] = {};
};

QPixmap ButtonImage(const QColor& color) {
    QPixmap image(16, 16);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(color.darker(160));
    painter.setBrush(color);
    painter.drawRect(2, 2, 11, 11);
    painter.fillRect(4, 5, 8, 1, Qt::white);
    painter.fillRect(4, 8, 8, 1, Qt::white);
    return image;
}

CListCtrlEx* MakeColumnList() {
    auto* list = new CListCtrlEx;
    list->SetColumns({u"Column", u"Type", u"Null", u"Default"});
    list->GetHeader().SetSecondLine(1, u"declared", 0x0000C0);
    list->GetHeader().SetSecondLine(3, u"expression", 0x008000);
    list->InsertRow({u"order_id", u"integer", u"NO", u""});
    list->InsertRow({u"customer", u"varchar(40)", u"NO", u"''"});
    list->InsertRow({u"placed_at", u"timestamp", u"YES", u"now()"});
    list->InsertRow({u"naïve_note", u"text", u"YES", u"NULL"});
    list->SetColumnEditor(0, std::make_unique<CLVEdit>());
    auto combo = std::make_unique<CLVComboBox>();
    combo->addItems({QStringLiteral("integer"), QStringLiteral("text"), QStringLiteral("timestamp")});
    list->SetColumnEditor(1, std::move(combo));
    for (int column = 0; column < list->GetColumnCount(); ++column) {
        list->setColumnWidth(column, 88);
    }
    list->SetCurCell(1, 0);
    return list;
}

CPinDockBar* AddBar(KDemoFrame& frame, const CString& title, UINT id, QWidget* child, Qt::DockWidgetArea area) {
    auto* bar = new CPinDockBar;
    bar->CreateBar(title, &frame, id, SCBS_SIZECHILD);
    bar->SetChild(child);
    frame.addDockWidget(area, bar);
    return bar;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the frame with a pane slid out and exit."));

    KDemoFrame frame;
    frame.setWindowTitle(QStringLiteral("Auto-hide bars"));
    auto* editor = new QPlainTextEdit;
    editor->setPlainText(QStringLiteral("SELECT order_id, customer, placed_at\n  FROM orders\n WHERE placed_at > "
                                        "'2026-01-01'\n ORDER BY placed_at DESC;\n"));
    frame.setCentralWidget(editor);
    frame.Strip(EAutoHideSide::Left)
        .SetImageList({ButtonImage(QColor(70, 120, 200)), ButtonImage(QColor(200, 140, 40))});

    CPinDockBar* columns = AddBar(frame, u"Columns", 0xE910, MakeColumnList(), Qt::LeftDockWidgetArea);
    auto* templates = new QTreeWidget;
    templates->setHeaderHidden(true);
    templates->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("Create table")}));
    CPinDockBar* templates_bar = AddBar(frame, u"Templates", 0xE911, templates, Qt::LeftDockWidgetArea);
    auto* messages = new QListWidget;
    messages->addItems({QStringLiteral("(4 rows affected)"), QStringLiteral("Query ran in 12 ms")});
    CPinDockBar* messages_bar = AddBar(frame, u"Messages", 0xE912, messages, Qt::RightDockWidgetArea);

    frame.resize(1000, 520);
    frame.resizeDocks({columns, templates_bar, messages_bar}, {360, 360, 230}, Qt::Horizontal);
    frame.show();

    // Pin both left bars as their pins would, then hover-slide the first.
    QTimer::singleShot(100, [&frame, columns, templates_bar] {
        PostMessage(frame.GetHwnd(), WM_PINDOCKBAR, 0, reinterpret_cast<LPARAM>(columns));
        PostMessage(frame.GetHwnd(), WM_PINDOCKBAR, 0, reinterpret_cast<LPARAM>(templates_bar));
    });
    QTimer::singleShot(300, [&frame, columns] {
        if (CDrawFrame* slide = frame.Strip(EAutoHideSide::Left).FindFrame(*columns)) {
            SendMessage(slide->GetHwnd(), WM_DRAWFRAME_SLIDEOUT, 0, 0);
        }
    });
    if (!grab_file) {
        return QApplication::exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 1200, [&frame] { return frame.grab().toImage(); });
}
