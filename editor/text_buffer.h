#pragma once
// CTextBuffer: the text store behind every script editor. It holds the lines
// with their flags and parse cookies, the undo history, the script file's
// line-ending mode and encoding, and the views to tell of every change.
//
// Positions given to the low-level edits (InsertText, DeleteText) are
// character positions; the undoable edits take display columns (tabs
// expanded) and convert. Every edit refuses, returning false and changing
// nothing, while the buffer is read-only. Line queries outside the text answer
// 0 or an empty text.
//
// The file code (load, save, change on disk) lives in its own source file and
// uses the bulk hooks below: Clear, ReserveLines, AppendLine, FinishLoad,
// MarkSaved.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/script_file.h"
#include "editor/syntax_handler.h"
#include "editor/text_view_sink.h"
#include "platform/core/c_string.h"
#include "platform/core/tw_types.h"
#include "platform/core/win_types.h"

// Line flags (bits 0-7 of a line's attributes).
inline constexpr DWORD LF_BOOKMARK = 0x01;
inline constexpr DWORD LF_ERROR = 0x08;
inline constexpr DWORD LF_HIDDEN_HEAD = 0x10;

// Update flags passed to the views with each change.
inline constexpr DWORD UPDATE_DELETE_LINES = 0x03;
inline constexpr DWORD UPDATE_DELETE_CHARS = 0x05;
inline constexpr DWORD UPDATE_LINE_FLAGS = 0x0C;
inline constexpr DWORD UPDATE_NO_REPARSE = 0x08;
inline constexpr DWORD UPDATE_ALL = 0x10;
inline constexpr DWORD UPDATE_MOVE_LINE = 0x20;
inline constexpr DWORD UPDATE_INSERT_LINES = 0x23;
inline constexpr DWORD UPDATE_INSERT_CHARS = 0x25;

// Undo record flags.
inline constexpr int UNDO_DELETE = 0x01;
inline constexpr int UNDO_INSERT = 0x02;
inline constexpr int UNDO_SWAP = 0x04;
inline constexpr int UNDO_CARET = 0x08;
inline constexpr int UNDO_GROUP_START = 0x10;
inline constexpr int UNDO_HAD_SELECTION = 0x20;
inline constexpr int UNDO_COLUMN_SELECTION = 0x40;

// InsertTextWithUndo flags.
inline constexpr DWORD INSERT_AUTO_INDENT = 0x4000;
inline constexpr DWORD INSERT_KEEP_MODIFIED = 0x1000000;

// Tells views how a change moves the positions they keep.
class CUpdateContext {
public:
    CUpdateContext(int start_char, int start_line, int end_char, int end_line)
        : m_start_char(start_char), m_start_line(start_line), m_end_char(end_char), m_end_line(end_line) {
    }
    virtual ~CUpdateContext() = default;
    virtual void AdjustPosition(STextPos& pos) = 0;

    int m_start_char;
    int m_start_line;
    int m_end_char;
    int m_end_line;
};

class CTextBuffer {
public:
    class CInsertContext : public CUpdateContext {
    public:
        using CUpdateContext::CUpdateContext;
        void AdjustPosition(STextPos& pos) override;
    };
    class CDeleteContext : public CUpdateContext {
    public:
        using CUpdateContext::CUpdateContext;
        void AdjustPosition(STextPos& pos) override;
    };
    class CMoveContext : public CUpdateContext {
    public:
        using CUpdateContext::CUpdateContext;
        void AdjustPosition(STextPos& pos) override;
    };

    struct SLineRecord {
        char16_t* text = nullptr; // NUL after the last character
        int length = 0;
        int width = -1; // display columns; -1 while not computed
        // Characters the text has room for; kInTextBlock when the text lies in
        // one of the buffer's load blocks instead of its own allocation.
        int capacity = 0;
        DWORD attributes = 0; // bits 0-7 flags, 8-15 parse cookie, 20-23 hidden depth, 24-25 own line end
    };

    struct SUndoRecord {
        int flags = 0;
        STextPos start;
        STextPos end;
        STextPos caret;
        RECT selection{0, 0, 0, 0};
        // One character stays inside the string object, so typing allocates
        // nothing for its record.
        std::u16string text;
    };

    static constexpr int kInTextBlock = -1;
    static constexpr int kDefaultUndoLimit = 8192;
    // The saved position once the records that led to the saved text are gone:
    // no undo position reaches the saved text again.
    static constexpr int kSavedUnreachable = -1;

    CTextBuffer();
    virtual ~CTextBuffer();
    CTextBuffer(const CTextBuffer&) = delete;
    CTextBuffer& operator=(const CTextBuffer&) = delete;

