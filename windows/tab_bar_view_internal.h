#pragma once
// Measures and colours the tab bar's files share.

#include <QString>

#include "platform/core/c_string.h"
#include "platform/core/win_types.h"

struct STabBarItem;

namespace tab_bar {

// The button area at the left end of the strip with TABBAR_NAVIGATION; its
// three buttons end at these x (inclusive).
inline constexpr int kNavigationWidth = 27;
inline constexpr int kDropDownButtonEnd = 10;
inline constexpr int kScrollLeftButtonEnd = 18;
inline constexpr int kScrollRightButtonEnd = 26;

inline constexpr int kTextInset = 6;     // caption starts this far into the tab
inline constexpr int kTabExtraWidth = 6; // added to every tab's width
inline constexpr int kImageAdvance = 18; // an image pushes the caption this far right
inline constexpr int kInfoFieldGap = 8;  // between the last tab and the information fields
inline constexpr int kDropEdgeTolerance = 8;

inline constexpr COLORREF kOutlineActive = RGB(79, 79, 79);
inline constexpr COLORREF kOutlineInactive = RGB(128, 128, 128);
inline constexpr COLORREF kArrowDisabled = RGB(128, 128, 128);
inline constexpr COLORREF kArrowEnabled = RGB(0, 0, 0);

inline constexpr char16_t kModifiedMark = u'*';

// The text a tab shows: its caption, with the mark when modified.
QString DisplayText(const STabBarItem& tab);

} // namespace tab_bar
