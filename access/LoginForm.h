#pragma once
// The login screen: guards start-up when a password is set.
#include <QLabel>
#include <QLineEdit>

#include "shell/Screen.h"
#include "widgets/ColourButton.h"
#include "widgets/ThemedPanel.h"

class LoginForm : public Screen {
  Q_OBJECT
 public:
  LoginForm();

  ThemedPanel* UpperPanel;
  QLineEdit* Text1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Image1;
  ThemedPanel* LowerPanel;
  ColourButton* Cmd_OK;
  ColourButton* Cmd_Exit;

  // Checks the typed password against the stored one: a match opens the
  // splash screen and unloads this screen; otherwise the error box, and the
  // whole text selected for the next try.
  void CheckPass();

 private:
  void Cmd_Exit_Click();
};
