#pragma once
// Sizes, fonts and pictures shared by every screen.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>

#include "widgets/Geometry.h"

class QPainter;

// 15 twips per pixel at 96 dpi.
constexpr int Twips(int twips) { return (twips + 7) / 15; }
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}
inline QRect TwipsRect(const Place& place) {
  return TwipsRect(place.left, place.top, place.width, place.height);
}

class QWidget;

namespace Look {

// Tahoma with the Arabic character set, substituted where Tahoma is missing.
QFont Tahoma(double points, bool bold = false);

// font, or the same a quarter point smaller as often as needed, so that text
// fits width pixels (never below 6.25 points).
QFont Fitting(const QFont& font, const QString& text, int width);

// Installs the font substitution. Run once after QApplication exists, before
// any text is measured. The icon theme is chosen at the first Picture.
void Install();

// Qt's own dialogs (the save, print and preview dialogs, the file dialog's
// questions) and the standard buttons of every box in Persian, and with them
// the application right to left: loads Qt's Persian translation
// (qtbase_fa.qm, from Qt's translations folder) once. Run after QApplication
// exists, before the first window (loading the one file costs well under a
// millisecond). Without the file Qt stays in English, said on standard error.
void QtInPersian();

// A picture from the icon theme by its freedesktop name ("dialog-ok" ...);
// never a null icon.
QIcon Picture(const QString& name);

// The program's window icon (the application's, which every window shows).
QIcon WindowIcon();

// The background picture of a window: a faint diagonal wash over its window
// colour, painted from its paintEvent.
void PaintWash(QWidget* window);
// The same from a picture of it that the window keeps (made again when the
// window's size or colour changed): a window shown often paints it at the
// cost of a copy. What else never changes on the window (fixedParts, painted
// on the wash) is kept in the picture with it.
struct WashPicture {
  QImage image;
  QColor base;
};
void PaintWash(QWidget* window, WashPicture& kept,
               const std::function<void(QPainter&)>& fixedParts = nullptr);

}  // namespace Look
