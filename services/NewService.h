#pragma once
// The service editor: opens a new trip for a subscriber with one of the free
// drivers (mode 1) or changes an existing trip (mode 2); the chosen driver is
// marked busy.
#include <QLabel>
#include <QLineEdit>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "shell/Screen.h"
#include "widgets/Binding.h"
#include "widgets/ColourButton.h"
#include "widgets/DataBoxes.h"
#include "widgets/ThemedPanel.h"

class NewService : public Screen {
  Q_OBJECT
 public:
  NewService();
  ~NewService() override;

  // What the driver list shows until a driver is chosen; not a driver's name.
  static const QString Prompt;

  ThemedPanel* Panel1;  // the fields
  QLabel* Label1;
  QLineEdit* Text1;  // subscriber code, shown only
  QLabel* Label2;
  RecordCombo* DataCombo1;  // driver
  QLabel* Label3;
  QLineEdit* Text2;  // departure time
  QLabel* Label4;
  QLineEdit* Text3;  // date
  ColourButton* Cmd_GetDate;
  ThemedPanel* Panel2;  // the commands
  ColourButton* Cmd_OK;
  ColourButton* Cmd_Cancel;

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;  // service rows
  RecordSource Adodc2;  // drivers; the rows of DataCombo1

  void Cmd_OK_Click();
  void Cmd_Cancel_Click();
  void Cmd_GetDate_Click();
  // Edit mode: the trip's return time as the service list showed it. The
  // change is written only while the trip still has it.
  void SetListedReturn(const QString& backTime) { listedReturn_ = backTime; }

 protected:
  void LoadStep() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The first of the three checks that fails, shown with its focus; true when
  // all pass.
  bool Checked();
  // Marks the chosen driver busy and writes the service row.
  bool Write();
  void ReadFreeDrivers();
  ReadWatch readWatch_;
  QString listedReturn_;
  bool serviceGone_ = false;   // the last OK found no trip to change
  bool serviceEnded_ = false;  // the last OK found the trip's return time changed
  bool driverTaken_ = false;   // the last OK found its driver sent by another desk
};
