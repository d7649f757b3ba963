/*
 * Searches script tabs or a result grid, either stepping to the next match or listing the matching
 * lines. SearchSource drives both: it copies the controls into m_find_text and m_flags, then calls
 * StepSource for one match or ListSource for the list. Hits gather in m_hits, which the grid reads
 * through the IGridData methods, so the grid must be told after each change to that vector.
 * Between two Find Next calls, m_focus_window and m_scope hold the place where the search goes on.
 */
#include "shell/find_text_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "editor/gui/edit_obj_view.h"
#include "foundation/fixed_string.h"
#include "foundation/gui/font_cache.h"
#include "foundation/lang_text.h"
#include "foundation/text_cursor.h"
#include "framework/flat_controls.h"
#include "framework/search_source.h"
#include "grid/grid_wnd.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "shell/main_frame.h"
#include "shell/tarvon_app.h"

namespace {

// Grid style bits the hit list drops and takes.
constexpr DWORD kHitGridStyleOff = 0x200006;
constexpr DWORD kHitGridStyleOn = 0x410A001;
// The chosen hit's row (COLORREF 0x00BBGGRR): light yellow, black, red frame.
constexpr COLORREF kHitRowBack = 0xA2E7FF;
constexpr COLORREF kHitRowText = 0x000000;
// COLORREF keeps red in its low byte, so 0x0000FF is red and not blue.
constexpr COLORREF kHitRowFrame = 0x0000FF;
// The hit list's height when the dialog grows to show it.
constexpr int kHitGridHeight = 220;
// The find combo takes at least half of this, 240 pixels.
constexpr int kDialogWidth = 480;

// GetColumnCount follows the size of this array, but GetCellText picks the field by column number,
// so another title needs a branch there too.
constexpr const char16_t* kHitColumns[] = {u"Location", u"Text"};

QString Caption(const char16_t* key) {
    return ToQString(TranslateCaption(key));
}

} // namespace

// Items are appended to what the combo holds; Open clears it first so that nothing is doubled.
void LoadFindHistory(CComboBoxFlat& combo, const CString& stored) {
    KTextCursor cursor(stored.GetString());
    KFixedString<256> item;
    while (cursor.ReadToken(item, u"\t\n")) {
        if (item.GetLength() > 0) {
            combo.addItem(ToQString(CString(item.GetText(), item.GetLength())));
        }
    }
}

// The separator stands only between items: "a", "b", "c" joined by TAB give "a", TAB, "b", TAB,
// "c", and an empty combo gives an empty text.
CString JoinFindHistory(const CComboBoxFlat& combo, char16_t separator) {
    CString joined;
    // With 40 items in the combo, only items 0 to 31 are kept.
    const int count = std::min(combo.count(), kFindHistoryItems);
    for (int item_idx = 0; item_idx < count; ++item_idx) {
        if (item_idx > 0) {
            // `separator` is a single character without a terminating zero, so the length 1 must
            // be passed.
            joined += CString(&separator, 1);
        }
        joined += FromQString(combo.itemText(item_idx));
    }
    return joined;
}

void ListFindHits(ISearchSource& source, ISearchable& searchable, const CString& text, unsigned flags, int mode,
                  std::vector<SFindHit>& hits) {
    // With wrap left on, the search would come back to lines already listed and the loop would not
    // end. Selecting matches would disturb the selection in every part listed.
    flags &= ~(kFindUp | kFindWrap | kFindSelectMatch | kFindFromCaret);
    const CString prefix = mode == kFindModeGrid ? CString(u"Results (")
                                                 : source.GetSearchCaption() + u": " + searchable.GetFileName() + u" (";
    POINT start{0, 0};
    POINT hit{0, 0};
    // A line is listed once however often it matches, so the search goes on
    // at the start of the next line.
    while (searchable.Find(text, CString(), start, flags, hit) > 0) {
        SFindHit row;
        if (mode == kFindModeGrid) {
            // A hit at y 4, x 2 reads "Results (5, 3)".
            row.location.Format(u"%s%d, %d)", prefix.GetString(), hit.y + 1, hit.x + 1);
        } else {
            // For the caption "Query" and the file "a.sql", a hit at y 4 reads "Query: a.sql (5)".
            row.location.Format(u"%s%d)", prefix.GetString(), hit.y + 1);
        }
        row.text = searchable.GetLineText(hit.y, hit.x);
        row.column = hit.x;
        row.line = hit.y;
        row.source = &source;
        row.searchable = &searchable;
        hits.push_back(std::move(row));
        start = POINT{0, hit.y + 1};
    }
}

