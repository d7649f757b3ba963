#pragma once
// Session files: an XML file (extension ".state", root "WORKSPACE") that
// records the main window's placement and every open window that can be kept
// in a session (the query windows), each with its connection, its own
// content and its placement. CTarvonApp saves and loads them (SaveSession,
// LoadSession); what is here is the part that needs no application object.
//
// A placement is the element "WND_POS" with the integer attributes "f"
// (flags), "s" (show command), "ix", "iy" (minimised position), "ax", "ay"
// (maximised position) and "l", "t", "r", "b" (the normal rectangle).

#include "foundation/settings.h"
#include "foundation/xml_parser.h"
#include "platform/core/c_string.h"

class QWidget;

inline constexpr char16_t kDefaultSessionFileName[] = u"Tarvon Default SessionU.state";
inline constexpr char16_t kSessionRoot[] = u"WORKSPACE";
inline constexpr char16_t kSessionDocuments[] = u"DOCUMENTS";
inline constexpr char16_t kSessionDocument[] = u"DOCUMENT";
inline constexpr char16_t kSessionDocumentType[] = u"type";
inline constexpr char16_t kSessionPlacement[] = u"WND_POS";
inline constexpr char16_t kSessionActive[] = u"ACTIVE";

// Show commands of a placement.
inline constexpr UINT SW_SHOWNORMAL = 1;
inline constexpr UINT SW_SHOWMINIMIZED = 2;

// The path of a file in the configuration folder (the option "ConfigDir" of
// "General"). When that option is empty the files live beside the settings:
// in the folder of "Tarvon.ini" (portable settings), else in the registry
// store's folder.
CString BuildConfigFilePath(const char16_t* file_name);

// The placement of a top-level window or of an MDI child as it stands.
WINDOWPLACEMENT GetWidgetPlacement(const QWidget& window);
// Appends "WND_POS" with the window's placement below `parent`.
void SaveWindowPlacementXml(const QWidget& window, SXMLNodeRef parent);
// Nothing when the window or the element is missing or `parent` has no
// "WND_POS"; otherwise the window's placement with every field the element
// gives replaced, applied as ApplyWindowPlacement does.
void LoadWindowPlacementXml(QWidget* window, SXMLNodeRef parent);
// Applies a placement read from a file: nothing when the normal rectangle's
// left, top and right are all 0; otherwise the window gets a size it can be
// seen and grabbed at, no larger than its screens (an MDI child: its area,
// at least 4096 square), lies wholly on them, and takes the show command.
void ApplyWindowPlacement(QWidget* window, const WINDOWPLACEMENT& placement);

// The main window's title for the last session's path: "Tarvon" without a
// session or for a file named like the default session (in any folder, any
// letter case), else "Tarvon - " and the file's name without folder and
// extension.
CString SessionWindowTitle(const CString& session_path);
