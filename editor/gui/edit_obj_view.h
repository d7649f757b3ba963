#pragma once
// CEditObjView: the view of one script tab of a query window. It owns the
// tab's text buffer, is the buffer's syntax handler, and gives the query
// window the text to execute in four ways, each with the script line on which
// that text begins (so that server errors mark the right lines):
//   - GetTextToExecute: the selection, or the whole text (first line 0);
//   - GetCurrentLineText: the caret line;
//   - GetStatementAtCaret: exactly the character range the dialect's splitter
//     gives the statement at the caret, never the whole lines around it, so a
//     neighbouring statement on the same line does not run with it;
//   - GetBlockAtCaret: the lines between blank lines around the caret.
// It loads and saves the tab's script file, and answers the query window's
// other calls (copy as source, locate a definition, the find exchange).
//
// The dialect is reached through the query window's connection; without one,
// every language-aware operation answers nothing (no statement, first line
// -1) and plain editing, loading and saving still work.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "editor/gui/sql_syntax_colorizer.h"
#include "editor/gui/text_edit_view.h"
#include "editor/statement_at_caret.h"
#include "editor/syntax_handler.h"
#include "editor/text_buffer.h"
#include "foundation/delegate.h"
#include "foundation/gui_event.h"
#include "foundation/intelli_sink.h"
#include "platform/core/c_string.h"
#include "platform/core/window_messages.h"
#include "resources/resource_ids.h"

class CSQLScriptor;
class KConnectionHandler;
class KObjectSnapshot;
struct SDbObject;
struct SQualifiedName;

// What a script view asks of the program around it. The query window answers
// with the application's cached settings and its own folder; a view without a
// host reads the settings itself and saves from the documents folder.
class IScriptViewHost {
public:
    virtual ~IScriptViewHost() = default;
    // The formatter's option word (the stored "SQLFormatter" word with the
    // editor's capitalisation bits).
    virtual DWORD GetFormatterFlags() = 0;
    // The script file filter in the program's form ("Name|*.sql|...||").
    virtual CString GetScriptFileFilter() = 0;
    // The folder Save As opens in; empty for the dialog's own choice.
    virtual CString GetScriptFolder() = 0;
    // A script was saved under a new name.
    virtual void OnScriptSavedAs(const CString& path) = 0;
};

// The context-menu request fired through the view's event source.
inline constexpr int kGuiEventContextMenu = 4;
// Editor option (section "Editor", "Options"): Execute needs a selection.
inline constexpr int kOptionDisableWholeScriptExecute = 0x200;
// Editor option: the outline margin is shown.
inline constexpr int kOptionOutlineMargin = 0x100;
// The tab size when "TabSize" is missing, empty or 0.
inline constexpr int kDefaultEditorTabSize = 4;
// "TabSize" is kept as text: its leading number, or kDefaultEditorTabSize
// for an empty, zero or unreadable text.
int ParseEditorTabSize(const CString& text);
// The IntelliSense switches of section "Editor", in the order of the view's
// switch array.
enum class EIntelliSwitch {
    Enabled,
    SystemTables,
    SystemProcedures,
    Schemas,
    AutoComplete,
    AutoCompleteKeywords,
    AutoCompleteUser,
    AutoCompleteSystem,
    Count
};

class CEditObjView : public CTextEditView, public ISyntaxHandler, public IIntelliSenseSource {
    Q_OBJECT

public:
    // The dialect of the connection, asked at every use (the connection makes
    // its dialect when it starts, and may change it).
    using DialectSource = std::function<CSQLScriptor*()>;

    explicit CEditObjView(QWidget* parent = nullptr);
    ~CEditObjView() override;

    // ---- Connection --------------------------------------------------------------------------
    // Set by the query window before the view is shown; not owned, may be
    // null. `dialect_of` reads the connection's dialect (for a
    // KConnectionHandler: its GetDialect).
    void SetConnection(KConnectionHandler* connection, DialectSource dialect_of);
    KConnectionHandler* GetConnection() const {
        return m_connection;
    }
    // Null without a connection or before the connection made its dialect.
    CSQLScriptor* GetDialect() const;
    // Whether the connection is in Production mode (its own colours); asked
    // whenever the settings are applied. None: never.
    void SetProductionSource(std::function<bool()> is_production) {
        m_is_production = std::move(is_production);
    }
    // The query window; not owned, may be null.
    void SetHost(IScriptViewHost* host) {
        m_host = host;
    }

