/*
 * Builds two pages of the options dialog and moves their values between controls and settings.
 * Static tables tie a control id to its caption key and to either a setting or a flag bit;
 * BuildPage makes check boxes from them and DoDataExchange walks the same tables to load or save.
 * BuildPage has to come first, because an exchange finds the controls by id. Fonts take another
 * path: the labels just display m_fonts, which OnPageLoaded fills, OnChangeFont edits and Apply
 * writes. Boxes that depend on another box are enabled or disabled again after each exchange and
 * on toggling.
 */
#include "shell/editor_option_pages.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/gui/edit_obj_view.h"
#include "foundation/settings.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"
#include "shell/options_result_dlg.h"

namespace {

// A check box bound to an integer setting of its own.
struct SCheckControl {
    // Given to MakeCheck when the box is built and to the exchange to find it again, so it must be
    // unique within a page.
    int id;
    const char16_t* caption_key;
    // Not owned; DoDataExchange dereferences it without a test, so it must not be null.
    const SIntSetting* setting;
};

// Editor page: the check boxes of the options group, in their order on the
// page; each either has a key of its own or a bit of "Options".
const SCheckControl kEditorChecks[] = {
    {IDC_EDITOR_SELECTION_MARGIN, u"SelectionMargin", &kEditorSelectionMargin},
    {IDC_EDITOR_LINE_NUMBERS, u"LineNumbers", &kEditorLineNumbers},
    {IDC_EDITOR_AUTO_INDENT, u"AutoIndent", &kEditorAutoIndent},
    {IDC_EDITOR_VIRTUAL_SPACE, u"AllowVirtualSpace", &kEditorVirtualSpaces},
    {IDC_EDITOR_IBEAM_CURSOR, u"UseIBeamCursor", &kEditorIBeamCursor},
    {IDC_EDITOR_PROPORTIONAL_FONT, u"FontIsProportional", &kEditorForcePropFont},
};
// These boxes share one word, so their bits must differ from each other and from
// kOutlineMarginBit. With just MatchParenthesis and TabsOnTop checked, the word saved is 0x40 |
// 0x400 = 0x440.
const SFlagControl kEditorOptionBits[] = {
    {IDC_EDITOR_MATCH_PARENTHESIS, 0x40, u"MatchParenthesis"},
    {IDC_EDITOR_MATCH_BLOCKS, 0x80, u"MatchBlocks"},
    {IDC_EDITOR_MATCH_STATEMENT, 0x800, u"MatchStatement"},
    {IDC_EDITOR_HIGHLIGHT_WORD, 0x1000, u"HighlightCurrentWord"},
    {IDC_EDITOR_NO_WHOLE_SCRIPT_EXECUTE, 0x200, u"DisableWholeScriptExecute"},
    {IDC_EDITOR_TABS_ON_TOP, 0x400, u"TabsOnTop"},
};
// Kept out of kEditorOptionBits because its box stands in the Outline group; the bit still belongs
// to the same "Options" word.
const SFlagControl kOutlineMarginBit = {IDC_EDITOR_OUTLINE_MARGIN, kOptionOutlineMargin, u"OutlineMargin"};

// "LineEndStyle" by index: 0 Auto, 1 PC (CR LF), 2 Unix (LF).
const char16_t* const kLineEndStyles[] = {u"Auto", u"PC", u"Unix"};

// Intellisense page.
const SCheckControl kCaseChecks[] = {
    {IDC_INTELLI_CAP_KEYWORDS, u"CapKeywords", &kEditorCapitalizeKeywords},
    {IDC_INTELLI_CAP_PROCS, u"CapProcs", &kEditorCapitalizeProcedures},
};
// A row added here is indented under EnableIntellisense by BuildPage, but it is disabled with it
// only if its id also joins the list in EnableControls.
const SCheckControl kIntelliChecks[] = {
    {IDC_INTELLI_ENABLE, u"EnableIntellisense", &kEditorEnableIntelliSense},
    {IDC_INTELLI_SYSTEM_TABLES, u"IncSystemTables", &kEditorIntelliSenseSysTables},
    {IDC_INTELLI_SYSTEM_PROCS, u"IncSystemProcs", &kEditorIntelliSenseSysProcs},
    {IDC_INTELLI_SCHEMAS, u"IncSchemas", &kEditorIntelliSenseSchemas},
    {IDC_INTELLI_AUTO_COMPLETE, u"EnableAutoComplete", &kEditorIntelliSenseAutoComplete},
};
// EnableControls loops over this table itself, so a row added here follows EnableAutoComplete
// without further change.
const SCheckControl kAutoCompleteChecks[] = {
    {IDC_INTELLI_AC_KEYWORDS, u"Keywords", &kEditorAutoCompleteKeyword},
    {IDC_INTELLI_AC_USER_OBJECTS, u"UserObjects", &kEditorAutoCompleteUser},
    {IDC_INTELLI_AC_SYSTEM_OBJECTS, u"SysObjects", &kEditorAutoCompleteSystem},
};
// The order decides the place in the grid, the bit decides what is stored, so rows can be moved
// without changing the meaning of saved settings.
const SFlagControl kCompletionKeyBits[] = {
    {IDC_INTELLI_KEY_ENTER, 0x1, u"Enter"},  {IDC_INTELLI_KEY_SPACE, 0x2, u"Space"},
    {IDC_INTELLI_KEY_TAB, 0x4, u"Tab"},      {IDC_INTELLI_KEY_DOT, 0x8, u"Dot"},
    {IDC_INTELLI_KEY_COMMA, 0x10, u"Comma"}, {IDC_INTELLI_KEY_PARENTHESIS, 0x20, u"Parenthesis"},
    {IDC_INTELLI_KEY_BRACE, 0x40, u"Brace"}, {IDC_INTELLI_KEY_SEPARATORS, 0x80, u"Separators"},
};
// In a group of its own on the page, but in the same word as the completion keys and the tips:
// 0x100 is the first bit above those of the keys.
const SFlagControl kSortColumnsBit = {IDC_INTELLI_SORT_COLUMNS, 0x100, u"SortTableCols"};
const SFlagControl kInfoTipBits[] = {
    {IDC_INTELLI_TIPS_OBJECT_VIEW, 0x200, u"InfoTipsInObjectView"},
    {IDC_INTELLI_TIPS_EDITOR, 0x400, u"InfoTipsInEditor"},
};

// Sub-options stand indented under the check box that enables them.
constexpr int kSubOptionIndent = 20;
// BuildPage divides by this to get the row and takes the remainder as the column, so it must not
// be 0.
constexpr int kCompletionKeyColumns = 2;

// Printing uses this font while "PrinterFont" is not set; the font dialog
// starts from it.
constexpr int kDefaultPrinterPoints = 10;
constexpr char16_t kDefaultPrinterFace[] = u"Courier New";

// A flag word of the section: read only when loading; when saving it starts
// from 0 and only the controls' bits are set.
DWORD ReadWordToLoad(bool save, const SIntSetting& setting) {
    // The cast keeps the bit pattern of the signed setting; WriteWordSaved casts it back.
    return save ? 0 : static_cast<DWORD>(ReadSetting(setting));
}

// Counterpart of ReadWordToLoad, to be called after the last flag was exchanged. When loading it
// writes nothing, so showing a page leaves the stored word alone.
void WriteWordSaved(bool save, const SIntSetting& setting, DWORD word) {
    if (save) {
        WriteSetting(setting, static_cast<int>(word));
    }
}

// Adds the control to the column, `depth` steps in from its left edge.
void AddIndented(QVBoxLayout* column, QWidget* control, int depth) {
    // The row has no parent until addLayout hands it to the column, which then owns it. A depth of
    // 2 puts 2 * 20 = 40 pixels before the control, and the stretch of 1 gives the control the
    // remaining width.
    auto* row = new QHBoxLayout;
    row->addSpacing(depth * kSubOptionIndent);
    row->addWidget(control, 1);
    column->addLayout(row);
}

} // namespace

