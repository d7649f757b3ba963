/*
 * Builds three pages of option controls and moves their values to and from the settings store.
 * Each page creates its controls in BuildPage, and DoDataExchange then carries the values in the
 * direction its save flag gives. BuildPage has to run first, because the exchange finds controls
 * by the ids they were made under. Tables at the top tie check boxes and radio buttons to a
 * setting or to one bit of a flag word, so a new option usually means a table row plus its place
 * in the layout. The scripting page also switches its log controls on and off and creates the log
 * folder in Apply.
 */
#include "shell/option_scripting.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialects/date_styles.h"
#include "foundation/file.h"
#include "foundation/settings.h"
#include "resources/resource_ids.h"

namespace {

// A check box bound to an integer setting of its own.
struct SCheckControl {
    int id;
    const char16_t* caption_key;
    // Points at a setting object that lives elsewhere. DoDataExchange dereferences it without a
    // test, so each row must name one.
    const SIntSetting* setting;
};

// The order here is the order on screen: BuildPage fills a grid two columns wide, so rows 0 and 1
// share the first line, 2 and 3 the next. DoDataExchange walks the same table, so a row added here
// is shown, loaded and saved with no other change.
const SCheckControl kScriptChecks[] = {
    {IDC_SCRIPTING_DROP, u"ScriptDrop", &kScriptingIncludeDrop},
    {IDC_SCRIPTING_DROP_PROC, u"ScriptDropProc", &kScriptingIncludeDropProc},
    {IDC_SCRIPTING_ALTER_PROC, u"ScriptAlterProc", &kScriptingIncludeAlterProc},
    {IDC_SCRIPTING_PERMISSIONS, u"ScriptObjPermissions", &kScriptingIncludePermissions},
    {IDC_SCRIPTING_GRANT_PUBLIC, u"ScriptGrantPublic", &kScriptingGrantToPublic},
    {IDC_SCRIPTING_OWNER, u"ScriptSchema", &kScriptingIncludeOwner},
    {IDC_SCRIPTING_PHYSICAL_PROPS, u"ScriptProps", &kScriptingIncludePhysicalProps},
    {IDC_SCRIPTING_NEW_TAB, u"ScriptInNewTab", &kScriptingInNewWindow},
    {IDC_SCRIPTING_COLLATION, u"ScriptCollation", &kScriptingIncludeCollation},
};

// BuildPage takes these rows by position, because they go into three different group boxes.
// Reordering the rows would move the check boxes between the boxes, while loading and saving would
// still work by id and bit.
const SFlagControl kScriptOptionBits[] = {
    {IDC_SCRIPTING_USE_DB, 0x80, u"ScriptUseDB"},
    {IDC_SCRIPTING_ALL_COLUMNS, 0x100, u"IncludeAllColumns"},
    {IDC_SCRIPTING_CURSOR_NO_MOVE, 0x200, u"ScriptCursorNoMove"},
};

// Only the id and bit of these rows are read, by DoDataExchange. BuildPage lays the log controls
// out one by one and gives their captions itself, so a caption changed here alone does not change
// the page.
const SFlagControl kLogOptionBits[] = {
    {IDC_SCRIPTING_ENABLE_LOG, 0x4, u"EnableLog"},    {IDC_SCRIPTING_LOG_DAILY, 0x10, u"Daily"},
    {IDC_SCRIPTING_LOG_MONTHLY, 0x40, u"Monthly"},    {IDC_SCRIPTING_LOG_PER_SERVER, 0x8, u"LogFileServer"},
    {IDC_SCRIPTING_LOG_RESULTS, 0x20, u"IncResults"},
};

// The controls "Enable SQL Log" enables.
constexpr int kLogControls[] = {
    IDC_SCRIPTING_LOG_PER_SERVER, IDC_SCRIPTING_LOG_DAILY, IDC_SCRIPTING_LOG_MONTHLY,
    IDC_SCRIPTING_LOG_RESULTS,    IDC_SCRIPTING_LOG_DIR,   IDC_SCRIPTING_LOG_DIR_BROWSE,
};

// The formatter's check boxes, then its four radio groups; every control
// owns one bit, a radio button included, so the formatter reads a choice as
// the one bit set in its group.
const SFlagControl kFormatterChecks[] = {
    {IDC_FORMAT_AFTER_SELECT, 0x1, u"AfterSelect"}, {IDC_FORMAT_BEFORE_COMMA, 0x2, u"BeforeComma"},
    {IDC_FORMAT_AFTER_COMMA, 0x4, u"AfterComma"},   {IDC_FORMAT_BEFORE_AND_OR, 0x8, u"BeforeAndOr"},
    {IDC_FORMAT_AFTER_AND_OR, 0x10, u"AfterAndOr"},
};
// Kept out of kFormatterChecks because it is drawn in another group box. Its bit still belongs to
// the same formatter word, so DoDataExchange has to exchange it separately.
const SFlagControl kFormatCase = {IDC_FORMAT_CASE, 0x20, u"FormatCase"};

// One exclusive choice of the formatter page: a titled box and its radio buttons, each with its
// own bit.
struct SRadioGroup {
    const char16_t* caption_key;
    // A group with fewer than four buttons leaves the remaining slots zeroed. Code that walks the
    // array must skip a slot whose id is 0, as BuildPage and DoDataExchange do.
    SFlagControl buttons[4];
};
// These bits share one word with kFormatterChecks and kFormatCase, which take 0x1 to 0x20, so the
// groups start at 0x40 and no bit may be used twice. The block style group is recognised by the id
// of its first button, so that button must stay first.
const SRadioGroup kFormatterGroups[] = {
    {u"Operators", {{IDC_FORMAT_OPERATORS_TIGHT, 0x40, u":A=B+C"}, {IDC_FORMAT_OPERATORS_SPACED, 0x80, u":A = B + C"}}},
    {u"Lists",
     {{IDC_FORMAT_LIST_TIGHT, 0x100, u":A,B,C"},
      {IDC_FORMAT_LIST_BEFORE, 0x200, u":A ,B ,C"},
      {IDC_FORMAT_LIST_AFTER, 0x400, u":A, B, C"},
      {IDC_FORMAT_LIST_BOTH, 0x800, u":A , B , C"}}},
    {u"Braces",
     {{IDC_FORMAT_BRACES_TIGHT, 0x1000, u":count(A)"},
      {IDC_FORMAT_BRACES_INSIDE, 0x2000, u":count( A )"},
      {IDC_FORMAT_BRACES_BEFORE, 0x4000, u":count (A)"},
      {IDC_FORMAT_BRACES_BOTH, 0x8000, u":count ( A )"}}},
    {u"BlockStyle", {{IDC_FORMAT_BLOCK_STYLE1, 0x10000, u"Style1"}, {IDC_FORMAT_BLOCK_STYLE2, 0x20000, u"Style2"}}},
};
// What each block style looks like, shown beside its button.
const char16_t* const kBlockStyleExamples[] = {
    u":IF a > 0\n BEGIN\n     SET b = 1\n END",
    u":IF a > 0\n   BEGIN\n   SET b = 1\n   END",
};

// Both bits live in the kScriptingIncludeColumnNames word although BuildPage draws the boxes in
// different groups. They must be exchanged together, since a save writes the whole word.
const SFlagControl kColumnNameBits[] = {
    {IDC_EXPORT_COLUMN_NAMES, 0x1, u"IncColNames"},
    {IDC_EXPORT_XML_ATTRIBUTES, 0x2, u"DataAsAttribs"},
};
// BuildPage places these in two columns above the template controls, which have fixed grid rows.
// Four entries fill the two lines available; a fifth would land on the row of the templates label.
const SFlagControl kExcelBits[] = {
    {IDC_EXPORT_EXCEL_ZEROES, 0x1000, u"PreserveZeroes"},
    {IDC_EXPORT_EXCEL_DECIMALS, 0x2000, u"PreserveDecimals"},
    {IDC_EXPORT_EXCEL_BIGINT, 0x4000, u"PreserveBigInt"},
    {IDC_EXPORT_EXCEL_TIMESTAMP, 0x8000, u"PreserveTimestamp"},
};
// Both quote combos are filled in this order and exchanged by index, so inserting or reordering
// entries changes what an already stored choice means. Append new ones at the end.
const char16_t* const kQuoteChoices[] = {u"None", u"SingleQuote", u"DoubleQuote"};

// How many text lines the worksheet template edit is tall enough to show; it does not limit how
// many can be entered.
constexpr int kTemplateLines = 4;

// A flag word of the page's section: read only when loading; when saving it
// starts from 0 and only the controls' bits are set.
DWORD ReadWordToLoad(bool save, const SIntSetting& setting) {
    return save ? 0 : static_cast<DWORD>(ReadSetting(setting));
}

void WriteWordSaved(bool save, const SIntSetting& setting, DWORD word) {
    // Does nothing on a load, so a DoDataExchange can call it without testing the direction
    // itself. It must come after the last ExchangeFlagCheck on the word, or the later bits would
    // be lost.
    if (save) {
        WriteSetting(setting, static_cast<int>(word));
    }
}

} // namespace

