#include "shell/session_files.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/core/c_string.h"
#include "shell/mdi_child_base_wnd.h"

namespace {

// Calls visit(attribute name, field) for every attribute of "WND_POS" and
// the placement field it stands for.
template <typename Placement, typename Visit> void VisitPlacementFields(Placement& placement, Visit visit) {
    visit(u"f", placement.flags);
    visit(u"s", placement.showCmd);
    visit(u"ix", placement.ptMinPosition.x);
    visit(u"iy", placement.ptMinPosition.y);
    visit(u"ax", placement.ptMaxPosition.x);
    visit(u"ay", placement.ptMaxPosition.y);
    visit(u"l", placement.rcNormalPosition.left);
    visit(u"t", placement.rcNormalPosition.top);
    visit(u"r", placement.rcNormalPosition.right);
    visit(u"b", placement.rcNormalPosition.bottom);
}

// Child frames may lie this far into their MDI area however small it is now.
constexpr int kLeastMdiReach = 4096;

bool IsSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

} // namespace

CString BuildConfigFilePath(const char16_t* file_name) {
    CString folder = ReadSetting(kGeneralConfigDir);
    if (folder.IsEmpty()) {
        // Never the current folder: the files belong with the settings.
        folder = IsIniMode() ? GetSettingsProgramFolder() : GetSettingsConfigFolder();
    }
    if (!folder.IsEmpty() && !IsSeparator(folder[folder.GetLength() - 1])) {
        folder += u'/';
    }
    return folder + file_name;
}

WINDOWPLACEMENT GetWidgetPlacement(const QWidget& window) {
    WINDOWPLACEMENT placement;
    QRect normal;
    if (const auto* child = dynamic_cast<const CMDIChildBaseWnd*>(&window)) {
        normal = child->GetNormalGeometry();
    } else if (window.isWindow() && window.normalGeometry().isValid()) {
        normal = window.normalGeometry();
    } else {
        normal = window.geometry();
    }
    placement.rcNormalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                                  normal.top() + normal.height()};
    placement.ptMinPosition = {-1, -1};
    placement.ptMaxPosition = {-1, -1};
    if (window.isMinimized()) {
        placement.showCmd = SW_SHOWMINIMIZED;
    } else if (window.isMaximized()) {
        placement.showCmd = SW_SHOWMAXIMIZED;
    } else {
        placement.showCmd = SW_SHOWNORMAL;
    }
    return placement;
}

void SaveWindowPlacementXml(const QWidget& window, SXMLNodeRef parent) {
    const WINDOWPLACEMENT placement = GetWidgetPlacement(window);
    SXMLNodeRef element = parent.AddChild(kSessionPlacement);
    VisitPlacementFields(placement, [&element](const char16_t* name, const auto& value) {
        element.AddAttribute(name).GetNode().payload.SetValueInt(static_cast<int>(value));
    });
}

void LoadWindowPlacementXml(QWidget* window, SXMLNodeRef parent) {
    if (window == nullptr || parent.IsNull()) {
        return;
    }
    const SXMLNodeRef element = parent.FindChild(kSessionPlacement);
    if (element.IsNull()) {
        return;
    }
    WINDOWPLACEMENT placement = GetWidgetPlacement(*window);
    VisitPlacementFields(placement, [&element](const char16_t* name, auto& value) {
        const SXMLNodeRef attribute = element.FindAttribute(name);
        if (!attribute.IsNull()) {
            value = static_cast<std::remove_reference_t<decltype(value)>>(attribute.GetNode().payload.ValueAsInt());
        }
    });
    ApplyWindowPlacement(window, placement);
}

void ApplyWindowPlacement(QWidget* window, const WINDOWPLACEMENT& placement) {
    const RECT& normal = placement.rcNormalPosition;
    if (window == nullptr || (normal.left == 0 && normal.top == 0 && normal.right == 0)) {
        return;
    }
    // A hand-edited file may hold a rectangle turned inside out, of any size
    // or far away: the window keeps a size it can be seen and grabbed at, no
    // larger than its screens (or a generous MDI area), and lies wholly on
    // them. Where the stored place is off them the window keeps its own,
    // brought onto them too. Everything is reckoned in 64 bits: the stored
    // values may lie anywhere in the int range.
    QRect reach;
    if (window->isWindow()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            reach = screen->availableVirtualGeometry();
        }
    } else if (const QWidget* area = window->parentWidget()) {
        reach = QRect(QPoint(0, 0), area->size().expandedTo(QSize(kLeastMdiReach, kLeastMdiReach)));
    }
    const QSize most = reach.isEmpty() ? QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX) : reach.size();
    // A stored extent below the window's minimum layout (a window saved
    // while it was collapsed to its toolbar) is not taken: the window keeps
    // the extent it has.
    const auto extent = [](LONG from, LONG to, int least, int current, int greatest) {
        const std::int64_t stored = std::int64_t{to} - from;
        const std::int64_t chosen = stored < std::max(least, 1) ? current : stored;
        return static_cast<int>(std::clamp<std::int64_t>(chosen, std::clamp(least, 1, greatest), greatest));
    };
    const QSize least = window->minimumSizeHint();
    const int width = extent(normal.left, normal.right, least.width(), window->width(), most.width());
    const int height = extent(normal.top, normal.bottom, least.height(), window->height(), most.height());
    std::int64_t left = normal.left;
    std::int64_t top = normal.top;
    // The span a window's left (or top) edge may take so that it lies
    // wholly within [low, low + size).
    const auto onto = [](std::int64_t edge, std::int64_t low, std::int64_t size, int extent_taken) {
        return std::clamp<std::int64_t>(edge, low, std::max(low, low + size - extent_taken));
    };
    if (!reach.isEmpty()) {
        const std::int64_t centre_x = left + width / 2;
        const std::int64_t centre_y = top + height / 2;
        const bool stored_on_screens = centre_x >= reach.left() &&
                                       centre_x < std::int64_t{reach.left()} + reach.width() &&
                                       centre_y >= reach.top() && centre_y < std::int64_t{reach.top()} + reach.height();
        if (!stored_on_screens) {
            left = window->x();
            top = window->y();
        }
        left = onto(left, reach.left(), reach.width(), width);
        top = onto(top, reach.top(), reach.height(), height);
    } else {
        left = onto(left, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, width);
        top = onto(top, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, height);
    }
    if (window->isMaximized() || window->isMinimized()) {
        window->showNormal();
    }
    window->setGeometry(static_cast<int>(left), static_cast<int>(top), width, height);
    if (placement.showCmd == SW_SHOWMAXIMIZED) {
        window->showMaximized();
    } else if (placement.showCmd == SW_SHOWMINIMIZED) {
        window->showMinimized();
    }
}

CString SessionWindowTitle(const CString& session_path) {
    CString program(u"Tarvon");
    if (session_path.IsEmpty()) {
        return program;
    }
    const int default_length = static_cast<int>(std::char_traits<char16_t>::length(kDefaultSessionFileName));
    if (session_path.GetLength() >= default_length &&
        session_path.Right(default_length).CompareNoCase(kDefaultSessionFileName) == 0) {
        return program;
    }
    int name_start = 0;
    for (int i = session_path.GetLength() - 1; i >= 0; --i) {
        if (IsSeparator(session_path[i])) {
            name_start = i + 1;
            break;
        }
    }
    CString name = session_path.Mid(name_start);
    const int dot = name.ReverseFind(u'.');
    if (dot > 0) {
        name = name.Left(dot);
    }
    return program + u" - " + name;
}
