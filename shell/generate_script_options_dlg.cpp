/*
 * Offers the object types of one database in a modal dialog and scripts the ticked ones to a
 * single file, to a file per object or into an editor view. The work runs on a connection of its
 * own, which Prepare opens before the page is built. Start copies the controls into members,
 * gathers and orders the objects and sends the first request; each completion message writes one
 * script and sends the next, until Finish ends the run. Between messages m_items, m_index and
 * m_working carry the state, and the object pointers in m_items reach into the published snapshot
 * and the list of extra objects, so both must outlive the run.
 */
#include "shell/generate_script_options_dlg.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"
#include "dialects/catalog_operations.h"
#include "dialects/object_script.h"
#include "dialects/sql_scriptor.h"
#include "editor/gui/text_edit_view.h"
#include "editor/script_file.h"
#include "foundation/date_time.h"
#include "foundation/lang_text.h"
#include "foundation/settings.h"
#include "foundation/string_functions.h"
#include "platform/core/system_time.h"
#include "platform/core/text_convert.h"
#include "platform/core/window_messages.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "shell/script_run_order.h"

namespace {

// The ScriptInclude check boxes.
constexpr int kIncPermissionsId = 1063;
constexpr int kIncSchemaId = 1065;
constexpr int kScriptUseDbId = 1067;
constexpr int kScriptAlterProcId = 1156;

// One check box stands for both bits, so tests for "with DROP" use a bitwise and with the pair,
// and clearing it must remove both.
constexpr DWORD kIncDropBits = SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE;
// What every request asks for, what an asynchronous one adds, and what a
// request of the drop pass is.
constexpr DWORD kAsyncRequestBit = 0x400;
// What the drop pass takes over from the run's flags; everything else it needs comes from
// kDropPassFlags, so CREATE, grants and the other parts cannot slip into a DROP script.
constexpr DWORD kDropPassKeep = SCRIPT_USE | SCRIPT_WITH_OWNER | SCRIPT_SESSION_SETUP;
// What a request for a table's foreign keys keeps of the run's flags.
constexpr DWORD kForeignKeysKeep = SCRIPT_USE | SCRIPT_WITH_OWNER | SCRIPT_SESSION_SETUP;
// Parts only the first script of a single output carries.
constexpr DWORD kOnceParts = SCRIPT_USE | SCRIPT_SESSION_SETUP;
constexpr DWORD kDropPassFlags = SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE | SCRIPT_TERMINATOR | kAsyncRequestBit;
// Used when each object has a file of its own: no separate drop pass runs then, so the DROP
// travels in the same request as the CREATE.
constexpr DWORD kPerObjectDropFlags = SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE | SCRIPT_TERMINATOR;
// Types the list never offers: keys, foreign keys, checks and indexes (each
// table's script makes its own), rules, defaults and schemas.
constexpr OBJECT_TYPE kNeverOfferedTypes = 0xC0378;
constexpr int kSinceTextMax = 255;
// The type list's item data: the type mask, and for an extra kind (mask 0)
// the kind's name.
constexpr int kExtraKindRole = Qt::UserRole + 1;
// What a request for an extra object keeps of the run's flags: its CREATE,
// its rights and DROP, and what a script begins with.
constexpr DWORD kExtraObjectKeep = SCRIPT_CREATE | SCRIPT_GRANTS | SCRIPT_DROP | SCRIPT_DROP_BEFORE_CREATE |
                                   SCRIPT_TERMINATOR | SCRIPT_USE | SCRIPT_WITH_OWNER | SCRIPT_SESSION_SETUP |
                                   SCRIPT_CLIENT_DELIMITER;

// Each row ties a check box to its bit and caption. BuildPage creates the boxes from these tables
// and DoDataExchange reads and writes them, so a new option needs only a row here.
constexpr SFlagControl kOptionChecks[] = {
    {kGenScriptOpenAfterId, kGenScriptOpenAfter, u"Open after scripting completed"},
    {kGenScriptFilePerObjectId, kGenScriptFilePerObject, u"File per Object"},
    {kGenScriptDirPerTypeId, kGenScriptDirPerType, u"Directory per Object type"},
};
constexpr SFlagControl kIncludeChecks[] = {
    {kIncPermissionsId, SCRIPT_GRANTS, u"Include Object Level Permissions"},
    {kIncSchemaId, SCRIPT_WITH_OWNER, u"Include Object Owner/Schema"},
    {kGenScriptIncPropsId, SCRIPT_PHYSICAL, u"Include Object Physical Properties"},
    {kGenScriptIncCollationId, SCRIPT_COLLATIONS, u"Include Collation clause"},
    {kScriptUseDbId, SCRIPT_USE, u"ScriptUseDB"},
    {kGenScriptIncDropId, kIncDropBits, u"Include DROP <object> statement"},
    {kScriptAlterProcId, SCRIPT_ALTER, u"ScriptAlterProc"},
};

constexpr char16_t kUnableLogin[] = u"Unable login to server.\t\t\t\r\n\r\n";
constexpr char16_t kUnableDirectory[] = u"Unable to create directory: ";
constexpr char16_t kUnableCreateFile[] = u"Unable to create file: ";
constexpr char16_t kUnableOpenFile[] = u"Unable to open file: ";
constexpr char16_t kDefaultFileName[] = u"$(SERVER)_$(SCHEMA)_$(DATE).sql";
constexpr char16_t kNotScriptedNote[] = u" - not scripted on this server";
constexpr char16_t kNothingToScript[] = u"There is nothing to script: no object of a ticked type.";
constexpr char16_t kRunStopped[] = u"The scripting was stopped before its end.";
constexpr char16_t kServerSilent[] =
    u"The scripting was stopped: the server did not answer the request that was stopped, and its connection stays "
    u"busy until it does.";
constexpr char16_t kFileKept[] = u" was left as it was.";
// The encodings the list offers, the default first.
constexpr ETextEncoding kFileEncodings[] = {ETextEncoding::Utf8, ETextEncoding::Utf8Bom, ETextEncoding::Utf16Le};

// The kind letter of the script order rows.
char16_t OrderKind(OBJECT_TYPE type) {
    // The letter is half of the name key in PlanRun and is compared with the kind that the
    // server's order rows carry. Functions and procedures share F, so a row finds either by name.
    // Types without a letter, extra objects among them, fall together under the null character,
    // which is also what a row with an empty kind looks up.
    switch (type & OBJ_TYPE_MASK) {
    case OBJ_TABLE:
        return u'T';
    case OBJ_VIEW:
        return u'V';
    case OBJ_SEQUENCE:
        return u'S';
    case OBJ_FUNCTION:
    case OBJ_PROCEDURE:
        return u'F';
    case OBJ_TRIGGER:
        return u'R';
    case OBJ_TYPE:
        return u'Y';
    default:
        return u'\0';
    }
}

// A statement that goes ahead of its extra object (a base type's shell).
bool IsExtraPart(const SDbObject& object) {
    return IsExtraObject(object) && (object.flags & kExtraObjectPart) != 0;
}

// The upper-cased name serves as list text, as progress text and as the folder name for a
// directory per type, so changing it also moves the files.
CString TypeName(OBJECT_TYPE type) {
    CString name = FindObjectTypeInfo(type & OBJ_TYPE_MASK).name;
    name.MakeUpper();
    return name;
}

// An empty path becomes "/", the root, which is why OnStart refuses an empty directory before any
// path is put together.
void AppendSeparator(CString& path) {
    if (path.IsEmpty() || (path[path.GetLength() - 1] != u'/' && path[path.GetLength() - 1] != u'\\')) {
        path += u'/';
    }
}

QComboBox* Combo(const COptionPageBaseDlg& page, int id) {
    return page.ControlAs<QComboBox>(id);
}

} // namespace

// ---- Names and variables --------------------------------------------------------------------

