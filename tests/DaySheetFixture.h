#pragma once
// What the day's sheet tests and the service list's menu tests share: the
// sheet's texts, the PDF readers, the save dialog's choice and the fixture
// with its day of trips.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "data/Queries.h"
#include "services/DaySheetForm.h"
#include "services/ListPrint.h"
#include "services/NewService.h"
#include "services/SaveFiles.h"
#include "services/ServiceForm.h"
#include "services/ServiceMenu.h"
#include "services/Sheets.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

const QString kDay = QStringLiteral("1405/10/01");  // the fixed clock's date
const QString kSheetTitle = QStringLiteral("گزارش روزانه");
const QString kBadDate = QStringLiteral(" تاريخي را که وارد کرده ايد قابل قبول نيست  ");
const QString kAliReza = QStringLiteral("علی\u200Cرضا");  // with a zero-width non-joiner

// What a poppler tool prints about a PDF.
inline QString Poppler(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << tool.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF as pdftotext gives it, page by page. The PDF maps its
// glyphs to the letters' contextual forms; their compatibility decomposition
// gives the letters. Direction marks go.
inline QStringList PdfPages(const QString& path) {
  QString text =
      Poppler(QStringLiteral("pdftotext"),
              {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")})
          .normalized(QString::NormalizationForm_KC);
  text.remove(QRegularExpression(QStringLiteral("[\\x{202A}-\\x{202E}]")));
  QStringList pages = text.split(u'\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

// Every font of the PDF is embedded (pdffonts: the "emb" column).
inline void ExpectFontsEmbedded(const QString& path) {
  const QStringList lines = Poppler(QStringLiteral("pdffonts"), {path}).split(u'\n');
  ASSERT_GT(lines.size(), 2);
  const qsizetype emb = lines[0].indexOf(QStringLiteral("emb"));
  int fonts = 0;
  for (qsizetype i = 2; i < lines.size(); ++i) {
    if (lines[i].trimmed().isEmpty()) continue;
    ++fonts;
    EXPECT_EQ(lines[i].mid(emb, 3), QStringLiteral("yes")) << lines[i].toStdString();
  }
  EXPECT_GT(fonts, 0);
}

// pdftotext sets a line mixing directions in its own order: the page number
// line is matched with any blanks between its parts.
inline QRegularExpression PageLine(int page, int pages) {
  return QRegularExpression(
      QStringLiteral("صفحه\\s*%1\\s*از\\s*%2|صفحه\\s*%2\\s*از\\s*%1").arg(page).arg(pages));
}

// The files in a folder.
inline QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Chooses the path in the save dialog and confirms it. (Offscreen, the
// dialog's own folder listing never completes, so that typing into it and its
// Save button do not work as on a display; the end-to-end test types.)
inline void SaveAs(QFileDialog& dialog, const QString& path) {
  dialog.setDirectory(QFileInfo(path).absolutePath());
  dialog.selectFile(QFileInfo(path).fileName());
  dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(path).fileName());
  ASSERT_EQ(dialog.selectedFiles(), QStringList{path});
  QMetaObject::invokeMethod(&dialog, "accept");
  ASSERT_FALSE(dialog.isVisible()) << dialog.selectedFiles().join(u';').toStdString();
}

// The number of pages of a PDF, as pdfinfo gives it.
inline int PdfPageCount(const QString& path) {
  const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                            .match(Poppler(QStringLiteral("pdfinfo"), {path}));
  return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

// What the dispatcher chooses in the print dialog before pressing Print:
// printing to a PDF file at path, the pages from..to (0: all), or the
// current page, and copies (collated).
struct PrintChoice {
  QString path;
  int from = 0, to = 0;
  int copies = 1;
  bool currentPage = false;
};

// Makes the choice in the dialog's own widgets and presses its Print button.
inline void ChooseAndPrint(QPrintDialog& dialog, const PrintChoice& choice) {
  auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
  ASSERT_NE(printers, nullptr);
  const int toFile =
      printers->findText(QCoreApplication::translate("QPrintDialog", "Print to File (PDF)"));
  ASSERT_GE(toFile, 0);
  printers->setCurrentIndex(toFile);
  dialog.findChild<QLineEdit*>(QStringLiteral("filename"))->setText(choice.path);
  // The options, and their tab of the pages and copies.
  QPushButton* options = nullptr;
  for (QPushButton* button : dialog.findChildren<QPushButton*>())
    if (button->text() == QCoreApplication::translate("QPrintDialog", "&Options >>"))
      options = button;
  ASSERT_NE(options, nullptr);
  Click(options);
  auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs"));
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentWidget(dialog.findChild<QWidget*>(QStringLiteral("copiesTab")));
  if (choice.currentPage) {
    auto* current = dialog.findChild<QRadioButton*>(QStringLiteral("printCurrentPage"));
    ASSERT_TRUE(current->isEnabled());
    QTest::keyClick(current, Qt::Key_Space);  // its label is narrower than the button
    ASSERT_TRUE(current->isChecked());
  } else if (choice.from > 0) {
    auto* range = dialog.findChild<QRadioButton*>(QStringLiteral("printRange"));
    QTest::keyClick(range, Qt::Key_Space);
    ASSERT_TRUE(range->isChecked());
    dialog.findChild<QSpinBox*>(QStringLiteral("to"))->setValue(choice.to);
    dialog.findChild<QSpinBox*>(QStringLiteral("from"))->setValue(choice.from);
  }
  dialog.findChild<QSpinBox*>(QStringLiteral("copies"))->setValue(choice.copies);
  dialog.findChild<QCheckBox*>(QStringLiteral("collate"))->setChecked(true);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  SaveShot(dialog, "print-dialog");
  Click(buttons->button(QDialogButtonBox::Ok));
  ASSERT_FALSE(dialog.isVisible());
}

// In the print preview, presses Print and makes the choice in the print
// dialog that it opens.
inline void PrintFromPreview(QPrintPreviewDialog& preview, const PrintChoice& choice) {
  QAction* print = nullptr;
  for (QAction* action : preview.findChildren<QAction*>())
    if (action->text() == QCoreApplication::translate("QPrintPreviewDialog", "Print"))
      print = action;
  ASSERT_NE(print, nullptr);
  WhenShown<QPrintDialog>([&](QPrintDialog& dialog) { ChooseAndPrint(dialog, choice); });
  print->trigger();
}

class DaySheet : public ::testing::Test {
 public:
  void SetUp() override {
    Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5)));
    Sheets::Provide(dorvanta_sheets());  // linked in, as the module would give them
  }

  void TearDown() override {
    Sheets::Provide(nullptr);
    delete Loaded<DaySheetForm>();
    delete Loaded<ServiceForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // back: the return time; a null QString stores no value.
  void AddService(const QString& driver, const QString& date, const QString& get,
                  const QString& back = QString()) {
    ws.Exec(
        QStringLiteral("INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, "
                       "BackTime) VALUES ('7', '%1', '%2', '%3', %4)")
            .arg(driver, date, get, back.isNull() ? QStringLiteral("NULL") : '\'' + back + '\''));
  }

  // The fixture day: Persian names (in an order where the code points and the
  // Persian alphabet differ), a name with a zero-width non-joiner, open trips
  // (no return time, or an empty one), two identical trips, a departure time
  // that is no time, times with and without a leading zero, and trips of
  // other dates (one written almost like the day).
  void AddFixtureDay() {
    AddService(QStringLiteral("ژیان"), kDay, "08:15", "09:00");
    AddService(QStringLiteral("ژیان"), kDay, "08:40");
    AddService(QStringLiteral("زمانی"), kDay, "9:05", "10:30");
    AddService(QStringLiteral("زمانی"), kDay, "14:00", "");
    AddService(QStringLiteral("سعید"), kDay, "10:00", "11:45");
    AddService(QStringLiteral("سعید"), kDay, "10:00", "11:45");
    AddService(QStringLiteral("سعید"), kDay, QStringLiteral("ساعت ده"), "12:10");
    AddService(kAliReza, kDay, "23:59");
    AddService(QStringLiteral("پرویز"), kDay, "07:00", "07:50");
    AddService(QStringLiteral("بهرام"), kDay, "7:30", "8:05");
    AddService(QStringLiteral("ژیان"), "1405/10/02", "08:00", "09:00");
    AddService(QStringLiteral("کاوه"), "1405/10/1", "08:00");
    AddService(QStringLiteral("کاوه"), "1405/09/30", "11:00", "12:00");
  }

  DaySheetForm& ShowSheet() { return ShowActive<DaySheetForm>(); }

  // The sheet's grid, line by line, cells joined by '|'.
  static QStringList Table(const DaySheetForm& sheet) {
    QStringList lines;
    const QAbstractItemModel* model = sheet.DataGrid1->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < model->columnCount(); ++column)
        cells << model->data(model->index(row, column)).toString();
      lines << cells.join(u'|');
    }
    return lines;
  }

  Workspace ws;
  ScriptedBoxes boxes;
};

const QStringList kFixtureTable = {
    QStringLiteral("بهرام|1|1|0|7:30|8:05"),  QStringLiteral("پرویز|1|1|0|07:00|07:50"),
    QStringLiteral("زمانی|2|1|1|9:05|10:30"), QStringLiteral("ژیان|2|1|1|08:15|09:00"),
    QStringLiteral("سعید|3|3|0|10:00|12:10"), QStringLiteral("علی\u200Cرضا|1|0|1|23:59|"),
    QStringLiteral("جمع|10|7|3|07:00|12:10"),
};
