/*
 * Expands a received number into the normalised texts under which a stored telephone counts as the
 * same. Digits brings both sides to one notation, National turns a country prefix into the leading
 * 0, and StoredForms adds the variants with and without prefix and area code. BoundForms and
 * Matches both take that list, so the look-up and the direct comparison keep one rule.
 */
#include "callerid/PhoneNumber.h"

namespace PhoneNumber {

namespace {

// The country's prefix read as the trunk "0": "0098" always (the "+" reads
// as "00"), "98" when it is followed by a whole ten-digit number.
QString National(const QString& digits) {
  if (digits.startsWith(QLatin1String("0098"))) return u'0' + digits.mid(4);
  // The length test leaves a local number such as 98123456 as it is.
  if (digits.size() == 12 && digits.startsWith(QLatin1String("98"))) return u'0' + digits.mid(2);
  return digits;
}

bool AllDigits(const QString& text) {
  for (QChar c : text)
    if (c < u'0' || c > u'9') return false;
  return !text.isEmpty();
}

// The forms of a full number (one that starts with the trunk "0") that read
// as it.
void AddFull(const QString& full, QStringList* forms) {
  forms->append(full);
  // A lone "0" would otherwise add the bare prefix "0098" as a form.
  if (full.size() < 2) return;
  forms->append(QLatin1String("0098") + full.mid(1));
  if (full.size() == 11) forms->append(QLatin1String("98") + full.mid(1));
}

}  // namespace

QString Digits(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x06F0 && u <= 0x06F9)
      out += QChar(u'0' + (u - 0x06F0));
    else if (u >= 0x0660 && u <= 0x0669)
      out += QChar(u'0' + (u - 0x0660));
    else if (u == u'+')
      out += QLatin1String("00");
    else if (u != u' ' && u != u'-' && u != u'.' && u != u'(' && u != u')' && u != u'[' &&
             u != u']')
      out += c;
  }
  return out;
}

QStringList StoredForms(const QString& received, const QString& areaCode) {
  const QString digits = Digits(received);
  if (!AllDigits(digits) || digits.size() > kMaxDigits) return {};
  const QString number = National(digits);
  const QString area = Digits(areaCode);
  QStringList forms;
  if (number.startsWith(u'0')) {
    AddFull(number, &forms);
    // With area 021, 02188776655 also gives 88776655. The number must be longer than the area
    // code, or an empty form would match subscribers with no telephone.
    if (AllDigits(area) && number.size() > area.size() && number.startsWith(area))
      forms.append(number.mid(area.size()));
  } else {
    forms.append(number);
    // 88776655 with 021 gives itself, 02188776655, 00982188776655 and 982188776655: four forms,
    // the full kMaxForms.
    if (AllDigits(area) && area.startsWith(u'0')) AddFull(area + number, &forms);
  }
  forms.removeDuplicates();
  return forms;
}

QStringList BoundForms(const QString& received, const QString& areaCode) {
  QStringList forms = StoredForms(received, areaCode);
  const QString padding = forms.isEmpty() ? QStringLiteral("+") : forms.first();
  while (forms.size() < kMaxForms) forms.append(padding);
  return forms;
}

bool Matches(const QString& stored, const QString& received, const QString& areaCode) {
  // The stored side goes through Digits alone, so its country prefix is met by the prefixed forms
  // in the list.
  return StoredForms(received, areaCode).contains(Digits(stored));
}

QString Visible(const QString& received) {
  QString out = received;
  for (QChar& c : out) {
    // A tab (0x09) becomes U+2409; 0x7F lies outside that run and has its own picture.
    if (c.unicode() < 0x20)
      c = QChar(char16_t(0x2400 + c.unicode()));
    else if (c.unicode() == 0x7F)
      c = QChar(char16_t(0x2421));
  }
  return out;
}

}  // namespace PhoneNumber
