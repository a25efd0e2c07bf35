// The smallest Qt Widgets program that shows one window: the yardstick of the
// program's start-up (bench_startup), built with the same flags.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(400, 300);
  window.show();
  return app.exec();
}
