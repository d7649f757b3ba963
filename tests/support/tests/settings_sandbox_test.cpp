// The settings sandbox and the environment it restores: whatever a test
// changes must be as it was afterwards, or one test's folders leak into the
// next test of the same binary.

#include "tests/support/settings_sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/text_convert.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

// Puts environment variables into a known state, lets a scoped object change them inside an inner
// block, and compares them during the block and after it. The values are read through this helper,
// which keeps an unset variable (nullopt) apart from one set to empty text and copies the value,
// so later changes to the environment cannot alter it. The sandbox test follows the settings store
// as well, since its path depends on the same variables.
std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(ScopedEnvironmentTest, PutsBackSetAndUnsetVariablesAsTheyWereFirst) {
    setenv("TW_SANDBOX_WAS_SET", "before", /*overwrite=*/1);
    unsetenv("TW_SANDBOX_WAS_UNSET");
    {
        SScopedEnvironment environment;
        environment.Set("TW_SANDBOX_WAS_SET", "first");
        // A second change to the same variable must not replace the remembered value: "before" has
        // to come back, not "first".
        environment.Set("TW_SANDBOX_WAS_SET", "second");
        environment.Set("TW_SANDBOX_WAS_UNSET", "now set");
        environment.Unset("TW_SANDBOX_WAS_UNSET");
        environment.Set("TW_SANDBOX_WAS_UNSET", "set again");
        EXPECT_EQ(Variable("TW_SANDBOX_WAS_SET"), "second");
        EXPECT_EQ(Variable("TW_SANDBOX_WAS_UNSET"), "set again");
    }
    EXPECT_EQ(Variable("TW_SANDBOX_WAS_SET"), "before");
    EXPECT_EQ(Variable("TW_SANDBOX_WAS_UNSET"), std::nullopt);

    {
        SScopedEnvironment environment;
        environment.Unset("TW_SANDBOX_WAS_SET");
        EXPECT_EQ(Variable("TW_SANDBOX_WAS_SET"), std::nullopt);
    }
    EXPECT_EQ(Variable("TW_SANDBOX_WAS_SET"), "before");
    // Set with plain setenv outside any scoped object, so it is removed by hand.
    unsetenv("TW_SANDBOX_WAS_SET");
}

TEST(SettingsSandboxTest, EveryPlaceIsPrivateForItsLifeAndRestoredAfter) {
    const char* const kVariables[] = {"TARVON_PROGRAM_DIR", "TARVON_CONFIG_HOME", "HOME", "XDG_DOCUMENTS_DIR",
                                      "XDG_DATA_HOME"};
    // Before the sandbox: some of its variables set, some unset.
    SScopedEnvironment outer;
    outer.Set("TARVON_CONFIG_HOME", "/tw/config/before");
    outer.Set("HOME", "/tw/home/before");
    outer.Unset("TARVON_PROGRAM_DIR");
    outer.Unset("XDG_DOCUMENTS_DIR");
    outer.Unset("XDG_DATA_HOME");
    // Chooses the store on the outer values first, so there is a known path to come back to.
    ChooseSettingsStore();

    // Declared outside the inner block, so the folder outlives the sandbox that works in it.
    const STempFolder folder("tw_sandbox_test_");
    // An empty root must stop the test, because every path starts with empty text and the prefix
    // check below would prove nothing.
    ASSERT_FALSE(folder.Root().empty());
    {
        const SSettingsSandbox sandbox(folder.Root());
        // Same order as kVariables, since the loop pairs the two arrays by index; a new variable
        // needs an entry at the same place in both.
        const std::string expected[] = {sandbox.ProgramDir(), sandbox.ConfigHome(), sandbox.HomeDir(),
                                        sandbox.DocumentsDir(), sandbox.DataHome()};
        for (size_t index = 0; index < std::size(kVariables); ++index) {
            SCOPED_TRACE(kVariables[index]);
            EXPECT_EQ(Variable(kVariables[index]), expected[index]);
            EXPECT_TRUE(std::filesystem::is_directory(expected[index]));
            // rfind with position 0 looks only at the start: it gives 0 when the path begins with
            // the root and npos otherwise.
            EXPECT_EQ(expected[index].rfind(folder.Root(), 0), 0u) << "outside the sandbox";
        }
        EXPECT_EQ(Utf16ToUtf8(GetProfileStore()->GetPath()), sandbox.ConfigHome() + "/settings.txt");
    }
    EXPECT_EQ(Variable("TARVON_CONFIG_HOME"), "/tw/config/before");
    EXPECT_EQ(Variable("HOME"), "/tw/home/before");
    EXPECT_EQ(Variable("TARVON_PROGRAM_DIR"), std::nullopt);
    EXPECT_EQ(Variable("XDG_DOCUMENTS_DIR"), std::nullopt);
    EXPECT_EQ(Variable("XDG_DATA_HOME"), std::nullopt);
    // The store is chosen again on the restored variables, not left in the
    // removed folder.
    EXPECT_EQ(Utf16ToUtf8(GetProfileStore()->GetPath()), "/tw/config/before/settings.txt");
}

} // namespace
