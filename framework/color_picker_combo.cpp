/*
 * Builds a combo box whose entries carry their colour in the user role, so drawing, searching and
 * reading the selection use the same value. The constructor fills the list, then connects two
 * signals: one remembers the entry to fall back to, the other runs the colour dialog when the user
 * picks the last entry. A chosen colour is written into that entry; a cancel restores the
 * remembered one. The list delegate and paintEvent both draw through DrawItem, and all pickers
 * share one static dialog hook.
 */
#include "framework/color_picker_combo.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include "foundation/colors.h"
#include "foundation/gui/cell_drawing.h"
#include "platform/core/system_colors.h"
#include "platform/gui/qt_color.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr COLORREF kColorMask = 0xFFFFFF;
constexpr COLORREF kSwatchOutlineColor = 0x000000;
constexpr int kItemPadding = 2;

class KColorItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const COLORREF color = index.data(Qt::UserRole).toUInt();
        CColorPickerCB::DrawItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(), color,
                                 (option.state & QStyle::State_Selected) != 0,
                                 (option.state & QStyle::State_HasFocus) != 0,
                                 (option.state & QStyle::State_Enabled) != 0);
    }
};

ColorDialogHook& DialogHook() {
    static ColorDialogHook hook;
    return hook;
}

std::optional<COLORREF> AskColor(QWidget* parent, COLORREF initial) {
    if (DialogHook()) {
        return DialogHook()(parent, initial);
    }
    const QColor chosen = QColorDialog::getColor(QColorFromColorRef(initial & kColorMask), parent);
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return ColorRefFromQColor(chosen);
}

} // namespace

CColorPickerCB::CColorPickerCB(QWidget* parent) : CComboBoxFlat(parent) {
    setItemDelegate(new KColorItemDelegate(this));
    FillColors();
    setCurrentIndex(0);
    // Set by hand because the handler below is connected only after the list is filled and entry 0
    // selected.
    m_committed_index = currentIndex();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Moving onto the last entry is not recorded, so a cancelled dialog still knows the entry
        // before it; -1 (nothing selected) is recorded.
        if (index < 0 || index != count() - 1) {
            m_committed_index = index;
        }
    });
    // Only a choice of the user opens the dialog; code selecting the entry
    // (SelectColor, setCurrentIndex) does not.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index == count() - 1 && index > kColorPickerCustomEntry) {
            ChooseCustomColor();
        }
    });
}

ColorDialogHook CColorPickerCB::SetColorDialogHookForTesting(ColorDialogHook hook) {
    // The old hook is moved out before the new one takes its place, so the caller can put it back
    // afterwards.
    ColorDialogHook previous = std::move(DialogHook());
    DialogHook() = std::move(hook);
    return previous;
}

bool CColorPickerCB::ChooseCustomColor() {
    const int custom = count() - 1;
    if (custom <= kColorPickerCustomEntry) {
        return false;
    }
    // Start from the custom colour chosen last time, else from the colour
    // selected before, else white ("Automatic" and the unset customs have no
    // colour of their own).
    COLORREF initial = itemData(custom, Qt::UserRole).toUInt();
    if (initial == kColorPickerLastCustomColor && m_committed_index >= 0) {
        initial = itemData(m_committed_index, Qt::UserRole).toUInt();
    }
    // A set top byte marks a value that is no plain colour: 0xFFFFFFFF leaves 0xFF000000 here, so
    // the dialog starts at white.
    if ((initial & ~kColorMask) != 0) {
        initial = 0xFFFFFF;
    }
    const std::optional<COLORREF> chosen = AskColor(this, initial);
    if (!chosen) {
        setCurrentIndex(m_committed_index);
        return false;
    }
    setItemData(custom, QVariant::fromValue<uint>(*chosen & kColorMask), Qt::UserRole);
    setCurrentIndex(custom);
    // The index handler skips the last entry, so it is recorded here; a cancel right after returns
    // to this colour.
    m_committed_index = custom;
    // After a pick in the list the last entry is already current, so setCurrentIndex changes
    // nothing and the repaint is requested here.
    update();
    return true;
}

CColorPickerCB::~CColorPickerCB() = default;

void CColorPickerCB::FillColors() {
    // A second fill would append the rows again, and the last entry would no longer directly
    // follow the table.
    if (count() != 0) {
        return;
    }
    const unsigned row_count = ColorNameCount();
    for (unsigned row = 0; row < row_count; ++row) {
        addItem(QString::fromUtf16(ColorNameAt(row)), QVariant::fromValue<uint>(ColorValueAt(row)));
    }
    addItem(QStringLiteral("Custom"), QVariant::fromValue<uint>(kColorPickerLastCustomColor));
}

void CColorPickerCB::SelectColor(COLORREF color) {
    for (int item_idx = 0; item_idx < count(); ++item_idx) {
        // The first match wins, so a value held by two entries selects the upper one.
        if (itemData(item_idx, Qt::UserRole).toUInt() == color) {
            setCurrentIndex(item_idx);
            return;
        }
    }
    if (count() <= kColorPickerCustomEntry) {
        return;
    }
    // There is one such slot: the next colour missing from the list overwrites this one.
    setItemData(kColorPickerCustomEntry, QVariant::fromValue<uint>(color), Qt::UserRole);
    setCurrentIndex(kColorPickerCustomEntry);
}

COLORREF CColorPickerCB::GetSelectedColor() const {
    const int index = currentIndex();
    if (index < 0) {
        return 0;
    }
    return itemData(index, Qt::UserRole).toUInt();
}

void CColorPickerCB::DrawItem(QPainter& painter, const QRect& rect, const QString& name, COLORREF color, bool selected,
                              bool focus, bool enabled) {
    const COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
    // Selected text is the inverse of the window text colour: black 0x000000 becomes 0xFFFFFF once
    // the mask drops the top byte.
    COLORREF text = selected ? (~GetSysColor(COLOR_WINDOWTEXT) & kColorMask) : GetSysColor(COLOR_WINDOWTEXT);
    COLORREF swatch = color & kColorMask;
    if (!enabled) {
        text = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
        swatch = text;
    }
    const int height = rect.height();
    const RECT item{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + height};
    PaintSolidRect(painter, item, back);
    if (focus) {
        painter.save();
        painter.setPen(QPen(QColorFromColorRef(text), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
        painter.restore();
    }

    // For a rectangle at 0,0 of 200 by 20, the swatch spans x 2 to 40 and y 2 to 18, and the text
    // starts at x 42 with 158 pixels left. At a height of 4 or less the swatch is empty and
    // skipped.
    const RECT swatch_rect{item.left + kItemPadding, item.top + kItemPadding, item.left + 2 * height,
                           item.bottom - kItemPadding};
    if (!IsRectEmpty(&swatch_rect)) {
        PaintSolidRect(painter, swatch_rect, swatch);
        DrawSolidFrame(painter, swatch_rect, kSwatchOutlineColor);
    }

    painter.save();
    painter.setPen(QColorFromColorRef(text));
    const QRect text_rect(item.left + kItemPadding + 2 * height, item.top + kItemPadding,
                          std::max(rect.width() - kItemPadding - 2 * height, 0), std::max(height - kItemPadding, 0));
    painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    painter.restore();
}

void CColorPickerCB::paintEvent(QPaintEvent* event) {
    // The base class paints first; the entry is then drawn over its edit field.
    CComboBoxFlat::paintEvent(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() < 0) {
        return;
    }
    DrawItem(painter, field, currentText(), GetSelectedColor(), /*selected=*/hasFocus(), /*focus=*/false, isEnabled());
}
