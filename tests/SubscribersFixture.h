#pragma once
// What the main window and subscriber editor tests share: the screens' texts
// and the fixture that builds a workspace with subscribers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "shell/Clock.h"
#include "shell/Module1.h"
#include "shell/Openers.h"
#include "subscribers/MainForm.h"
#include "subscribers/NewForm.h"
#include "tests/support/TestSupport.h"
#include "widgets/MessageBox.h"

const QString kPickOne = QStringLiteral(" لطفا مشترکي را از ليست انتخاب کنيد ");
const QString kFillOne = QStringLiteral(" لطفا يكي از گزينه ها را كامل كنيد ");
const QString kNoCode = QStringLiteral(" مشترکي با اين کد در ليست يافت نشد ");
const QString kNoName = QStringLiteral(" مشترکي با اين نام در ليست يافت نشد ");
const QString kExitQuestion = QStringLiteral(" آيا مطمئن به خروج از برنامه هستيد ؟ ");
const QString kFillAll = QStringLiteral(" لطفا همه گزينه ها را کامل کنيد ");

const QString kAli = QStringLiteral("علی رضايي");
const QString kMaryam = QStringLiteral("مريم کريمي");

class Subscribers : public ::testing::Test {
 protected:
  void SetUp() override {
    Openers::Set(ScreenId::NewService, [this] {
      EXPECT_EQ(Module1::ServiceMode, 1);
      serviceFor << Module1::CurSubscriberCode;
    });
    for (ScreenId id : {ScreenId::DriverForm, ScreenId::ServiceForm, ScreenId::SettingForm})
      Openers::Set(id, [this, id] { opened << int(id); });
    SetEndProgramHook([this] { ++endings; });
  }

  void TearDown() override {
    delete Loaded<NewForm>();
    delete Loaded<MainForm>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Subscribers 3, 7 and 12, stored in this order.
  void SeedThree() {
    ws.Exec(QStringLiteral("INSERT INTO Moshtarak(ID, Name, Tel, Address) VALUES"
                           "(3, '%1', '0912 111', 'تهران، خيابان آزادي'),"
                           "(7, '%2', '0935 222', 'کرج'),"
                           "(12, 'O''Brien', '0901 333', 'قم')")
                .arg(kAli, kMaryam));
  }

  MainForm& ShowMain() { return ShowActive<MainForm>(); }

  // Runs action; each NewForm that it opens is answered with Cancel and
  // counted.
  int NewFormOpenings(const std::function<void()>& action) {
    int openings = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (NewForm* form = Loaded<NewForm>(); form && form->isVisible()) {
        ++openings;
        Click(form->Cmd_Cancel);
      }
    });
    timer.start();
    action();
    return openings;
  }

  // Runs action on the editor once it is shown; an editor that the action
  // leaves open is a failure, and is hidden so that the test goes on.
  void OnEditor(const std::function<void(NewForm&)>& action) {
    WhenShown<NewForm>([action](NewForm& form) {
      QPointer<NewForm> alive(&form);
      action(form);
      if (alive && !alive->IsUnloaded() && alive->isVisible()) {
        ADD_FAILURE() << "the editor stayed open";
        alive->HideScreen();
      }
    });
  }

  Workspace ws;
  ScriptedBoxes boxes;
  QStringList serviceFor;  // CurSubscriberCode at each opening of the service editor
  QList<int> opened;       // other screens opened
  int endings = 0;
};
