#include "windows/dlg_sql_form.h"

#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/sql_scriptor.h"
#include "foundation/exception.h"
#include "foundation/lang_text.h"
#include "foundation/string_functions.h"
#include "grid/grid_wnd.h"
#include "platform/core/resources.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "platform/core/virtual_keys.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "resources/resource_ids.h"

namespace {

// The dialog before it fits itself to its grid: small, so that the grid's
// size decides and the starting size, the smallest, stays below it.
constexpr int kStartWidth = 220;
constexpr int kStartHeight = 120;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;

// Grid styles of the form: header cells with dark lines, no column drag, row
// heights from the table, resizable rows, the wide selection outline; no row
// numbers and no grid lines, so the form reads as a sheet of its own.
constexpr DWORD kFormGridStylesOn =
    kGridDarkHeaderLines | kGridNoColumnDrag | kGridVariableRows | kGridRowSizing | kGridWideOutline;
constexpr DWORD kFormGridStylesOff = kGridRowNumbers | kGridDottedLines;
constexpr COLORREF kSelectionBack = 0xEACAB6;  // RGB (182, 202, 234)
constexpr COLORREF kSelectionFrame = 0x0000FF; // RGB (255, 0, 0)

// The first input cell of the AddColumn form: row 2, column 1.
constexpr int kFirstInputRow = 2;
constexpr int kFirstInputColumn = 1;

// The cell whose text is the statement.
constexpr const char16_t* kStatementCell = u"R_SQL";

// Script members. obj.name is written with the owner, and each part quoted
// when it needs quotes: an unquoted mixed-case or blank-holding name would
// address another table, or none.
constexpr int kMemberObjectName = 1;
constexpr int kMemberServer = 2;
constexpr int kMemberSchema = 3;
constexpr int kMemberIsType = 100;
constexpr DWORD kObjectNameFlags = NAME_WITH_OWNER | NAME_QUOTED;

const SScriptMember kMembers[] = {
    {kMemberObjectName, u"obj.name", u"S", kScriptProperty, nullptr},
    {kMemberServer, u"db.server", u"S", kScriptProperty, nullptr},
    {kMemberSchema, u"db.schema", u"S", kScriptProperty, nullptr},
    {kMemberIsType, u"db.istype", u"NS", kScriptMethod, nullptr},
};

// The built-in workbook, UTF-8 XML.
std::u16string LoadFormWorkbook() {
    const HRSRC resource = FindResource(kResourceTypeBinary, IDR_SQLFORM_ADD_COLUMN);
    return resource != nullptr ? Utf8ToUtf16(LoadResourceText(resource)) : std::u16string();
}

} // namespace

CDlgSQLForm::CDlgSQLForm(QWidget* parent)
    : CDlgBase(parent, Qt::Dialog), m_grid_events(this, &CDlgSQLForm::OnGridEvent),
      m_table_events(this, &CDlgSQLForm::OnTableChange) {
    resize(kStartWidth, kStartHeight);
    const int button_top = kStartHeight - kMargin - kButtonHeight;
    auto* placeholder = new QWidget(this);
    placeholder->setObjectName(QString::number(kGridPlaceholderId));
    placeholder->setGeometry(kMargin, kMargin, kStartWidth - 2 * kMargin, button_top - 2 * kMargin);
    m_ok = new QPushButton(this);
    m_cancel = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_cancel->setObjectName(QStringLiteral("2"));
    int left = kStartWidth - kMargin - 2 * kButtonWidth - kMargin;
    for (QPushButton* button : {m_ok, m_cancel}) {
        button->setGeometry(left, button_top, kButtonWidth, kButtonHeight);
        left += kButtonWidth + kMargin;
    }
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &CDlgSQLForm::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgSQLForm::reject);
    // A formula the user types that does not compile, and a failure while
    // the sheet computes, are told at once; the cell keeps its text.
    m_table.SetErrorHandler([this](const CString& text) { TwMessageBox(this, text, CString(), MB_ICONERROR); });
}

CDlgSQLForm::~CDlgSQLForm() {
    if (m_grid != nullptr) {
        m_grid->SetDataSource(nullptr, /*auto_fit=*/false);
        m_grid->SetEditHandler(nullptr);
    }
}

