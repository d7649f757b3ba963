/*
 * Draws a combo box whose entry texts are split at commas into columns, both in the drop-down list
 * and in the selection field. Painting and measuring first ask the item source, through AskSource,
 * for an entry's text, colours, image and font, and fall back to the combo's own. With a source
 * set, opening the list measures the columns again, and the resulting widths decide both where
 * DrawListItem places each column and how wide the list window becomes. Searching and adding work
 * on the entries' own texts instead. The item source is held as a plain pointer and must outlive
 * its use here.
 */
#include "framework/combo_column_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "foundation/gui/cell_drawing.h"
#include "foundation/theme_colors.h"
#include "platform/core/system_colors.h"
#include "platform/core/text_case.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kItemDataRole = Qt::UserRole;
constexpr int kFieldPadding = 10;   // added to each measured field
constexpr int kListExtraWidth = 40; // added to the column widths for the list
constexpr int kIconAllowance = 20;  // the part of that extra an icon takes
constexpr int kItemHeightExtra = 6; // added to the font height of a list entry
constexpr int kImageSize = 16;
constexpr int kTextStartX = 4;
constexpr COLORREF kGridLineColor = 0xC0C0C0;
// The selection field of a focused combo: fixed colours of their own.
constexpr COLORREF kFieldSelectBack = 0xDEC4B0;
constexpr COLORREF kFieldSelectText = 0x000008;

// The comma-separated pieces of a text, empty ones included, at most `limit`.
QStringList SplitColumns(const QString& text, int limit) {
    // "a,,b" gives three pieces and an empty text gives one empty piece. Pieces past the limit are
    // dropped, not joined to the last.
    QStringList pieces = text.split(QLatin1Char(','));
    if (pieces.size() > limit) {
        pieces.erase(pieces.begin() + limit, pieces.end());
    }
    return pieces;
}

// A field as measured: blanks around it and '"' characters dropped, cut to
// 255 characters.
QString MeasuredField(const QString& piece) {
    QString field = piece.trimmed();
    // The quotes go after the trim, so blanks inside them still count towards the width.
    field.remove(QLatin1Char('"'));
    return field.left(kComboColumnMaxField);
}

void DrawTextIn(QPainter& painter, const QRect& rect, const QString& text) {
    if (rect.width() <= 0) {
        return;
    }
    const QString elided = painter.fontMetrics().elidedText(text, Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

class KColumnItemDelegate : public QStyledItemDelegate {
public:
    explicit KColumnItemDelegate(CComboColumnBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_combo->DrawListItem(*painter, option, index.row());
    }
    // The width is left to the drop-down's own rule (see showPopup).
    QSize sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const override {
        // The height comes from the normal font, so bold entries get the same height as the
        // others.
        return QSize(1, m_combo->GetListItemHeight());
    }

private:
    CComboColumnBox* m_combo;
};

} // namespace

CComboColumnBox::CComboColumnBox(QWidget* parent) : CComboBoxFlat(parent) {
    setItemDelegate(new KColumnItemDelegate(this));
}

CComboColumnBox::~CComboColumnBox() = default;

void CComboColumnBox::SetItemData(int index, std::intptr_t item_data) {
    // Stored as a 64-bit integer so that a pointer-sized value fits; GetItemData reads it back,
    // and an entry without data gives 0.
    setItemData(index, QVariant::fromValue<qlonglong>(item_data), kItemDataRole);
}

std::intptr_t CComboColumnBox::GetItemData(int index) const {
    return static_cast<std::intptr_t>(itemData(index, kItemDataRole).toLongLong());
}

void CComboColumnBox::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= kComboColumnCount) {
        return;
    }
    m_column_widths[column] = width;
    // Raised only here and not lowered again. DrawListItem splits a text into columns only while
    // this is above 0, so measuring with RecalcColumnWidths alone does not turn columns on.
    m_last_column = std::max(m_last_column, column);
}

int CComboColumnBox::GetColumnWidth(int column) const {
    if (column < 0 || column >= kComboColumnCount) {
        return 0;
    }
    return m_column_widths[column];
}

void CComboColumnBox::SetNormalFont(const QFont& font) {
    m_normal_font = font;
    m_has_normal_font = true;
}

void CComboColumnBox::SetBoldFont(const QFont& font) {
    m_bold_font = font;
    m_has_bold_font = true;
}

QFont CComboColumnBox::NormalFont() const {
    // The combo's font is looked up at each call, so a later setFont on the combo takes effect
    // while no normal font is set.
    return m_has_normal_font ? m_normal_font : font();
}

QFont CComboColumnBox::BoldFont() const {
    return m_has_bold_font ? m_bold_font : NormalFont();
}

SComboItemInfo CComboColumnBox::AskSource(int index) const {
    SComboItemInfo info;
    info.item_data = GetItemData(index);
    if (m_item_source != nullptr) {
        m_item_source->GetItemDisplay(&info);
        // The source can write to the whole struct, so the item data is put back in case it was
        // overwritten.
        info.item_data = GetItemData(index);
    }
    return info;
}

