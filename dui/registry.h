#pragma once
// The registry of control names: markup element names mapped to factories
// that make one control with a given parent. It is filled before main with
// the library's seventeen names; SampleMarkup is the one sample of the
// markup, which BuildFromMarkup (markup.h) reads.

#include <map>
#include <string>
#include <string_view>

class CControlUI;

// Makes a control with the parent (which may be null); null when it cannot.
using UiControlFactory = CControlUI* (*)(CControlUI* parent);

// Element names compare exactly (case matters).
std::map<std::u16string, UiControlFactory, std::less<>>& GetControlRegistry();
// Creates the entry when absent; a second registration replaces the factory.
void RegisterControlClass(std::u16string_view name, UiControlFactory factory);
// The control the registry makes for the name; null for a name without an
// entry.
CControlUI* CreateControlByName(std::u16string_view name, CControlUI* parent);

// A dialog with a tool bar of buttons, an edit and a drop-down of eight items.
extern const char16_t SampleMarkup[];
