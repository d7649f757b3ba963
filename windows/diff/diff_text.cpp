#include "windows/diff/diff_text.h"

#include "foundation/file_reader.h"
#include "foundation/sql_types.h"
#include "grid/format/cell_format.h"

void CDiffText::SetText(std::u16string_view text) {
    m_text.assign(text);
    m_cut = false;
    Prepare();
}

bool CDiffText::LoadFile(const char16_t* path) {
    SFileReader reader;
    if (!reader.Open(path, true)) {
        return false;
    }
    CString text;
    try {
        if (!reader.ReadAll(text)) {
            return false;
        }
    } catch (const SFileException&) {
        return false;
    }
    SetText(std::u16string_view(text.GetString(), static_cast<std::size_t>(text.GetLength())));
    return true;
}

void CDiffText::Prepare() {
    ClearElements();
    if (m_cut) {
        for (const std::int32_t start : m_line_starts) {
            AddElement(m_text.c_str() + start);
        }
        return;
    }
    m_line_starts.RemoveAll();
    m_cut = true;
    const std::size_t length = m_text.size();
    std::size_t start = 0;
    while (start < length) {
        std::size_t end = m_text.find(u'\n', start);
        if (end == std::u16string::npos) {
            end = length;
        }
        // The line's own end is overwritten by its NUL; at the very end the
        // string's terminator serves.
        std::size_t cut = end;
        if (cut > start && m_text[cut - 1] == u'\r') {
            --cut;
        }
        if (cut < length) {
            m_text[cut] = u'\0';
        }
        m_line_starts.Add(static_cast<std::int32_t>(start));
        AddElement(m_text.c_str() + start);
        start = end + 1;
    }
}

const char16_t* CDiffText::GetLine(int index) const {
    if (index < 0 || index >= m_line_starts.GetCount()) {
        return u"";
    }
    return m_text.c_str() + m_line_starts[index];
}

const char16_t* CDiffText::GetCellText(int row, int column, SCellFormat& format) {
    (void)column;
    format.flags |= kCellWrap;
    return GetLine(row);
}

bool CDiffText::GetCellValue(int row, int column, SCellValue& value) {
    (void)column;
    value = SCellValue{};
    value.value.text = GetLine(row);
    value.type = DSV_TEXT;
    return true;
}
