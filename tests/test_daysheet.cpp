// The day's sheet driven through its widgets over a real database: the
// sheet's table, totals and hours, its CSV and PDF, and files that cannot be
// written.
#include <QChart>
#include <QGraphicsTextItem>
#include <QMessageBox>

#include "tests/DaySheetFixture.h"

namespace {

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

// A return earlier than its own departure came back after midnight: it is
// the driver's last return, and the total's, however late the day's others.
TEST_F(DaySheet, AReturnAfterMidnightIsTheLastReturn) {
  AddService(kAliReza, kDay, "17:05", "18:00");
  AddService(kAliReza, kDay, "23:30", "00:40");
  AddService(QStringLiteral("سعید"), kDay, "22:00", "23:50");
  AddService(QStringLiteral("سعید"), kDay, "06:00", "5:55");   // back at dawn, a day later
  AddService(QStringLiteral("سعید"), kDay, "08:00", "08:00");  // same minute: the same day
  DaySheetForm& sheet = ShowSheet();
  EXPECT_EQ(Table(sheet), QStringList({QStringLiteral("سعید|3|3|0|06:00|5:55"),
                                       kAliReza + QStringLiteral("|2|2|0|17:05|00:40"),
                                       QStringLiteral("جمع|5|5|0|06:00|5:55")}));
  // Without the late trip the total's last return is of the day itself.
  ws.Exec("DELETE FROM Service WHERE DriverName = 'سعید'");
  Click(sheet.Cmd_Show);
  EXPECT_EQ(Table(sheet).last(), QStringLiteral("جمع|2|2|0|17:05|00:40"));
}

// The chart's count axis as drawn: each label left of the plot with the
// value that the chart puts at the label's height, from the bottom up.
struct AxisLabel {
  QString text;
  double value;  // of the point at the label's height
};
QList<AxisLabel> CountAxisLabels(DaySheetForm& sheet) {
  QChart* chart = sheet.Chart1->chart();
  const QRectF plot = chart->plotArea();
  QList<AxisLabel> labels;
  for (QGraphicsItem* item : sheet.Chart1->scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (!text || !text->isVisible() || text->toPlainText().isEmpty()) continue;
    const QRectF box = text->sceneBoundingRect();
    if (box.right() > plot.left() + 1 || box.center().y() > plot.bottom() + box.height()) continue;
    const QPointF at = chart->mapToValue(QPointF(plot.left(), box.center().y()));
    labels.append({text->toPlainText(), at.y()});
  }
  std::sort(labels.begin(), labels.end(),
            [](const AxisLabel& a, const AxisLabel& b) { return a.value < b.value; });
  return labels;
}

TEST_F(DaySheet, CountAxisTakesWholeNiceStepsLabelledWithTheirValues) {
  const struct {
    int most;
    QStringList labels;
  } cases[] = {
      {1, {"0", "1"}},
      {5, {"0", "1", "2", "3", "4", "5"}},
      {7, {"0", "2", "4", "6", "8"}},
      {12, {"0", "5", "10", "15"}},
      {334, {"0", "100", "200", "300", "400"}},
  };
  DaySheetForm& sheet = ShowSheet();
  for (const auto& c : cases) {
    ws.Exec("DELETE FROM Service");
    // The highest bar at 10 o'clock, lower ones beside it.
    for (const auto& [hour, trips] : {std::pair{"10:00", c.most}, std::pair{"11:00", c.most / 2}})
      ws.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) INSERT INTO Service (MoshtarakCode, DriverName, "
                             "ServiceDate, GetTime) SELECT '7', 'a', '%2', '%3' FROM n")
                  .arg(trips)
                  .arg(kDay, hour));
    Click(sheet.Cmd_Show);
    ASSERT_EQ(sheet.ChartCounts().value(10), c.most) << c.most;
    QCoreApplication::processEvents();
    const QList<AxisLabel> labels = CountAxisLabels(sheet);
    QStringList texts;
    for (const AxisLabel& label : labels) texts << label.text;
    EXPECT_EQ(texts, c.labels) << c.most;
    // Each label stands at its line: the value at its height is its own.
    const double step = c.labels.size() > 1 ? c.labels[1].toDouble() : 1;
    for (const AxisLabel& label : labels)
      EXPECT_NEAR(label.value, label.text.toDouble(), step * 0.1) << c.most;
  }
  SaveShot(sheet, "daysheet-axis");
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
// through it (among a million trips it reads a day's thousand, not them all);
// its order is the grouping's own, with no second sort.
TEST_F(DaySheet, QueryReadsThroughTheDatesIndex) {
  const QString plan = ws.Rows(QStringLiteral("EXPLAIN QUERY PLAN ") +
                               QString(Queries::ServicesOfDay).replace(u'?', "'1405/10/01'"));
  EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX ServiceDateIndex (ServiceDate=?)")))
      << plan.toStdString();
  EXPECT_FALSE(plan.contains(QStringLiteral("ORDER BY"))) << plan.toStdString();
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
    EXPECT_TRUE(dialog.selectedFiles().value(0).endsWith(u"1405-10-01 گزارش روزانه.csv"))
        << dialog.selectedFiles().value(0).toStdString();
    // The field takes its direction from the name, right to left: the date
    // stands first, whole, not scrambled by the Persian letters before it.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_EQ(name->text(), u"1405-10-01 گزارش روزانه.csv");
    EXPECT_TRUE(ReadsLeftToRight(name->text(), "1405-10-01"));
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

// Qt's own save dialog and its question speak Persian, right to left: the
// dialog's buttons, and the question before a file is replaced (answered No:
// the file stays as it was).
TEST_F(DaySheet, TheSaveDialogAndItsReplaceQuestionArePersian) {
  AddFixtureDay();
  DaySheetForm& sheet = ShowSheet();
  const QString old = QDir(ws.Folder()).filePath("old.csv");
  {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  QStringList buttons, answers;
  QString question;
  Qt::LayoutDirection dialogDirection = Qt::LeftToRight, questionDirection = Qt::LeftToRight;
  WhenShown<QFileDialog>([&](QFileDialog& dialog) {
    dialogDirection = dialog.layoutDirection();
    SaveShot(dialog, "save-dialog");
    for (const QAbstractButton* button : dialog.findChild<QDialogButtonBox*>()->buttons())
      buttons << button->text();
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      question = box.text();
      questionDirection = box.layoutDirection();
      for (const QAbstractButton* button : box.buttons()) answers << button->text();
      SaveShot(box, "save-replace-question");
      Click(box.button(QMessageBox::No));
    });
    dialog.setDirectory(ws.Folder());
    dialog.selectFile("old.csv");
    dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText("old.csv");
    QMetaObject::invokeMethod(&dialog, "accept");
    EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
    dialog.reject();
  });
  Click(sheet.Cmd_Csv);
  EXPECT_EQ(dialogDirection, Qt::RightToLeft);
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({QStringLiteral("&ذخیره"), QStringLiteral("انصراف")}));
  EXPECT_EQ(question, QStringLiteral("old.csv از قبل موجود است.\nآیا مایل هستید جایگزین شود؟"));
  EXPECT_EQ(questionDirection, Qt::RightToLeft);
  answers.sort();
  EXPECT_EQ(answers, QStringList({QStringLiteral("&بله"), QStringLiteral("&نه")}));
  QFile file(old);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "old");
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

