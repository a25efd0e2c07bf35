// The stored password, the login screen and the password settings screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include "access/LoginForm.h"
#include "access/Password.h"
#include "access/SettingForm.h"
#include "shell/Openers.h"
#include "shell/Settings.h"
#include "tests/support/TestSupport.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

// ------------------------------------------------------------- the digest

// RFC 7914, section 11: PBKDF2-HMAC-SHA-256 with a 64-byte key.
TEST(Pbkdf2Sha256, PublishedTestVectors) {
  // SHA-256 gives 32 bytes, so a key of 64 is made of two blocks, one on each line of the expected
  // text. That covers the block counter as well; the second vector covers many rounds.
  EXPECT_EQ(Pbkdf2Sha256Hex("passwd", "salt", 1, 64),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(Pbkdf2Sha256Hex("Password", "NaCl", 80000, 64),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// The digest is libcrypto's: the library is in the process once a digest
// has been made (the program loads it then, not at start).
TEST(Pbkdf2Sha256, ComesFromLibcrypto) {
  // The first block does not depend on the length asked for, so these are the first 64 digits of
  // the vector above.
  EXPECT_EQ(Pbkdf2Sha256Hex("passwd", "salt", 1, 32),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  // Linux lists here what is mapped into the process at the moment of reading, so the digest has
  // to be made first.
  QFile maps("/proc/self/maps");
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  EXPECT_TRUE(maps.readAll().contains("/libcrypto.so"));
}

// A record made elsewhere: "AB 12" with salt 00 01 ... 0f and 1000 rounds.
const QString kSalt = "000102030405060708090a0b0c0d0e0f";
// Belongs to kSalt, 1000 rounds and the upper-cased text together; a change to one of them alone
// breaks the match.
const QString kKey = "1143a516dfc5501deb432a0a7a1895df6655aebf99e9e83ca413786175140c2e";
// Four fields divided by '$': scheme, count, salt and key. File-level objects are initialised in
// the order they are written, so this one has to stay below the two it is built from.
const QString kRecord = "pbkdf2-sha256$1000$" + kSalt + "$" + kKey;

// The typed text is upper-cased before it is digested, so the case of its letters does not matter,
// while each blank does.
TEST(PasswordMatches, RecordMadeElsewhere) {
  EXPECT_TRUE(PasswordMatches("ab 12", kRecord));
  EXPECT_TRUE(PasswordMatches("AB 12", kRecord));
  // toUpper also changes the scheme's name, which counts only in lower case, so replace puts it
  // back and leaves just the digits changed.
  EXPECT_TRUE(PasswordMatches("aB 12", kRecord.toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256")))
      << "hexadecimal digits read in either case";
  EXPECT_FALSE(PasswordMatches("ab12", kRecord));
  EXPECT_FALSE(PasswordMatches("ab 12 ", kRecord)) << "the typed text is not trimmed";
  EXPECT_FALSE(PasswordMatches("", kRecord));
  EXPECT_FALSE(PasswordMatches(kRecord, kRecord)) << "a record is never a clear password";
}

// The platform's case conversion: letters beyond a to z are upper-cased too.
TEST(PasswordMatches, UpperCasingBeyondLatin) {
  // A conversion of a to z alone would leave "äöü" as it is and fail the first check. The last
  // check shows the same conversion for a password stored in clear.
  const QString record = "pbkdf2-sha256$1000$" + kSalt +
                         "$471f3dfd61e9902e584b08b68da9e49ebec26412a251529eff2e95d615e7cbe1";
  EXPECT_TRUE(PasswordMatches("äöü", record));
  EXPECT_TRUE(PasswordMatches("ÄÖÜ", record));
  EXPECT_TRUE(PasswordMatches("äöü", "ÄÖÜ"));
}

// New records carry 100000 rounds. Older counts go on working because the count is read from the
// record, as kRecord with its 1000 shows.
TEST(PasswordDigest, FreshRecordsOfTheExactShape) {
  const QString first = PasswordDigest("ab 12");
  const QString second = PasswordDigest("ab 12");
  // Anchored at both ends, so nothing may surround the record. 32 digits are a salt of 16 bytes,
  // 64 digits a key of 32.
  static const QRegularExpression shape(
      QRegularExpression::anchoredPattern(R"(pbkdf2-sha256\$100000\$[0-9a-f]{32}\$[0-9a-f]{64})"));
  EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
  // Sections count from 0, so section 2 is the salt. Because it differs, the same password gives
  // two different records.
  EXPECT_NE(first.section('$', 2, 2), second.section('$', 2, 2)) << "fresh salts";
  EXPECT_NE(first, second);
  for (const QString& record : {first, second}) {
    EXPECT_TRUE(PasswordMatches("ab 12", record));
    EXPECT_TRUE(PasswordMatches("AB 12", record));
    EXPECT_FALSE(PasswordMatches("ab12", record));
  }
  // The key is the one of the record's own salt and count.
  const QString salt = first.section('$', 2, 2);
  // The text here is "AB 12" although "ab 12" was given, so the upper-casing happens before
  // digesting. fromHex turns the 32 digits into 16 bytes: the bytes go into the digest, not their
  // hexadecimal text.
  EXPECT_EQ(first.section('$', 3, 3),
            Pbkdf2Sha256Hex("AB 12", QByteArray::fromHex(salt.toLatin1()), 100000, 32));
}

// One row of the table below. The rows share one line of checking code, so name is what tells them
// apart in a failure.
struct ClearCase {
  const char* name;
  QString typed;
  QString stored;
  bool matches;
};

TEST(PasswordMatches, ClearAndEmptyStoredValues) {
  // With a clear stored value both sides are upper-cased, so "AB12" matches a stored "ab12" too.
  // Blanks are not trimmed: " " does not match an empty stored value, which accepts the empty text
  // alone.
  const ClearCase cases[] = {
      {"empty matches empty", "", "", true},
      {"empty matches nothing else", "A", "", false},
      {"blank is not empty", " ", "", false},
      {"clear upper case typed lower", "ab12", "AB12", true},
      {"clear upper case typed upper", "AB12", "AB12", true},
      {"clear typed with a blank after", "AB12 ", "AB12", false},
      {"clear lower case stored", "AB12", "ab12", true},
      {"clear Persian", "رمز", "رمز", true},
      {"different text", "AB13", "AB12", false},
  };
  for (const ClearCase& c : cases)
    EXPECT_EQ(PasswordMatches(c.typed, c.stored), c.matches) << c.name;
}

// Values that look like records but are not of the exact shape are clear
// passwords: they match themselves, and not the password of the record.
TEST(PasswordMatches, MalformedRecordsAreClearPasswords) {
  // Takes the '$' along, so that the cases below can vary the count or the salt and append the
  // rest unchanged.
  const QString key = "$" + kKey;
  const struct {
    const char* name;
    QString stored;
  } cases[] = {
      {"salt of 31 digits", "pbkdf2-sha256$1000$" + kSalt.left(31) + key},
      {"salt of 33 digits", "pbkdf2-sha256$1000$" + kSalt + "0" + key},
      {"key of 63 digits", kRecord.chopped(1)},
      {"count 0", "pbkdf2-sha256$0$" + kSalt + key},
      {"count with a leading 0", "pbkdf2-sha256$01000$" + kSalt + key},
      {"count of 10 digits", "pbkdf2-sha256$1000000000$" + kSalt + key},
      {"count missing", "pbkdf2-sha256$$" + kSalt + key},
      {"character after the key", kRecord + "0"},
      {"line feed after the key", kRecord + "\n"},
      {"blank in front", " " + kRecord},
      {"not a hexadecimal digit", kRecord.chopped(1) + "g"},
      {"upper-case beginning", "PBKDF2-SHA256$1000$" + kSalt + key},
      {"other digest", "pbkdf2-sha512$1000$" + kSalt + key},
  };
  for (const auto& c : cases) {
    // A value still taken for a record would have the digest of its own text compared with its
    // key, and would fail here.
    EXPECT_TRUE(PasswordMatches(c.stored, c.stored)) << c.name;
    EXPECT_TRUE(PasswordMatches(c.stored.toLower(), c.stored)) << c.name;
    EXPECT_FALSE(PasswordMatches("ab 12", c.stored)) << c.name;
  }
}

// -------------------------------------------------------- the login screen

const QString kRefused = QStringLiteral(" متاسقانه کلمه عبور شما فاقد اعتبار است ");

// A workspace with the login screen open, as start-up leaves it, and the
// splash screen's opener counting its openings.
class LoginTest : public ::testing::Test {
 protected:
  // Counters stand in for the splash screen and for the end of the program, so neither happens in
  // the test process. Both lambdas hold this; the Workspace member takes them back in its
  // destructor.
  void SetUp() override {
    Openers::Set(ScreenId::LoadForm, [this] { ++splashOpened; });
    SetEndProgramHook([this] { ++ended; });
  }

  // Saves the settings first, then loads the screen and waits until it is active, since focus and
  // keys depend on an active window. The reference is good only until the screen has unloaded and
  // its deferred deletion has run.
  LoginForm& Open(const QString& stored) {
    Settings::Save("PassTik", "YES");
    Settings::Save("Password", stored);
    LoginForm& form = Form<LoginForm>();
    form.ShowModeless();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    return form;
  }

  // Needs no database file, as the login works on the settings. It also points those settings into
  // a temporary folder, so Open does not write into the user's own.
  Workspace workspace{false};
  ScriptedBoxes boxes;
  int splashOpened = 0;
  int ended = 0;
};

TEST_F(LoginTest, TheScreenAsItOpens) {
  LoginForm& form = Open("");
  EXPECT_EQ(form.windowTitle(), "  ورود به برنامه");
  EXPECT_EQ(form.size(), QSize(Twips(3735), Twips(2535)));
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
  EXPECT_EQ(form.windowType(), Qt::Window) << "in the task bar";
  EXPECT_EQ(form.Cmd_OK->text(), " ورود  ");
  EXPECT_EQ(form.Cmd_Exit->text(), " خروج ");
  EXPECT_EQ(form.Label1->text(), "کلمه عبور :");
  EXPECT_EQ(form.Label2->text(), " حداکثر 10 کاراکتر ( English ) ");
  EXPECT_FALSE(form.Image1->pixmap().isNull());
  EXPECT_EQ(QApplication::focusWidget(), form.Text1);
  // Each key goes to the widget that was just found to hold the focus, so the Tab order is
  // followed step by step: box, OK, Exit.
  QTest::keyClick(form.Text1, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Cmd_OK);
  QTest::keyClick(form.Cmd_OK, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.Cmd_Exit);
}

TEST_F(LoginTest, TypingIsMaskedUpperCasedAndStopsAtTen) {
  LoginForm& form = Open("");
  // Seven characters go in and five stay: '-' and the Persian letter are dropped, and the Persian
  // digit one becomes 1.
  Type(form.Text1, "ab-c ۱ب");
  EXPECT_EQ(form.Text1->text(), "ABC 1");
  EXPECT_EQ(form.Text1->displayText(), "*****");
  // Five of the ten places are left, so d to h go in and the last four letters are ignored.
  Type(form.Text1, "defghijkl");
  EXPECT_EQ(form.Text1->text(), "ABC 1DEFGH");
}

// stored is what the settings hold and typed what goes into the box. accepted chooses between the
// two outcomes: the splash screen opened once, or one error box.
struct LoginCase {
  const char* name;
  QString stored;
  QString typed;
  bool accepted;
};

// Confirming by the button and by Enter in the box alike.
TEST_F(LoginTest, AcceptedOpensTheSplashScreenRefusedShowsTheError) {
  // Made once for all passes, as each digest costs 100000 rounds.
  const QString digest = PasswordDigest("ab 12");
  const LoginCase cases[] = {
      {"digest, typed in lower case", digest, "ab 12", true},
      {"digest, typed in upper case", digest, "AB 12", true},
      {"digest, inner blank missing", digest, "ab12", false},
      {"clear, typed in lower case", "AB12", "ab12", true},
      {"clear, blank after", "AB12", "ab12 ", false},
      {"empty stored, empty box", "", "", true},
      {"empty stored, any text", "", "a", false},
  };
  for (bool byEnter : {false, true}) {
    for (const LoginCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (byEnter ? " (Enter)" : " (button)"));
      // Seven cases in two ways make fourteen passes on one fixture, so boxes and counter have to
      // start from nothing in each.
      boxes.Clear();
      splashOpened = 0;
      LoginForm& form = Open(c.stored);
      Type(form.Text1, c.typed);
      if (byEnter)
        PressEnter(form.Text1);
      else
        Click(form.Cmd_OK);
      EXPECT_EQ(splashOpened, c.accepted ? 1 : 0);
      // Loaded gives null once the screen has unloaded, which has to happen on acceptance and must
      // not happen on a refusal.
      EXPECT_EQ(Loaded<LoginForm>() == nullptr, c.accepted);
      if (c.accepted) {
        EXPECT_TRUE(boxes.Shown().isEmpty());
      } else {
        // form is used in this branch alone, because after an acceptance the screen has already
        // unloaded.
        ASSERT_EQ(boxes.Shown().size(), 1);
        EXPECT_EQ(boxes.Shown()[0].kind, BoxKind::Error);
        EXPECT_EQ(boxes.Shown()[0].text, kRefused);
        EXPECT_EQ(boxes.Shown()[0].title, " ");
        EXPECT_EQ(form.Text1->text(), c.typed.toUpper()) << "nothing of the Enter in the box";
        // Otherwise the next pass would get this same screen with the refused text still in its
        // box.
        form.Unload();
      }
      // Carries out the deletion of the unloaded screen before the next pass loads a new one.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  EXPECT_EQ(ended, 0);
}

TEST_F(LoginTest, AfterARefusalTheWholeTextIsSelectedForTheNextTry) {
  LoginForm& form = Open(PasswordDigest("right"));
  Type(form.Text1, "wrong");
  QString textBehindTheBox;
  // Set before the click, because the click shows the box. The callback runs while the box is up
  // and so records the text at that moment, not the one left afterwards.
  boxes.OnNextBox([&](const ShownBox&) { textBehindTheBox = form.Text1->text(); });
  Click(form.Cmd_OK);
  EXPECT_EQ(textBehindTheBox, "WRONG");
  EXPECT_EQ(QApplication::focusWidget(), form.Text1);
  EXPECT_EQ(form.Text1->selectionStart(), 0);
  EXPECT_EQ(form.Text1->selectedText(), "WRONG");

  // Without the selection the box would hold "WRONGRIGHT", which just fits into its ten places.
  Type(form.Text1, "right");
  EXPECT_EQ(form.Text1->text(), "RIGHT") << "typing replaced the selection";
  PressEnter(form.Text1);
  EXPECT_EQ(splashOpened, 1);
  // Still the one box of the first try; the accepted try added none.
  EXPECT_EQ(boxes.Shown().size(), 1);
}

TEST_F(LoginTest, ThePasswordIsReadAfreshAtEveryTry) {
  LoginForm& form = Open(PasswordDigest("old"));
  Type(form.Text1, "new");
  Click(form.Cmd_OK);
  EXPECT_EQ(splashOpened, 0);
  // Changed while the screen is open and "NEW" still stands in the box. A password remembered from
  // loading would be refused a second time.
  Settings::Save("Password", PasswordDigest("new"));
  Click(form.Cmd_OK);
  EXPECT_EQ(splashOpened, 1);
}

TEST_F(LoginTest, ExitEndsTheProgramAtOnce) {
  LoginForm& form = Open(PasswordDigest("x"));
  // The right password is in the box, so if Exit went through the password check, the splash
  // counter would show it.
  Type(form.Text1, "x");
  Click(form.Cmd_Exit);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(splashOpened, 0);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// The close box unloads the screen; with no window left, the event loop ends
// and with it the program.
TEST_F(LoginTest, CloseBoxEndsTheProgram) {
  LoginForm& form = Open(PasswordDigest("x"));
  // Becomes null when the screen is deleted, which the plain reference could not tell.
  QPointer<LoginForm> alive(&form);
  bool timedOut = false;
  // Queued before exec, which does not return until the loop ends; the close then happens in the
  // running loop, as a user's would.
  QTimer::singleShot(0, &form, [&form] { form.close(); });
  // Turns a loop that does not end into a failure after 5 seconds instead of a test that hangs.
  QTimer::singleShot(5000, qApp, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  // Closing the last window ends the loop with 0, the timer above with 1.
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(timedOut);
  // The loop may have ended with the deletion still waiting, so it is carried out before alive is
  // looked at.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(splashOpened, 0);
  // The hook belongs to the Exit button; closing the window ends the loop without it.
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

// ---------------------------------------------- the password settings screen

const QString kAskForPassword = QStringLiteral(" لطفا کلمه عبور مورد نظر خود را وارد نماييد ");

// Each Open is one whole modal session: act has to end with the screen unloaded, or ShowModal does
// not return. Checks of what was stored therefore stand after Open, those of the screen inside
// act.
class SettingTest : public ::testing::Test {
 protected:
  // Opens the screen modal, as the main window does, with both keys as given,
  // and runs act on it once it is shown.
  void Open(const QString& passTik, const QString& password,
            std::function<void(SettingForm&)> act) {
    // Both keys are written before the screen loads, since its tick and its enabled fields follow
    // them.
    Settings::Save("Password", password);
    Settings::Save("PassTik", passTik);
    // Arranged before ShowModal, which blocks here; the polling timer fires inside the modal loop
    // and runs act there.
    WhenShown<SettingForm>([act](SettingForm& form) {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
      act(form);
    });
    Form<SettingForm>().ShowModal();
    // Deletes the unloaded screen now, so that the next Open starts with a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Takes the password first, while Open takes passTik first. Both are strings, so a swapped pair
  // would still compile.
  void ExpectKeys(const QString& password, const QString& passTik) {
    EXPECT_EQ(Settings::Read("Password"), password);
    EXPECT_EQ(Settings::Read("PassTik"), passTik);
  }

  Workspace workspace{false};
  ScriptedBoxes boxes;
};

// Only the exact text "NO" clears the tick. "no", "NO " with a blank and an empty value all leave
// it set, and with it the box and its label enabled.
TEST_F(SettingTest, LoadStateFollowsPassTik) {
  const struct {
    const char* passTik;
    bool ticked;
  } cases[] = {{"NO", false}, {"YES", true}, {"no", true}, {"", true}, {"NO ", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.passTik);
    Open(c.passTik, "", [&](SettingForm& form) {
      EXPECT_EQ(form.windowTitle(), "   تنظيم کلمه عبور");
      EXPECT_EQ(form.Check1->text(), " تعيين کلمه عبور :");
      EXPECT_EQ(form.size(), QSize(Twips(3735), Twips(2775)));
      EXPECT_EQ(form.windowType(), Qt::Tool) << "not in the task bar";
      EXPECT_EQ(form.Check1->isChecked(), c.ticked);
      EXPECT_EQ(form.Text1->isEnabled(), c.ticked);
      EXPECT_EQ(form.Label1->isEnabled(), c.ticked);
      EXPECT_EQ(form.Text1->text(), "");
      EXPECT_EQ(QApplication::focusWidget(), form.Check1);
      EXPECT_TRUE(form.Cmd_OK->text().isEmpty() && !form.Cmd_OK->icon().isNull());
      EXPECT_TRUE(form.Cmd_Cancel->text().isEmpty() && !form.Cmd_Cancel->icon().isNull());
      // Ends the modal session, so that Open returns and the next case can begin.
      Click(form.Cmd_Cancel);
    });
    EXPECT_EQ(Loaded<SettingForm>(), nullptr);
  }
}

// The stored form of the box's text without the blanks around it, by the
// button and by Enter; the screen then unloads.
TEST_F(SettingTest, TickSetStoresTheDigestOfTheTrimmedText) {
  for (bool byEnter : {false, true}) {
    Open("NO", "", [&](SettingForm& form) {
      // Under "NO" the box starts disabled, so the tick has to be set before anything can be
      // typed.
      Click(form.Check1);
      Type(form.Text1, "  ab 12 ");
      if (byEnter)
        PressEnter(form.Text1);
      else
        Click(form.Cmd_OK);
    });
    EXPECT_EQ(Loaded<SettingForm>(), nullptr);
    EXPECT_TRUE(boxes.Shown().isEmpty());
    // Open emptied the password at the start of this pass, so a digest found here was stored by
    // this pass and not by the one before.
    const QString stored = Settings::Read("Password");
    EXPECT_TRUE(stored.startsWith("pbkdf2-sha256$100000$")) << stored.toStdString();
    EXPECT_TRUE(PasswordMatches("ab 12", stored));
    EXPECT_TRUE(PasswordMatches("AB 12", stored));
    // Blanks are trimmed on storing but not on matching, so the text exactly as it was typed here
    // does not match its own record.
    EXPECT_FALSE(PasswordMatches("  AB 12 ", stored));
    EXPECT_EQ(Settings::Read("PassTik"), "YES");
  }
}

TEST_F(SettingTest, TickSetWithNothingButBlanksAsksForAPassword) {
  for (const QString typed : {"", "   "}) {
    boxes.Clear();
    const QString old = PasswordDigest("old");
    Open("YES", old, [&](SettingForm& form) {
      Type(form.Text1, typed);
      // Two clicks leave the tick set, but the first disables the box and so takes the focus away.
      // The focus found in the box further down is therefore the work of the refusal.
      Click(form.Check1);
      Click(form.Check1);
      Click(form.Cmd_OK);
      ASSERT_EQ(boxes.Shown().size(), 1);
      EXPECT_EQ(boxes.Shown()[0].kind, BoxKind::Warning);
      EXPECT_EQ(boxes.Shown()[0].text, kAskForPassword);
      // This screen has a title of its own, not kWarning, and it is compared letter by letter.
      EXPECT_EQ(boxes.Shown()[0].title, "Warninng !");
      EXPECT_FALSE(form.IsUnloaded());
      EXPECT_EQ(QApplication::focusWidget(), form.Text1);
      Click(form.Cmd_Cancel);
    });
    ExpectKeys(old, "YES");
  }
}

TEST_F(SettingTest, TickClearedStoresNoPasswordWhateverTheBoxHolds) {
  Open("YES", PasswordDigest("old"), [&](SettingForm& form) {
    // Typed while the box is still enabled. The text stays there when OK is clicked, and must not
    // be stored.
    Type(form.Text1, "abc");
    Click(form.Check1);
    EXPECT_FALSE(form.Text1->isEnabled());
    EXPECT_FALSE(form.Label1->isEnabled());
    EXPECT_EQ(form.Text1->text(), "ABC");
    Click(form.Cmd_OK);
  });
  EXPECT_TRUE(boxes.Shown().isEmpty());
  // The old digest has to go as well, not just the tick.
  ExpectKeys("", "NO");
}

TEST_F(SettingTest, ClearingAndSettingTheTickKeepsTheText) {
  Open("NO", "", [&](SettingForm& form) {
    Click(form.Check1);
    Type(form.Text1, "abc");
    // Clears the tick with text in the box; neither this click nor the next may empty it.
    Click(form.Check1);
    EXPECT_EQ(form.Text1->text(), "ABC");
    Click(form.Check1);
    EXPECT_TRUE(form.Text1->isEnabled());
    EXPECT_TRUE(form.Label1->isEnabled());
    EXPECT_EQ(form.Text1->text(), "ABC");
    Click(form.Cmd_OK);
  });
  EXPECT_TRUE(PasswordMatches("abc", Settings::Read("Password")));
  // A fresh salt makes the digest unpredictable, so the line above checks it by matching and this
  // one is there for PassTik.
  ExpectKeys(Settings::Read("Password"), "YES");
}

// A folder in the place of the store's file: nothing can be written there.
TEST_F(SettingTest, AStoreThatCannotBeWrittenSaysSoAndKeepsTheScreen) {
  const QString old = PasswordDigest("old");
  // Worked out after the Workspace member has redirected XDG_CONFIG_HOME, so the path lies in the
  // temporary folder.
  const QString file =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Tevrolin.conf";
  for (bool ticked : {true, false}) {
    SCOPED_TRACE(ticked);
    boxes.Clear();
    Open("YES", old, [&](SettingForm& form) {
      // Swapped only once the screen is open: loading still read the real file, and only the save
      // meets the folder.
      ASSERT_TRUE(QFile::rename(file, file + ".kept"));
      ASSERT_TRUE(QDir().mkdir(file));
      Type(form.Text1, "new");
      // A set tick saves a new digest, a cleared one an empty password; either way of saving has
      // to report the failure.
      if (!ticked) Click(form.Check1);
      Click(form.Cmd_OK);
      EXPECT_EQ(Lines(boxes), QStringList({Line(BoxKind::Error, kWriteFailed)}));
      EXPECT_FALSE(form.IsUnloaded());
      EXPECT_EQ(form.Check1->isChecked(), ticked);
      EXPECT_EQ(form.Text1->text(), "NEW");
      // Put back as a new file, which Qt reads afresh.
      ASSERT_TRUE(QDir().rmdir(file));
      ASSERT_TRUE(QFile::copy(file + ".kept", file));
      ASSERT_TRUE(QFile::remove(file + ".kept"));
      Click(form.Cmd_Cancel);
    });
    // Read with the file back in place, so a value from the failed save that was still held and
    // written later would show here.
    ExpectKeys(old, "YES");
  }
}

// Cancel and the close box keep both keys, and the next opening starts afresh.
TEST_F(SettingTest, CancelAndCloseBoxSaveNothing) {
  const QString old = PasswordDigest("old");
  Open("YES", old, [&](SettingForm& form) {
    Type(form.Text1, "new");
    Click(form.Cmd_Cancel);
  });
  ExpectKeys(old, "YES");
  Open("YES", old, [&](SettingForm& form) {
    // "NEW" was left in the box at the Cancel above, so an empty box proves a new load.
    EXPECT_EQ(form.Text1->text(), "") << "loaded afresh";
    Type(form.Text1, "new");
    // Changes the tick too, so that the close box has both a text and a tick to discard.
    Click(form.Check1);
    form.close();
  });
  EXPECT_EQ(Loaded<SettingForm>(), nullptr);
  ExpectKeys(old, "YES");
  EXPECT_TRUE(boxes.Shown().isEmpty());
}

}  // namespace
