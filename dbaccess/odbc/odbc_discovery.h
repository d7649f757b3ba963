#pragma once
// Finding installed ODBC drivers and data sources. The driver manager's two
// configuration files stand for the platform's ODBC registry keys:
//
//   odbcinst.ini  the installed drivers, one section per driver name, whose
//                 "Driver64" or "Driver" value names the driver's library
//                 ($ODBCSYSINI/odbcinst.ini, else /etc/odbcinst.ini;
//                 $ODBCINSTINI names another file in that folder)
//   odbc.ini      the data sources, one section per name, whose "Driver"
//                 value is a driver name or a library file: the user's file
//                 ($ODBCINI, else ~/.odbc.ini) before the system's
//                 ($ODBCSYSINI/odbc.ini, else /etc/odbc.ini), as the driver
//                 manager reads them
//
// Both are read in full at every question, so a driver installed while the
// program runs is found at the next connect, and within a limit of 4 MB that
// holds while reading (a file linked to a device or to one of /proc may never
// end). A missing or unreadable file has no entries; only the data-source
// list says why a file could not be read, and only it waits on a pipe in a
// file's place (see EnumOdbcDataSources): every other question may come from
// the window thread, and there a pipe is not read.
//
// A driver list is the DBMS type's "ODBCDrivers" option: driver names or
// library files separated by ';' or ','. Any thread may call these.

#include <atomic>
#include <vector>

#include "platform/core/c_string.h"

// One entry of a data-source list.
struct SDataSourceEntry {
    CString name;
    CString description;
    bool isDsn = false; // an ODBC data source name rather than a server name
};

// The files read, from the environment at each call.
struct SOdbcIniFiles {
    CString drivers;        // odbcinst.ini
    CString system_sources; // the system's odbc.ini
    CString user_sources;   // the user's odbc.ini; empty when no home folder is known
};
SOdbcIniFiles GetOdbcIniFiles();

// The folder relative driver files resolve in (the driver manager's own
// driver folder), without a trailing '/'.
CString GetOdbcDriverFolder();

// The path to load for a driver file as odbcinst.ini or an option names it:
// an absolute path as it is; a relative one inside the driver folder when it
// exists there, else unchanged (the loader then searches its own folders).
CString ResolveDriverFile(const char16_t* file);

// True when a driver-list entry names a library file rather than a driver:
// it ends in ".dll" or ".so", or holds ".so." (a versioned library).
bool IsDriverFileEntry(const char16_t* entry);

// The installed driver names, in ordinal order.
std::vector<CString> GetInstalledDrivers();

// The first installed driver, in ordinal order, whose name begins with a
// list entry (ignoring case), trying the entries in order; empty when none.
CString FindInstalledDriver(const char16_t* driver_list);

// The library file an installed driver's entry names ("Driver64", else
// "Driver"), resolved with ResolveDriverFile; empty when the driver is not
// installed or names no file.
CString GetInstalledDriverFile(const char16_t* driver_name);

// The "Driver" value of a data source (user file first); empty when the name
// is no data source.
CString GetDataSourceDriver(const char16_t* data_source);

// The file a SQLite connect opens: the database when one is named, else the
// server when it names a file (holds a '/'), else the "Database" value of
// the data source the server names. Empty when none is known.
CString GetSqliteConnectFile(const CString& server, const CString& database);

// True when `server` is a data source whose driver value contains one of the
// list's entries (ignoring case). The scan stops at the first entry ending in
// ".dll": entries after a Windows library name are never compared. False for
// an empty list.
bool IsDataSourceOfDrivers(const char16_t* server, const char16_t* driver_list);

// Appends the data sources (user file first, each name once). Without a
// driver list (null or empty) every source as {name, description, false};
// with one only the sources IsDataSourceOfDrivers accepts, as
// {name, description, true}. True with `error` empty when both files were
// read (a missing one counts as empty); false with `error` naming each file
// that could not be read and why, one a line ("Failed to load file: <path>
// (larger than 4 MB)"), the other file's sources appended all the same.
//
// `stop`, when given, belongs to whoever asked, from a thread other than the
// window thread: there a pipe in a file's place is a slow source to wait for,
// read as its writer writes; setting `stop` (the asker is gone) ends the read
// within a moment, and what was not read is left out without a word.
// Without it a pipe is refused as a file that is not a regular one.
bool EnumOdbcDataSources(std::vector<SDataSourceEntry>& list, const char16_t* driver_list, CString& error,
                         const std::atomic<bool>* stop = nullptr);

// SQL Server instances on the network: there is no network browse here, so
// nothing is added and the result is true with `error` empty.
bool EnumSqlServers(std::vector<SDataSourceEntry>& list, CString& error, const char16_t* driver_list);

// Informix SqlHosts entries: none are configured here; nothing is added, true.
bool EnumInformixSqlHosts(std::vector<SDataSourceEntry>& list);
