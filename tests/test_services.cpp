// The service list, the service editor and the return-time entry, driven
// through their widgets over a real database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QTest>

#include "services/EndForm.h"
#include "services/NewService.h"
#include "services/ServiceForm.h"
#include "shell/Clock.h"
#include "shell/MessageBox.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "tests/support/TestSupport.h"

namespace {

const QString kPickDriver = QStringLiteral(" لطفا يک راننده براي سرويس انتخاب کنيد ");
const QString kNoTime = QStringLiteral(" زمان اعزام به سرويس را وارد کنيد ");
const QString kNoDate = QStringLiteral(" زمان تاريخ به سرويس را وارد کنيد ");
const QString kNoBackTime = QStringLiteral(" لطفا زمان برگشت را وارد نماييد ");
const QString kEnded = QStringLiteral(" اين سرويس به پايان رسيده است ");
const QString kDeleteEnded = QStringLiteral(" آيا مطمئن به حذف اين گزينه از ليست هستيد ؟   ");
const QString kDeleteOpen =
    QStringLiteral(" زمان بازگشت اين سرويس وارد نشده است . آيا مطمئن به حذف آن هستيد ؟ ");
const QString kDeleteTitle = QStringLiteral("Delete Service");

const QString kHasan = QStringLiteral("حسن احمدي");
const QString kReza = QStringLiteral("رضا");
const QString kNaser = QStringLiteral("ناصر");

// The names the editor's driver list offers.
QStringList Offered(const NewService& editor) {
  QStringList names;
  for (int i = 0; i < editor.DataCombo1->count(); ++i) names << editor.DataCombo1->itemText(i);
  return names;
}

// Chooses the n-th driver of the list with the arrow keys.
void ChooseDriver(NewService& editor, int n) {
  for (int i = 0; i <= n; ++i) QTest::keyClick(editor.DataCombo1, Qt::Key_Down);
}

void Retype(QLineEdit* box, const QString& text) {
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  Type(box, text);
}

class Services : public ::testing::Test {
 public:
  void SetUp() override { Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(9, 5))); }

  void TearDown() override {
    delete Loaded<EndForm>();
    delete Loaded<NewService>();
    delete Loaded<ServiceForm>();
    delete Loaded<MainForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QString AddDriver(const QString& name, bool busy = false) {
    ws.Exec(QStringLiteral("INSERT INTO Driver (Name, Vaziyat) VALUES ('%1', %2)")
                .arg(name)
                .arg(busy ? 1 : 0));
    return ws.Scalar(QStringLiteral("SELECT max(ID) FROM Driver"));
  }

  // back: the return time; a null QString stores no value.
  QString AddService(const QString& code, const QString& driver, const QString& date,
                     const QString& get, const QString& back = QString()) {
    ws.Exec(QStringLiteral("INSERT INTO Service (MoshtarakCode, DriverName, ServiceDate, GetTime, "
                           "BackTime) VALUES ('%1', '%2', '%3', '%4', %5)")
                .arg(code, driver, date, get,
                     back.isNull() ? QStringLiteral("NULL") : '\'' + back + '\''));
    return ws.Scalar(QStringLiteral("SELECT max(ServiceID) FROM Service"));
  }

  QString Busy(const QString& driverId) const {
    return ws.Scalar(QStringLiteral("SELECT Vaziyat FROM Driver WHERE ID=%1").arg(driverId));
  }
  QString ServiceRows() const {
    return ws.Rows(
        QStringLiteral("SELECT ServiceID, MoshtarakCode, DriverName, ServiceDate, "
                       "GetTime, quote(BackTime) FROM Service ORDER BY ServiceID"));
  }
  QString DriverRows() const {
    return ws.Rows(QStringLiteral("SELECT ID, Name, Vaziyat FROM Driver ORDER BY ID"));
  }

  ServiceForm& ShowList() { return ShowActive<ServiceForm>(); }

  // One column of the list as the grid shows it, line by line.
  static QStringList Column(const ServiceForm& list, int column) {
    QStringList values;
    const QAbstractItemModel* model = list.DataGrid1->model();
    for (int row = 0; row < model->rowCount(); ++row)
      values << model->data(model->index(row, column)).toString();
    return values;
  }

  // Opens the editor as the main window does for subscriber code, acts on it,
  // and closes it with Cancel when the action left it open.
  void OpenEditor(const QString& code, const std::function<void(NewService&)>& act) {
    Module1::ServiceMode = 1;
    Module1::CurSubscriberCode = code;
    WhenShown<NewService>([&](NewService& editor) { Finish(editor, act); });
    Form<NewService>().ShowModal();
  }

  // Clicks opener (a button of the list) and acts on the dialog T it opens.
  template <class T>
  void OnDialog(QWidget* opener, const std::function<void(T&)>& act) {
    WhenShown<T>([&](T& dialog) { Finish(dialog, act); });
    Click(opener);
  }

  template <class T>
  static void Finish(T& dialog, const std::function<void(T&)>& act) {
    act(dialog);
    if (Loaded<T>()) Click(dialog.Cmd_Cancel);
  }

  void EndService(ServiceForm& list, const QString& typed) {
    OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
      Retype(end.Text1, typed);
      Click(end.Cmd_OK);
    });
  }

  Workspace ws;
  ScriptedBoxes boxes;
};