    // ---- State --------------------------------------------------------------
    bool InitNew();
    void Clear();
    virtual void SetModified(bool modified);
    bool IsModified() const {
        return m_modified;
    }
    void SetReadOnly(bool read_only) {
        m_read_only = read_only;
    }
    bool IsReadOnly() const {
        return m_read_only;
    }
    void SetLineEnding(int mode) {
        m_line_ending = mode;
    }
    int GetLineEnding() const {
        return m_line_ending;
    }
    void SetEncoding(int encoding) {
        m_encoding = encoding;
    }
    int GetEncoding() const {
        return m_encoding;
    }
    // With kScriptEncodingCharset: the iconv name of the file's encoding.
    void SetCharset(const std::string& charset) {
        m_charset = charset;
    }
    const std::string& GetCharset() const {
        return m_charset;
    }
    // The file read last held bytes that are not text in its encoding, shown
    // as U+FFFD; a save writes U+FFFD itself and clears it.
    void SetReadReplacedBytes(bool replaced) {
        m_read_replaced_bytes = replaced;
    }
    bool GetReadReplacedBytes() const {
        return m_read_replaced_bytes;
    }
    void SetTabSize(int tab_size);
    int GetTabSize() const {
        return m_tab_size;
    }
    void SetKeepTabs(bool keep) {
        m_keep_tabs = keep;
    }
    bool GetKeepTabs() const {
        return m_keep_tabs;
    }
    int GetWidestLine() const {
        return m_widest_line;
    }
    void SetSyntaxHandler(ISyntaxHandler* handler) {
        m_syntax_handler = handler;
    }
    ISyntaxHandler* GetSyntaxHandler() const {
        return m_syntax_handler;
    }
    void AttachView(ITextViewSink* view);
    void DetachView(ITextViewSink* view);

    const CString& GetFilePath() const {
        return m_file_path;
    }
    void SetFilePath(const CString& path) {
        m_file_path = path;
    }
    const CString& GetTitle() const {
        return m_title;
    }
    void SetTitle(const CString& title) {
        m_title = title;
    }
    FILETIME GetLastWriteTime() const {
        return m_last_write_time;
    }
    void SetLastWriteTime(FILETIME time) {
        m_last_write_time = time;
    }

    // ---- Hooks for the file code -------------------------------------------
    void ReserveLines(int count);
    // Appends a line at the end without notifying anyone; works while the
    // buffer is not initialised (GetLineCount still answers 0 then). The text
    // is packed into large blocks the buffer keeps until Clear: see
    // m_text_blocks.
    void AppendLine(const char16_t* text, int length);
    // After the lines of a file were appended: initialised, not modified, no
    // history, every line parsed (unless `parse` is false: the lines keep the
    // states ParseLines gave them) and every view told (flag 0x10).
    void FinishLoad(bool parse = true);
    // Parses at most `count` lines from `from` on, each from the state its
    // predecessor ended in, and stores the state each ends in; returns the
    // line to go on from (the line count once all are done). A large load
    // parses its fresh buffer in pieces with this, between which the window
    // answers, instead of in FinishLoad.
    int ParseLines(int from, int count);
    // Replaces this buffer's text with the lines of `source` (appended to it
    // with AppendLine), taking also its line-ending mode, encoding, read-only
    // mark and last-write time; `source` is left empty. The views, syntax
    // handler, title and path stay. The history is dropped, as Clear does;
    // call FinishLoad next to tell the views the whole text changed. A load
    // fills a fresh buffer and takes it only once the file was read whole, so
    // a failed read leaves this text untouched without a staging copy.
    void TakeText(CTextBuffer& source);
    // After a successful save: the saved position becomes the undo position
    // and the modified mark clears.
    void MarkSaved();
    int GetSavedPosition() const {
        return m_saved_pos;
    }
    int GetUndoPosition() const {
        return m_undo_pos;
    }
    int GetUndoRecordCount() const {
        return static_cast<int>(m_undo.size());
    }
    const SUndoRecord& GetUndoRecord(int index) const {
        return m_undo[index];
    }

    // Defined by the file code. `notice`, when given, receives what a save
    // would write differently from the file as read (editor/script_file.h),
    // or an empty text. `progress` is told how the read goes and may stop
    // it (ReadScriptFile); a file of more than `max_bytes` fails the load,
    // with `too_large` set when given. A stopped or failed load leaves the
    // buffer as it was.
    bool LoadFromFile(const char16_t* path, CString* notice = nullptr, const ScriptReadProgress& progress = nullptr,
                      std::int64_t max_bytes = kScriptFileByteLimit, bool* too_large = nullptr);
    bool SaveToFile(const char16_t* path, const char16_t* backup_dir, int encoding, CString& error_text);
    bool IsFileChangedOnDisk();
    static FILETIME GetFileTime(const char16_t* path);

