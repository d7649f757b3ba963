#pragma once
// The completion list's own colours in each theme. The list draws every item
// in its syntax colour (foundation/theme_colors.h rows 10-19), so its
// backgrounds are chosen with those rows: the light themes keep the tooltip's
// pale yellow with a pale blue selection, the Dark theme a near-black with a
// dark blue one.

#include "platform/core/win_types.h"

struct SCompletionListColors {
    COLORREF back;
    COLORREF selected;
};

// The list's background and its selected item's in `theme` (0 Default,
// 1 Light, 2 Dark); a theme outside 0-2 reads as theme 0.
SCompletionListColors CompletionListColors(int theme);
