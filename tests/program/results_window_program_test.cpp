// The floating results window in the running program: Results in New Window
// of the query window's menu copies the shown result into a window of its
// own, labelled with its SQL, whose rows stay while the query window runs on;
// the window's menu, keys and context menu work its commands; its Excel and
// file exports write what it shows; sessions never keep it.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QTextStream>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbaccess/db_object.h"
#include "foundation/gui/label.h"
#include "foundation/settings.h"
#include "grid/export/xlsx_reader.h"
#include "grid/file_dialog.h"
#include "resources/resource_ids.h"
#include "shell/doc_templates.h"
#include "shell/results_frame.h"
#include "tests/support/program_fixture.h"
#include "tests/support/utf_text.h"
#include "windows/result_view.h"
#include "windows/results_view.h"

namespace {

// Three rows over two lines, so the label has a line end to replace.
constexpr char16_t kQuery[] = u"SELECT 'north' AS region, 10 AS amount UNION ALL SELECT 'south', 20\n"
                              u"UNION ALL SELECT 'north', 30";

class ResultsWindowProgram : public CProgramTest {
protected:
    // The open results windows' frames, oldest first.
    std::vector<CNewFrameWnd*> ResultsFrames() {
        std::vector<CNewFrameWnd*> frames;
        for (CDocBase* document : App().GetTemplates().GetDocuments()) {
            if (document->GetTemplateKey() == kTemplateResults) {
                frames.push_back(dynamic_cast<CNewFrameWnd*>(document->GetFrame()));
            }
        }
        return frames;
    }
    CNewFrameWnd* LastFrame() {
        const std::vector<CNewFrameWnd*> frames = ResultsFrames();
        return frames.empty() ? nullptr : frames.back();
    }
    CResultsView& View(CNewFrameWnd* frame) {
        CResultsView* view = FindResultsView(frame);
        assert(view != nullptr && "the frame holds no results view");
        return *view;
    }

    // Runs kQuery (or `script`) in the query window; its rows are shown.
    void RunQuery(const char16_t* script = kQuery) {
        FocusScript();
        SetScriptText(CString(script));
        ASSERT_TRUE(RunCommand(ID_EXECUTE));
        ASSERT_TRUE(WaitForRunEnd());
        ASSERT_GT(ShownRows(), 0);
    }

    // Results in New Window from the query window's Results menu on the
    // menu bar, as the user picks it; the new window is returned.
    CNewFrameWnd* OpenFromMenu() {
        const std::size_t before = ResultsFrames().size();
        QAction* item = nullptr;
        for (QAction* top : Frame().menuBar()->actions()) {
            if (QMenu* menu = top->menu()) {
                emit menu->aboutToShow();
                for (QAction* action : menu->actions()) {
                    if (Frame().GetCommandRegistry().FindCommandId(action) == ID_RESULTS_NEW_WINDOW) {
                        item = action;
                    }
                }
            }
        }
        if (item == nullptr) {
            ADD_FAILURE() << "the menu bar has no Results in New Window";
            return nullptr;
        }
        Frame().GetCommandRegistry().UpdateActions();
        if (!item->isEnabled()) {
            ADD_FAILURE() << "Results in New Window is disabled";
            return nullptr;
        }
        item->trigger();
        Pump();
        if (ResultsFrames().size() != before + 1) {
            ADD_FAILURE() << "no results window opened";
            return nullptr;
        }
        return LastFrame();
    }

    // A command of the results window run as its menu item does; false when
    // the item is disabled.
    static bool RunIn(CNewFrameWnd* frame, UINT id) {
        KCommandRegistry& registry = frame->GetCommandRegistry();
        registry.UpdateActions();
        QAction* action = registry.FindAction(id);
        if (action == nullptr || !action->isEnabled()) {
            return false;
        }
        action->trigger();
        QApplication::processEvents();
        return true;
    }
    static SCommandState State(CNewFrameWnd* frame, UINT id) {
        return frame->GetCommandRegistry().QueryState(id);
    }

