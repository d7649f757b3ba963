/*
 * Runs find and replace from a modeless dialog on whichever script the user came from. Open fills
 * the controls from the shared find state and the stored histories; each command then reads the
 * controls back through ReadControls, asks GetTarget for the script and lets its Find do the
 * search. m_found links the single steps: FindNext sets it, and Replace inserts text only when it
 * is positive. m_count carries the outcome to ShowResult. CloseDialog writes the histories back.
 */
#include "shell/edit_replace_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/gui/edit_obj_view.h"
#include "foundation/lang_text.h"
#include "foundation/searchable.h"
#include "framework/flat_controls.h"
#include "framework/search_source.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "shell/find_text_dlg.h"
#include "shell/main_frame.h"
#include "shell/tarvon_app.h"

namespace {

constexpr int kDialogWidth = 460;
// The option bits the controls own in the program-wide flags.
constexpr unsigned kOptionFlags = kFindMatchCase | kFindWholeWord | kFindWildcards;

QString Caption(const char16_t* key) {
    return ToQString(TranslateCaption(key));
}

} // namespace

// Each pair is replaced in its own pass over the whole text: the four characters a\tb become
// three, with a TAB in the middle. Other backslash pairs stay as typed.
CString ExpandReplaceEscapes(const CString& text) {
    CString out = text;
    out.Replace(u"\\r", u"\r");
    out.Replace(u"\\n", u"\n");
    out.Replace(u"\\t", u"\t");
    return out;
}

CEditReplaceDlg::CEditReplaceDlg(CMainFrame& frame) : CFindDialogBase(frame, IDD_EDIT_REPLACE) {
    CreateControls();
}

CEditReplaceDlg::~CEditReplaceDlg() = default;