    // ---- Line queries -------------------------------------------------------
    int GetLineCount() const;
    const char16_t* GetLineText(int line) const;
    int GetLineLength(int line) const;
    DWORD GetLineFlags(int line) const;
    DWORD GetParseCookie(int line) const;
    int GetHiddenDepth(int line) const;
    int GetLineWidth(int line);
    int CalcLineWidth(int line);
    int CharToColumn(int line, int char_index) const;
    int ColumnToChar(int line, int column, int* extra = nullptr) const;

    // The break after the line when it keeps one of its own, as its file
    // held it (kLineEndingCrLf, kLineEndingLf, kLineEndingCr);
    // kLineEndingDefault where the buffer's mode stands. A break the user
    // makes takes the mode; one the user joins away goes.
    int GetLineEnd(int line) const;
    void SetLineEnd(int line, int line_ending);
    // The lines a load has appended so far (GetLineCount is 0 until the
    // load finishes).
    int GetLoadedLineCount() const {
        return m_lines.size();
    }

    // ---- Text queries -------------------------------------------------------
    void GetText(int start_line, int start_char, int end_line, int end_char, CString& out,
                 const char16_t* separator = nullptr) const;
    // As GetText, but a line that keeps a break of its own is followed by
    // that break as the file held it: the text as written, for the server.
    void GetTextAsWritten(int start_line, int start_char, int end_line, int end_char, CString& out,
                          const char16_t* separator) const;
    void GetWholeText(CString& out, const char16_t* separator = nullptr) const;
    // The whole text joined by LF, for tests and comparisons.
    std::u16string GetAllText() const;
    int GetWordAt(int line, int column, CString& out) const;
    // Returns the text itself when the buffer keeps tabs and force is not set;
    // otherwise builds the expanded copy in out and returns it. count -1 is
    // the whole NUL-terminated text. With line >= 0 the tab stops line up with
    // that line from the given column.
    const char16_t* ExpandTabs(const char16_t* text, int count, CString& out, int line, int column, bool show_blanks,
                               bool force) const;
    void GetExpandedLine(int line, CString& out, bool show_blanks) const;

    // ---- Line flags, bookmarks, hidden lines --------------------------------
    void SetLineFlag(int line, DWORD flag, bool set, bool exclusive);
    void ClearLineFlags(DWORD flag);
    int FindLineWithFlag(DWORD flag) const;
    int FindFirstBookmark() const {
        return FindLineWithFlag(LF_BOOKMARK);
    }
    int PrevBookmark(int line) const;
    int NextBookmark(int line) const;
    int HideLines(int first, int last, bool hide);
    bool IsLineHidden(int line) const;
    int GetVisibleLine(int line) const;
    int MoveVisibleLines(int line, int count) const;
    int CountVisibleLines(int from, int to) const;

    // ---- Low-level edits (no undo record) ----------------------------------
    bool InsertText(int line, int char_index, int start_column, const char16_t* text, int length, STextPos& end,
                    bool notify = true);
    bool DeleteText(STextPos start, STextPos end, const RECT* block_rect = nullptr);
    bool ChangeCaseInPlace(STextPos start, STextPos end, bool upper);
    void UpdateViews(CUpdateContext* context, DWORD flags, int line);

    // ---- Undoable edits -----------------------------------------------------
    bool InsertTextWithUndo(ITextViewSink* view, int line, int column, const char16_t* text, int length, bool is_column,
                            STextPos& end, bool notify = true, DWORD flags = 0);
    bool DeleteRangeWithUndo(ITextViewSink* view, STextPos start, STextPos end, const RECT* block_rect, STextPos caret,
                             int record_flags = 0);
    bool NormalizeRange(STextPos& start, STextPos& end, int& start_extra, int& end_extra) const;
    bool TrimTrailingBlanks();
    // Removes up to one tab stop of leading blanks from every line of the block
    // at its column, as one undo group unless a group is already open.
    void UnindentColumns(ITextViewSink* view, STextPos& block_start, STextPos& block_end);
    bool MoveLine(STextPos& caret, bool up, ITextViewSink* view = nullptr);

    // ---- Undo history -------------------------------------------------------
    void AddUndoRecord(int type, STextPos start, STextPos end, STextPos caret, const RECT& selection, int extra_flags,
                       std::u16string_view text);
    void AddCaretUndoRecord(ITextViewSink* view);
    void BeginUndoGroup();
    void FlushUndoGroup();
    bool IsUndoGroupOpen() const {
        return m_group_open;
    }
    // InitNew and FinishLoad put the limit back to kDefaultUndoLimit.
    void SetUndoLimit(int limit) {
        m_undo_limit = limit;
    }
    void SuspendUndo(bool suspend) {
        m_undo_suspended = suspend;
    }
    bool CanUndo() const {
        return m_undo_pos > 0;
    }
    bool CanRedo() const {
        return m_undo_pos < static_cast<int>(m_undo.size());
    }
    bool Undo(ITextViewSink* view, STextPos& caret, STextPos& sel_start, STextPos& sel_end);
    bool Redo(ITextViewSink* view, STextPos& caret, STextPos& sel_start, STextPos& sel_end);

