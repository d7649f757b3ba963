/*
 * Lets the user pick an existing folder, optionally confined to a root folder. DoBrowse settles a
 * start folder, runs the dialog or the test hook in its place, then checks the choice. The result
 * members are written only after every check has passed, though m_folder is trimmed even if the
 * user cancels.
 */
#include "foundation/gui/dir_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "foundation/lang_text.h"
#include "platform/gui/qt_text.h"

namespace {

CDirDialog::ExecHook& Hook() {
    // One hook shared by all dialogs; while it is empty, the real dialog runs.
    static CDirDialog::ExecHook hook;
    return hook;
}

bool IsExistingDir(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

// A space is not empty, so DoBrowse shows a blank label instead of falling back to the "Open"
// text.
CDirDialog::CDirDialog() : m_title(u" ") {
}

void CDirDialog::SetExecHookForTesting(ExecHook hook) {
    Hook() = std::move(hook);
}

bool CDirDialog::DoBrowse(QWidget* parent) {
    m_folder.TrimRight();
    const QString root = ToQString(m_root);
    if (!root.isEmpty() && !IsExistingDir(root)) {
        return false;
    }
    const QString initial = ToQString(m_folder);
    // The start folder is the previous folder if it exists, else the root, else the home
    // directory.
    QString start = IsExistingDir(initial) ? initial : root;
    if (start.isEmpty()) {
        start = QDir::homePath();
    }

    // The non-native dialog: it takes a caption and a title line the same
    // way on every desktop, and tests can drive it.
    QFileDialog dialog(parent, ToQString(CString(LangText(u"SelectDirectory"))), start);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const CString title = m_title.IsEmpty() ? CString(LangText(u"Open")) : m_title;
    dialog.setLabelText(QFileDialog::LookIn, ToQString(title));
    if (IsExistingDir(initial)) {
        dialog.selectFile(initial);
    }

    const int result = Hook() ? Hook()(dialog) : dialog.exec();
    if (result != QDialog::Accepted) {
        return false;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || !IsExistingDir(chosen.front())) {
        return false;
    }
    // cleanPath also drops a trailing slash, without which fileName() below would return an empty
    // display name.
    const QString path = QDir::cleanPath(QFileInfo(chosen.front()).absoluteFilePath());
    if (!root.isEmpty()) {
        const QString root_path = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
        if (path != root_path && !path.startsWith(root_path + QLatin1Char('/'))) {
            return false;
        }
    }
    m_image_index = -1;
    m_display_name = FromQString(QFileInfo(path).fileName());
    m_folder = FromQString(path);
    return true;
}