// ------------------------------------------------------------ the whole trip

TEST_F(Services, OneTripFromDispatchToReturn) {
  ws.Exec(QStringLiteral("INSERT INTO Moshtarak (ID, Name) VALUES (4, 'a'), (9, 'b')"));
  const QString hasan = AddDriver(kHasan);
  const QString reza = AddDriver(kReza);
  Openers::Set(ScreenId::NewService, [] { Form<NewService>().ShowModal(); });
  Openers::Set(ScreenId::ServiceForm, [] { Form<ServiceForm>().ShowModal(); });
  MainForm& main = ShowActive<MainForm>();
  SelectRow(main, 1);

  // The main window opens the editor for subscriber 9; Hasan takes the trip.
  WhenShown<NewService>([&](NewService& editor) {
    EXPECT_EQ(editor.Text1->text(), QStringLiteral("9"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01"));
    EXPECT_EQ(editor.DataCombo1->Text(), NewService::Prompt);
    EXPECT_EQ(Offered(editor), QStringList({kHasan, kReza}));
    ChooseDriver(editor, 0);
    Click(editor.Cmd_OK);
  });
  Click(main.Button4);
  EXPECT_EQ(ServiceRows(), QStringLiteral("1|9|%1|1405/10/01|09:05|NULL").arg(kHasan));
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  EXPECT_EQ(Busy(reza), QStringLiteral("0"));

  // A busy driver is not offered for the next trip.
  WhenShown<NewService>([&](NewService& editor) {
    EXPECT_EQ(Offered(editor), QStringList({kReza}));
    Click(editor.Cmd_Cancel);
  });
  Click(main.Button4);

  // In the service list, the trip is ended at 10:40.
  WhenShown<ServiceForm>([&](ServiceForm& list) {
    EXPECT_EQ(Column(list, 1), QStringList({kHasan}));
    OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
      EXPECT_EQ(Module1::CurServiceID, QStringLiteral("1"));
      EXPECT_EQ(Module1::CurDriverID, hasan);
      Retype(end.Text1, QStringLiteral("10:40"));
      Click(end.Cmd_OK);
      EXPECT_FALSE(Loaded<EndForm>());
    });
    EXPECT_EQ(Column(list, 4), QStringList({QStringLiteral("10:40")}));
    Click(list.Cmd_back);
  });
  Click(main.Button6);
  EXPECT_FALSE(Loaded<ServiceForm>());
  EXPECT_EQ(ServiceRows(), QStringLiteral("1|9|%1|1405/10/01|09:05|'10:40'").arg(kHasan));
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));

  // Free again, he is offered again.
  WhenShown<NewService>([&](NewService& editor) {
    EXPECT_EQ(Offered(editor), QStringList({kHasan, kReza}));
    Click(editor.Cmd_Cancel);
  });
  Click(main.Button4);
  EXPECT_TRUE(boxes.Shown().isEmpty()) << Lines(boxes).join('\n').toStdString();
}

// ------------------------------------------------------------ service editor

