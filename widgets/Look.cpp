#include "widgets/Look.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr char kThemeFolder[] = "/usr/share/icons";

// Standard pictures of the style for the names the program uses, for a
// system without the icon theme.
QStyle::StandardPixmap StandardFor(const QString& name) {
  static const struct {
    const char* name;
    QStyle::StandardPixmap pixmap;
  } table[] = {
      {"dialog-ok", QStyle::SP_DialogOkButton},
      {"dialog-cancel", QStyle::SP_DialogCancelButton},
      {"edit-find", QStyle::SP_FileDialogContentsView},
      {"list-add", QStyle::SP_FileDialogNewFolder},
      {"document-edit", QStyle::SP_FileDialogDetailedView},
      {"edit-delete", QStyle::SP_TrashIcon},
      {"document-save", QStyle::SP_DialogSaveButton},
      {"go-previous", QStyle::SP_ArrowBack},
      {"view-refresh", QStyle::SP_BrowserReload},
      {"application-exit", QStyle::SP_DialogCloseButton},
  };
  for (const auto& row : table)
    if (name == QLatin1String(row.name)) return row.pixmap;
  return QStyle::SP_FileIcon;
}

// The first theme whose pictures can be drawn here (breeze needs the SVG icon
// engine), chosen at the first picture asked for: looking costs the icon
// engine and image plugins, which the first window does not need.
bool ChooseTheme() {
  QStringList paths = QIcon::themeSearchPaths();
  if (!paths.contains(QLatin1String(kThemeFolder))) paths.prepend(QLatin1String(kThemeFolder));
  QIcon::setThemeSearchPaths(paths);
  for (const char* theme : {"breeze", "Adwaita"}) {
    if (!QDir(QLatin1String(kThemeFolder) + '/' + QLatin1String(theme)).exists()) continue;
    QIcon::setThemeName(QLatin1String(theme));
    if (!QIcon::fromTheme(QStringLiteral("dialog-ok")).pixmap(16).isNull()) return true;
  }
  return false;
}

}  // namespace

namespace Look {

// The program's icon: the pictures of the desktop entry's icon in the sizes a
// window's frame and the task switcher use (desktop/icons, built in).
QIcon WindowIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64})
    icon.addFile(QStringLiteral(":/icons/%1x%1/dorvanta.png").arg(size), QSize(size, size));
  return icon;
}

QFont Tahoma(double points, bool bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void QtInPersian() {
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!translator->load(QStringLiteral("qtbase_fa"), folder)) {
    std::fprintf(stderr, "dorvanta: Qt's Persian translation is not in %s\n", qPrintable(folder));
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
}

void Install() {
  // Noto Sans Arabic UI first: its widths are Noto Sans Arabic's, but its line
  // is as high as Tahoma's (17 pixels at 9 points instead of 25), so texts sit
  // in the designed heights of labels and boxes as Tahoma does.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("Noto Sans Arabic UI"),
                              QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
}

QFont Fitting(const QFont& font, const QString& text, int width) {
  QFont fitted = font;
  while (QFontMetrics(fitted).horizontalAdvance(text) > width && fitted.pointSizeF() > 6.25)
    fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
  return fitted;
}

QIcon Picture(const QString& name) {
  [[maybe_unused]] static const bool themeChosen = ChooseTheme();
  QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull() || icon.pixmap(16).isNull())
    icon = QApplication::style()->standardIcon(StandardFor(name));
  return icon;
}

namespace {

void Wash(QPainter& painter, const QRect& rect, const QColor& base) {
  QLinearGradient wash(rect.topLeft(), rect.bottomRight());
  wash.setColorAt(0, base.lighter(104));
  wash.setColorAt(1, base.darker(104));
  painter.fillRect(rect, wash);
}

}  // namespace

void PaintWash(QWidget* window) {
  QPainter painter(window);
  Wash(painter, window->rect(), window->palette().color(QPalette::Window));
}

void PaintWash(QWidget* window, WashPicture& kept,
               const std::function<void(QPainter&)>& fixedParts) {
  const QColor base = window->palette().color(QPalette::Window);
  const qreal ratio = window->devicePixelRatioF();
  const QSize pixels = window->size() * ratio;
  if (kept.image.size() != pixels || kept.base != base) {
    kept.image = QImage(pixels, QImage::Format_RGB32);  // opaque: copied, never blended
    kept.image.setDevicePixelRatio(ratio);
    kept.base = base;
    QPainter painter(&kept.image);
    Wash(painter, window->rect(), base);
    if (fixedParts) fixedParts(painter);
  }
  // In bands of a few lines: a copy that large is handed to the paint
  // engine's threads, whose waking up costs more than the copy itself.
  QPainter painter(window);
  const int band = 32;
  for (int top = 0; top < window->height(); top += band) {
    const QRect part(0, top, window->width(), std::min(band, window->height() - top));
    painter.drawImage(part.topLeft(), kept.image,
                      QRectF(part.topLeft() * ratio, part.size() * ratio));
  }
}

}  // namespace Look