CFindTextDlg::CFindTextDlg(CMainFrame& frame)
    : CFindDialogBase(frame, IDD_FIND_TEXT), m_grid_events(this, &CFindTextDlg::OnGridEvent) {
    CreateControls();
}

// The grid is a child widget, deleted by the QWidget base after m_hits and the IGridData part are
// gone. Taking the data source away here keeps it from asking a dead object for rows.
CFindTextDlg::~CFindTextDlg() {
    if (m_grid != nullptr) {
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
    }
}

void CFindTextDlg::CreateControls() {
    setWindowTitle(Caption(u"FindTitle"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QGridLayout();
    outer->addLayout(top);

    auto* find_label = new QLabel(Caption(u"FindWhat"), this);
    top->addWidget(find_label, 0, 0);
    m_find_combo = NewHistoryCombo(kFindWhatComboId);
    m_find_combo->setMinimumWidth(kDialogWidth / 2);
    top->addWidget(m_find_combo, 0, 1, 1, 2);
    // The label's mnemonic takes the user to the combo.
    find_label->setBuddy(m_find_combo);

    auto* scope_label = new QLabel(Caption(u"SearchScope"), this);
    top->addWidget(scope_label, 1, 0);
    m_scope_combo = new CComboBoxFlat(this);
    m_scope_combo->setObjectName(QString::number(kSearchScopeComboId));
    // Each item carries its scope number as data, and the code looks scopes up by that number, so
    // texts and order can change freely.
    m_scope_combo->addItem(QStringLiteral("Current Tab"), kScopeCurrentTab);
    m_scope_combo->addItem(QStringLiteral("All Tabs"), kScopeAllTabs);
    m_scope_combo->addItem(QStringLiteral("Global"), kScopeGlobal);
    top->addWidget(m_scope_combo, 1, 1, 1, 2);
    scope_label->setBuddy(m_scope_combo);

    QVBoxLayout* options = NewColumn({
        {&m_match_case, kMatchCaseCheckId, u"MatchCase"},
        {&m_match_word, kMatchWordCheckId, u"MatchWord"},
        {&m_wildcards, kUseWildcardsCheckId, u"UseWildcards"},
        {&m_wrap, kWrapAroundCheckId, u"WrapAround"},
    });
    top->addLayout(options, 2, 0, 1, 2);

    auto* direction = new QGroupBox(Caption(u"Direction"), this);
    auto* direction_layout = new QVBoxLayout(direction);
    m_up = new QRadioButton(Caption(u"Up"), direction);
    m_up->setObjectName(QString::number(kUpRadioId));
    m_down = new QRadioButton(Caption(u"Down"), direction);
    m_down->setObjectName(QString::number(kDownRadioId));
    direction_layout->addWidget(m_up);
    direction_layout->addWidget(m_down);
    top->addWidget(direction, 2, 2);

    QVBoxLayout* buttons = NewColumn({
        {&m_find_next, kFindNextButtonId, u"BFindNext"},
        {&m_find_all, kFindAllButtonId, u"FindAll"},
        {&m_close, kCloseButtonId, u"Close"},
    });
    // QDialog presses the default button on Enter.
    m_find_next->setDefault(true);
    // The stretch keeps the three buttons together at the top of the rows they span.
    buttons->addStretch(1);
    top->addLayout(buttons, 0, 3, 3, 1);

    // The hit list takes the bottom part and grows with the dialog.
    m_grid = new CGridWnd(this);
    m_grid->setObjectName(QString::number(kGridPlaceholderId));
    m_grid->SetStyleFlags(kHitGridStyleOff, /*on=*/false);
    m_grid->SetStyleFlags(kHitGridStyleOn, /*on=*/true);
    const SFontEntry& font = GetFontCache().GetSystemFont(ESystemFont::SmallCaption);
    m_grid->SetFontByName(font.logfont.face.GetText(), font.point_size);
    m_grid->SetCurrentRowColors(kHitRowBack, kHitRowText, kHitRowFrame);
    m_grid->SetDataSource(this, /*auto_fit=*/true);
    m_grid->GetListeners().Subscribe(&m_grid_events);
    m_grid->setMinimumHeight(kHitGridHeight / 2);
    outer->addWidget(m_grid, /*stretch=*/1);
    // Hidden before the dialog is measured below: layouts leave hidden widgets out, so the
    // collapsed height covers the controls alone.
    m_grid->hide();

    // Connected after all widgets exist, since UpdateButtons reads both combos and sets two of the
    // buttons.
    connect(m_find_next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(m_find_all, &QPushButton::clicked, this, [this] { FindAll(); });
    connect(m_close, &QPushButton::clicked, this, [this] { CloseDialog(); });
    connect(m_find_combo, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
    connect(m_find_combo, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    // `activated` comes only from a choice by the user, not from setCurrentIndex, which is why
    // SetChosenScope sets m_scope itself. Picking All Tabs again also counts and restarts the walk
    // after StepSource had turned m_scope into kScopeWalkTabs.
    connect(m_scope_combo, &QComboBox::activated, this, [this] {
        // Choosing a scope starts All Tabs afresh.
        m_scope = GetChosenScope();
        UpdateButtons();
    });

    resize(kDialogWidth, sizeHint().height());
    m_collapsed_height = height();
    m_grow_height = kHitGridHeight;
}

// Gives null for an id that is not one of the four check boxes.
QCheckBox* CFindTextDlg::GetCheck(int control_id) const {
    switch (control_id) {
    case kMatchCaseCheckId:
        return m_match_case;
    case kMatchWordCheckId:
        return m_match_word;
    case kUseWildcardsCheckId:
        return m_wildcards;
    case kWrapAroundCheckId:
        return m_wrap;
    default:
        return nullptr;
    }
}

int CFindTextDlg::GetChosenScope() const {
    return m_scope_combo->currentData().toInt();
}

// A scope without an item, such as kScopeWalkTabs, leaves the combo as it is but still becomes
// m_scope.
void CFindTextDlg::SetChosenScope(int scope) {
    const int index = m_scope_combo->findData(scope);
    if (index >= 0) {
        m_scope_combo->setCurrentIndex(index);
    }
    m_scope = scope;
    UpdateButtons();
}

void CFindTextDlg::Open(int mode) {
    // Must come before the dialog is shown and takes the focus for itself.
    RememberFocusWindow();
    m_mode = mode;
    // A dialog that is already open keeps its history and hit list; only the caption and the
    // controls are refreshed.
    if (!m_open) {
        m_open = true;
        m_find_combo->clear();
        if (CTarvonApp* app = m_frame.GetServices().app) {
            LoadFindHistory(*m_find_combo, app->GetStoredText(kStoredFindStrings));
        }
        ShowHitGrid(false);
    }
    if (!m_caption.IsEmpty()) {
        setWindowTitle(ToQString(TranslateCaption(m_caption.GetString())));
    }
    // Set after the history is loaded, because the first item added to an empty combo becomes its
    // current text.
    m_find_combo->setEditText(ToQString(m_find_text));
    m_match_case->setChecked((m_flags & kFindMatchCase) != 0);
    m_match_word->setChecked((m_flags & kFindWholeWord) != 0);
    m_wildcards->setChecked((m_flags & kFindWildcards) != 0);
    m_wrap->setChecked((m_flags & kFindWrap) != 0);
    // Qt does not let the checked radio of a group be unchecked directly; checking the other one
    // is what moves the choice, so both are set.
    m_up->setChecked((m_flags & kFindUp) != 0);
    m_down->setChecked((m_flags & kFindUp) == 0);
    // A grid is searched on its own: the scope is the grid.
    m_scope_combo->setEnabled(mode != kFindModeGrid);
    if (mode == kFindModeGrid) {
        SetChosenScope(kScopeCurrentTab);
    }
    UpdateButtons();
    show();
    raise();
    activateWindow();
    m_find_combo->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, typing replaces it.
    if (QLineEdit* edit = m_find_combo->lineEdit()) {
        edit->selectAll();
    }
}

void CFindTextDlg::CloseDialog() {
    // Only an open dialog saves. Before the first Open the combo is empty, and saving it would
    // wipe the stored history.
    if (m_open) {
        if (CTarvonApp* app = m_frame.GetServices().app) {
            app->SetStoredText(kStoredFindStrings, JoinFindHistory(*m_find_combo, u'\t'));
        }
    }
    m_open = false;
    // The grid is synchronised right after the clearing, so it holds no rows that are gone from
    // m_hits.
    m_hits.clear();
    m_grid->SyncWithData();
    hide();
}

void CFindTextDlg::ReadControls() {
    m_find_text = FromQString(m_find_combo->currentText());
    // Built up from zero, so a flag whose box was unchecked does not linger. Down has no flag; it
    // is the absence of kFindUp.
    m_flags = 0;
    m_flags |= m_match_case->isChecked() ? kFindMatchCase : 0;
    m_flags |= m_match_word->isChecked() ? kFindWholeWord : 0;
    m_flags |= m_wildcards->isChecked() ? kFindWildcards : 0;
    m_flags |= m_wrap->isChecked() ? kFindWrap : 0;
    m_flags |= m_up->isChecked() ? kFindUp : 0;
}

void CFindTextDlg::UpdateButtons() {
    const bool has_text = !m_find_combo->currentText().isEmpty();
    // Global can only be listed, so it leaves Find All as the one usable search button.
    m_find_next->setEnabled(has_text && GetChosenScope() != kScopeGlobal);
    m_find_all->setEnabled(has_text);
}

void CFindTextDlg::SearchSource(bool list_all) {
    ReadControls();
    // An empty text returns before the history or the text shared with the editor is touched.
    if (m_find_text.IsEmpty()) {
        return;
    }
    m_find_combo->AddEditTextToList();
    // Read back from the combo, so the search uses the text as the combo holds it after the
    // adding.
    m_find_text = FromQString(m_find_combo->currentText());
    // F3 in a script goes on with the text found here.
    CEditObjView::SharedFind().text = m_find_text;
    if (!list_all) {
        ISearchSource* source = m_frame.GetActiveSearchSource();
        if (source == nullptr) {
            return;
        }
        // The message box is a window of its own, so isAncestorOf does not count its button as
        // part of the dialog. When the focus comes back, OnFocusChanged could take that button for
        // the part to search; the saved pointer is put back to undo this.
        const QPointer<QWidget> focus = m_focus_window;
        if (!StepSource(*source)) {
            CString message = TranslateCaption(u"CanNotFindText");
            message += u": ";
            message += m_find_text;
            TwMessageBox(this, message, TranslateCaption(u"FindTitle"), MB_OK | MB_ICONINFORMATION);
            m_focus_window = focus;
        }
        return;
    }

    // Emptied before the grid appears, so it does not show the hits of the search before.
    m_hits.clear();
    m_grid->SyncWithData();
    ShowHitGrid(true);
    // Takes the combo's scope and not m_scope, which may stand at kScopeWalkTabs after a Find
    // Next.
    const int scope = m_mode == kFindModeGrid ? kScopeCurrentTab : GetChosenScope();
    if (scope == kScopeGlobal) {
        // Passing null asks for the first source and passing a source asks for the one after it.
        // Each is listed with all its tabs, whichever part has the focus.
        for (ISearchSource* source = m_frame.FindConnectionSearchSource(nullptr); source != nullptr;
             source = m_frame.FindConnectionSearchSource(source)) {
            ListSource(*source, kScopeAllTabs);
        }
    } else if (ISearchSource* source = m_frame.GetActiveSearchSource()) {
        ListSource(*source, scope);
    }
    // Handed over again now that the rows exist; the earlier synchronising saw an empty list.
    m_grid->SetDataSource(this, /*auto_fit=*/true);
    m_grid->FitColumnWidths(/*fill=*/true, /*stretch_last=*/true, /*collapse_empty=*/false);
}

// Looks for one match and selects it. In Current Tab or grid mode only the remembered part is
// searched, from its caret, and without such a part the answer is false.
bool CFindTextDlg::StepSource(ISearchSource& source) {
    const unsigned flags = static_cast<unsigned>(m_flags) | kFindSelectMatch;
    POINT start{0, 0};
    POINT hit{0, 0};
    ISearchable* remembered = source.GetSearchableOf(m_focus_window);
    if (m_mode == kFindModeGrid || m_scope == kScopeCurrentTab) {
        return remembered != nullptr &&
               remembered->Find(m_find_text, CString(), start, flags | kFindFromCaret, hit) > 0;
    }
    // All Tabs: the first search walks every tab from its start; the later
    // ones go on from the remembered part's caret through the tabs after it.
    const bool first_walk = m_scope == kScopeAllTabs || remembered == nullptr;
    // Changed before the search, so even a walk without a match counts as the first one.
    m_scope = kScopeWalkTabs;
    ISearchable* part = first_walk ? source.GetNextSearchable(nullptr) : remembered;
    for (; part != nullptr; part = source.GetNextSearchable(part)) {
        start = POINT{0, 0};
        const unsigned part_flags = first_walk ? flags : flags | kFindFromCaret;
        if (part->Find(m_find_text, CString(), start, part_flags, hit) <= 0) {
            continue;
        }
        // A match in the remembered part needs no change of tab.
        if (part != remembered) {
            // The tab becomes current with the match selected as Find left it.
            source.ActivateSearchHit(part, -1, -1);
        }
        // The focus stays in the dialog, so no focus change would record the new part. Setting it
        // here lets the next call go on from this match.
        if (auto* widget = dynamic_cast<QWidget*>(part)) {
            m_focus_window = widget;
        }
        return true;
    }
    return false;
}

// For the current tab, a focus outside the source's parts lists nothing; any other scope takes
// every part from the first.
void CFindTextDlg::ListSource(ISearchSource& source, int scope) {
    if (scope == kScopeCurrentTab) {
        if (ISearchable* part = source.GetSearchableOf(m_focus_window)) {
            ListSearchable(source, *part);
        }
        return;
    }
    for (ISearchable* part = source.GetNextSearchable(nullptr); part != nullptr;
         part = source.GetNextSearchable(part)) {
        ListSearchable(source, *part);
    }
}

void CFindTextDlg::ListSearchable(ISearchSource& source, ISearchable& searchable) {
    ListFindHits(source, searchable, m_find_text, static_cast<unsigned>(m_flags), m_mode, m_hits);
}

void CFindTextDlg::ShowHitGrid(bool show) {
    // A further Find All finds the grid visible and returns here, so a height the user has dragged
    // is kept.
    if (show == m_grid->isVisible()) {
        return;
    }
    if (show) {
        m_grid->show();
        resize(width(), m_collapsed_height + m_grow_height);
        return;
    }
    m_grid->hide();
    resize(width(), m_collapsed_height);
}

void CFindTextDlg::ActivateHit(int row) {
    // A row outside the list, such as -1, is ignored.
    if (row < 0 || row >= static_cast<int>(m_hits.size())) {
        return;
    }
    const SFindHit& hit = m_hits[static_cast<std::size_t>(row)];
    // The two pointers are only passed on to the frame; nothing is called through them here.
    m_frame.ActivateSearchTarget(hit.source, hit.searchable, hit.line, hit.column);
}

bool CFindTextDlg::OnGridEvent(const KGuiEvent& event) {
    if (event.code == kGridEventCellDoubleClick) {
        ActivateHit(event.Row());
        return true;
    }
    // Escape pressed in a grid cell arrives as a grid event, so it closes the dialog from here as
    // well.
    if (event.code == kGridEventCellKey && event.value == VK_ESCAPE) {
        CloseDialog();
        event.handled = true;
        return true;
    }
    if (event.code == kGridEventCellKey && event.value == VK_RETURN) {
        ActivateHit(event.Row());
        event.handled = true;
        return true;
    }
    return false;
}

// ---- IGridData ----------------------------------------------------------------------------

int CFindTextDlg::GetRowCount() const {
    return static_cast<int>(m_hits.size());
}

int CFindTextDlg::GetColumnCount() const {
    return static_cast<int>(std::size(kHitColumns));
}

const char16_t* CFindTextDlg::GetColumnTitle(int column, SCellFormat& format) {
    (void)format;
    // A column outside the titles gets an empty text, never null.
    return column >= 0 && column < GetColumnCount() ? kHitColumns[column] : u"";
}

const char16_t* CFindTextDlg::GetCellText(int row, int column, SCellFormat& format) {
    (void)format;
    if (row < 0 || row >= GetRowCount()) {
        return u"";
    }
    const SFindHit& hit = m_hits[static_cast<std::size_t>(row)];
    // The text is copied into the member, so the pointer returned stays valid until the next call
    // overwrites it. Two cell texts cannot be held at once.
    m_cell_text = column == 0 ? hit.location : column == 1 ? hit.text : CString();
    return m_cell_text.GetString();
}
