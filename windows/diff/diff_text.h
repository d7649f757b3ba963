#pragma once
// CDiffText: the lines of a text or of a file as a difference source, and the
// grid data of its side of the compare window (one column, a row per line).
// A line may hold NUL characters: they count in comparisons like any other,
// and its cell shows each as U+2400 (the symbol for NUL) with the rest of the
// line after it.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/array.h"
#include "grid/format/grid_data.h"
#include "windows/diff/diff_engine.h"
#include "windows/diff/large_allocator.h"

class CDiffText : public CDiffSource, public IGridData {
public:
    // Takes the text and prepares its lines.
    void SetText(std::u16string_view text);
    // Reads the whole file with encoding detection (lines joined by CR LF)
    // and prepares its lines. False, with the text left as it was, when the
    // file cannot be opened or read (`*error`, when given, receives the
    // system's errno) or `control` asked to stop (`*error` 0). `control`,
    // when given, is also told the thousandths of `progress_bytes` read so
    // far, counting from `progress_base` bytes: a caller reading several
    // files shows one progress for all of them.
    bool LoadFile(const char16_t* path, SDiffControl* control = nullptr, int* error = nullptr,
                  std::int64_t progress_base = 0, std::int64_t progress_bytes = 0);
    // Cuts the text into lines in place: a line ends at LF, and a CR just
    // before it (or at the very end) is dropped, so CR LF and LF texts give
    // the same lines. A final line end opens no further line. Stores each
    // line's start and hash with the current options; called again (after
    // the options changed) it only hashes the lines anew.
    void Prepare();

    int GetLineCount() const {
        return m_line_starts.GetCount();
    }
    // The line up to its first NUL; empty beyond the end.
    const char16_t* GetLine(int index) const;
    // The whole line; empty beyond the end.
    std::u16string_view GetLineView(int index) const;

    const char16_t* GetElementText(int index) override {
        return GetLine(index);
    }
    std::u16string_view GetElementView(int index) override {
        return GetLineView(index);
    }

    int GetRowCount() const override {
        return GetLineCount();
    }
    int GetColumnCount() const override {
        return 1;
    }
    // Line `row`, empty beyond the end; the cell wraps. A line holding NULs
    // is shown from scratch space, valid until the next call.
    const char16_t* GetCellText(int row, int column, SCellFormat& format) override;
    bool GetCellValue(int row, int column, SCellValue& value) override;

private:
    const char16_t* GetDisplayLine(int index);

    using CText = std::basic_string<char16_t, std::char_traits<char16_t>, KLargeAllocator<char16_t>>;
    CText m_text; // the lines, each ended by a NUL once cut
    bool m_cut = false;
    KArray<std::int32_t> m_line_starts;
    KArray<std::int32_t> m_line_lengths;
    std::u16string m_display; // a line with its NULs made visible
};