    // The texts of every cell the results grid shows, row by row.
    static std::vector<std::string> Cells(IGridData& data) {
        std::vector<std::string> cells;
        for (int row = 0; row < data.GetRowCount(); ++row) {
            for (int column = 0; column < data.GetColumnCount(); ++column) {
                SCellFormat format;
                const char16_t* text = data.GetCellText(row, column, format);
                cells.push_back(text != nullptr ? U8(std::u16string_view(text)) : "(null)");
            }
        }
        return cells;
    }

    // Opens the grid's context menu with a right click delivered to the
    // window, reads its items (command, enabled) and closes it; the item of
    // `choose` is triggered afterwards.
    std::vector<std::pair<UINT, bool>> ContextMenu(CNewFrameWnd* frame, UINT choose) {
        std::vector<std::pair<UINT, bool>> items;
        QPointer<QAction> chosen;
        QTimer reader;
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (popup == nullptr) {
                return;
            }
            reader.stop();
            emit popup->aboutToShow();
            for (QAction* action : popup->actions()) {
                if (action->isSeparator()) {
                    continue;
                }
                const UINT id = frame->GetCommandRegistry().FindCommandId(action);
                items.emplace_back(id, action->isEnabled());
                if (id == choose) {
                    chosen = action;
                }
            }
            popup->close();
        });
        reader.start();
        QWidget* viewport = View(frame).GetGrid().viewport();
        const QPoint at = viewport->mapTo(frame, QPoint(viewport->width() / 2, 8));
        QTest::mouseClick(frame->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        reader.stop();
        Pump();
        if (chosen) {
            chosen->trigger();
            Pump();
        }
        return items;
    }
};

TEST_F(ResultsWindowProgram, TheQueryWindowsResultMovesIntoAWindowThatKeepsItsRows) {
    RunQuery();
    const std::vector<std::string> shown = Cells(*Query().GetResults().GetGrid().GetDataSource());
    ASSERT_EQ(shown.size(), 6u);

    CNewFrameWnd* frame = OpenFromMenu();
    ASSERT_NE(frame, nullptr);
    CResultsView& view = View(frame);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->parentWidget(), &Frame()) << "the window floats over the main window";
    const std::string server = U8(Query().GetConnection().GetServer());
    const std::string database = U8(Query().GetConnection().GetCurrentDatabase());
    EXPECT_EQ(frame->windowTitle().toStdString(), server + ", " + database);
    EXPECT_EQ(view.GetGrid().GetDataSource(), &view.GetResultView());
    EXPECT_EQ(Cells(view.GetResultView()), shown);
    // The label shows the SQL, the line end made a blank.
    const std::string label = view.GetLabel().Text().toStdString();
    EXPECT_EQ(label.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(label.find("SELECT 'north' AS region"), 0u) << label;
    EXPECT_NE(label.find("SELECT 'south', 20 "), std::string::npos) << label;
    EXPECT_NE(label.find(" UNION ALL SELECT 'north', 30"), std::string::npos) << label;
    EXPECT_GT(view.GetLabel().height(), 4);
    EXPECT_EQ(view.GetGrid().geometry().top(), view.GetLabel().height());
    EXPECT_EQ(GetObjectTransfer().view, nullptr) << "the transfer record was emptied";

    // The query window runs on; the floating window's rows stay.
    RunQuery(u"SELECT 7 AS other");
    EXPECT_EQ(ShownRows(), 1);
    EXPECT_EQ(Cells(view.GetResultView()), shown);
    view.GetGrid().viewport()->repaint();

    // The options' settings changes reach it: the column-type row follows
    // "ColumnTypes".
    const bool type_row = view.GetGrid().HasStyle(kGridTypeHeader);
    ASSERT_TRUE(WriteSetting(kResultsColumnTypes, type_row ? 0 : 1));
    App().ApplyOptions(/*refresh_frame=*/false);
    EXPECT_NE(view.GetGrid().HasStyle(kGridTypeHeader), type_row);

    // A second window is a window of its own.
    CNewFrameWnd* second = OpenFromMenu();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Cells(View(second).GetResultView()), std::vector<std::string>{"7"});
    EXPECT_EQ(ResultsFrames().size(), 2u);
    EXPECT_EQ(Cells(view.GetResultView()), shown);

    // Exit in a results window closes that window only.
    ASSERT_TRUE(RunIn(second, ID_APP_EXIT));
    Pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ResultsFrames().size(), 1u);
    EXPECT_TRUE(Frame().isVisible());
}

