#pragma once
// The main window: the subscriber list, the search by code or name, and the
// command column from which every other screen is opened.
#include <QLabel>
#include <QLineEdit>

#include "callerid/CallerForm.h"
#include "data/Database.h"
#include "data/RecordSource.h"
#include "shell/Screen.h"
#include "widgets/Binding.h"
#include "widgets/ColourButton.h"
#include "widgets/DataBoxes.h"
#include "widgets/ThemedPanel.h"

class MainForm : public Screen {
  Q_OBJECT
 public:
  MainForm();
  ~MainForm() override;

  // Top bar: today's date, the time of loading and the number of subscribers.
  ThemedPanel* TopBar;
  QLabel* Label3;
  QLabel* LDate;
  QLabel* Label5;
  QLabel* LTime;
  QLabel* Label7;
  QLabel* LCount;

  RecordGrid* DataGrid1;

  // Search bar.
  ThemedPanel* SearchBar;
  QLabel* Label1;
  QLineEdit* Text1;  // code
  QLabel* Label2;
  QLineEdit* Text2;  // name
  ColourButton* CmdSearch;

  // Command column.
  ThemedPanel* CommandColumn;
  ColourButton* Button1;  // new subscriber
  ColourButton* Button2;  // edit subscriber
  ColourButton* Button3;  // delete subscriber
  ColourButton* Button4;  // new service
  ColourButton* Button5;  // drivers
  ColourButton* Button6;  // services
  ColourButton* Button7;  // password
  ColourButton* Button8;  // exit

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;

  void Button1_Click();
  void Button2_Click();
  void Button3_Click();
  void Button4_Click();
  void Button5_Click();
  void Button6_Click();
  void Button7_Click();
  void Button8_Click();
  void CmdSearch_Click();
  void DataGrid1_RowActivated();

  // The caller's window: the subscriber with this ID made current (the list
  // read again when it is not in it), then the new-service button's own
  // path; a new subscriber with the telephone filled in.
  void NewServiceFor(const QString& id);
  void NewSubscriberWithTel(const QString& tel);
  // The two above, on the main window while it is open (nothing otherwise).
  static CallerActions ForCalls();

 protected:
  void LoadStep() override;
  void ActivateStep() override;
  // Reads again what other desks wrote while the dispatcher was in another
  // program, keeping the current row and the place the grid shows.
  void ReturnStep() override;
  bool UnloadStep() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildTopBar();
  void BuildSearchBar();
  void BuildCommandColumn();
  // Re-reads the list (telling the dispatcher once when it cannot be read).
  // Reads the list; false (with the box, once) when the read failed.
  bool RefreshList();
  void ShowCount();
  void FitCount();
  // Opens the service editor for the current subscriber.
  void NewServiceAction();
  void SearchBy(const QString& field, const QString& value, QLineEdit* box, const QString& missed);
  bool ExitConfirmed();

  ReadWatch readWatch_;
};