bool CDlgSQLForm::ShowForm(KConnectionHandler* handler, const SDbObject& object) {
    if (!PrepareForm(handler, object, kAddColumnForm)) {
        // An empty form would only offer an Execute that runs nothing.
        TwMessageBox(parentWidget(), m_table.GetLoadError(), CString(), MB_ICONERROR);
        return false;
    }
    return exec() == QDialog::Accepted;
}

bool CDlgSQLForm::PrepareForm(KConnectionHandler* handler, const SDbObject& object, const char16_t* form_name) {
    assert(m_grid == nullptr && "a form is prepared once");
    m_connection = handler;
    m_object = object;
    m_form_name = form_name;

    m_ok->setText(ToQString(TranslateCaption(u"Execute")));
    m_cancel->setText(ToQString(TranslateCaption(u"Cancel")));
    setWindowTitle(ToQString(TranslateCaption(u"AddColumn")));
    InitDialog();
    CreateGrid();

    m_table.GetViewEvents().Subscribe(&m_table_events);
    m_table.SetOption(kTableLetterTitles, /*on=*/false);
    m_table.GetCompiler().AddScriptObject(this);
    const bool loaded = m_table.LoadTemplate(LoadFormWorkbook(), m_form_name.GetString());
    m_grid->SetDataSource(&m_table, /*auto_fit=*/true);
    m_grid->SetEditHandler(this);
    m_table.RecalculateAll();
    m_grid->SyncWithData();

    FitToGrid();
    m_grid->setFocus();
    if (loaded) {
        // The grid takes its new size only when the dialog shows: scrolling
        // to the cell now would measure the old one. The cell is near the
        // top, and every row shows anyway.
        m_grid->SetCurrentCell(kFirstInputRow, kFirstInputColumn, /*ensure_visible=*/false);
    }
    return loaded;
}

void CDlgSQLForm::CreateGrid() {
    m_grid = new CGridWnd(this);
    m_grid->CreateInDialog(this);
    m_grid->SetStyleFlags(kFormGridStylesOn, /*on=*/true);
    m_grid->SetStyleFlags(kFormGridStylesOff, /*on=*/false);
    m_grid->SetSelectionBackColor(kSelectionBack);
    m_grid->SetSelectionFrameColor(kSelectionFrame);
    // Scroll bars shown while the grid is still small would stay when it
    // grows (each bar takes the room the other would need); they may show
    // again once the form is up and the user makes it smaller.
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GetAnchors().AddControl(m_grid, /*top_follows=*/false, /*right_follows=*/true);
    AddAnchor(m_ok, 1, 1, 1, 1);
    AddAnchor(m_cancel, 1, 1, 1, 1);
    m_grid->GetListeners().Subscribe(&m_grid_events);
}

