/*
 * Looks for the servers a user could log in to and lets one be picked from a list. DiscoverServers
 * puts what EnumDataSources returns first, then appends the servers FindLocalSocketServers
 * recognises by the names of socket files in a fixed set of folders. The combined list is moved
 * into CServerEnum, which shows a row for each server that has a name. A double click and the OK
 * button both end in accept, which keeps the selected row's name for GetChosen. The functions that
 * search touch no widget; only the dialog does.
 */
#include "shell/server_enum.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "foundation/lang_text.h"
#include "platform/core/text_convert.h"
#include "platform/gui/qt_text.h"

namespace {

constexpr char kPgSocketPrefix[] = ".s.PGSQL.";
constexpr const char* kMySqlSocketNames[] = {"mysqld.sock", "mysql.sock"};

CString FromUtf8(const std::string& text) {
    return CString(Utf8ToUtf16(text).c_str());
}

// The overload with an error code does not throw: a path that cannot be examined, or that vanished
// since the folder was read, just counts as no socket.
bool IsSocket(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_socket(path, error);
}

} // namespace

// The order matters: when two folders hold a socket for the same server name, the first folder's
// path ends up in the description. On many systems /var/run is a link to /run, so the same socket
// can turn up twice.
std::vector<std::string> DefaultSocketFolders() {
    return {"/run/postgresql", "/var/run/postgresql", "/tmp", "/run/mysqld", "/var/run/mysqld", "/var/lib/mysql"};
}

std::vector<SDiscoveredServer> FindLocalSocketServers(DBMS_TYPE dbms_type, const std::vector<std::string>& folders) {
    std::vector<SDiscoveredServer> found;
    if (dbms_type != DBMS_POSTGRESQL && dbms_type != DBMS_MYSQL) {
        return found;
    }
    // Keeps the names unique. With a socket for port 5432 in both /run/postgresql and /tmp, the
    // second "localhost:5432" is dropped.
    const auto add = [&found](const CString& name, const std::string& socket) {
        const bool known = std::any_of(found.begin(), found.end(), [&name](const SDiscoveredServer& server) {
            return server.name.Compare(name.GetString()) == 0;
        });
        if (!known) {
            found.push_back({name, FromUtf8("local server (" + socket + ")"), false});
        }
    };
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        // A folder that is missing or may not be read is passed over; the others are still
        // searched.
        if (error) {
            continue;
        }
        for (const auto& entry : entries) {
            const std::string file = entry.path().filename().string();
            if (!IsSocket(entry.path())) {
                continue;
            }
            if (dbms_type == DBMS_POSTGRESQL && file.rfind(kPgSocketPrefix, 0) == 0) {
                // sizeof counts the terminating null, hence the minus one: the prefix has 9
                // characters, so ".s.PGSQL.5432" leaves "5432".
                const std::string port = file.substr(sizeof(kPgSocketPrefix) - 1);
                int number = 0;
                const auto [end, code] = std::from_chars(port.data(), port.data() + port.size(), number);
                // The whole remainder has to be a positive number that fits an int. "5432.lock"
                // stops the parse at the dot, before the end, and is refused, as are an empty
                // remainder and "0".
                if (code == std::errc() && end == port.data() + port.size() && number > 0) {
                    add(FromUtf8("localhost:" + port), entry.path().string());
                }
            } else if (dbms_type == DBMS_MYSQL && std::find(std::begin(kMySqlSocketNames), std::end(kMySqlSocketNames),
                                                            file) != std::end(kMySqlSocketNames)) {
                // Both socket names lead to the same "localhost", so MySQL yields one entry at
                // most.
                add(CString(u"localhost"), entry.path().string());
            }
        }
    }
    return found;
}

std::vector<SDiscoveredServer> DiscoverServers(DBMS_TYPE dbms_type, const SDataSourceSettings& settings, bool use_odbc,
                                               CString& error, const std::atomic<bool>* stop) {
    std::vector<SDataSourceEntry> sources;
    EnumDataSources(dbms_type, settings, sources, use_odbc, error, stop);
    std::vector<SDiscoveredServer> found;
    found.reserve(sources.size());
    for (SDataSourceEntry& source : sources) {
        found.push_back({std::move(source.name), std::move(source.description), source.isDsn});
    }
    // Runs whether or not EnumDataSources reported an error, so a failed lister does not hide the
    // local servers.
    for (SDiscoveredServer& local : FindLocalSocketServers(dbms_type, DefaultSocketFolders())) {
        found.push_back(std::move(local));
    }
    return found;
}

CServerEnum::CServerEnum(std::vector<SDiscoveredServer> servers, const CString& message, QWidget* parent)
    : QDialog(parent), m_servers(std::move(servers)) {
    setObjectName(QString::number(IDD_SERVER_ENUM));
    setWindowTitle(ToQString(TranslateCaption(u"LoginTitle")));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(QString::number(kServerEnumTextId));
    m_text->setWordWrap(true);
    m_text->setVisible(!message.IsEmpty());
    m_text->setText(ToQString(message));
    layout->addWidget(m_text);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kServerEnumListId));
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Grid lines between the cells, as in a report list.
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(mid); "
                                         "border-bottom: 1px solid palette(mid); }"));
    m_list->setHeaderLabels({ToQString(CString(LangText(u"Name"))), ToQString(CString(LangText(u"Description")))});
    QList<QTreeWidgetItem*> rows;
    // Goes through the member, as the parameter was moved from above. A server without a name gets
    // no row: its name is what accept would hand back, and an empty one means that nothing was
    // chosen.
    for (const SDiscoveredServer& server : m_servers) {
        if (server.name.IsEmpty()) {
            continue;
        }
        CString description = server.is_odbc ? CString(u"(ODBC DSN) ") : CString();
        description += server.description;
        rows << new QTreeWidgetItem(QStringList{ToQString(server.name), ToQString(description)});
    }
    m_list->addTopLevelItems(rows);
    // Done after the rows are in, since the widths are taken from their contents.
    for (int column = 0; column < m_list->columnCount(); ++column) {
        m_list->resizeColumnToContents(column);
    }
    layout->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(ToQString(TranslateCaption(u"OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(ToQString(TranslateCaption(u"Cancel")));
    connect(buttons, &QDialogButtonBox::accepted, this, &CServerEnum::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CServerEnum::reject);
    layout->addWidget(buttons);
    resize(460, 300);
}

CServerEnum::~CServerEnum() = default;

void CServerEnum::accept() {
    QTreeWidgetItem* row = m_list->currentItem();
    // A tree can have a current item that is not selected. Returning without the base call leaves
    // the dialog open.
    if (row == nullptr || !row->isSelected()) {
        return;
    }
    // Stored before the base call closes the dialog, so that whoever is told of the acceptance can
    // already read GetChosen.
    m_chosen = FromQString(row->text(0));
    QDialog::accept();
}