// ---- Scripting and SQL log -----------------------------------------------------------------

CScriptingOptionsPage::CScriptingOptionsPage(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_SCRIPTING, parent) {
}

// The widgets and layouts made with new are never deleted here: Qt's parent chain owns them. A
// control first made as a child of the page is reparented to the group box whose layout takes it.
void CScriptingOptionsPage::BuildPage() {
    auto* scripting = new QGroupBox(Caption(u"ScriptingOptionsGroup"), this);
    auto* scripting_layout = new QGridLayout(scripting);
    int index = 0;
    for (const SCheckControl& check : kScriptChecks) {
        scripting_layout->addWidget(MakeCheck(check.id, check.caption_key), index / 2, index % 2);
        ++index;
    }
    // index still counts on from the loop, so this box takes the next free cell. With nine entries
    // in kScriptChecks it is 9, which gives row 4, column 1, beside the last of them.
    scripting_layout->addWidget(MakeCheck(kScriptOptionBits[0].id, kScriptOptionBits[0].caption_key), index / 2,
                                index % 2);

    auto* general = new QGroupBox(Caption(u"General"), this);
    auto* general_layout = new QVBoxLayout(general);
    // Row 2 of kScriptOptionBits goes under General and row 1 under the INSERT options, which is
    // why the table's order matters.
    general_layout->addWidget(MakeCheck(kScriptOptionBits[2].id, kScriptOptionBits[2].caption_key));
    auto* insert = new QGroupBox(Caption(u"GenerateINSERT"), this);
    auto* insert_layout = new QVBoxLayout(insert);
    insert_layout->addWidget(MakeCheck(kScriptOptionBits[1].id, kScriptOptionBits[1].caption_key));
    auto* middle = new QHBoxLayout;
    middle->addWidget(general, 1);
    middle->addWidget(insert, 1);

    auto* log = new QGroupBox(Caption(u"SQLLog"), this);
    auto* log_layout = new QGridLayout(log);
    QAbstractButton* enable = MakeCheck(IDC_SCRIPTING_ENABLE_LOG, u"EnableLog");
    log_layout->addWidget(enable, 0, 0);
    // Daily and Monthly are one choice apart from the page's other buttons.
    auto* period = new QButtonGroup(this);
    period->addButton(MakeRadio(IDC_SCRIPTING_LOG_DAILY, u"Daily"));
    period->addButton(MakeRadio(IDC_SCRIPTING_LOG_MONTHLY, u"Monthly"));
    // MakeRadio has already registered both buttons, so Control can find them by id. Calling it
    // before the two lines above would have nothing to find.
    log_layout->addWidget(Control(IDC_SCRIPTING_LOG_DAILY), 0, 1);
    log_layout->addWidget(Control(IDC_SCRIPTING_LOG_MONTHLY), 0, 2);
    log_layout->addWidget(MakeCheck(IDC_SCRIPTING_LOG_PER_SERVER, u"LogFileServer"), 1, 0);
    log_layout->addWidget(MakeCheck(IDC_SCRIPTING_LOG_RESULTS, u"IncResults"), 1, 1, 1, 2);
    auto* folder = new QHBoxLayout;
    folder->addWidget(new QLabel(Caption(u"LogDir"), this));
    folder->addWidget(MakeEdit(IDC_SCRIPTING_LOG_DIR), 1);
    QPushButton* browse = MakeBrowseButton(IDC_SCRIPTING_LOG_DIR_BROWSE);
    folder->addWidget(browse);
    log_layout->addLayout(folder, 2, 0, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scripting);
    layout->addLayout(middle);
    layout->addWidget(log);
    layout->addStretch(1);

    // Only a change of the check box's state fires toggled. The state after a load is therefore
    // applied by DoDataExchange itself and does not depend on this connection.
    connect(enable, &QAbstractButton::toggled, this, [this] { EnableLogControls(); });
    connect(browse, &QPushButton::clicked, this, [this] { BrowseFolderInto(IDC_SCRIPTING_LOG_DIR); });
}

