#include "platform/core/system_colors.h"

namespace {

// The classic Windows 7 palette, one entry per index.
constexpr COLORREF kSysColors[kSysColorCount] = {
    /* 0  COLOR_SCROLLBAR               */ RGB(200, 200, 200),
    /* 1  COLOR_BACKGROUND              */ RGB(0, 0, 0),
    /* 2  COLOR_ACTIVECAPTION           */ RGB(153, 180, 209),
    /* 3  COLOR_INACTIVECAPTION         */ RGB(191, 205, 219),
    /* 4  COLOR_MENU                    */ RGB(240, 240, 240),
    /* 5  COLOR_WINDOW                  */ RGB(255, 255, 255),
    /* 6  COLOR_WINDOWFRAME             */ RGB(100, 100, 100),
    /* 7  COLOR_MENUTEXT                */ RGB(0, 0, 0),
    /* 8  COLOR_WINDOWTEXT              */ RGB(0, 0, 0),
    /* 9  COLOR_CAPTIONTEXT             */ RGB(0, 0, 0),
    /* 10 COLOR_ACTIVEBORDER            */ RGB(180, 180, 180),
    /* 11 COLOR_INACTIVEBORDER          */ RGB(244, 247, 252),
    /* 12 COLOR_APPWORKSPACE            */ RGB(171, 171, 171),
    /* 13 COLOR_HIGHLIGHT               */ RGB(51, 153, 255),
    /* 14 COLOR_HIGHLIGHTTEXT           */ RGB(255, 255, 255),
    /* 15 COLOR_BTNFACE                 */ RGB(240, 240, 240),
    /* 16 COLOR_BTNSHADOW               */ RGB(160, 160, 160),
    /* 17 COLOR_GRAYTEXT                */ RGB(109, 109, 109),
    /* 18 COLOR_BTNTEXT                 */ RGB(0, 0, 0),
    /* 19 COLOR_INACTIVECAPTIONTEXT     */ RGB(67, 78, 84),
    /* 20 COLOR_BTNHIGHLIGHT            */ RGB(255, 255, 255),
    /* 21 COLOR_3DDKSHADOW              */ RGB(105, 105, 105),
    /* 22 COLOR_3DLIGHT                 */ RGB(227, 227, 227),
    /* 23 COLOR_INFOTEXT                */ RGB(0, 0, 0),
    /* 24 COLOR_INFOBK                  */ RGB(255, 255, 225),
    /* 25 (none)                        */ RGB(0, 0, 0),
    /* 26 COLOR_HOTLIGHT                */ RGB(0, 102, 204),
    /* 27 COLOR_GRADIENTACTIVECAPTION   */ RGB(185, 209, 234),
    /* 28 COLOR_GRADIENTINACTIVECAPTION */ RGB(215, 228, 242),
    /* 29 COLOR_MENUHILIGHT             */ RGB(51, 153, 255),
    /* 30 COLOR_MENUBAR                 */ RGB(240, 240, 240),
};

} // namespace

COLORREF GetSysColor(int index) noexcept {
    if (index < 0 || index >= kSysColorCount) {
        return 0;
    }
    return kSysColors[index];
}
