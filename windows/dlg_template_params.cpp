/*
 * Keeps parameters as rows of a string table, lets the user fill in their values in a grid, and
 * puts the resulting substitutions into a text or into the lines of an editor view. Rows come from
 * scanning the source or straight from the caller, and belong in the table before the first show,
 * when the grid is built and the dialog sized once. The dialog is the grid's data source and edit
 * handler, so display and editing work on one table. OK ends a running edit, computes the
 * substitutions, replaces, and then lets listeners keep the dialog open.
 */
#include "windows/dlg_template_params.h"

#include <QCheckBox>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <charconv>

#include "editor/gui/edit_obj_view.h"
#include "editor/gui/text_edit_view.h"
#include "editor/text_buffer.h"
#include "foundation/lang_text.h"
#include "grid/grid_wnd.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/qt_text.h"

namespace {

// The dialog's starting layout, in pixels.
constexpr int kDialogWidth = 520;
constexpr int kDialogHeight = 240;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kCheckWidth = 200;

// Cell colours (COLORREF, 0x00BBGGRR).
constexpr COLORREF kValueBackColor = 0xE0FFFF;   // RGB 255, 255, 224
constexpr COLORREF kTypeColor = 0xFF0000;        // RGB 0, 0, 255
constexpr COLORREF kTypeMarkedColor = 0x0000FF;  // RGB 255, 0, 0
constexpr COLORREF kTypeDefaultColor = 0x008000; // RGB 0, 128, 0

// The order must match ETemplateParamColumn, since the constructor adds the columns in this order
// and the code addresses them by those numbers. The names are also the keys GetColumnTitle hands
// to LangText.
constexpr const char16_t* kColumnNames[] = {u"Name", u"Type", u"Value", u"Subst", u"Flags"};

// One rectangle for all dialogs of this class, empty until an OK closes one of them. The reference
// lets accept assign it and the testing function reset it.
std::optional<QRect>& SavedRect() {
    static std::optional<QRect> rect;
    return rect;
}

// Reads a leading decimal number and ignores what follows it: "12ab" gives 12. Empty text, text
// that starts with no number and a number too large for int all give 0, because from_chars leaves
// the value untouched when it fails.
int ParseInt(const CString& text) {
    const std::string digits = ToQString(text).toStdString();
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The caller's own text goes through TranslateCaption too, so a caption key works there as well as
// plain wording; the default key steps in when the text is empty.
QString ButtonText(const CString& text, const char16_t* default_key) {
    return ToQString(text.IsEmpty() ? TranslateCaption(default_key) : TranslateCaption(text.GetString()));
}

} // namespace

// Only the outer layout is made here. The grid does not exist until InitTemplateDialog, so GetGrid
// gives null before that and the other methods test m_grid first.
CDlgTemplateParams::CDlgTemplateParams(QWidget* parent, CEditObjView* view, const char16_t* ok_text,
                                       const char16_t* caption, const char16_t* cancel_text, CSQLScriptor* dialect)
    : CDlgBase(parent, Qt::Dialog), m_view(view), m_dialect(dialect), m_ok_text(ok_text), m_caption(caption),
      m_cancel_text(cancel_text), m_grid_events(this, &CDlgTemplateParams::OnGridEvent) {
    for (const char16_t* name : kColumnNames) {
        m_table.AddColumn(name);
    }
    m_value_format.back_color = kValueBackColor;
    m_type_format.text_color = kTypeColor;
    m_type_marked_format.text_color = kTypeMarkedColor;
    m_type_default_format.text_color = kTypeDefaultColor;

    resize(kDialogWidth, kDialogHeight);
    const int button_top = kDialogHeight - kMargin - kButtonHeight;
    // Holds the grid's area under its control number: 504 wide and 190 high, from a button top of
    // 240 - 8 - 26 = 206 less two margins.
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QString::number(kGridPlaceholderId));
    placeholder->setGeometry(kMargin, kMargin, kDialogWidth - 2 * kMargin, button_top - 2 * kMargin);
    m_generate_only = new QCheckBox(ToQString(TranslateCaption(u"GenerateOnly")), this);
    m_generate_only->setObjectName(QString::number(kGenerateOnlyCheckId));
    m_generate_only->setGeometry(kMargin, button_top, kCheckWidth, kButtonHeight);
    m_generate_only->hide();
    // Room for three buttons and the two gaps between them, flush with the right margin: 520 - 8 -
    // 264 - 16 = 232. The buttons then start at 232, 328 and 424, and the last ends at 512.
    int left = kDialogWidth - kMargin - 3 * kButtonWidth - 2 * kMargin;
    for (QPushButton** button : {&m_ok, &m_cancel, &m_help}) {
        *button = new QPushButton(this);
        (*button)->setGeometry(left, button_top, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kMargin;
    }
    m_help->setText(ToQString(TranslateCaption(u"Help")));
    m_help->setEnabled(false); // no help is installed beside the program
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CDlgTemplateParams::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgTemplateParams::reject);
}

