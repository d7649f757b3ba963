/*
 * Builds the General page of the options dialog and moves its values between controls and
 * settings. BuildPage creates and registers the controls, DoDataExchange binds them to their
 * settings by control id, and OnPageLoaded sets the state that depends on loaded values. Browse
 * buttons change only the text of an edit; Apply completes the speed-typing path, stores the
 * controls and then creates the folders they name. The file association goes its own way: its
 * button acts at once on the edit's text, without waiting for Apply.
 */
#include "shell/option_general.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "foundation/dir_walker.h"
#include "foundation/file.h"
#include "foundation/lang_text.h"
#include "foundation/log.h"
#include "platform/core/process_info.h"
#include "platform/core/text_convert.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/file_association.h"

namespace {

constexpr int kScriptExtLines = 4;

// A folder edit, the key of its label and its browse button.
struct SFolderRow {
    int edit;
    const char16_t* label_key;
    int browse;
};
// BuildPage makes one row per entry, and Apply creates the folder each edit names. The stored
// setting is not part of the table, so a new entry also needs its own ExchangeText call in
// DoDataExchange.
const SFolderRow kFolderRows[] = {
    {IDC_GENERAL_QUERY_DIR, u"ScriptFiles", IDC_GENERAL_QUERY_DIR_BROWSE},
    {IDC_GENERAL_RESULTS_DIR, u"ResultFiles", IDC_GENERAL_RESULTS_DIR_BROWSE},
    {IDC_GENERAL_BACKUP_DIR, u"BackupFiles", IDC_GENERAL_BACKUP_DIR_BROWSE},
    {IDC_GENERAL_TEMPLATE_DIR, u"FileBrowser", IDC_GENERAL_TEMPLATE_DIR_BROWSE},
    {IDC_GENERAL_CONFIG_DIR, u"ConfigFiles", IDC_GENERAL_CONFIG_DIR_BROWSE},
};

// Collects the names of the language files, without ".lng".
class KLanguageList : public KDirWalkTarget {
public:
    void Begin() override {
    }
    void End() override {
    }
    bool Entry(const SDirWalkEntry& entry) override {
        // The four characters cut are the length of ".lng"; the extension itself is not checked
        // here. "German.lng" becomes "German", and a bare ".lng" is skipped because no name would
        // be left.
        if (entry.is_file && entry.name.GetLength() > 4) {
            names.push_back(entry.name.Left(entry.name.GetLength() - 4));
        }
        return true;
    }
    std::vector<CString> names;
};

bool IsPathSeparator(char16_t ch) {
    return ch == u'/' || ch == u'\\';
}

} // namespace

CString CompleteSpeedTypingPath(const CString& path) {
    // Finds where the last component starts, so that a dot in a parent folder does not count. In
    // "D:/v1.2/typing" it starts at 8; "typing" has no dot, so the result is
    // "D:/v1.2/typing/SpeedType.xml". After a trailing separator the last component is empty, and
    // only the file name is added.
    int last_start = path.GetLength();
    while (last_start > 0 && !IsPathSeparator(path[last_start - 1])) {
        --last_start;
    }
    if (path.Mid(last_start).Find(u'.') >= 0) {
        return path;
    }
    CString completed = path;
    if (completed.IsEmpty() || !IsPathSeparator(completed[completed.GetLength() - 1])) {
        completed += u"/";
    }
    completed += kSpeedTypingFileName;
    return completed;
}

COptionGeneral::COptionGeneral(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_GENERAL, parent) {
}

