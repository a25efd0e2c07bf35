#pragma once
// The splash screen: a picture with a progress bar that fills in 200 ticks of
// 10 ms, then opens the main window and unloads itself.
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <array>

#include "shell/Screen.h"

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

 private:
  bool InitCommonControlsVB();
  float value_ = 0.0f;
};