    // How many times the syntax handler was asked since the counter was reset;
    // benchmarks use it to show how far a change re-parses.
    long long GetParseCount() const {
        return m_parse_count;
    }
    void ResetParseCount() {
        m_parse_count = 0;
    }

private:
    // The line records in blocks of about kBlockLines, so that inserting or
    // removing lines moves one block's records and the block starts, never the
    // records of the whole text: a line break in a script of a million lines
    // costs microseconds. Sequential access stays O(1) through the last block
    // found.
    class CLineStore {
    public:
        static constexpr int kBlockLines = 1024;

        int size() const {
            return m_size;
        }
        bool empty() const {
            return m_size == 0;
        }
        SLineRecord& operator[](int index) {
            const int block = Locate(index);
            return m_blocks[block][index - m_starts[block]];
        }
        const SLineRecord& operator[](int index) const {
            const int block = Locate(index);
            return m_blocks[block][index - m_starts[block]];
        }
        void push_back(const SLineRecord& rec);
        void Insert(int index, const SLineRecord* records, int count);
        // Removes [first, last); the records' texts are the caller's to free.
        void Erase(int first, int last);
        void clear();
        void ReserveBlocks(int lines);

    private:
        int Locate(int index) const;
        void SplitBlock(int block);
        void Restart(int from_block);

        std::vector<std::vector<SLineRecord>> m_blocks;
        std::vector<int> m_starts; // index of each block's first line
        int m_size = 0;
        mutable int m_cache = 0;
    };

    SLineRecord MakeLine(const char16_t* text, int length) const;
    static void FreeLine(SLineRecord& rec);
    void AppendToLine(SLineRecord& rec, const char16_t* text, int length);
    void SetLineLength(SLineRecord& rec, int length);
    int ComputeWidth(const SLineRecord& rec) const;
    void SyncModifiedWithHistory();
    void TrimOldestGroup();
    void SwapLines(int upper);

    bool m_initialised = false;
    bool m_read_only = false;
    bool m_modified = false;
    int m_line_ending = 0;
    int m_undo_limit = kDefaultUndoLimit;
    bool m_undo_suspended = false;
    int m_tab_size = 4;
    bool m_keep_tabs = true;
    int m_widest_line = 0;
    CString m_work_text;
    ISyntaxHandler* m_syntax_handler = nullptr;
    CLineStore m_lines;
    // The texts of appended lines, packed one after the other (each with its
    // NUL): a large load then costs a few large allocations instead of one per
    // line, which saves the allocator's time and its per-line overhead. A line
    // edited to grow moves to its own allocation; its old place, like that of
    // a deleted line, is given back only when Clear drops the blocks.
    std::vector<std::unique_ptr<char16_t[]>> m_text_blocks;
    char16_t* m_block_free = nullptr;
    std::size_t m_block_left = 0;
    std::deque<SUndoRecord> m_undo;
    int m_undo_pos = 0;
    int m_saved_pos = 0;
    bool m_group_open = false;
    bool m_start_group = false;
    // Index of the first record of the group still open, -1 when none: that
    // group is never trimmed, however long it grows.
    int m_open_group_first = -1;
    CString m_file_path;
    CString m_title;
    FILETIME m_last_write_time{0, 0};
    int m_encoding = kScriptEncodingUtf8;
    bool m_read_replaced_bytes = false;
    std::string m_charset;
    std::vector<ITextViewSink*> m_views;
    long long m_parse_count = 0;
};

// Closes the undo group it opened, when it goes out of scope. It opens one
// only when no group is open, so nested operations join the outer group.
class KUndoGroupGuard {
public:
    explicit KUndoGroupGuard(CTextBuffer& buffer) : m_buffer(buffer), m_armed(!buffer.IsUndoGroupOpen()) {
        if (m_armed) {
            m_buffer.BeginUndoGroup();
        }
    }
    ~KUndoGroupGuard() {
        if (m_armed) {
            m_buffer.FlushUndoGroup();
        }
    }
    KUndoGroupGuard(const KUndoGroupGuard&) = delete;
    KUndoGroupGuard& operator=(const KUndoGroupGuard&) = delete;

private:
    CTextBuffer& m_buffer;
    bool m_armed;
};