    // ---- Settings ----------------------------------------------------------------------------
    // Applies section "Editor": the editor and printer fonts, tab size and
    // keep tabs, selection margin, line numbers, outline margin, virtual
    // spaces, I-beam caret, auto indent, proportional font, capitalisation,
    // the IntelliSense switches, completion and editor options; and the
    // Production-mode colours. With kSettingsColorsOnly only the colours.
    // The query window runs it when it makes the view (reason 1); after that
    // WM_SETTINGS_CHANGED runs it.
    void OnSettingsChanged(WPARAM reason);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    int GetCompletionOptions() const {
        return m_completion_options;
    }
    bool GetIntelliSwitch(EIntelliSwitch which) const {
        return m_intelli_switches[static_cast<int>(which)];
    }
    // The option word Format SQL hands the formatter.
    DWORD GetFormatterFlags() const;

    // ---- ISyntaxHandler ----------------------------------------------------------------------
    // Without a colouring handler installed the lines stay plain.
    DWORD ParseLine(DWORD cookie, const char16_t* text, int line, int length, std::vector<SColorRun>* runs,
                    int first_column, int last_column) override;
    bool IsCapitalizedWord(const char16_t* word, DWORD view_flags) override;
    bool GetMatchRange(STextPos& start, STextPos& end) override;
    // The SQL colouring and match highlighting of the view's buffer; it reads
    // the connection's dialect.
    CSqlSyntaxColorizer& GetColorizer() {
        return m_colorizer;
    }

    // ---- Completion (edit_obj_completion.cpp) ------------------------------------------------
    // What the completion list offers and how a chosen item is written;
    // nothing without a connection or with IntelliSense off.
    int FillCompletionList(STextPos position, const CString& word, char16_t trigger, int mode,
                           IIntelliSenseSink& sink) override;
    bool GetParameterTip(CString& word, char16_t trigger, CString& signature) override;
    void FormatCompletionItem(CString& text, IntelliData data, bool after_dot) override;
    bool IsCompletionTrigger(char16_t ch) override;
    // Speed typing (editor/speed_typing.h): a shortcut's text, and a
    // shortcut call with its arguments filled in.
    bool FindSpeedTyping(const CString& word, CString& text) override;
    bool ExpandSpeedTypingCall(const CString& call, char16_t ch, CString& text) override;
    COLORREF GetItemColor(int column, IntelliData data) override;
    // The objects of the cache of a type in the mask, as items (fill flags
    // 4: system objects only when flagged for lists).
    int FillObjectList(IIntelliSenseSink& sink, const KObjectSnapshot& cache, const SDbObject* scope, DWORD type_mask,
                       DWORD flags);
    // The context scan's tables around the place: with flags 1 the columns
    // of tables without alias, 2 the aliases, 4 only aliases the word
    // begins, 8 a sorted list, 0x10 the join conditions of the foreign keys
    // the tables take part in (0x20: each after the partner table's name
    // and ON, as a JOIN needs).
    int FillContextList(STextPos at, const CString& word, IIntelliSenseSink& sink, DWORD flags);
    // The objects of the cache whose owner is `owner` (a qualifier that
    // names no object), as items.
    int FillOwnerObjects(IIntelliSenseSink& sink, const CString& owner);
    // What a qualifier and a dot list in a statement of `kind`: an alias's
    // or an object's members, an owner's or a schema's objects.
    int FillMemberList(IIntelliSenseSink& sink, CSQLScriptor& dialect, STextPos position, const CString& word,
                       int kind);
    // The object a table name of the statement names, also in a schema whose
    // objects the cache does not hold yet (read once, as the schema's name and
    // a dot read them); null when there is none.
    const SDbObject* FindStatementTable(CSQLScriptor& dialect, const SQualifiedName& table);
    // Whether the schema or owner the object belongs to is the connection's
    // current database.
    bool IsInCurrentDatabase(CSQLScriptor& dialect, const SDbObject& object) const;
    // The completion option SortTableCols: a table's columns in name order.
    bool GetIntelliSortColumns() const {
        return (m_completion_options & 0x100) != 0;
    }
    // The keywords of the dialect and the common table whose kind flags
    // share a bit with `kinds`.
    int FillKeywordList(IIntelliSenseSink& sink, CSQLScriptor& dialect, DWORD kinds);
    // The requests completion makes of the connection: the object cache of
    // the current database, and an object's members (its signature into the
    // dialect's ScriptText). Set by the query window; without them the
    // caches are used as they are.
    struct SCatalogRequests {
        std::function<bool()> load_objects;
        std::function<bool(const SDbObject& object)> describe_object;
        // The foreign keys the cache load left for their first use.
        std::function<bool()> load_foreign_keys;
    };
    void SetCatalogRequests(SCatalogRequests requests) {
        m_catalog = std::move(requests);
    }
    // A script changed the database's objects (CREATE, DROP, ALTER): the
    // next completion reads the object cache again.
    void OnObjectsChanged() {
        m_objects_stale = true;
        m_reloaded_for.Empty();
    }
    // Whether the object's members (columns, parameters) are known; asks the
    // connection once when they are not.
    bool EnsureObjectDescribed(const SDbObject& object);
    // Completion reads the published copies of the dialect's object caches,
    // never the caches, which the connection's worker may be refilling. Takes
    // the copies published last; the ones taken before stay alive until the
    // next list is filled, for the items that point into them.
    void TakeCompletionObjects(CSQLScriptor& dialect);
    const KObjectSnapshot& GetCompletionObjects(bool more_objects) const;
    // CSQLScriptor::FindObject on the copies taken.
    const SDbObject* FindCompletionObject(CSQLScriptor& dialect, const SDbObject& pattern) const;