// The grid is a child widget, which Qt deletes in the base destructor, after m_table and this
// class's part of the object are gone. Detaching it here keeps it from calling back into them.
CDlgTemplateParams::~CDlgTemplateParams() {
    if (m_grid != nullptr) {
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
        m_grid->SetEditHandler(nullptr);
    }
}

bool CDlgTemplateParams::AddParam(const char16_t* name, const char16_t* type, const char16_t* value, int flags) {
    // The first parameter of a name wins. A placeholder used several times in a text therefore
    // gets one row, and a row the caller added beforehand keeps its type and value when Prepare
    // meets the same name.
    if (name == nullptr || name[0] == u'\0' || m_table.FindRow(name) >= 0) {
        return false;
    }
    const int row = m_table.AddRow();
    m_table.SetCell(row, kParamColumnName, name);
    m_table.SetCell(row, kParamColumnType, type);
    m_table.SetCell(row, kParamColumnValue, value);
    m_table.SetRowValue(row, kParamColumnFlags, flags);
    return true;
}

int CDlgTemplateParams::Prepare(const CString& text, CSQLScriptor* dialect, int date_style, bool wrap) {
    m_text = text;
    // A null dialect keeps the one given to the constructor.
    if (dialect != nullptr) {
        m_dialect = dialect;
    }
    m_date_style = date_style;
    m_wrap = wrap;
    std::vector<STemplateParam> found;
    // With a view, its lines are scanned and the text argument is merely stored. Each line is
    // scanned by itself, so a placeholder must begin and end on the same line to be found.
    if (m_view != nullptr) {
        CTextBuffer* buffer = m_view->GetTextBuffer();
        for (int line = 0; buffer != nullptr && line < buffer->GetLineCount(); ++line) {
            CollectTemplateParams(
                std::u16string_view(buffer->GetLineText(line), static_cast<std::size_t>(buffer->GetLineLength(line))),
                found);
        }
    } else {
        CollectTemplateParams(std::u16string_view(m_text.GetString(), static_cast<std::size_t>(m_text.GetLength())),
                              found);
    }
    for (const STemplateParam& param : found) {
        AddParam(param.name, param.type, param.value, param.flags);
    }
    // Counts the whole table, including rows added through AddParam before the call, so Run shows
    // the dialog for those even when the text has no placeholder.
    return m_table.GetRowCount();
}

bool CDlgTemplateParams::Run(const CString& text, CSQLScriptor* dialect, int date_style, bool wrap) {
    // With nothing to ask, the dialog is skipped and the view, if there is one, stays as it is.
    if (Prepare(text, dialect, date_style, wrap) == 0) {
        m_result_text = text;
        return !text.IsEmpty();
    }
    return exec() == QDialog::Accepted;
}

void CDlgTemplateParams::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event, so the grid and the final geometry are ready
    // by then. Later show events find the work already done.
    InitTemplateDialog();
    CDlgBase::showEvent(event);
}

