#pragma once
// What the service tests share: the screens' texts, a few typing helpers and
// the fixture that builds a workspace, drivers and services.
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
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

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
inline QStringList Offered(const NewService& editor) {
  QStringList names;
  for (int i = 0; i < editor.DataCombo1->count(); ++i) names << editor.DataCombo1->itemText(i);
  return names;
}

// Chooses the n-th driver of the list with the arrow keys.
inline void ChooseDriver(NewService& editor, int n) {
  for (int i = 0; i <= n; ++i) QTest::keyClick(editor.DataCombo1, Qt::Key_Down);
}

inline void Retype(QLineEdit* box, const QString& text) {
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
                .arg(name, busy ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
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
                       "GetTime, coalesce('''' || BackTime || '''', 'NULL') FROM Service "
                       "ORDER BY ServiceID"));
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
