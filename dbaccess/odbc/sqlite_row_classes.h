#pragma once
// The storage classes SQLite gives the values of a result's first row. The
// SQLite3 driver, stepping rows as they are fetched, describes every
// expression alike (VARCHAR of 255) and hands each value over as text, so
// the text '3' and the number 3 reach the program the same. SQLite itself
// knows each value's class: the library the driver binds to is asked to call
// back on every row it steps (its row trace, set on each connection it opens
// from the start on), and the first row stepped on the fetching thread while
// a catch is open is kept.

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

// Has the trace set on every connection the library opens from now on.
// Call it once the library's settings are made (it starts the library) and
// before the driver connects; later calls do nothing. False when the library
// or its functions cannot be found: nothing is caught then.
bool WatchConnections();

// Opens a catch on this thread: the next row any statement steps on it is
// kept. Rows stepped on other threads are not.
void BeginFirstRow();
// Closes the catch and gives the classes of the row caught, one per column;
// empty when no row was stepped (an empty result, no trace).
std::vector<EStorageClass> EndFirstRow();

} // namespace sqlite_rows
