#pragma once
// The password settings screen: sets, changes or removes the login password.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include "shell/Screen.h"
#include "widgets/ColourButton.h"
#include "widgets/ThemedPanel.h"

class SettingForm : public Screen {
  Q_OBJECT
 public:
  SettingForm();

  QCheckBox* Check1;
  ThemedPanel* UpperPanel;
  QLineEdit* Text1;
  QLabel* Label1;
  QLabel* Image1;
  QLabel* Label2;
  ThemedPanel* LowerPanel;
  ColourButton* Cmd_Cancel;
  ColourButton* Cmd_OK;

 protected:
  // Sets the tick unless PassTik is exactly "NO".
  void LoadStep() override;

 private:
  // The box and its caption are enabled exactly when the tick is set.
  void Check1_Click();
  // Saves Password, then PassTik, and unloads; a tick with an empty password
  // asks for one instead.
  void Cmd_OK_Click();
  void Cmd_Cancel_Click();
};
