// The stored password, the login screen and the password settings screen.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "access/Password.h"
#include "tests/support/TestSupport.h"

namespace {

// ------------------------------------------------------------- the digest

// RFC 7914, section 11: PBKDF2-HMAC-SHA-256 with a 64-byte key.
TEST(Pbkdf2Sha256, PublishedTestVectors) {
  EXPECT_EQ(Pbkdf2Sha256Hex("passwd", "salt", 1, 64),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(Pbkdf2Sha256Hex("Password", "NaCl", 80000, 64),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// A record made elsewhere: "AB 12" with salt 00 01 ... 0f and 1000 rounds.
const QString kSalt = "000102030405060708090a0b0c0d0e0f";
const QString kKey = "1143a516dfc5501deb432a0a7a1895df6655aebf99e9e83ca413786175140c2e";
const QString kRecord = "pbkdf2-sha256$1000$" + kSalt + "$" + kKey;

TEST(PasswordMatches, RecordMadeElsewhere) {
  EXPECT_TRUE(PasswordMatches("ab 12", kRecord));
  EXPECT_TRUE(PasswordMatches("AB 12", kRecord));
  EXPECT_TRUE(PasswordMatches("aB 12", kRecord.toUpper().replace("PBKDF2-SHA256", "pbkdf2-sha256")))
      << "hexadecimal digits read in either case";
  EXPECT_FALSE(PasswordMatches("ab12", kRecord));
  EXPECT_FALSE(PasswordMatches("ab 12 ", kRecord)) << "the typed text is not trimmed";
  EXPECT_FALSE(PasswordMatches("", kRecord));
  EXPECT_FALSE(PasswordMatches(kRecord, kRecord)) << "a record is never a clear password";
}

// The platform's case conversion: letters beyond a to z are upper-cased too.
TEST(PasswordMatches, UpperCasingBeyondLatin) {
  const QString record = "pbkdf2-sha256$1000$" + kSalt +
                         "$471f3dfd61e9902e584b08b68da9e49ebec26412a251529eff2e95d615e7cbe1";
  EXPECT_TRUE(PasswordMatches("äöü", record));
  EXPECT_TRUE(PasswordMatches("ÄÖÜ", record));
  EXPECT_TRUE(PasswordMatches("äöü", "ÄÖÜ"));
}

TEST(PasswordDigest, FreshRecordsOfTheExactShape) {
  const QString first = PasswordDigest("ab 12");
  const QString second = PasswordDigest("ab 12");
  static const QRegularExpression shape(
      QRegularExpression::anchoredPattern(R"(pbkdf2-sha256\$100000\$[0-9a-f]{32}\$[0-9a-f]{64})"));
  EXPECT_TRUE(shape.match(first).hasMatch()) << first.toStdString();
  EXPECT_TRUE(shape.match(second).hasMatch()) << second.toStdString();
  EXPECT_NE(first.section('$', 2, 2), second.section('$', 2, 2)) << "fresh salts";
  EXPECT_NE(first, second);
  for (const QString& record : {first, second}) {
    EXPECT_TRUE(PasswordMatches("ab 12", record));
    EXPECT_TRUE(PasswordMatches("AB 12", record));
    EXPECT_FALSE(PasswordMatches("ab12", record));
  }
  // The key is the one of the record's own salt and count.
  const QString salt = first.section('$', 2, 2);
  EXPECT_EQ(first.section('$', 3, 3),
            Pbkdf2Sha256Hex("AB 12", QByteArray::fromHex(salt.toLatin1()), 100000, 32));
}

struct ClearCase {
  const char* name;
  QString typed;
  QString stored;
  bool matches;
};

TEST(PasswordMatches, ClearAndEmptyStoredValues) {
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
    EXPECT_TRUE(PasswordMatches(c.stored, c.stored)) << c.name;
    EXPECT_TRUE(PasswordMatches(c.stored.toLower(), c.stored)) << c.name;
    EXPECT_FALSE(PasswordMatches("ab 12", c.stored)) << c.name;
  }
}

}  // namespace
