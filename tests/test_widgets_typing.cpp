// The line-edit hook: keystroke filters and Enter actions on real line edits.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "tests/support/TestSupport.h"
#include "widgets/LineEditHook.h"

namespace {

// ------------------------------------------------------------ real line edits

struct Box {
  // The limit of 32767 is QLineEdit's own default, so a test that names none gets an ordinary box.
  explicit Box(KeyFilter filter, std::function<void()> onEnter = {},
               EnterOrder order = EnterOrder::ActionFirst, int maxLength = 32767) {
    edit.setMaxLength(maxLength);
    HookLineEdit(&edit, filter, std::move(onEnter), order);
  }
  // HookLineEdit is given this member's address, so a Box has to stay where it was built;
  // QLineEdit cannot be copied, which holds callers to that.
  QLineEdit edit;
};

struct TypingCase {
  const char* name;
  KeyFilter filter;
  QString typed;
  QString shown;
};

// Each case types into a fresh box, so nothing carries over from the case before. A filter may
// drop a character or replace it: in the date box "13a8-:1 /" loses the letter, hyphen, colon and
// blanks and leaves "1381/", while Persian and Arabic-Indic digits come out as 0 to 9.
TEST(HookLineEdit, WhatTypingPutsIntoTheBox) {
  const TypingCase cases[] = {
      {"password: lower case turns upper", KeyFilter::Password, "a", "A"},
      {"password: letters, digits, blank", KeyFilter::Password, "aB c9", "AB C9"},
      {"password: hyphen and punctuation", KeyFilter::Password, "-.!@_", ""},
      {"password: Persian letters", KeyFilter::Password, "سلام", ""},
      {"password: Persian digits", KeyFilter::Password, "۱۲", "12"},
      {"date: Persian digits", KeyFilter::Date, "۱۳۸۸/۱۰/۰۴", "1388/10/04"},
      {"date: Arabic-Indic digits", KeyFilter::Date, "٢٠٠٩/٠١/٠١", "2009/01/01"},
      {"date: only digits and slash", KeyFilter::Date, "13a8-:1 /", "1381/"},
      {"time: digits and colon", KeyFilter::Time, "۰۹:05/a ", "09:05"},
      {"digit: digits only", KeyFilter::Digit, "1/2:3 b۴", "1234"},
      {"no filter: everything", KeyFilter::None, "علی ۱۲-a", "علی ۱۲-a"},
  };
  for (const TypingCase& c : cases) {
    Box box(c.filter);
    Type(&box.edit, c.typed);
    EXPECT_EQ(box.edit.text(), c.shown) << c.name;
  }
}

// Every letter here is changed to upper case on its way in, so the limit has to hold for replaced
// characters too. Twelve letters meet a limit of ten, and the last two are lost.
TEST(HookLineEdit, ReplacedCharactersRespectMaxLength) {
  Box box(KeyFilter::Password, {}, EnterOrder::FilterFirst, 10);
  QTest::keyClicks(&box.edit, "abcdefghijkl");
  EXPECT_EQ(box.edit.text(), "ABCDEFGHIJ");
}

TEST(HookLineEdit, BackspaceWorksAndEscapeIsEaten) {
  for (KeyFilter filter :
       {KeyFilter::Password, KeyFilter::Digit, KeyFilter::Date, KeyFilter::Time}) {
    Box box(filter);
    QTest::keyClicks(&box.edit, "123");
    QTest::keyClick(&box.edit, Qt::Key_Backspace);
    EXPECT_EQ(box.edit.text(), "12");
    // The cursor moves between 1 and 2, because at the end of the text Delete would have nothing
    // to remove.
    QTest::keyClick(&box.edit, Qt::Key_Left);
    // X11 gives Delete the text DEL (127); it still types no character.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, "\x7f");
    QCoreApplication::sendEvent(&box.edit, &del);
    EXPECT_EQ(box.edit.text(), "1");

    // The event is made by hand so that its accepted flag can be read afterwards. A key left
    // unaccepted goes on to the parent widget, and a QDialog closes on Escape.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    QCoreApplication::sendEvent(&box.edit, &escape);
    EXPECT_TRUE(escape.isAccepted()) << "eaten by the filter, so no dialog sees it";
  }
}

// The letters and the hyphen would be dropped if typed into a date box, so their arrival shows
// that the paste went round the filter.
TEST(HookLineEdit, PasteIsNotFiltered) {
  Box box(KeyFilter::Date);
  QGuiApplication::clipboard()->setText("ab-c");
  QTest::keyClick(&box.edit, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(box.edit.text(), "ab-c");
  // Here Ctrl+V carries the control character 0x16 as its text, and it must still paste. The
  // cursor stands at the end, so the second paste follows the first.
  QKeyEvent pasteCode(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, "\x16");
  QCoreApplication::sendEvent(&box.edit, &pasteCode);
  EXPECT_EQ(box.edit.text(), "ab-cab-c");
  // The text is a Persian digit that the date filter would turn into 1 if it looked at the text
  // alone and not at the modifier.
  QKeyEvent controlDigit(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier, "۱");
  QCoreApplication::sendEvent(&box.edit, &controlDigit);
  EXPECT_EQ(box.edit.text(), "ab-cab-c") << "Control with a digit types nothing";
}

// An input method delivers a whole string in one event without key presses, so the filter has to
// go through it character by character: the x is dropped and both kinds of digits are converted.
TEST(HookLineEdit, InputMethodCommitsAreFiltered) {
  Box box(KeyFilter::Date);
  QInputMethodEvent commit;
  commit.setCommitString("۱۳۸۸/x٠");
  QCoreApplication::sendEvent(&box.edit, &commit);
  EXPECT_EQ(box.edit.text(), "1388/0");

  // Without a filter even the digits stay Persian; conversion belongs to the filters.
  Box free(KeyFilter::None);
  QInputMethodEvent persian;
  persian.setCommitString("۱۳ب");
  QCoreApplication::sendEvent(&free.edit, &persian);
  EXPECT_EQ(free.edit.text(), "۱۳ب");
}

// The main keyboard's Enter, or the keypad's, which some systems give the text
// ETX (3).
void PressEnterKey(QLineEdit* edit, bool keypad) {
  QKeyEvent enter(QEvent::KeyPress, keypad ? Qt::Key_Enter : Qt::Key_Return,
                  keypad ? Qt::KeypadModifier : Qt::NoModifier, keypad ? "\x03" : "\r");
  QCoreApplication::sendEvent(edit, &enter);
}

// Enter as a command: both orders run the action once, with the box's text as
// typed, and the Enter never reaches the box.
TEST(HookLineEdit, EnterRunsTheActionInBothOrders) {
  struct EnterCase {
    const char* name;
    KeyFilter filter;
    EnterOrder order;
  };
  const EnterCase cases[] = {
      {"password box, filter first", KeyFilter::Password, EnterOrder::FilterFirst},
      {"date box, action first", KeyFilter::Date, EnterOrder::ActionFirst},
      {"digit box, filter first", KeyFilter::Digit, EnterOrder::FilterFirst},
      {"name box without filter", KeyFilter::None, EnterOrder::ActionFirst},
  };
  for (const EnterCase& c : cases) {
    for (bool keypad : {false, true}) {
      QStringList seen;
      QLineEdit* edit = nullptr;
      // The action captures the pointer by reference while it is still null. That works because
      // the action runs only on Enter, after the pointer has been set below.
      Box box(
          c.filter, [&] { seen << edit->text(); }, c.order);
      edit = &box.edit;
      // QLineEdit emits returnPressed when it handles Enter itself, so a count of zero shows that
      // the hook kept the key.
      QSignalSpy returned(edit, &QLineEdit::returnPressed);
      // The first Enter comes while the box is empty: the action still runs, and sees "".
      PressEnterKey(edit, keypad);
      QTest::keyClicks(edit, "12");
      PressEnterKey(edit, keypad);
      EXPECT_EQ(seen, QStringList({"", "12"})) << c.name;
      EXPECT_EQ(edit->text(), "12") << c.name;
      EXPECT_EQ(returned.count(), 0) << c.name;
    }
  }
}

// With no action to run, the filter must let Enter through, although it drops other characters.
// Return and the keypad's Enter give one signal each.
TEST(HookLineEdit, EnterWithoutActionReachesTheBox) {
  for (KeyFilter filter : {KeyFilter::Date, KeyFilter::None}) {
    Box box(filter);
    QSignalSpy returned(&box.edit, &QLineEdit::returnPressed);
    QTest::keyClicks(&box.edit, "1");
    QTest::keyClick(&box.edit, Qt::Key_Return);
    QTest::keyClick(&box.edit, Qt::Key_Enter);
    EXPECT_EQ(returned.count(), 2);
    EXPECT_EQ(box.edit.text(), "1");
  }
}

// Read-only stops the user's typing but not changes made by code, so a replaced character, such as
// the "A" for "a", needs this check of its own.
TEST(HookLineEdit, ReadOnlyBoxTakesNoReplacedCharacter) {
  Box box(KeyFilter::Password);
  box.edit.setReadOnly(true);
  QTest::keyClicks(&box.edit, "aB");
  EXPECT_EQ(box.edit.text(), "");
}

}  // namespace
