#include "foundation/number_separators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/fixed_string.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

// The C library keeps the name of every locale it loads from LOCPATH for the
// life of the process and drops its pointer to it; only the leak checker of
// a sanitized build notices.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace {

namespace fs = std::filesystem;

// Separators as the settings leave them for every other test.
class NumberSeparators : public testing::Test {
protected:
    void TearDown() override {
        SetSeparatorChars(u'.', u',');
    }
};

TEST_F(NumberSeparators, GivenCharactersAreStored) {
    SetNumberSeparators(u',', u'.');
    EXPECT_EQ(GetDecimalSeparator(), u',');
    EXPECT_EQ(GetThousandsSeparator(), u'.');
    SetNumberSeparators(u'.', u'\u00A0');
    EXPECT_EQ(GetThousandsSeparator(), u' ');
}

TEST_F(NumberSeparators, UnknownOrPlainLocaleGivesTheDefaults) {
    SScopedEnvironment environment;
    environment.Set("LC_ALL", "xx_NOWHERE.UTF-8");
    char16_t decimal = u'?';
    char16_t thousands = u'?';
    EXPECT_FALSE(GetLocaleNumberSeparators("", decimal, thousands));
    SetNumberSeparators(0, 0);
    EXPECT_EQ(GetDecimalSeparator(), u'.');
    EXPECT_EQ(GetThousandsSeparator(), u',');

    // The C locale has no thousands separator at all.
    ASSERT_TRUE(GetLocaleNumberSeparators("C", decimal, thousands));
    EXPECT_EQ(decimal, u'.');
    EXPECT_EQ(thousands, 0);
}

// Compiles locales whose LC_NUMERIC uses no-break spaces into a private
// folder and points the C library at it, as a user's environment would.
TEST_F(NumberSeparators, UserLocaleWithNoBreakSpaces) {
    const STempFolder temp("tw_locales_");
    ASSERT_FALSE(temp.Root().empty());
    const fs::path& folder = temp.Dir();
    struct Locale {
        const char* name;
        const char* decimal;
        const char* thousands;
        char16_t expected_decimal;
        char16_t expected_thousands;
    };
    const Locale kLocales[] = {
        {"tw_nbsp", "<U002C>", "<U00A0>", u',', u' '},
        {"tw_narrow_nbsp", "<U002E>", "<U202F>", u'.', u' '},
    };
    for (const auto& locale : kLocales) {
        SCOPED_TRACE(locale.name);
        const fs::path source = folder / locale.name;
        std::ofstream(source) << "LC_NUMERIC\ndecimal_point \"" << locale.decimal << "\"\nthousands_sep \""
                              << locale.thousands << "\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string compiled = (folder / (std::string(locale.name) + ".UTF-8")).string();
        const std::string command =
            "localedef -c -i '" + source.string() + "' -f UTF-8 '" + compiled + "' >/dev/null 2>&1";
        std::system(command.c_str()); // warns about the categories it lacks, which do not matter here
        if (!fs::exists(fs::path(compiled) / "LC_NUMERIC")) {
            GTEST_SKIP() << "localedef cannot build locales here";
        }
        SScopedEnvironment environment;
        environment.Set("LOCPATH", folder.string());
        environment.Unset("LC_ALL");
        environment.Set("LC_NUMERIC", std::string(locale.name) + ".UTF-8");
        SetNumberSeparators(0, 0);
        EXPECT_EQ(GetDecimalSeparator(), locale.expected_decimal);
        EXPECT_EQ(GetThousandsSeparator(), locale.expected_thousands);

        SetNumberSeparators(u'.', u','); // the option that forces a decimal point
        EXPECT_EQ(GetDecimalSeparator(), u'.');
        EXPECT_EQ(GetThousandsSeparator(), u',');
    }
}

} // namespace
