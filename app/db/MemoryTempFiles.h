#pragma once
// A file system for SQLite connections whose temporary files (those SQLite
// opens without a name: a sort's spilled runs, the temporary database, a
// statement journal) are kept in the process's memory; every named file (the
// database, its log and shared index) goes to SQLite's default file system
// unchanged.
//
// The cipher encrypts the database and its log only: a temporary file on the
// disk would hold its rows or a sort's keys in the clear. A connection opened
// with this file system may therefore use temp_store = FILE, whose sorter
// keeps its keys together in one block (and hands runs beyond the page
// cache's size to worker threads), and still never write a temporary byte to
// the disk.

struct sqlite3;

namespace tolvane::db {

// The name to open connections with (Connection::open's `vfs`); the file
// system is registered on the first call (not as the default one).
const char* memoryTempFilesVfsName();

// Whether the connection's main database was opened with that file system.
bool keepsTempFilesInMemory(sqlite3* handle);

}  // namespace tolvane::db
