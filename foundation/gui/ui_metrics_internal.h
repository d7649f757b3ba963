#pragma once
// The system's non-client metrics as this program answers them: fixed, like
// the system colours (platform/core/system_colors.h), so that menus, bars and
// their measurements come out the same on every machine. Private to
// foundation/gui.

#include "foundation/gui/font_cache.h"

struct SNonClientMetrics {
    int scroll_width;
    int menu_height;
    SLogFont caption_font;
    SLogFont small_caption_font;
    SLogFont menu_font;
    SLogFont status_font;
    SLogFont message_font;
};

const SNonClientMetrics& GetNonClientMetrics();
