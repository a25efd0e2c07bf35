#pragma once
// Folding a database file's write-ahead log into the file itself, so that the
// file alone is the whole database: what the program does as it ends.
#include <QString>

namespace LogFold {

// Folds the log of the database file at path into it on a connection of its
// own (wal_checkpoint(TRUNCATE)), without waiting for anyone: while another
// connection reads or writes, what it holds back stays in the log, without a
// word. True when the file alone holds every committed row afterwards. A
// file that is missing, cannot be opened or is no database is left alone.
bool Fold(const QString& path);

}  // namespace LogFold
