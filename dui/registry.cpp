/*
 * Markup names lead to controls through one shared map from name to factory function. Start-up
 * objects fill the map, and a creation call looks the name up and runs its factory with the parent
 * it was given. The map is built by whoever asks for it first, so registrations may run before
 * main in any file. The sample dialog text at the end is plain data that no code here reads.
 */
#include "dui/registry.h"

#include "dui/buttons.h"
#include "dui/combo.h"
#include "dui/edit.h"
#include "dui/list.h"
#include "dui/list_box.h"
#include "dui/tool_bar.h"

// The function-local static is built on the first call, so a registration that runs during static
// initialisation finds a ready map whatever the order of the files. Callers get the map itself,
// not a copy.
std::map<std::u16string, UiControlFactory, std::less<>>& GetControlRegistry() {
    static std::map<std::u16string, UiControlFactory, std::less<>> registry;
    return registry;
}

void RegisterControlClass(std::u16string_view name, UiControlFactory factory) {
    // The name is copied into the key, so the view need not outlive the call. A null factory is
    // stored too, and the name then creates nothing.
    GetControlRegistry()[std::u16string(name)] = factory;
}

CControlUI* CreateControlByName(std::u16string_view name, CControlUI* parent) {
    const auto& registry = GetControlRegistry();
    // std::less<> lets find take the view without building a string. Unlike operator[], find adds
    // no entry for an unknown name.
    const auto found = registry.find(name);
    if (found == registry.end() || found->second == nullptr) {
        return nullptr;
    }
    return found->second(parent);
}

namespace {

template <typename T> CControlUI* Make(CControlUI* parent) {
    // The nothrow form turns a failed allocation into null, which is how a factory reports that it
    // could not make the control.
    return new (std::nothrow) T(parent);
}

// One start-up registration per name, in this order. They live in the file
// of GetControlRegistry, so any user of the registry links them in.
struct SRegistration {
    SRegistration(std::u16string_view name, UiControlFactory factory) {
        RegisterControlClass(name, factory);
    }
};

const SRegistration kButton(u"Button", Make<CButtonUI>);
const SRegistration kCombo(u"Combo", Make<CComboUI>);
// "Combo" and "ComboBox" are separate entries with separate classes.
const SRegistration kComboBox(u"ComboBox", Make<CComboBoxUI>);
const SRegistration kEdit(u"Edit", Make<CEditUI>);
const SRegistration kHorizontalLayout(u"HorizontalLayout", Make<CHorizontalLayoutUI>);
const SRegistration kList(u"List", Make<CListUI>);
const SRegistration kListHeader(u"ListHeader", Make<CListHeaderUI>);
const SRegistration kListHeaderItem(u"ListHeaderItem", Make<CListHeaderItemUI>);
const SRegistration kListLabelElement(u"ListLabelElement", Make<CListLabelElementUI>);
const SRegistration kListTextElement(u"ListTextElement", Make<CListTextElementUI>);
const SRegistration kListBox(u"ListBox", Make<CListBoxUI>);
const SRegistration kToolbar(u"Toolbar", Make<CToolbarUI>);
// The markup name and the class name differ for the tool bar parts; only the string matters to the
// lookup.
const SRegistration kToolbarButton(u"ToolbarButton", Make<CToolButtonUI>);
const SRegistration kToolbarGripper(u"ToolbarGripper", Make<CToolGripperUI>);
const SRegistration kToolbarSeparator(u"ToolbarSeparator", Make<CToolSeparatorUI>);
const SRegistration kStatusbar(u"Statusbar", Make<CStatusbarUI>);
const SRegistration kVerticalLayout(u"VerticalLayout", Make<CVerticalLayoutUI>);

} // namespace

// Attribute values hold the renderer's own tags ("<i A0>") unescaped: the
// markup reader takes everything up to the closing quote.
const char16_t SampleMarkup[] = uR"(<Dialog caption="AppUI">
  <Toolbar height="20">
    <ToolbarGripper />
    <ToolbarButton name="B1" text="<i A0>" tooltip="On element and very long text here to display" />
    <ToolbarButton name="B2" text="<i A1>" />
    <Button name="B3" text="<i A2>" />
    <ToolbarSeparator />
    <ToolbarButton text="<i A3>" />
    <ToolbarButton text="<i A4>" />
    <Edit />
    <ComboBox vscrollbar="true" name="DropDown">
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
      <Property listitem="<i A2> <f 0> item 01" />
    </ComboBox>
    <ToolbarButton text="<" />
  </Toolbar>
</Dialog>
)";
