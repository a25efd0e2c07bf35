#include "callerid/CallerLines.h"

namespace {

bool NumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == ' ' || c == '(' || c == ')' ||
         c == '.';
}

}  // namespace

QStringList CallerLines::Feed(const QByteArray& bytes) {
  QStringList numbers;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!dropping_) {
        const QString number = NumberOf(partial_);
        if (!number.isNull()) numbers.append(number);
      }
      partial_.clear();
      dropping_ = false;
    } else if (!dropping_) {
      partial_.append(c);
      if (partial_.size() > kMaxLine) {
        partial_.clear();
        dropping_ = true;
      }
    }
  }
  return numbers;
}

QString CallerLines::NumberOf(const QByteArray& line) {
  const QByteArray text = line.trimmed();
  if (text.isEmpty()) return {};
  // The modem's "NMBR = ..." (any spacing around "="): whatever follows is
  // the number as received, a "P" (private) or "O" (out of area) included.
  if (text.startsWith("NMBR")) {
    const QByteArray rest = text.mid(4).trimmed();
    const QByteArray number = rest.startsWith('=') ? rest.mid(1).trimmed() : QByteArray();
    return number.isEmpty() ? QString() : QString::fromUtf8(number);
  }
  // A plain unit's line: a number and nothing else.
  bool digit = false;
  for (char c : text) {
    if (!NumberCharacter(c)) return {};
    digit = digit || (c >= '0' && c <= '9');
  }
  return digit ? QString::fromLatin1(text) : QString();
}
