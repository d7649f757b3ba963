#pragma once
// CComboColumnBox: a drop-down list whose entries are comma-separated
// columns (no quoting) drawn at measured widths, with one key column shown in
// the selection field, an optional icon before each entry, optional grid
// lines, and an item source that may give each entry its own text, colours,
// image and bold font (the main frame's list of active connections uses one).
// Window thread only.

#include <QFont>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <vector>

#include "framework/flat_controls.h"
#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

class QPainter;
class QStyleOptionViewItem;

inline constexpr int kComboColumnCount = 10;
// Texts compared or looked up by key are cut to this many characters.
inline constexpr int kComboColumnMaxCompare = 999;
// A measured field is cut to this many characters.
inline constexpr int kComboColumnMaxField = 255;

// What the item source says about one entry. The combo fills in the item
// data and the defaults before each question; the source may change any
// field but the item data.
struct SComboItemInfo {
    std::intptr_t item_data = 0;
    COLORREF back_color = kDefaultColor;
    COLORREF text_color = kDefaultColor;
    // Null: the entry's own text.
    const char16_t* text = nullptr;
    // Null: no image list (the combo's own icon, if any, is drawn).
    const std::vector<QIcon>* image_list = nullptr;
    int image_index = -1;
    // Non-zero: the bold font.
    int bold = 0;
};

class ITextDisplay {
public:
    virtual ~ITextDisplay() = default;
    virtual void GetItemDisplay(SComboItemInfo* info) = 0;
};

class CComboColumnBox : public CComboBoxFlat {
public:
    explicit CComboColumnBox(QWidget* parent = nullptr);
    ~CComboColumnBox() override;

    // The entry's item data, given to the item source.
    void SetItemData(int index, std::intptr_t item_data);
    std::intptr_t GetItemData(int index) const;

    // Columns 0 to 9 (others are ignored); raises the last column to the
    // index when it is higher.
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    int GetLastColumn() const {
        return m_last_column;
    }
    // Measures every entry's fields (through the item source, with the bold
    // font where it says so) and makes each column as wide as its widest
    // field plus 10 pixels.
    void RecalcColumnWidths();
    // Adds the text unless an entry already has it (ignoring case); the new
    // index, or -1 when it was there.
    int AddUniqueString(const QString& text);
    // The first entry whose key column equals the text ignoring case; -1
    // when none does.
    int FindItemByKey(const QString& text) const;
    // Replaces the text by its column `column` (0-based). A text with fewer
    // columns is left cut at its first ',' (it then holds column 0).
    static void ExtractColumn(int column, CString& text);

    void SetKeyColumn(int column) {
        m_key_column = column;
    }
    int GetKeyColumn() const {
        return m_key_column;
    }
    void SetIcon(const QIcon& icon) {
        m_icon = icon;
    }
    void SetGridLines(bool grid_lines) {
        m_grid_lines = grid_lines;
    }
    // Fonts of the entries; without them the combo's own font, and the normal
    // font for bold entries.
    void SetNormalFont(const QFont& font);
    void SetBoldFont(const QFont& font);
    QFont NormalFont() const;
    QFont BoldFont() const;
    void SetItemSource(ITextDisplay* source) {
        m_item_source = source;
    }

    // The width the drop-down list needs for the columns: their sum plus 40,
    // less 20 without an icon; 0 while column 0 has no width.
    int GetNeededListWidth() const;
    // The height of a list entry: the normal font's height plus 6.
    int GetListItemHeight() const;

    // Drawing one list entry; used by the list's delegate.
    void DrawListItem(QPainter& painter, const QStyleOptionViewItem& option, int index) const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SComboItemInfo AskSource(int index) const;
    void DrawImage(QPainter& painter, const SComboItemInfo& info, const QRect& rect, int& x) const;

    int m_key_column = 0;
    int m_column_widths[kComboColumnCount] = {};
    int m_last_column = 0;
    bool m_grid_lines = false;
    QIcon m_icon;
    bool m_has_normal_font = false;
    bool m_has_bold_font = false;
    QFont m_normal_font;
    QFont m_bold_font;
    ITextDisplay* m_item_source = nullptr;
};
