#pragma once
// Files of the day's sheet and the lists: written only where the dispatcher
// chooses in the save dialog, whole or not at all.
#include <QIODevice>
#include <QString>
#include <functional>

class QWidget;

namespace SaveFiles {

// The save dialog (the platform's own where it has one), starting in the
// user's documents folder with a suggested name; "" when the dispatcher
// cancels. filter: e.g. "CSV (*.csv)"; the suffix is added when the chosen
// name has none.
QString AskPath(QWidget* parent, const QString& title, const QString& suggestedName,
                const QString& filter, const QString& suffix);

// Writes path through a temporary file beside it that replaces it only when
// write returned true and every byte reached the disk; otherwise nothing at
// path changes and no temporary file stays. Returns whether it was written.
bool WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write);

// The error box saying that the file at path was not written.
void ShowNotWritten(const QString& path);

}  // namespace SaveFiles