TEST_F(Services, EditorChecksDriverThenTimeThenDateAndShowsOnlyTheFirst) {
  AddDriver(kHasan);
  struct Case {
    const char* name;
    bool chooseDriver, deleteDriverText;
    QString time, date;
    QString shown;
    int focus;  // 0 list, 1 time, 2 date
  } cases[] = {
      {"prompt and no time", false, false, "", "", kPickDriver, 0},
      {"driver text deleted", true, true, "10:00", "1405/10/01", kPickDriver, 0},
      {"time of spaces", true, false, "  ", "", kNoTime, 1},
      {"date of spaces", true, false, "10:00", "   ", kNoDate, 2},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
      if (c.chooseDriver) ChooseDriver(editor, 0);
      if (c.deleteDriverText) {
        editor.DataCombo1->lineEdit()->selectAll();
        QTest::keyClick(editor.DataCombo1, Qt::Key_Delete);
      }
      // Spaces pass into the time and date boxes only by pasting.
      for (QLineEdit* box : {editor.Text2, editor.Text3}) {
        QApplication::clipboard()->setText(box == editor.Text2 ? c.time : c.date);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
      }
      Click(editor.Cmd_OK);
      ASSERT_TRUE(Loaded<NewService>()) << c.name;
      QWidget* focus[] = {editor.DataCombo1, editor.Text2, editor.Text3};
      EXPECT_EQ(editor.focusWidget(), focus[c.focus]) << c.name;
      EXPECT_EQ(editor.Text2->text(), c.time) << c.name;
      EXPECT_EQ(editor.Text3->text(), c.date) << c.name;
    });
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, c.shown)})) << c.name;
    EXPECT_EQ(ServiceRows(), QString()) << c.name;
    EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT sum(Vaziyat) FROM Driver")), QStringLiteral("0"))
        << c.name;
  }
}

TEST_F(Services, EnterInTimeDateOrListConfirms) {
  const QString hasan = AddDriver(kHasan);
  const std::function<QWidget*(NewService&)> boxesOf[] = {
      [](NewService& e) -> QWidget* { return e.Text2; },
      [](NewService& e) -> QWidget* { return e.Text3; },
      [](NewService& e) -> QWidget* { return e.DataCombo1; },
      [](NewService& e) -> QWidget* { return e.DataCombo1->lineEdit(); },
  };
  for (const auto& box : boxesOf) {
    ws.Exec(QStringLiteral("DELETE FROM Service; UPDATE Driver SET Vaziyat=0"));
    OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
      ChooseDriver(editor, 0);
      PressEnter(box(editor));
      EXPECT_FALSE(Loaded<NewService>());
    });
    EXPECT_EQ(ServiceRows(),
              QStringLiteral("%1|4|%2|1405/10/01|09:05|NULL")
                  .arg(ws.Scalar(QStringLiteral("SELECT max(ServiceID) FROM Service")), kHasan));
    EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, TypingIntoTheDriverListChangesNothing) {
  AddDriver(kHasan);
  AddDriver(kReza);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    for (QWidget* target : {static_cast<QWidget*>(editor.DataCombo1),
                            static_cast<QWidget*>(editor.DataCombo1->lineEdit())}) {
      Type(target, QStringLiteral("ab 1:/") + kReza);
      QTest::keyClick(target, Qt::Key_Backspace);
      EXPECT_EQ(editor.DataCombo1->Text(), NewService::Prompt);
    }
    ChooseDriver(editor, 1);
    EXPECT_EQ(editor.DataCombo1->Text(), kReza);
    Type(editor.DataCombo1, QStringLiteral("x"));
    QTest::keyClick(editor.DataCombo1, Qt::Key_Backspace);
    EXPECT_EQ(editor.DataCombo1->Text(), kReza);
  });
  EXPECT_EQ(ServiceRows(), QString());
}

TEST_F(Services, DeleteAsX11SendsItDeletesTheDriverText) {
  AddDriver(kHasan);
  AddDriver(kReza);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    int n = 0;
    for (QWidget* target : {static_cast<QWidget*>(editor.DataCombo1),
                            static_cast<QWidget*>(editor.DataCombo1->lineEdit())}) {
      ChooseDriver(editor, n++);
      ASSERT_FALSE(editor.DataCombo1->Text().isEmpty());
      editor.DataCombo1->lineEdit()->selectAll();
      QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QStringLiteral("\x7f"));
      QApplication::sendEvent(target, &del);
      EXPECT_EQ(editor.DataCombo1->Text(), QString());
    }
    Click(editor.Cmd_OK);
    EXPECT_TRUE(Loaded<NewService>());
  });
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kPickDriver)}));
  EXPECT_EQ(ServiceRows(), QString());
}

