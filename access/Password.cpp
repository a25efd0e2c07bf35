#include "access/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <optional>

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations,
                  int keyBytes) {
  QByteArray key(keyBytes, '\0');
  const bool ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                    reinterpret_cast<const unsigned char*>(salt.constData()),
                                    int(salt.size()), iterations, EVP_sha256(), keyBytes,
                                    reinterpret_cast<unsigned char*>(key.data())) == 1;
  return ok ? key : QByteArray();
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

QByteArray FreshSalt() {
  QByteArray salt(kSaltBytes, '\0');
  auto* bytes = reinterpret_cast<unsigned char*>(salt.data());
  if (RAND_bytes(bytes, kSaltBytes) != 1) {
    // The system's own secure source; a salt must only never repeat.
    for (char& byte : salt) byte = char(QRandomGenerator::system()->bounded(256));
  }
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
  return key.size() == kKeyBytes &&
         CRYPTO_memcmp(key.constData(), record->key.constData(), kKeyBytes) == 0;
}

QString PasswordDigest(const QString& password) {
  const QByteArray salt = FreshSalt();
  return QStringLiteral("pbkdf2-sha256$") + QString::number(kIterations) + u'$' +
         QString::fromLatin1(salt.toHex()) + u'$' +
         Pbkdf2Sha256Hex(DigestInput(password), salt, kIterations, kKeyBytes);
}
