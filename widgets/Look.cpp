#include "widgets/Look.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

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

}  // namespace

namespace Look {

// The program's icon: a blue disc with a white car seen from the side.
QIcon WindowIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    QLinearGradient back(0, 0, 0, 64);
    back.setColorAt(0, QColor(70, 110, 220));
    back.setColorAt(1, QColor(20, 40, 120));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawEllipse(QRectF(2, 2, 60, 60));
    QPainterPath body;
    body.moveTo(10, 40);
    body.lineTo(14, 31);
    body.lineTo(22, 30);
    body.lineTo(28, 22);
    body.lineTo(42, 22);
    body.lineTo(48, 30);
    body.lineTo(54, 32);
    body.lineTo(54, 40);
    body.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(body);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(21, 41), 5, 5);
    p.drawEllipse(QPointF(44, 41), 5, 5);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QFont Tahoma(double points, bool bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

void Install() {
  // Noto Sans Arabic UI first: its widths are Noto Sans Arabic's, but its line
  // is as high as Tahoma's (17 pixels at 9 points instead of 25), so texts sit
  // in the designed heights of labels and boxes as Tahoma does.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("Noto Sans Arabic UI"),
                              QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
  QStringList paths = QIcon::themeSearchPaths();
  if (!paths.contains(QLatin1String(kThemeFolder))) paths.prepend(QLatin1String(kThemeFolder));
  QIcon::setThemeSearchPaths(paths);
  // The first theme whose pictures can be drawn here (breeze needs the SVG
  // icon engine); Picture falls back to the style's own pictures.
  for (const char* theme : {"breeze", "Adwaita"}) {
    if (!QDir(QLatin1String(kThemeFolder) + '/' + QLatin1String(theme)).exists()) continue;
    QIcon::setThemeName(QLatin1String(theme));
    if (!QIcon::fromTheme(QStringLiteral("dialog-ok")).pixmap(16).isNull()) break;
  }
  QApplication::setWindowIcon(WindowIcon());
}

QFont Fitting(const QFont& font, const QString& text, int width) {
  QFont fitted = font;
  while (QFontMetrics(fitted).horizontalAdvance(text) > width && fitted.pointSizeF() > 6.25)
    fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
  return fitted;
}

QIcon Picture(const QString& name) {
  QIcon icon = QIcon::fromTheme(name);
  if (icon.isNull() || icon.pixmap(16).isNull())
    icon = QApplication::style()->standardIcon(StandardFor(name));
  return icon;
}

}  // namespace Look
