#pragma once
// Private to the settings store: the in-memory contents of one store file and
// its text format. KSettingsStore does the locking and the file work; a model
// only parses, answers and serialises. See settings_store.h for both formats.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/settings_store.h"

// Receives a 1-based line number and what is wrong with that line.
using SettingsLineWarning = std::function<void(int line, std::u16string_view problem)>;

class KSettingsModel {
public:
    virtual ~KSettingsModel() = default;

    virtual std::unique_ptr<KSettingsModel> Clone() const = 0;
    // Replaces the contents by what the file's bytes hold; lines that cannot
    // be understood are reported and skipped.
    virtual void Parse(std::string_view bytes, const SettingsLineWarning& warn) = 0;
    virtual std::string Serialize() const = 0;

    virtual std::optional<SSettingsValue> Get(std::u16string_view section, std::u16string_view name) const = 0;
    virtual std::vector<std::u16string> ValueNames(std::u16string_view section) const = 0;
    virtual std::vector<std::u16string> SubSections(std::u16string_view section) const = 0;
    virtual bool HasSection(std::u16string_view section) const = 0;

    // Each returns false with `error` set, changing nothing, when the names
    // cannot be stored; `changed` tells whether the contents changed.
    virtual bool Set(std::u16string_view section, std::u16string_view name, const SSettingsValue& value, bool& changed,
                     std::u16string* error) = 0;
    virtual bool Delete(std::u16string_view section, std::u16string_view name, bool& changed,
                        std::u16string* error) = 0;
    virtual bool AddSection(std::u16string_view section, bool& changed, std::u16string* error) = 0;

    // What the last parse or change did that the user should hear of (a
    // malformed byte read as U+FFFD, an encoding changed to hold a value),
    // each a sentence without the file's name; the notes are then gone.
    virtual std::vector<std::u16string> TakeNotes() {
        return {};
    }
};

std::unique_ptr<KSettingsModel> NewIniSettingsModel();
std::unique_ptr<KSettingsModel> NewRegistrySettingsModel();

namespace settings_detail {
// Blanks and tabs: what both formats trim around names and values.
bool IsBlankOrTab(char16_t ch);
std::u16string_view TrimBlanks(std::u16string_view text);
// Splits decoded text at line feeds, dropping a carriage return before each
// and the empty piece after a final line feed.
std::vector<std::u16string_view> SplitLines(std::u16string_view text);
void SetError(std::u16string* error, std::u16string_view message);
std::u16string HexBytes(const std::vector<std::uint8_t>& bytes);
} // namespace settings_detail
