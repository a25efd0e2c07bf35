// The login's password check at the digest's 100,000 rounds against
// OpenSSL's PKCS5_PBKDF2_HMAC called directly on the same bytes, the two
// timed in turn in the same iterations. scripts/bench compares the figures
// with the goal in bench/goals_startup.txt.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <QString>

#include "access/Password.h"
#include "bench/BenchSupport.h"

namespace {

void PasswordCheck(benchmark::State& state) {
  const QString typed = QStringLiteral("AB 12");
  const QString record = PasswordDigest(typed);  // 100,000 rounds
  const QByteArray salt = QByteArray::fromHex(record.section(u'$', 2, 2).toLatin1());
  const QByteArray bytes = typed.toUtf8();
  bool matched = true;
  Paired(
      state, [&] { matched = PasswordMatches(typed, record) && matched; },
      [&] {
        unsigned char key[32];
        PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), 100000, EVP_sha256(), sizeof key, key);
        benchmark::DoNotOptimize(key);
      });
  if (!matched) state.SkipWithError("the password did not match its record");
}
BENCHMARK(PasswordCheck)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