// Esc on the window's grid closes the window, as it closes a dialog; the
// main window stays.
TEST_F(ResultsWindowProgram, EscapeClosesTheWindow) {
    RunQuery();
    CNewFrameWnd* frame = OpenFromMenu();
    ASSERT_NE(frame, nullptr);
    QPointer<CNewFrameWnd> watched(frame);
    View(frame).GetGrid().setFocus(Qt::OtherFocusReason);
    Pump();
    QTest::keyClick(frame->windowHandle(), Qt::Key_Escape);
    Pump();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull() || !watched->isVisible()) << "Esc left the results window open";
    EXPECT_TRUE(Frame().isVisible());
}

// The export save dialogs of the query window's result open in the user's
// documents folder, not in the folder the program was started from, and
// after a save in the folder saved to; the INSERT export proposes a name
// with its extension.
TEST_F(ResultsWindowProgram, ExportSaveDialogsOpenInTheDocumentsFolderThenTheLastOneUsed) {
    RunQuery();
    const std::string elsewhere = m_sandbox.HomeDir() + "/exports";
    std::filesystem::create_directories(elsewhere);
    struct SSeen {
        std::string folder;
        std::string name;
    };
    std::vector<SSeen> seen;
    std::string save_to; // empty: Cancel
    KFileDialog::SetExecHookForTesting([&](KFileDialog& dialog) {
        const QStringList chosen = dialog.selectedFiles();
        seen.push_back({dialog.directory().absolutePath().toStdString(),
                        chosen.isEmpty() ? std::string() : QFileInfo(chosen.constFirst()).fileName().toStdString()});
        if (save_to.empty()) {
            return static_cast<int>(QDialog::Rejected);
        }
        dialog.selectFile(QString::fromStdString(save_to));
        return static_cast<int>(QDialog::Accepted);
    });
    FocusScript();
    EXPECT_TRUE(RunCommand(ID_RESULT_TO_FILE_INSERT));
    save_to = elsewhere + "/rows.txt";
    EXPECT_TRUE(RunCommand(ID_RESULT_TO_FILE));
    save_to.clear();
    EXPECT_TRUE(RunCommand(ID_RESULT_TO_FILE));
    KFileDialog::SetExecHookForTesting(nullptr);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].folder, m_sandbox.DocumentsDir());
    EXPECT_EQ(seen[0].name, "Results.sql");
    EXPECT_EQ(seen[1].folder, m_sandbox.DocumentsDir());
    EXPECT_TRUE(std::filesystem::exists(elsewhere + "/rows.txt"));
    EXPECT_EQ(seen[2].folder, elsewhere);
}

