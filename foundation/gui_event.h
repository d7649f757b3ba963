#pragma once
// KGuiEvent: the notification a control sends to its owner through its
// KDelegate<KGuiEvent>. The control fills the fields that matter for the
// notification and leaves the others at their defaults; a subscriber may set
// `handled` to refuse the control's default action or to say it took over.
// Subscribers receive the event by constant reference, so `handled` is the one
// field they may write.
//
// How a grid (CGridWnd) fills it: `code` and `event` both hold the grid's
// notification code (1 to 17), `item` the row, `sub_item` the visible column,
// `extra` the data column, `value` a key code, a width or a height, and
// `source` the in-place editor control that passed a key on (null for the
// grid's own keys). Row(), Column() and DataColumn() read those fields under
// the grid's names.

#include <cstdint>

#include "platform/core/key_state.h"

class ICellControl; // grid/format/grid_data.h: an in-place editor's text interface

struct KGuiEvent {
    KGuiEvent() : control_down(IsKeyDown(VK_CONTROL)), shift_down(IsKeyDown(VK_SHIFT)) {
    }

    void* sender = nullptr;         // the control that raises the event
    std::int32_t code = 0;          // notification code chosen by the control
    std::int32_t event = 0;         // which notification this is (a grid cell event 14, a tab-label edit 16)
    const char16_t* text = u"";     // never null
    std::int32_t item = 0;          // row or item index
    std::int32_t sub_item = 0;      // column or sub-item index
    std::int32_t extra = -1;        // further index (a grid cell's data column); -1 when none
    std::int32_t value = 0;         // a key code, a width or another value of the event
    bool control_down;              // Ctrl held when the record was made
    bool shift_down;                // Shift held when the record was made
    mutable bool handled = false;   // written by subscribers, read by the control after firing
    ICellControl* source = nullptr; // the editor control that passed a key on; null when none

    std::int32_t Row() const {
        return item;
    }
    std::int32_t Column() const {
        return sub_item;
    }
    std::int32_t DataColumn() const {
        return extra;
    }
};