// Carries the page both ways. The two flag words are local: a load fills them from the store
// before the boxes are set from them, and a save collects the boxes into them and writes each word
// once at the end.
void CScriptingOptionsPage::DoDataExchange(bool save) {
    DWORD log_options = ReadWordToLoad(save, kScriptingLogOptions);
    DWORD script_options = ReadWordToLoad(save, kScriptingScriptOptions);
    for (const SCheckControl& check : kScriptChecks) {
        ExchangeCheck(save, check.id, -1, *check.setting);
    }
    for (const SFlagControl& flag : kScriptOptionBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, script_options);
    }
    ExchangeText(save, IDC_SCRIPTING_LOG_DIR, kScriptingSqlLogDir);
    for (const SFlagControl& flag : kLogOptionBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, log_options);
    }
    // On a save with logging, daily files and results ticked, log_options is 0x4 | 0x10 | 0x20 =
    // 0x34 by now.
    WriteWordSaved(save, kScriptingLogOptions, log_options);
    WriteWordSaved(save, kScriptingScriptOptions, script_options);
    // Needed after a load, because toggled stays silent when the loaded state equals the one the
    // box already had.
    EnableLogControls();
}

// Runs from the toggled signal and at the end of each exchange. A new log control needs only its
// id in kLogControls to follow the check box.
void CScriptingOptionsPage::EnableLogControls() {
    for (const int control : kLogControls) {
        EnableByCheck(IDC_SCRIPTING_ENABLE_LOG, control);
    }
}