TEST_F(Services, TimeAndDateBoxesFilterAndTheDateButtonFillsToday) {
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    Retype(editor.Text2, QStringLiteral("1a0:3b05"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("10:30"));
    Retype(editor.Text3, QStringLiteral("x1405/1-0/02"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/02"));
    Click(editor.Cmd_GetDate);
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01"));
  });
}

TEST_F(Services, CancelWritesNothing) {
  const QString hasan = AddDriver(kHasan);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    ChooseDriver(editor, 0);
    Click(editor.Cmd_Cancel);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(ServiceRows(), QString());
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));
}

TEST_F(Services, AChosenNameOfNoDriverMarksNobodyBusy) {
  AddDriver(kHasan);
  const QString id = AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/30"),
                                QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    EXPECT_EQ(editor.DataCombo1->Text(), kNaser);
    Click(editor.Cmd_OK);
  });
  EXPECT_EQ(ServiceRows(), QStringLiteral("%1|4|%2|1405/09/30|08:00|NULL").arg(id, kNaser));
  EXPECT_EQ(DriverRows(), QStringLiteral("1|%1|0").arg(kHasan));
}

TEST_F(Services, EditModeMarksTheChosenDriverBusyAndFreesNobody) {
  struct Case {
    const char* name;
    bool oldBusy;  // the service's driver before the edit
    QString back;  // the service's return time (null: none)
    int choose;    // driver to choose from the list, -1 keeps the shown name
    QStringList offered;
    QString drivers;     // ID|Name|Vaziyat afterwards
    QString driverName;  // the service's driver afterwards
  } cases[] = {
      {"another driver",
       true,
       QString(),
       1,
       {kHasan, kReza},
       QStringLiteral("1|%1|1\n2|%2|0\n3|%3|1").arg(kNaser, kHasan, kReza),
       kReza},
      {"an ended service keeping its driver",
       false,
       QStringLiteral("11:00"),
       -1,
       {kNaser, kHasan, kReza},
       QStringLiteral("1|%1|1\n2|%2|0\n3|%3|0").arg(kNaser, kHasan, kReza),
       kNaser},
      {"a busy driver's own service",
       true,
       QString(),
       -1,
       {kHasan, kReza},
       QStringLiteral("1|%1|1\n2|%2|0\n3|%3|0").arg(kNaser, kHasan, kReza),
       kNaser},
  };
  for (const Case& c : cases) {
    ws.Exec(
        QStringLiteral("DELETE FROM Driver; DELETE FROM Service; "
                       "DELETE FROM sqlite_sequence"));
    AddDriver(kNaser, c.oldBusy);
    AddDriver(kHasan);
    AddDriver(kReza);
    AddService(QStringLiteral("3"), kHasan, QStringLiteral("1405/09/01"), QStringLiteral("07:00"),
               QStringLiteral("07:30"));
    AddService(QStringLiteral("5"), kNaser, QStringLiteral("1405/09/30"), QStringLiteral("08:15"),
               c.back);
    ServiceForm& list = ShowList();
    SelectRow(list, 1);
    OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
      EXPECT_EQ(Module1::ServiceMode, 2) << c.name;
      EXPECT_EQ(Module1::CurServiceID, QStringLiteral("2")) << c.name;
      // The row's values, not the clock's.
      EXPECT_EQ(editor.Text1->text(), QStringLiteral("5")) << c.name;
      EXPECT_EQ(editor.Text2->text(), QStringLiteral("08:15")) << c.name;
      EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/09/30")) << c.name;
      EXPECT_EQ(editor.DataCombo1->Text(), kNaser) << c.name;
      EXPECT_EQ(Offered(editor), c.offered) << c.name;
      if (c.choose >= 0) ChooseDriver(editor, c.choose);
      Click(editor.Cmd_OK);
      EXPECT_FALSE(Loaded<NewService>()) << c.name;
    });
    EXPECT_EQ(DriverRows(), c.drivers) << c.name;
    EXPECT_EQ(ServiceRows(),
              QStringLiteral("1|3|%1|1405/09/01|07:00|'07:30'\n"
                             "2|5|%2|1405/09/30|08:15|%3")
                  .arg(kHasan, c.driverName,
                       c.back.isNull() ? QStringLiteral("NULL") : "'" + c.back + "'"))
        << c.name;
    // The list shows the change once the editor has closed.
    EXPECT_EQ(Column(list, 1), QStringList({kHasan, c.driverName})) << c.name;
    list.Unload();
  }
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, StoredValuesLongerThanTheBoxesTakeAreKeptWhole) {
  AddDriver(kHasan, true);
  const QString id = AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/10/01 x"),
                                QStringLiteral("09:05:33"));
  const QString before = ServiceRows();
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:33"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01 x"));
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(ServiceRows(), before);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, ALongValueCanBeEditedDownButTypingStopsAtTheLimit) {
  AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/10/01"), QStringLiteral("09:05:33"));
  ServiceForm& list = ShowList();
  OnDialog<NewService>(list.Cmd_Edit, [&](NewService& editor) {
    QTest::keyClick(editor.Text2, Qt::Key_End);
    Type(editor.Text2, QStringLiteral("1"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:33"));
    QTest::keyClick(editor.Text2, Qt::Key_Backspace);
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:3"));
    Type(editor.Text2, QStringLiteral("12"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("09:05:3"));
    Retype(editor.Text2, QStringLiteral("0910:30"));
    EXPECT_EQ(editor.Text2->text(), QStringLiteral("0910:"));
    Retype(editor.Text3, QStringLiteral("1405/10/012"));
    EXPECT_EQ(editor.Text3->text(), QStringLiteral("1405/10/01"));
  });
}

TEST_F(Services, ActivatingAGridLineEditsItsService) {
  AddService(QStringLiteral("3"), kHasan, QStringLiteral("1405/09/01"), QStringLiteral("07:00"));
  AddService(QStringLiteral("5"), kReza, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  const std::function<void()> gestures[] = {
      [&] { DoubleClickCell(*list.DataGrid1, 1, 0); },
      [&] {
        QTest::keyClick(list.DataGrid1, Qt::Key_Up);
        QTest::keyClick(list.DataGrid1, Qt::Key_Down);
        QTest::keyClick(list.DataGrid1, Qt::Key_Return);
      },
  };
  for (const auto& activate : gestures) {
    Module1::CurServiceID.clear();
    WhenShown<NewService>([&](NewService& editor) {
      EXPECT_EQ(editor.Text1->text(), QStringLiteral("5"));
      EXPECT_EQ(editor.DataCombo1->Text(), kReza);
      Click(editor.Cmd_Cancel);
    });
    activate();
    EXPECT_EQ(Module1::CurServiceID, QStringLiteral("2"));
  }
}

// ------------------------------------------------------------ service list

TEST_F(Services, SortButtonsLieOverTheirColumns) {
  ServiceForm& list = ShowList();
  const QHeaderView* header = list.DataGrid1->horizontalHeader();
  ColourButton* buttons[] = {list.Cmd5, list.Cmd4, list.Cmd3, list.Cmd2, list.Cmd1};
  for (int column = 0; column < 5; ++column) {
    const int left = header->sectionViewportPosition(column);
    const QRect section = QRect(header->mapTo(&list, QPoint(left, 0)),
                                QSize(header->sectionSize(column), header->height()));
    const QRect button = buttons[column]->geometry();
    EXPECT_LE(std::abs(section.center().x() - button.center().x()), 12) << column;
    EXPECT_GE(button.bottom(), section.bottom()) << column;
    EXPECT_LE(button.top(), section.top()) << column;
  }
}

TEST_F(Services, EmptyListDoesNothing) {
  const QString hasan = AddDriver(kHasan, true);
  ServiceForm& list = ShowList();
  Module1::CurServiceID = QStringLiteral("7");
  for (ColourButton* button : {list.Cmd1, list.Cmd2, list.Cmd3, list.Cmd4, list.Cmd5, list.Cmd_Edit,
                               list.Cmd_Del, list.Cmd_End})
    Click(button);
  QTest::keyClick(list.DataGrid1, Qt::Key_Return);
  EXPECT_TRUE(boxes.Shown().isEmpty());
  EXPECT_FALSE(Loaded<NewService>());
  EXPECT_FALSE(Loaded<EndForm>());
  EXPECT_EQ(Module1::CurServiceID, QStringLiteral("7"));
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  EXPECT_EQ(list.DataGrid1->model()->rowCount(), 0);
}

TEST_F(Services, EachSortButtonOrdersTheListUntilADialogCloses) {
  AddService(QStringLiteral("10"), kReza, QStringLiteral("1405/09/02"), QStringLiteral("10:00"),
             QStringLiteral("11:00"));
  AddService(QStringLiteral("9"), kNaser, QStringLiteral("1405/09/03"), QStringLiteral("9:05"));
  AddService(QStringLiteral("11"), kHasan, QStringLiteral("1405/09/01"), QStringLiteral("08:30"),
             QStringLiteral("09:15"));
  const QStringList queryOrder = {"10", "9", "11"};
  ServiceForm& list = ShowList();
  struct Case {
    ColourButton* button;
    QStringList codes;  // subscriber codes in the sorted order
  } cases[] = {
      {list.Cmd5, {"9", "10", "11"}},  // numbers in texts by their value
      {list.Cmd4, {"11", "10", "9"}},  // حسن, رضا, ناصر
      {list.Cmd3, {"11", "10", "9"}}, {list.Cmd2, {"11", "9", "10"}},  // 08:30, 9:05, 10:00
      {list.Cmd1, {"9", "11", "10"}},                                  // no return time first
  };
  for (const Case& c : cases) {
    Click(c.button);
    EXPECT_EQ(Column(list, 0), c.codes) << c.button->text().toStdString();
    // Closing a dialog (here the editor, cancelled) brings the query's order back.
    OnDialog<NewService>(list.Cmd_Edit, [](NewService&) {});
    EXPECT_EQ(Column(list, 0), queryOrder);
  }
  Click(list.Cmd4);
  Click(list.Cmd_refresh);
  EXPECT_EQ(Column(list, 0), queryOrder);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

TEST_F(Services, DeleteAsksByReturnTimeAndYesFreesTheNamedDriver) {
  struct Case {
    const char* name;
    QString back;
    QString question;
  } cases[] = {
      {"return time without value", QString(), kDeleteOpen},
      {"empty return time", QStringLiteral(""), kDeleteOpen},
      {"ended", QStringLiteral("10:30"), kDeleteEnded},
  };
  for (const Case& c : cases) {
    ws.Exec(QStringLiteral("DELETE FROM Driver; DELETE FROM Service"));
    const QString hasan = AddDriver(kHasan, true);
    const QString other = AddService(QStringLiteral("2"), kReza, QStringLiteral("1405/09/01"),
                                     QStringLiteral("07:00"));
    AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"),
               c.back);
    ServiceForm& list = ShowList();
    const QString before = ServiceRows();
    for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
      boxes.Clear();
      boxes.Answer(answer);
      SelectRow(list, 1);
      Click(list.Cmd_Del);
      EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Question, c.question, kDeleteTitle)}))
          << c.name;
      if (answer == BoxAnswer::No) {
        EXPECT_EQ(ServiceRows(), before) << c.name;
        EXPECT_EQ(Busy(hasan), QStringLiteral("1")) << c.name;
      }
    }
    EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT group_concat(ServiceID) FROM Service")), other)
        << c.name;
    EXPECT_EQ(Busy(hasan), QStringLiteral("0")) << c.name;
    EXPECT_EQ(Column(list, 1), QStringList({kReza})) << c.name;
    list.Unload();
  }
}

