/*
 * Paints the splash picture and runs the screen that shows it while a timer fills the bar. The
 * future in PictureAhead() links the two halves: SplashPictureAhead starts the painting, the
 * LoadForm constructor looks whether one is under way, and the event filter takes the image at the
 * first paint. A SplashPictureAhead must therefore exist before LoadForm is built; otherwise the
 * constructor paints the picture itself, on its own thread.
 */
#include "shell/LoadForm.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "shell/Openers.h"
#include "widgets/Look.h"

namespace {

// The eight corner marks, end points in twips.
constexpr int kLines[8][4] = {
    {0, 480, 0, 0},     {0, 0, 480, 0},       {0, 5590, 480, 5590},     {10, 5160, 10, 5640},
    {6960, 0, 7560, 0}, {7410, 0, 7410, 480}, {7410, 5160, 7410, 5640}, {6960, 5600, 7440, 5600},
};

void DrawCar(QPainter& p, const QRectF& box) {
  const double w = box.width(), h = box.height();
  // Shapes are given as fractions of the box, y growing downwards, so the car scales with the
  // picture: in a box 200 wide whose left edge is at 100, x = 0.6 lands at 220.
  auto at = [&](double x, double y) { return QPointF(box.left() + x * w, box.top() + y * h); };
  QPainterPath body;
  body.moveTo(at(0.02, 0.78));
  body.cubicTo(at(0.0, 0.62), at(0.04, 0.52), at(0.16, 0.5));
  body.lineTo(at(0.3, 0.46));
  body.cubicTo(at(0.38, 0.2), at(0.46, 0.14), at(0.58, 0.14));
  body.lineTo(at(0.72, 0.14));
  body.cubicTo(at(0.8, 0.14), at(0.86, 0.3), at(0.9, 0.46));
  body.cubicTo(at(0.98, 0.5), at(1.0, 0.6), at(0.99, 0.78));
  body.closeSubpath();
  QLinearGradient paint(at(0, 0.14), at(0, 0.8));
  paint.setColorAt(0, QColor(255, 214, 90));
  paint.setColorAt(1, QColor(214, 140, 20));
  p.setPen(QPen(QColor(90, 55, 0), 2));
  p.setBrush(paint);
  p.drawPath(body);

  QPainterPath glass;
  glass.moveTo(at(0.35, 0.46));
  glass.cubicTo(at(0.41, 0.26), at(0.48, 0.21), at(0.58, 0.21));
  glass.lineTo(at(0.71, 0.21));
  glass.cubicTo(at(0.77, 0.21), at(0.81, 0.32), at(0.84, 0.46));
  glass.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 70, 110, 220));
  p.drawPath(glass);
  p.setPen(QPen(QColor(214, 140, 20), 3));
  p.drawLine(at(0.6, 0.21), at(0.6, 0.46));

  // The taxi sign on the roof.
  p.setPen(QPen(QColor(90, 55, 0), 1.5));
  p.setBrush(QColor(250, 250, 240));
  p.drawRoundedRect(QRectF(at(0.55, 0.04), at(0.7, 0.14)), 3, 3);

  for (double x : {0.22, 0.8}) {
    const QPointF centre = at(x, 0.8);
    // The radius follows the width alone, which keeps the wheels round. The box from SplashPicture
    // is about 1.94 times as wide as high, so r is about 0.25 of its height and the tyres, centred
    // at 0.8, end at about 1.05, slightly below the box.
    const double r = 0.13 * w;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 25, 30));
    p.drawEllipse(centre, r, r);
    p.setBrush(QColor(170, 175, 185));
    p.drawEllipse(centre, r * 0.5, r * 0.5);
  }
}

constexpr int kPictureWidth = 7455, kPictureHeight = 5640;  // twips

// The splash picture: a night sky over a road, a taxi, and the program name.
// Painted on a QImage, which a thread other than the GUI's may paint.
QImage SplashPicture() {
  QImage picture(Twips(kPictureWidth), Twips(kPictureHeight), QImage::Format_RGB32);
  const QSize size = picture.size();
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = size.width(), h = size.height();

  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(12, 24, 64));
  sky.setColorAt(0.55, QColor(34, 72, 140));
  // Two stops only 0.01 apart make the sharp edge of the horizon; further apart, the sky would
  // fade into the road.
  sky.setColorAt(0.56, QColor(40, 44, 52));
  sky.setColorAt(1, QColor(18, 20, 26));
  p.fillRect(picture.rect(), sky);

  // Evening glow on the horizon.
  QRadialGradient glow(QPointF(w * 0.5, h * 0.56), w * 0.6);
  glow.setColorAt(0, QColor(255, 170, 80, 110));
  glow.setColorAt(1, QColor(255, 170, 80, 0));
  p.fillRect(QRectF(0, 0, w, h * 0.56), glow);

  // Road markings running towards the viewer.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 230, 210));
  for (int i = 0; i < 7; ++i) {
    // A mark is 0.08 of the width and the next starts 0.15 further on, leaving gaps of 0.07; the
    // seventh runs from 0.92 to 1.00 and so ends at the right edge.
    const double x = w * (0.02 + i * 0.15);
    p.drawRect(QRectF(x, h * 0.87, w * 0.08, h * 0.012));
  }

  DrawCar(p, QRectF(w * 0.28, h * 0.5, w * 0.44, h * 0.3));

  QFont name(QStringLiteral("DejaVu Sans"));
  // Sized in pixels from the picture's height, so the name keeps its proportion to the picture
  // whatever the screen's font resolution.
  name.setPixelSize(qRound(h * 0.14));
  name.setBold(true);
  name.setLetterSpacing(QFont::PercentageSpacing, 108);
  p.setFont(name);
  const QRectF title(0, h * 0.1, w, h * 0.2);
  p.setPen(QColor(0, 0, 0, 120));
  // The translucent shadow goes first, 3 pixels right and down, so that the bright text covers it.
  p.drawText(title.translated(3, 3), Qt::AlignCenter, QStringLiteral("Dorvanta"));
  p.setPen(QColor(255, 222, 120));
  p.drawText(title, Qt::AlignCenter, QStringLiteral("Dorvanta"));

  // A dark strip at the bottom for the progress bar and its label.
  p.fillRect(QRectF(0, h * 0.92, w, h * 0.08), QColor(0, 0, 0, 140));
  // The painter must let go of the image before it is returned, since its own destructor would run
  // only after the return value is made.
  p.end();
  return picture;
}

