/*
 * Edits the speed-typing shortcuts in a grid whose cells live in m_table. The first show fills
 * that table from theSpeedTypingMap, then creates the grid and makes this object both its data
 * source and its edit handler. Cell edits change m_table alone; accept hands a copy of the rows to
 * SaveSpeedTypingFile, while reject closes without saving.
 */
#include "windows/dlg_speed_typing.h"

#include <QPushButton>
#include <QShowEvent>

#include <vector>

#include "editor/speed_typing.h"
#include "foundation/lang_text.h"
#include "grid/grid_wnd.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

namespace {

// The dialog's starting layout, in pixels.
constexpr int kDialogWidth = 600;
constexpr int kDialogHeight = 420;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
constexpr int kShortcutWidth = 160;

enum ESpeedTypingColumn : int {
    kColumnShortcut = 0,
    kColumnText = 1,
};

// In the order of ESpeedTypingColumn: the constructor adds the columns one after another, and
// cells are addressed by the enum's values.
constexpr const char16_t* kColumnNames[] = {u"Shortcut", u"SubstitutionValue"};

} // namespace

CDlgSpeedTyping::CDlgSpeedTyping(QWidget* parent, const CString& path)
    : CDlgBase(parent, Qt::Dialog), m_path(path.IsEmpty() ? GetSpeedTypingPath() : path),
      m_grid_events(this, &CDlgSpeedTyping::OnGridEvent) {
    for (const char16_t* name : kColumnNames) {
        m_table.AddColumn(name);
    }
    // The text column keeps its -1, which GetColumnWidth reports as kColumnWidthAuto.
    m_widths[kColumnShortcut] = kShortcutWidth;
    resize(kDialogWidth, kDialogHeight);
    const int button_top = kDialogHeight - kMargin - kButtonHeight;
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QString::number(kGridPlaceholderId));
    placeholder->setGeometry(kMargin, kMargin, kDialogWidth - 2 * kMargin, button_top - 2 * kMargin);
    // The three buttons end at the right margin: 600 - 8 - 264 - 16 = 312, so they start at 312,
    // 408 and 504, and the last ends at 592.
    int left = kDialogWidth - kMargin - 3 * kButtonWidth - 2 * kMargin;
    for (QPushButton** button : {&m_save, &m_cancel, &m_help}) {
        *button = new QPushButton(this);
        (*button)->setGeometry(left, button_top, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kMargin;
    }
    m_save->setText(ToQString(TranslateCaption(u"BSave")));
    m_cancel->setText(ToQString(TranslateCaption(u"Cancel")));
    m_help->setText(ToQString(TranslateCaption(u"Help")));
    m_help->setEnabled(false); // no help is installed beside the program
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &CDlgSpeedTyping::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgSpeedTyping::reject);
}

// The grid is a child widget, which Qt deletes in the base destructor, after m_table is gone.
// Detaching it here keeps it from calling back into a half-destroyed dialog.
CDlgSpeedTyping::~CDlgSpeedTyping() {
    if (m_grid != nullptr) {
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
        m_grid->SetEditHandler(nullptr);
    }
}

void CDlgSpeedTyping::showEvent(QShowEvent* event) {
    InitSpeedTypingDialog();
    CDlgBase::showEvent(event);
}

void CDlgSpeedTyping::InitSpeedTypingDialog() {
    // Each show comes through here, and a second pass would add the entries again and create
    // another grid. This flag belongs to this class; InitDialog guards itself with the base's own.
    if (m_initialised) {
        return;
    }
    m_initialised = true;
    setWindowTitle(ToQString(TranslateCaption(u"SpeedTypingTitle")));
    InitDialog();
    for (const SDbObject& entry : theSpeedTypingMap) {
        const int row = m_table.AddRow();
        m_table.SetCell(row, kColumnShortcut, FormatSpeedTypingShortcut(entry).GetString());
        m_table.SetCell(row, kColumnText, entry.owner);
    }
    // Empty rows take new shortcuts: up to the next multiple of the step.
    const int rows = (m_table.GetRowCount() / kSpeedTypingRowStep + 1) * kSpeedTypingRowStep;
    while (m_table.GetRowCount() < rows) {
        m_table.AddRow();
    }
    m_grid = new CGridWnd(this);
    m_grid->CreateInDialog(this);
    AddAnchorAllSides(m_grid);
    // With all four edges following, a button keeps its size and moves with the bottom-right
    // corner, while the grid's left and top edges stay put and it grows.
    AddAnchor(m_save, 1, 1, 1, 1);
    AddAnchor(m_cancel, 1, 1, 1, 1);
    AddAnchor(m_help, 1, 1, 1, 1);
    m_grid->GetListeners().Subscribe(&m_grid_events);
    RejectOnEscape(m_grid);
    // The grid builds its columns from the table only when it fits them.
    m_grid->SetDataSource(this, /*auto_fit=*/true);
    m_grid->SetEditHandler(this);
    m_grid->FitColumnWidths(/*fill=*/true, /*stretch_last=*/true, /*collapse_empty=*/false);
}

