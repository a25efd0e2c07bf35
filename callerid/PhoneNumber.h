#pragma once
// Caller ID numbers: a stored telephone and a received number are compared
// after the same normalising. Qt Core only.
#include <QString>
#include <QStringList>

namespace PhoneNumber {

// More digits than this, and a received number matches nothing.
inline constexpr int kMaxDigits = 20;

// The text with Persian and Arabic-Indic digits read as Latin ones, spaces,
// dashes, dots and brackets dropped and "+" read as "00"; every other
// character stays. The database's index on the subscribers' telephones is
// made on the same (DV_TEL_DIGITS in data/Queries.h).
QString Digits(const QString& text);

// The forms, as Digits gives them, of a stored telephone that matches the
// received number: the number itself with "+98", "0098" and "98" read as
// "0"; with the agency's area code, also the number without it; without it
// (a local number), also with it. Empty when the number matches nothing: no
// digits, more than kMaxDigits, or any character but a digit once read.
QStringList StoredForms(const QString& received, const QString& areaCode);

// The most forms StoredForms gives.
inline constexpr int kMaxForms = 4;

// StoredForms as the look-up binds them (Queries::SubscribersByTel):
// always kMaxForms texts, the first form repeated for fewer; for none, a text
// that no stored telephone reads as ("+", which Digits never leaves).
QStringList BoundForms(const QString& received, const QString& areaCode);

// The stored telephone matches the received number.
bool Matches(const QString& stored, const QString& received, const QString& areaCode);

// The received text for the eye: control characters shown as their pictures
// (U+2400 ...), everything else as received.
QString Visible(const QString& received);

}  // namespace PhoneNumber
