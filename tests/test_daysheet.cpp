// The day's sheet and the service list's context menu, driven through their
// widgets over a real database: the sheet's table, totals and hours, its CSV
// and PDF, the printed list, and files that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QContextMenuEvent>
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
#include <QRegularExpression>
#include <QTest>

#include "data/Queries.h"
#include "services/DaySheetForm.h"
#include "services/NewService.h"
#include "services/SaveFiles.h"
#include "services/ServiceForm.h"
#include "services/ServiceMenu.h"
#include "shell/Clock.h"
#include "shell/Module1.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

namespace {

const QString kDay = QStringLiteral("1405/10/01");  // the fixed clock's date
const QString kSheetTitle = QStringLiteral("گزارش روزانه");
const QString kBadDate = QStringLiteral(" تاريخي را که وارد کرده ايد قابل قبول نيست  ");
const QString kAliReza = QStringLiteral("علی\u200Cرضا");  // with a zero-width non-joiner

// What a poppler tool prints about a PDF.
QString Poppler(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  EXPECT_TRUE(process.waitForFinished(30000)) << tool.toStdString();
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF as pdftotext gives it, page by page. The PDF maps its
// glyphs to the letters' contextual forms; their compatibility decomposition
// gives the letters. Direction marks go.
QStringList PdfPages(const QString& path) {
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
void ExpectFontsEmbedded(const QString& path) {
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
QRegularExpression PageLine(int page, int pages) {
  return QRegularExpression(
      QStringLiteral("صفحه\\s*%1\\s*از\\s*%2|صفحه\\s*%2\\s*از\\s*%1").arg(page).arg(pages));
}

// The files in a folder.
QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Chooses the path in the save dialog and confirms it. (Offscreen, the
// dialog's own folder listing never completes, so that typing into it and its
// Save button do not work as on a display; the end-to-end test types.)
void SaveAs(QFileDialog& dialog, const QString& path) {
  dialog.setDirectory(QFileInfo(path).absolutePath());
  dialog.selectFile(QFileInfo(path).fileName());
  dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(path).fileName());
  ASSERT_EQ(dialog.selectedFiles(), QStringList{path});
  QMetaObject::invokeMethod(&dialog, "accept");
  ASSERT_FALSE(dialog.isVisible()) << dialog.selectedFiles().join(u';').toStdString();
}

class DaySheet : public ::testing::Test {
 public:
  void SetUp() override { Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5))); }

  void TearDown() override {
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

// ------------------------------------------------------------ the sheet

TEST_F(DaySheet, FixtureDayGivesTheTableTotalsAndHours) {
  AddFixtureDay();
  DaySheetForm& sheet = ShowSheet();
  EXPECT_EQ(sheet.Text1->text(), kDay);  // today at opening
  EXPECT_EQ(Table(sheet), kFixtureTable);
  EXPECT_EQ(sheet.DataGrid1->model()->headerData(0, Qt::Horizontal).toString(),
            QStringLiteral("راننده"));
  QList<int> hours(24, 0);
  hours[7] = 2;   // 07:00, 7:30
  hours[8] = 2;   // 08:15, 08:40
  hours[9] = 1;   // 9:05
  hours[10] = 2;  // 10:00 twice
  hours[14] = 1;
  hours[23] = 1;
  EXPECT_EQ(sheet.ChartCounts(), hours);
  // The departure that is no time is counted apart and said so.
  EXPECT_EQ(sheet.Tally().unreadHours, 1);
  EXPECT_TRUE(sheet.Label3->text().contains(u'1')) << sheet.Label3->text().toStdString();
  EXPECT_FALSE(sheet.Label2->isVisible());
  EXPECT_TRUE(boxes.Shown().isEmpty());
  SaveShot(sheet, "daysheet");
}

TEST_F(DaySheet, AnotherDateTypedShowsItsSheetAndADayWithoutTripsSaysSo) {
  AddFixtureDay();
  DaySheetForm& sheet = ShowSheet();
  sheet.Text1->selectAll();
  Type(sheet.Text1, QStringLiteral("۱۴۰۵/۱۰/۰۲"));  // Persian digits arrive as Latin ones
  PressEnter(sheet.Text1);
  EXPECT_EQ(sheet.ShownDate(), QStringLiteral("1405/10/02"));
  EXPECT_EQ(Table(sheet), QStringList({QStringLiteral("ژیان|1|1|0|08:00|09:00"),
                                       QStringLiteral("جمع|1|1|0|08:00|09:00")}));

  sheet.Text1->selectAll();
  Type(sheet.Text1, "1405/11/11");
  Click(sheet.Cmd_Show);
  EXPECT_TRUE(Table(sheet).isEmpty());
  EXPECT_TRUE(sheet.Label2->isVisible());
  EXPECT_EQ(sheet.Label2->text(), QStringLiteral(" در اين تاريخ سرويسي ثبت نشده است "));
  EXPECT_EQ(sheet.ChartCounts(), QList<int>(24, 0));
  EXPECT_TRUE(sheet.Label3->text().isEmpty());
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(DaySheet, BadDateShowsTheDateCheckBoxAndNoSheet) {
  AddFixtureDay();
  DaySheetForm& sheet = ShowSheet();
  for (const char* typed : {"1405/13/01", "1405/1/1", ""}) {
    boxes.Clear();
    sheet.Text1->selectAll();
    QTest::keyClick(sheet.Text1, Qt::Key_Backspace);
    Type(sheet.Text1, typed);
    PressEnter(sheet.Text1);
    EXPECT_EQ(Lines(boxes), QStringList{Line(BoxKind::Error, kBadDate)}) << typed;
    EXPECT_TRUE(Table(sheet).isEmpty()) << typed;
    EXPECT_FALSE(sheet.Label2->isVisible()) << typed;
    EXPECT_FALSE(sheet.Cmd_Csv->isEnabled()) << typed;
  }
}

TEST_F(DaySheet, UnreadableDatabaseSaysSo) {
  QFile::remove(ws.DatabasePath());
  DaySheetForm& sheet = ShowSheet();
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith(kUnreadable));
  EXPECT_TRUE(Table(sheet).isEmpty());
  EXPECT_FALSE(sheet.Label2->isVisible());  // no "no trips" on a file that cannot be read
}

// A new database file has the date's index, and the sheet's query reads
// through it (among a million trips it reads a day's thousand, not them all).
TEST_F(DaySheet, QueryReadsThroughTheDatesIndex) {
  const QString plan = ws.Rows(QStringLiteral("EXPLAIN QUERY PLAN ") +
                               QString(Queries::ServicesOfDay).replace(u'?', "'1405/10/01'"));
  EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX ServiceDateIndex (ServiceDate=?)")))
      << plan.toStdString();
}

// ------------------------------------------------------------ files

TEST_F(DaySheet, CsvThroughTheSaveDialogIsExactByteForByte) {
  AddFixtureDay();
  AddService(QStringLiteral("نام، با \"ویرگول\""), kDay, "12:00");
  DaySheetForm& sheet = ShowSheet();
  const QString path = QDir(ws.Folder()).filePath(QStringLiteral("روز.csv"));
  WhenShown<QFileDialog>([&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // It starts outside the program's folder, with the sheet's date in the name.
    EXPECT_TRUE(dialog.selectedFiles().value(0).endsWith(u"گزارش روزانه 1405-10-01.csv"))
        << dialog.selectedFiles().value(0).toStdString();
    SaveAs(dialog, path);
  });
  Click(sheet.Cmd_Csv);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray expected =
      "\xEF\xBB\xBF"
      "راننده,سرويس ها,پايان يافته,در سرويس,اولين رفت,آخرين بازگشت\r\n"
      "بهرام,1,1,0,7:30,8:05\r\n"
      "پرویز,1,1,0,07:00,07:50\r\n"
      "زمانی,2,1,1,9:05,10:30\r\n"
      "ژیان,2,1,1,08:15,09:00\r\n"
      "سعید,3,3,0,10:00,12:10\r\n"
      "علی\xE2\x80\x8Cرضا,1,0,1,23:59,\r\n"
      "\"نام، با \"\"ویرگول\"\"\",1,0,1,12:00,\r\n"
      "جمع,11,7,4,07:00,12:10\r\n";
  EXPECT_EQ(file.readAll(), expected);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST(Csv, RecordQuoting) {
  const struct {
    QStringList fields;
    QByteArray record;
  } cases[] = {
      {{"a", "b"}, "a,b\r\n"},
      {{"a,b", "c"}, "\"a,b\",c\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
      {{"two\nlines", ""}, "\"two\nlines\",\r\n"},
      {{" padded "}, "\" padded \"\r\n"},
      {{QStringLiteral("ویرگول،فارسی")}, "ویرگول،فارسی\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvRecord(c.fields), c.record) << c.record.toStdString();
}

TEST_F(DaySheet, PdfHoldsTheNamesCountsAndPageNumbers) {
  AddFixtureDay();
  DaySheetForm& sheet = ShowSheet();
  const QString path = QDir(ws.Folder()).filePath(QStringLiteral("sheet.pdf"));
  WhenShown<QFileDialog>([&](QFileDialog& dialog) { SaveAs(dialog, path); });
  Click(sheet.Cmd_Pdf);
  ASSERT_TRUE(QFile::exists(path)) << Lines(boxes).join(u'\n').toStdString();
  EXPECT_TRUE(Poppler(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("(A4)")));
  ExpectFontsEmbedded(path);
  const QStringList pages = PdfPages(path);
  ASSERT_EQ(pages.size(), 1);
  const QString text = pages[0];
  // Each driver's line, and the total, with its counts (pdftotext gives a
  // cell per line); the zero-width non-joiner is no glyph and does not come back.
  for (const char* line :
       {"بهرام\\s+1\\s+1\\s+0\\s+7:30\\s+8:05", "پرویز\\s+1\\s+1\\s+0\\s+07:00\\s+07:50",
        "زمانی\\s+2\\s+1\\s+1\\s+9:05\\s+10:30", "ژیان\\s+2\\s+1\\s+1\\s+08:15\\s+09:00",
        "سعید\\s+3\\s+3\\s+0\\s+10:00\\s+12:10", "علیرضا\\s+1\\s+0\\s+1\\s+23:59",
        "جمع\\s+10\\s+7\\s+3\\s+07:00"})
    EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(line)))) << line << "\n"
                                                                            << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("گزارش روزانه 1405/10/01")));
  EXPECT_TRUE(text.contains(QStringLiteral("سرويس خوانا نيست")));
  EXPECT_TRUE(text.contains(PageLine(1, 1))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("تاريخ چاپ.*09:05"))))
      << text.toStdString();
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(DaySheet, FailedWriteSaysSoAndLeavesNoFile) {
  AddFixtureDay();
  DaySheetForm& sheet = ShowSheet();
  const QString folder = ws.Folder();
  {
    QFile plain(QDir(folder).filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  }
  // A file that was there before a failed write keeps its old contents.
  const QString old = QDir(folder).filePath("old.csv");
  {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  const QStringList before = Files(folder);
  enum Fault { FolderIsAFile, DiskFull };
  const struct {
    const char* name;
    Fault fault;
    QString path;
    bool pdf;
  } cases[] = {
      {"csv, folder is a file", FolderIsAFile, QDir(folder).filePath("plain/day.csv"), false},
      {"pdf, folder is a file", FolderIsAFile, QDir(folder).filePath("plain/day.pdf"), true},
      {"csv, disk full", DiskFull, QDir(folder).filePath("day.csv"), false},
      {"pdf, disk full", DiskFull, QDir(folder).filePath("day.pdf"), true},
      {"csv over a file, disk full", DiskFull, old, false},
  };
  for (const auto& c : cases) {
    boxes.Clear();
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    if (c.fault == DiskFull) {
      rlimit small = saved;
      small.rlim_cur = 64;  // bytes: the file system takes no more
      setrlimit(RLIMIT_FSIZE, &small);
    }
    const bool written = c.pdf ? sheet.SavePdf(c.path) : sheet.SaveCsv(c.path);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written) << c.name;
    EXPECT_EQ(Lines(boxes),
              QStringList{Line(BoxKind::Error, QStringLiteral(" فايل ذخيره نشد : ") +
                                                   QDir::toNativeSeparators(c.path) + u' ')})
        << c.name;
    EXPECT_EQ(Files(folder), before) << c.name;  // no partial file, no temporary one
  }
  QFile file(old);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "old");
}

// A long print stopped from its progress dialog: the PDF is not written.
TEST_F(DaySheet, CancelledPrintWritesNoFile) {
  Paper::Table table;
  table.heading = QStringLiteral("ليست سرويس ها");
  table.captions = {QStringLiteral("مشترك"), QStringLiteral("راننده")};
  table.widths = {1, 2};
  table.rows = 1'000'000;
  table.row = [](qint64 row) { return QStringList{QString::number(row), kAliReza}; };
  const QString path = QDir(ws.Folder()).filePath("long.pdf");
  const QStringList before = Files(ws.Folder());
  bool cancelled = false;
  WhenShown<QProgressDialog>(
      [&](QProgressDialog& progress) {
        cancelled = true;
        Click(progress.findChild<QPushButton*>());
      },
      30000);
  QWidget window;
  window.show();
  const bool written = SaveFiles::WriteWhole(path, [&](QIODevice& file) {
    QPdfWriter pdf(&file);
    Paper::SetA4(pdf);
    return Paper::PaintWithProgress(&window, pdf, table);
  });
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(written);
  EXPECT_EQ(Files(ws.Folder()), before);
}

// ------------------------------------------------------------ the list's menu

class ListMenu : public DaySheet {
 public:
  ServiceForm& ShowList() { return ShowActive<ServiceForm>(); }

