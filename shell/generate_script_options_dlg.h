#pragma once
// CGenerateScriptOptionsDlg: Generate Scripts. It scripts many objects of one
// database at once, on a connection of its own opened with the caller's
// parameters, so the caller's connection stays free. The user ticks object
// types (each with its object count), may keep only objects created or
// altered since a date, chooses the script options (settings section
// "ScriptingDlg") and sends the scripts into the caller's script view or to
// files: one file, a file per object, or a folder per object type, named
// with the variables $(SERVER), $(SCHEMA), $(OWNER), $(NAME) and $(DATE)
// (those of the object, or of the database for one file).
//
// Order: before the first request the dialog reads from the server which
// objects need which (script_run_order.h): tables go first without their
// foreign keys, which follow them as "ALTER TABLE ... ADD" statements; then
// views in the order they read one another; then routines and triggers. A
// sequence that a table's own column makes (SERIAL) is left to the table.
// The DROP pass runs in the opposite order.
//
// File per object: the files are named from the pattern; $(NAME) of an
// overloaded routine carries its argument list ("tax(numeric)"), and the
// foreign keys of a table go into a file of their own ("orders (foreign
// keys)"). A name that a run gives twice gets " (2)", " (3)" ... before its
// extension. The files run back in the order of the list written beside
// them, kRunOrderFileName: one path a line, relative to its folder (the
// folder every file of the run lies in), in UTF-8.
//
// Kinds without an object type of their own (a server's collations, rules,
// policies, events ...) come from the dialect (GetExtraObjectKinds): the
// list offers those it scripts with their counts, like the types, and names
// the others as not scripted. Their objects take the places in the run
// order the server gives them (a collation before the tables, a base type
// after its functions, a policy after its table).
//
// Each object is one asynchronous request; the dialog advances on
// WM_DB_REQUEST_DONE until every object is done, the user stops, or the user
// answers No after a failed object. While it works Start and Close are
// disabled and Stop enabled; Stop cancels the running request and ends the
// run at once.
//
// Files are written in the encoding the dialog's list names, kept under
// "FileEncoding" (ETextEncoding numbers: UTF-8, UTF-8 with signature or
// UTF-16LE); UTF-8 unless the user chose another, since the servers' own
// clients read UTF-8 and not UTF-16.
//
// Files: every name taken from the server (the values of the variables and
// the object name appended to a file name) is made safe for a path first
// (SafePathName), so no object name can lead a file outside the chosen
// folder, and a path that would still leave it is refused. Each file goes
// through a temporary file renamed over the target; the single output file
// is committed only when the run got through every object, so a stopped or
// failed run leaves the old file whole and says so.
//
// Threads: the window thread only.

#include <QString>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "dbaccess/db_object.h"
#include "foundation/file.h"
#include "platform/core/c_string.h"
#include "platform/gui/qt_message_target.h"
#include "shell/option_page_base.h"

class CTextEditView;
class KConnectionHandler;
class KObjectSnapshot;
class QEventLoop;
class QLabel;
class QListWidget;

// Control ids of the dialog.
inline constexpr int IDD_GENERATE_SCRIPTS = 246;
inline constexpr int kGenScriptTypeListId = 1150;
inline constexpr int kGenScriptProgressId = 1109;
inline constexpr int kGenScriptDirectoryId = 1016;
inline constexpr int kGenScriptFileNameId = 1018;
inline constexpr int kGenScriptSinceId = 1404;
inline constexpr int kGenScriptToFileId = 1106;
inline constexpr int kGenScriptToWindowId = 1107;
inline constexpr int kGenScriptBrowseId = 1073;
inline constexpr int kGenScriptStartId = 1; // IDOK
inline constexpr int kGenScriptStopId = 1112;
inline constexpr int kGenScriptCloseId = 2; // IDCANCEL
inline constexpr int kGenScriptOpenAfterId = 1110;
inline constexpr int kGenScriptFilePerObjectId = 1115;
inline constexpr int kGenScriptDirPerTypeId = 1114;
inline constexpr int kGenScriptIncDropId = 1151;
// "Include Object Physical Properties" and "Include Collation clause".
inline constexpr int kGenScriptIncPropsId = 1175;
inline constexpr int kGenScriptIncCollationId = 1295;
// The encoding of the files written, as the save dialogs' encoding list.
inline constexpr int kGenScriptEncodingId = 1284;

// ScriptingOptions bits.
inline constexpr DWORD kGenScriptOpenAfter = 0x1;
inline constexpr DWORD kGenScriptFilePerObject = 0x2;
inline constexpr DWORD kGenScriptDirPerType = 0x4;

// The list of a file-per-object run's files in the order they run back.
inline constexpr char16_t kRunOrderFileName[] = u"run_order.txt";

// What ExpandScriptVariables found in a text.
inline constexpr int kScriptVarDate = 0x1;
inline constexpr int kScriptVarServer = 0x2;
inline constexpr int kScriptVarSchema = 0x4;
inline constexpr int kScriptVarOwner = 0x8;
inline constexpr int kScriptVarName = 0x10;

// The values the variables of a file or folder name stand for.
struct SScriptVariables {
    CString date;   // "yyyy-MM-dd"
    CString server; // the part between parentheses of "name (host)", else all of it
    CString schema;
    CString owner;
    CString name;
};

