/*
 * Checks the file dialog: its encoding list, its filter strings and the path it returns. The
 * encoding is static and so shared by all dialogs and by these tests. Constructing a dialog sets
 * it back to 2, so a caller's choice has to be made after construction and before the dialog is
 * shown, which is when the list takes it over. From then on a change in the list is written back
 * to the shared value.
 */
#include "grid/file_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(FileDialog, OpenDialogHasNoEncodingListAndKeepsTheDefault) {
    // Set before the dialog exists, to show that the constructor puts the default of 2 in its
    // place.
    KFileDialog::SetEncoding(3);
    KFileDialog dialog(/*open=*/true, u"sql", nullptr, u"Scripts (*.sql)|*.sql|All Files (*.*)|*.*||");
    EXPECT_EQ(dialog.GetEncodingList(), nullptr);
    EXPECT_EQ(KFileDialog::GetEncoding(), 2) << "UTF-8";
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    // The filter string alternates descriptions and patterns and ends with a double bar. A
    // description that already names its pattern is taken as it is, without adding the pattern
    // twice.
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"Scripts (*.sql)", "All Files (*.*)"}));
}

TEST(FileDialog, SaveDialogPreselectsTheCallersEncodingAndStoresTheUsersChoice) {
    KFileDialog dialog(/*open=*/false, u"sql", u"out.sql", nullptr);
    QComboBox* list = dialog.GetEncodingList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->itemText(0), "ANSI");
    EXPECT_EQ(list->itemText(3), "UTF-8+bom");
    EXPECT_EQ(KFileDialog::GetEncoding(), 2) << "UTF-8";

    KFileDialog::SetEncoding(2);
    dialog.show();
    EXPECT_EQ(list->currentText(), "UTF-8");
    EXPECT_EQ(KFileDialog::GetEncoding(), 2); // untouched list: the preselection comes back

    list->setCurrentIndex(0);
    EXPECT_EQ(KFileDialog::GetEncoding(), 0);
    KFileDialog::SetEncoding(9); // out of range: ignored
    EXPECT_EQ(KFileDialog::GetEncoding(), 0);
}

TEST(FileDialog, ScriptSaveDialogOffersUtf16Be) {
    KFileDialog dialog(/*open=*/false, u"sql", u"out.sql", nullptr);
    QComboBox* list = dialog.GetEncodingList();
    ASSERT_NE(list, nullptr);
    // The added entry sits at list position 4 but stands for encoding 5, so position and encoding
    // number are not interchangeable; the first four entries keep theirs equal.
    dialog.AddEncoding(5);
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->itemText(4), "UTF-16BE");
    KFileDialog::SetEncoding(5);
    dialog.show();
    EXPECT_EQ(list->currentText(), "UTF-16BE");
    list->setCurrentIndex(3);
    EXPECT_EQ(KFileDialog::GetEncoding(), 3);
    list->setCurrentIndex(4);
    EXPECT_EQ(KFileDialog::GetEncoding(), 5);
}

TEST(FileDialog, AcceptedSaveDialogGivesPathWithDefaultSuffix) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    KFileDialog dialog(/*open=*/false, u"sql", nullptr, u"Scripts (*.sql)|*.sql||");
    dialog.setDirectory(folder.path());
    KFileDialog::SetEncoding(3);
    // exec() blocks, so the accepting step is queued beforehand and runs once the dialog's own
    // event loop has started.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.selectFile(QStringLiteral("report"));
        // Called by name because accept() is protected in QFileDialog.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(QString::fromUtf16(dialog.GetPathName().GetString()), QDir(folder.path()).filePath("report.sql"));
    EXPECT_EQ(KFileDialog::GetEncoding(), 3);
}

TEST(FileDialog, FilterConversion) {
    EXPECT_TRUE(KFileDialog::ConvertFilter(nullptr).isEmpty());
    // This description names no pattern, so the patterns are added in brackets, with the semicolon
    // turned into the space Qt expects.
    EXPECT_EQ(KFileDialog::ConvertFilter(u"Text|*.txt;*.csv||"), QStringList{"Text (*.txt *.csv)"});
}

} // namespace