  // The context menu as it opens, its entries as "text|shortcut".
  static QStringList Entries(const QMenu& menu) {
    QStringList entries;
    for (const QAction* action : menu.actions())
      entries << action->text() + u'|' + action->shortcut().toString(QKeySequence::NativeText);
    return entries;
  }

  // Acts on the sheet once it opens, then goes back to the list.
  void OnSheet(const std::function<void(DaySheetForm&)>& act) {
    WhenShown<DaySheetForm>([act](DaySheetForm& sheet) {
      act(sheet);
      Click(sheet.Cmd_back);
    });
  }

  // A right click on a line of the list's grid, as the window system gives it.
  static void RightClick(ServiceForm& list, int row) {
    QWidget* viewport = list.DataGrid1->viewport();
    const QRect cell = list.DataGrid1->visualRect(list.DataGrid1->model()->index(row, 1));
    const QPoint at = viewport->mapTo(&list, cell.center());
    QTest::mouseClick(list.windowHandle(), Qt::RightButton, {}, at);
  }
};

TEST_F(ListMenu, RightClickOpensTheMenuAndTheSheet) {
  AddFixtureDay();
  ServiceForm& list = ShowList();
  bool opened = false;
  WhenShown<QMenu>([&](QMenu& menu) {
    EXPECT_EQ(Entries(menu), QStringList({QStringLiteral("گزارش روزانه|Ctrl+D"),
                                          QStringLiteral("چاپ فهرست|Ctrl+P")}));
    EXPECT_TRUE(menu.actions()[0]->isShortcutVisibleInContextMenu());
    OnSheet([&](DaySheetForm& sheet) {
      opened = true;
      EXPECT_EQ(sheet.ShownDate(), kDay);
      EXPECT_EQ(Table(sheet), kFixtureTable);
    });
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
  });
  RightClick(list, 2);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(Loaded<NewService>());  // a right click edits nothing
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(ListMenu, MenuKeyOpensTheMenu) {
  AddFixtureDay();
  ServiceForm& list = ShowList();
  QStringList entries;
  WhenShown<QMenu>([&](QMenu& menu) {
    entries = Entries(menu);
    menu.close();
  });
  // The menu key as the window system reports it (X11 turns the key into
  // this event; the offscreen platform used here has no keyboard of its own).
  list.DataGrid1->setFocus();
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10),
                        list.DataGrid1->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(list.DataGrid1, &key);
  EXPECT_EQ(entries.size(), 2);
}

TEST_F(ListMenu, ShortcutsOpenTheSheetAndThePrintPreview) {
  AddFixtureDay();
  ServiceForm& list = ShowList();
  bool opened = false;
  OnSheet([&](DaySheetForm&) { opened = true; });
  QTest::keyClick(list.DataGrid1, Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(opened);

  int pages = 0;
  WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
    auto* widget = preview.findChild<QPrintPreviewWidget*>();
    ASSERT_NE(widget, nullptr);
    QTest::qWait(50);
    pages = widget->pageCount();
    preview.reject();
  });
  QApplication::setActiveWindow(&list);  // back in front once the sheet has closed
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// A list too long for a preview (which holds every page) goes to the print
// dialog.
TEST_F(ListMenu, LongListGoesStraightToThePrintDialog) {
  ws.Exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime) "
                     "SELECT i, 'بهرام', '1405/10/01', '08:00' FROM n")
          .arg(ServiceMenu::kPreviewRows + 1));
  ServiceForm& list = ShowList();
  bool asked = false;
  WhenShown<QPrintDialog>([&](QPrintDialog& dialog) {
    asked = true;
    dialog.reject();
  });
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(asked);
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QPrintPreviewDialog*>(w) && w->isVisible());
}

