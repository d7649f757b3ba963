// The main of GUI test binaries: one QApplication for the whole run on the
// offscreen platform (or the one TW_TEST_QPA_PLATFORM names), so widgets are real but nothing needs a display, with a
// private runtime folder so runs never share sockets or lock files. Like the
// program, a GUI binary reads Ctrl and Shift from Qt's keyboard state.

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/core/key_state.h"
#include "platform/gui/qt_key_state.h"

namespace {

// Returns the folder made, or an empty string when it could not be made.
std::string MakePrivateRuntimeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tw-test-runtime-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // TW_TEST_QPA_PLATFORM picks another platform for a run that needs one
    // (xcb on Xvfb, for what only another process on the X server sees).
    const char* platform = std::getenv("TW_TEST_QPA_PLATFORM");
    setenv("QT_QPA_PLATFORM", platform != nullptr && *platform != '\0' ? platform : "offscreen", /*overwrite=*/1);
    const std::string runtime_folder = MakePrivateRuntimeFolder();
    if (runtime_folder.empty()) {
        std::perror("tw-test-runtime");
        return 1;
    }
    setenv("XDG_RUNTIME_DIR", runtime_folder.c_str(), /*overwrite=*/1);
    int result = 0;
    {
        QApplication app(argc, argv);
        InstallQtKeyStateProvider();
        result = RUN_ALL_TESTS();
        SetKeyStateProvider(nullptr);
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime_folder, ignored);
    return result;
}
