#include "input/DateCheck.h"

namespace {

// The value of a short text: blanks, tabs and line feeds removed, then the
// longest beginning that reads as a decimal number (optional sign, digits,
// optional decimal point with digits); 0 when there is none.
double ValueOf(QString text) {
  text.remove(u' ').remove(u'\t').remove(u'\n');
  qsizetype end = 0;
  if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
  const qsizetype digitsFrom = end;
  auto skipDigits = [&] {
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') ++end;
  };
  skipDigits();
  if (end == digitsFrom) return 0;
  if (end + 1 < text.size() && text[end] == u'.' && text[end + 1] >= u'0' &&
      text[end + 1] <= u'9') {
    ++end;
    skipDigits();
  }
  return text.left(end).toDouble();
}

}  // namespace

namespace Module1 {

bool DateInvalid(const QString& text) {
  // p(1) to p(10): the characters at those positions, or the empty text.
  auto p = [&text](int position) { return text.mid(position - 1, 1); };
  for (int position : {1, 2, 3, 4, 6, 7, 9, 10})
    if (p(position) == u"/") return true;
  if (p(1) == u"0" || p(5) != u"/" || p(8) != u"/") return true;

  if (ValueOf(p(6)) > 1 || ValueOf(p(9)) > 3 || ValueOf(p(9) + p(10)) > 31 ||
      ValueOf(p(6) + p(7)) > 12)
    return true;
  return (p(6) == u"0" && p(7) == u"0") || (p(9) == u"0" && p(10) == u"0");
}

}  // namespace Module1
