#pragma once
// CColorPickerCB: a drop-down list of the named colours (foundation/colors.h)
// with a swatch beside each name. Entry numbers equal the colour table's rows
// (entry 0 "Automatic", entry 1 "Custom", then the named colours), followed by
// one more "Custom" entry; each entry's data is its colour, so the picker
// answers COLORREF values directly. Choosing that last "Custom" entry opens
// the colour dialog: its data (-1, the value of "Automatic") would otherwise
// record "Automatic". Window thread only.

#include <QRect>
#include <QString>

#include <functional>
#include <optional>

#include "framework/flat_controls.h"
#include "platform/core/win_types.h"

class QPainter;

// The entry whose colour SelectColor replaces when the colour is not in the
// table: the table's own "Custom" row.
inline constexpr int kColorPickerCustomEntry = 1;
// The colour of the last, added "Custom" entry until the user chose one.
inline constexpr COLORREF kColorPickerLastCustomColor = 0xFFFFFFFFu;

// Asks the user for a colour, starting from `initial`; nullopt when the user
// cancels. The default shows QColorDialog; tests install one that answers
// without blocking.
using ColorDialogHook = std::function<std::optional<COLORREF>(QWidget* parent, COLORREF initial)>;

class CColorPickerCB : public CComboBoxFlat {
public:
    // Filled and showing entry 0 from the start.
    explicit CColorPickerCB(QWidget* parent = nullptr);
    ~CColorPickerCB() override;

    // Adds the table's rows and the last "Custom" entry; only when the list
    // is empty.
    void FillColors();
    // Selects the first entry with that colour; a colour the table lacks is
    // put into the "Custom" entry 1, which is selected.
    void SelectColor(COLORREF color);
    // The selected entry's colour; 0 when nothing is selected.
    COLORREF GetSelectedColor() const;

    // What choosing the last "Custom" entry runs: asks for a colour through
    // the colour dialog hook; the chosen colour becomes that entry's colour
    // and the selection. A cancelled dialog returns to the entry selected
    // before. Returns true when a colour was chosen.
    bool ChooseCustomColor();

    // Replaces the colour dialog for every picker (an empty hook restores
    // QColorDialog); returns the previous hook.
    static ColorDialogHook SetColorDialogHookForTesting(ColorDialogHook hook);

    // One entry: the background and text in the selection or window colours,
    // a swatch of the colour outlined in black 2h pixels wide (h = the
    // rectangle's height) and the name after it. A disabled entry shows its
    // text and swatch in the inactive caption text colour.
    static void DrawItem(QPainter& painter, const QRect& rect, const QString& name, COLORREF color, bool selected,
                         bool focus, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The last entry selected other than by moving onto the last "Custom"
    // entry (or that entry once a colour was chosen for it): where a
    // cancelled custom choice returns to.
    int m_committed_index = -1;
};