TEST_F(ResultsWindowProgram, TheLabelShowsTheSqlOrQueryResults) {
    const struct {
        const char* name;
        const char16_t* sql;
        const char* label;
    } kCases[] = {
        {"empty", u"", "Query Results"},
        {"line_ends", u"SELECT a\r\nFROM t\nWHERE b", "SELECT a  FROM t WHERE b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SDBDataSet set;
        set.AddColumn(DSV_TEXT, u"a");
        set.SetText(set.AddRow(), 0, u"x");
        set.SetSqlText(c.sql);
        VDataSet handed;
        handed.AddResultSet(set);
        SObjectTransfer& transfer = GetObjectTransfer();
        transfer.Reset();
        transfer.view = &handed;
        transfer.object.Set(u"main", u"Demo", nullptr, nullptr, 0, 0);
        ASSERT_TRUE(OpenResultsWindow(App()));
        CNewFrameWnd* frame = LastFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(View(frame).GetLabel().Text().toStdString(), c.label);
        EXPECT_EQ(frame->windowTitle().toStdString(), "Demo, main");
    }
}

TEST_F(ResultsWindowProgram, CommandsWorkFromTheWindowsMenuKeysAndContextMenu) {
    RunQuery();
    CNewFrameWnd* frame = OpenFromMenu();
    ASSERT_NE(frame, nullptr);
    CResultsView& view = View(frame);
    CGridWnd& grid = view.GetGrid();
    QApplication::setActiveWindow(frame);
    grid.setFocus(Qt::MouseFocusReason);
    grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Pump();
    ASSERT_TRUE(grid.hasFocus());

    // Copy with titles from its key, typed into the window.
    QApplication::clipboard()->clear();
    QTest::keyClick(frame->windowHandle(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    Pump();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    EXPECT_NE(copied.find("region"), std::string::npos) << copied;
    EXPECT_NE(copied.find("north"), std::string::npos) << copied;

    // The toggles of the window's Results menu, with their check marks.
    for (const UINT id : {UINT(ID_VIEW_GRIDLINES), UINT(ID_FREEZE_COLS), UINT(ID_FREEZE_ROWS)}) {
        SCOPED_TRACE(id);
        const bool before = State(frame, id).checked;
        grid.SetCurrentCell(1, 1, /*ensure_visible=*/true);
        ASSERT_TRUE(RunIn(frame, id));
        EXPECT_NE(State(frame, id).checked, before);
        ASSERT_TRUE(RunIn(frame, id));
        EXPECT_EQ(State(frame, id).checked, before);
    }
    const bool lines = grid.HasStyle(kGridDottedLines);
    ASSERT_TRUE(RunIn(frame, ID_VIEW_GRIDLINES));
    EXPECT_NE(grid.HasStyle(kGridDottedLines), lines);

    // Transpose turns the copy on its side and back; the query window's
    // view is left alone.
    ASSERT_TRUE(RunIn(frame, ID_TRANSPOSE));
    EXPECT_TRUE(view.GetResultView().IsTransposed());
    EXPECT_TRUE(State(frame, ID_TRANSPOSE).checked);
    EXPECT_EQ(grid.GetDataSource()->GetRowCount(), 2);
    EXPECT_FALSE(Query().GetResults().GetShownResultView()->IsTransposed());
    EXPECT_FALSE(State(frame, ID_ADD_REMOVE_GROUP).enabled) << "no grouping while transposed";
    ASSERT_TRUE(RunIn(frame, ID_TRANSPOSE));
    EXPECT_FALSE(view.GetResultView().IsTransposed());

    // The context menu is the grouped grid's popup; its Add/Remove Group
    // groups by the current column, after which Transpose is disabled.
    grid.setFocus(Qt::MouseFocusReason);
    grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    Pump();
    const std::vector<std::pair<UINT, bool>> items = ContextMenu(frame, ID_ADD_REMOVE_GROUP);
    const std::vector<std::pair<UINT, bool>> expected = {
        {ID_GRID_COPY, true}, {ID_COPY_WITH_COL_NAMES, true}, {ID_ADD_REMOVE_GROUP, true}, {ID_SHOW_COL_TOTAL, true}};
    EXPECT_EQ(items, expected);
    ASSERT_TRUE(view.GetResultView().IsGrouped());
    EXPECT_EQ(grid.GetDataSource()->GetRowCount(), 2) << "two closed groups: north and south";
    EXPECT_FALSE(State(frame, ID_TRANSPOSE).enabled);
    EXPECT_FALSE(RunIn(frame, ID_TRANSPOSE));
    // A click on the first group's row header opens it: its two rows show.
    const RECT cell = grid.GetCellRect(0, 0);
    ASSERT_LT(cell.top, cell.bottom);
    const QPoint header =
        grid.viewport()->mapTo(frame, QPoint(cell.left - grid.GetRowHeaderWidth() / 2, (cell.top + cell.bottom) / 2));
    QTest::mouseClick(frame->windowHandle(), Qt::LeftButton, Qt::NoModifier, header);
    Pump();
    EXPECT_EQ(grid.GetDataSource()->GetRowCount(), 4);
    EXPECT_FALSE(Query().GetResults().GetShownResultView()->IsGrouped());
}

TEST_F(ResultsWindowProgram, AGroupedCopyCannotBeTransposed) {
    RunQuery();
    CGridWnd& query_grid = Query().GetResults().GetGrid();
    query_grid.setFocus(Qt::MouseFocusReason);
    query_grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
    ASSERT_TRUE(RunCommand(ID_ADD_REMOVE_GROUP));
    ASSERT_TRUE(Query().GetResults().GetShownResultView()->IsGrouped());
    const std::vector<std::string> shown = Cells(*query_grid.GetDataSource());

    CNewFrameWnd* frame = OpenFromMenu();
    ASSERT_NE(frame, nullptr);
    CResultsView& view = View(frame);
    EXPECT_TRUE(view.GetResultView().IsGrouped());
    EXPECT_EQ(Cells(*view.GetGrid().GetDataSource()), shown);
    EXPECT_FALSE(State(frame, ID_TRANSPOSE).enabled);
    EXPECT_FALSE(RunIn(frame, ID_TRANSPOSE));
    EXPECT_FALSE(view.GetResultView().IsTransposed());
    // Ungrouping the copy from its context menu leaves the query window's
    // view grouped.
    view.GetGrid().setFocus(Qt::MouseFocusReason);
    view.GetGrid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
    ContextMenu(frame, ID_ADD_REMOVE_GROUP);
    EXPECT_FALSE(view.GetResultView().IsGrouped());
    EXPECT_TRUE(State(frame, ID_TRANSPOSE).enabled);
    EXPECT_TRUE(Query().GetResults().GetShownResultView()->IsGrouped());
}

// Transpose and Add/Remove Group show the same state in the query window and
// in the floating copy of its result: a stacked view of several results turns
// on its side like one result, and a transposed view is not grouped.
TEST_F(ResultsWindowProgram, TransposeAndGroupAgreeInBothWindows) {
    const struct {
        const char* name;
        const char16_t* script;
        bool transpose_first;
        bool transpose_enabled;
        bool group_enabled;
    } kCases[] = {
        {"one_result", kQuery, false, true, true},
        {"two_results_stacked", u"SELECT 1 AS a, 2 AS b;\nSELECT 3 AS c", false, true, false},
        {"one_result_transposed", kQuery, true, true, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        RunQuery(c.script);
        CGridWnd& query_grid = Query().GetResults().GetGrid();
        query_grid.setFocus(Qt::MouseFocusReason);
        query_grid.SetCurrentCell(0, 0, /*ensure_visible=*/true);
        Pump();
        if (c.transpose_first) {
            ASSERT_TRUE(RunCommand(ID_TRANSPOSE));
        }
        CNewFrameWnd* frame = OpenFromMenu();
        ASSERT_NE(frame, nullptr);
        View(frame).GetGrid().SetCurrentCell(0, 0, /*ensure_visible=*/true);
        for (const auto& [where, state] : {std::pair<const char*, std::function<SCommandState(UINT)>>{
                                               "query window",
                                               [this](UINT id) {
                                                   SCommandState state;
                                                   EXPECT_TRUE(Query().OnUpdateCommand(id, state));
                                                   return state;
                                               }},
                                           std::pair<const char*, std::function<SCommandState(UINT)>>{
                                               "results window", [frame](UINT id) { return State(frame, id); }}}) {
            SCOPED_TRACE(where);
            EXPECT_EQ(state(ID_TRANSPOSE).enabled, c.transpose_enabled);
            EXPECT_EQ(state(ID_TRANSPOSE).checked, c.transpose_first);
            EXPECT_EQ(state(ID_ADD_REMOVE_GROUP).enabled, c.group_enabled);
        }
        // The floating window turns the stacked view like the query window does.
        ASSERT_TRUE(RunIn(frame, ID_TRANSPOSE));
        EXPECT_NE(View(frame).GetResultView().IsTransposed(), c.transpose_first);
        frame->close();
        Pump();
        if (c.transpose_first) {
            Query().GetResults().GetGrid().setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(RunCommand(ID_TRANSPOSE));
        }
    }
}

TEST_F(ResultsWindowProgram, ExportsWriteWhatTheWindowShows) {
    RunQuery();
    CNewFrameWnd* frame = OpenFromMenu();
    ASSERT_NE(frame, nullptr);

    // Export to Excel from the window's File menu: the workbook chosen in
    // the save dialog, handed to the desktop.
    std::vector<std::string> opened;
    CResultView::SetFileOpenerForTesting([&opened](const CString& path) { opened.push_back(U8(path)); });
    const std::string workbook = m_sandbox.DocumentsDir() + "/floating.xlsx";
    KFileDialog::SetExecHookForTesting([&workbook](KFileDialog& dialog) {
        dialog.selectFile(QString::fromStdString(workbook));
        return static_cast<int>(QDialog::Accepted);
    });
    const bool ran = RunIn(frame, ID_EXPORT_TO_EXCEL);
    KFileDialog::SetExecHookForTesting(nullptr);
    CResultView::SetFileOpenerForTesting(nullptr);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(m_boxes.empty()) << U8(m_boxes.front());
    ASSERT_EQ(opened, std::vector<std::string>{workbook});
    // Read back by the column titles of its first row.
    SDBDataSet sheet;
    sheet.AddColumn(DSV_TEXT, u"region");
    sheet.AddColumn(DSV_TEXT, u"amount");
    CString error;
    ASSERT_TRUE(ReadWorksheetIntoDataSet(U16(workbook).c_str(), sheet, error)) << U8(error);
    ASSERT_EQ(sheet.GetRowCount(), 3);
    EXPECT_EQ(U8(std::u16string_view(sheet.GetValueText(2, 0))), "north");
    EXPECT_EQ(U8(std::u16string_view(sheet.GetValueText(2, 1))), "30");

    // Export to a file: Save in the results folder with the name the dialog
    // proposes gets the rows as text.
    const std::string text_file = m_sandbox.DocumentsDir() + "/Results.csv";
    App().SetFolder(kFolderResults, CString(U16(m_sandbox.DocumentsDir()).c_str()));
    QTimer chooser;
    chooser.setInterval(10);
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        chooser.stop();
        static_cast<QDialog*>(dialog)->accept();
    });
    chooser.start();
    ASSERT_TRUE(RunIn(frame, ID_RESULT_TO_FILE));
    chooser.stop();
    Pump();
    std::ifstream in(text_file);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("south"), std::string::npos) << written.str();
    EXPECT_NE(written.str().find("30"), std::string::npos) << written.str();
}

TEST_F(ResultsWindowProgram, SessionsNeverKeepResultsWindows) {
    RunQuery();
    ASSERT_NE(OpenFromMenu(), nullptr);
    const std::string path = m_folder.Root() + "/with_results.tws";
    ASSERT_TRUE(App().SaveSession(CString(U16(path).c_str()), /*closing=*/false));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QTextStream stream(&file); // the byte-order mark names the encoding
    const QString saved = stream.readAll();
    EXPECT_TRUE(saved.contains(QStringLiteral("type=\"Editor\""))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("type=\"Results\""))) << saved.toStdString();
}

} // namespace