CString SafePathName(const CString& name) {
    // Makes a name usable as one path component: separators and control characters become
    // underscores, so "a/b" turns into "a_b" and cannot open a subfolder. The length stays the
    // same, and different names can end up equal, which UniquePath sorts out for files of one run.
    CString safe = name;
    for (int pos = 0; pos < safe.GetLength(); ++pos) {
        const char16_t ch = safe[pos];
        if (ch == u'/' || ch == u'\\' || ch < 0x20 || ch == 0x7F) {
            safe.SetAt(pos, u'_');
        }
    }
    // A name made only of one or two dots would mean this folder or its parent; it becomes "_" or
    // "__". Dots inside longer names are kept.
    if (safe == u"." || safe == u"..") {
        safe.Replace(u'.', u'_');
    }
    return safe;
}

// Builds the values for the $(...) variables, each made fit for a path first. Without an object
// the placeholders SCHEMA, OWNER and NAME stand in, so the text still expands to something
// readable.
SScriptVariables ScriptVariablesFor(const CString& server_name, const SDbObject* object, const SYSTEMTIME& today) {
    SScriptVariables values;
    values.date.Format(u"%04d-%02d-%02d", int(today.wYear), int(today.wMonth), int(today.wDay));
    CString server = server_name;
    // A display name with a part in parentheses is cut down to that part: "Orders (db1)" gives
    // "db1". The first opening and the last closing parenthesis count, and without such a pair the
    // whole name is used.
    const int open = server.Find(u'(');
    const int close = server.ReverseFind(u')');
    if (open >= 0 && close > open) {
        server = server.Mid(open + 1, close - open - 1);
    }
    values.server = SafePathName(server);
    values.schema = object != nullptr ? SafePathName(CString(object->schema)) : CString(u"SCHEMA");
    values.owner = object != nullptr ? SafePathName(CString(object->owner)) : CString(u"OWNER");
    values.name = object != nullptr ? SafePathName(CString(object->name)) : CString(u"NAME");
    return values;
}

// Replaces every occurrence of each variable in place and returns the bits of those that were
// present. WriteObjectFile uses the bits to learn whether the object's name already appears in the
// path.
int ExpandScriptVariables(CString& text, const SScriptVariables& values) {
    const struct {
        const char16_t* variable;
        const CString& value;
        int bit;
    } kVariables[] = {
        {u"$(DATE)", values.date, kScriptVarDate},       {u"$(SERVER)", values.server, kScriptVarServer},
        {u"$(SCHEMA)", values.schema, kScriptVarSchema}, {u"$(OWNER)", values.owner, kScriptVarOwner},
        {u"$(NAME)", values.name, kScriptVarName},
    };
    int found = 0;
    for (const auto& variable : kVariables) {
        if (text.Replace(variable.variable, variable.value.GetString()) > 0) {
            found |= variable.bit;
        }
    }
    return found;
}

// Tells whether a path stays within a folder by comparing the normalized texts, without asking the
// disk. For folder "/out", "/out/../etc/x.sql" normalizes to "/etc/x.sql", whose relative form
// starts with ".." and is refused. Paths that have no relative form to each other give an empty
// result and are refused too.
bool IsPathInside(const CString& path, const CString& folder) {
    namespace fs = std::filesystem;
    const fs::path inner = fs::path(Utf16ToUtf8(path.GetString())).lexically_normal();
    fs::path outer = fs::path(Utf16ToUtf8(folder.GetString())).lexically_normal();
    // "/out/" normalizes to a path that ends in an empty file name; taking its parent gives
    // "/out", so a trailing separator does not change the comparison.
    if (!outer.empty() && !outer.has_filename()) {
        outer = outer.parent_path();
    }
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != "..";
}

// ---- The dialog ------------------------------------------------------------------------------

CGenerateScriptOptionsDlg::CGenerateScriptOptionsDlg(QWidget* parent)
    : TMessageReceiver<COptionPageBaseDlg>(IDD_GENERATE_SCRIPTS, parent) {
    setWindowFlag(Qt::Dialog);
}

// After a run has started, the connection knows this dialog's handle as its owner window, so the
// handle is detached before the connection is stopped.
CGenerateScriptOptionsDlg::~CGenerateScriptOptionsDlg() {
    DetachHwnd();
    if (m_connection) {
        m_connection->Stop(/*keep_command=*/false);
    }
}

// Shows the dialog and blocks in a local event loop until OnClose quits it. The result is false
// only when Prepare could not connect; a stopped or failed run still returns true. m_loop points
// at a local variable and is therefore cleared as soon as the loop ends.
bool CGenerateScriptOptionsDlg::Run(KConnectionHandler* source, const CString& database, CTextEditView* view) {
    if (!Prepare(source, database, view)) {
        return false;
    }
    QEventLoop loop;
    m_loop = &loop;
    setWindowModality(Qt::ApplicationModal);
    show();
    loop.exec();
    m_loop = nullptr;
    return true;
}

// Opens a second connection with the source's login, so that scripting does not occupy the
// source's own session. A null source, an exception or a missing dialect all end in the same login
// message and a stopped connection. The view and the database are stored before OnInitDialog,
// because loading the page reads them.
bool CGenerateScriptOptionsDlg::Prepare(KConnectionHandler* source, const CString& database, CTextEditView* view) {
    m_connection = std::make_unique<KConnectionHandler>();
    m_connection->SetCreatesMissingFile(false);
    bool connected = false;
    if (source != nullptr) {
        // A database file's session keeps its file as its current database,
        // not as the one it connected to: the copy opens that file.
        CString connect_database = source->GetConnectDatabase();
        if (connect_database.IsEmpty() && source->GetDbmsType() == DBMS_SQLITE) {
            connect_database = source->GetCurrentDatabase();
        }
        try {
            connected = m_connection->Connect(source->GetDbmsType(), source->GetServer().GetString(),
                                              connect_database.GetString(), source->GetUser().GetString(),
                                              source->GetPassword().GetString(), source->GetOptions().GetString(),
                                              /*start_thread=*/true, source->IsProduction());
        } catch (const CAsyncDBException&) {
            connected = false;
        }
    }
    if (!connected || m_connection->GetDialect() == nullptr) {
        TwMessageBox(parentWidget(), CString(kUnableLogin), CString(), MB_ICONERROR);
        m_connection->Stop(/*keep_command=*/false);
        return false;
    }
    m_directory.Empty();
    m_file_name.Empty();
    m_view = view;
    m_database = database;
    if (!database.IsEmpty()) {
        try {
            m_connection->SetCurrentDatabase(database.GetString());
        } catch (const CAsyncDBException&) {
            // The connect database stays current; its objects are listed.
        }
    }
    // Cleared before OnInitDialog, so the object load in OnPageLoaded already runs without this
    // flag. The dialect belongs to the connection made above, not to the source's.
    m_connection->GetDialect()->ExecFlags &= ~EXEC_LOAD_ALL_SCHEMAS;
    OnInitDialog();
    return true;
}

