#include "shell/session_files.h"

#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <string>

#include "platform/core/c_string.h"
#include "shell/mdi_child_base_wnd.h"

namespace {

void AddInt(SXMLNodeRef element, const char16_t* name, long value) {
    element.AddAttribute(name).GetNode().payload.SetValueInt(static_cast<int>(value));
}

// Replaces `value` with the attribute's number when the attribute exists.
template <typename T> void ReadInt(SXMLNodeRef element, const char16_t* name, T& value) {
    const SXMLNodeRef attribute = element.FindAttribute(name);
    if (!attribute.IsNull()) {
        value = static_cast<T>(attribute.GetNode().payload.ValueAsInt());
    }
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
    AddInt(element, u"f", static_cast<long>(placement.flags));
    AddInt(element, u"s", static_cast<long>(placement.showCmd));
    AddInt(element, u"ix", placement.ptMinPosition.x);
    AddInt(element, u"iy", placement.ptMinPosition.y);
    AddInt(element, u"ax", placement.ptMaxPosition.x);
    AddInt(element, u"ay", placement.ptMaxPosition.y);
    AddInt(element, u"l", placement.rcNormalPosition.left);
    AddInt(element, u"t", placement.rcNormalPosition.top);
    AddInt(element, u"r", placement.rcNormalPosition.right);
    AddInt(element, u"b", placement.rcNormalPosition.bottom);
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
    ReadInt(element, u"f", placement.flags);
    ReadInt(element, u"s", placement.showCmd);
    ReadInt(element, u"ix", placement.ptMinPosition.x);
    ReadInt(element, u"iy", placement.ptMinPosition.y);
    ReadInt(element, u"ax", placement.ptMaxPosition.x);
    ReadInt(element, u"ay", placement.ptMaxPosition.y);
    ReadInt(element, u"l", placement.rcNormalPosition.left);
    ReadInt(element, u"t", placement.rcNormalPosition.top);
    ReadInt(element, u"r", placement.rcNormalPosition.right);
    ReadInt(element, u"b", placement.rcNormalPosition.bottom);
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