void CComboColumnBox::RecalcColumnWidths() {
    // Starting from zero lets columns shrink, and it discards widths given to SetColumnWidth.
    // Fields of 30 and 45 pixels make a column of 55; an empty field still counts 10.
    std::fill(std::begin(m_column_widths), std::end(m_column_widths), 0);
    for (int item_idx = 0; item_idx < count(); ++item_idx) {
        const SComboItemInfo info = AskSource(item_idx);
        const QString text = info.text != nullptr ? QString::fromUtf16(info.text) : itemText(item_idx);
        const QFontMetrics metrics(info.bold != 0 ? BoldFont() : NormalFont());
        const QStringList pieces = SplitColumns(text, kComboColumnCount);
        for (int column = 0; column < pieces.size(); ++column) {
            const int width = metrics.horizontalAdvance(MeasuredField(pieces[column])) + kFieldPadding;
            m_column_widths[column] = std::max(m_column_widths[column], width);
        }
    }
}

int CComboColumnBox::AddUniqueString(const QString& text) {
    const CString wanted = FromQString(text);
    for (int item_idx = 0; item_idx < count(); ++item_idx) {
        // The whole text is compared, commas included, unlike the key lookup in FindItemByKey.
        if (CompareNoCase(FromQString(itemText(item_idx)).GetString(), wanted.GetString()) == 0) {
            return -1;
        }
    }
    addItem(text);
    return count() - 1;
}

int CComboColumnBox::FindItemByKey(const QString& text) const {
    const CString wanted = FromQString(text.left(kComboColumnMaxCompare));
    for (int item_idx = 0; item_idx < count(); ++item_idx) {
        // The cut comes before the split, so only the first 999 characters of an entry can supply
        // its key.
        CString key = FromQString(itemText(item_idx).left(kComboColumnMaxCompare));
        ExtractColumn(m_key_column, key);
        if (CompareNoCase(key.GetString(), wanted.GetString()) == 0) {
            return item_idx;
        }
    }
    return -1;
}