void CGenerateScriptOptionsDlg::BuildPage() {
    auto* layout = new QGridLayout(this);
    m_types = AddControl(kGenScriptTypeListId, new QListWidget(this));
    m_types->setMinimumWidth(220);
    layout->addWidget(new QLabel(Caption(u"ObjectTypes"), this), 0, 0);
    layout->addWidget(m_types, 1, 0, 3, 1);
    auto* since_row = new QHBoxLayout;
    since_row->addWidget(new QLabel(Caption(u"ModifiedSince"), this));
    QLineEdit* since = MakeEdit(kGenScriptSinceId);
    since->setMaxLength(kSinceTextMax);
    since_row->addWidget(since);
    layout->addLayout(since_row, 4, 0);

    auto* output = new QGroupBox(Caption(u"Output"), this);
    auto* output_layout = new QGridLayout(output);
    QAbstractButton* to_file = MakeRadio(kGenScriptToFileId, u"ScriptToFile");
    QAbstractButton* to_window = MakeRadio(kGenScriptToWindowId, u"ScriptToWindow");
    output_layout->addWidget(to_file, 0, 0, 1, 3);
    output_layout->addWidget(new QLabel(Caption(u"Directory"), this), 1, 0);
    output_layout->addWidget(MakeCombo(kGenScriptDirectoryId, /*editable=*/true), 1, 1);
    output_layout->addWidget(MakeBrowseButton(kGenScriptBrowseId), 1, 2);
    output_layout->addWidget(new QLabel(Caption(u"FileName"), this), 2, 0);
    output_layout->addWidget(MakeCombo(kGenScriptFileNameId, /*editable=*/true), 2, 1, 1, 2);
    // The label's "&" marks its mnemonic, which Alt+E takes to the list.
    auto* encoding_label = new QLabel(Caption(u"FileEncoding"), this);
    output_layout->addWidget(encoding_label, 3, 0);
    QComboBox* encoding = MakeCombo(kGenScriptEncodingId);
    encoding_label->setBuddy(encoding);
    for (const ETextEncoding choice : kFileEncodings) {
        encoding->addItem(QString::fromUtf16(EncodingName(static_cast<int>(choice))), static_cast<int>(choice));
    }
    output_layout->addWidget(encoding, 3, 1, 1, 2);
    // Rows 0 to 3 are taken by the radio button, directory, file name and encoding; the option
    // boxes follow from row 4 and the window radio button takes the row after the last of them, so
    // more options push it down by themselves.
    int row = 4;
    for (const SFlagControl& check : kOptionChecks) {
        output_layout->addWidget(MakeCheck(check.id, check.caption_key), row++, 0, 1, 3);
    }
    output_layout->addWidget(to_window, row, 0, 1, 3);
    layout->addWidget(output, 0, 1, 2, 1);

    auto* include = new QGroupBox(Caption(u"ScriptingOptionsGroup"), this);
    auto* include_layout = new QVBoxLayout(include);
    for (const SFlagControl& check : kIncludeChecks) {
        include_layout->addWidget(MakeCheck(check.id, check.caption_key));
    }
    layout->addWidget(include, 2, 1, 2, 1);

    m_progress = AddControl(kGenScriptProgressId, new QLabel(this));
    m_progress->setMinimumWidth(360);
    layout->addWidget(m_progress, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* start = MakeButton(kGenScriptStartId, u"Start");
    QPushButton* stop = MakeButton(kGenScriptStopId, u"Stop");
    QPushButton* close = MakeButton(kGenScriptCloseId, u"Close");
    buttons->addWidget(start);
    buttons->addWidget(stop);
    buttons->addWidget(close);
    layout->addLayout(buttons, 6, 0, 1, 2);
    stop->setEnabled(false);

    // The signals are connected after every control exists, since the handlers look controls up by
    // id and would otherwise run against a page that is half built.
    connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(close, &QPushButton::clicked, this, [this] { OnClose(); });
    connect(ControlAs<QPushButton>(kGenScriptBrowseId), &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(to_file, &QAbstractButton::toggled, this, [this] { ApplyFileControls(); });
    connect(to_window, &QAbstractButton::toggled, this, [this] { ApplyFileControls(); });
    for (int id : {kGenScriptFilePerObjectId, kGenScriptDirPerTypeId}) {
        connect(ControlAs<QAbstractButton>(id), &QAbstractButton::toggled, this, [this] { ApplyFileModeRule(); });
    }
    connect(since, &QLineEdit::textChanged, this, [this] { OnSinceChanged(); });
}

// Moves the options between settings, members and controls. On loading, the members are filled
// first and the boxes set from them; on saving, the boxes are gathered into locals and only then
// stored in the members and the settings.
void CGenerateScriptOptionsDlg::DoDataExchange(bool save) {
    if (!save) {
        m_scripting_options = static_cast<DWORD>(ReadSetting(kScriptingDlgScriptingOptions));
        m_script_include = static_cast<DWORD>(ReadSetting(kScriptingDlgScriptInclude));
    }
    // Saving starts from zero, so the stored value holds exactly the bits of ticked boxes. A bit
    // in the settings that has no check box is dropped at the next save.
    DWORD options = save ? 0 : m_scripting_options;
    DWORD include = save ? 0 : m_script_include;
    for (const SFlagControl& check : kOptionChecks) {
        ExchangeFlagCheck(save, check.id, check.bit, options);
    }
    for (const SFlagControl& check : kIncludeChecks) {
        ExchangeFlagCheck(save, check.id, check.bit, include);
    }
    ExchangeComboHistory(save, kGenScriptDirectoryId, kScriptingDlgScriptDirectory);
    ExchangeComboHistory(save, kGenScriptFileNameId, kScriptingDlgScriptFile);
    QComboBox* encoding = Combo(*this, kGenScriptEncodingId);
    if (save) {
        WriteSetting(kScriptingDlgFileEncoding, encoding->currentData().toInt());
    } else {
        const int stored = ReadSetting(kScriptingDlgFileEncoding);
        // findData gives -1 for a stored value the list does not offer; it is raised to 0, the
        // first entry, which is UTF-8.
        encoding->setCurrentIndex(std::max(0, encoding->findData(stored)));
    }
    if (save) {
        m_scripting_options = options;
        m_script_include = include;
        WriteSetting(kScriptingDlgScriptingOptions, static_cast<int>(options));
        WriteSetting(kScriptingDlgScriptInclude, static_cast<int>(include));
    }
}

void CGenerateScriptOptionsDlg::OnPageLoaded() {
    // Without an editor view there is nowhere to insert text or open the result, so both choices
    // are taken away. ApplyFileControls checks m_view again, because it would otherwise enable the
    // open option once more.
    if (m_view == nullptr) {
        auto* to_window = ControlAs<QAbstractButton>(kGenScriptToWindowId);
        to_window->setChecked(false);
        to_window->setEnabled(false);
        Control(kGenScriptOpenAfterId)->setEnabled(false);
    }
    ControlAs<QAbstractButton>(kGenScriptToFileId)->setChecked(true);
    // Called directly because setChecked emits no toggled signal when the button was already
    // checked, and the enabled states would then not be set.
    ApplyFileControls();
    try {
        m_connection->LoadObjects(m_connection->GetCurrentDatabase().GetString(), nullptr);
    } catch (const CAsyncDBException&) {
        // An empty list: the counts say 0.
    }
    // The order matters: the list counts both the loaded objects and the extra ones, so both are
    // read before FillTypeList runs.
    LoadExtraObjects();
    FillTypeList(0);
    CString caption = LangText(u"GenScriptsTitle");
    caption += u" ";
    caption += LangText(u"For");
    caption += u": ";
    caption += m_database;
    setWindowTitle(ToQString(caption));
}

// Turns the text into a whole day number, where 0 means no date limit; empty and unreadable text
// both give 0. The time of day is cut off: noon on 1 January 2024 is 45292.5 as an OLE date and
// becomes 45292, so objects changed that morning still pass.
int CGenerateScriptOptionsDlg::SinceDay(const CString& text) {
    if (text.IsEmpty()) {
        return 0;
    }
    SDateTime date;
    if (!date.Parse(text.GetString())) {
        return 0;
    }
    return static_cast<int>(std::floor(date.ToOleDate()));
}

// An object passes when it was created or altered on the chosen day or later. One with neither
// date set, so both 0, passes only while there is no limit.
bool CGenerateScriptOptionsDlg::PassesSince(const SDbObject& object) const {
    return m_since_day == 0 || object.created >= m_since_day || object.altered >= m_since_day;
}

void CGenerateScriptOptionsDlg::OnSinceChanged() {
    FillTypeList(SinceDay(FromQString(ControlAs<QLineEdit>(kGenScriptSinceId)->text())));
}

// The objects of the dialect's extra kinds in the database, read once with
// the object list.
void CGenerateScriptOptionsDlg::LoadExtraObjects() {
    // Ranks are keyed by the addresses of the elements of m_extras, so both containers are emptied
    // together. Any failure below leaves them empty, and the dialog then goes on with the ordinary
    // types alone.
    m_extras.clear();
    m_extra_ranks.clear();
    CSQLScriptor* dialect = m_connection->GetDialect();
    const CString schema = m_connection->GetCurrentDatabase();
    if (dialect->GetExtraObjectKinds().empty() || schema.IsEmpty()) {
        return;
    }
    SDbObject pattern;
    pattern.Set(schema.GetString(), schema.GetString(), u"", nullptr, OBJ_SCHEMA, 0);
    bool read = false;
    try {
        m_connection->SetSynchronous();
        read = m_connection->RunCatalogOperation(pattern, OP_EXTRA_OBJECTS);
    } catch (const CAsyncDBException&) {
        read = false;
    }
    if (!read) {
        return;
    }
    SDBDataSet& rows = m_connection->GetResultSet();
    // The column constants count from 1 and the data set from 0, hence the subtraction. A null
    // cell reads as empty text.
    auto cell = [&rows](int row, int column) {
        return rows.IsNull(row, column - 1) ? CString() : CString(rows.GetValueText(row, column - 1));
    };
    using namespace extra_object_rows;
    for (int row = 0; row < rows.GetRowCount() && rows.GetColumnCount() >= kPart; ++row) {
        const CString kind = cell(row, kKind);
        if (kind.IsEmpty()) {
            continue;
        }
        SExtraObject& extra = m_extras.emplace_back();
        const bool part = !cell(row, kPart).IsEmpty();
        // An extra object has type 0 and keeps its kind's name in the parent field; ItemTypeName,
        // the list counts and the selection in OnStart all read the kind from there.
        extra.object.Set(schema.GetString(), schema.GetString(), cell(row, kName).GetString(), kind.GetString(), 0,
                         part ? kExtraObjectPart : 0);
        // Ids are kept in 32 signed bits with the bit pattern preserved. An id of 3000000000 is
        // stored as -1294967296, and PlanRun's cast to unsigned gives 3000000000 again, so the
        // lookup by id still matches.
        extra.object.id = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::int64_t>(ParseNumber(cell(row, kId).GetString()))));
        extra.rank = static_cast<int>(ParseNumber(cell(row, kRank).GetString()));
    }
    // The addresses are taken in a second pass, after the last element was added, because growing
    // the container may move the elements and leave earlier addresses dangling.
    for (const SExtraObject& extra : m_extras) {
        m_extra_ranks[&extra.object] = extra.rank;
    }
}

