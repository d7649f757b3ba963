/*
 * Builds a small folder tree on disk and checks which entries KDirWalker reports, in what order
 * and with what relative paths. SRecordingTarget turns the callbacks into strings, so a whole walk
 * is compared as one list, and the value it returns from Entry can end a walk early.
 * FindLanguageFiles brackets its entries with Begin and End, while Walk called directly reports
 * entries alone.
 */
#include "foundation/dir_walker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/tests/file_test_support.h"

namespace {

using ::testing::ElementsAre;

// Records the walk as "Begin", "End" and "<sub_folder>|<name>|file or dir|size".
class SRecordingTarget : public KDirWalkTarget {
public:
    explicit SRecordingTarget(int stop_after = -1) : m_stop_after(stop_after) {
    }
    void Begin() override {
        calls.push_back("Begin");
    }
    void End() override {
        calls.push_back("End");
    }
    bool Entry(const SDirWalkEntry& entry) override {
        calls.push_back(Utf16ToUtf8(entry.sub_folder.View()) + "|" + Utf16ToUtf8(entry.name.View()) + "|" +
                        (entry.is_file ? "file|" + std::to_string(entry.size) : "dir"));
        if (entry.is_file) {
            // FILETIME counts 100 ns steps from 1601, so the high half of a fresh file's time
            // cannot be 0 unless the field was left unfilled.
            EXPECT_NE(entry.last_write.dwHighDateTime, 0u);
        }
        // The counter drops before the comparison: a start of 5 reaches 0 on the fifth entry,
        // which is already recorded. The default of -1 moves away from 0, so these short walks run
        // to their end.
        return --m_stop_after != 0;
    }
    std::vector<std::string> calls;

private:
    int m_stop_after;
};

class DirWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // Created before a.lng and with an upper-case extension, to show that the results are
        // sorted and that masks ignore case.
        WriteBytes(m_folder.Native("b.LNG"), "bb");
        WriteBytes(m_folder.Native("a.lng"), "a");
        WriteBytes(m_folder.Native("notes.txt"), "n");
        // Names starting with a dot, here and in .git below, must not show up in any expected
        // list, even under the mask "*".
        WriteBytes(m_folder.Native(".hidden.lng"), "h");
        // The outer folder's name fits a language file mask and the inner one's does not, which
        // decides what a masked recursive walk enters.
        fs::create_directories(m_folder.Native("themes.lng/inner"));
        WriteBytes(m_folder.Native("themes.lng/dark.lng"), "dark");
        WriteBytes(m_folder.Native("themes.lng/inner/deep.lng"), "deep!");
        // A link back to the top must not send a recursive walk round forever.
        fs::create_directory_symlink(m_folder.Root(), m_folder.Native("themes.lng/inner/loop.lng"));
        fs::create_directory(m_folder.Native(".git"));
        WriteBytes(m_folder.Native(".git/x.lng"), "x");
    }
    std::u16string Base() const {
        return Utf8ToUtf16(m_folder.Root());
    }
    STempFolder m_folder;
};

TEST_F(DirWalkerTest, FindLanguageFilesListsTheFolderOnly) {
    SRecordingTarget target;
    EXPECT_TRUE(KDirWalker::FindLanguageFiles(Base().c_str(), &target));
    EXPECT_THAT(target.calls, ElementsAre("Begin", "|a.lng|file|1", "|b.LNG|file|2", "|themes.lng|dir", "End"));
}

TEST_F(DirWalkerTest, RecursiveWalkEntersMatchingFoldersOnce) {
    SRecordingTarget target;
    // The trailing slash must not leak into the reported sub-folders.
    KDirWalker walker((Base() + u"/").c_str(), u"*", /*recursive=*/true, &target);
    EXPECT_TRUE(walker.Walk(nullptr));
    // A folder is reported before its contents, and loop.lng is listed as a folder but not
    // entered.
    EXPECT_THAT(target.calls, ElementsAre("|a.lng|file|1", "|b.LNG|file|2", "|notes.txt|file|1", "|themes.lng|dir",
                                          "themes.lng|dark.lng|file|4", "themes.lng|inner|dir",
                                          "themes.lng/inner|deep.lng|file|5", "themes.lng/inner|loop.lng|dir"));

    SRecordingTarget sub_target;
    KDirWalker sub_walker(Base().c_str(), u"*.LNG", /*recursive=*/true, &sub_target);
    EXPECT_TRUE(sub_walker.Walk(u"themes.lng"));
    // The path stays relative to the base, not to the starting folder. "inner" fails the mask, so
    // it is neither reported nor entered and deep.lng is absent.
    EXPECT_THAT(sub_target.calls, ElementsAre("themes.lng|dark.lng|file|4"));
}

TEST_F(DirWalkerTest, TargetStopsTheWalkAndAMissingFolderHasNoEntries) {
    SRecordingTarget target(/*stop_after=*/5);
    KDirWalker walker(Base().c_str(), u"*", /*recursive=*/true, &target);
    // False means that the target ended the walk. A missing folder, below, counts as a finished
    // walk with no entries.
    EXPECT_FALSE(walker.Walk(nullptr));
    EXPECT_EQ(target.calls.size(), 5u);
    EXPECT_EQ(target.calls.back(), "themes.lng|dark.lng|file|4");

    SRecordingTarget empty;
    KDirWalker missing((Base() + u"/missing").c_str(), u"*", true, &empty);
    EXPECT_TRUE(missing.Walk(nullptr));
    EXPECT_TRUE(empty.calls.empty());
}

} // namespace
