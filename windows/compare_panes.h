#pragma once
// The three panes of the compare window, one shown at a time above its two
// grids: CCompareFilesDlg takes two file names, CDataCompareDlg runs one
// query on each of two connections, CCompareSchemaDlg scripts the chosen
// kinds of objects of two databases and hands both scripts to the window
// through IDiffRunner when the last script has come back.
//
// The data and schema panes own their two connections (reference and target)
// and open them with the program's login dialog, which the window gives them
// (SCompareHost). The schema pane asks for one object script at a time on
// each connection; both connections work at once, and each completion
// (WM_DB_REQUEST_DONE) asks for that side's next object. The data pane runs
// its two queries the same way, both at once, each on its own connection,
// and takes their rows a block at a time: each block's completion asks for
// the side's next block before the rows it brought are hashed, so both
// connections go on fetching while the window hashes, and the rows are
// ready to compare soon after the slower side's last block.
//
// Threads: the window thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_object.h"
#include "platform/core/c_string.h"
#include "platform/gui/qt_message_target.h"

class CDiffData;
class CDiffText;
class KConnectionHandler;
class KObjectSnapshot;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// Takes the two texts of a comparison (the schema pane's two scripts), or
// hears that the run was stopped before them.
class IDiffRunner {
public:
    virtual ~IDiffRunner() = default;
    virtual void RunDiff(const CString& left, const CString& right) = 0;
    virtual void OnRunStopped() = 0;
};

// What the panes need from the program.
struct SCompareHost {
    // Runs the login dialog for the connection; true when it connected.
    std::function<bool(KConnectionHandler& connection, QWidget* parent)> connect;
    // The application's scripting option word.
    std::function<DWORD()> script_flags;
    // The script file filter of the Open dialogs.
    std::function<CString()> script_file_filter;
};

inline constexpr int IDD_COMPARE_FILES = 304;
inline constexpr int IDD_DATA_COMPARE = 347;
inline constexpr int IDD_COMPARE_SCHEMA = 384;

// Control ids (the panes' children are named by them).
inline constexpr int kCompareLeftFileId = 1245;
inline constexpr int kCompareLeftBrowseId = 1246;
inline constexpr int kCompareRightFileId = 1247;
inline constexpr int kCompareRightBrowseId = 1249;
inline constexpr int kCompareRefConnectId = 1131;
inline constexpr int kCompareTargetConnectId = 1132;
inline constexpr int kCompareRefServerId = 1139;
inline constexpr int kCompareTargetServerId = 1141;
inline constexpr int kCompareRefQueryId = 1133;
inline constexpr int kCompareTargetQueryId = 1134;
inline constexpr int kCompareRefDatabaseId = 1227;
inline constexpr int kCompareTargetDatabaseId = 1229;
inline constexpr int kCompareTypeListId = 1315;
inline constexpr int kCompareStatusId = 1109;

// The script option word of a schema run, and the bit its first request of
// each side adds.
inline constexpr DWORD kCompareScriptFlags = 18;
inline constexpr DWORD kCompareFirstScriptFlag = 0x400;
// Object types the schema pane never offers.
inline constexpr DWORD kCompareNeverOfferedTypes = 0xD0320;

class CCompareFilesDlg : public QWidget {
public:
    CCompareFilesDlg(const SCompareHost& host, QWidget* parent);

    bool CanRunDiff() const;
    // The two file names of a run; false (after telling the user) when a
    // name is blank. The files are read by the comparison's thread.
    bool TakeFileNames(CString& left, CString& right);

    QLineEdit* GetFileEdit(int side) const {
        return side == 0 ? m_left : m_right;
    }

private:
    void Browse(QLineEdit* edit);

    const SCompareHost& m_host;
    QLineEdit* m_left = nullptr;
    QLineEdit* m_right = nullptr;
};

class CDataCompareDlg : public TMessageReceiver<QWidget> {
public:
    CDataCompareDlg(const SCompareHost& host, QWidget* parent);
    ~CDataCompareDlg() override;

    bool CanRunDiff() const;
    // Starts both queries, each on its side's connection, both at once; the
    // window goes on answering, and each side's rows go into its source,
    // hashed, block by block as they come. When both have ended, `done` is
    // called with true once the rows of both are in the sources (up to the
    // dialect's row limit), or with false after
    // the user was told why (a failed query's messages; nothing after
    // Stop), the sources then empty. False at once, without `done`, when a
    // side is not connected or its query is empty (the user was told) or a
    // run is under way. The sources are emptied first and must stay until
    // `done`.
    bool Run(CDiffData& left, CDiffData& right, std::function<void(bool fetched)> done);
    bool IsRunning() const {
        return m_running;
    }
    // Cancels the queries of a run; its end then says nothing.
    void Stop();