TEST_F(Services, DeleteOfAServiceWhoseDriverIsGoneChangesNoDriver) {
  const QString hasan = AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kNaser, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  Click(list.Cmd_Del);
  EXPECT_EQ(ServiceRows(), QString());
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
}

TEST_F(Services, EndingAnEndedServiceWarnsAndOpensNothing) {
  AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"),
             QStringLiteral(" "));
  ServiceForm& list = ShowList();
  Module1::CurServiceID = QStringLiteral("7");
  Module1::CurDriverID = QStringLiteral("8");
  Click(list.Cmd_End);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kEnded)}));
  EXPECT_FALSE(Loaded<EndForm>());
  EXPECT_EQ(Module1::CurServiceID, QStringLiteral("7"));
  EXPECT_EQ(Module1::CurDriverID, QStringLiteral("8"));
}

// ------------------------------------------------------------ return-time entry

TEST_F(Services, ReturnTimeIsRequiredAndStoredAsTyped) {
  const QString hasan = AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  for (const QString& blank : {QString(), QStringLiteral("   ")}) {
    boxes.Clear();
    OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
      EXPECT_EQ(end.Text1->text(), QStringLiteral("09:05"));
      Retype(end.Text1, blank);
      Click(end.Cmd_OK);
      ASSERT_TRUE(Loaded<EndForm>());
      EXPECT_EQ(end.focusWidget(), end.Text1);
      EXPECT_EQ(end.Text1->text(), blank);
    });
    EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Warning, kNoBackTime)}));
  }
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT quote(BackTime) FROM Service")),
            QStringLiteral("NULL"));

  Clock::SetFixed(QDateTime(QDate(2026, 12, 22), QTime(11, 45)));
  OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
    Retype(end.Text1, QStringLiteral("x"));
    Click(end.Cmd_GetTime);
    EXPECT_EQ(end.Text1->text(), QStringLiteral("11:45"));
  });
  EndService(list, QStringLiteral(" 9:5 x"));  // five characters at most
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT quote(BackTime) FROM Service")),
            QStringLiteral("' 9:5 '"));
  EXPECT_EQ(Busy(hasan), QStringLiteral("0"));
  EXPECT_EQ(Column(list, 4), QStringList({QStringLiteral(" 9:5 ")}));
}

