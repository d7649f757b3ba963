// File association in a private XDG data and config home: the MIME package
// and the desktop entry it writes, the default application the desktop's own
// tool then reports, and failures that leave nothing behind.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "resources/resource_ids.h"
#include "shell/file_association.h"
#include "shell/option_general.h"
#include "shell/options_dlg.h"
#include "tests/support/settings_sandbox.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error. A search that must find
// something then fails, but a search that must find nothing would pass, so a caller needs at least
// one of the first kind.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Every path below `root`, relative to it.
std::set<std::string> Listing(const fs::path& root) {
    std::set<std::string> paths;
    // The iterator throws when `root` is missing or unreadable, so `root` must exist by now.
    // Folders are listed as well as files, so a folder left empty still shows.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        paths.insert(fs::relative(entry.path(), root).string());
    }
    return paths;
}

// The standard output of a command line; empty when it failed.
std::string Output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // Each read takes at most 255 characters; a longer line arrives in pieces that the appends
        // join again.
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        if (pclose(pipe) != 0) {
            output.clear();
        }
    }
    // Without the trim a tool's answer such as "name\n" would not equal the bare name that a test
    // compares it with.
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
        output.pop_back();
    }
    return output;
}

class FileAssociationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty root would turn the paths below into "/xdg_config" at the top of the file
        // system, so the set-up ends here.
        ASSERT_FALSE(m_folder.Root().empty());
        LoadBuiltInLanguageText();
        // xdg-mime keeps the default in the config home's mimeapps.list, and
        // works generically only outside a known desktop.
        m_sandbox.Environment().Set("XDG_CONFIG_HOME", m_folder.Root() + "/xdg_config");
        m_sandbox.Environment().Unset("XDG_CURRENT_DESKTOP");
        m_sandbox.Environment().Unset("DESKTOP_SESSION");
        fs::create_directories(m_folder.Root() + "/xdg_config");
    }

    // Associates through the General page's Add button; the message boxes
    // it showed.
    std::vector<std::string> AssociateThroughThePage(const char16_t* text) {
        std::vector<std::string> boxes;
        // The lambda holds a reference to `boxes`, which therefore has to be declared before the
        // hook. Each request is recorded and answered with IDOK.
        KMessageBoxHookScope hook([&boxes](const SMessageBoxRequest& request) {
            boxes.push_back(Utf16ToUtf8(std::u16string_view(request.text.GetString())));
            return IDOK;
        });
        COptionsDlg dialog;
        // Has to come before GetShownPage(), whose result is dereferenced without a check.
        dialog.Prepare(IDD_OPTIONS_GENERAL);
        COptionPageBaseDlg& page = *dialog.GetShownPage();
        page.ControlAs<QLineEdit>(IDC_GENERAL_ASSOCIATION)->setText(QString::fromUtf16(text));
        // click() calls directly connected slots before it returns, and `boxes` is returned right
        // after it. A box shown later from the event loop would not be in the list.
        page.ControlAs<QAbstractButton>(IDC_GENERAL_ASSOCIATE)->click();
        return boxes;
    }

    fs::path DataHome() const {
        return m_sandbox.DataHome();
    }

    // The order of these two members matters: the sandbox is built from the folder's root, and it
    // is destroyed before the folder is.
    STempFolder m_folder{"tw_association_"};
    SSettingsSandbox m_sandbox{m_folder.Root()};
};