void CComboColumnBox::ExtractColumn(int column, CString& text) {
    // A view into the text's own buffer, valid only until text is assigned, so nothing may read it
    // after that. With "a,b,c", column 1 gives start 2, end 3 and so "b"; column 5 gives "a". A
    // text without a comma stays whole.
    const std::u16string_view whole(text.GetString(), static_cast<size_t>(text.GetLength()));
    size_t start = 0;
    for (int piece = 0; piece < column; ++piece) {
        const size_t comma = whole.find(u',', start);
        if (comma == std::u16string_view::npos) {
            // Fewer columns than asked for: column 0.
            const size_t first_comma = whole.find(u',');
            if (first_comma != std::u16string_view::npos) {
                text = CString(whole.substr(0, first_comma));
            }
            return;
        }
        start = comma + 1;
    }
    const size_t end = whole.find(u',', start);
    text = CString(whole.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
}

int CComboColumnBox::GetNeededListWidth() const {
    // The 0 tells showPopup to leave the list's width alone. Otherwise, widths of 60 and 50 need
    // 150 with an icon and 130 without.
    if (m_column_widths[0] <= 0) {
        return 0;
    }
    int needed = kListExtraWidth;
    for (const int width : m_column_widths) {
        needed += width;
    }
    if (m_icon.isNull()) {
        needed -= kIconAllowance;
    }
    return needed;
}

int CComboColumnBox::GetListItemHeight() const {
    return QFontMetrics(NormalFont()).height() + kItemHeightExtra;
}

// The columns are measured afresh on every drop-down when a source may have
// changed the entries' texts, and a list narrower than its columns is
// widened (a wider combo keeps its list width).
void CComboColumnBox::showPopup() {
    if (m_item_source != nullptr) {
        RecalcColumnWidths();
    }
    CComboBoxFlat::showPopup();
    const int needed = GetNeededListWidth();
    QWidget* list_window = view()->window();
    // The resize follows the base call because that call opens and places the list. The list must
    // have a window of its own, or the resize would hit the window holding the combo. With 130
    // needed, a combo 100 wide gets a list of 130; one 200 wide is left alone.
    if (needed > 0 && width() < needed && list_window != nullptr && list_window != window()) {
        list_window->resize(needed, list_window->height());
    }
}

void CComboColumnBox::DrawImage(QPainter& painter, const SComboItemInfo& info, const QRect& rect, int& x) const {
    // Centres the image, one pixel low: in a rectangle with top 0 and height 22, y is 0 + 11 - 8 +
    // 1 = 4.
    const int y = rect.top() + rect.height() / 2 - kImageSize / 2 + 1;
    if (info.image_list != nullptr) {
        if (info.image_index >= 0 && info.image_index < static_cast<int>(info.image_list->size())) {
            (*info.image_list)[static_cast<size_t>(info.image_index)].paint(&painter, x, y, kImageSize, kImageSize);
        }
        // The space is taken even when the index is out of range, so entries with and without an
        // image line up.
        x += kIconAllowance;
        return;
    }
    if (!m_icon.isNull()) {
        m_icon.paint(&painter, x, y, kImageSize, kImageSize);
        x += kIconAllowance;
    }
}

// A list entry: the selection or the source's background, the image or the
// combo's icon, then each column clipped to its width with an ellipsis, with
// light grey lines between the columns and entries when grid lines are on.
void CComboColumnBox::DrawListItem(QPainter& painter, const QStyleOptionViewItem& option, int index) const {
    if (index < 0) {
        return;
    }
    // The source is asked on each paint. Its text is copied at once, but its image list must stay
    // alive until DrawImage has run.
    const SComboItemInfo info = AskSource(index);
    const QString text = info.text != nullptr ? QString::fromUtf16(info.text) : itemText(index);
    const QRect& rect = option.rect;
    const bool selected = (option.state & QStyle::State_Selected) != 0;

    painter.save();
    painter.setFont(info.bold != 0 ? BoldFont() : NormalFont());
    COLORREF text_color = kDefaultColor;
    if (selected) {
        painter.fillRect(rect.adjusted(1, 1, -1, -1), QColorFromColorRef(ThemeColorByIndex(CLR_T_ITEM_SELECT_BACK)));
        text_color = ThemeColorByIndex(CLR_T_ITEM_SELECT_TEXT);
    } else {
        const COLORREF back = info.back_color != kDefaultColor ? info.back_color : ThemeColorByIndex(CLR_T_BACKGROUND);
        painter.fillRect(rect, QColorFromColorRef(back));
        text_color = info.text_color != kDefaultColor ? info.text_color : ThemeColorByIndex(CLR_T_TEXT);
    }
    const QColor grid_color = QColorFromColorRef(kGridLineColor);

    int x = rect.left() + kTextStartX;
    DrawImage(painter, info, rect, x);
    painter.setPen(QColorFromColorRef(text_color));
    if (m_last_column > 0) {
        const QStringList pieces = SplitColumns(text, kComboColumnCount);
        for (int column = 0; column < pieces.size(); ++column) {
            // SplitColumns stops at 10 pieces, so the index stays inside the width array. A column
            // of width 0 draws nothing and leaves x where it was.
            const int width = m_column_widths[column];
            DrawTextIn(painter, QRect(x, rect.top(), width, rect.height()), pieces[column]);
            // The bound is tested first because column 9 has no next width to read.
            const bool next_has_width = column + 1 < kComboColumnCount && m_column_widths[column + 1] > 0;
            if (m_grid_lines && next_has_width) {
                // From x = 4 with widths 60 and 50, column 0 starts at 4, its line is at 62 and
                // column 1 starts at 64.
                const int line_x = x + width - 2;
                // In a selected entry the line is shortened to stay inside the highlight, which is
                // itself inset by one pixel.
                const int top = selected ? rect.top() + 3 : rect.top();
                const int bottom = selected ? rect.bottom() - 2 : rect.bottom();
                painter.fillRect(QRect(line_x, top, 1, bottom - top + 1), grid_color);
            }
            x += width;
        }
    } else {
        // Without columns the text is drawn as one piece, commas included.
        DrawTextIn(painter, QRect(x, rect.top(), rect.right() - 1 - x, rect.height()), text);
    }
    if (m_grid_lines && !selected) {
        painter.fillRect(QRect(0, rect.top(), rect.right() + 1, 1), grid_color);
        painter.fillRect(QRect(0, rect.bottom(), rect.right() + 1, 1), grid_color);
    }
    painter.restore();
}

// The selection field shows the key column only, in fixed colours while
// the combo has the focus.
void CComboColumnBox::paintEvent(QPaintEvent* event) {
    CComboBoxFlat::paintEvent(event);
    const int index = currentIndex();
    if (index < 0) {
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const SComboItemInfo info = AskSource(index);
    COLORREF back = ThemeColorByIndex(CLR_T_BACKGROUND);
    COLORREF text_color = info.text_color != kDefaultColor ? info.text_color : ThemeColorByIndex(CLR_T_TEXT);
    // Disabled wins over focus, and both override the source's text colour; its background colour
    // is used for list entries only.
    if (!isEnabled()) {
        back = GetSysColor(COLOR_BTNFACE);
        text_color = GetSysColor(COLOR_GRAYTEXT);
    } else if (hasFocus()) {
        back = kFieldSelectBack;
        text_color = kFieldSelectText;
    }
    painter.fillRect(field, QColorFromColorRef(back));
    painter.setFont(info.bold != 0 ? BoldFont() : NormalFont());
    int x = field.left() + 1;
    DrawImage(painter, info, field, x);
    CString key = info.text != nullptr ? CString(info.text) : FromQString(itemText(index));
    // The key is cut from the text the source supplies, if it does; a text with too few columns
    // shows its column 0.
    ExtractColumn(m_key_column, key);
    painter.setPen(QColorFromColorRef(text_color));
    // QRect::right() is the last pixel inside the field, hence the + 1 in the width.
    DrawTextIn(painter, QRect(x, field.top(), field.right() + 1 - x, field.height()), ToQString(key));
}
