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
  const QVariant value = store.value(kSection + key, QString());
  // Qt's INI reader splits an unquoted value at its commas.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u", ");
  return value.toString();
}

// Qt keeps a change it could not write and writes it when the file is next
// opened: a file that cannot be read takes no change, and a change that could
// not be written is taken back.
bool Save(const QString& key, const QString& value) {
  QSettings store(StorePath(), QSettings::IniFormat);
  if (store.status() != QSettings::NoError) return false;
  const QString name = kSection + key;
  const QVariant before = store.value(name);
  store.setValue(name, value);
  store.sync();
  if (store.status() == QSettings::NoError) return true;
  if (before.isValid())
    store.setValue(name, before);
  else
    store.remove(name);
  return false;
}

}  // namespace Settings