void COptionGeneral::BuildPage() {
    auto* grid = new QGridLayout;
    int row = 0;
    for (const SFolderRow& folder : kFolderRows) {
        grid->addWidget(new QLabel(Caption(folder.label_key), this), row, 0);
        grid->addWidget(MakeEdit(folder.edit), row, 1);
        QPushButton* browse = MakeBrowseButton(folder.browse);
        const int edit = folder.edit;
        connect(browse, &QPushButton::clicked, this, [this, edit] { BrowseFolderInto(edit); });
        grid->addWidget(browse, row++, 2);
    }
    grid->addWidget(new QLabel(Caption(u"WSpeedTyping"), this), row, 0);
    grid->addWidget(MakeEdit(IDC_GENERAL_SPEED_TYPING), row, 1);
    QPushButton* speed_browse = MakeBrowseButton(IDC_GENERAL_SPEED_TYPING_BROWSE);
    connect(speed_browse, &QPushButton::clicked, this, [this] { OnBrowseSpeedTypingFile(); });
    grid->addWidget(speed_browse, row++, 2);

    grid->addWidget(new QLabel(Caption(u"ScriptFileExtensions"), this), row, 0, Qt::AlignTop);
    auto* extensions = AddControl(IDC_SCRIPT_FILE_EXT, new QPlainTextEdit(this));
    extensions->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for four lines, the frame on both sides and 8 spare pixels: a line spacing of 16 and a
    // frame of 1 give 64 + 2 + 8 = 74.
    extensions->setFixedHeight(extensions->fontMetrics().lineSpacing() * kScriptExtLines +
                               2 * extensions->frameWidth() + 8);
    grid->addWidget(extensions, row++, 1, 1, 2);

    grid->addWidget(new QLabel(Caption(u"FileAssociation"), this), row, 0);
    grid->addWidget(MakeEdit(IDC_GENERAL_ASSOCIATION), row, 1);
    QPushButton* associate = MakeButton(IDC_GENERAL_ASSOCIATE, u"Add");
    connect(associate, &QPushButton::clicked, this, [this] { OnAssociate(); });
    grid->addWidget(associate, row++, 2);

    grid->addWidget(new QLabel(Caption(u"Language"), this), row, 0);
    QComboBox* language = MakeCombo(IDC_GENERAL_LANGUAGE);
    // English needs no language file, so the list is never empty. The combo must be filled before
    // the first exchange, because loading selects the stored language by an exact text match.
    language->addItem(QStringLiteral("English"));
    KLanguageList languages;
    KDirWalker::FindLanguageFiles(GetProgramFolder().c_str(), &languages);
    for (const CString& name : languages.names) {
        language->addItem(ToQString(name));
    }
    grid->addWidget(language, row++, 1, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addWidget(MakeCheck(IDC_GENERAL_SHOW_SYSTEM_OBJECTS, u"ShowSysObjects"));
    layout->addWidget(MakeCheck(IDC_GENERAL_BACKUP, u"Backup"));
    layout->addWidget(MakeCheck(IDC_GENERAL_ALT_LAYOUT, u"AltLayout"));
    QAbstractButton* session_state = MakeCheck(IDC_GENERAL_SESSION_STATE, u"SessionState");
    layout->addWidget(session_state);
    layout->addWidget(MakeCheck(IDC_GENERAL_SESSION_OPEN, u"SessionOpen"));
    layout->addStretch(1);
    connect(session_state, &QAbstractButton::toggled, this,
            [this] { EnableByCheck(IDC_GENERAL_SESSION_STATE, IDC_GENERAL_SESSION_OPEN); });
}

void COptionGeneral::DoDataExchange(bool save) {
    ExchangeText(save, IDC_GENERAL_QUERY_DIR, kGeneralQueryFileDir);
    ExchangeText(save, IDC_GENERAL_RESULTS_DIR, kGeneralResultsDir);
    ExchangeText(save, IDC_GENERAL_BACKUP_DIR, kGeneralBackupDir);
    ExchangeText(save, IDC_GENERAL_TEMPLATE_DIR, kGeneralTemplateDir);
    ExchangeText(save, IDC_GENERAL_CONFIG_DIR, kGeneralConfigDir);
    ExchangeText(save, IDC_GENERAL_SPEED_TYPING, kGeneralSpeedTypingFile);
    ExchangeText(save, IDC_SCRIPT_FILE_EXT, kGeneralScriptFileExt);
    ExchangeText(save, IDC_GENERAL_ASSOCIATION, kGeneralFileAssociation);
    ExchangeCombo(save, IDC_GENERAL_LANGUAGE, kComboByText, kGeneralLanguage);
    ExchangeCheck(save, IDC_GENERAL_SHOW_SYSTEM_OBJECTS, -1, kGeneralShowSystemObjects);
    ExchangeCheck(save, IDC_GENERAL_BACKUP, -1, kGeneralBackupFiles);
    ExchangeCheck(save, IDC_GENERAL_ALT_LAYOUT, -1, kGeneralAltWindowLayout);
    ExchangeCheck(save, IDC_GENERAL_SESSION_STATE, -1, kGeneralSessionState);
    ExchangeCheck(save, IDC_GENERAL_SESSION_OPEN, -1, kGeneralOpenSessionConnections);
}

void COptionGeneral::OnPageLoaded() {
    // A check box starts unchecked and emits toggled only on a change, so loading an unchecked
    // session state does not run the handler connected in BuildPage. This call covers that case.
    EnableByCheck(IDC_GENERAL_SESSION_STATE, IDC_GENERAL_SESSION_OPEN);
}

void COptionGeneral::Apply() {
    // Before the page is built its controls do not exist, and the lookups below would give null.
    if (!IsInitialised()) {
        return;
    }
    auto* speed_typing = ControlAs<QLineEdit>(IDC_GENERAL_SPEED_TYPING);
    const CString completed = CompleteSpeedTypingPath(FromQString(speed_typing->text()));
    // The completed path goes back into the edit first, because the exchange below stores what the
    // edit shows.
    speed_typing->setText(ToQString(completed));
    int folder_end = completed.GetLength();
    while (folder_end > 0 && !IsPathSeparator(completed[folder_end - 1])) {
        --folder_end;
    }
    // Here folder_end is one past the last separator: "D:/sql/SpeedType.xml" gives 7 and the
    // folder "D:/sql". At 0 there is no folder part and at 1 only a leading separator, so nothing
    // is created.
    if (folder_end > 1) {
        CreateFolderPath(completed.Left(folder_end - 1).GetString());
    }
    DoDataExchange(/*save=*/true);
    // An edit left empty names no folder and is skipped.
    for (const SFolderRow& folder : kFolderRows) {
        const CString path = FromQString(ControlAs<QLineEdit>(folder.edit)->text());
        if (!path.IsEmpty()) {
            CreateFolderPath(path.GetString());
        }
    }
}

void COptionGeneral::OnBrowseSpeedTypingFile() {
    auto* edit = ControlAs<QLineEdit>(IDC_GENERAL_SPEED_TYPING);
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), edit->text(), QStringLiteral("All Files (*.*)"));
    if (!chosen.isEmpty()) {
        edit->setText(chosen);
    }
}

bool COptionGeneral::OnAssociate() {
    const CString text = FromQString(ControlAs<QLineEdit>(IDC_GENERAL_ASSOCIATION)->text());
    const std::vector<CString> extensions = ParseAssociationExtensions(text);
    // With no extension in the edit there is nothing to associate; this counts as success and
    // shows no message.
    if (extensions.empty()) {
        return true;
    }
    std::string error;
    if (AssociateExtensions(extensions, error)) {
        return true;
    }
    KLog(kLogError) << u"File association: " << CString(Utf8ToUtf16(error).c_str());
    TwMessageBox(this, CString(LangText(u"FileAssociationFailed")), CString(), MB_OK | MB_ICONERROR);
    return false;
}
