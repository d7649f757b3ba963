#pragma once
// The values SQLite steps, as SQLite holds them. The SQLite3 driver, stepping
// rows as they are fetched, describes every expression alike (VARCHAR of 255)
// and hands each value over as text, so the text '3' and the number 3 reach
// the program the same, and a REAL with 15 digits. SQLite itself knows each
// value's class and double: the library the driver binds to is asked to call
// back on every row it steps (its row trace, set on each connection it opens
// from the start on), and the rows stepped on the fetching thread while a
// catch is open are kept.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sqlite_rows {

// A value's storage class, as SQLite numbers them.
enum class EStorageClass {
    Unknown = 0,
    Integer = 1,
    Float = 2,
    Text = 3,
    Blob = 4,
    Null = 5,
};

// What is asked of SQLite for one column of each row stepped. Reaching a
// value takes the connection's lock (a second entry: the trace runs inside
// the step, which holds it), so a column is asked only what the fetch uses:
// its values' storage classes where they type the column or may hold a REAL
// the driver rounds, the double alone where the column is bound as a double
// (the driver's reading of the row says whether it is a number).
// A text is watched for a NUL where the column is of texts (Text) and where
// its class is asked (Class): the driver hands a text over cut at its first
// NUL, so the whole of one that holds a NUL is kept (TextWithNulAt).
enum class EWatch : unsigned char {
    None,
    Class,  // the storage class, and the double of a REAL
    Double, // the double, recorded as a REAL
    // Nothing per row: the statement stepped is kept, so that the current
    // row's value can be asked about where the driver's reading of it says
    // it is of another class than the column's (LiveClassAt).
    Live,
    // A column of texts: nothing but the whole of a text holding a NUL is
    // kept; the statement is kept as for Live.
    Text,
};

// The rows SQLite stepped on one thread while a catch was open, all of one
// statement (the first one stepped): for the watched columns, each value's
// storage class and, for a REAL, its double as SQLite holds it. The SQLite3 driver writes a REAL as
// text with 15 significant digits and reads its doubles back from that text,
// so that 0.1 + 0.2 reaches a program as 0.3 and the largest double as
// infinity; the values here are the ones SQLite stores.
class KSteppedRows {
public:
    // No rows; the room of earlier ones and the watched columns are kept
    // for the next.
    void Clear() {
        m_rows = 0;
        m_columns = 0;
        m_statement = nullptr;
        m_nul_texts.clear();
    }
    // The columns asked about (by column number from 0, SQLite's); the
    // others read Unknown. True when any column is watched (Live ones too).
    bool Watch(const std::vector<EWatch>& columns);
    // Whether a column (by SQLite's number, from 0) is asked about.
    bool Watches(int column) const;
    int GetRowCount() const {
        return m_rows;
    }
    // Unknown for a row or column not caught.
    EStorageClass ClassAt(int row, int column) const {
        return IsValue(row, column) ? m_classes[Index(row, column)] : EStorageClass::Unknown;
    }
    // The REAL of a value whose class is Float; false for any other.
    bool RealAt(int row, int column, double& value) const {
        if (ClassAt(row, column) != EStorageClass::Float) {
            return false;
        }
        value = m_reals[Index(row, column)];
        return true;
    }

    // The storage class of a value of the last row caught, asked of the
    // statement, which stays on that row until it is stepped again; Unknown
    // for any other row. With the double of a REAL, the integer of an
    // INTEGER. Only for a row fetched alone (the SQLite3 driver's rowsets
    // step several rows). A BLOB the driver has read as text answers TEXT
    // by then (SQLite's class of a value converted is its last form).
    EStorageClass LiveClassAt(int row, int column, double& real, long long& integer) const;
    // The bytes SQLite holds for a value of the last row caught (a BLOB's,
    // or a text's in UTF-8), as LiveClassAt; false for any other row.
    bool LiveBytesAt(int row, int column, std::vector<std::byte>& bytes) const;
    // The whole UTF-8 text of a value that holds a NUL; false for any
    // other value, and for a row or column not caught.
    bool TextWithNulAt(int row, int column, std::string_view& text) const {
        for (const SNulText& held : m_nul_texts) {
            if (held.row == row && held.column == column) {
                text = held.text;
                return true;
            }
        }
        return false;
    }

