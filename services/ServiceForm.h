#pragma once
// The service list: every trip in a grid, sorted by any of its five columns,
// and the place where a trip is edited, deleted or ended.
#include <QTimer>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "shell/Screen.h"
#include "widgets/Binding.h"
#include "widgets/ColourButton.h"
#include "widgets/DataBoxes.h"

class ServiceForm : public Screen {
  Q_OBJECT
 public:
  ServiceForm();
  ~ServiceForm() override;

  RecordGrid* DataGrid1;
  // The sort buttons, lying over the grid's column headers.
  ColourButton* Cmd5;  // subscriber
  ColourButton* Cmd4;  // driver
  ColourButton* Cmd3;  // date
  ColourButton* Cmd2;  // departure
  ColourButton* Cmd1;  // return
  // Bottom bar.
  ColourButton* Cmd_refresh;
  ColourButton* Cmd_Edit;
  ColourButton* Cmd_Del;
  ColourButton* Cmd_End;
  ColourButton* Cmd_back;

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;  // the service list
  RecordSource Adodc2;  // driver look-ups

  // Orders the list by field; nothing happens while the list is empty.
  void SortList(const QString& field);
  void Cmd_refresh_Click();
  void Cmd_Edit_Click();
  void Cmd_Del_Click();
  void Cmd_End_Click();
  void Cmd_back_Click();
  void DataGrid1_RowActivated();
  // Reads again what other desks wrote since the list was read, keeping its
  // order, its current row and the place the grid shows; nothing when they
  // wrote nothing. The list's watch runs it every kWatchInterval.
  void ReadOtherDesks();

  // How often the list looks whether another desk wrote, while it is the
  // active window with nothing open over it (milliseconds).
  static constexpr int kWatchInterval = 1000;

 protected:
  void LoadStep() override;
  void ActivateStep() override;
  void ReturnStep() override;

 private:
  void RefreshList();
  void Watch();
  QTimer watch_;
  // Reads into Adodc2 the drivers of that name: false when they cannot be
  // read; otherwise *found says whether there is one (Adodc2's current row).
  bool FindDriver(const QString& name, bool* found);
  ReadWatch readWatch_;
};
