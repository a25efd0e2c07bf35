#pragma once
// A file-system layer for the tests, under every SQLite connection the test
// program opens once it is installed: it passes everything to the system's
// own layer, except that
//   - reads of chosen pages of a database file fail with an I/O error, as a
//     disk with bad sectors fails them (where the log holds a newer copy of
//     such a page, that copy reads well, as a sector written anew does);
//   - a step can run each time a connection of this process gives up the
//     log's write lock, i.e. just after a commit, before the committing
//     connection has done anything else.
#include <QString>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace FaultVfs {

// Makes the layer the default for connections opened from now on (once; it
// stays for the rest of the run, with no fault chosen it changes nothing).
void Install();

// From now on, reads of these pages (numbered from 1) of the database file
// path fail; an empty set ends it.
void FailPages(const QString& path, std::set<uint32_t> pages);

// The next time a connection of this process gives up the log's write lock,
// step runs, once.
void OnceAfterWriteUnlock(std::function<void()> step);

// The leaf pages of a table's rows in the database file path, in the order
// the table's rows are read (through a connection of its own; checkpoint the
// file first so that they are all in the file itself).
std::vector<uint32_t> LeafPages(const QString& path, const QString& table);

}  // namespace FaultVfs
