// The library's index in an SQLite file in the library folder ("library.sqlite"), the
// default back end. Paths in it are relative to the library folder, so the folder can move
// as a whole.
//
// Journal mode WAL (readers never wait for the writer), a busy timeout for writers of other
// connections, bound parameters only. The search parts are SQLite's own: notes through an
// FTS5 table, the GPS boxes through an R*Tree.
//
// Schema versions (PRAGMA user_version), each reached by one migration in one transaction:
//   1  the plain layout: recordings, trips, trip marks, events, cards, settings
//   2  the search parts, filled from the rows already there: the FTS5 tables of the
//      recordings' and trips' notes (kept up to date by triggers) and the R*Tree of the
//      recordings' GPS boxes
// A library of a later version than this program knows is not opened.
//
// Threads: one object is one connection, used by one thread at a time (see
// library_index.h); the object holds no state shared with another.
#pragma once

#include <memory>
#include <string>

#include "library/library_index.h"

namespace kestro {

inline constexpr const char* kLibraryIndexFileName = "library.sqlite";
inline constexpr int kLibrarySchemaVersion = 2;

// The SQL of the migration from version `version - 1` to `version` (1: the first layout);
// null for a version that does not exist. Tests build older libraries with it.
const char* LibraryMigrationSql(int version);

// Opens (creating when absent) the index of the library folder `libraryFolder` and brings
// its schema up to date. Null on a failure, with the reason in `error`.
std::unique_ptr<LibraryIndex> OpenSqliteLibraryIndex(const std::string& libraryFolder,
                                                     std::string* error = nullptr);
// A factory of connections to that index.
LibraryIndexFactory SqliteLibraryIndexFactory(const std::string& libraryFolder);

}  // namespace kestro
