#pragma once
// Facts about the running process and its machine, standing for the
// platform's module, user and computer name calls.

#include <string>

// Full path of the program's executable (from /proc/self/exe); empty when it
// cannot be read.
std::u16string GetProgramPath();
// The folder of the executable, ending with '/'; empty when unknown.
std::u16string GetProgramFolder();
// Login name of the user running the program (from the password database,
// else $USER); empty when neither knows it.
std::u16string GetCurrentUserName();
// The machine's host name; empty when it cannot be read.
std::u16string GetComputerName();
// Debug text for a developer watching the program: written to standard error
// when TARVON_DEBUG_OUTPUT is set in the environment, otherwise dropped.
void OutputDebugText(const char16_t* text);
