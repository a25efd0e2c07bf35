#include "access/Password.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <optional>

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// PBKDF2 with HMAC-SHA-256 (RFC 8018, section 5.2), on Qt's own HMAC.
QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations,
                  int keyBytes) {
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
  QByteArray key;
  for (quint32 block = 1; key.size() < keyBytes; ++block) {
    const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
    mac.reset();
    mac.addData(salt);
    mac.addData(index, 4);
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
      mac.reset();
      mac.addData(u);
      u = mac.result();
      for (qsizetype b = 0; b < t.size(); ++b) t[b] = char(t[b] ^ u[b]);
    }
    key += t;
  }
  key.truncate(keyBytes);
  return key;
}

// Equal bytes, in a time that does not depend on where they differ.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference |= (unsigned char)(a[i] ^ b[i]);
  return difference == 0;
}

// The bytes that are digested: the upper-cased password in UTF-8.
QByteArray DigestInput(const QString& password) { return password.toUpper().toUtf8(); }

struct DigestRecord {
  int iterations = 0;
  QByteArray salt;
  QByteArray key;
};

// A stored value of exactly the digest record's shape; anything else (a clear
// password, however much it looks like a record) gives nothing.
std::optional<DigestRecord> ParseRecord(const QString& stored) {
  static const QRegularExpression shape(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(pbkdf2-sha256\$([1-9][0-9]{0,8})\$([0-9A-Fa-f]{32})\$([0-9A-Fa-f]{64}))")));
  const QRegularExpressionMatch match = shape.match(stored);
  if (!match.hasMatch()) return std::nullopt;
  return DigestRecord{match.captured(1).toInt(), QByteArray::fromHex(match.captured(2).toLatin1()),
                      QByteArray::fromHex(match.captured(3).toLatin1())};
}

// From the system's own secure source.
QByteArray FreshSalt() {
  QByteArray salt(kSaltBytes, '\0');
  for (char& byte : salt) byte = char(QRandomGenerator::system()->bounded(256));
  return salt;
}

}  // namespace

QString Pbkdf2Sha256Hex(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes) {
  return QString::fromLatin1(Derive(password, salt, iterations, keyBytes).toHex());
}

bool PasswordMatches(const QString& typed, const QString& stored) {
  const std::optional<DigestRecord> record = ParseRecord(stored);
  if (!record) return typed.toUpper() == stored.toUpper();
  const QByteArray key = Derive(DigestInput(typed), record->salt, record->iterations, kKeyBytes);
  return SameBytes(key, record->key);
}

QString PasswordDigest(const QString& password) {
  const QByteArray salt = FreshSalt();
  return QStringLiteral("pbkdf2-sha256$") + QString::number(kIterations) + u'$' +
         QString::fromLatin1(salt.toHex()) + u'$' +
         Pbkdf2Sha256Hex(DigestInput(password), salt, kIterations, kKeyBytes);
}
