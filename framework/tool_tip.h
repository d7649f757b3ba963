#pragma once
// KToolTip: the hover tip of the trees, a frameless popup that never takes
// the focus and shows a bold title over a small table of name/value rows.
// One tip is made by the main frame and shared by every tree that shows tips.
//
// Tip text: fields end with U+0001 (end of row) or are followed by U+0002
// (next column). The first field, when it ends at U+0001 or at the end of the
// text, is the title; the rest is the table.

#include <QFont>
#include <QWidget>

#include <vector>

#include "platform/core/c_string.h"

inline constexpr char16_t kTipRowEnd = u'\x01';
inline constexpr char16_t kTipNextColumn = u'\x02';

struct STipContent {
    CString title;
    std::vector<std::vector<CString>> rows;
};

// Splits a tip text into its title and rows.
STipContent ParseTipText(const CString& text);

class KToolTip : public QWidget {
    Q_OBJECT
public:
    explicit KToolTip(QWidget* parent = nullptr);

    // Shows the text at `point` of `owner` (its coordinates); nothing when the
    // text is empty or the tip is shown already.
    void Show(QWidget* owner, const QPoint& point, const CString& text);
    void Hide();
    bool IsShown() const {
        return m_shown;
    }
    const STipContent& Content() const {
        return m_content;
    }
    const std::vector<int>& ColumnWidths() const {
        return m_column_widths;
    }
    int RowHeight() const {
        return m_row_height;
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    STipContent m_content;
    std::vector<int> m_column_widths;
    bool m_shown = false;
    QFont m_font;
    QFont m_bold_font;
    int m_row_height = 13;
};
