/*
 * Asks the user for a server and its login data, connects a KConnectionHandler with them and
 * stores them as a registration. Prepare loads a stored registration into the members, PutTexts
 * shows them, and TakeTexts reads the edited controls back before accept checks, connects and
 * saves. A silent Run leaves the controls alone and connects straight from the members. Two slow
 * jobs keep the window answering: the connect, waited for through KLoginConnectWait, and the
 * reading of server lists, done on a detached thread that reports through KDiscoverReceiver. The
 * members m_connecting and discover_job mark them as running and hold back a second start.
 */
#include "shell/login_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "dbaccess/db_command.h"
#include "dbaccess/dbms_info.h"
#include "dbaccess/gui/password_dialogs.h"
#include "dbaccess/gui/qt_sync_request_wait.h"
#include "dbaccess/handler/connection_handler.h"
#include "dbaccess/handler/request_wait.h"
#include "dbaccess/odbc/odbc_discovery.h"
#include "foundation/file.h"
#include "foundation/lang_text.h"
#include "foundation/scramble.h"
#include "foundation/settings.h"
#include "framework/combo_column_box.h"
#include "framework/flat_controls.h"
#include "platform/core/text_convert.h"
#include "platform/gui/local_event_wait.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_message_target.h"
#include "platform/gui/qt_text.h"
#include "shell/server_enum.h"

namespace {

constexpr COLORREF kLoginFrameColor = 0xFF0000;
constexpr COLORREF kLoginFocusBackColor = 0x99FFFF;
constexpr int kTypeNameWidth = 190;
constexpr int kTypeClientWidth = 70;
constexpr int kFieldWidth = 260;
const char16_t* const kConnectModes[] = {u"Normal", u"SYSDBA", u"SYSOPER"};

QString Caption(const char16_t* key) {
    return ToQString(TranslateCaption(key));
}

// Used for the server, database, user and options texts. The password is read without it, since
// blanks at its ends may belong to it.
CString Trimmed(const QString& text) {
    CString result = FromQString(text);
    result.Trim();
    return result;
}

// The dialog's wait for its connect: the dialog keeps taking input, so that
// its Cancel ends the wait at once, and a client that outlasts the login
// timeout is given up. Other requests wait as everywhere else.
class KLoginConnectWait : public ISyncRequestWait {
public:
    // Keeps a reference to the flag, not a copy: reject sets it during the wait and the wait must
    // see the change. The flag therefore has to outlive this object; CLogin passes its own member.
    KLoginConnectWait(const bool& cancelled, int timeout_seconds)
        : m_cancelled(cancelled), m_bound(std::chrono::seconds(timeout_seconds) + kLoginTimeoutGrace) {
    }
    void WaitForRequest(const KRequestCompletion& completion, int request_code) override {
        if (request_code != DBREQ_CONNECT) {
            KQtSyncRequestWait().WaitForRequest(completion, request_code);
            return;
        }
        // The steady clock keeps a change of the system time from shortening or stretching the
        // wait. With a timeout setting of 15 the deadline lies 15 seconds plus kLoginTimeoutGrace
        // ahead.
        const auto deadline = std::chrono::steady_clock::now() + m_bound;
        // The wait ends in one of three ways (done, cancelled, out of time) and does not tell
        // which. ConnectTakingCancel learns it from the result of Connect and from
        // m_connect_cancelled.
        WaitTakingUserInput([&] {
            if (completion.IsDone() || m_cancelled) {
                return true;
            }
            return std::chrono::steady_clock::now() >= deadline;
        });
    }

private:
    const bool& m_cancelled;
    std::chrono::steady_clock::duration m_bound;
};

// The discover button's read of the server lists, on a thread of its own:
// a client's lister, a configuration file on a hung network share or a pipe
// in place of one may take as long as it likes, and the dialog answers
// meanwhile. The thread owns the job with the dialog and posts its end to
// the dialog's receiver; a dialog that goes meanwhile sets `stop`, which ends
// a wait on a pipe within a moment, and drops both, so the thread's post is
// refused.
struct SDiscoverJob {
    // The window thread fills type, settings and use_odbc before the thread starts and leaves them
    // unchanged afterwards, so they need no lock.
    DBMS_TYPE type = DBMS_NONE;
    SDataSourceSettings settings;
    bool use_odbc = false;
    // Atomic because it is the one field the window thread may write while the read is still
    // running.
    std::atomic<bool> stop{false};
    // Written by the thread, as is the error. The window thread looks at both only after the done
    // message, which is posted once they are complete.
    std::vector<SDiscoveredServer> servers;
    CString error;
};

constexpr UINT kDiscoverDoneMessage = 1;

class KDiscoverReceiver final : public TMessageReceiver<QObject> {
public:
    KDiscoverReceiver(QObject* parent, std::function<void()> on_done)
        : TMessageReceiver<QObject>(parent), m_on_done(std::move(on_done)) {
    }
    // Runs the callback on the receiver's side of the post, so the dialog's controls are not
    // touched by the reading thread.
    LRESULT OnMessage(UINT message, WPARAM /*wParam*/, LPARAM /*lParam*/) override {
        if (message == kDiscoverDoneMessage) {
            m_on_done();
        }
        return 0;
    }

private:
    std::function<void()> m_on_done;
};

} // namespace

