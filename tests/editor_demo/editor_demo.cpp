// Shows a script view as the query window does: SQL coloured with a dialect,
// line numbers, a bookmark, an error-marked line and a column block. With
// --grab <file.png> it shows the window, saves a picture of it and exits.

#include <QApplication>
#include <memory>
#include <string_view>

#include "dialects/create_scriptor.h"
#include "editor/gui/edit_obj_view.h"
#include "tests/support/demo_grab.h"

namespace {

// Splits a fixed script into lines, hands them to the text buffer of a script view already on
// show, and marks positions in that text. The view gets no connection, only a callback that
// returns the PostgreSQL scriptor main owns. Bookmark, error mark and selection are set after the
// load because they refer to lines of the loaded script. Control then passes to the event loop or
// to the grab helper, whose result becomes the exit code.
constexpr std::u16string_view kScript = u"-- Orders per customer, with the open ones first\n"
                                        u"SELECT c.name, count(o.id) AS orders, max(o.created)\n"
                                        u"  FROM customers c\n"
                                        u"  JOIN orders o ON o.customer_id = c.id\n"
                                        u" WHERE o.state <> 'closed'\n"
                                        u"   AND c.region IN ('north', 'south')\n"
                                        u" GROUP BY c.name\n"
                                        u" ORDER BY 2 DESC;\n"
                                        u"\n"
                                        u"/* A block comment that\n"
                                        u"   runs over two lines */\n"
                                        u"UPDATE orders SET note = 'closed by the\n"
                                        u"nightly run' WHERE created < '2020-01-01';\n"
                                        u"\n"
                                        u"INSERT INTO audit (id, note) VALUES (1, 'nightly run');\n"
                                        u"SELEC id FROM audit;\n"
                                        u"SELECT id, note FROM audit WHERE id > 0;";

constexpr int kBookmarkLine = 3;
// Counted from zero, so 15 is the misspelt SELEC statement; adding or removing script lines above
// it means changing this number.
constexpr int kErrorLine = 15;

void LoadText(CTextBuffer& buffer, std::u16string_view text) {
    CTextBuffer source;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(u'\n', start);
        const std::u16string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
        source.AppendLine(line.data(), static_cast<int>(line.size()));
        // The last piece is appended before the loop ends, so text without a final newline keeps
        // its last line, and empty text yields one empty line.
        if (end == text.npos) {
            break;
        }
        start = end + 1;
    }
    buffer.TakeText(source);
    buffer.FinishLoad();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::optional<QString> grab_file =
        demo_grab::GrabFile(app, QStringLiteral("Save a picture of the window and exit."));

    // Declared before the view, so it is destroyed after it; the callback hands out a raw pointer
    // and keeps nothing alive.
    std::unique_ptr<CSQLScriptor> dialect = CreateScriptor(DBMS_POSTGRESQL);
    CEditObjView view;
    view.setWindowTitle(QStringLiteral("Script editor"));
    view.SetConnection(nullptr, [&dialect] { return dialect.get(); });
    view.resize(760, 420);
    view.show();
    LoadText(*view.GetTextBuffer(), kScript);

    // ToggleBookmark takes no line, so the caret has to be put on the bookmark's line first.
    view.CollapseSelection({0, kBookmarkLine});
    view.ToggleBookmark();
    view.MarkErrorLine(kErrorLine);
    // A column block, as an Alt-drag makes it.
    view.SetColumnSelection(true);
    view.SetSelection({2, 1}, {14, 4});

    if (!grab_file) {
        return app.exec();
    }
    return demo_grab::SaveWhenShown(*grab_file, 0, [&view] { return view.grab().toImage(); });
}