// A sheet of several pages printed from its preview: the pages from 2 on,
// twice, numbered as in the whole sheet.
TEST_F(DaySheet, PreviewPrintsThePagesAndCopiesChosen) {
  for (int driver = 1; driver <= 120; ++driver)
    AddService(QStringLiteral("راننده %1").arg(driver), kDay, "08:00", "09:00");
  DaySheetForm& sheet = ShowSheet();
  const QString whole = QDir(ws.Folder()).filePath("whole.pdf");
  ASSERT_TRUE(sheet.SavePdf(whole));
  const int pages = PdfPageCount(whole);
  ASSERT_GE(pages, 3);
  const QString path = QDir(ws.Folder()).filePath("pages.pdf");
  WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
    PrintFromPreview(preview, {path, 2, pages, 2});
  });
  Click(sheet.Cmd_Preview);
  ASSERT_TRUE(QFile::exists(path)) << Lines(boxes).join(u'\n').toStdString();
  EXPECT_EQ(PdfPageCount(path), 2 * (pages - 1));
  const QStringList sheets = PdfPages(path), wholePages = PdfPages(whole);
  ASSERT_EQ(sheets.size(), 2 * (pages - 1));
  for (int i = 0; i < sheets.size(); ++i) {
    const int page = 2 + i % (pages - 1);
    EXPECT_TRUE(sheets[i].contains(PageLine(page, pages))) << i << sheets[i].toStdString();
    EXPECT_EQ(sheets[i], wholePages[page - 1]) << i;
  }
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
    EXPECT_EQ(
        Lines(boxes),
        QStringList{Line(BoxKind::Error, QStringLiteral(" فايل ذخيره نشد : ") +
                                             LeftToRight(QDir::toNativeSeparators(c.path)) + u' ')})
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

}  // namespace