// The widgets are created with the dialog as parent, so Qt deletes them; this struct merely points
// at them and frees none.
struct CLogin::SControls {
    CComboColumnBox* type = nullptr;
    CComboColumnBox* server = nullptr;
    QPushButton* discover = nullptr;
    CEditFlat* database = nullptr;
    CEditFlat* user = nullptr;
    CEditFlat* password = nullptr;
    CEditFlat* options = nullptr;
    QComboBox* connect_mode = nullptr;
    QCheckBox* use_odbc = nullptr;
    QCheckBox* production = nullptr;
    QCheckBox* remember = nullptr;
    QPushButton* set_alias = nullptr;
    QLabel* server_label = nullptr;
    QLabel* database_label = nullptr;
    QLabel* options_label = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QLabel* discover_state = nullptr; // "reading" while the discover button's lists are read
    KDiscoverReceiver* discover_receiver = nullptr;
    std::shared_ptr<SDiscoverJob> discover_job; // the read under way; null when none is
    // Besides serving Control, this is the set ConnectTakingCancel disables during a connect. An
    // input left out of it would stay usable while the connect runs.
    std::map<int, QWidget*> by_id;
};

bool ConnectWithLoginDialog(KConnectionHandler* handler, DBMS_TYPE dbms_type, const char16_t* server, UINT flags,
                            QWidget* parent) {
    CLogin login(handler, parent);
    return login.Run(dbms_type, server, flags);
}

// Call it once the handler carries the new password: the new text is read from the handler, and
// only the old one is passed in.
void UpdateRegisteredPassword(KConnectionHandler& handler, const char16_t* old_password) {
    const DBMS_TYPE dbms_type = handler.GetDbmsType();
    const CString server = handler.GetServer();
    CString value = ReadRegistration(dbms_type, server);
    if (value.IsEmpty()) {
        return;
    }
    // An empty password is stored as the marker; a field left empty means
    // "not stored" and stays so.
    CString old_text = old_password;
    CString new_text = handler.GetPassword();
    CString old_scrambled;
    CString new_scrambled;
    // The registration holds scrambled text, so both passwords are scrambled the same way before
    // the comparison. An empty old password is looked up as the scrambled kEmptyPasswordMarker,
    // not as an empty field.
    ScrambleToHex(old_scrambled, old_text.IsEmpty() ? kEmptyPasswordMarker : old_text.GetString());
    ScrambleToHex(new_scrambled, new_text.IsEmpty() ? kEmptyPasswordMarker : new_text.GetString());
    // The registration is written back only if the old password was found and replaced; otherwise
    // the stored value stays untouched.
    if (ReplaceRegisteredPassword(value, old_scrambled, new_scrambled)) {
        WriteRegistration(dbms_type, server, value);
    }
}

CLogin::CLogin(KConnectionHandler* handler, QWidget* parent)
    : QDialog(parent), m_handler(handler), m_controls(new SControls) {
    BuildLayout();
}

// A read under way is told to stop but is not joined, so closing the dialog does not wait for it.
// Deleting the controls struct drops the dialog's share of the job; the thread's own share keeps
// the job alive until it ends.
CLogin::~CLogin() {
    if (m_controls->discover_job != nullptr) {
        m_controls->discover_job->stop.store(true, std::memory_order_release);
    }
    delete m_controls;
}

