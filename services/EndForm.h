#pragma once
// The return-time entry: ends a trip by storing the time its driver came back,
// and sets the driver free.
#include <QLabel>
#include <QLineEdit>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "shell/Screen.h"
#include "widgets/ColourButton.h"
#include "widgets/ThemedPanel.h"

class EndForm : public Screen {
  Q_OBJECT
 public:
  EndForm();

  ThemedPanel* Panel1;
  QLabel* Label5;
  QLineEdit* Text1;  // return time
  ColourButton* Cmd_GetTime;
  ColourButton* Cmd_OK;
  ColourButton* Cmd_Cancel;

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;  // the service being ended
  RecordSource Adodc2;  // its driver

  void Cmd_OK_Click();
  void Cmd_Cancel_Click();
  void Cmd_GetTime_Click();

 protected:
  void LoadStep() override;

 public:
  // What the screens say of a trip that another desk ended or deleted since
  // it was listed.
  static const QString EndedOrGone;

 private:
  // Stores the return time and frees the driver.
  bool Write();
  bool tripGone_ = false;  // the last OK found the trip ended or deleted
};
