#pragma once
// Where the database file lies. SQLite's write-ahead log keeps its index in
// shared memory between the processes that open the file, which a network
// filesystem does not give: a database there risks damage, so the program and
// the tool refuse it.
#include <QString>
#include <functional>
#include <optional>

namespace FileSystem {

// The filesystem type (statfs's f_type) of an existing path, or none when it
// cannot be told.
using TypeProbe = std::function<std::optional<long long>(const QString& path)>;

// The name of the network filesystem (NFS, SMB/CIFS, AFS, Coda, NCP, 9P, Ceph)
// that holds path, or the empty text when it is a local one or cannot be
// told. path is the file when it exists, else the folder it would go in.
QString NetworkFileSystem(const QString& path);

// Replaces statfs (tests); an empty probe restores it.
void SetTypeProbe(TypeProbe probe);

}  // namespace FileSystem
