/*
 * Sorts a file by its first 21 bytes: fixed start, engine name, then version byte. A file that
 * cannot be opened or is too short ends as Kind::None.
 */
#include "data/JetHeader.h"

#include <QFile>
#include <cstring>

namespace JetHeader {

Kind Of(const unsigned char* bytes, size_t size) {
  // Page 0 begins with 00 01 00 00, the engine's name and the version byte.
  static const unsigned char kStart[4] = {0x00, 0x01, 0x00, 0x00};
  if (size < 0x15 || std::memcmp(bytes, kStart, 4) != 0) return Kind::None;
  // The 16 bytes take in the literal's closing zero: they fill offsets 4 to 0x13, right before the
  // version byte at 0x14.
  if (std::memcmp(bytes + 4, "Standard Jet DB", 16) != 0 &&
      std::memcmp(bytes + 4, "Standard ACE DB", 16) != 0)
    return Kind::None;
  switch (bytes[0x14]) {
    case 0:
      return Kind::Jet3;
    case 1:
      return Kind::Jet4;
    default:
      return Kind::Later;
  }
}

Kind OfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Kind::None;
  const QByteArray start = file.read(0x15);
  return Of(reinterpret_cast<const unsigned char*>(start.constData()), size_t(start.size()));
}

}  // namespace JetHeader
