#include "foundation/setting_keys.h"

#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "foundation/default_settings.h"
#include "foundation/theme_colors.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "settings_sandbox.h"

namespace {

// The store finds sections and keys ignoring case, so two entries that differ
// only in case are one setting.
using SSectionKey = std::pair<std::u16string, std::u16string>;

std::u16string Lower(std::u16string_view text) {
    std::u16string lower(text);
    MakeLowerInPlace(lower.data(), lower.size());
    return lower;
}

SSectionKey Folded(std::u16string_view section, std::u16string_view key) {
    return {Lower(section), Lower(key)};
}

std::string Name(const SSectionKey& entry) {
    return Utf16ToUtf8(entry.first) + " " + Utf16ToUtf8(entry.second);
}

// Every (section, key) the schema declares: the fixed entries and each
// family's own defaults.
std::set<SSectionKey> SchemaKeys() {
    std::set<SSectionKey> keys;
    for (const SSettingRef& entry : AllSettings()) {
        keys.insert(Folded(entry.Section(), entry.Key()));
    }
    for (const SDbmsDefault& row : DbmsDefaults()) {
        const char16_t* key = row.int_setting != nullptr ? row.int_setting->key : row.text_setting->key;
        keys.insert(Folded(row.dbms_section, key));
    }
    return keys;
}

TEST(SettingKeysTest, EveryKeyIsDeclaredOncePerSection) {
    std::set<SSectionKey> seen;
    for (const SSettingRef& entry : AllSettings()) {
        const SSectionKey key = Folded(entry.Section(), entry.Key());
        EXPECT_TRUE(seen.insert(key).second) << Name(key) << " is declared twice";
    }
    std::set<SSectionKey> family_rows;
    for (const SDbmsDefault& row : DbmsDefaults()) {
        ASSERT_NE(row.int_setting == nullptr, row.text_setting == nullptr) << Utf16ToUtf8(row.dbms_section);
        const char16_t* key = row.int_setting != nullptr ? row.int_setting->key : row.text_setting->key;
        const SSectionKey folded = Folded(row.dbms_section, key);
        EXPECT_TRUE(family_rows.insert(folded).second) << Name(folded) << " has two family defaults";
        EXPECT_EQ(seen.count(folded), 0u) << Name(folded) << " is both a family setting and a fixed one";
    }
}

TEST(SettingKeysTest, EveryDefaultLiesInItsRange) {
    for (const SSettingRef& entry : AllSettings()) {
        if (entry.int_setting == nullptr) {
            EXPECT_NE(entry.text_setting->default_value, nullptr) << Name(Folded(entry.Section(), entry.Key()));
            continue;
        }
        const SIntSetting& setting = *entry.int_setting;
        EXPECT_LE(setting.range.min, setting.range.max) << Name(Folded(setting.section, setting.key));
        EXPECT_TRUE(setting.range.Contains(setting.default_value)) << Name(Folded(setting.section, setting.key));
    }
    for (const SDbmsDefault& row : DbmsDefaults()) {
        if (row.int_setting != nullptr) {
            EXPECT_TRUE(row.int_setting->range.Contains(row.number)) << Utf16ToUtf8(row.dbms_section);
        }
    }
}

TEST(SettingKeysTest, AFamilySettingTakesItsFamilysDefault) {
    EXPECT_EQ(ForDbms(kDbmsConnectionOptions, u"Oracle").default_value, 0x2101000);
    EXPECT_EQ(ForDbms(kDbmsConnectionOptions, u"Informix").default_value, kDbmsConnectionOptions.default_value);
    EXPECT_EQ(std::u16string(ForDbms(kDbmsQcd, u"Teradata").default_value), u"QCD");
    EXPECT_EQ(std::u16string(ForDbms(kDbmsQcd, u"Microsoft").default_value), u"");
    EXPECT_EQ(std::u16string(ForDbms(kDbmsPlanTable, u"Oracle").section), u"Oracle");
}

class SettingDefaultsTest : public SettingsSandbox {};

// On an empty store the writer stores each written entry's default and
// nothing the schema does not declare (the theme colours are their own
// table); a reader that runs without the writer gets the same values.
TEST_F(SettingDefaultsTest, TheWriterWritesExactlyTheSchema) {
    StartEmpty(/*ini=*/false);
    for (const SSettingRef& entry : AllSettings()) {
        const SSectionKey name = Folded(entry.Section(), entry.Key());
        SCOPED_TRACE(Name(name));
        if (entry.int_setting != nullptr) {
            const int unwritten = ReadSetting(*entry.int_setting);
            EXPECT_EQ(unwritten, entry.int_setting->default_value);
        } else {
            EXPECT_EQ(ReadSetting(*entry.text_setting), entry.text_setting->default_value);
        }
    }

    WriteDefaultSettings();
    const std::set<SSectionKey> schema = SchemaKeys();
    const std::shared_ptr<KSettingsStore> store = GetProfileStore();
    for (const std::u16string& section : store->ListSubSections(u"Options")) {
        if (Lower(section) == u"theme") {
            continue; // the theme rows: Default, Light, Dark
        }
        for (const std::u16string& key : store->ListValueNames(u"Options\\" + section)) {
            EXPECT_EQ(schema.count(Folded(section, key)), 1u) << Utf16ToUtf8(section) << " " << Utf16ToUtf8(key);
        }
    }
    for (const std::u16string& key : store->ListValueNames(u"Options\\Theme")) {
        EXPECT_EQ(Folded(u"Theme", key), Folded(kThemeCurrent.section, kThemeCurrent.key));
    }

    for (const SSettingRef& entry : AllSettings()) {
        if (entry.Start() != ESettingStart::Written) {
            continue;
        }
        const std::u16string section = u"Options\\" + std::u16string(entry.Section());
        SCOPED_TRACE(Name(Folded(entry.Section(), entry.Key())));
        const std::optional<SSettingsValue> stored = store->GetValue(section, entry.Key());
        ASSERT_TRUE(stored.has_value());
        if (entry.int_setting != nullptr) {
            EXPECT_EQ(*stored, SSettingsValue::Dword(static_cast<DWORD>(entry.int_setting->default_value)));
        } else {
            EXPECT_EQ(*stored, SSettingsValue::String(entry.text_setting->default_value));
        }
    }
    for (const SDbmsDefault& row : DbmsDefaults()) {
        const std::u16string section = u"Options\\" + std::u16string(row.dbms_section);
        if (row.int_setting != nullptr) {
            EXPECT_EQ(store->GetValue(section, row.int_setting->key),
                      SSettingsValue::Dword(static_cast<DWORD>(row.number)));
        } else {
            EXPECT_EQ(store->GetValue(section, row.text_setting->key), SSettingsValue::String(row.text));
        }
    }
}

} // namespace