void CDlgSQLForm::FitToGrid() {
    // The grid's frame goes round the cells on both sides; with room for
    // every cell no scroll bar shows.
    const int frame = 2 * m_grid->frameWidth();
    const int grow_x = m_grid->GetTotalColumnsWidth() + m_grid->GetRowHeaderWidth() + frame - m_grid->width();
    const std::int64_t grow_y = m_grid->GetHeaderHeight() + m_grid->GetTotalRowsHeight() + frame - m_grid->height();
    resize(std::max(width() + grow_x, GetAnchors().GetMinWidth()),
           std::max(height() + static_cast<int>(grow_y), GetAnchors().GetMinHeight()));
    // Centred again over the window it belongs to, now that it has its size.
    const QWidget* over = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (over != nullptr) {
        const QRect area(over->mapToGlobal(QPoint(0, 0)), over->size());
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void CDlgSQLForm::showEvent(QShowEvent* event) {
    // The grid has its full size by now (resizes wait for the show).
    if (m_grid != nullptr) {
        m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    CDlgBase::showEvent(event);
}

CString CDlgSQLForm::GetStatement() {
    IDANode* cell = m_table.FindTable(kStatementCell);
    const KValue* value = cell != nullptr ? cell->GetValue() : nullptr;
    if (value == nullptr) {
        return CString();
    }
    return CString(value->String());
}

void CDlgSQLForm::accept() {
    if (m_connection != nullptr && m_table.FindTable(kStatementCell) != nullptr) {
        // An error value reads as its text ("#CYCLE!") where the statement
        // joins the cells, and the server would run what it can of the
        // rest: the statement runs only from a form without one.
        if (const KTblCell* error = m_table.FindErrorCell()) {
            CString text(u"The cell at ");
            text += SheetCellAddress(error->GetRow(), error->GetColumn());
            text += u" holds the error ";
            SCellFormat format;
            CString shown;
            FormatKValueText(shown, error->GetDisplayValue(), format);
            text += shown;
            text += u". Correct it before Execute; nothing was run.";
            TwMessageBox(this, text, CString(), MB_ICONERROR);
            return;
        }
        CString statement;
        try {
            statement = GetStatement();
        } catch (const KException& error) {
            TwMessageBox(this, error.message, CString(), MB_ICONERROR);
            return;
        }
        try {
            m_connection->SetSynchronous();
            m_connection->ExecuteScripted(statement.GetString());
        } catch (const CAsyncDBException&) {
            // Refused (another statement runs) or rejected by the server:
            // the form stays as the user filled it.
            TwMessageBox(this, m_connection->GetResultText(), CString(), MB_ICONERROR);
            return;
        }
    }
    CDlgBase::accept();
}

bool CDlgSQLForm::OnGridEvent(const KGuiEvent& event) {
    if (event.code == kGridEventCellKey && event.value == VK_ESCAPE) {
        event.handled = true;
        reject();
    }
    // Widths and heights the user drags stay with the table.
    m_table.ApplyViewChange(event);
    return true;
}

bool CDlgSQLForm::OnTableChange(const KVIEW_CHANGE_EVENT& /*event*/) {
    if (m_grid != nullptr) {
        m_grid->SyncWithData();
        m_grid->viewport()->update();
    }
    return true;
}

// ---- ICellEditHandler ---------------------------------------------------------------------

bool CDlgSQLForm::CanEditCell(CGridWnd* grid, int row, int column) {
    return m_table.CanEditCell(grid, row, column);
}

const KArray<const char16_t*>* CDlgSQLForm::GetCellEditor(CGridWnd* /*grid*/, int /*row*/, int /*column*/) {
    return nullptr;
}

bool CDlgSQLForm::SetCellText(CGridWnd* grid, int row, int column, const char16_t* text) {
    return m_table.SetCellText(grid, row, column, text);
}

const char16_t* CDlgSQLForm::GetCellEditText(CGridWnd* grid, int row, int column) {
    return m_table.GetCellEditText(grid, row, column);
}

// ---- IScriptObject ------------------------------------------------------------------------

bool CDlgSQLForm::FindMember(const char16_t* name, int kind, SScriptMember& member) {
    for (const SScriptMember& entry : kMembers) {
        if (entry.kind == kind && CompareNoCase(entry.name, name) == 0) {
            member = entry;
            member.object = this;
            return true;
        }
    }
    return false;
}

bool CDlgSQLForm::GetSetProperty(int id, bool set, KStackValue& value) {
    if (id != kMemberObjectName && id != kMemberServer && id != kMemberSchema) {
        return false;
    }
    if (set) {
        // The form reads the object and the connection; it never renames them.
        return true;
    }
    CString text;
    CSQLScriptor* dialect = m_connection != nullptr ? m_connection->GetDialect() : nullptr;
    switch (id) {
    case kMemberObjectName:
        if (dialect != nullptr && m_object.name != nullptr) {
            dialect->FormatQualifiedName(m_object, text, kObjectNameFlags);
        }
        break;
    case kMemberServer:
        if (m_connection != nullptr) {
            text = m_connection->GetServer();
        }
        break;
    case kMemberSchema:
        if (m_connection != nullptr) {
            text = m_connection->GetCurrentDatabase();
        }
        break;
    default:
        break;
    }
    value.SetText(text);
    return true;
}

bool CDlgSQLForm::CallMethod(int id, KStackValue* arguments, KStackValue* result) {
    if (id != kMemberIsType) {
        return false;
    }
    const bool matches = m_connection != nullptr && IndexOfNoCase(arguments[0].GetText().GetString(),
                                                                  FindDbmsInfo(m_connection->GetDbmsType()).key) >= 0;
    result->SetNumber(matches ? 1 : 0);
    return true;
}
