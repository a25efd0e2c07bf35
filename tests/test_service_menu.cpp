// The service list's context menu, its keys and shortcuts, driven through
// the widgets over a real database: the day's sheet and the printed list.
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
  const QString text = QStringLiteral(" بخش گزارش و چاپ برنامه باز نشد : dorvanta-sheets.so ");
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