TEST_F(Services, TwoDriversOfOneNameTheFirstIsTakenAndFreed) {
  const QString first = AddDriver(kHasan);
  const QString second = AddDriver(kHasan);
  OpenEditor(QStringLiteral("4"), [&](NewService& editor) {
    ChooseDriver(editor, 1);  // the second line carries the same name
    Click(editor.Cmd_OK);
  });
  EXPECT_EQ(Busy(first), QStringLiteral("1"));
  EXPECT_EQ(Busy(second), QStringLiteral("0"));
  ws.Exec(QStringLiteral("UPDATE Driver SET Vaziyat=1 WHERE ID=%1").arg(second));
  ServiceForm& list = ShowList();
  EndService(list, QStringLiteral("10:00"));
  EXPECT_EQ(Busy(first), QStringLiteral("0"));
  EXPECT_EQ(Busy(second), QStringLiteral("1"));
}

TEST_F(Services, EndingTheTripOfARenamedDriverFreesNobody) {
  const QString hasan = AddDriver(kHasan, true);
  const QString reza = AddDriver(kReza, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  AddService(QStringLiteral("5"), kReza, QStringLiteral("1405/09/02"), QStringLiteral("08:10"));
  ws.Exec(QStringLiteral("UPDATE Driver SET Name='%1' WHERE ID=%2").arg(kNaser, hasan));
  ServiceForm& list = ShowList();
  Module1::CurDriverID = reza;  // left from an earlier ending
  OnDialog<EndForm>(list.Cmd_End, [&](EndForm& end) {
    EXPECT_EQ(Module1::CurDriverID, QString());
    Retype(end.Text1, QStringLiteral("10:00"));
    Click(end.Cmd_OK);
  });
  EXPECT_EQ(ws.Scalar(QStringLiteral("SELECT BackTime FROM Service WHERE ServiceID=1")),
            QStringLiteral("10:00"));
  EXPECT_EQ(DriverRows(), QStringLiteral("1|%1|1\n2|%2|1").arg(kNaser, kReza));
}

TEST_F(Services, CancelOfTheReturnTimeLeavesTheTripOpen) {
  const QString hasan = AddDriver(kHasan, true);
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  const QString before = ServiceRows();
  OnDialog<EndForm>(list.Cmd_End, [](EndForm& end) { Click(end.Cmd_Cancel); });
  EXPECT_EQ(ServiceRows(), before);
  EXPECT_EQ(Busy(hasan), QStringLiteral("1"));
}

// ------------------------------------------------------------ failed writes

// Each action that changes two rows changes both or neither: the second
// write is refused, the first is undone, the dialog stays with what was typed.
TEST_F(Services, APairedWriteThatFailsChangesNoRow) {
  struct Case {
    const char* name;
    const char* refuse;  // the second write of the action
    std::function<void(Services&, ServiceForm&)> act;
    QStringList before;  // boxes shown before the failure
  } cases[] = {
      {"new service",
       "INSERT ON Service",
       [](Services& t, ServiceForm&) {
         t.OpenEditor(QStringLiteral("6"), [](NewService& editor) {
           ChooseDriver(editor, 0);
           Retype(editor.Text2, QStringLiteral("12:00"));
           Click(editor.Cmd_OK);
           ASSERT_TRUE(Loaded<NewService>());
           EXPECT_EQ(editor.DataCombo1->Text(), kReza);
           EXPECT_EQ(editor.Text2->text(), QStringLiteral("12:00"));
           EXPECT_EQ(Offered(editor), QStringList({kReza}));
         });
       },
       {}},
      {"edited service",
       "UPDATE ON Service",
       [](Services& t, ServiceForm& list) {
         t.OnDialog<NewService>(list.Cmd_Edit, [](NewService& editor) {
           ChooseDriver(editor, 0);
           Click(editor.Cmd_OK);
           ASSERT_TRUE(Loaded<NewService>());
           EXPECT_EQ(editor.DataCombo1->Text(), kReza);
         });
       },
       {}},
      {"return time",
       "UPDATE ON Driver",
       [](Services& t, ServiceForm& list) {
         t.OnDialog<EndForm>(list.Cmd_End, [](EndForm& end) {
           Retype(end.Text1, QStringLiteral("10:00"));
           Click(end.Cmd_OK);
           ASSERT_TRUE(Loaded<EndForm>());
           EXPECT_EQ(end.Text1->text(), QStringLiteral("10:00"));
         });
       },
       {}},
      {"deleted service",
       "DELETE ON Service",
       [](Services&, ServiceForm& list) {
         Click(list.Cmd_Del);
         EXPECT_EQ(list.DataGrid1->model()->rowCount(), 1);
         EXPECT_EQ(Column(list, 1), QStringList({kHasan}));
       },
       {Line(BoxKind::Question, kDeleteOpen, kDeleteTitle)}},
  };
  for (const Case& c : cases) {
    ws.Exec(
        QStringLiteral("DROP TRIGGER IF EXISTS refuse; DELETE FROM Driver; "
                       "DELETE FROM Service"));
    AddDriver(kHasan, true);
    AddDriver(kReza);
    AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
    ws.Refuse(QLatin1String(c.refuse));
    const QString services = ServiceRows();
    const QString drivers = DriverRows();
    boxes.Clear();
    ServiceForm& list = ShowList();
    c.act(*this, list);
    EXPECT_EQ(Lines(boxes), c.before + QStringList({Line(BoxKind::Error, kWriteFailed)})) << c.name;
    EXPECT_EQ(ServiceRows(), services) << c.name;
    EXPECT_EQ(DriverRows(), drivers) << c.name;
    list.Unload();
  }
}

TEST_F(Services, AFailedDeleteReadsTheListAgain) {
  AddService(QStringLiteral("4"), kHasan, QStringLiteral("1405/09/02"), QStringLiteral("08:00"));
  ServiceForm& list = ShowList();
  // Written elsewhere while the list was shown.
  AddService(QStringLiteral("7"), kReza, QStringLiteral("1405/09/03"), QStringLiteral("09:00"));
  ws.Refuse(QStringLiteral("DELETE ON Service"));
  Click(list.Cmd_Del);
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Question, kDeleteOpen, kDeleteTitle),
                                       Line(BoxKind::Error, kWriteFailed)}));
  EXPECT_EQ(Column(list, 1), QStringList({kHasan, kReza}));
}

TEST_F(Services, AfterAFailedWriteTheSameOkGoesThroughOnceTheDatabaseTakesWrites) {
  AddDriver(kHasan);
  ws.Refuse(QStringLiteral("INSERT ON Service"));
  OpenEditor(QStringLiteral("6"), [&](NewService& editor) {
    ChooseDriver(editor, 0);
    Click(editor.Cmd_OK);
    ASSERT_TRUE(Loaded<NewService>());
    ws.Allow();
    Click(editor.Cmd_OK);
    EXPECT_FALSE(Loaded<NewService>());
  });
  EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed)}));
  EXPECT_EQ(ServiceRows(), QStringLiteral("1|6|%1|1405/10/01|09:05|NULL").arg(kHasan));
  EXPECT_EQ(DriverRows(), QStringLiteral("1|%1|1").arg(kHasan));
}

TEST_F(Services, AListThatCannotBeReadSaysSoOnce) {
  QFile::remove(ws.DatabasePath());
  ServiceForm& list = ShowList();
  Click(list.Cmd_refresh);
  ASSERT_EQ(boxes.Shown().size(), 1);
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith(kUnreadable));
  EXPECT_TRUE(boxes.Shown()[0].text.endsWith(ws.DatabasePath()));
}

}  // namespace
