#include "access/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QLibrary>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

namespace {

constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

// libcrypto, loaded when the first password is checked or set: the program
// starts without binding it. The headers give only the functions' types.
struct Crypto {
  decltype(&PKCS5_PBKDF2_HMAC) pbkdf2 = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&RAND_bytes) randomBytes = nullptr;
  decltype(&CRYPTO_memcmp) memcmp = nullptr;
  bool Loaded() const { return pbkdf2 && sha256 && randomBytes && memcmp; }
};

const Crypto& LoadCrypto() {
  static const Crypto crypto = [] {
    Crypto c;
    QLibrary library(QStringLiteral("crypto"), 3);
    if (!library.load()) {
      library.setFileName(QStringLiteral("crypto"));
      if (!library.load()) {
        std::fprintf(stderr, "password: %s\n", qPrintable(library.errorString()));
        return c;
      }
    }
    // Stays loaded for the rest of the run.
    c.pbkdf2 = reinterpret_cast<decltype(c.pbkdf2)>(library.resolve("PKCS5_PBKDF2_HMAC"));
    c.sha256 = reinterpret_cast<decltype(c.sha256)>(library.resolve("EVP_sha256"));
    c.randomBytes = reinterpret_cast<decltype(c.randomBytes)>(library.resolve("RAND_bytes"));
    c.memcmp = reinterpret_cast<decltype(c.memcmp)>(library.resolve("CRYPTO_memcmp"));
    if (!c.Loaded()) std::fprintf(stderr, "password: libcrypto lacks a function\n");
    return c;
  }();
  return crypto;
}

// PBKDF2 with HMAC-SHA-256; empty when libcrypto is not there or fails.
QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations,
                  int keyBytes) {
  const Crypto& crypto = LoadCrypto();
  if (!crypto.Loaded()) return {};
  QByteArray key(keyBytes, '\0');
  const bool ok = crypto.pbkdf2(password.constData(), int(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.constData()),
                                int(salt.size()), iterations, crypto.sha256(), keyBytes,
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
  const Crypto& crypto = LoadCrypto();
  if (!crypto.Loaded() ||
      crypto.randomBytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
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
  // In a time that does not depend on where the keys differ.
  return key.size() == kKeyBytes &&
         LoadCrypto().memcmp(key.constData(), record->key.constData(), kKeyBytes) == 0;
}

QString PasswordDigest(const QString& password) {
  const QByteArray salt = FreshSalt();
  const QString key = Pbkdf2Sha256Hex(DigestInput(password), salt, kIterations, kKeyBytes);
  if (key.isEmpty()) return {};
  return QStringLiteral("pbkdf2-sha256$") + QString::number(kIterations) + u'$' +
         QString::fromLatin1(salt.toHex()) + u'$' + key;
}