CString CGenerateScriptOptionsDlg::ItemTypeName(const SDbObject& object) {
    return IsExtraObject(object) ? CString(object.parent) : TypeName(object.type);
}

// The lookup goes by address, so the argument must be the element of m_extras itself. A copy of an
// extra object would not be found and would get the rank of its plain type instead.
int CGenerateScriptOptionsDlg::RankOf(const SDbObject& object) const {
    const auto found = m_extra_ranks.find(&object);
    return found != m_extra_ranks.end() ? found->second : ScriptRank(object.type, /*foreign_keys=*/false);
}

// Rebuilds the list from nothing for the given day, with every scriptable row ticked again. It
// also runs at each change of the date text, so it works only on objects already read and sends
// nothing to the server.
void CGenerateScriptOptionsDlg::FillTypeList(int since_day) {
    m_since_day = since_day;
    m_types->clear();
    CSQLScriptor* dialect = m_connection ? m_connection->GetDialect() : nullptr;
    if (dialect == nullptr) {
        return;
    }
    // The objects as the worker published them: the live cache is its own.
    const std::shared_ptr<const KObjectSnapshot> published = m_connection->GetPublishedObjects();
    const KObjectSnapshot none({});
    const KObjectSnapshot& objects = published != nullptr ? *published : none;
    DWORD supported = dialect->GetSupportedObjectTypes();
    if (supported == 0) {
        // A dialect that names no types (the generic ODBC one) offers what
        // its catalog listed.
        supported = OBJ_TABLE | OBJ_VIEW | objects.GetTypeSummary();
    }
    for (const SObjectTypeInfo& row : OBJECT_TYPE_TABLE) {
        if (row.mask == 0 || (row.mask & (kNeverOfferedTypes | OBJ_SYSTEM)) != 0 || (row.mask & supported) == 0) {
            continue;
        }
        int count = 0;
        for (const SDbObject& object : objects) {
            // OnStart picks the run's objects with the same four tests. A change in one place must
            // be made in the other, or the number shown will differ from what is scripted.
            if (object.GetObjectType() == row.mask && !object.IsSystem() && dialect->IsCurrentDatabase(object) &&
                PassesSince(object)) {
                ++count;
            }
        }
        CString text = TypeName(row.mask);
        text.AppendFormat(u" (%d)", count);
        auto* item = new QListWidgetItem(m_types);
        item->setData(Qt::UserRole, static_cast<uint>(row.mask));
        if (!dialect->CanScriptObjectType(row.mask)) {
            // Named, so that the user knows these are not in the scripts,
            // and greyed so that none is asked for.
            text += kNotScriptedNote;
            // No check state is ever set on such a row, so it reads as unchecked in OnStart and is
            // passed over there without a test of its own.
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
            item->setText(ToQString(text));
            continue;
        }
        item->setText(ToQString(text));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    // The kinds without a type of their own, each counted by its objects
    // (a part that goes ahead of its object is not one).
    for (const SExtraObjectKind& kind : dialect->GetExtraObjectKinds()) {
        int count = 0;
        for (const SExtraObject& extra : m_extras) {
            if (!IsExtraPart(extra.object) && extra.object.parent == std::u16string_view(kind.name) &&
                PassesSince(extra.object)) {
                ++count;
            }
        }
        CString text(kind.name);
        text.AppendFormat(u" (%d)", count);
        auto* item = new QListWidgetItem(m_types);
        // A mask of 0 tells OnStart that the row is an extra kind and that the name in
        // kExtraKindRole selects its objects.
        item->setData(Qt::UserRole, 0u);
        item->setData(kExtraKindRole, QString::fromUtf16(kind.name));
        if (!kind.scripted) {
            text += kNotScriptedNote;
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable));
            item->setText(ToQString(text));
            continue;
        }
        item->setText(ToQString(text));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

// Enables the file controls only for output to a file. The open option is first set for the
// general case and then narrowed by ApplyFileModeRule, so the two steps must stay in this order.
void CGenerateScriptOptionsDlg::ApplyFileControls() {
    const bool to_file = ControlAs<QAbstractButton>(kGenScriptToFileId)->isChecked();
    for (int id : {kGenScriptDirectoryId, kGenScriptFileNameId, kGenScriptEncodingId, kGenScriptBrowseId,
                   kGenScriptFilePerObjectId, kGenScriptDirPerTypeId}) {
        Control(id)->setEnabled(to_file);
    }
    Control(kGenScriptOpenAfterId)->setEnabled(to_file && m_view != nullptr);
    ApplyFileModeRule();
}

void CGenerateScriptOptionsDlg::ApplyFileModeRule() {
    if (!ControlAs<QAbstractButton>(kGenScriptToFileId)->isChecked() || m_view == nullptr) {
        return;
    }
    // With a file per object or a directory per type there is no single result to open, so either
    // box disables the open option.
    const bool per_object = ControlAs<QAbstractButton>(kGenScriptFilePerObjectId)->isChecked() ||
                            ControlAs<QAbstractButton>(kGenScriptDirPerTypeId)->isChecked();
    Control(kGenScriptOpenAfterId)->setEnabled(!per_object);
}

void CGenerateScriptOptionsDlg::OnBrowse() {
    QComboBox* directory = Combo(*this, kGenScriptDirectoryId);
    QComboBox* file_name = Combo(*this, kGenScriptFileNameId);
    const bool per_object = ControlAs<QAbstractButton>(kGenScriptFilePerObjectId)->isChecked() ||
                            ControlAs<QAbstractButton>(kGenScriptDirPerTypeId)->isChecked();
    // With many files only the folder is chosen; the file name box keeps its text, which serves as
    // a pattern for each object's name.
    if (per_object) {
        const QString chosen = QFileDialog::getExistingDirectory(this, QString(), directory->currentText());
        if (!chosen.isEmpty()) {
            directory->setEditText(chosen);
        }
        return;
    }
    QString start = file_name->currentText();
    if (start.isEmpty()) {
        start = ToQString(CString(kDefaultFileName));
    }
    if (!directory->currentText().isEmpty()) {
        start = directory->currentText() + QLatin1Char('/') + start;
    }
    QFileDialog dialog(this, QString(), start, QStringLiteral("SQL Files (*.sql);;All Files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString chosen = dialog.selectedFiles().front();
    // Splits the choice at its last slash, the separator Qt uses on every platform:
    // "/out/db/a.sql" gives "/out/db" and "a.sql". Without a slash the position is -1, and the
    // whole text becomes the file name.
    const int separator = chosen.lastIndexOf(QLatin1Char('/'));
    directory->setEditText(separator > 0 ? chosen.left(separator) : QString());
    file_name->setEditText(chosen.mid(separator + 1));
}

SScriptVariables CGenerateScriptOptionsDlg::VariablesFor(const SDbObject* object) const {
    // The clock is read at every call, so in a run with a file per object $(DATE) is the day on
    // which that object's file is written.
    SYSTEMTIME today{};
    GetLocalTime(&today);
    CString server;
    m_connection->GetConnectServerName(server);
    return ScriptVariablesFor(server, object, today);
}

SScriptVariables CGenerateScriptOptionsDlg::DatabaseVariables() const {
    CString database = m_database.IsEmpty() ? m_connection->GetCurrentDatabase() : m_database;
    // A session that never switched knows its database only from what it
    // listed (as the worker published it).
    const std::shared_ptr<const KObjectSnapshot> objects = m_connection->GetPublishedObjects();
    if (database.IsEmpty() && objects != nullptr) {
        for (const SDbObject& listed : *objects) {
            if (!listed.IsSystem() && m_connection->GetDialect()->IsCurrentDatabase(listed)) {
                database = listed.schema;
                break;
            }
        }
    }
    SDbObject object;
    // The database name is set as schema, owner and name alike, so each of these variables expands
    // to it in a single output: for database shop, "$(SCHEMA)_$(NAME).sql" becomes
    // "shop_shop.sql".
    object.Set(database.GetString(), database.GetString(), database.GetString(), nullptr, OBJ_SCHEMA, 0);
    return VariablesFor(&object);
}

// ---- A run -----------------------------------------------------------------------------------
//
// Idle -> Start -> (the drop pass, synchronous, in single-output modes with
// IncDrop) -> one asynchronous request per object, each completion writing
// the object's script and asking for the next -> idle when the last one is
// done, Stop was pressed, or the user answered No after a failure.

void CGenerateScriptOptionsDlg::OnStart() {
    // The values the run needs are copied into members here, because the rest of it happens in
    // later messages. Apply comes ahead of the reads of m_scripting_options and m_script_include,
    // which DoDataExchange fills when it saves.
    if (m_working || !m_connection) {
        return;
    }
    Apply();
    m_directory = FromQString(Combo(*this, kGenScriptDirectoryId)->currentText());
    m_file_name = FromQString(Combo(*this, kGenScriptFileNameId)->currentText());
    m_since_day = SinceDay(FromQString(ControlAs<QLineEdit>(kGenScriptSinceId)->text()));
    m_to_file = ControlAs<QAbstractButton>(kGenScriptToFileId)->isChecked();
    m_encoding = static_cast<ETextEncoding>(Combo(*this, kGenScriptEncodingId)->currentData().toInt());
    // Output to the editor ignores the three file options without unticking them, so later code
    // can test m_run_options without asking where the output goes.
    m_run_options = m_to_file
                        ? m_scripting_options
                        : m_scripting_options & ~(kGenScriptOpenAfter | kGenScriptFilePerObject | kGenScriptDirPerType);
    const bool per_object = (m_run_options & (kGenScriptFilePerObject | kGenScriptDirPerType)) != 0;
    m_output.Close();
    m_output_path.Empty();
    m_handled = 0;
    if (m_to_file) {
        // One output holds the whole database: its variables name that.
        const SScriptVariables database = DatabaseVariables();
        // Only a single output uses this expanded folder for its file. With a file per object,
        // WriteObjectFile starts again from m_directory and expands it with that object's values.
        m_expanded_directory = m_directory;
        ExpandScriptVariables(m_expanded_directory, database);
        // No folder is no folder: the files would land in the root.
        if (m_expanded_directory.IsEmpty()) {
            TwMessageBox(this, CString(kUnableDirectory), CString(), MB_ICONERROR);
            return;
        }
        if (!per_object) {
            if (!CreateFolderPath(m_expanded_directory.GetString())) {
                TwMessageBox(this, CString(kUnableDirectory) + m_expanded_directory, CString(), MB_ICONERROR);
                return;
            }
            CString path = m_expanded_directory;
            AppendSeparator(path);
            path += m_file_name;
            ExpandScriptVariables(path, database);
            // The tests run in this order so that nothing is opened for an empty name or for one
            // that leads outside the folder, such as "../x.sql". A name with a variable is judged
            // after expansion.
            if (m_file_name.IsEmpty() || !IsPathInside(path, m_expanded_directory) ||
                !m_output.OpenForReplace(path.GetString(), /*log_errors=*/true)) {
                Combo(*this, kGenScriptDirectoryId)->setEditText(QString());
                Combo(*this, kGenScriptFileNameId)->setEditText(QString());
                TwMessageBox(this, CString(kUnableCreateFile) + path, CString(), MB_ICONERROR);
                return;
            }
            // The encoding is set before the signature, which is the first thing written and
            // depends on it.
            m_output.SetEncoding(m_encoding);
            m_output.WriteSignature();
            m_output_path = path;
        }
    }

    m_objects.clear();
    CSQLScriptor* dialect = m_connection->GetDialect();
    // m_objects and later m_items hold plain pointers into this snapshot. Keeping the shared
    // pointer in a member keeps them valid for the whole run, whatever the worker publishes in the
    // meantime.
    m_published_objects = m_connection->GetPublishedObjects();
    for (int row = 0; row < m_types->count() && m_published_objects != nullptr; ++row) {
        const QListWidgetItem* item = m_types->item(row);
        if (item->checkState() != Qt::Checked) {
            continue;
        }
        const OBJECT_TYPE type = item->data(Qt::UserRole).toUInt();
        if (type == 0) {
            const QString kind = item->data(kExtraKindRole).toString();
            // Parts that go ahead of their object are taken along here, although the list does not
            // count them; the object's own script relies on them.
            for (const SExtraObject& extra : m_extras) {
                if (ToQString(CString(extra.object.parent)) == kind && PassesSince(extra.object)) {
                    m_objects.push_back(&extra.object);
                }
            }
            continue;
        }
        for (const SDbObject& object : *m_published_objects) {
            if (object.GetObjectType() == type && !object.IsSystem() && dialect->IsCurrentDatabase(object) &&
                PassesSince(object)) {
                m_objects.push_back(&object);
            }
        }
    }
    if (m_objects.empty()) {
        // The old file stays as it was.
        m_output.Close();
        m_output_path.Empty();
        TwMessageBox(this, CString(kNothingToScript), CString(), MB_ICONINFORMATION);
        return;
    }

    // The files are run by a client that splits them at ";", the server's
    // own or ours.
    m_flags = m_script_include | SCRIPT_CREATE | SCRIPT_SESSION_SETUP | SCRIPT_CLIENT_DELIMITER;
    m_written_paths.clear();
    m_run_order_path.Empty();
    m_setup_written = false;
    // PlanRun fills m_items, which the drop pass walks backwards, and the setup mark must be reset
    // before that pass may set it.
    PlanRun();
    const bool inc_drop = (m_script_include & kIncDropBits) != 0;
    if (!per_object && inc_drop) {
        RunDropPass();
        // The DROP statements already stand at the head of the output. Left in the flags, these
        // bits would put another DROP in front of each CREATE.
        m_flags &= ~kIncDropBits;
    }
    if (per_object && inc_drop) {
        m_flags |= kPerObjectDropFlags;
    }
    // The owner window receives the completion messages, so it is set before the first
    // asynchronous request.
    m_connection->SetOwnerWindow(GetHwnd());
    SetWorking(true);
    m_stop = false;
    m_failure_text.Empty();
    // Stop mark, failure text and index are all reset before the request, because RequestCurrent
    // calls Finish directly when it cannot send, and Finish reads all three.
    m_index = 0;
    RequestCurrent();
}

// The run's items in an order that runs back. The server says which object
// needs which (a dialect without that question leaves the kind order), which
// tables have foreign keys (they go in items of their own after every
// table), which sequences a table's column makes (those the table's script
// makes again) and the argument lists of routines (overloads get them in
// their file names).
void CGenerateScriptOptionsDlg::PlanRun() {
    // Works with positions in m_objects until the last step. The value count, one past the last
    // position, stands throughout for "not in this run".
    m_items.clear();
    const std::size_t count = m_objects.size();
    std::map<std::pair<char16_t, std::u16string>, std::size_t> by_name;
    std::map<std::uint32_t, std::size_t> by_id;
    // Walking backwards lets a lower position overwrite a higher one, so of several objects with
    // the same kind and name, or the same id, the first in m_objects is the one found.
    for (std::size_t index = count; index-- > 0;) {
        const SDbObject& object = *m_objects[index];
        by_name[{OrderKind(object.type), std::u16string(object.name)}] = index;
        // A part that goes ahead of its object is needed by nothing: the
        // object is.
        if (object.id != 0 && !IsExtraPart(object)) {
            by_id[static_cast<std::uint32_t>(object.id)] = index;
        }
    }
    // An id, when the row has one, decides alone: if it is unknown the object is not part of the
    // run, and the name is not tried, since it could belong to an overload. Only rows without an
    // id are matched by kind and name.
    auto find = [&](const CString& kind, const CString& name, std::int64_t id) -> std::size_t {
        if (id != 0) {
            const auto found = by_id.find(static_cast<std::uint32_t>(id));
            return found != by_id.end() ? found->second : count;
        }
        const auto found = by_name.find({kind.IsEmpty() ? u'\0' : kind[0], std::u16string(name.View())});
        return found != by_name.end() ? found->second : count;
    };

    std::vector<std::set<std::size_t>> needs(count);
    std::vector<bool> made_by_column(count, false);
    std::vector<bool> has_foreign_keys(count, false);
    std::vector<CString> arguments(count);
    CSQLScriptor* dialect = m_connection->GetDialect();
    const bool split_keys = dialect->IsOperationSupported(OP_SCRIPT_ORDER);
    if (split_keys) {
        SDbObject pattern;
        pattern.Set(m_objects.front()->schema, m_objects.front()->owner, u"", nullptr, OBJ_SCHEMA, 0);
        bool read = false;
        try {
            m_connection->SetSynchronous();
            read = m_connection->RunCatalogOperation(pattern, OP_SCRIPT_ORDER);
        } catch (const CAsyncDBException&) {
            read = false;
        }
        SDBDataSet& rows = m_connection->GetResultSet();
        auto cell = [&rows](int row, int column) {
            return rows.IsNull(row, column - 1) ? CString() : CString(rows.GetValueText(row, column - 1));
        };
        auto id = [&cell](int row, int column) {
            return static_cast<std::int64_t>(ParseNumber(cell(row, column).GetString()));
        };
        using namespace script_order_rows;
        // A failed query skips the loop, and so does a result with too few columns. The run then
        // keeps the order by rank, without dependencies, argument lists or separate key items.
        for (int row = 0; read && row < rows.GetRowCount() && rows.GetColumnCount() >= kMark; ++row) {
            const CString mark = cell(row, kMark);
            const std::size_t object = find(cell(row, kKind), cell(row, kName), id(row, kId));
            if (object >= count || mark.IsEmpty()) {
                continue;
            }
            if (mark[0] == kMarkArguments) {
                arguments[object] = cell(row, kReferencedName);
                continue;
            }
            const std::size_t referenced =
                find(cell(row, kReferencedKind), cell(row, kReferencedName), id(row, kReferencedId));
            // Noted before the test on the referenced object, so a table whose keys point to
            // itself or to a table outside the run still gets its item for foreign keys.
            if (mark[0] == kMarkForeignKey) {
                has_foreign_keys[object] = true;
            }
            if (referenced >= count || referenced == object) {
                continue;
            }
            if (mark[0] == kMarkMadeByColumn) {
                made_by_column[object] = true;
            } else {
                // A foreign key between two tables of the run arrives here too and counts as a
                // need. The set swallows repeated rows, such as two keys to the same table.
                needs[object].insert(referenced);
            }
        }
    }

    // Routines that share their name are told apart by their arguments.
    std::map<std::u16string, int> routine_names;
    for (const SDbObject* object : m_objects) {
        if (OrderKind(object->type) == u'F') {
            ++routine_names[std::u16string(object->name)];
        }
    }
    // items and order_items run in parallel: the same position in both means the same item, so
    // each push into one needs its push into the other. item_of leads from a position in m_objects
    // to that shared position, or to count for an object left out.
    std::vector<SRunItem> items;
    std::vector<SScriptOrderItem> order_items;
    std::vector<std::size_t> item_of(count, count);
    for (std::size_t index = 0; index < count; ++index) {
        if (made_by_column[index]) {
            continue;
        }
        const SDbObject& object = *m_objects[index];
        SRunItem& item = items.emplace_back();
        item.object = &object;
        item.name = object.name;
        // Only routines whose name occurs more than once get their arguments: two functions f
        // become, say, "f(integer)" and "f(text)", while a single one stays "f". The name ends up
        // in the file name.
        if (OrderKind(object.type) == u'F' && routine_names[std::u16string(item.name.View())] > 1) {
            item.name += u'(';
            item.name += arguments[index];
            item.name += u')';
        }
        item_of[index] = order_items.size();
        order_items.push_back({RankOf(object), {}});
    }
    // A second pass, because an object may need one that stands later in m_objects and has no item
    // position until the first pass is through.
    for (std::size_t index = 0; index < count; ++index) {
        if (item_of[index] == count) {
            continue;
        }
        for (std::size_t need : needs[index]) {
            if (item_of[need] != count) {
                order_items[item_of[index]].needs.push_back(item_of[need]);
            }
        }
        if (has_foreign_keys[index]) {
            // The keys become a further item for the same table that needs the table's own item.
            // With A referring to B, the items are 0: A, 1: B and 2: "A (foreign keys)"; item 0
            // needs 1 and item 2 needs 0.
            SRunItem& keys = items.emplace_back();
            keys.object = m_objects[index];
            keys.foreign_keys = true;
            keys.name = m_objects[index]->name;
            keys.name += u" (foreign keys)";
            order_items.push_back({ScriptRank(OBJ_TABLE, /*foreign_keys=*/true), {item_of[index]}});
        }
    }
    for (std::size_t index : ScriptRunOrder(order_items)) {
        m_items.push_back(items[index]);
    }
}

// The flags of item `index`'s request: a table whose keys come later is
// made without them; what a script begins with goes only into the first
// script of a single output.
DWORD CGenerateScriptOptionsDlg::ItemFlags(std::size_t index) const {
    const SRunItem& item = m_items[index];
    DWORD flags = m_flags;
    if (item.foreign_keys) {
        // Built from a short list of kept flags rather than from the full set, so grants, DROP and
        // physical properties are not repeated for a table that already has its own script.
        flags = (m_flags & kForeignKeysKeep) | SCRIPT_CREATE | SCRIPT_FOREIGN_KEYS;
    } else if (item.object->GetObjectType() == OBJ_TABLE &&
               m_connection->GetDialect()->IsOperationSupported(OP_SCRIPT_ORDER)) {
        flags |= SCRIPT_NO_FOREIGN_KEYS;
    }
    if (IsExtraObject(*item.object)) {
        flags &= kExtraObjectKeep;
    }
    const bool file_per_object = (m_run_options & (kGenScriptFilePerObject | kGenScriptDirPerType)) != 0;
    // m_setup_written covers the case in which the drop pass has already opened the output with
    // these parts; then even item 0 goes without them. Separate files each keep them, since each
    // is run by itself.
    if (!file_per_object && (index > 0 || m_setup_written)) {
        flags &= ~kOnceParts;
    }
    return flags;
}

// Every DROP before any CREATE, in the opposite of the run's order: an
// object goes before those it needs.
void CGenerateScriptOptionsDlg::RunDropPass() {
    DWORD flags = (m_flags & kDropPassKeep) | kDropPassFlags;
    for (auto item = m_items.rbegin(); item != m_items.rend(); ++item) {
        // This item has no object of its own to drop; its table comes up separately in the same
        // pass.
        if (item->foreign_keys) {
            continue;
        }
        bool done = false;
        try {
            // Each script is awaited before the next, so the pass is finished when OnStart goes on
            // to the first asynchronous request. An object whose DROP cannot be built is left out
            // without a message.
            m_connection->SetSynchronous();
            done = m_connection->BuildScript(*item->object, flags, /*layout_flags=*/0);
        } catch (const CAsyncDBException&) {
            done = false;
        }
        if (done) {
            WriteScript(*item, m_connection->GetDialect()->ScriptText);
            m_setup_written = m_setup_written || (flags & SCRIPT_SESSION_SETUP) != 0;
            // Cleared only after a script was really written: if the first object fails, the next
            // one still opens the output with the session setup.
            flags &= ~kOnceParts;
        }
    }
}

// Sends the request for m_items[m_index] and returns at once; the answer arrives through
// OnMessage. The index must lie within the items, which OnRequestDone checks before it calls here
// again.
void CGenerateScriptOptionsDlg::RequestCurrent() {
    const DWORD flags = ItemFlags(m_index) | kAsyncRequestBit;
    const SDbObject& object = *m_items[m_index].object;
    bool posted = false;
    try {
        posted = m_connection->BuildScript(object, flags, /*layout_flags=*/0);
    } catch (const CAsyncDBException&) {
        posted = false;
    }
    if (!posted) {
        // Refused while a request the user stopped still runs: the server
        // has not answered it, which is what the user needs to hear (not
        // that a query is running).
        m_failure_text = m_connection->IsBusy() ? CString(kServerSilent) : m_connection->GetResultText();
        Finish();
    }
}

LRESULT CGenerateScriptOptionsDlg::OnMessage(UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    // Accepts a completion only during a run and only from this dialog's own connection. The test
    // of m_working makes a message that comes in after Finish harmless to the indexes.
    if (message == WM_DB_REQUEST_DONE && m_working && m_connection &&
        reinterpret_cast<KConnectionHandler*>(lParam) == m_connection.get()) {
        OnRequestDone();
    }
    return 0;
}

void CGenerateScriptOptionsDlg::OnRequestDone() {
    const SRunItem& item = m_items[m_index];
    if (m_connection->GetResult()) {
        WriteScript(item, m_connection->GetDialect()->ScriptText);
    } else {
        CString text = m_connection->GetResultText();
        text += u"\r\n Do you want to continue?";
        // After Yes the run goes on with the next item and the failed one has no script; after No
        // the index still advances below, but m_stop marks the run as incomplete.
        if (TwMessageBox(this, text, CString(), MB_YESNO | MB_ICONERROR) == IDNO) {
            m_stop = true;
        }
    }
    // A table and its later foreign keys count as one object, and a part counts together with the
    // object it precedes, so the total matches what the list shows.
    if (!item.foreign_keys && !IsExtraPart(*item.object)) {
        ++m_handled;
    }
    ++m_index;
    if (m_stop || m_index >= m_items.size()) {
        Finish();
        return;
    }
    const SDbObject& next = *m_items[m_index].object;
    const int count = static_cast<int>(m_items.size());
    CString progress;
    // The percentage is that of finished items, rounded: with 1 of 8 done it is 12.5, shown as
    // "(13%) 1/8", next to the name of the item about to be requested.
    progress.Format(u"(%d%%) %d/%d   Scripting %s %s",
                    static_cast<int>(std::lround(100.0 * static_cast<double>(m_index) / count)),
                    static_cast<int>(m_index), count, ItemTypeName(next).GetString(), next.name);
    m_progress->setText(ToQString(progress));
    RequestCurrent();
}

void CGenerateScriptOptionsDlg::WriteScript(const SRunItem& item, const CString& text) {
    if (!m_to_file) {
        if (m_view != nullptr) {
            // The caret is left behind the inserted text, so the scripts of successive objects
            // follow one another in the view.
            m_view->InsertText(text, INS_CARET_AFTER | INS_EXPAND_TABS);
        }
        return;
    }
    // The dialect joins its parts with CR LF, and a server that keeps an
    // object's text as it was written (SQLite) gives that text's own line
    // ends: the file takes the program's line end throughout, as a new
    // script saved from the editor does.
    const CString lines = WithLineEnds(text.View(), kLineEndingDefault);
    if ((m_run_options & (kGenScriptFilePerObject | kGenScriptDirPerType)) == 0) {
        m_output.WriteText(lines);
        return;
    }
    WriteObjectFile(item, lines);
}

void CGenerateScriptOptionsDlg::WriteObjectFile(const SRunItem& item, const CString& text) {
    // A table's keys may yield no statement at all; an empty file would only add a useless line to
    // the run order.
    if (item.foreign_keys && CString(text).Trim().IsEmpty()) {
        return;
    }
    const SDbObject& object = *item.object;
    SScriptVariables values = VariablesFor(&object);
    // The item's name replaces the object's, because it may carry the arguments of an overload or
    // the foreign keys suffix that keep its file apart from the others.
    values.name = SafePathName(item.name);
    CString path = m_directory;
    AppendSeparator(path);
    if ((m_run_options & kGenScriptDirPerType) != 0) {
        path += item.foreign_keys ? TypeName(OBJ_FOREIGN_KEY) : ItemTypeName(object);
        path += u'/';
    }
    // The folder part is expanded and created before the file name is added, so separators in the
    // file-name text do not create folders here. The bits found are kept, since the name may
    // already appear in the folder.
    int found = ExpandScriptVariables(path, values);
    if (!CreateFolderPath(path.GetString())) {
        TwMessageBox(this, CString(kUnableDirectory) + path, CString(), MB_ICONERROR);
        return;
    }
    path += m_file_name;
    found |= ExpandScriptVariables(path, values);
    // Without $(NAME) anywhere, every object would get the same path, so the name is appended:
    // folder "/out" and file name "dump_" give "/out/dump_orders". An empty file name works too
    // and gives "/out/orders".
    if ((found & kScriptVarName) == 0) {
        path += values.name;
    }
    // A dot counts as an extension only behind the last separator, so "/out.d/orders" still gets
    // ".sql" while "/out/orders.txt" stays as it is.
    if (path.ReverseFind(u'.') < FindLastPathSeparator(path.View())) {
        path += u".sql";
    }
    // The folder chosen for this object: its variables hold safe names, so
    // only the file-name text could lead outside it.
    CString folder = m_directory;
    ExpandScriptVariables(folder, values);
    CString error;
    if (!IsPathInside(path, folder)) {
        TwMessageBox(this, CString(kUnableOpenFile) + path, CString(), MB_ICONERROR);
        return;
    }
    // Made unique only after the containment test; the number changes just the file name, so the
    // result stays in the tested folder.
    path = UniquePath(path);
    if (!WriteTextFile(path.GetString(), text.View(), m_encoding, &error)) {
        TwMessageBox(this, CString(kUnableOpenFile) + path, CString(), MB_ICONERROR);
        return;
    }
    // Recorded only after a successful write, in the order of the run, because WriteRunOrder lists
    // exactly these files.
    m_written_paths.push_back(path);
}

// `path`, or when the run has written that path already, the first of
// "name (2).ext", "name (3).ext" ... it has not.
CString CGenerateScriptOptionsDlg::UniquePath(const CString& path) {
    // Only paths written in this run count, since the list is cleared at each start. A file left
    // over from an earlier run does not lead to a numbered name.
    auto taken = [this](const CString& candidate) {
        return std::find(m_written_paths.begin(), m_written_paths.end(), candidate) != m_written_paths.end();
    };
    if (!taken(path)) {
        return path;
    }
    const int dot = path.ReverseFind(u'.');
    // Without this comparison a dot in a folder name would be taken for the extension, and the
    // number would land in the middle of the folder's name.
    const bool has_extension = dot > FindLastPathSeparator(path.View());
    const CString stem = has_extension ? path.Left(dot) : path;
    const CString extension = has_extension ? path.Mid(dot) : CString();
    for (int number = 2;; ++number) {
        CString candidate = stem;
        candidate.AppendFormat(u" (%d)", number);
        candidate += extension;
        if (!taken(candidate)) {
            return candidate;
        }
    }
}

// The run's files, one a line in the order they run back, relative to the
// deepest folder they all lie in, where the list goes.
void CGenerateScriptOptionsDlg::WriteRunOrder() {
    namespace fs = std::filesystem;
    if (m_written_paths.empty()) {
        return;
    }
    std::vector<fs::path> files;
    for (const CString& path : m_written_paths) {
        files.push_back(fs::path(Utf16ToUtf8(path.GetString())).lexically_normal());
    }
    // Starts from the first file's folder and climbs while a file lies outside. For
    // "/out/TABLE/a.sql" and "/out/VIEW/b.sql" it starts at "/out/TABLE", sees "../VIEW" for the
    // second and moves up to "/out"; the lines are then "TABLE/a.sql" and "VIEW/b.sql".
    fs::path common = files.front().parent_path();
    for (const fs::path& file : files) {
        while (!common.empty() && file.parent_path().lexically_relative(common).string().starts_with("..")) {
            common = common.parent_path();
        }
    }
    std::u16string list;
    for (const fs::path& file : files) {
        list += Utf8ToUtf16(file.lexically_relative(common).generic_string());
        list += u'\n';
    }
    const CString path(Utf8ToUtf16((common / Utf16ToUtf8(kRunOrderFileName)).string()).c_str());
    CString error;
    if (!WriteTextFile(path.GetString(), list, ETextEncoding::Utf8, &error)) {
        TwMessageBox(this, CString(kUnableCreateFile) + path + u"\r\n" + error, CString(), MB_ICONERROR);
        return;
    }
    m_run_order_path = path;
}

// A run that got through every object replaces the single output file; a
// stopped one (Stop, No after a failure, a request that could not be sent)
// throws its partial file away and leaves the earlier file whole.
void CGenerateScriptOptionsDlg::Finish() {
    // The working mark goes first: the message boxes below may let further messages through, and
    // OnMessage then ignores a completion that arrives late.
    SetWorking(false);
    m_progress->clear();
    // Also done for a stopped run, whose separate files remain on disk; the list then names those
    // that were written. With a single output there are no such paths and nothing happens.
    WriteRunOrder();
    // All three tests are needed: a No after the last object's failure leaves the index at the
    // end, and only m_stop tells that run from a finished one.
    const bool complete = !m_stop && m_failure_text.IsEmpty() && m_index >= m_items.size();
    // Taken before the output is closed and its path emptied, as the closing message names the
    // file that was kept. For separate files or the editor it is empty and that sentence is left
    // out.
    const CString kept_path = m_output.IsOpen() ? m_output_path : CString();
    if (m_output.IsOpen() && !complete) {
        m_output.Close();
        m_output_path.Empty();
    }
    if (m_output.IsOpen()) {
        CString error;
        if (!m_output.Commit(&error)) {
            TwMessageBox(this, CString(kUnableCreateFile) + m_output_path + u"\r\n" + error, CString(), MB_ICONERROR);
            m_output_path.Empty();
        }
    }
    CString done;
    done.Format(u"%d Objects scripted.", m_handled);
    if (complete) {
        TwMessageBox(this, done, CString(), MB_ICONINFORMATION);
        return;
    }
    CString text = m_failure_text.IsEmpty() ? CString(kRunStopped) : m_failure_text;
    text += u"\r\n";
    text += done;
    if (!kept_path.IsEmpty()) {
        text += u"\r\n";
        text += kept_path;
        text += kFileKept;
    }
    m_failure_text.Empty();
    TwMessageBox(this, text, CString(), m_stop ? MB_ICONINFORMATION : MB_ICONERROR);
}

// Start and Close are available exactly when Stop is not, so the dialog cannot be closed or a
// second run begun by button while one goes on.
void CGenerateScriptOptionsDlg::SetWorking(bool working) {
    m_working = working;
    Control(kGenScriptStartId)->setEnabled(!working);
    Control(kGenScriptCloseId)->setEnabled(!working);
    Control(kGenScriptStopId)->setEnabled(working);
}

// The running request is cancelled and the run ends at once: a server that
// does not answer the cancel either would hold the dialog for good. Its late
// completion finds the dialog idle and is passed over.
void CGenerateScriptOptionsDlg::OnStop() {
    if (!m_working) {
        return;
    }
    // Set before Finish, which takes it as the sign to discard the partial file and to report a
    // stop rather than an error.
    m_stop = true;
    if (m_connection) {
        m_connection->Cancel();
    }
    Finish();
}

// Does nothing during a run, so a caller that must close at any time calls OnStop first. The
// connection is stopped before the loop is left, and without a loop, when only Prepare was used,
// hiding the window is all that remains.
void CGenerateScriptOptionsDlg::OnClose() {
    if (m_working) {
        return;
    }
    if (m_connection) {
        m_connection->Stop(/*keep_command=*/false);
    }
    hide();
    if (m_loop != nullptr) {
        m_loop->quit();
    }
}

// Esc stops a run that goes on, else closes the dialog, as its Stop and
// Close buttons do.
void CGenerateScriptOptionsDlg::keyPressEvent(QKeyEvent* event) {
    // Only Esc without modifiers is handled here; other keys go to the base class.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        TMessageReceiver<COptionPageBaseDlg>::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_working) {
        OnStop();
        return;
    }
    OnClose();
}

void CGenerateScriptOptionsDlg::closeEvent(QCloseEvent* event) {
    // The window's own close button while a run goes on stops it first.
    OnStop();
    OnClose();
    event->accept();
}
