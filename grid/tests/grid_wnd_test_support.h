/*
 * Supplies a CGridWnd under test with data and records what the window does with it. The grid
 * pulls cells through the table's overrides and pushes edits into the same maps, so a stored text
 * is what the next paint, edit or export reads. A recorder subscribed to the grid's listeners
 * copies its events. Tests fill the public maps, drive or render the grid, then compare counters,
 * events and pixels.
 */
#pragma once
// A small table for the grid window tests: cells read "r<row>c<column>"
// unless a test stores a text or a format, it accepts edits, counts what
// painting asks, and writes SQL literals for the "DATA_FMT" copy.

#include <QApplication>
#include <QImage>

#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "grid/grid_wnd.h"

class KTestTable : public IGridData, public ICellEditHandler, public ICellExportFormatter {
public:
    KTestTable(int rows, int columns) : m_rows(rows), m_columns(columns) {
    }

    int GetRowCount() const override {
        return m_rows;
    }
    int GetColumnCount() const override {
        return m_columns;
    }
    const char16_t* GetColumnTitle(int column, SCellFormat& format) override {
        (void)format;
        m_scratch.Format(u"Col%d", column);
        return m_scratch.GetString();
    }
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override {
        // Edits, exports and Text() come through here too and count as calls, so ResetCounters()
        // belongs right before the step to be measured.
        ++text_calls;
        lowest_row_asked = std::min(lowest_row_asked, row);
        highest_row_asked = std::max(highest_row_asked, row);
        const auto key = std::make_pair(row, column);
        if (auto found = formats.find(key); found != formats.end()) {
            format.Merge(found->second);
        }
        if (auto found = texts.find(key); found != texts.end()) {
            return found->second.GetString();
        }
        m_scratch.Format(u"r%dc%d", row, column);
        return m_scratch.GetString();
    }
    int GetRowHeight(int row, int default_height) const override {
        return hidden_rows.count(row) != 0 ? 0 : default_height;
    }
    bool SortByColumn(int column, bool add_key) override {
        sorted_column = column;
        sorted_add_key = add_key;
        return true;
    }

    bool CanEditCell(CGridWnd*, int row, int column) override {
        return read_only.count(std::make_pair(row, column)) == 0;
    }
    bool SetCellText(CGridWnd*, int row, int column, const char16_t* text) override {
        texts[std::make_pair(row, column)] = text;
        ++stored_count;
        return true;
    }
    const char16_t* GetCellEditText(CGridWnd* grid, int row, int column) override {
        SCellFormat format;
        (void)grid;
        return GetCellText(row, column, format);
    }

    bool FormatCellForExport(int row, int column, unsigned flags, CString& out) override {
        SCellFormat format;
        CString text = GetCellText(row, column, format);
        // The result is appended to out, which is not cleared first. Quotes are doubled in the
        // local copy, so a stored it's comes out as 'it''s' and the table keeps its own text.
        if ((flags & kExportSqlLiteral) != 0) {
            text.Replace(u"'", u"''");
            out += u"'";
            out += text;
            out += u"'";
            return true;
        }
        out += text;
        return true;
    }

    CString Text(int row, int column) {
        SCellFormat format;
        return CString(GetCellText(row, column, format));
    }
    void ResetCounters() {
        text_calls = 0;
        lowest_row_asked = INT_MAX;
        highest_row_asked = -1;
    }

    std::map<std::pair<int, int>, CString> texts;
    std::map<std::pair<int, int>, SCellFormat> formats;
    std::set<std::pair<int, int>> read_only;
    std::set<int> hidden_rows;
    int text_calls = 0;
    // INT_MAX and -1 both lose to the first row asked: a paint of rows 10 to 30 leaves 10 and 30.
    int lowest_row_asked = INT_MAX;
    int highest_row_asked = -1;
    int stored_count = 0;
    int sorted_column = -1;
    bool sorted_add_key = false;

private:
    int m_rows;
    int m_columns;
    // Shared by titles and generated cell texts, so a returned pointer holds only until the next
    // call that formats into it.
    CString m_scratch;
};

// Records the grid's notifications.
class KEventRecorder {
public:
    explicit KEventRecorder(CGridWnd& grid) : m_link(this, &KEventRecorder::OnEvent) {
        grid.GetListeners().Subscribe(&m_link);
    }
    bool OnEvent(const KGuiEvent& event) {
        // The copy is taken before handled is set, so the record shows the flag as it arrived.
        events.push_back(event);
        if (event.code == handle_code) {
            event.handled = true;
        }
        return true;
    }
    int Count(int code) const {
        int count = 0;
        for (const KGuiEvent& event : events) {
            count += event.code == code ? 1 : 0;
        }
        return count;
    }
    const KGuiEvent* Last(int code) const {
        // Searches from the newest event back; the pointer goes into the vector and is good until
        // the next event is recorded.
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->code == code) {
                return &*it;
            }
        }
        return nullptr;
    }

    std::vector<KGuiEvent> events;
    int handle_code = -1;

private:
    // Declared last, so it is destroyed first, while the events it writes to still exist.
    KDelegator<KEventRecorder, KGuiEvent> m_link;
};

// Renders the grid's viewport (where it paints) into an image.
inline QImage RenderGrid(CGridWnd& grid) {
    QWidget* viewport = grid.viewport();
    QImage image(viewport->size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    viewport->render(&image);
    return image;
}

// COLORREF keeps red in its low byte and QRgb keeps blue there, so the channels are repacked:
// 0x8B0000 becomes 0xFF00008B.
inline QRgb Rgb(COLORREF color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

inline QPoint Center(const RECT& rect) {
    return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}
