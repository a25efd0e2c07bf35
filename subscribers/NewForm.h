#pragma once
// The subscriber editor: registers a new subscriber (mode 1), showing the code
// the database gave it, or changes an existing one (mode 2).
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "shell/Screen.h"
#include "widgets/ColourButton.h"
#include "widgets/ThemedPanel.h"

class NewForm : public Screen {
  Q_OBJECT
 public:
  NewForm();

  ThemedPanel* Panel;
  QLabel* Label1;
  QLineEdit* Text1;  // ID, shown only
  QLabel* Label2;
  QLineEdit* Text2;  // Name
  QLabel* Label4;
  QLineEdit* Text3;  // Tel
  QLabel* Label3;
  QLineEdit* Text4;  // Address
  ColourButton* Cmd_OK;
  ColourButton* Cmd_Cancel;
  QLabel* Image1;
  QLabel* Image5;
  QLabel* Image3;
  QLabel* Image4;
  QFrame* Line1;
  QFrame* Line2;

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;
  // True once the new subscriber of this opening has been stored (mode 1).
  bool Saved = false;
  // The telephone the next opening in mode 1 starts with (the caller's
  // window), used once.
  QString PresetTel;

  void Cmd_OK_Click();
  void Cmd_Cancel_Click();

 protected:
  void LoadStep() override;
  void ActivateStep() override;
};
