// The keystroke filter rule and the date check.
#include <gtest/gtest.h>

#include <QString>

#include "input/DateCheck.h"
#include "input/KeyFilter.h"
#include "tests/support/TestSupport.h"

namespace {

// ---------------------------------------------------------------- date check

struct DateCase {
  // Printed when the row's expectation fails. The positions it mentions count from 1, so in
  // "1388/1/4" p5 is the first slash and p7 the second.
  const char* name;
  QString text;
  // True when the check must refuse the text.
  bool invalid;
};

// Acceptance does not mean a real calendar date: 1388/02/31 passes, and so does "1388/10/" with no
// day at all. What follows position 10 is ignored, while a blank in front shifts every position
// and is refused.
TEST(DateInvalid, EveryRowOfTheTable) {
  const DateCase cases[] = {
      {"ordinary date", "1388/10/04", false},
      {"inclusive bounds", "1388/12/31", false},
      {"month lengths untested", "1388/02/31", false},
      {"leading zero is a digit", "1388/08/09", false},
      {"any year not starting with 0", "2009/01/01", false},
      {"slash at p7", "1388/1/4", true},
      {"year starting with 0", "0388/10/04", true},
      {"five-digit year", "13881/10/04", true},
      {"hyphens", "1388-10-04", true},
      {"slash at p6", "1388//10/04", true},
      {"month 13", "1388/13/01", true},
      {"month tens digit 2", "1388/20/01", true},
      {"month 00", "1388/00/10", true},
      {"day 00", "1388/10/00", true},
      {"day 32", "1388/12/32", true},
      {"day tens digit 4", "1388/10/40", true},
      {"year alone", "1388", true},
      {"empty text", "", true},
      {"day empty", "1388/10/", false},
      {"day tens digit alone 2", "1388/10/2", false},
      {"day tens digit alone 4", "1388/10/4", true},
      {"day 0 alone", "1388/10/0", false},
      {"characters after position 10", "1388/10/04 and more", false},
      {"slash after position 10", "1388/10/04/", false},
      {"blank in front", " 1388/10/04", true},
  };
  for (const DateCase& c : cases) EXPECT_EQ(Module1::DateInvalid(c.text), c.invalid) << c.name;
}

// Values of non-digit texts: blanks vanish, a sign or letters after digits end
// the number, letters alone are 0.
TEST(DateInvalid, ValueOfTextsThatAreNotDigits) {
  // The tens place of the day is judged by itself as well as the day's value: "4 " is refused
  // though its value is 4, while " 4" passes. A value of 0 is not refused as such: month "ab"
  // counts as 0 and passes, whereas the text "00" fails in the table above.
  const DateCase cases[] = {
      {"blank month tens digit is 0", "1388/ 2/04", false},
      {"letters in the month are 0", "1388/ab/04", false},
      {"letters in the day are 0", "1388/10/xy", false},
      {"negative day", "1388/10/-9", false},
      {"digit then letter in the day", "1388/10/3x", false},
      {"letter then digit: the day has no number", "1388/10/x9", false},
      {"blank day tens digit then 4: day 4", "1388/10/ 4", false},
      {"blank after a day tens digit of 4", "1388/10/4 ", true},
      {"tab then 9 in the month", "1388/\t9/04", false},
      {"blank day tens digit then 0 is not day 00", "1388/10/ 0", false},
      {"month 1 then a line feed", "1388/1\n/04", false},
      {"decimal point ends the month number", "1388/1./04", false},
      {"Persian digits have no value", "1388/۴۴/04", false},
  };
  for (const DateCase& c : cases) EXPECT_EQ(Module1::DateInvalid(c.text), c.invalid) << c.name;
}

// ------------------------------------------------------------ the filter rule

// Every character above code 26 that a filter lets through, as it lets it through.
QString Passing(KeyFilter filter) {
  QString passed;
  // The bound leaves out 0xFFFF because a char16_t wraps from there to 0, so a loop with <= would
  // never end.
  for (char16_t code = 27; code < 0xFFFF; ++code) {
    const QChar result = ApplyFilter(filter, QChar(code));
    // A null result means the key is discarded. Recording both sides, as "a=A ", catches a wrong
    // replacement as well as a wrong pass.
    if (!result.isNull()) passed += QChar(code) + QStringLiteral("=") + result + u' ';
  }
  return passed;
}

// Builds the text Passing must return. The alphabet has to be in ascending code order without
// repeats, since Passing walks the codes upward: hence "/" before the digits and ":" after them.
QString Expected(const QString& alphabet) {
  QString expected;
  for (QChar c : alphabet) {
    // Only Latin small letters change: 'a' is 97, and 97 - 32 = 65 is 'A'.
    const QChar upper = (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    expected += c + QStringLiteral("=") + upper + u' ';
  }
  return expected;
}

TEST(ApplyFilter, EachFilterPassesExactlyItsAlphabet) {
  EXPECT_EQ(Passing(KeyFilter::Password),
            Expected(" 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(Passing(KeyFilter::Digit), Expected("0123456789"));
  EXPECT_EQ(Passing(KeyFilter::Date), Expected("/0123456789"));
  EXPECT_EQ(Passing(KeyFilter::Time), Expected("0123456789:"));
}

TEST(ApplyFilter, ControlCodesPassAndEscapeIsDiscarded) {
  for (KeyFilter filter :
       {KeyFilter::Password, KeyFilter::Digit, KeyFilter::Date, KeyFilter::Time}) {
    // Code 0 comes back as a null QChar too, so for that one code passing and discarding look the
    // same.
    for (char16_t code = 0; code <= 26; ++code)
      EXPECT_EQ(ApplyFilter(filter, QChar(code)), QChar(code)) << int(code);
    EXPECT_TRUE(ApplyFilter(filter, QChar(27)).isNull());
    EXPECT_TRUE(ApplyFilter(filter, QChar(u'ب')).isNull());
    EXPECT_TRUE(ApplyFilter(filter, QChar(u'۱')).isNull()) << "Persian digits need LatinDigit";
  }
}

TEST(ApplyFilter, NoFilterChangesNothing) {
  // Even the escape character, which the other filters discard, comes through, and 'a' stays
  // small.
  for (QChar c : QStringLiteral("aZ ب۱-\x1b")) EXPECT_EQ(ApplyFilter(KeyFilter::None, c), c);
}

TEST(LatinDigit, PersianAndArabicIndicDigits) {
  EXPECT_EQ(QString(LatinDigit(u'۰')) + LatinDigit(u'۵') + LatinDigit(u'۹'), "059");
  EXPECT_EQ(QString(LatinDigit(u'٠')) + LatinDigit(u'٤') + LatinDigit(u'٩'), "049");
  // The four escaped characters lie just outside the two digit ranges, U+06F0 to U+06F9 and U+0660
  // to U+0669, so a range one too wide at either end fails here.
  for (QChar c : QStringLiteral("a5/\u06EF\u06FA\u065F\u066Aب")) EXPECT_EQ(LatinDigit(c), c);
}

}  // namespace