void CDlgSpeedTyping::accept() {
    // An open edit has to end before the rows are copied, because a later change to m_table would
    // not reach the copy.
    if (m_grid != nullptr && m_grid->IsEditing()) {
        m_grid->EndCellEdit();
    }
    std::vector<SpeedTypingRow> rows;
    bool any_shortcut = false;
    for (int row = 0; row < m_table.GetRowCount(); ++row) {
        SCellFormat format;
        rows.emplace_back(m_table.GetCell(row, kColumnShortcut, format), m_table.GetCell(row, kColumnText, format));
        any_shortcut = any_shortcut || !rows.back().first.IsEmpty();
    }
    const CString caption = windowTitle().isEmpty() ? CString() : FromQString(windowTitle());
    // A table that shows nothing (a grid that failed to draw, a file the
    // program could not read at start) must not wipe out the user's file.
    if (!any_shortcut) {
        // A file without entries has nothing to lose, so the question is skipped and the empty
        // table is saved directly.
        if (const int kept = CountSpeedTypingFileEntries(m_path); kept > 0) {
            CString question;
            question.Format(u"%d", kept);
            question = CString(u"The table holds no shortcuts, and ") + m_path + u" holds " + question +
                       u".\r\nReplace them all by an empty table?";
            // No is the default button, so a plain Enter keeps the file. Any answer but Yes
            // returns before the save and leaves the dialog open with its table.
            if (TwMessageBox(this, question, caption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
                return;
            }
        }
    }
    CString error;
    if (!SaveSpeedTypingFile(rows, m_path, error)) {
        TwMessageBox(this, error, caption, MB_OK | MB_ICONHAND);
    }
    CDlgBase::accept();
}

// Cancel arrives here, and so does Escape in the grid, since the base's event filter calls this
// virtual method.
void CDlgSpeedTyping::reject() {
    if (m_grid != nullptr && m_grid->IsEditing()) {
        m_grid->EndCellEdit();
    }
    CDlgBase::reject();
}

bool CDlgSpeedTyping::OnGridEvent(const KGuiEvent& event) {
    if (event.code == kGridEventColumnSizing) {
        // The column number comes from extra when that is not negative, else from item; the check
        // below keeps it inside m_widths.
        const int column = event.extra >= 0 ? event.extra : event.item;
        if (column >= 0 && column < 2) {
            // Kept so that GetColumnWidth answers with the user's width from now on.
            m_widths[column] = event.sub_item;
        }
        return false;
    }
    return false;
}

// ---- IGridData ----------------------------------------------------------------------------------

int CDlgSpeedTyping::GetRowCount() const {
    return m_table.GetRowCount();
}

int CDlgSpeedTyping::GetColumnCount() const {
    return m_table.GetColumnCount();
}

const char16_t* CDlgSpeedTyping::GetColumnTitle(int column, SCellFormat& format) {
    m_table.GetColumnFormat(column, format);
    // The table stores the untranslated names; the translation is looked up on each call and never
    // written back.
    return LangText(m_table.GetColumnName(column).GetString());
}

int CDlgSpeedTyping::FindColumn(const char16_t* title) const {
    return m_table.FindColumn(title);
}

const char16_t* CDlgSpeedTyping::GetCellText(int row, int column, SCellFormat& format) {
    if (row < 0 || row >= m_table.GetRowCount() || column < 0 || column >= m_table.GetColumnCount()) {
        return u"";
    }
    const CString& text = m_table.GetCell(row, column, format);
    if (column == kColumnText) {
        // Added to the flags rather than assigned, so those already set stay. Shortcut cells don't
        // get it.
        format.flags |= kCellWrap;
    }
    return text.GetString();
}

// A column out of range, or one whose stored width is zero or negative, gets the automatic width.
int CDlgSpeedTyping::GetColumnWidth(int column) const {
    return column >= 0 && column < 2 && m_widths[column] > 0 ? m_widths[column] : kColumnWidthAuto;
}

// ---- ICellEditHandler ---------------------------------------------------------------------------

bool CDlgSpeedTyping::CanEditCell(CGridWnd* /*grid*/, int row, int column) {
    return row >= 0 && row < m_table.GetRowCount() && column >= 0 && column < m_table.GetColumnCount();
}

// Writes into existing rows only: a cell outside the table is refused, and no row is added when
// the last empty one is used.
bool CDlgSpeedTyping::SetCellText(CGridWnd* /*grid*/, int row, int column, const char16_t* text) {
    if (!CanEditCell(nullptr, row, column)) {
        return false;
    }
    m_table.SetCell(row, column, text);
    return true;
}

const char16_t* CDlgSpeedTyping::GetCellEditText(CGridWnd* /*grid*/, int row, int column) {
    SCellFormat format;
    return m_table.GetCell(row, column, format).GetString();
}
