/*
 * Gathers what a letter needs into one LetterContext: address lines, dates, amount, greeting and
 * earlier collection attempts. buildLetterContext copies ready values from its options and does
 * not parse the attempts itself. parseCoPaymentAttempts turns their stored JSON into the list type
 * those options carry.
 */
#include "model/LetterContext.h"

#include "core/Json.h"

namespace tolvane {

namespace {

QString contextTrimmedText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Empty parts are left out before joining, so a missing house number or postcode leaves no stray
// space in the line.
QString joinNonEmpty(const QStringList& parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept.append(p);
  return kept.join(QLatin1Char(' '));
}

}  // namespace

QList<CoPaymentCollectionAttempt> parseCoPaymentAttempts(const std::optional<QString>& json) {
  QList<CoPaymentCollectionAttempt> attempts;
  const QString text = contextTrimmedText(json);
  if (text.isEmpty()) return attempts;
  const std::optional<Json> parsed = parseJsonText(text);
  if (!parsed || !parsed->is_array()) return attempts;
  for (const Json& element : *parsed) {
    // Only entries that are not objects are dropped. An object without a usable date or note still
    // becomes an attempt with those fields unset, so the length of the list keeps counting it.
    if (!element.is_object()) continue;
    CoPaymentCollectionAttempt attempt;
    const auto date = element.find("date");
    if (date != element.end() && date->is_string())
      attempt.date = DateTime::tryParse(fromStd(date->get<std::string>()));
    const auto note = element.find("note");
    if (note != element.end() && note->is_string()) attempt.note = fromStd(note->get<std::string>());
    attempts.append(attempt);
  }
  return attempts;
}

LetterContext buildLetterContext(const Office& office, const Patient& patient, const Prescription* prescription,
                                 qint64 amountCents, const DateTime& date, Salutation salutation,
                                 const LetterContextOptions& options) {
  LetterContext c;
  c.office = office;
  c.logoBytes = options.logoBytes;
  const QString first = patient.firstName.trimmed(), last = patient.lastName.trimmed();
  c.patientName = joinNonEmpty({first, last});
  c.streetLine = joinNonEmpty({contextTrimmedText(patient.street), contextTrimmedText(patient.houseNumber)});
  c.cityLine = joinNonEmpty({contextTrimmedText(patient.zip), contextTrimmedText(patient.city)});
  // The issue date goes before the plain date. Without a prescription the field keeps its default,
  // so the pointer may be null.
  if (prescription) c.prescriptionDate = prescription->issueDate ? prescription->issueDate : prescription->date;
  c.amountCents = amountCents;
  c.date = date;
  c.receiptNumber = options.receiptNumber;
  c.dueDate = options.dueDate;
  c.collectionAttempts = options.collectionAttempts;
  c.insurerName = options.insurerName;
  // The formal greeting names first and last name, any other salutation the first name alone.
  c.greeting = salutation == Salutation::formal
                   ? QStringLiteral("Guten Tag ") + first + QLatin1Char(' ') + last + QLatin1Char(',')
                   : QStringLiteral("Hallo ") + first + QLatin1Char(',');
  return c;
}

}  // namespace tolvane
