/*
 * Checks a typed character against its filter's alphabet and, in a separate function that the
 * filter does not call, turns Persian and Arabic-Indic digits into Latin ones.
 */
#include "input/KeyFilter.h"

#include <QStringView>

namespace {

QStringView Alphabet(KeyFilter filter) {
  switch (filter) {
    case KeyFilter::Password:
      return u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ";
    case KeyFilter::Digit:
      return u"0123456789";
    case KeyFilter::Date:
      return u"0123456789/";
    case KeyFilter::Time:
      return u"0123456789:";
    case KeyFilter::None:
      break;
  }
  return {};
}

}  // namespace

QChar ApplyFilter(KeyFilter filter, QChar typed) {
  if (filter == KeyFilter::None) return typed;
  // Folding comes before the lookup: 'a' is code 97, becomes 65 and is looked up as 'A'.
  const QChar upper = (typed >= u'a' && typed <= u'z') ? QChar(typed.unicode() - 32) : typed;
  if (upper.unicode() <= 26) return upper;
  return Alphabet(filter).contains(upper) ? upper : QChar(0);
}

QChar LatinDigit(QChar typed) {
  const char16_t c = typed.unicode();
  if (c >= 0x06F0 && c <= 0x06F9) return QChar(u'0' + (c - 0x06F0));
  if (c >= 0x0660 && c <= 0x0669) return QChar(u'0' + (c - 0x0660));
  return typed;
}