void CScriptingOptionsPage::Apply() {
    // Until the page is initialised there are no loaded values to save, so neither the settings
    // nor the folder is touched.
    if (!IsInitialised()) {
        return;
    }
    DoDataExchange(/*save=*/true);
    // The store's text, not the edit's, is what the log writer will use.
    const CString folder = ReadSetting(kScriptingSqlLogDir);
    if (!folder.IsEmpty()) {
        CreateFolderPath(folder.GetString());
    }
}

// ---- SQL formatter -------------------------------------------------------------------------

CBeautifyOptionsPage::CBeautifyOptionsPage(QWidget* parent) : COptionPageBaseDlg(IDD_OPTIONS_SQL_FORMATTER, parent) {
}

// Builds the page from the formatter tables. Each radio group gets a box and a QButtonGroup of its
// own, so choosing a list style leaves the operator and brace choices alone.
void CBeautifyOptionsPage::BuildPage() {
    auto* line_breaks = new QGroupBox(Caption(u"LineBreaks"), this);
    auto* line_breaks_layout = new QGridLayout(line_breaks);
    int index = 0;
    for (const SFlagControl& flag : kFormatterChecks) {
        line_breaks_layout->addWidget(MakeCheck(flag.id, flag.caption_key), index / 2, index % 2);
        ++index;
    }

    auto* other = new QGroupBox(Caption(u"OtherSettings"), this);
    auto* other_layout = new QVBoxLayout(other);
    other_layout->addWidget(MakeCheck(kFormatCase.id, kFormatCase.caption_key));
    // Shown as the formatter's dialogs show it, but no setting stands behind it.
    other_layout->addWidget(MakeCheck(IDC_FORMAT_BLANK_LINE, u"BlankLine"));

    auto* spaces = new QGroupBox(Caption(u"Spaces"), this);
    auto* spaces_layout = new QHBoxLayout(spaces);
    // Set inside the loop when the block style group comes by, and used after it. That box is too
    // wide for the row of spacing choices and goes below them.
    QGroupBox* block_style = nullptr;
    for (const SRadioGroup& group : kFormatterGroups) {
        auto* box = new QGroupBox(Caption(group.caption_key), this);
        auto* box_layout = new QGridLayout(box);
        auto* buttons = new QButtonGroup(box);
        int row = 0;
        for (const SFlagControl& flag : group.buttons) {
            // An unused slot of a group with fewer than four buttons, such as the last two of
            // Operators.
            if (flag.id == 0) {
                continue;
            }
            QAbstractButton* radio = MakeRadio(flag.id, flag.caption_key);
            buttons->addButton(radio);
            box_layout->addWidget(radio, row, 0);
            if (flag.id == IDC_FORMAT_BLOCK_STYLE1 || flag.id == IDC_FORMAT_BLOCK_STYLE2) {
                // row counts the buttons placed in this group, so the first style takes example 0
                // and the second example 1. The examples must stay in the order of the buttons.
                auto* example = new QLabel(Caption(kBlockStyleExamples[row]), box);
                // A fixed-pitch font keeps the leading blanks of the examples lined up, and the
                // indentation is what tells the two styles apart.
                example->setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
                box_layout->addWidget(example, row, 1);
            }
            ++row;
        }
        if (group.buttons[0].id == IDC_FORMAT_BLOCK_STYLE1) {
            block_style = box;
        } else {
            spaces_layout->addWidget(box);
        }
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(line_breaks);
    layout->addWidget(other);
    layout->addWidget(spaces);
    layout->addWidget(block_style);
    layout->addStretch(1);
}

// Collects check boxes and radio buttons into one word. For example, after SELECT (0x1), case
// (0x20), spaced operators (0x80), blank after list commas (0x400), tight braces (0x1000) and the
// first block style (0x10000) save as 0x114A1. IDC_FORMAT_BLANK_LINE is left out, as it has no
// bit.
void CBeautifyOptionsPage::DoDataExchange(bool save) {
    DWORD word = ReadWordToLoad(save, kScriptingSqlFormatter);
    for (const SFlagControl& flag : kFormatterChecks) {
        ExchangeFlagCheck(save, flag.id, flag.bit, word);
    }
    ExchangeFlagCheck(save, kFormatCase.id, kFormatCase.bit, word);
    for (const SRadioGroup& group : kFormatterGroups) {
        for (const SFlagControl& flag : group.buttons) {
            if (flag.id != 0) {
                ExchangeFlagCheck(save, flag.id, flag.bit, word);
            }
        }
    }
    WriteWordSaved(save, kScriptingSqlFormatter, word);
}

// ---- Import and export ---------------------------------------------------------------------

CImportExportOptionsPage::CImportExportOptionsPage(QWidget* parent)
    : COptionPageBaseDlg(IDD_OPTIONS_IMPORT_EXPORT, parent) {
}

void CImportExportOptionsPage::BuildPage() {
    // The combos are filled before the first load, so one load selects.
    QComboBox* date_format = MakeCombo(IDC_EXPORT_DATE_FORMAT);
    // The table ends at the entry whose DateFormat is 0. Entries are added in table order without
    // gaps, so a combo index is also an index into DATE_STYLE_TABLE.
    for (int style = 0; DATE_STYLE_TABLE[style].DateFormat != 0; ++style) {
        date_format->addItem(QString::fromUtf16(DATE_STYLE_TABLE[style].DisplayPattern));
    }
    QComboBox* quote_strings = MakeCombo(IDC_EXPORT_QUOTE_STRINGS);
    QComboBox* quote_dates = MakeCombo(IDC_EXPORT_QUOTE_DATES);
    for (const char16_t* choice : kQuoteChoices) {
        const QString text = Caption(choice);
        quote_strings->addItem(text);
        quote_dates->addItem(text);
    }

    auto* formats = new QGroupBox(Caption(u"ExportFormats"), this);
    auto* formats_layout = new QGridLayout(formats);
    // Pairs each label with its control so that one loop can lay out the rows. The list is
    // evaluated from first to last, and the edits are created as it is built.
    const struct {
        const char16_t* label_key;
        QWidget* control;
    } kRows[] = {
        {u"ExportDateFormat", date_format},
        {u"RowDelimiter", MakeEdit(IDC_EXPORT_ROW_DELIMITER)},
        {u"FieldDelimiter", MakeEdit(IDC_EXPORT_FIELD_DELIMITER)},
        {u"LiteralQuote", quote_strings},
        {u"DateQuote", quote_dates},
    };
    int row = 0;
    for (const auto& entry : kRows) {
        formats_layout->addWidget(new QLabel(Caption(entry.label_key), this), row, 0);
        formats_layout->addWidget(entry.control, row++, 1);
    }
    // row continues from the loop, so the check box and the note follow the last pair and span
    // both columns.
    formats_layout->addWidget(MakeCheck(IDC_EXPORT_COLUMN_NAMES, u"IncColNames"), row++, 0, 1, 2);
    auto* note = new QLabel(Caption(u"ExportCharInfo"), this);
    note->setWordWrap(true);
    formats_layout->addWidget(note, row++, 0, 1, 2);
    formats_layout->setColumnStretch(1, 1);

    auto* xml = new QGroupBox(Caption(u"XMLFileOptions"), this);
    auto* xml_layout = new QVBoxLayout(xml);
    xml_layout->addWidget(MakeCheck(IDC_EXPORT_XML_ATTRIBUTES, u"DataAsAttribs"));

    auto* excel = new QGroupBox(Caption(u"ExcelExportOptions"), this);
    auto* excel_layout = new QGridLayout(excel);
    excel_layout->addWidget(new QLabel(Caption(u"SmartExcelExportOptions"), this), 0, 0, 1, 2);
    int index = 0;
    for (const SFlagControl& flag : kExcelBits) {
        // Row 0 holds the heading, so four boxes take rows 1 and 2. The label and edit below are
        // fixed at rows 3 and 4.
        excel_layout->addWidget(MakeCheck(flag.id, flag.caption_key), 1 + index / 2, index % 2);
        ++index;
    }
    excel_layout->addWidget(new QLabel(Caption(u"ExcelExportTemplates"), this), 3, 0, 1, 2);
    // The edit is made by hand, so AddControl has to register it under its id before the exchange
    // can find it.
    auto* templates = AddControl(IDC_EXPORT_EXCEL_TEMPLATES, new QPlainTextEdit(this));
    templates->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Line spacing times the line count, plus the frame at top and bottom and a small margin. With
    // a spacing of 15 and a frame of 1 that is 60 + 2 + 8 = 70 pixels.
    templates->setFixedHeight(templates->fontMetrics().lineSpacing() * kTemplateLines + 2 * templates->frameWidth() +
                              8);
    excel_layout->addWidget(templates, 4, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(formats);
    layout->addWidget(xml);
    layout->addWidget(excel);
    layout->addStretch(1);
}

void CImportExportOptionsPage::DoDataExchange(bool save) {
    DWORD column_names = ReadWordToLoad(save, kScriptingIncludeColumnNames);
    DWORD excel = ReadWordToLoad(save, kScriptingExcelOptions);
    // Works by position, which matches the date style table only because BuildPage added its
    // entries in order.
    ExchangeCombo(save, IDC_EXPORT_DATE_FORMAT, kComboByIndex, kScriptingDateFormatExport);
    ExchangeText(save, IDC_EXPORT_ROW_DELIMITER, kScriptingRowDelimiter);
    ExchangeText(save, IDC_EXPORT_FIELD_DELIMITER, kScriptingFieldDelimiter);
    ExchangeCombo(save, IDC_EXPORT_QUOTE_STRINGS, kComboByIndex, kScriptingQuoteStrings);
    ExchangeCombo(save, IDC_EXPORT_QUOTE_DATES, kComboByIndex, kScriptingQuoteDates);
    for (const SFlagControl& flag : kColumnNameBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, column_names);
    }
    for (const SFlagControl& flag : kExcelBits) {
        ExchangeFlagCheck(save, flag.id, flag.bit, excel);
    }
    ExchangeText(save, IDC_EXPORT_EXCEL_TEMPLATES, kScriptingExcelTemplates);
    // Both words are written once the loops have gathered their bits; ticking column names and XML
    // attributes together stores 0x3.
    WriteWordSaved(save, kScriptingIncludeColumnNames, column_names);
    WriteWordSaved(save, kScriptingExcelOptions, excel);
}
