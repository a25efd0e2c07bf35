#include "shell/Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

constexpr char kSection[] = "Dorvanta/";

// The same file as QSettings(IniFormat, UserScope, "Tevrolin"): Tevrolin.conf in
// the user's configuration folder. The folder is looked up at every call, so a
// change of XDG_CONFIG_HOME is followed at once.
QString StorePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Tevrolin.conf");
}

}  // namespace

namespace Settings {

QString Read(const QString& key) {
  QSettings store(StorePath(), QSettings::IniFormat);
  return store.value(kSection + key, QString()).toString();
}

void Save(const QString& key, const QString& value) {
  QSettings store(StorePath(), QSettings::IniFormat);
  store.setValue(kSection + key, value);
  store.sync();
}

}  // namespace Settings
