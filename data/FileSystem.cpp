/*
 * Names the network filesystem that holds a path from the kernel's type number for it.
 * NetworkFileSystem takes that number from the probe SetTypeProbe stored, or from statfs while
 * none is set. A failed lookup gives no number and ends in the same empty text as a type outside
 * the list, so callers cannot tell the two apart.
 */
#include "data/FileSystem.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <QFile>
#include <QFileInfo>

namespace FileSystem {

namespace {

std::optional<long long> Statfs(const QString& path) {
  struct statfs info {};
  if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return static_cast<long long>(info.f_type);
}

TypeProbe& Probe() {
  static TypeProbe probe;
  return probe;
}

}  // namespace

QString NetworkFileSystem(const QString& path) {
  if (path.isEmpty()) return {};
  const QFileInfo file(path);
  // A file not yet created has no type to ask for, so its folder stands in: a missing /mnt/a/x.db
  // is judged by /mnt/a.
  const QString probed = file.exists() ? file.absoluteFilePath() : file.absolutePath();
  const std::optional<long long> type = Probe() ? Probe()(probed) : Statfs(probed);
  if (!type) return {};
  // f_type is a signed word holding the 32-bit magic number.
  switch (static_cast<unsigned long>(*type) & 0xffffffffUL) {
    case NFS_SUPER_MAGIC:
      return QStringLiteral("NFS");
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
      return QStringLiteral("SMB/CIFS");
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
      return QStringLiteral("AFS");
    case CODA_SUPER_MAGIC:
      return QStringLiteral("Coda");
    case NCP_SUPER_MAGIC:
      return QStringLiteral("NCP");
    case V9FS_MAGIC:
      return QStringLiteral("9P");
    case CEPH_SUPER_MAGIC:
      return QStringLiteral("Ceph");
    default:
      return {};
  }
}

void SetTypeProbe(TypeProbe probe) { Probe() = std::move(probe); }

}  // namespace FileSystem
