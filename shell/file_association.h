#pragma once
// File association: script files of the chosen extensions open in Tarvon
// from the desktop. Under $XDG_DATA_HOME (default ~/.local/share) the program
// keeps one MIME package naming a document type of its own with a glob per
// extension, and one desktop entry that opens such files with
// "tarvon -o %f"; then, when the tools are installed, update-mime-database
// rebuilds the user's MIME cache and xdg-mime makes the entry the type's
// default application.
//
// Both files are written through temporary files and renamed into place;
// when either cannot be written, neither changes and the folders made for
// them go again. A tool that fails leaves both files written whole.
//
// Threads: the window thread only (it waits for the tools it runs).

#include <string>
#include <vector>

#include "platform/core/c_string.h"

// The document type every associated extension maps to.
inline constexpr char kTarvonDocumentMimeType[] = "application/x-tarvon-document";
// The desktop entry's file name, as xdg-mime reports the default.
inline constexpr char kTarvonDesktopFileName[] = "tarvon.desktop";
// The MIME package's file name below "mime/packages".
inline constexpr char kTarvonMimePackageName[] = "tarvon-document.xml";

// The extensions of an association text: parts split at ';' and ',', each
// taken from its first '.' on (so "x.tvs" gives "tvs"); parts without a '.'
// are skipped. Without the point, in order, each once.
std::vector<CString> ParseAssociationExtensions(const CString& text);

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::string UserDataHome();

// Adds the extensions to the association (the ones associated before stay).
// False when a file could not be written (both are then as they were) or a
// tool failed; `error` then says what failed.
bool AssociateExtensions(const std::vector<CString>& extensions, std::string& error);