// The picture being painted ahead, if any.
std::future<QImage>& PictureAhead() {
  // A default-made future is not valid, so valid() is false both when no painting was started and
  // after the image was taken.
  static std::future<QImage> picture;
  return picture;
}

}  // namespace

SplashPictureAhead::SplashPictureAhead() {
  // The explicit launch policy forces a thread; the default one may put the work off until get(),
  // and nothing would be painted ahead.
  PictureAhead() = std::async(std::launch::async, SplashPicture);
}

SplashPictureAhead::~SplashPictureAhead() {
  // Still valid here means that no screen took the picture; the wait keeps the painting from
  // outliving this object. After get() there is nothing to wait for.
  if (PictureAhead().valid()) PictureAhead().wait();
}

LoadForm::LoadForm() {
  InitCommonControlsVB();
  SetNoBorder();
  SetClientTwips(7455, 5640);
  setFont(Look::Tahoma(9.75));

  Picture1 = new QLabel(this);
  Picture1->setGeometry(TwipsRect(0, 0, kPictureWidth, kPictureHeight));
  Picture1->setAutoFillBackground(true);
  QPalette picture = Picture1->palette();
  picture.setColor(QPalette::Window, picture.color(QPalette::Base));
  picture.setColor(QPalette::WindowText, picture.color(QPalette::Text));
  Picture1->setPalette(picture);

  PBar = new QProgressBar(Picture1);
  PBar->setGeometry(TwipsRect(4440, 5355, 2895, 135));
  PBar->setRange(0, 100);
  PBar->setValue(0);
  PBar->setTextVisible(false);

  Label1 = new QLabel(QStringLiteral("در حال بار گذاري ..."), Picture1);
  Label1->setGeometry(TwipsRect(2520, 5280, 1815, 255));
  Label1->setFont(Look::Tahoma(9));
  Label1->setLayoutDirection(Qt::RightToLeft);
  Label1->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
  Label1->setAttribute(Qt::WA_TranslucentBackground);
  QPalette label = Label1->palette();
  label.setColor(QPalette::WindowText, QColor(255, 255, 192));
  Label1->setPalette(label);

  for (int i = 0; i < 8; ++i) {
    const int* e = kLines[i];
    auto* line = new QFrame(Picture1);
    line->setObjectName(QStringLiteral("Line%1").arg(i + 1));
    // End points come in either order, so the smaller coordinate gives the corner and the absolute
    // difference the size. The first mark, (0, 480) to (0, 0), starts at y = 0, is 480 twips high
    // and has no width, which qMax raises to 1 pixel so that it shows.
    line->setGeometry(Twips(qMin(e[0], e[2])), Twips(qMin(e[1], e[3])),
                      qMax(1, Twips(qAbs(e[2] - e[0]))), qMax(1, Twips(qAbs(e[3] - e[1]))));
    // The marks take the system's scroll-bar colour.
    line->setAutoFillBackground(true);
    QPalette colour = line->palette();
    colour.setColor(QPalette::Window, QApplication::palette().color(QPalette::Mid));
    line->setPalette(colour);
    Lines[i] = line;
  }

  // A picture being painted ahead is taken when it is first needed, at the
  // first paint: the window is built and mapped meanwhile.
  if (PictureAhead().valid())
    Picture1->installEventFilter(this);
  else
    Picture1->setPixmap(QPixmap::fromImage(SplashPicture()));

  Timer2.setInterval(10);
  connect(&Timer2, &QTimer::timeout, this, &LoadForm::Timer2_Timer);
  PlaceCentred();
}

bool LoadForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Picture1 && event->type() == QEvent::Paint && PictureAhead().valid()) {
    // The filter runs before the label handles the event, so this very paint already shows the
    // picture. get() blocks until the painting is finished and empties the future, hence the
    // valid() test above.
    Picture1->setPixmap(QPixmap::fromImage(PictureAhead().get()));
    Picture1->removeEventFilter(this);
  }
  return Screen::eventFilter(watched, event);
}

void LoadForm::LoadStep() { Timer2.start(); }

void LoadForm::Timer2_Timer() {
  if (IsUnloaded()) return;
  value_ += 0.5f;
  // The cast drops the half: tick 1 (0.5) shows 0, tick 2 shows 1, so the bar moves at every
  // second tick.
  PBar->setValue(static_cast<int>(value_));
  // The exact comparison holds because 0.5 and its multiples up to 100 have no rounding error in a
  // float. A step such as 0.1 could miss 100, and the main window would never open.
  if (value_ == 100.0f) {
    Timer2.stop();
    Openers::Open(ScreenId::MainForm);
    Unload();
  }
}

// Qt's widgets need no common-controls initialisation; the step stays so that
// the splash screen's creation runs it as always.
bool LoadForm::InitCommonControlsVB() { return true; }
