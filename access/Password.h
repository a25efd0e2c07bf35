#pragma once
// The stored form of the login password.
#include <QString>

// True when the typed text (as typed) matches the stored Password value: a
// digest record, or otherwise (empty or a clear password) the upper-cased
// texts compared.
bool PasswordMatches(const QString& typed, const QString& stored);

// A new digest record "pbkdf2-sha256$100000$<salt hex>$<key hex>" for a
// non-empty password; "" when libcrypto cannot be loaded.
QString PasswordDigest(const QString& password);

// PBKDF2-HMAC-SHA-256 of the UTF-8 bytes of password, as lower-case hex
// (OpenSSL's PKCS5_PBKDF2_HMAC, libcrypto loaded at the first call; "" when it
// cannot be). A stored record never matches without it.
QString Pbkdf2Sha256Hex(const QByteArray& password, const QByteArray& salt, int iterations,
                        int keyBytes);