void CDlgTemplateParams::InitTemplateDialog() {
    if (m_initialised) {
        return;
    }
    // Set before the work starts, so that a show event arriving during it returns at once.
    m_initialised = true;
    setWindowTitle(ToQString(TranslateCaption(m_caption.IsEmpty() ? u"ReplaceParamsTitle" : m_caption.GetString())));
    m_ok->setText(ButtonText(m_ok_text, u"BReplace"));
    m_cancel->setText(ButtonText(m_cancel_text, u"Close"));
    InitDialog();

    m_grid = new CGridWnd(this);
    m_grid->CreateInDialog(this);
    m_grid->SetStyleFlags(kTemplateGridStyleA, /*on=*/true);
    m_grid->SetStyleFlags(kTemplateGridStyleB, /*on=*/true);
    // The anchors are in place before the dialog is resized below: the grid has to take up the
    // added height while the buttons stay at the bottom.
    AddAnchorAllSides(m_grid);
    AddAnchor(m_ok, 1, 1, 1, 1);
    AddAnchor(m_cancel, 1, 1, 1, 1);
    AddAnchor(m_help, 1, 1, 1, 1);
    AddAnchor(m_generate_only, 0, 1, 0, 1);
    m_grid->GetListeners().Subscribe(&m_grid_events);
    RejectOnEscape(m_grid);
    m_grid->SetDataSource(this, /*auto_fit=*/true);
    m_grid->SetEditHandler(this);
    // Flags and Subst disappear from the grid but stay in m_table, where GetCellText and
    // MakeSubstitutions still read them by their column numbers.
    m_grid->RemoveDataColumn(kParamColumnFlags);
    m_grid->RemoveDataColumn(kParamColumnSubst);
    // ShowGenerateOnly merely stores the wish, so it has an effect only when called before this
    // point.
    m_generate_only->setVisible(m_show_generate_only);

    m_grid->FitColumnWidths(/*fill=*/true, /*stretch_last=*/true, /*collapse_empty=*/false);
    m_grid->FitRowHeights();
    // The dialog grows by what the grid lacks: a grid 190 high that needs 250 adds 60 to the
    // dialog's height. It is not shrunk when there is room to spare.
    const std::int64_t needed = m_grid->GetHeaderHeight() + m_grid->GetTotalRowsHeight() + 2;
    if (m_grid->height() < needed) {
        resize(width(), height() + static_cast<int>(needed - m_grid->height()));
    }
    if (const std::optional<QRect>& saved = SavedRect()) {
        // Position and width come from the last accepted dialog, but the height is the one just
        // fitted to this dialog's rows, so this must follow the resize.
        setGeometry(saved->x(), saved->y(), saved->width(), height());
    }
    // The user can type the first value at once. An empty table has no cell to edit.
    if (m_table.GetRowCount() > 0) {
        m_grid->SetCurrentCell(0, kParamColumnValue, /*ensure_visible=*/true);
        m_grid->setFocus();
        m_grid->BeginCellEdit();
    }
}

bool CDlgTemplateParams::IsGenerateOnly() const {
    return m_generate_only->isChecked();
}

CString CDlgTemplateParams::GetValue(int row) const {
    SCellFormat format;
    return m_table.GetCell(row, kParamColumnValue, format);
}

CString CDlgTemplateParams::GetSubst(int row) const {
    SCellFormat format;
    return m_table.GetCell(row, kParamColumnSubst, format);
}

// Rebuilds the Subst column from the current values, so GetSubst gives the right text only after
// this has run. Repeating it on a later OK overwrites the earlier results.
void CDlgTemplateParams::MakeSubstitutions() {
    for (int row = 0; row < m_table.GetRowCount(); ++row) {
        SCellFormat format;
        STemplateParam param;
        param.name = m_table.GetCell(row, kParamColumnName, format);
        param.type = m_table.GetCell(row, kParamColumnType, format);
        param.value = m_table.GetCell(row, kParamColumnValue, format);
        param.flags = ParseInt(m_table.GetCell(row, kParamColumnFlags, format));
        m_table.SetCell(row, kParamColumnSubst, TemplateParamSubstitution(param, m_dialect, m_date_style));
    }
}

// Needs a view; accept checks for one. Names and substitutions are gathered in row order, so equal
// indexes in the two lists belong together.
void CDlgTemplateParams::ReplaceInView() {
    CTextBuffer* buffer = m_view->GetTextBuffer();
    std::vector<CString> names;
    std::vector<CString> substitutions;
    for (int row = 0; row < m_table.GetRowCount(); ++row) {
        SCellFormat format;
        names.push_back(m_table.GetCell(row, kParamColumnName, format));
        substitutions.push_back(m_table.GetCell(row, kParamColumnSubst, format));
    }
    for (int line = 0; buffer != nullptr && line < buffer->GetLineCount(); ++line) {
        const std::u16string_view text(buffer->GetLineText(line),
                                       static_cast<std::size_t>(buffer->GetLineLength(line)));
        const CString replaced = ReplaceTemplatePlaceholders(text, names, substitutions);
        // A line without a change is left alone, so it causes no edit in the view.
        if (replaced == CString(text)) {
            continue;
        }
        m_view->ReplaceRange(replaced, 0, nullptr, STextPos{0, line}, STextPos{static_cast<int>(text.size()), line});
    }
}

void CDlgTemplateParams::accept() {
    // The running edit has to end before the table is read, or the substitutions would be made
    // from the value the cell held before.
    if (m_grid != nullptr && m_grid->IsEditing()) {
        m_grid->EndCellEdit();
    }
    MakeSubstitutions();
    if (m_view != nullptr) {
        ReplaceInView();
    } else {
        std::vector<CString> names;
        std::vector<CString> substitutions;
        for (int row = 0; row < m_table.GetRowCount(); ++row) {
            SCellFormat format;
            names.push_back(m_table.GetCell(row, kParamColumnName, format));
            substitutions.push_back(m_table.GetCell(row, kParamColumnSubst, format));
        }
        // Works from the stored template and not from the previous result, so when a listener
        // keeps the dialog open, the next OK replaces the placeholders afresh with the new values.
        m_result_text = ReplaceTemplatePlaceholders(
            std::u16string_view(m_text.GetString(), static_cast<std::size_t>(m_text.GetLength())), names,
            substitutions);
    }
    // Listeners run after the substitutions and the result are ready and can read both. A true
    // answer returns before the position is stored and the dialog ends.
    if (m_ok_listeners.Fire(*this)) {
        return;
    }
    SavedRect() = geometry();
    CDlgBase::accept();
}

