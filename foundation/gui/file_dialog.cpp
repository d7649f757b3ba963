#include "foundation/gui/file_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>

#include "foundation/default_settings.h"
#include "foundation/file.h"
#include "foundation/lang_text.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr int kEncodingCount = 4;
// UTF-8 without signature: what the other tools on this system (the
// servers' shells, editors, pipes) read as text.
constexpr int kDefaultEncoding = static_cast<int>(ETextEncoding::Utf8);

// The window thread's choice, shared by every dialog as the design has it.
int g_encoding = kDefaultEncoding;

KFileDialog::ExecHook& ExecHookSlot() {
    static KFileDialog::ExecHook hook;
    return hook;
}

// The folder of the file last chosen in a save dialog; empty until then.
QString& LastSaveFolder() {
    static QString folder;
    return folder;
}

} // namespace

int KFileDialog::GetEncoding() {
    return g_encoding;
}

void KFileDialog::SetEncoding(int encoding) {
    if (*EncodingName(encoding) != u'\0') {
        g_encoding = encoding;
    }
}

void KFileDialog::AddEncoding(int encoding) {
    if (m_encoding_list && *EncodingName(encoding) != u'\0' && m_encoding_list->findData(encoding) < 0) {
        m_encoding_list->addItem(QString::fromUtf16(EncodingName(encoding)), encoding);
    }
}

QStringList KFileDialog::ConvertFilter(const char16_t* filter) {
    QStringList filters;
    if (!filter || !*filter) {
        return filters;
    }
    const QStringList parts = QString::fromUtf16(filter).split(u'|');
    for (int part_idx = 0; part_idx + 1 < parts.size(); part_idx += 2) {
        const QString description = parts[part_idx].trimmed();
        const QString patterns = parts[part_idx + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty()) {
            break; // the "||" that ends the list
        }
        QString patterns_spaced = patterns;
        patterns_spaced.replace(u';', u' ');
        // The toolkit reads the patterns from the description's last
        // parentheses, so the pattern list goes there.
        QString shown = description;
        const int open = shown.lastIndexOf(u'(');
        if (open >= 0 && shown.endsWith(u')')) {
            shown = shown.left(open).trimmed();
        }
        filters.append(QStringLiteral("%1 (%2)").arg(shown, patterns_spaced));
    }
    return filters;
}

KFileDialog::KFileDialog(bool open, const char16_t* default_extension, const char16_t* file_name,
                         const char16_t* filter, QWidget* parent)
    : QFileDialog(parent) {
    g_encoding = kDefaultEncoding;
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (default_extension && *default_extension) {
        QString suffix = QString::fromUtf16(default_extension);
        if (suffix.startsWith(u'.')) {
            suffix.remove(0, 1);
        }
        setDefaultSuffix(suffix);
    }
    const QStringList filters = ConvertFilter(filter);
    if (!filters.isEmpty()) {
        setNameFilters(filters);
    }
    if (!open) {
        setDirectory(DefaultSaveFolder());
    }
    if (file_name && *file_name) {
        selectFile(QString::fromUtf16(file_name));
    }
    if (open) {
        return;
    }

    m_encoding_label = new QLabel(ToQString(TranslateCaption(u"FileEncoding")), this);
    m_encoding_label->setObjectName(QStringLiteral("control%1").arg(kEncodingLabelId));
    m_encoding_list = new QComboBox(this);
    m_encoding_list->setObjectName(QStringLiteral("control%1").arg(kEncodingListId));
    for (int encoding = 0; encoding < kEncodingCount; ++encoding) {
        m_encoding_list->addItem(QString::fromUtf16(EncodingName(encoding)), encoding);
    }
    m_encoding_label->setBuddy(m_encoding_list);
    // The toolkit's dialog lays out its rows in a grid: file name, then file
    // type; the encoding goes in a row of its own below them.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(m_encoding_label, row, 0);
        grid->addWidget(m_encoding_list, row, 1);
    }
    connect(m_encoding_list, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetEncoding(m_encoding_list->itemData(index).toInt()); });
}

void KFileDialog::SetExecHookForTesting(ExecHook hook) {
    ExecHookSlot() = std::move(hook);
}

int KFileDialog::Run() {
    const ExecHook& hook = ExecHookSlot();
    int answer = 0;
    if (!hook) {
        answer = exec();
    } else {
        ShowCurrentEncoding();
        answer = hook(*this);
        setResult(answer);
    }
    if (answer == QDialog::Accepted && acceptMode() == QFileDialog::AcceptSave && !selectedFiles().isEmpty()) {
        RememberSaveFolder(QFileInfo(selectedFiles().constFirst()).absolutePath());
    }
    return answer;
}

// Not the program's working folder, which is wherever it was started from:
// the folder the user saved to last, else the documents folder, else home.
QString KFileDialog::DefaultSaveFolder() {
    if (!LastSaveFolder().isEmpty() && QDir(LastSaveFolder()).exists()) {
        return LastSaveFolder();
    }
    const QString documents = ToQString(GetUserDocumentsFolder());
    if (!documents.isEmpty() && QDir(documents).exists()) {
        return documents;
    }
    return QDir::homePath();
}

void KFileDialog::RememberSaveFolder(const QString& folder) {
    LastSaveFolder() = folder;
}

void KFileDialog::ShowCurrentEncoding() {
    // The list shows the choice as it stands when the dialog opens, so a
    // caller's preselection made after construction is honoured.
    if (m_encoding_list) {
        const QSignalBlocker blocker(m_encoding_list);
        const int index = m_encoding_list->findData(g_encoding);
        if (index >= 0) {
            m_encoding_list->setCurrentIndex(index);
        }
    }
}

void KFileDialog::showEvent(QShowEvent* event) {
    ShowCurrentEncoding();
    QFileDialog::showEvent(event);
}

CString KFileDialog::GetPathName() const {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || result() != QDialog::Accepted) {
        return CString();
    }
    return FromQString(files.first());
}
