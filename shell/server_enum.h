#pragma once
// CServerEnum: the small dialog the login dialog's discover button shows,
// listing the servers found for a kind of server; the user picks one by
// double click or OK. DiscoverServers finds them: the data sources the
// client interfaces of the kind list (EnumDataSources), then, for PostgreSQL
// and MySQL, the servers listening on a local socket of this machine, which
// are offered as "localhost:<port>" (PostgreSQL) or "localhost" (MySQL). No
// network is scanned.
//
// Threads: CServerEnum on the window thread only; DiscoverServers on any
// thread (the login dialog runs it on a thread of its own, as a client's
// lister or a configuration file may take its time).

#include <QDialog>

#include <atomic>
#include <string>
#include <vector>

#include "dbaccess/data_sources.h"
#include "dbaccess/dbms_info.h"
#include "platform/core/c_string.h"

class QLabel;
class QTreeWidget;

inline constexpr int IDD_SERVER_ENUM = 276;
inline constexpr int kServerEnumListId = 1191;
inline constexpr int kServerEnumTextId = 1243;

struct SDiscoveredServer {
    CString name;
    CString description;
    bool is_odbc = false; // an ODBC data source rather than a server name
};

// The local PostgreSQL sockets (".s.PGSQL.<port>") and MySQL sockets
// ("mysqld.sock", "mysql.sock") in the folders given, as servers of the
// type; nothing for other types.
std::vector<SDiscoveredServer> FindLocalSocketServers(DBMS_TYPE dbms_type, const std::vector<std::string>& folders);
// The folders the servers of this system put their sockets in.
std::vector<std::string> DefaultSocketFolders();
// Everything found for the type: its data sources as EnumDataSources lists
// them with the type's settings (read beforehand by ReadDataSourceSettings on
// the window thread; `use_odbc` is the login dialog's "use ODBC" box, which
// decides for the types that may go either way), then its local socket
// servers. `error` holds why a lister failed, empty when none did; what the
// others found is still returned. `stop` as EnumDataSources takes it: set
// once the dialog that asked is gone.
std::vector<SDiscoveredServer> DiscoverServers(DBMS_TYPE dbms_type, const SDataSourceSettings& settings, bool use_odbc,
                                               CString& error, const std::atomic<bool>* stop = nullptr);

class CServerEnum : public QDialog {
public:
    // `message` shows above the list when it is not empty.
    CServerEnum(std::vector<SDiscoveredServer> servers, const CString& message, QWidget* parent = nullptr);
    ~CServerEnum() override;

    // The name of the chosen row after OK; empty before.
    const CString& GetChosen() const {
        return m_chosen;
    }
    QTreeWidget* GetList() const {
        return m_list;
    }
    // Takes the selected row's name and closes with OK; nothing without a
    // selected row.
    void accept() override;

private:
    std::vector<SDiscoveredServer> m_servers;
    QTreeWidget* m_list = nullptr;
    QLabel* m_text = nullptr;
    CString m_chosen;
};
