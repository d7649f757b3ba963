#pragma once
// Completing the file and folder names the settings hold (the speed-typing
// file, the backup, results and configuration folders) against the folder
// the program runs from, so that a portable installation can name its files
// relative to itself.

#include "platform/core/c_string.h"

// Completes `path`:
//   - when its last '.' lies after its last separator ('/' or backslash), the
//     part after that separator is the file name and the rest the folder;
//     otherwise the whole path is the folder and `default_name` (null or ""
//     for none) the file name;
//   - an empty folder is the program's folder;
//   - a relative folder is joined to the program's folder with '.' and '..'
//     resolved and backslashes read as separators, and is created (with its
//     parents) when `create` is set; an absolute folder is used as it is;
//   - the file name, if any, follows the folder after a '/'.
// The result is not limited in length. A folder that cannot be created is
// still returned; the caller's open or write then reports the failure.
CString MakeProgramRelativePath(const char16_t* path, const char16_t* default_name, bool create);