void CDlgTemplateParams::reject() {
    if (m_grid != nullptr && m_grid->IsEditing()) {
        m_grid->EndCellEdit();
    }
    CDlgBase::reject();
}

std::optional<QRect> CDlgTemplateParams::GetSavedRect() {
    return SavedRect();
}

void CDlgTemplateParams::ForgetSavedRectForTesting() {
    SavedRect().reset();
}

bool CDlgTemplateParams::OnGridEvent(const KGuiEvent& event) {
    switch (event.code) {
    case kGridEventRowHeight:
        // The row's value field holds the height the grid reports, and GetRowHeight hands it back.
        // A row number outside the table is ignored, though the event still counts as handled.
        if (SStringTableRow* row = m_table.GetRow(event.item)) {
            row->value = event.sub_item;
        }
        event.handled = true;
        return true;
    case kGridEventEnterAtEnd:
        // Enter or Tab past the last cell moves on to the OK button, so the next Enter confirms
        // the dialog. Other keys are left to the grid.
        if (event.value != VK_RETURN && event.value != VK_TAB) {
            return false;
        }
        m_ok->setFocus();
        event.handled = true;
        return true;
    case kGridEventCellKey:
        if (event.value != VK_ESCAPE) {
            return false;
        }
        event.handled = true;
        reject();
        return true;
    default:
        return false;
    }
}

// ---- IGridData ----------------------------------------------------------------------------------

int CDlgTemplateParams::GetRowCount() const {
    return m_table.GetRowCount();
}

int CDlgTemplateParams::GetColumnCount() const {
    return m_table.GetColumnCount();
}

const char16_t* CDlgTemplateParams::GetColumnTitle(int column, SCellFormat& format) {
    m_table.GetColumnFormat(column, format);
    return LangText(m_table.GetColumnName(column).GetString());
}

int CDlgTemplateParams::FindColumn(const char16_t* title) const {
    return m_table.FindColumn(title);
}

const char16_t* CDlgTemplateParams::GetCellText(int row, int column, SCellFormat& format) {
    if (row < 0 || row >= m_table.GetRowCount() || column < 0 || column >= m_table.GetColumnCount()) {
        return u"";
    }
    const CString& text = m_table.GetCell(row, column, format);
    if (column == kParamColumnValue) {
        format.back_color = m_value_format.back_color;
        if (m_wrap) {
            format.flags |= kCellWrap;
        }
    } else if (column == kParamColumnType) {
        // A separate format, so that reading the Flags cell does not disturb the format being
        // filled for the Type cell.
        SCellFormat flags_format;
        const int flags = ParseInt(m_table.GetCell(row, kParamColumnFlags, flags_format));
        // The empty-default bit is tested first: a parameter with both bits set shows green, one
        // with just the marked bit red, and one with neither blue.
        format.text_color = (flags & kTemplateParamEmptyDefault) != 0 ? m_type_default_format.text_color
                            : (flags & kTemplateParamMarked) != 0     ? m_type_marked_format.text_color
                                                                      : m_type_format.text_color;
    }
    return text.GetString();
}

int CDlgTemplateParams::GetRowHeight(int row, int default_height) const {
    const SStringTableRow* table_row = m_table.GetRow(row);
    // Zero means no height has been stored yet: with a default of 18, a stored 0 gives 18 and a
    // stored 34 gives 34.
    return table_row != nullptr && table_row->value > 0 ? table_row->value : default_height;
}

// ---- ICellEditHandler ---------------------------------------------------------------------------

bool CDlgTemplateParams::CanEditCell(CGridWnd* /*grid*/, int row, int column) {
    // Name and Type, columns 0 and 1, are read-only; editing starts at Value, column 2.
    // SetCellText applies the same test before it writes.
    return row >= 0 && row < m_table.GetRowCount() && column >= kParamColumnValue;
}

bool CDlgTemplateParams::SetCellText(CGridWnd* /*grid*/, int row, int column, const char16_t* text) {
    if (!CanEditCell(nullptr, row, column)) {
        return false;
    }
    m_table.SetCell(row, column, text);
    return true;
}

const char16_t* CDlgTemplateParams::GetCellEditText(CGridWnd* /*grid*/, int row, int column) {
    SCellFormat format;
    return m_table.GetCell(row, column, format).GetString();
}
