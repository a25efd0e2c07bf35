#pragma once
// The lines a caller-ID device sends, read as they come. A voice modem sends
// a block around each ring ("DATE = 1225", "TIME = 1432", "NMBR = 09121234567",
// "NAME = ..."): its NMBR line is the number. A plain caller-ID unit sends the
// number alone on a line. Every other line (RING, OK, the echo of the init
// string, noise) is passed over. Qt Core only.
#include <QByteArray>
#include <QString>
#include <QStringList>

class CallerLines {
 public:
  // A line longer than this without its end is noise and is dropped.
  static constexpr int kMaxLine = 256;

  // Takes the bytes as they arrive (a line may come in pieces, or several in
  // one piece) and gives the numbers of the lines they complete, in order.
  QStringList Feed(const QByteArray& bytes);
  // Forgets a line begun (the device was closed).
  void Reset() {
    partial_.clear();
    dropping_ = false;
  }

  // The number a whole line holds, or the null text when it holds none.
  static QString NumberOf(const QByteArray& line);

 private:
  QByteArray partial_;
  bool dropping_ = false;  // inside an overlong line, until its end
};