// Courier New in 10 points with weight 400 gives "10,Courier New,400"; with character set 204 it
// gives "10,Courier New,400,204". The order of the fields is part of the stored format.
CString FormatFontOption(const SFontDescription& font) {
    CString text;
    text.Format(u"%d,%s,%d", font.points, font.face.GetText(), font.weight);
    if (font.char_set != DEFAULT_CHARSET) {
        text.AppendFormat(u",%d", font.char_set);
    }
    return text;
}

// ---- Editor ---------------------------------------------------------------------------------

CEditorOptionsPage::CEditorOptionsPage(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_EDITOR, parent) {
}

// Makes the controls first and connects signals last, since ControlAs can find a control only once
// it has been made under its id. No setting is read here; the values arrive with DoDataExchange
// and OnPageLoaded.
void CEditorOptionsPage::BuildPage() {
    // Called once per font record, so that the two labels get the ids ShowFont later takes from
    // the same record. The record's font is not used yet: OnPageLoaded fills it.
    auto font_group = [this](const char16_t* caption_key, int button, const SFontRecord& record) {
        auto* group = new QGroupBox(Caption(caption_key), this);
        auto* grid = new QGridLayout(group);
        grid->addWidget(new QLabel(Caption(u"Name"), this), 0, 0);
        grid->addWidget(AddControl(record.name_label, new QLabel(this)), 0, 1);
        grid->addWidget(new QLabel(Caption(u"Size"), this), 1, 0);
        grid->addWidget(AddControl(record.size_label, new QLabel(this)), 1, 1);
        // Spans both rows of column 2, so that one button stands centred beside name and size.
        // Column 1 takes the spare width and lets a long face name grow.
        grid->addWidget(MakeButton(button, u"ChangeFont"), 0, 2, 2, 1, Qt::AlignVCenter);
        grid->setColumnStretch(1, 1);
        return group;
    };
    QGroupBox* screen_font = font_group(u"ScreenFont", IDC_EDITOR_CHANGE_SCREEN_FONT, m_fonts[0]);
    QGroupBox* printer_font = font_group(u"PrinterFont", IDC_EDITOR_CHANGE_PRINTER_FONT, m_fonts[1]);

    auto* tabs = new QGroupBox(Caption(u"Tabs"), this);
    auto* tabs_layout = new QGridLayout(tabs);
    // ExchangeTabSize finds and saves entries by their text, so the order of the choices carries
    // no meaning, unlike in the line end combo below.
    QComboBox* tab_size = MakeCombo(IDC_EDITOR_TAB_SIZE);
    for (const char16_t* choice : kEditorTabSizeChoices) {
        tab_size->addItem(QString::fromUtf16(choice));
    }
    tabs_layout->addWidget(new QLabel(Caption(u"TabSize"), this), 0, 0);
    tabs_layout->addWidget(tab_size, 0, 1);
    // The group makes the two radio buttons exclude each other wherever they stand in the layout.
    // It is a child of the page, which deletes it.
    auto* keep_or_insert = new QButtonGroup(this);
    keep_or_insert->addButton(MakeRadio(IDC_EDITOR_KEEP_TABS, u"KeepTabs"));
    keep_or_insert->addButton(MakeRadio(IDC_EDITOR_INSERT_SPACES, u"InsertSpaces"));
    tabs_layout->addWidget(Control(IDC_EDITOR_KEEP_TABS), 1, 0, 1, 2);
    tabs_layout->addWidget(Control(IDC_EDITOR_INSERT_SPACES), 2, 0, 1, 2);
    // Column 2 is empty and takes the spare width, which keeps the label and the combo together at
    // the left.
    tabs_layout->setColumnStretch(2, 1);

    auto* file = new QGroupBox(Caption(u"FileSettings"), this);
    auto* file_layout = new QGridLayout(file);
    // Exchanged by index (kComboByIndex), so the position in kLineEndStyles is the stored value:
    // choosing Unix saves 2. Reordering the table would change the meaning of settings already
    // saved.
    QComboBox* line_ends = MakeCombo(IDC_EDITOR_LINE_END_STYLE);
    for (const char16_t* style : kLineEndStyles) {
        line_ends->addItem(QString::fromUtf16(style));
    }
    file_layout->addWidget(new QLabel(Caption(u"EndOfLineStyle"), this), 0, 0);
    file_layout->addWidget(line_ends, 0, 1);
    file_layout->setColumnStretch(2, 1);

    auto* options = new QGroupBox(Caption(u"WOptions"), this);
    auto* options_layout = new QVBoxLayout(options);
    // LineNumbers is stepped in because SelectionMargin, the row before it, enables it.
    for (const SCheckControl& check : kEditorChecks) {
        AddIndented(options_layout, MakeCheck(check.id, check.caption_key),
                    check.id == IDC_EDITOR_LINE_NUMBERS ? 1 : 0);
    }
    for (const SFlagControl& flag : kEditorOptionBits) {
        options_layout->addWidget(MakeCheck(flag.id, flag.caption_key));
    }
    options_layout->addStretch(1);

    auto* outline = new QGroupBox(Caption(u"Outline"), this);
    auto* outline_layout = new QVBoxLayout(outline);
    outline_layout->addWidget(MakeCheck(kOutlineMarginBit.id, kOutlineMarginBit.caption_key));

    auto* left = new QVBoxLayout;
    left->addWidget(screen_font);
    left->addWidget(printer_font);
    left->addWidget(tabs);
    left->addWidget(file);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(options);
    right->addWidget(outline);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // This keeps LineNumbers in step while the user clicks; DoDataExchange covers the state after
    // a load.
    connect(ControlAs<QAbstractButton>(IDC_EDITOR_SELECTION_MARGIN), &QAbstractButton::toggled, this,
            [this] { EnableByCheck(IDC_EDITOR_SELECTION_MARGIN, IDC_EDITOR_LINE_NUMBERS); });
    connect(ControlAs<QAbstractButton>(IDC_EDITOR_CHANGE_SCREEN_FONT), &QAbstractButton::clicked, this,
            [this] { OnChangeFont(/*printer=*/false); });
    connect(ControlAs<QAbstractButton>(IDC_EDITOR_CHANGE_PRINTER_FONT), &QAbstractButton::clicked, this,
            [this] { OnChangeFont(/*printer=*/true); });
}

