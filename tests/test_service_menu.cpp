// The service list's context menu, its keys and shortcuts, driven through
// the widgets over a real database: the day's sheet and the printed list.
#include <QBuffer>

#include "tests/DaySheetFixture.h"

namespace {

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
    // The keys as Qt names them in Persian ("کنترل+D").
    const auto keys = [](QKeyCombination key) {
      return QKeySequence(key).toString(QKeySequence::NativeText);
    };
    EXPECT_EQ(keys(Qt::CTRL | Qt::Key_D), QStringLiteral("کنترل+D"));
    EXPECT_EQ(Entries(menu),
              QStringList({QStringLiteral("گزارش روزانه|") + keys(Qt::CTRL | Qt::Key_D),
                           QStringLiteral("چاپ فهرست|") + keys(Qt::CTRL | Qt::Key_P)}));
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

// Without the sheets module beside the program (the test program has none),
// both entries say so in a box, open nothing, and the list stays usable.
TEST_F(ListMenu, WithoutTheModuleBothEntriesSaySoAndOpenNothing) {
  AddFixtureDay();
  ServiceForm& list = ShowList();
  Sheets::Provide(nullptr);
  bool opened = false;
  OnSheet([&](DaySheetForm&) { opened = true; });
  QTest::keyClick(list.DataGrid1, Qt::Key_D, Qt::ControlModifier);
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  EXPECT_FALSE(opened);
  const QString text = QStringLiteral(" بخش گزارش و چاپ برنامه باز نشد : ") +
                       LeftToRight("dorvanta-sheets.so") + u' ';
  ASSERT_EQ(boxes.Shown().size(), 2);
  for (const auto& box : boxes.Shown()) EXPECT_EQ(box.text, text);
  EXPECT_TRUE(list.isVisible());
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
  // The captions the dispatcher reads over the columns: the sort buttons'.
  QStringList captions;
  for (const ColourButton* sort : {list.Cmd5, list.Cmd4, list.Cmd3, list.Cmd2, list.Cmd1})
    captions << sort->text().trimmed();
  EXPECT_EQ(captions,
            QStringList({QStringLiteral("مشترک"), QStringLiteral("راننده"), QStringLiteral("تاريخ"),
                         QStringLiteral("رفت"), QStringLiteral("بازگشت")}));
  EXPECT_EQ(ServiceMenu::ListPaper(*list.DataGrid1, list.Adodc1).captions, captions);
  QStringList order;
  for (int page = 0; page < pages.size(); ++page) {
    const QString& text = pages[page];
    EXPECT_TRUE(text.contains(PageLine(page + 1, int(pages.size())))) << page << text.toStdString();
    for (const QString& caption : captions)
      EXPECT_TRUE(text.contains(caption)) << page << text.toStdString();
    // Not the grid's hidden header under the buttons.
    EXPECT_FALSE(text.contains(QStringLiteral("بركشت"))) << page;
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

// ------------------------------------------------------------ values in sentences

// Every sentence of the sheets and the list's printing that takes a path, a
// file name, a date, a time or a Latin word takes it through the isolating
// helper, and the value reads left to right inside the Persian sentence.
TEST_F(ListMenu, ValueBearingSentencesIsolateTheirValues) {
  AddFixtureDay();
  struct Sentence {
    const char* name;
    QString text;
    QString value;
  };
  QList<Sentence> sentences;
  const QString path = QDir::toNativeSeparators(QDir(ws.Folder()).filePath("plain/day.csv"));
  SaveFiles::ShowNotWritten(path);
  ASSERT_EQ(boxes.Shown().size(), 1);
  sentences.append({"file not written", boxes.Shown()[0].text, path});

  DaySheetForm& sheet = ShowSheet();
  sentences.append({"sheet's heading", sheet.PaperTable().heading, kDay});
  Click(sheet.Cmd_back);

  QFile::remove(ws.DatabasePath());
  boxes.Clear();
  ServiceForm& list = ShowList();
  ASSERT_EQ(boxes.Shown().size(), 1);
  sentences.append({"database unreachable", boxes.Shown()[0].text,
                    QFileInfo(ws.DatabasePath()).absoluteFilePath()});
  Sheets::Provide(nullptr);
  boxes.Clear();
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(boxes.Shown().size(), 1);
  sentences.append({"module missing", boxes.Shown()[0].text, Sheets::kModuleFile});
  Click(list.Cmd_back);

  sentences.append({"printed at", Paper::PrintedAt("1405/10/01 09:05"), "1405/10/01 09:05"});

  for (const Sentence& s : sentences) {
    EXPECT_TRUE(s.text.contains(LeftToRight(s.value))) << s.name << ": " << s.text.toStdString();
    EXPECT_TRUE(ReadsLeftToRight(s.text, s.value)) << s.name << ": " << s.text.toStdString();
  }
}

// ------------------------------------------------------------ the print dialog's choice

// Trips numbered from 5001 (codes no date or page number shares), in the
// list's order.
void AddNumberedTrips(Workspace& ws, int count) {
  ws.Exec(
      QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                     "INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime) "
                     "SELECT 5000 + i, 'بهرام', '1405/10/01', '08:00' FROM n")
          .arg(count));
}

// The trip codes on a printed page.
QList<int> Codes(const QString& page) {
  QList<int> codes;
  const QRegularExpression code(QStringLiteral("\\b5\\d{3,}\\b"));
  for (auto match = code.globalMatch(page); match.hasNext();)
    codes << match.next().captured().toInt();
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Pages 2 to 3 of a five-page list, twice: four sheets, numbered as in the
// whole list, each with its own rows.
TEST_F(ListMenu, PreviewPrintsThePagesAndCopiesChosen) {
  AddNumberedTrips(ws, 200);
  ServiceForm& list = ShowList();
  const QString path = QDir(ws.Folder()).filePath("list.pdf");
  WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
    PrintFromPreview(preview, {path, 2, 3, 2});
  });
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(QFile::exists(path)) << Lines(boxes).join(u'\n').toStdString();
  EXPECT_EQ(PdfPageCount(path), 4);
  const QStringList sheets = PdfPages(path);
  ASSERT_EQ(sheets.size(), 4);
  for (int sheet = 0; sheet < 4; ++sheet)
    EXPECT_TRUE(sheets[sheet].contains(PageLine(2 + sheet % 2, 5))) << sheets[sheet].toStdString();
  EXPECT_EQ(sheets[0], sheets[2]);
  EXPECT_EQ(sheets[1], sheets[3]);
  // Pages 2 and 3 hold the rows after the first page's, one after the other.
  const QList<int> second = Codes(sheets[0]), third = Codes(sheets[1]);
  ASSERT_FALSE(second.isEmpty());
  ASSERT_FALSE(third.isEmpty());
  EXPECT_GT(second.first(), 5001);
  EXPECT_EQ(third.first(), second.last() + 1);
  EXPECT_EQ(third.size(), second.size());
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// From the preview, "current page" prints the page on view.
TEST_F(ListMenu, PreviewPrintsThePageOnView) {
  AddNumberedTrips(ws, 200);
  ServiceForm& list = ShowList();
  const QString path = QDir(ws.Folder()).filePath("page.pdf");
  PrintChoice choice{path};
  choice.currentPage = true;
  WhenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
    auto* view = preview.findChild<QPrintPreviewWidget*>();
    QTest::qWait(50);
    ASSERT_EQ(view->pageCount(), 5);
    view->setCurrentPage(3);
    SaveShot(preview, "list-preview");
    PrintFromPreview(preview, choice);
  });
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(QFile::exists(path)) << Lines(boxes).join(u'\n').toStdString();
  const QStringList sheets = PdfPages(path);
  ASSERT_EQ(sheets.size(), 1);
  EXPECT_TRUE(sheets[0].contains(PageLine(3, 5))) << sheets[0].toStdString();
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// A long list goes to the print dialog, which offers the page of the
// dispatcher's row.
TEST_F(ListMenu, PrintDialogPrintsTheCurrentPage) {
  AddNumberedTrips(ws, ServiceMenu::kPreviewRows + 1);
  ServiceForm& list = ShowList();
  ASSERT_TRUE(list.Adodc1.SetCurrentRow(150));
  const QString code = list.Adodc1.FieldAt(150, list.Adodc1.ColumnIndex("MoshtarakCode"));
  const QString path = QDir(ws.Folder()).filePath("page.pdf");
  PrintChoice choice{path};
  choice.currentPage = true;
  choice.copies = 2;
  WhenShown<QPrintDialog>([&](QPrintDialog& dialog) { ChooseAndPrint(dialog, choice); });
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(QFile::exists(path)) << Lines(boxes).join(u'\n').toStdString();
  EXPECT_EQ(PdfPageCount(path), 2);
  const QStringList sheets = PdfPages(path);
  ASSERT_EQ(sheets.size(), 2);
  EXPECT_TRUE(Codes(sheets[0]).contains(code.toInt())) << sheets[0].toStdString();
  const QRegularExpressionMatch number =
      QRegularExpression(QStringLiteral("صفحه\\s*(\\d+)\\s*از\\s*(\\d+)")).match(sheets[0]);
  ASSERT_TRUE(number.hasMatch()) << sheets[0].toStdString();
  EXPECT_GT(number.captured(1).toInt(), 1);
  EXPECT_GT(number.captured(2).toInt(), 80);
  EXPECT_EQ(sheets[0], sheets[1]);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// Cancelling the painting of a long print to a file: no file, and no box.
TEST_F(ListMenu, CancelledPrintShowsNoBox) {
  AddNumberedTrips(ws, 100'000);
  ServiceForm& list = ShowList();
  const QString path = QDir(ws.Folder()).filePath("list.pdf");
  const QStringList before = Files(ws.Folder());
  bool cancelled = false;
  WhenShown<QPrintDialog>([&](QPrintDialog& dialog) {
    WhenShown<QProgressDialog>(
        [&](QProgressDialog& progress) {
          cancelled = true;
          Click(progress.findChild<QPushButton*>());
        },
        30000);
    ChooseAndPrint(dialog, {path});
  });
  QTest::keyClick(list.DataGrid1, Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(Files(ws.Folder()), before);
  EXPECT_TRUE(boxes.Shown().isEmpty()) << Lines(boxes).join(u'\n').toStdString();
}

// Pages 1 to 2 of a million rows read the rows of those two pages only.
TEST(Paper, APageRangePaintsOnlyItsPages) {
  Paper::Table table;
  table.heading = QStringLiteral("ليست سرويس ها");
  table.captions = {QStringLiteral("مشترك")};
  table.widths = {1};
  table.rows = 1'000'000;
  qint64 read = 0, highest = -1;
  table.row = [&](qint64 row) {
    ++read;
    highest = std::max(highest, row);
    return QStringList{QString::number(row)};
  };
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter pdf(&buffer);
  Paper::SetA4(pdf);
  const int pages = Paper::PageCount(pdf, table);
  ASSERT_GT(pages, 1000);
  Paper::Run run;
  run.pages.addRange(1, 2);
  QPainter painter(&pdf);
  int sheets = 0;
  EXPECT_TRUE(Paper::Paint(painter, pdf, table, "", run, [&](int, int of) {
    sheets = of;
    return true;
  }));
  painter.end();
  EXPECT_EQ(sheets, 2);
  // The rows of the first two pages, each once.
  EXPECT_EQ(highest + 1, read);
  EXPECT_GE(read, 2 * (table.rows / pages));
  EXPECT_LE(read, 2 * (table.rows / (pages - 1)));
}

TEST(Paper, RunPagesInOrderWithCopies) {
  const auto run = [](std::initializer_list<std::pair<int, int>> ranges, int copies, bool collate) {
    Paper::Run r;
    for (const auto& [from, to] : ranges) r.pages.addRange(from, to);
    r.copies = copies;
    r.collate = collate;
    return r;
  };
  const struct {
    const char* name;
    Paper::Run run;
    int pages;
    QList<int> sheets;
  } cases[] = {
      {"all once", {}, 3, {1, 2, 3}},
      {"2 to 3, twice collated", run({{2, 3}}, 2, true), 5, {2, 3, 2, 3}},
      {"2 to 3, twice uncollated", run({{2, 3}}, 2, false), 5, {2, 2, 3, 3}},
      {"past the end", run({{4, 9}}, 1, true), 5, {4, 5}},
      {"beyond the end", run({{7, 9}}, 1, true), 5, {}},
      {"two ranges", run({{1, 1}, {3, 4}}, 1, true), 5, {1, 3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(Paper::RunPages(c.run, c.pages), c.sheets) << c.name;
}

}  // namespace