    bool IsCaretInCommentOrString() override;
    // "-- " when the dialect's comment styles include "--" followed by a
    // blank, "--" otherwise and without a connection.
    CString GetLineComment() override;

    // ---- CTextView ---------------------------------------------------------------------------
    CTextBuffer* GetTextBuffer() override {
        return &m_text_buffer;
    }
    void GetPrintHeader(int page, CString& out) override;
    COLORREF GetColor(int kind) override;
    // An error-marked line takes the error colours (white on red).
    bool GetLineColors(int line, COLORREF& background, COLORREF& text) override;
    // The text view's own work, then the match highlighting.
    void OnCaretMoved() override;
    void OnModifiedChanged(bool modified) override;
    void OnFindRequest(int kind, void* data) override;
    bool OnCommand(int command) override;
    bool OnUpdateCommand(int command, bool& enabled, bool& checked) override;

    // ---- What the query window calls ---------------------------------------------------------
    // The selection or the whole text, lines joined by the separator; the
    // first line of the text (0 for the whole text).
    int GetTextToExecute(CString& out, const char16_t* separator);
    // The statement at the caret (the splitter's exact range, its terminator
    // not included), lines joined by LF; first_line gets its line, or -1 with
    // an empty text when there is none or no connection.
    const CString& GetStatementAtCaret(int& first_line);
    // The block of lines around the caret between blank lines, joined by LF.
    const CString& GetBlockAtCaret(int& first_line);
    // With DisableWholeScriptExecute, only while text is selected.
    bool CanExecuteText() const;
    // Selects the statement at the caret (Select SQL Block).
    void SelectStatementAtCaret();
    // Copies the selection as a string constant of C++, C# or Java
    // (kCopyCpp, kCopyCSharp, kCopyJava).
    void CopyAsLanguage(int kind);

    // Loads the file into the buffer; on failure the buffer is reset to one
    // empty line and false is answered (the caller shows the message). The
    // title becomes the file name. A large file loads under a modal progress
    // window with Cancel while the program keeps answering; a cancelled load
    // answers false with `*cancelled` set and leaves the buffer as it was
    // (the view itself may be gone when the program closed it meanwhile).
    // What a save would write differently (script_file.h) shows in a box,
    // unless `quiet`: a run nobody watches waits on no box, and the load has
    // logged it.
    bool LoadScript(const CString& path, bool* cancelled = nullptr, bool quiet = false);
    // True when the caller may go on (saved, nothing to save, or the user
    // declined); false when the user cancelled or writing failed (the error
    // was shown). `save_as_path` stands in for the Save As dialog's answer:
    // empty asks the user (KFileDialog: default suffix ".sql", the host's
    // script file filter, the encoding list showing the buffer's encoding,
    // the host's folder). When the encoding cannot hold a character of the
    // text, nothing is written and the user is offered UTF-8, or Save As to
    // choose another encoding; declining keeps the script modified.
    bool SaveScript(bool save_as, bool silent, const CString& save_as_path = CString(), int encoding = -1);
    // Finds the line that defines the object (CREATE, ALTER or REPLACE on it;
    // FUNCTION or PROCEDURE for routines), selects it and focuses the view.
    // False when no such line holds the name.
    bool LocateObjectDefinition(const CString& name, DWORD object_type);

