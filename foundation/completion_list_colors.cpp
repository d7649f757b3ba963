/*
 * Picks the completion list's background and selection colours from two constant arrays indexed by
 * theme number.
 */
#include "foundation/completion_list_colors.h"

#include "foundation/theme_colors.h"

namespace {

//                                                  Default             Light               Dark
constexpr COLORREF kListBack[kThemeCount] = {RGB(255, 255, 224), RGB(255, 255, 224), RGB(30, 30, 30)};
constexpr COLORREF kListSelected[kThemeCount] = {RGB(200, 220, 245), RGB(200, 220, 245), RGB(29, 59, 99)};

} // namespace

SCompletionListColors CompletionListColors(int theme) {
    // The arrays are indexed without further checks, so the theme must be brought into range
    // first.
    if (theme < kThemeDefault || theme >= kThemeCount) {
        theme = kThemeDefault;
    }
    return {kListBack[theme], kListSelected[theme]};
}
