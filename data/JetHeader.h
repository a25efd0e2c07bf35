#pragma once
// Tells the earlier program's database format, the Jet file, by its header.
#include <QString>
#include <cstddef>

namespace JetHeader {

enum class Kind {
  None,  // not a Jet file (or too short to say)
  Jet3,  // 2048-byte pages, texts in a Windows code page
  Jet4,  // 4096-byte pages, UCS-2 texts
  Later  // a later engine's file (version byte above Jet 4's)
};

// The kind of file that begins with these bytes (at least the first 21).
Kind Of(const unsigned char* bytes, size_t size);

// The kind of the file at path; None when it cannot be read.
Kind OfFile(const QString& path);

}  // namespace JetHeader
