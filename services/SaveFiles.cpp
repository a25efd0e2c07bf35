/*
 * Asks for a path, writes a file whole or not at all, and reports a failure to the user.
 * WriteWhole leaves the content to its callback, whose false return discards everything written.
 * It logs failures to stderr only; showing the box is up to the caller, since a cancel also ends
 * in false.
 */
#include "services/SaveFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

#include "widgets/MessageBox.h"

namespace SaveFiles {

QString AskPath(QWidget* parent, const QString& title, const QString& suggestedName,
                const QString& filter, const QString& suffix) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  QString path =
      QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(suggestedName), filter);
  // The suffix is given without its dot: "list" with "pdf" becomes "list.pdf". A cancelled dialog
  // stays an empty path.
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += u'.' + suffix;
  return path;
}

bool WriteWhole(const QString& path, const std::function<bool(QIODevice&)>& write) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "save: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
  }
  // The last buffered bytes reach the file here; a full disk shows at this point.
  if (!write(file) || !file.flush()) {
    file.cancelWriting();
    file.commit();  // removes the temporary file
    std::fprintf(stderr, "save: %s: not written\n", qPrintable(path));
    return false;
  }
  // Only commit puts the temporary file in the target's place; until then an existing file keeps
  // its old content.
  if (!file.commit()) {
    std::fprintf(stderr, "save: %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    return false;
  }
  return true;
}

void ShowNotWritten(const QString& path) {
  ShowBox(BoxKind::Error,
          QStringLiteral(" فايل ذخيره نشد : ") + LeftToRight(QDir::toNativeSeparators(path)) + u' ',
          QStringLiteral("Warning !"));
}

}  // namespace SaveFiles
