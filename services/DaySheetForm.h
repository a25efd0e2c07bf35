#pragma once
// The day's sheet: for one date, the trips of each driver (ended and still
// out, first departure and last return), their total, and a bar chart of the
// departures in each hour; on paper, as PDF and as CSV.
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include "data/Database.h"
#include "data/RecordSource.h"
#include "services/DayTally.h"
#include "services/Paper.h"
#include "shell/Screen.h"
#include "widgets/ColourButton.h"
#include "widgets/DataBoxes.h"

class QBarSet;
class QValueAxis;

class DaySheetForm : public Screen {
  Q_OBJECT
 public:
  DaySheetForm();
  ~DaySheetForm() override;

  QLabel* Label1;    // "تاريخ :"
  QLineEdit* Text1;  // the date
  ColourButton* Cmd_Show;
  QTableView* DataGrid1;  // one line per driver and the total
  QLabel* Label2;         // the day has no trips
  QChartView* Chart1;     // departures per hour
  QLabel* Label3;         // departures whose hour is unknown
  ColourButton* Cmd_Preview;
  ColourButton* Cmd_Pdf;
  ColourButton* Cmd_Csv;
  ColourButton* Cmd_back;

 private:
  Connection connection_;

 public:
  RecordSource Adodc1;  // the day's trips, grouped

  // What the sheet shows now (empty before a date has been shown).
  const DayTally& Tally() const { return tally_; }
  const QString& ShownDate() const { return shownDate_; }
  // The bars of the chart, hour 0 to 23.
  QList<int> ChartCounts() const;
  // The sheet on paper, for the printer and the PDF.
  Paper::Table PaperTable();

  // Reads the sheet of the date in Text1; the date check's error box when
  // the date is not acceptable.
  void Cmd_Show_Click();
  void Cmd_Preview_Click();
  void Cmd_Pdf_Click();
  void Cmd_Csv_Click();
  void Cmd_back_Click();

  // The files, written whole or not at all (the error box otherwise).
  bool SavePdf(const QString& path);
  bool SaveCsv(const QString& path);

 protected:
  void LoadStep() override;
  void ActivateStep() override;

 private:
  void ShowTally();
  QString FileName(const QString& suffix) const;

  DayTally tally_;
  QString shownDate_;
  QBarSet* bars_ = nullptr;
  QValueAxis* countAxis_ = nullptr;
  ReadWatch readWatch_;
};
