#pragma once
// CDbSearchDlg: Search in Database. For every object of the ticked types in
// the connection's object cache it asks the dialect for the object's script
// and looks for the search text in it as a wildcard pattern ("?" one
// character, "*" a run up to the next occurrence of the character after it),
// ignoring case. Each object is one asynchronous request; the dialog
// advances on WM_DB_REQUEST_DONE. The matches gather in a result set
// "Search Results" (Object Name, Object Type) the query window shows after
// the dialog closes; with "Script to window" ticked, the script of each
// match is also inserted at the script view's caret, one after the other.
//
// The dialog borrows the query window's connection: it is the connection's
// owner window while it runs; the window takes the connection back when the
// dialog has closed. Stop only sets a flag read when the running request
// completes; Start and Close are disabled meanwhile.
//
// The search text is one process-wide text, so the next dialog offers the
// last one again.
//
// Threads: the window thread only.

#include <QDialog>

#include <memory>
#include <vector>

#include "dbaccess/data_set.h"
#include "dbaccess/db_object.h"
#include "platform/core/c_string.h"
#include "platform/gui/qt_message_target.h"

class KObjectSnapshot;

class CTextEditView;
class KConnectionHandler;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

inline constexpr int IDD_DB_SEARCH = 146;
inline constexpr int kDbSearchTextId = 1032;
inline constexpr int kDbSearchTypeListId = 1150;
inline constexpr int kDbSearchCurrentId = 1109;
inline constexpr int kDbSearchCountsId = 1111;
inline constexpr int kDbSearchToWindowId = 1250;
inline constexpr int kDbSearchStopId = 1112;
// The script flags of a search request: the CREATE script, asynchronous.
inline constexpr DWORD kDbSearchScriptFlags = 0x402;

// Whether `script` holds `pattern` as the search understands it: an empty
// pattern matches any script that is not empty.
bool DbSearchMatches(const CString& pattern, const CString& script);

class CDbSearchDlg : public TMessageReceiver<QDialog> {
public:
    // `view` may be null: the scripts of matches then go nowhere.
    CDbSearchDlg(KConnectionHandler& connection, CTextEditView* view, QWidget* parent);
    ~CDbSearchDlg() override;

    // The text of the last search in this process.
    static CString& SearchText();

    void OnStart();
    void OnStop();
    bool IsWorking() const {
        return m_working;
    }
    // Objects searched in the last run.
    int GetSearchedCount() const {
        return m_searched;
    }
    SDBDataSet& GetResults() {
        return m_results;
    }
    QLineEdit* GetTextEdit() const {
        return m_text;
    }
    QListWidget* GetTypeList() const {
        return m_types;
    }
    QAbstractButton* GetToWindowBox() const {
        return m_to_window;
    }
    QPushButton* GetStartButton() const {
        return m_start;
    }

    void reject() override;

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillTypeList();
    bool RequestCurrent();
    void OnRequestDone();
    void Finish();
    void SetWorking(bool working);

    KConnectionHandler& m_connection;
    CTextEditView* m_view;
    QLineEdit* m_text = nullptr;
    QListWidget* m_types = nullptr;
    QLabel* m_current = nullptr;
    QLabel* m_counts = nullptr;
    QAbstractButton* m_to_window = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop_button = nullptr;
    QPushButton* m_close = nullptr;

    std::vector<const SDbObject*> m_objects; // into m_published
    // The objects as the worker published them when the search started.
    std::shared_ptr<const KObjectSnapshot> m_published;
    std::size_t m_index = 0;
    int m_searched = 0;
    bool m_stop = false;
    bool m_script_to_window = false;
    bool m_working = false;
    SDBDataSet m_results;
};
