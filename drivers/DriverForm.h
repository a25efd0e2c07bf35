#pragma once
// The driver screen: the list of the agency's drivers with the details of the
// current one, and adding, editing and deleting drivers. It is always in one
// of two states: browse (boxes locked, list commands work) or edit (boxes
// open, only Save and Cancel work); ButtonENA and ButtonDis switch them.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "shell/Screen.h"
#include "widgets/Binding.h"
#include "widgets/ColourButton.h"
#include "widgets/DataBoxes.h"
#include "widgets/ThemedPanel.h"

class DriverForm : public Screen {
  Q_OBJECT
 public:
  DriverForm();
  ~DriverForm() override;

  ThemedPanel* Panel;

  // Header strip over the grid.
  ColourButton* KewlButtons4;
  ColourButton* KewlButtons2;
  ColourButton* KewlButtons1;
  ColourButton* KewlButtons3;
  RecordGrid* DataGrid1;

  QLabel* Label1;
  QLineEdit* Text1;  // Name
  QLabel* Label2;
  QLineEdit* Text2;  // HomeTel
  QLabel* Label3;
  QLineEdit* Text3;  // Mobile
  QLabel* Label4;
  QLineEdit* Text4;  // Address
  QLabel* Label5;
  QLineEdit* Text5;  // Car
  QLabel* Label6;
  QLineEdit* Text6;  // Date
  ColourButton* Cmd_GetDate;
  QCheckBox* Check1;  // Vaziyat, shown only
  QFrame* Line1;

  // Bottom row.
  ColourButton* Cmd_Cancel;
  ColourButton* Cmd_New;
  ColourButton* Cmd_Edit;
  ColourButton* Cmd_Del;
  ColourButton* Cmd_Save;
  ColourButton* Cmd_back;

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;

  void Cmd_New_Click();
  void Cmd_Edit_Click();
  void Cmd_Save_Click();
  void Cmd_Cancel_Click();
  void Cmd_Del_Click();
  void Cmd_GetDate_Click();
  void Cmd_back_Click();

  // Edit state: boxes open, only Save and Cancel work, the focus in Text1.
  void ButtonENA();
  // Browse state: boxes locked, the list commands work; the focus stays.
  void ButtonDis();

 protected:
  void LoadStep() override;

 private:
  void BuildHeaderStrip();
  void BuildFields();
  void BuildBottomRow();
  void SetEditing(bool editing);
  // The three checks of Save on the current row, the first failing one shown
  // with the focus on its box.
  bool CurrentRowChecked();
  // The error box of a driver out on a trip.
  void ShowBusy();
  // Re-reads the list (telling the dispatcher once when it cannot be read).
  void RefreshList();

  ReadWatch readWatch_;
};