TEST_F(ListMenu, PrintedListFollowsTheListsOrderWithCaptionsDateAndPageNumbers) {
  // More trips than one page holds, entered out of the drivers' order.
  const QStringList names = {QStringLiteral("سعید"), QStringLiteral("بهرام"),
                             QStringLiteral("ژیان"), QStringLiteral("پرویز")};
  QString values;
  for (int i = 0; i < 160; ++i)
    values += QStringLiteral("%1('%2', '%3', '1405/10/01', '08:00', NULL)")
                  .arg(i ? "," : "")
                  .arg(i + 1)
                  .arg(names[i % 4]);
  ws.Exec(
      "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, BackTime) "
      "VALUES " +
      values);
  ServiceForm& list = ShowList();
  Click(list.Cmd4);  // sorted by driver
  const QString path = QDir(ws.Folder()).filePath("list.pdf");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QPdfWriter pdf(&file);
    Paper::SetA4(pdf);
    ASSERT_TRUE(
        Paper::PaintWithProgress(&list, pdf, ServiceMenu::ListPaper(*list.DataGrid1, list.Adodc1)));
  }
  const QStringList pages = PdfPages(path);
  ASSERT_GE(pages.size(), 3);
  const QStringList captions = {QStringLiteral("مشترك"), QStringLiteral("راننده"),
                                QStringLiteral("تاريخ"), QStringLiteral("رفت"),
                                QStringLiteral("بركشت")};
  QStringList order;
  for (int page = 0; page < pages.size(); ++page) {
    const QString& text = pages[page];
    EXPECT_TRUE(text.contains(PageLine(page + 1, int(pages.size())))) << page << text.toStdString();
    for (const QString& caption : captions)
      EXPECT_TRUE(text.contains(caption)) << page << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("تاريخ چاپ.*09:05"))))
        << page << text.toStdString();
    const QRegularExpression any(names.join(u'|'));
    for (auto match = any.globalMatch(text); match.hasNext();) order << match.next().captured();
  }
  // Every line once, in the list's order (Persian collation: ب پ ژ س).
  QStringList sorted;
  for (const int n : {1, 3, 2, 0})
    for (int i = 0; i < 40; ++i) sorted << names[n];
  EXPECT_EQ(order, sorted);
}

}  // namespace
