#pragma once
// KFileDialog: the program's file dialog. A save dialog carries one addition,
// a drop-down list under the file name in which the user chooses the text
// encoding of the file to be written. The dialog is the toolkit's own
// (non-native) file dialog, so the list can be placed inside it.
//
// The encoding choice is one process-wide index (ETextEncoding numbers: 0
// "ANSI", 1 "UNICODE", 2 "UTF-8", 3 "UTF-8+bom"). Constructing a dialog sets
// it to 2 (UTF-8); a caller may set it afterwards to preselect a file's encoding, and
// reads it after the dialog was accepted. An open dialog shows no list and
// leaves the index alone. A save dialog opens in DefaultSaveFolder.

#include <QFileDialog>

#include <functional>

#include "platform/core/c_string.h"

class QComboBox;
class QLabel;

// Ids of the encoding controls, also their object names' suffix.
inline constexpr int kEncodingLabelId = 1283;
inline constexpr int kEncodingListId = 1284;

class KFileDialog : public QFileDialog {
public:
    // `filter` in the program's form: description and pattern pairs separated
    // by '|' ("Scripts (*.sql)|*.sql|All Files (*.*)|*.*||"); null or empty
    // shows every file. A save dialog asks before it overwrites a file.
    KFileDialog(bool open, const char16_t* default_extension, const char16_t* file_name, const char16_t* filter,
                QWidget* parent = nullptr);

    // The process-wide encoding choice (ETextEncoding numbers 0-3, or 5 when
    // the dialog offers it).
    static int GetEncoding();
    // Numbers that name no file encoding (4, negative, beyond 5) are ignored.
    static void SetEncoding(int encoding);
    // Offers one more encoding (UTF-16BE for scripts) after the four every
    // save dialog lists.
    void AddEncoding(int encoding);

    // The chosen file's full path; empty when none was chosen.
    CString GetPathName() const;
    // The encoding list; null in an open dialog.
    QComboBox* GetEncodingList() const {
        return m_encoding_list;
    }

    // Where a save dialog opens unless its caller names a folder: the folder
    // of the file last chosen in a save dialog, else the user's documents
    // folder, else the home folder (each only while it exists).
    static QString DefaultSaveFolder();
    // The folder a save dialog of the toolkit's own chose a file in, for the
    // next save dialog. Run does it for this dialog.
    static void RememberSaveFolder(const QString& folder);

    // Turns a filter of the program's form into the toolkit's name filters.
    static QStringList ConvertFilter(const char16_t* filter);

    // Shows the dialog modally (exec) and answers QDialog::Accepted or
    // Rejected; the encoding list shows the current choice. With a hook set
    // the hook runs in place of exec (tests), and its answer becomes the
    // dialog's result.
    int Run();
    using ExecHook = std::function<int(KFileDialog& dialog)>;
    // An empty hook restores exec().
    static void SetExecHookForTesting(ExecHook hook);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowCurrentEncoding();

    QLabel* m_encoding_label = nullptr;
    QComboBox* m_encoding_list = nullptr;
};
