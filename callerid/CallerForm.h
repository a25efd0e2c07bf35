#pragma once
// The caller's window: as the phone rings, the calling number and the
// subscribers it belongs to, each with its last three trips; Enter (or a
// double click) on one opens a new trip for it, as the main window's
// new-service button does. A number of no subscriber offers to register
// one with it. Calls not yet handled wait in a list, newest first. Modeless;
// reads only, never writes the database.
#include <QListWidget>
#include <QString>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <vector>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "widgets/Binding.h"
#include "widgets/ColourButton.h"
#include "widgets/Look.h"
#include "widgets/TextLine.h"

// What the window asks of the main window (set by the program, see
// MainForm::ForCalls).
struct CallerActions {
  // The main window is open to take a call (not yet, at the login screen);
  // until it is, a call stays in the list.
  std::function<bool()> ready;
  // Makes the subscriber with this ID current and opens the service editor
  // for a new trip, exactly as the new-service button.
  std::function<void(const QString& id)> newService;
  // Opens the subscriber editor for a new subscriber with this telephone.
  std::function<void(const QString& tel)> newSubscriber;
};

class CallerForm : public QWidget {
  Q_OBJECT
 public:
  CallerForm(CallerActions actions, const QString& areaCode);
  ~CallerForm() override;

  // A call arrived: it goes on top of the list and is shown, the window in
  // front.
  void AddCall(const QString& number);
  // The calls waiting, newest first.
  QStringList Calls() const;

  QListWidget* CallList;
  RecordGrid* Matches;
  ColourButton* CmdNewSubscriber;

  // The texts the window shows: the number on its header; the current
  // match's last three trips, a line each under a caption; the text shown in
  // place of the matches (empty while there are matches).
  const QString& NumberText() const { return number_; }
  const QString& TripsText() const { return trips_; }
  const QString& NoMatchText() const { return noMatch_; }

 private:
  Connection connection_;

 public:
  // The matches (Queries::SubscribersByTel).
  RecordSource Subscribers;

  void Matches_RowActivated();
  void CmdNewSubscriber_Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ShowCall(int row);
  void ShowTrips();
  void Describe();
  void PlaceOverActive();
  // The call shown is handled: it leaves the list; the window closes with
  // the last one.
  void Handled();
  QString CurrentNumber() const;

  CallerActions actions_;
  QString areaCode_;
  QString number_, trips_, noMatch_;
  QString numberShown_;                // the number as painted
  std::vector<QStringList> tripRows_;  // date, departure, driver of each trip shown
  KeptTexts kept_;                     // what it paints, as laid out at an earlier paint
  // The number's and the no-match text's, kept with the font it resolved to.
  const QFont boldFont_ = Look::Tahoma(9, true);
  // The wash with its fixed parts, while there are matches and while none.
  Look::WashPicture washFound_, washNone_;
  bool tripsRead_ = true;  // the current match's trips were read
  int callHeight_ = 0;     // of a line of the calls' list, once measured
};