    // Go To Line: to the partner of the match shown at the caret (a bracket,
    // block keyword or region), else to a line the user enters.
    void OnGoToLine();
    // Mark All: the one-line selection or the word at the caret is marked
    // everywhere, or unmarked when it already is.
    void OnMarkAll();
    // The statement highlight's kept split (tests and benchmarks).
    const KStatementMap& GetStatementMap() const {
        return m_statement_map;
    }
    // The encoding pane: "ANSI", "UNICODE", "UTF-8" or "UTF-8+bom".
    CString GetEncodingPaneText() const;
    // The edit view's panes and the encoding pane (ID_INDICATOR_ENCODING).
    bool GetPaneText(int pane, CString& text) override;

    void SetEditorOptions(int options) {
        m_editor_options = options;
    }
    int GetEditorOptions() const {
        return m_editor_options;
    }
    // Subscribers (the query window) receive the context-menu requests.
    KDelegate<KGuiEvent>& GetEventSource() {
        return m_events;
    }
    // The backup folder of saves: "BackupDir" when "BackupFiles" is on.
    CString GetBackupFolder() const;

    // The find text and flags every script view shares with the find and
    // replace dialogs, and how the dialogs open (set by the main frame).
    struct SSharedFind {
        CString text;
        unsigned flags = 0;
        CString replace_text;
        unsigned replace_flags = 0;
        std::function<void(int kind)> open_dialog;
    };
    static SSharedFind& SharedFind();
    // The open_dialog kind of Find from a result grid (0 Find and 2 Replace
    // come from the script views).
    static constexpr int kFindRequestGrid = 3;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The Save As dialog, starting at `path` (the title when empty) with the
    // encoding (kScriptEncodingKeep: the buffer's) chosen, ANSI disabled in
    // the list unless `offer_ansi`; false when the user cancelled. On true
    // both hold the user's choice.
    bool AskSaveAsPath(CString& path, int& encoding, bool offer_ansi);
    // Writes the buffer to the path; `new_name` makes the path the script's
    // own on success. See the .cpp for an encoding that cannot hold the text.
    bool SaveToPath(CString path, const CString& backup, int encoding, bool new_name);
    // Marks the statement at the caret as a whole-line range when the word
    // at the caret begins one (the statement highlight).
    void HighlightStatementAtCaret(STextPos caret);

    CSqlSyntaxColorizer m_colorizer;
    CTextBuffer m_text_buffer;
    // The statement highlight's split of the buffer, kept between caret
    // moves; declared after the buffer it watches.
    KStatementMap m_statement_map;
    CString m_work_text;
    CString m_execute_text;
    int m_editor_options = 0;
    KDelegate<KGuiEvent> m_events;
    KConnectionHandler* m_connection = nullptr;
    DialectSource m_dialect_of;
    std::function<bool()> m_is_production;
    IScriptViewHost* m_host = nullptr;
    int m_completion_options = 0;
    bool m_intelli_switches[static_cast<int>(EIntelliSwitch::Count)] = {};
    SCatalogRequests m_catalog;
    // The object cache was asked for once already (an empty database stays
    // empty without asking at every key).
    bool m_objects_requested = false;
    // The last qualifier the cache was read again for: a name the cache does
    // not know may be an object the window's own scripts made after it was
    // filled, but one reading per name is enough.
    CString m_reloaded_for;
    bool m_objects_stale = false;
    std::shared_ptr<const KObjectSnapshot> m_completion_objects; // Objects, as published
    std::shared_ptr<const KObjectSnapshot> m_completion_more;    // MoreObjects, as published
    std::vector<std::shared_ptr<const KObjectSnapshot>> m_completion_retired;
    // The "#" tables completion met that the published cache does not hold,
    // made here (the live cache is the connection worker's); in a deque, so
    // what FindCompletionObject returned stays where it is.
    mutable std::deque<SDbObject> m_temp_objects;
};