TEST_F(FileAssociationTest, ExtensionsAreTakenFromTheirFirstPointAndPartsWithoutOneSkipped) {
    const struct {
        const char* name;
        const char16_t* text;
        std::vector<std::u16string> extensions;
    } kCases[] = {
        {"mixed_separators", u".sql; x.tvs, noext", {u"sql", u"tvs"}},
        {"name_before_the_extension", u"dump.tar.gz", {u"tar.gz"}},
        {"repeated", u".sql,.sql;;", {u"sql"}},
        {"nothing", u"", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> extensions;
        // Copied into a vector so that one comparison covers number, order and text: ".sql; x.tvs,
        // noext" has to give exactly "sql" and then "tvs", without their points.
        for (const CString& extension : ParseAssociationExtensions(CString(c.text))) {
            extensions.emplace_back(extension.GetString());
        }
        EXPECT_EQ(extensions, c.extensions);
    }
}

TEST_F(FileAssociationTest, AddWritesThePackageAndTheDesktopEntryAndMakesThemTheDefault) {
    EXPECT_TRUE(AssociateThroughThePage(u".sql; x.tvs, noext").empty());
    const std::string package = ReadFile(DataHome() / "mime/packages" / kTarvonMimePackageName);
    EXPECT_NE(package.find("pattern=\"*.sql\""), std::string::npos) << package;
    EXPECT_NE(package.find("pattern=\"*.tvs\""), std::string::npos) << package;
    // The absence checks mean something only because the searches above have shown that the
    // package was read and is not empty.
    EXPECT_EQ(package.find("noext"), std::string::npos) << package;
    EXPECT_EQ(package.find("*.x"), std::string::npos) << "the name before the point is no extension";
    const std::string desktop = ReadFile(DataHome() / "applications" / kTarvonDesktopFileName);
    // The line breaks on both sides pin the whole line, so a longer key that ends in "Exec" or an
    // extra argument would not match.
    EXPECT_NE(desktop.find("\nExec=tarvon -o %f\n"), std::string::npos) << desktop;
    EXPECT_NE(desktop.find(std::string("MimeType=") + kTarvonDocumentMimeType + ";"), std::string::npos);

    if (access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        const std::string check =
            "desktop-file-validate '" + (DataHome() / "applications" / kTarvonDesktopFileName).string() + "' 2>&1";
        EXPECT_EQ(Output(check), "") << "the desktop entry passes the desktop's own check";
    }

    // A second Add keeps what the first associated.
    EXPECT_TRUE(AssociateThroughThePage(u".tvq").empty());
    const std::string both = ReadFile(DataHome() / "mime/packages" / kTarvonMimePackageName);
    EXPECT_NE(both.find("pattern=\"*.sql\""), std::string::npos);
    EXPECT_NE(both.find("pattern=\"*.tvq\""), std::string::npos);

    if (access("/usr/bin/xdg-mime", X_OK) != 0) {
        // The skip leaves the test body here, after the file checks have run, so those still count
        // on a machine without the tool.
        GTEST_SKIP() << "xdg-utils is not installed";
    }
    EXPECT_EQ(Output(std::string("xdg-mime query default ") + kTarvonDocumentMimeType), kTarvonDesktopFileName);
    if (access("/usr/bin/update-mime-database", X_OK) == 0) {
        // The rebuilt user database maps the extension to our type.
        EXPECT_NE(ReadFile(DataHome() / "mime/globs2").find(std::string(kTarvonDocumentMimeType) + ":*.tvs"),
                  std::string::npos);
    }
}

TEST_F(FileAssociationTest, AFailureShowsTheMessageAndLeavesNothingBehind) {
    const struct {
        const char* name;
        // Prepares the data home so that writing fails.
        std::function<bool(const fs::path&)> prepare;
    } kCases[] = {
        {"read_only_data_home",
         [](const fs::path& home) {
             // Read and execute rights stay because Listing() still has to walk the folder; only
             // creating entries in it is barred.
             fs::permissions(home, fs::perms::owner_read | fs::perms::owner_exec);
             // A process that may write anyway (root) cannot show this case.
             return access(home.c_str(), W_OK) != 0;
         }},
        {"file_where_the_desktop_folder_goes",
         [](const fs::path& home) {
             // The temporary stream closes at the end of this statement, so the file is complete
             // before the folder is listed.
             std::ofstream(home / "applications") << "not a folder";
             return true;
         }},
        {"folder_where_the_package_goes",
         [](const fs::path& home) {
             fs::create_directories(home / "mime/packages" / kTarvonMimePackageName);
             return true;
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps one case's obstacle out of the next.
        const fs::path home = fs::path(m_folder.Root()) / c.name;
        fs::create_directories(home);
        m_sandbox.Environment().Set("XDG_DATA_HOME", home.string());
        if (!c.prepare(home)) {
            fs::permissions(home, fs::perms::owner_all);
            continue;
        }
        // Taken after prepare(), so the obstacle itself belongs to the expected state: for the
        // file in the desktop folder's place the set is just "applications", and a "mime" folder
        // left over would break the equality.
        const std::set<std::string> before = Listing(home);
        const std::vector<std::string> boxes = AssociateThroughThePage(u".sql");
        // Comes before the assertions, since a failing ASSERT_EQ leaves the test at once and the
        // folder would stay read-only.
        fs::permissions(home, fs::perms::owner_all);
        // ASSERT rather than EXPECT, because the next line indexes the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], "Unable to set file association");
        EXPECT_EQ(Listing(home), before);
    }
}

} // namespace
