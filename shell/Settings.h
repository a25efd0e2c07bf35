#pragma once
// The per-user settings store: application "Tevrolin", section "Dorvanta".
// INI file Tevrolin.conf in the user's configuration folder. Nothing is
// cached: every read goes to the file, every save reaches it before returning.
#include <QString>

namespace Settings {

// The key's value; the empty text when the key does not exist.
QString Read(const QString& key);
// Creates or replaces the key's value; false when the file could not be
// read or written.
bool Save(const QString& key, const QString& value);

}  // namespace Settings