// One body serves both directions: false fills the controls from the settings, true writes them
// back. The flag word has to be read before the first flag is exchanged and written after the last
// one, or the bits exchanged later would be missing from it.
void CEditorOptionsPage::DoDataExchange(bool save) {
    DWORD options = ReadWordToLoad(save, kEditorOptions);
    ExchangeTabSize(save);
    ExchangeCheck(save, IDC_EDITOR_KEEP_TABS, IDC_EDITOR_INSERT_SPACES, kEditorKeepTabs);
    ExchangeCombo(save, IDC_EDITOR_LINE_END_STYLE, kComboByIndex, kEditorLineEndStyle);
    for (const SCheckControl& check : kEditorChecks) {
        // The -1 stands where KeepTabs passes its second radio button: a check box has no partner.
        ExchangeCheck(save, check.id, -1, *check.setting);
    }
    ExchangeFlagCheck(save, kOutlineMarginBit.id, kOutlineMarginBit.bit, options);
    for (const SFlagControl& flag : kEditorOptionBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, options);
    }
    WriteWordSaved(save, kEditorOptions, options);
    // Qt emits toggled only when a state changes. A box loaded with the state it already had sends
    // nothing, so the dependent box is set here as well.
    EnableByCheck(IDC_EDITOR_SELECTION_MARGIN, IDC_EDITOR_LINE_NUMBERS);
}