void CEditReplaceDlg::CreateControls() {
    setWindowTitle(Caption(u"ReplaceTitle"));
    auto* top = new QGridLayout(this);

    auto* find_label = new QLabel(Caption(u"FindWhat"), this);
    top->addWidget(find_label, 0, 0);
    m_find_combo = NewHistoryCombo(kFindWhatComboId);
    m_find_combo->setMinimumWidth(kDialogWidth / 2);
    top->addWidget(m_find_combo, 0, 1);
    // The label's mnemonic takes the user to the combo.
    find_label->setBuddy(m_find_combo);

    auto* replace_label = new QLabel(Caption(u"ReplaceWith"), this);
    top->addWidget(replace_label, 1, 0);
    m_replace_combo = NewHistoryCombo(kReplaceWithComboId);
    top->addWidget(m_replace_combo, 1, 1);
    replace_label->setBuddy(m_replace_combo);

    QVBoxLayout* options = NewColumn({
        {&m_match_case, kMatchCaseCheckId, u"MatchCase"},
        {&m_match_word, kMatchWordCheckId, u"MatchWord"},
        {&m_wildcards, kUseWildcardsCheckId, u"UseWildcards"},
    });
    top->addLayout(options, 2, 0);

    auto* range = new QGroupBox(Caption(u"ReplaceIn"), this);
    auto* range_layout = new QVBoxLayout(range);
    m_current_script = new QRadioButton(Caption(u"CurrentScript"), range);
    m_current_script->setObjectName(QString::number(kCurrentScriptRadioId));
    m_selection_only = new QRadioButton(Caption(u"SelectionOnly"), range);
    m_selection_only->setObjectName(QString::number(kSelectionOnlyRadioId));
    range_layout->addWidget(m_current_script);
    range_layout->addWidget(m_selection_only);
    top->addWidget(range, 2, 1);

    QVBoxLayout* buttons = NewColumn({
        {&m_find_next, kFindNextButtonId, u"BFindNext"},
        {&m_replace, kReplaceButtonId, u"BReplace"},
        {&m_replace_all, kReplaceAllButtonId, u"ReplaceAll"},
        {&m_close, kCloseButtonId, u"Close"},
    });
    buttons->addStretch(1);
    // The column spans all three grid rows, beside the combos and the options, and the stretch
    // added above keeps its buttons at the top.
    top->addLayout(buttons, 0, 2, 3, 1);
    m_find_next->setDefault(true);

    connect(m_find_next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(m_replace, &QPushButton::clicked, this, [this] { Replace(); });
    connect(m_replace_all, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    connect(m_close, &QPushButton::clicked, this, [this] { CloseDialog(); });
    connect(m_find_combo, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(m_find_combo, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    // The two radio buttons share a parent and exclude each other, so watching this one catches a
    // change of either.
    connect(m_current_script, &QRadioButton::toggled, this, [this] { UpdateButtons(); });
    resize(kDialogWidth, sizeHint().height());
}

void CEditReplaceDlg::Open() {
    // The focus window must be noted before the dialog is shown and takes the focus itself;
    // GetTarget later finds the script by it.
    RememberFocusWindow();
    // Opening again while the dialog is up keeps the lists as they are, including items not yet
    // stored.
    if (!m_open) {
        m_open = true;
        m_find_combo->clear();
        m_replace_combo->clear();
        if (CTarvonApp* app = m_frame.GetServices().app) {
            LoadFindHistory(*m_find_combo, app->GetStoredText(kStoredFindStrings));
            LoadFindHistory(*m_replace_combo, app->GetStoredText(kStoredReplaceStrings));
        }
    }
    CEditObjView::SSharedFind& shared = CEditObjView::SharedFind();
    const bool selection = (shared.replace_flags & kFindInSelection) != 0;
    // Only the three option bits survive from the last search, and one range bit is added: flags
    // 0x21 with a selection become 0x41.
    shared.flags = (shared.flags & kOptionFlags) | (selection ? kFindInSelection : kFindFromCaret);
    const CString& text = shared.replace_text.IsEmpty() ? shared.text : shared.replace_text;
    // The edit texts are set after the lists are loaded, as filling a combo can change its edit
    // text.
    m_find_combo->setEditText(ToQString(text));
    m_replace_combo->setEditText(ToQString(m_replace_text));
    m_match_case->setChecked((shared.flags & kFindMatchCase) != 0);
    m_match_word->setChecked((shared.flags & kFindWholeWord) != 0);
    m_wildcards->setChecked((shared.flags & kFindWildcards) != 0);
    m_selection_only->setEnabled(selection);
    m_selection_only->setChecked(selection);
    // Qt does not let the checked button of an exclusive pair be unchecked directly. Without a
    // selection it is therefore this call, not the one before it, that takes the mark off
    // "SelectionOnly".
    m_current_script->setChecked(!selection);
    // No match is selected by this dialog yet, so the first Replace after opening only searches.
    m_found = 0;
    UpdateButtons();
    show();
    raise();
    activateWindow();
    m_find_combo->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* edit = m_find_combo->lineEdit()) {
        edit->selectAll();
    }
}

void CEditReplaceDlg::CloseDialog() {
    // The combos are empty until the first Open, so saving from a dialog that is not open could
    // overwrite the stored histories with nothing.
    if (m_open) {
        if (CTarvonApp* app = m_frame.GetServices().app) {
            app->SetStoredText(kStoredFindStrings, JoinFindHistory(*m_find_combo, u'\t'));
            app->SetStoredText(kStoredReplaceStrings, JoinFindHistory(*m_replace_combo, u'\n'));
        }
    }
    m_open = false;
    hide();
}

// Replaces the shared flags as a whole: bits that come neither from `base_flags` nor from a
// control are dropped. The shared find text is left alone; FindNext sets it.
void CEditReplaceDlg::ReadControls(unsigned base_flags) {
    m_find_text = FromQString(m_find_combo->currentText());
    m_replace_text = FromQString(m_replace_combo->currentText());
    unsigned flags = base_flags;
    flags |= m_match_case->isChecked() ? kFindMatchCase : 0;
    flags |= m_match_word->isChecked() ? kFindWholeWord : 0;
    flags |= m_wildcards->isChecked() ? kFindWildcards : 0;
    flags |= m_selection_only->isChecked() ? kFindInSelection : kFindFromCaret;
    CEditObjView::SharedFind().flags = flags;
}

// With "SelectionOnly" checked, only Replace All stays available; the single-step buttons need the
// whole script as range. An empty find text disables all three.
void CEditReplaceDlg::UpdateButtons() {
    const bool has_text = !m_find_combo->currentText().isEmpty();
    m_find_next->setEnabled(has_text && m_current_script->isChecked());
    m_replace->setEnabled(has_text && m_current_script->isChecked());
    m_replace_all->setEnabled(has_text);
}

// Looked up anew for each command, since the active window can change while the modeless dialog
// stays open. Null when no search source is active.
ISearchable* CEditReplaceDlg::GetTarget() {
    ISearchSource* source = m_frame.GetActiveSearchSource();
    return source != nullptr ? source->GetSearchableOf(m_focus_window) : nullptr;
}

void CEditReplaceDlg::FindNext() {
    ReadControls(kFindSelectMatch | kFindWrap);
    if (m_find_text.IsEmpty()) {
        return;
    }
    m_find_combo->AddEditTextToList();
    CEditObjView::SharedFind().text = m_find_text;
    ISearchable* target = GetTarget();
    if (target == nullptr) {
        return;
    }
    POINT start{0, 0};
    POINT hit{0, 0};
    // The result is kept for Replace, which takes a positive value to mean that a match is
    // selected.
    m_found = target->Find(m_find_text, CString(), start, CEditObjView::SharedFind().flags, hit);
    if (m_found <= 0) {
        // ShowResult chooses its message by m_count. After a Replace All that changed 3 places, a
        // failed search would otherwise report those 3 again.
        m_count = 0;
        ShowResult();
    }
}

void CEditReplaceDlg::Replace() {
    ReadControls(kFindSelectMatch | kFindWrap);
    if (m_find_text.IsEmpty()) {
        return;
    }
    m_find_combo->AddEditTextToList();
    m_replace_combo->AddEditTextToList();
    // Read again after the history call, so that the member holds the edit text as that call left
    // it.
    m_replace_text = FromQString(m_replace_combo->currentText());
    ISearchable* target = GetTarget();
    if (target == nullptr) {
        return;
    }
    // The first press with nothing found yet skips the insertion and only selects a match; the
    // second press replaces it and moves on.
    if (m_found > 0) {
        target->InsertText(ExpandReplaceEscapes(m_replace_text));
    }
    FindNext();
}

int CEditReplaceDlg::ReplaceAll() {
    ReadControls(kFindReplaceAll);
    // Cleared before the early returns, so a call that does nothing leaves no count from an
    // earlier run.
    m_count = 0;
    if (m_find_text.IsEmpty()) {
        return 0;
    }
    m_find_combo->AddEditTextToList();
    m_replace_combo->AddEditTextToList();
    m_replace_text = FromQString(m_replace_combo->currentText());
    ISearchable* target = GetTarget();
    if (target == nullptr) {
        return 0;
    }
    POINT start{0, 0};
    POINT hit{0, 0};
    // One Find call does all the replacing: kFindReplaceAll is among the flags, the expanded
    // replacement is passed along, and the result is the count.
    m_count =
        target->Find(m_find_text, ExpandReplaceEscapes(m_replace_text), start, CEditObjView::SharedFind().flags, hit);
    ShowResult();
    return m_count;
}

void CEditReplaceDlg::ShowResult() {
    CString message;
    if (m_count > 0) {
        message.Format(u"%s %d %s '%s'", TranslateCaption(u"Replaced").GetString(), m_count,
                       TranslateCaption(u"OccurencesOf").GetString(), m_find_text.GetString());
    } else {
        message = m_find_text + LangText(u"TextNotFound");
    }
    // The message box moves the focus while it is up, so the remembered script window is put back
    // afterwards for the next GetTarget. The QPointer turns null if that window is destroyed
    // meanwhile.
    const QPointer<QWidget> focus = m_focus_window;
    TwMessageBox(this, message, TranslateCaption(u"ReplaceTitle"), MB_OK | MB_ICONINFORMATION);
    m_focus_window = focus;
}