    // Whether any text holding a NUL was caught.
    bool HasNulTexts() const {
        return !m_nul_texts.empty();
    }
    // Called by the trace with each row stepped. Where only Live columns
    // are watched a row asks nothing: the statement is kept.
    // The rows kept are those of the last statement stepped: a statement
    // SQLite steps for itself inside the fetch's (reading its statistics as
    // it prepares the fetch's again) has its rows before the fetch's row,
    // which starts the catch afresh.
    void AddRow(void* statement) {
        if (m_rows == 0 || statement != m_statement) {
            if (statement != m_asked_statement) {
                AskStatement(statement);
            }
            m_rows = 0;
            m_nul_texts.clear();
            m_statement = statement;
            m_columns = m_asked_columns;
        }
        if (!m_asked.empty()) {
            KeepAskedValues(statement);
        }
        ++m_rows;
    }
    // The rows caught are those the fetch fetched: their statement is the
    // result's, which lives until the result ends, so that no other
    // statement has its address meanwhile. Only its rows are read by the
    // stride (AskStatement): SQLite's own statements come and go, and one
    // may take the address of another one that went.
    void TakeAsResultStatement() {
        m_result_statement = m_statement;
    }

private:
    // A slot of a row caught (no row is kept where no column is asked
    // about per row).
    bool IsValue(int row, int column) const {
        return row >= 0 && row < m_rows && column >= 0 && column < m_columns && Index(row, column) < m_classes.size();
    }
    std::size_t Index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) + static_cast<std::size_t>(column);
    }

    struct SWatched {
        int column;
        EWatch watch;
    };
    struct SNulText {
        int row;
        int column;
        std::string text;
    };
    // The watched columns a statement has, kept while the same statement
    // comes back fetch after fetch (a row a fetch where the driver takes no
    // rowsets); Watch starts each result afresh, and a result's statement
    // keeps its columns.
    void AskStatement(void* statement);
    // Keeps what is asked of the watched columns for the row stepped.
    void KeepAskedValues(void* statement);
    // Keeps the text of the value when a NUL is among its bytes.
    void KeepTextWithNul(void* value, int column);

    int m_rows = 0;
    int m_columns = 0;
    void* m_statement = nullptr;
    std::vector<SWatched> m_watched;
    // Of m_watched, the columns the statement caught has; worked out for
    // m_asked_statement of m_asked_columns columns.
    std::vector<SWatched> m_asked;
    void* m_asked_statement = nullptr;
    int m_asked_columns = 0;
    // Bytes from one asked column's value to the next column's, in a row of
    // m_asked_statement; 0 where each is asked for.
    std::ptrdiff_t m_stride = 0;
    void* m_result_statement = nullptr;
    std::vector<EStorageClass> m_classes; // row by row, m_columns a row
    std::vector<double> m_reals;          // beside them; set where the class is Float
    std::vector<SNulText> m_nul_texts;    // the few texts holding a NUL, of the rows caught
};

// Has the trace set on every connection the library opens from now on.
// Call it once the library's settings are made (it starts the library) and
// before the driver connects; later calls do nothing. False when the library
// or its functions cannot be found: nothing is caught then.
bool WatchConnections();

// The catch of the fetching thread: open while not null. Opened and closed
// around every fetch, so reached without a call.
inline thread_local KSteppedRows* t_catch = nullptr;

// Opens a catch on this thread: every row any statement steps on it is added
// to `rows` (cleared first) until EndRows. Rows stepped on other threads are
// not. `rows` must outlive the catch.
inline void BeginRows(KSteppedRows& rows) {
    rows.Clear();
    t_catch = &rows;
}
inline void EndRows() {
    t_catch = nullptr;
}

} // namespace sqlite_rows