// `name` made fit to be one component of a path: '/', '\', NUL and the
// other control characters become '_', and a name that is "." or ".." has
// its dots replaced too. Other names come back as they are.
CString SafePathName(const CString& name);
// The values for `object` (null: the literal words SCHEMA, OWNER and NAME),
// each made safe with SafePathName.
SScriptVariables ScriptVariablesFor(const CString& server_name, const SDbObject* object, const SYSTEMTIME& today);
// Replaces every $(DATE), $(SERVER), $(SCHEMA), $(OWNER) and $(NAME) of
// `text` and returns the kScriptVar* bits of those that occurred.
int ExpandScriptVariables(CString& text, const SScriptVariables& values);
// True when `path`, its "." and ".." resolved as written, lies inside
// `folder` (or is it).
bool IsPathInside(const CString& path, const CString& folder);

class CGenerateScriptOptionsDlg : public TMessageReceiver<COptionPageBaseDlg> {
public:
    explicit CGenerateScriptOptionsDlg(QWidget* parent);
    ~CGenerateScriptOptionsDlg() override;

    const char16_t* GetSection() const override {
        return u"ScriptingDlg";
    }

    // Opens the dialog's own connection with `source`'s parameters on
    // `database`, builds and loads the dialog and shows it modally until it
    // closes. False, with "Unable login to server." shown and the
    // connection stopped, when connecting fails or there is no source.
    bool Run(KConnectionHandler* source, const CString& database, CTextEditView* view);
    // Run without the modal loop: connects and builds, and leaves the dialog
    // hidden. Run and the tests use it.
    bool Prepare(KConnectionHandler* source, const CString& database, CTextEditView* view);

    // ---- What the caller reads afterwards ----
    DWORD GetScriptingOptions() const {
        return m_scripting_options;
    }
    DWORD GetScriptInclude() const {
        return m_script_include;
    }
    // The single output file of the last run; empty when there was none.
    const CString& GetOutputPath() const {
        return m_output_path;
    }

    // ---- The dialog's buttons ----
    void OnStart();
    void OnStop();
    void OnClose();
    // Refills the type list for the since-date edit's text.
    void OnSinceChanged();
    bool IsWorking() const {
        return m_working;
    }
    // Objects handled in the last run (scripted or answered after a failure).
    int GetHandledCount() const {
        return m_handled;
    }
    // Objects the last Start collected.
    int GetCollectedCount() const {
        return static_cast<int>(m_objects.size());
    }
    // The list of the last file-per-object run's files; empty when none.
    const CString& GetRunOrderPath() const {
        return m_run_order_path;
    }
    KConnectionHandler* GetConnection() const {
        return m_connection.get();
    }
    QListWidget* GetTypeList() const {
        return m_types;
    }
    // The rule of the modified-since edit: the day number of its text, 0
    // when it is empty or no date.
    static int SinceDay(const CString& text);

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
    void OnPageLoaded() override;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // One request of a run: an object's script, or a table's foreign keys.
    struct SRunItem {
        const SDbObject* object = nullptr;
        bool foreign_keys = false;
        CString name; // what $(NAME) stands for in its file's name
    };

    // An object of an extra kind as the server listed it, with its place
    // in a run (ScriptRank's scale).
    struct SExtraObject {
        SDbObject object;
        int rank = 0;
    };

    void LoadExtraObjects();
    void FillTypeList(int since_day);
    // The type's upper-case name, or an extra object's kind.
    static CString ItemTypeName(const SDbObject& object);
    int RankOf(const SDbObject& object) const;
    void PlanRun();
    DWORD ItemFlags(std::size_t index) const;
    CString UniquePath(const CString& path);
    void WriteRunOrder();
    bool PassesSince(const SDbObject& object) const;
    void ApplyFileControls();
    void ApplyFileModeRule();
    void OnBrowse();
    SScriptVariables VariablesFor(const SDbObject* object) const;
    // The values for a single output, which holds the database: $(SCHEMA),
    // $(OWNER) and $(NAME) are the database's (on PostgreSQL the schema's)
    // name.
    SScriptVariables DatabaseVariables() const;
    void RunDropPass();
    void RequestCurrent();
    void OnRequestDone();
    void WriteScript(const SRunItem& item, const CString& text);
    void WriteObjectFile(const SRunItem& item, const CString& text);
    void Finish();
    void SetWorking(bool working);

    std::unique_ptr<KConnectionHandler> m_connection;
    CTextEditView* m_view = nullptr;
    CString m_database;
    QListWidget* m_types = nullptr;
    QLabel* m_progress = nullptr;
    QEventLoop* m_loop = nullptr;

    DWORD m_scripting_options = 0;
    DWORD m_script_include = 0;
    DWORD m_run_options = 0; // ScriptingOptions of the running run
    DWORD m_flags = 0;       // script flags of the main pass
    int m_since_day = 0;
    CString m_directory; // as typed
    CString m_expanded_directory;
    CString m_file_name;
    CString m_output_path;
    SFile m_output;
    ETextEncoding m_encoding = ETextEncoding::Utf8; // of the running run's files
    bool m_to_file = true;
    // The objects as the connection's worker published them when the run
    // began, held for the run: m_objects points into it.
    std::shared_ptr<const KObjectSnapshot> m_published_objects;
    // The extra objects of the database, loaded with the dialog; the rank
    // of each by its address.
    std::deque<SExtraObject> m_extras;
    std::map<const SDbObject*, int> m_extra_ranks;
    std::vector<const SDbObject*> m_objects; // collected, in the list's order
    std::vector<SRunItem> m_items;           // in run order
    bool m_setup_written = false;            // the drop pass began with the session setup
    std::vector<CString> m_written_paths;    // file per object, in run order
    CString m_run_order_path;
    std::size_t m_index = 0;
    int m_handled = 0;
    bool m_working = false;
    bool m_stop = false;
    CString m_failure_text; // why the run ended early, when a request could not be sent
};