// The combo shows the tab size the editor uses: "4" for an empty or zero
// text, and a stored size it does not list is added to it.
void CEditorOptionsPage::ExchangeTabSize(bool save) {
    auto* combo = ControlAs<QComboBox>(IDC_EDITOR_TAB_SIZE);
    if (save) {
        // The text shown is stored as it stands, so this relies on the combo holding nothing but
        // plain numbers.
        WriteSetting(kEditorTabSize, FromQString(combo->currentText()).GetString());
        return;
    }
    const QString size = QString::number(ParseEditorTabSize(ReadSetting(kEditorTabSize)));
    int index = combo->findText(size, Qt::MatchExactly);
    // For a size of 5, findText returns -1 in the list 2, 3, 4, 8; "5" is then appended as the
    // fifth item and selected with index 5 - 1 = 4. Loading again finds it there and adds no
    // second entry.
    if (index < 0) {
        combo->addItem(size);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Loads the fonts, which DoDataExchange leaves out. A setting that yields no font gets a default
// description, which ShowFont shows as blank. Clearing the mark means a choice made before a
// reload is no longer written by Apply.
void CEditorOptionsPage::OnPageLoaded() {
    for (SFontRecord& record : m_fonts) {
        record.font = ReadFontSetting(*record.setting).value_or(SFontDescription{});
        record.changed = false;
        ShowFont(record);
    }
}

// Points of 0 or less stand for a font that is not set. Both labels are then blank, so that the
// page does not present a fallback as if it were stored.
void CEditorOptionsPage::ShowFont(const SFontRecord& record) {
    const bool set = record.font.points > 0;
    ControlAs<QLabel>(record.name_label)->setText(set ? QString::fromUtf16(record.font.face.GetText()) : QString());
    ControlAs<QLabel>(record.size_label)->setText(set ? QString::number(record.font.points) : QString());
}

void CEditorOptionsPage::OnChangeFont(bool printer) {
    // A reference, so that the choice made below lands in m_fonts, where Apply looks for it.
    SFontRecord& record = m_fonts[printer ? 1 : 0];
    SFontDescription start = record.font;
    // The fallback goes into the copy alone. Cancelling therefore leaves an unset font unset, and
    // the fallback is kept only if the dialog is confirmed with it.
    if (start.points <= 0) {
        start.points = kDefaultPrinterPoints;
        start.face = kDefaultPrinterFace;
    }
    const std::optional<SFontDescription> chosen = AskOptionFont(this, start);
    if (!chosen) {
        return;
    }
    record.font = *chosen;
    // Nothing is stored yet: the record is just marked, and Apply writes it.
    record.changed = true;
    ShowFont(record);
}

// The exchange reads the controls and so needs an initialised page; before that, Apply leaves the
// settings as they are.
void CEditorOptionsPage::Apply() {
    if (!IsInitialised()) {
        return;
    }
    DoDataExchange(/*save=*/true);
    for (SFontRecord& record : m_fonts) {
        // Writing just the marked fonts keeps a printer font that was never chosen unset after OK.
        // Clearing the mark keeps a second Apply from writing the same font again.
        if (record.changed) {
            WriteSetting(*record.setting, FormatFontOption(record.font).GetString());
            record.changed = false;
        }
    }
}

// ---- Intellisense ---------------------------------------------------------------------------

CIntellisenseOptionsPage::CIntellisenseOptionsPage(QWidget* parent)
    : COptionPageBaseDlg(IDD_OPTIONS_INTELLISENSE, parent) {
}

// Follows the Editor page's order, controls before signals. The indentation mirrors what
// EnableControls enforces: EnableIntellisense at step 0, its own switches at 1, the kinds of
// auto-completion at 2.
void CIntellisenseOptionsPage::BuildPage() {
    auto* case_group = new QGroupBox(Caption(u"Case"), this);
    auto* case_layout = new QVBoxLayout(case_group);
    for (const SCheckControl& check : kCaseChecks) {
        case_layout->addWidget(MakeCheck(check.id, check.caption_key));
    }

    auto* intelli = new QGroupBox(Caption(u"IntelliSense"), this);
    auto* intelli_layout = new QVBoxLayout(intelli);
    for (const SCheckControl& check : kIntelliChecks) {
        AddIndented(intelli_layout, MakeCheck(check.id, check.caption_key), check.id == IDC_INTELLI_ENABLE ? 0 : 1);
    }
    // These land directly below EnableAutoComplete because it is the last row of kIntelliChecks; a
    // row added after it there would separate them from the box they depend on.
    for (const SCheckControl& check : kAutoCompleteChecks) {
        AddIndented(intelli_layout, MakeCheck(check.id, check.caption_key), 2);
    }
    intelli_layout->addWidget(new QLabel(Caption(u"RequiresReconnect"), this));

    auto* keys = new QGroupBox(Caption(u"CompletionKeys"), this);
    auto* keys_layout = new QGridLayout(keys);
    // Fills the grid row by row: Parenthesis has index 5 and goes to row 5 / 2 = 2, column 5 % 2 =
    // 1.
    int index = 0;
    for (const SFlagControl& flag : kCompletionKeyBits) {
        keys_layout->addWidget(MakeCheck(flag.id, flag.caption_key), index / kCompletionKeyColumns,
                               index % kCompletionKeyColumns);
        ++index;
    }

    auto* sort = new QGroupBox(Caption(u"IntelliSort"), this);
    auto* sort_layout = new QVBoxLayout(sort);
    sort_layout->addWidget(MakeCheck(kSortColumnsBit.id, kSortColumnsBit.caption_key));

    auto* tips = new QGroupBox(Caption(u"InfoTips"), this);
    auto* tips_layout = new QVBoxLayout(tips);
    for (const SFlagControl& flag : kInfoTipBits) {
        tips_layout->addWidget(MakeCheck(flag.id, flag.caption_key));
    }

    auto* left = new QVBoxLayout;
    left->addWidget(case_group);
    left->addWidget(intelli);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(keys);
    right->addWidget(sort);
    right->addWidget(tips);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // Both boxes lead to the same full update, because switching EnableIntellisense changes the
    // state of EnableAutoComplete, on which the third level depends.
    for (const int check : {IDC_INTELLI_ENABLE, IDC_INTELLI_AUTO_COMPLETE}) {
        connect(ControlAs<QAbstractButton>(check), &QAbstractButton::toggled, this, [this] { EnableControls(); });
    }
}

// The first three tables are settings of their own; keys, sorting and tips gather in one word,
// read before and written after them. Enter, Tab and SortTableCols checked alone save 0x1 | 0x4 |
// 0x100 = 0x105.
void CIntellisenseOptionsPage::DoDataExchange(bool save) {
    DWORD completion = ReadWordToLoad(save, kEditorCompletionOptions);
    for (const SCheckControl& check : kCaseChecks) {
        ExchangeCheck(save, check.id, -1, *check.setting);
    }
    for (const SCheckControl& check : kIntelliChecks) {
        ExchangeCheck(save, check.id, -1, *check.setting);
    }
    for (const SCheckControl& check : kAutoCompleteChecks) {
        ExchangeCheck(save, check.id, -1, *check.setting);
    }
    for (const SFlagControl& flag : kCompletionKeyBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, completion);
    }
    ExchangeFlagCheck(save, kSortColumnsBit.id, kSortColumnsBit.bit, completion);
    for (const SFlagControl& flag : kInfoTipBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, completion);
    }
    WriteWordSaved(save, kEditorCompletionOptions, completion);
    // Must follow the exchange of the check boxes, since it goes by the state they hold now.
    EnableControls();
}

// Works out each state anew from the current checks and keeps nothing between calls, so it can run
// after a load, a save or a click.
void CIntellisenseOptionsPage::EnableControls() {
    // Ids are listed here instead of looping over kIntelliChecks, because that table also holds
    // EnableIntellisense, which must not depend on itself: once off, it could not be switched on
    // again.
    for (const int control :
         {IDC_INTELLI_SYSTEM_TABLES, IDC_INTELLI_SYSTEM_PROCS, IDC_INTELLI_SCHEMAS, IDC_INTELLI_AUTO_COMPLETE}) {
        EnableByCheck(IDC_INTELLI_ENABLE, control);
    }
    // After EnableAutoComplete's own state: a disabled EnableAutoComplete
    // disables its three kinds too.
    for (const SCheckControl& check : kAutoCompleteChecks) {
        EnableByCheck(IDC_INTELLI_AUTO_COMPLETE, check.id);
    }
}
