#include "shell/session_files.h"

#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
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

bool IsSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

} // namespace

CString BuildConfigFilePath(const char16_t* file_name) {
    CString folder = ReadOptionString(u"General", u"ConfigDir");
    if (folder.IsEmpty() && IsIniMode()) {
        folder = GetSettingsProgramFolder();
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
    const RECT& normal = placement.rcNormalPosition;
    if (normal.left == 0 && normal.top == 0 && normal.right == 0) {
        return;
    }
    // A rectangle turned inside out by a hand-edited file still leaves a
    // window that can be seen and grabbed.
    const int width = std::max<int>(normal.right - normal.left, window->minimumSizeHint().width());
    const int height = std::max<int>(normal.bottom - normal.top, window->minimumSizeHint().height());
    if (window->isMaximized() || window->isMinimized()) {
        window->showNormal();
    }
    window->setGeometry(normal.left, normal.top, std::max(width, 1), std::max(height, 1));
    if (placement.showCmd == SW_SHOWMAXIMIZED) {
        window->showMaximized();
    } else if (placement.showCmd == SW_SHOWMINIMIZED) {
        window->showMinimized();
    }
}

CString SessionWindowTitle(const CString& session_path) {
    const CString program(u"Tarvon");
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