    // Connects side 0 (reference) or 1 (target) through the login dialog.
    // Refused, saying so once, while a run is under way.
    void Connect(int side);
    KConnectionHandler& GetConnection(int side) {
        return *m_connections[side];
    }
    QPlainTextEdit* GetQueryEdit(int side) const {
        return m_queries[side];
    }
    QPushButton* GetConnectButton(int side) const {
        return m_connect[side];
    }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnBlockDone(int side);
    // Asks for the side's next block; with `end`, cancels it at once, to
    // close the side's statement early. A refusal fails the run.
    void RequestBlock(int side, bool end);
    // Ends the run with its first failure: the other side is cancelled.
    void Fail(const CString& error);
    void Finish();

    const SCompareHost& m_host;
    std::unique_ptr<KConnectionHandler> m_connections[2];
    QPushButton* m_connect[2] = {};
    QLabel* m_servers[2] = {};
    QPlainTextEdit* m_queries[2] = {};
    // A run: the sources it fills, the sides with a request out, the sides
    // closing their statement before its last block (their rows are not
    // wanted), each side's row limit, the first failure's text, and whether
    // Stop was pressed.
    CDiffData* m_targets[2] = {};
    bool m_pending[2] = {false, false};
    bool m_ending[2] = {false, false};
    int m_row_limits[2] = {0, 0};
    // Each side's block being hashed, taken out of its connection so that
    // the next block is fetched meanwhile; its storage goes back to the
    // connection for the block after.
    SDBDataSet m_blocks[2];
    bool m_running = false;
    bool m_stopped = false;
    CString m_error;
    std::function<void(bool)> m_done;
};

class CCompareSchemaDlg : public TMessageReceiver<QWidget> {
public:
    CCompareSchemaDlg(const SCompareHost& host, QWidget* parent);
    ~CCompareSchemaDlg() override;

    bool CanRunDiff() const;
    bool IsRunning() const {
        return m_running;
    }
    // Starts scripting both sides; `runner` gets both scripts at the end.
    // While a side's server leaves its request unanswered for a moment, the
    // status says that the run waits.
    void Run(IDiffRunner& runner);
    // Ends a run at once: the requests under way are cancelled on the
    // server and their late ends are ignored (the connections stay busy
    // until the servers end them); the runner hears OnRunStopped.
    void Stop();
    // The side titles of the run: server, blank, database.
    const CString& GetTitle(int side) const {
        return m_titles[side];
    }

    // Connects a side through the login dialog. Refused, saying so once,
    // while a run is under way.
    void Connect(int side);
    // The database chosen on a side: the connection switches to it and the
    // types of its objects are offered.
    void OnDatabaseChanged(int side);
    KConnectionHandler& GetConnection(int side) {
        return *m_connections[side];
    }
    QComboBox* GetDatabaseCombo(int side) const {
        return m_databases[side];
    }
    QListWidget* GetTypeList() const {
        return m_types;
    }
    QLabel* GetStatus() const {
        return m_status;
    }
    QPushButton* GetConnectButton(int side) const {
        return m_connect[side];
    }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct SSide {
        // The side's objects as its worker published them when the run
        // began, held for the run; `objects` points into it.
        std::shared_ptr<const KObjectSnapshot> published;
        std::vector<const SDbObject*> objects;
        std::size_t done = 0;
        CString script;
    };

    void FillDatabases(int side);
    // The side's label: the server, and the database connected to when the
    // list does not hold it.
    void ShowConnectDatabase(int side);
    bool RequestNext(int side, DWORD flags);
    void OnRequestDone(int side);
    void Finish();
    void OnWaitWatch();
    // A switch given up while the server still holds it: the box shows the
    // session's database meanwhile, and the side follows the session once
    // the server has answered (the switch may have been made after all).
    void ShowSessionDatabase(int side);
    void WatchStoppedSwitch(int side);
    void OnStoppedSwitchWatch(int side);

    const SCompareHost& m_host;
    std::unique_ptr<KConnectionHandler> m_connections[2];
    QPushButton* m_connect[2] = {};
    QLabel* m_servers[2] = {};
    QComboBox* m_databases[2] = {};
    QListWidget* m_types = nullptr;
    QLabel* m_status = nullptr;
    SSide m_sides[2];
    CString m_titles[2];
    IDiffRunner* m_runner = nullptr;
    DWORD m_script_flags = kCompareScriptFlags;
    DWORD m_app_script_flags = 0;
    bool m_running = false;
    // Completions of the run, and their count at the watch before.
    int m_completions = 0;
    int m_watched_completions = -1;
    QTimer* m_wait_watch = nullptr;
    QTimer* m_switch_watch[2] = {};
    CString m_switch_shown[2]; // the database the box showed when the switch was given up
};
