#pragma once
// The splash screen: a picture with a progress bar that fills in 200 ticks of
// 10 ms, then opens the main window and unloads itself.
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <array>
#include <future>

#include "shell/Screen.h"

// The splash picture painted on a thread of its own from the moment this is
// made (the first text painted loads the fonts), so that the splash screen
// is built and mapped meanwhile; the screen takes the picture at its first
// paint instead of painting it. Made once QApplication exists and the font
// substitutions are installed; it waits for the painting at its end, so it
// must end before QApplication does.
class SplashPictureAhead {
 public:
  SplashPictureAhead();
  ~SplashPictureAhead();
  SplashPictureAhead(const SplashPictureAhead&) = delete;
  SplashPictureAhead& operator=(const SplashPictureAhead&) = delete;
};

class LoadForm : public Screen {
  Q_OBJECT
 public:
  LoadForm();

  QLabel* Picture1;
  QTimer Timer2;
  QProgressBar* PBar;
  QLabel* Label1;
  std::array<QFrame*, 8> Lines{};  // Line1 to Line8

  // The tick step: the bar rises by 0.5; at exactly 100 the main window opens
  // and the splash screen unloads.
  void Timer2_Timer();
  float Value() const { return value_; }

 protected:
  void LoadStep() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool InitCommonControlsVB();
  float value_ = 0.0f;
};