void CLogin::BuildLayout() {
    SControls& c = *m_controls;
    setWindowTitle(Caption(u"LoginTitle"));
    // Registers each edit in by_id as it makes it, which is why the four edits are missing from
    // the list of assignments further down.
    auto make_edit = [this](int id, bool password) {
        auto* edit = new CEditFlat(this);
        edit->SetFrameColor(kLoginFrameColor);
        edit->SetFocusBackColor(kLoginFocusBackColor);
        edit->setMinimumWidth(kFieldWidth);
        if (password) {
            edit->setEchoMode(QLineEdit::Password);
        }
        m_controls->by_id[id] = edit;
        return edit;
    };
    c.type = new CComboColumnBox(this);
    c.type->SetFrameColor(kLoginFrameColor);
    c.type->SetColumnWidth(0, kTypeNameWidth);
    c.type->SetColumnWidth(1, kTypeClientWidth);
    c.server = new CComboColumnBox(this);
    c.server->SetFrameColor(kLoginFrameColor);
    c.server->setEditable(true);
    // Without this, Enter on a typed server name would add it to the list, which is meant to hold
    // registered servers.
    c.server->setInsertPolicy(QComboBox::NoInsert);
    c.discover = new QPushButton(u"..."_qs, this);
    c.discover->setFixedWidth(c.discover->fontMetrics().horizontalAdvance(u"...."_qs) + 16);
    c.discover_state = new QLabel(u"Reading the server lists..."_qs, this);
    c.discover_state->hide();
    c.discover_receiver = new KDiscoverReceiver(this, [this] { OnServersDiscovered(); });
    c.database = make_edit(IDC_LOGIN_DATABASE, /*password=*/false);
    c.user = make_edit(IDC_LOGIN_USER, /*password=*/false);
    c.password = make_edit(IDC_LOGIN_PASSWORD, /*password=*/true);
    c.options = make_edit(IDC_LOGIN_OPTIONS, /*password=*/false);
    c.connect_mode = new QComboBox(this);
    // The order matters: index 0, "Normal", is what ParseRegistration and ShowTypeControls select
    // when no mode is stored.
    for (const char16_t* mode : kConnectModes) {
        c.connect_mode->addItem(ToQString(CString(mode)));
    }
    c.use_odbc = new QCheckBox(Caption(u"UseODBC"), this);
    c.production = new QCheckBox(Caption(u"LoginAlt"), this);
    c.remember = new QCheckBox(Caption(u"RememberPassword"), this);
    c.set_alias = new QPushButton(Caption(u"SetAlias"), this);
    c.server_label = new QLabel(this);
    c.database_label = new QLabel(this);
    c.options_label = new QLabel(this);
    auto* trusted = new QLabel(Caption(u"Trusted"), this);
    trusted->setWordWrap(true);
    c.ok = new QPushButton(Caption(u"OK"), this);
    c.ok->setDefault(true);
    c.cancel = new QPushButton(Caption(u"Cancel"), this);

    c.by_id[IDC_LOGIN_DBMS_TYPE] = c.type;
    c.by_id[IDC_LOGIN_SERVER] = c.server;
    c.by_id[IDC_LOGIN_DISCOVER] = c.discover;
    c.by_id[IDC_LOGIN_CONNECT_MODE] = c.connect_mode;
    c.by_id[IDC_LOGIN_USE_ODBC] = c.use_odbc;
    c.by_id[IDC_LOGIN_PRODUCTION] = c.production;
    c.by_id[IDC_LOGIN_REMEMBER] = c.remember;
    c.by_id[IDC_LOGIN_SET_ALIAS] = c.set_alias;
    c.by_id[IDOK] = c.ok;
    c.by_id[IDCANCEL] = c.cancel;

    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel(Caption(u"DBMSType"), this), row, 0);
    // The row counter moves on with the last widget of a row only, so a label and its field share
    // one row number.
    grid->addWidget(c.type, row++, 1, 1, 2);
    grid->addWidget(c.server_label, row, 0);
    grid->addWidget(c.server, row, 1);
    grid->addWidget(c.discover, row++, 2);
    grid->addWidget(c.discover_state, row++, 1, 1, 2);
    grid->addWidget(c.database_label, row, 0);
    grid->addWidget(c.database, row++, 1, 1, 2);
    grid->addWidget(new QLabel(Caption(u"User"), this), row, 0);
    grid->addWidget(c.user, row++, 1, 1, 2);
    grid->addWidget(new QLabel(Caption(u"Password"), this), row, 0);
    grid->addWidget(c.password, row++, 1, 1, 2);
    grid->addWidget(c.options_label, row, 0);
    // The connect mode and the options share a row and one label; ShowTypeControls shows the ones
    // the chosen type uses.
    auto* option_row = new QHBoxLayout;
    option_row->addWidget(c.connect_mode);
    option_row->addWidget(c.options, 1);
    grid->addLayout(option_row, row++, 1, 1, 2);
    auto* checks = new QHBoxLayout;
    checks->addWidget(c.use_odbc);
    checks->addWidget(c.production);
    checks->addWidget(c.remember);
    checks->addStretch(1);
    grid->addLayout(checks, row++, 1, 1, 2);
    grid->addWidget(trusted, row++, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(c.set_alias);
    buttons->addStretch(1);
    buttons->addWidget(c.ok);
    buttons->addWidget(c.cancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    // The activated signal comes from the user's choice and not from setCurrentIndex.
    // FillServerList can thus select a type or fill the server list without setting off these
    // handlers again.
    connect(c.type, &QComboBox::activated, this, [this] { OnServerTypeChanged(); });
    connect(c.server, &QComboBox::activated, this, [this] { OnServerChanged(); });
    connect(c.discover, &QPushButton::clicked, this, [this] { OnDiscoverServers(); });
    connect(c.set_alias, &QPushButton::clicked, this, [this] { OnSetAlias(); });
    connect(c.ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(c.cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Returns null for an id that BuildLayout did not register.
QWidget* CLogin::Control(int id) const {
    const auto found = m_controls->by_id.find(id);
    return found != m_controls->by_id.end() ? found->second : nullptr;
}

// Reads the type from the row's data, not from its position. With no row selected (index -1) the
// result is DBMS_NONE, which accept turns down.
DBMS_TYPE CLogin::GetSelectedType() const {
    const int index = m_controls->type->currentIndex();
    return index < 0 ? DBMS_NONE : static_cast<DBMS_TYPE>(m_controls->type->GetItemData(index));
}

// With LOGIN_SILENT the answer is that of Connect itself, made from the members Prepare loaded.
// Only an exception leads to the message box and the Stop; a plain false from Connect is passed on
// as it is.
bool CLogin::Run(DBMS_TYPE dbms_type, const char16_t* server, UINT flags) {
    Prepare(dbms_type, server, flags);
    if (!m_dialog_mode) {
        if (m_handler == nullptr) {
            return false;
        }
        try {
            // LOGIN_NO_CONNECT still goes through Connect, but with start_thread false.
            return m_handler->Connect(m_type, m_server, m_database, m_user, m_password, m_options,
                                      /*start_thread=*/(m_flags & LOGIN_NO_CONNECT) == 0, m_production);
        } catch (const DBException&) {
        } catch (const CAsyncDBException&) {
        }
        if ((m_flags & LOGIN_QUIET) == 0) {
            TwMessageBox(this, m_handler->GetResultText(), CString(), MB_OK | MB_ICONSTOP);
        }
        m_handler->Stop(/*keep_command=*/false);
        return false;
    }
    return exec() == QDialog::Accepted;
}

// Must run before the dialog is shown or connected: it sets the flags, the mode and the start
// values the other methods rely on. In silent mode it fills the members and leaves the controls
// alone.
void CLogin::Prepare(DBMS_TYPE dbms_type, const char16_t* server, UINT flags) {
    m_flags = flags;
    m_dialog_mode = (flags & LOGIN_SILENT) == 0;
    const bool has_server = server != nullptr && server[0] != u'\0';
    // A type given without a server counts only with LOGIN_START_TYPE. Otherwise it becomes
    // DBMS_NONE, and FillServerList falls back to the type used last.
    m_type = has_server || (flags & LOGIN_START_TYPE) != 0 ? dbms_type : DBMS_NONE;
    // Kept unchanged while the user edits, so that SaveRegistration can tell a renamed server from
    // one saved under its old name.
    m_start_server = has_server ? CString(server) : CString();
    m_server = m_start_server;
    if (!m_dialog_mode) {
        FillServerList(m_type);
        return;
    }
    // The types go in first, because FillServerList looks for the row to select among them.
    FillTypeList();
    FillServerList(m_type);
    const bool fixed = (m_flags & LOGIN_FIXED) != 0;
    // Has to follow FillServerList, which has just disabled both fields for a fixed server; before
    // it, the setting would be undone.
    if (fixed && (m_flags & LOGIN_FIXED_EDITABLE) != 0) {
        m_controls->database->setEnabled(true);
        m_controls->server->setEnabled(true);
    }
    if (fixed) {
        m_controls->password->setFocus();
    }
    if (m_handler == nullptr) {
        setWindowTitle(Caption(u"EditConnectionTitle"));
    }
}

void CLogin::FillTypeList() {
    CComboColumnBox& list = *m_controls->type;
    list.clear();
    for (int row_idx = 0; row_idx < kDbmsInfoCount; ++row_idx) {
        const SDbmsInfo& info = DBMS_INFO_TABLE[row_idx];
        if (!info.HasFlag(DBMSF_LISTED)) {
            continue;
        }
        CString text = info.name;
        // The comma parts the name from the client caption, for the two columns whose widths
        // BuildLayout sets.
        text += u',';
        text += info.clientCaption;
        list.addItem(ToQString(text));
        // The type is stored with the row because unlisted entries are skipped: if the second
        // table entry is not listed, the third one lands on list index 1.
        list.SetItemData(list.count() - 1, info.type);
    }
}

// Starts from a clean slate: each login member is reset before anything is loaded, so nothing of
// the former type or server lingers. The server is then the preset one or, unless LOGIN_FIXED is
// set, the last one used with the type.
void CLogin::FillServerList(DBMS_TYPE dbms_type) {
    SControls& c = *m_controls;
    if (m_dialog_mode) {
        c.server->clear();
    }
    // Saved before the reset below. A non-empty m_server on entry is the caller's choice of
    // server, which is why OnServerTypeChanged empties it first.
    const CString preset_server = m_server;
    m_server.Empty();
    m_database.Empty();
    m_user.Empty();
    m_password.Empty();
    m_options.Empty();
    m_use_odbc = false;
    m_remember = false;
    m_production = false;
    m_connect_mode.Empty();
    CreateProfileSection(u"Main");
    // The last type is looked up only for DBMS_NONE; on success dbms_type carries it for the rest
    // of the method.
    if (dbms_type == DBMS_NONE && !ReadLastServerType(dbms_type)) {
        m_type = DBMS_NONE;
        // A fresh profile: the list shows its first type, whose rows are
        // labelled as if it had been chosen.
        if (m_dialog_mode && c.type->currentIndex() >= 0) {
            ShowTypeControls(FindDbmsInfo(static_cast<DBMS_TYPE>(c.type->GetItemData(c.type->currentIndex()))));
        }
        return;
    }
    m_type = dbms_type;
    CreateProfileSection(RegisteredServerSection(dbms_type));
    const bool fixed = (m_flags & LOGIN_FIXED) != 0;
    if (!preset_server.IsEmpty()) {
        m_server = preset_server;
        if (fixed && m_dialog_mode) {
            c.server->setEnabled(false);
            c.type->setEnabled(false);
            c.set_alias->setEnabled(false);
        }
        // When a registration is edited the type stays as given, so the old and the new entry in
        // SaveRegistration belong to the same type.
        if (m_handler == nullptr && m_dialog_mode) {
            c.type->setEnabled(false);
        }
    } else if (!fixed) {
        m_server = ReadLastServer(dbms_type);
    }
    if (!m_server.IsEmpty()) {
        ParseRegistration(ReadRegistration(dbms_type, m_server), !m_dialog_mode);
    }
    if (!m_dialog_mode) {
        return;
    }
    if (fixed) {
        c.database->setEnabled(false);
    }
    // Adding the first name to an empty combo box makes it current and shows it in the edit field.
    // PutTexts has to come after this loop to put m_server there.
    for (const CString& name : ListRegisteredServers(dbms_type)) {
        c.server->addItem(ToQString(name));
    }
    for (int index = 0; index < c.type->count(); ++index) {
        if (c.type->GetItemData(index) == dbms_type) {
            c.type->setCurrentIndex(index);
        }
    }
    // Runs after ParseRegistration, because it adjusts the connect mode chosen there: a stored
    // Oracle mode is kept, an empty one becomes index 0, and other types get no selection.
    ShowTypeControls(FindDbmsInfo(dbms_type));
    PutTexts();
}

void CLogin::ShowTypeControls(const SDbmsInfo& info) {
    SControls& c = *m_controls;
    c.connect_mode->setVisible(info.HasFlag(DBMSF_CONNECT_AS));
    c.use_odbc->setVisible(info.HasFlag(DBMSF_USE_ODBC));
    c.options->setVisible(info.HasFlag(DBMSF_OPTIONS));
    c.options_label->setVisible(info.HasFlag(DBMSF_CONNECT_AS) || info.HasFlag(DBMSF_OPTIONS));
    c.options_label->setText(Caption(info.HasFlag(DBMSF_OPTIONS) ? u"WOptions" : u"ConnectAs"));
    UpdateDiscoverButton(info);
    // A type without a caption of its own gets the general word, here and for the database.
    c.server_label->setText(Caption(info.serverCaption[0] != u'\0' ? info.serverCaption : u"Server"));
    c.database_label->setText(Caption(info.databaseCaption[0] != u'\0' ? info.databaseCaption : u"Database"));
    if (info.type == DBMS_ORACLE && m_connect_mode.IsEmpty()) {
        c.connect_mode->setCurrentIndex(0);
    } else if (info.type != DBMS_ORACLE) {
        c.connect_mode->setCurrentIndex(-1);
    }
}

// Copies the parsed fields into the members but leaves the text fields alone; the caller follows
// with PutTexts. Only the connect mode's selection is set here.
void CLogin::ParseRegistration(const CString& value, bool silent) {
    const SRegistration registration = ParseRegistrationValue(value, silent);
    m_database = registration.database;
    m_user = registration.user;
    m_password = registration.password;
    m_remember = registration.remember_password;
    m_production = registration.production;
    m_options = registration.options;
    m_use_odbc = registration.use_odbc;
    m_connect_mode = registration.connect_as;
    if (!m_dialog_mode) {
        return;
    }
    QComboBox& modes = *m_controls->connect_mode;
    modes.setCurrentIndex(0);
    if (!m_connect_mode.IsEmpty()) {
        // MatchFixedString ignores case, so a stored "sysdba" selects index 1. A mode that is not
        // in the list leaves "Normal" selected.
        const int index = modes.findText(ToQString(m_connect_mode), Qt::MatchFixedString);
        if (index >= 0) {
            modes.setCurrentIndex(index);
        }
    }
}

void CLogin::PutTexts() {
    SControls& c = *m_controls;
    c.server->setEditText(ToQString(m_server));
    // With a fixed, non-editable server the database field stays blank though m_database keeps its
    // value. TakeTexts tests the same condition, so that the blank field does not overwrite the
    // member.
    const bool show_database = (m_flags & LOGIN_FIXED) == 0 || (m_flags & LOGIN_FIXED_EDITABLE) != 0;
    c.database->setText(show_database ? ToQString(m_database) : QString());
    c.user->setText(ToQString(m_user));
    c.password->setText(ToQString(m_password));
    c.options->setText(ToQString(m_options));
    c.use_odbc->setChecked(m_use_odbc);
    c.production->setChecked(m_production);
    c.remember->setChecked(m_remember);
}

void CLogin::TakeTexts() {
    SControls& c = *m_controls;
    m_type = GetSelectedType();
    m_server = Trimmed(c.server->currentText());
    if ((m_flags & LOGIN_FIXED) == 0 || (m_flags & LOGIN_FIXED_EDITABLE) != 0) {
        m_database = Trimmed(c.database->text());
    }
    m_user = Trimmed(c.user->text());
    m_password = FromQString(c.password->text());
    m_options = Trimmed(c.options->text());
    // A hidden mode box counts as no mode, whatever it has selected. In Qt isVisible also needs
    // the dialog itself to be on screen.
    m_connect_mode = c.connect_mode->isVisible() ? FromQString(c.connect_mode->currentText()) : CString();
    m_use_odbc = c.use_odbc->isChecked();
    m_production = c.production->isChecked();
    m_remember = c.remember->isChecked();
}

// Takes a connect mode or the ODBC choice only if the type supports it, so a value left from
// elsewhere does not reach the registration.
CString CLogin::BuildOptions() const {
    const SDbmsInfo& info = FindDbmsInfo(m_type);
    return BuildRegistrationOptions(info.HasFlag(DBMSF_CONNECT_AS) ? m_connect_mode : CString(), m_options,
                                    info.HasFlag(DBMSF_USE_ODBC) && m_use_odbc);
}

void CLogin::OnServerChanged() {
    SControls& c = *m_controls;
    m_server = Trimmed(c.server->currentText());
    ParseRegistration(ReadRegistration(m_type, m_server), /*silent=*/false);
    PutTexts();
}

void CLogin::OnServerTypeChanged() {
    // Emptied so that FillServerList does not take the old type's server for a preset and loads
    // the new type's last server instead.
    m_server.Empty();
    FillServerList(GetSelectedType());
}

// The lists are read on a thread of their own (SDiscoverJob); the button
// waits for the read's end, and the rest of the dialog goes on meanwhile.
void CLogin::OnDiscoverServers() {
    SControls& c = *m_controls;
    if (c.discover_job != nullptr) {
        return;
    }
    // Brings m_type and m_use_odbc up to date with the controls, as the job is made from them.
    TakeTexts();
    auto job = std::make_shared<SDiscoverJob>();
    job->type = m_type;
    job->use_odbc = FindDbmsInfo(m_type).HasFlag(DBMSF_USE_ODBC) && m_use_odbc;
    // The settings store is the window thread's.
    job->settings = ReadDataSourceSettings(m_type);
    // Set before UpdateDiscoverButton, which disables the button because it finds a job here.
    c.discover_job = job;
    c.discover_state->show();
    UpdateDiscoverButton(FindDbmsInfo(m_type));
    // Captures the job and the receiver's handle by value but not the dialog, because the detached
    // thread may outlive it. The message is posted last, when the job's results are complete.
    std::thread([job, target = c.discover_receiver->GetHwnd()] {
        job->servers = DiscoverServers(job->type, job->settings, job->use_odbc, job->error, &job->stop);
        PostMessage(target, kDiscoverDoneMessage, 0, 0);
    }).detach();
}

bool CLogin::IsDiscovering() const {
    return m_controls->discover_job != nullptr;
}

// The one place that decides on the button: the type must support discovery, no read may be
// running and no connect either. Call it whenever one of the three changes.
void CLogin::UpdateDiscoverButton(const SDbmsInfo& info) {
    m_controls->discover->setEnabled(info.HasFlag(DBMSF_DISCOVER) && m_controls->discover_job == nullptr &&
                                     !m_connecting);
}

// The list is offered unless the user has gone on meanwhile: to another
// type, whose servers it does not hold, or to a connect of his own.
void CLogin::OnServersDiscovered() {
    SControls& c = *m_controls;
    // Clears the member before the button is updated, so that the button counts the read as over.
    // The local share keeps the results alive for the rest of the method.
    const std::shared_ptr<SDiscoverJob> job = std::exchange(c.discover_job, nullptr);
    c.discover_state->hide();
    UpdateDiscoverButton(FindDbmsInfo(GetSelectedType()));
    if (job == nullptr || m_connecting || job->type != GetSelectedType()) {
        return;
    }
    if (job->servers.empty()) {
        // Why a lister found nothing (no tnsnames.ora, no client library)
        // says more than that nothing was found.
        const CString text = job->error.IsEmpty() ? CString(LangText(u"NoServersFound")) : job->error;
        TwMessageBox(this, text, CString(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // An error may come along with a non-empty list, from one source that failed while another
    // answered; it is handed to the list dialog too.
    CServerEnum list(std::move(job->servers), job->error, this);
    if (list.exec() != QDialog::Accepted || list.GetChosen().IsEmpty()) {
        return;
    }
    m_server = list.GetChosen();
    // The other texts belonged to the server entered before, so they are cleared rather than sent
    // to the chosen one.
    m_database.Empty();
    m_user.Empty();
    m_password.Empty();
    m_options.Empty();
    PutTexts();
}

void CLogin::OnSetAlias() {
    SControls& c = *m_controls;
    const CString server_text = Trimmed(c.server->currentText());
    CInputDlg input(this);
    input.m_prompt = LangText(u"SetAliasPrompt");
    input.m_value = GetServerAlias(server_text);
    if (input.exec() != QDialog::Accepted) {
        return;
    }
    // Changes only the text on screen; m_server follows when accept calls TakeTexts.
    c.server->setEditText(ToQString(ApplyServerAlias(server_text, input.m_value)));
}

void CLogin::accept() {
    // The dialog keeps handling input during a connect, so accept could be entered again from
    // inside itself.
    if (m_connecting) {
        return;
    }
    SControls& c = *m_controls;
    TakeTexts();
    if (m_type == DBMS_NONE) {
        TwMessageBox(this, CString(LangText(u"SelectServerType")), CString(), MB_OK | MB_ICONINFORMATION);
        c.type->setFocus();
        return;
    }
    if (m_server.IsEmpty()) {
        TwMessageBox(this, CString(LangText(u"SpecifyServerName")), CString(), MB_OK | MB_ICONINFORMATION);
        c.server->setFocus();
        return;
    }
    // The registration keeps its fields separated by commas without quoting:
    // a comma in one of them would shift every later field.
    const CString options = BuildOptions();
    // For example, a user entered as "a,b" would be read back as two fields, "a" and "b", with the
    // rest moved up by one.
    const CString field_error = RegistrationFieldError(m_database, m_user, options);
    if (!field_error.IsEmpty()) {
        TwMessageBox(this, field_error, CString(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // From here m_options holds the combined text that is sent and stored. A later try does not
    // combine it twice, because TakeTexts reads the plain options from the field again.
    m_options = options;
    if (m_handler == nullptr) {
        SaveRegistration();
        QDialog::accept();
        return;
    }
    if (!ConfirmNewSqliteFile()) {
        return;
    }
    if (!ConnectTakingCancel()) {
        return;
    }
    // The password is taken back from the handler, so the one it connected with is registered and
    // not merely the one typed. The marker is turned back into an empty text first.
    const CString used = m_handler->GetPassword();
    m_password = used == kEmptyPasswordMarker ? CString() : used;
    SaveRegistration();
    QDialog::accept();
}

// A SQLite file named here that does not exist is made only when the user
// says so: the connection itself never makes one (SetCreatesMissingFile).
// The file is made empty, which SQLite reads as an empty database. False
// when the user declines or the file cannot be made; the dialog stays.
bool CLogin::ConfirmNewSqliteFile() {
    if (m_type != DBMS_SQLITE) {
        return true;
    }
    const CString file = GetSqliteConnectFile(m_server, m_database);
    // A text without a slash is not treated as a file path here and goes on to the connect
    // unchecked.
    if (file.Find(u'/') < 0 || FileExists(file.GetString())) {
        return true;
    }
    const CString question = u"The database file " + file + u" does not exist.\nCreate a new, empty database in it?";
    if (TwMessageBox(this, question, CString(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    const std::string path = Utf16ToUtf8(std::u16string_view(file.GetString()));
    constexpr mode_t kNewFileMode = 0666; // as SQLite makes one: the umask decides
    // O_EXCL makes the call fail if the file has appeared since the check, so an existing database
    // is not touched. The dialog then stays open, and the next OK finds the file and goes on. With
    // a umask of 022 the mode becomes 0644.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        TwMessageBox(this, u"Unable to create " + file + u": " + CStringFromUtf8(std::strerror(errno)), CString(),
                     MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    ::close(fd);
    return true;
}

// The connect runs on the connection's worker while the dialog answers: all
// but Cancel is disabled, and Cancel (or Escape, or closing the dialog) gives
// the connect up at once and leaves the dialog open for another try.
bool CLogin::ConnectTakingCancel() {
    const int timeout_seconds = ReadSetting(kServersLoginTimeout);
    const auto wait = std::make_shared<KLoginConnectWait>(m_connect_cancelled, timeout_seconds);
    // Remembers each control's state, since some were disabled before: a fixed server field must
    // not come back enabled after a failed try.
    std::vector<std::pair<QWidget*, bool>> enabled;
    for (const auto& [id, control] : m_controls->by_id) {
        if (control != m_controls->cancel) {
            enabled.emplace_back(control, control->isEnabled());
            control->setEnabled(false);
        }
    }
    // From here reject sets the cancel flag instead of closing. The flag is reset so that an
    // earlier Cancel does not end this wait at its first check.
    m_connecting = true;
    m_connect_cancelled = false;
    bool connected = false;
    // The handler reports every failure it catches itself; only one that
    // escapes it is left for the dialog to show.
    bool escaped = false;
    {
        // The special wait applies inside this block only, so it is gone before the Stop and the
        // message box below.
        const KSyncRequestWaitScope scope(wait);
        try {
            connected = m_handler->Connect(m_type, m_server, m_database, m_user,
                                           m_password.IsEmpty() ? kEmptyPasswordMarker : m_password.GetString(),
                                           m_options, /*start_thread=*/true, m_production);
        } catch (const DBException&) {
            escaped = true;
        } catch (const CAsyncDBException&) {
            escaped = true;
        }
    }
    // Must be reset before UpdateDiscoverButton, which would otherwise keep the button disabled.
    m_connecting = false;
    for (const auto& [control, was_enabled] : enabled) {
        control->setEnabled(was_enabled);
    }
    // A read of the server lists may have ended meanwhile.
    UpdateDiscoverButton(FindDbmsInfo(GetSelectedType()));
    // A connect that succeeded counts, even if Cancel was pressed at the last moment.
    if (connected) {
        return true;
    }
    const bool cancelled = std::exchange(m_connect_cancelled, false);
    // The zero wait keeps the dialog from hanging on a client that is still busy with the connect
    // just given up.
    m_handler->Stop(/*keep_command=*/false, /*wait_ms=*/0);
    if (cancelled || !escaped || (m_flags & LOGIN_QUIET) != 0) {
        return false;
    }
    TwMessageBox(this, m_handler->GetResultText(), CString(), MB_OK | MB_ICONSTOP);
    return false;
}

// Sets the flag that KLoginConnectWait watches; the dialog is not closed here during a connect.
// Once ConnectTakingCancel has returned, a further Cancel closes it.
void CLogin::reject() {
    if (m_connecting) {
        m_connect_cancelled = true;
        return;
    }
    QDialog::reject();
}

bool CLogin::IsConnecting() const {
    return m_connecting;
}

// The connect mode and the ODBC choice are not set separately, since BuildOptions has already put
// them into m_options.
bool CLogin::SaveRegistration() {
    SRegistration registration;
    registration.database = m_database;
    registration.user = m_user;
    registration.password = m_password;
    registration.remember_password = m_remember;
    registration.production = m_production;
    registration.options = m_options;
    // Editing a registration is no use of the server, so the last server is remembered only when
    // there is a handler.
    if (m_handler != nullptr) {
        WriteLastServer(m_type, m_server);
    }
    const bool written = WriteRegistration(m_type, m_server, BuildRegistrationValue(registration));
    // A rename in the editor: started on "a" and saved as "b", it writes "b" and then deletes "a".
    // The order matters, because a failed write leaves "a" in place.
    if (written && m_handler == nullptr && !m_start_server.IsEmpty() && m_start_server != m_server) {
        DeleteRegistration(m_type, m_start_server);
    }
    return written;
}
