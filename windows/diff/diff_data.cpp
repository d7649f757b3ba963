#include "windows/diff/diff_data.h"

#include <algorithm>
#include <string>

#include "foundation/string_functions.h"

// ---- CDiffData --------------------------------------------------------------------------------

void CDiffData::SetData(const SDBDataSet& set) {
    m_set = set;
    Prepare();
}

void CDiffData::Prepare() {
    ClearElements();
    const int rows = m_set.GetRowCount();
    for (int row = 0; row < rows; ++row) {
        AddElement(GetElementText(row));
    }
}

void CDiffData::Clear() {
    m_set.Clear();
    ClearElements();
}

const char16_t* CDiffData::GetElementText(int index) {
    const int columns = m_set.GetColumnCount();
    if (index < 0 || index >= m_set.GetRowCount() || columns == 0) {
        return u"";
    }
    if (columns == 1) {
        return m_set.GetValueText(index, 0, kValueTextDisplay);
    }
    m_row_text.Empty();
    for (int column = 0; column < columns; ++column) {
        if (column > 0) {
            m_row_text += kDiffColumnSeparator;
        }
        m_row_text += m_set.GetValueText(index, column, kValueTextDisplay);
    }
    return m_row_text.GetString();
}

void CopyDataSetSelection(SDBDataSet& target, const SDBDataSet& source, const ISelectionRange* selection) {
    const SCellRect rect = selection != nullptr ? selection->GetSelectionRect() : SCellRect{};
    if (rect.left < 0) {
        target = source;
        return;
    }
    target.Clear();
    // The source's own scratch serves its texts; a copy shares its block.
    SDBDataSet reader(source);
    std::vector<int> columns;
    for (int visible = rect.left; visible <= rect.right; ++visible) {
        const int column = selection->GetDataColumn(visible);
        if (column < 0 || column >= reader.GetColumnCount()) {
            continue;
        }
        columns.push_back(column);
        SCellFormat format;
        target.AddColumn(DSV_TEXT, reader.GetColumnTitle(column, format));
    }
    const int last_row = std::min(rect.bottom, reader.GetRowCount() - 1);
    for (int row = std::max(rect.top, 0); row <= last_row; ++row) {
        const int added = target.AddRow();
        for (std::size_t index = 0; index < columns.size(); ++index) {
            if (!reader.IsNull(row, columns[index])) {
                target.SetText(added, static_cast<int>(index),
                               reader.GetValueText(row, columns[index], kValueTextDisplay));
            }
        }
    }
}

// ---- CDataDiffResult ----------------------------------------------------------------------------

void CDataDiffResult::Wire(CDiffSource* source, IGridData* data, ICellExportFormatter* export_formatter,
                           IGridData* other_data, const KArray<SDiffMark>* other_marks) {
    m_source = source;
    m_data = data;
    m_export = export_formatter;
    m_other_data = other_data;
    m_other_marks = other_marks;
}

void CDataDiffResult::Unwire() {
    m_source = nullptr;
    m_data = nullptr;
    m_export = nullptr;
    m_other_data = nullptr;
    m_other_marks = nullptr;
}

const char16_t* CDataDiffResult::GetColumnTitle(int column, SCellFormat& format) {
    if (m_data == nullptr) {
        return u"";
    }
    if (m_export == nullptr) {
        // A text side: one column under the side's title.
        format.SetHorzAlign(kCellAlignLeft);
        return m_title.GetString();
    }
    const char16_t* title = m_data->GetColumnTitle(column, format);
    format.SetHorzAlign(kCellAlignCenter);
    return title;
}

bool CDataDiffResult::CellDiffers(int row, int column) {
    if (m_other_data == nullptr || m_other_marks == nullptr || row >= m_other_marks->GetCount()) {
        return true;
    }
    // A side of fewer than two columns has no columns to pair: the whole
    // row differs.
    if (m_other_data->GetColumnCount() < 2 || m_data->GetColumnCount() < 2 ||
        column >= m_other_data->GetColumnCount()) {
        return true;
    }
    const SDiffMark& other = (*m_other_marks)[row];
    if (other.mark == kDiffGap) {
        return true;
    }
    SCellFormat ignored;
    m_cell_copy = m_data->GetCellText(m_marks[row].element, column, ignored);
    const char16_t* other_text = m_other_data->GetCellText(other.element, column, ignored);
    const bool ignore_case = m_source != nullptr && m_source->m_ignore_case != 0;
    const bool ignore_space = m_source != nullptr && m_source->m_ignore_white_space != 0;
    return !TextEquals(m_cell_copy.GetString(), other_text != nullptr ? other_text : u"", ignore_case, ignore_space);
}

const char16_t* CDataDiffResult::GetCellText(int row, int column, SCellFormat& format) {
    if (m_data == nullptr || row < 0 || row >= m_marks.GetCount()) {
        return u"";
    }
    const SDiffMark mark = m_marks[row];
    switch (mark.mark) {
    case kDiffGap:
        format.back_color = kDiffGapBack;
        return u"";
    case kDiffChanged:
        if (CellDiffers(row, column)) {
            format.back_color = kDiffChangedBack;
        }
        break;
    case kDiffInserted:
        format.back_color = kDiffInsertedBack;
        break;
    case kDiffDeleted:
        format.back_color = kDiffDeletedBack;
        break;
    default:
        break;
    }
    // The side's own format may bring a background of its own; the mark's
    // colour stays on top.
    const COLORREF back = format.back_color;
    const char16_t* text = m_data->GetCellText(mark.element, column, format);
    if (mark.mark != kDiffSame) {
        format.back_color = back;
    }
    return text;
}

bool CDataDiffResult::GetCellValue(int row, int column, SCellValue& value) {
    if (m_data == nullptr || row < 0 || row >= m_marks.GetCount() || m_marks[row].mark == kDiffGap) {
        value = SCellValue{};
        return false;
    }
    return m_data->GetCellValue(m_marks[row].element, column, value);
}

const char16_t* CDataDiffResult::GetHeaderText(int kind, int row, int column, SCellFormat& format) {
    (void)column;
    if (kind == kHeaderRowLabel && GetMark(row) == kDiffChanged) {
        format.back_color = kDiffChangedBack;
    }
    return u"";
}

int CDataDiffResult::GetColumnWidth(int column) const {
    return m_data != nullptr ? m_data->GetColumnWidth(column) : kColumnWidthAuto;
}

int CDataDiffResult::GetRowHeight(int row, int default_height) const {
    return m_changes_only && GetMark(row) == kDiffSame ? 0 : default_height;
}

bool CDataDiffResult::FormatCellForExport(int row, int column, unsigned flags, CString& out) {
    if (m_data == nullptr || row < 0 || row >= m_marks.GetCount() || column < 0 || column >= GetColumnCount()) {
        return false;
    }
    const SDiffMark mark = m_marks[row];
    if (mark.mark == kDiffGap) {
        return true;
    }
    if (m_export != nullptr) {
        return m_export->FormatCellForExport(mark.element, column, flags, out);
    }
    SCellFormat ignored;
    out += m_data->GetCellText(mark.element, column, ignored);
    return true;
}
