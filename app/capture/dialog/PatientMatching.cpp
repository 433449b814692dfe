/*
 * Finds the stored patient whom a captured document names, turns a health card into form values
 * and words a failed card read. matchPatient runs findPatientByIdentity up to four times, from the
 * closest reading of the names and birth date to the loosest, and takes the first hit. Names are
 * folded on both sides, so case and outer blanks do not count. The functions keep no state between
 * calls.
 */
#include "capture/dialog/PatientMatching.h"

#include <QRegularExpression>

namespace tolvane::capture {

namespace {

QString folded(const QString& s) { return s.toLower().trimmed(); }

QString firstWord(const QString& normalised) {
  // Splits at any run of white space, so "anna  maria" gives "anna"; blank text gives an empty
  // word.
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return normalised.section(space, 0, 0, QString::SectionSkipEmpty);
}

Json textOrNull(const std::optional<QString>& value) { return value ? Json(value->toStdString()) : Json(nullptr); }

}  // namespace

std::shared_ptr<const PatientWithDetails> findPatientByIdentity(const PatientItems& patients, bool lenient,
                                                                const std::optional<QDate>& birthDate,
                                                                const QString& firstName, const QString& lastName) {
  const QString first = folded(firstName), last = folded(lastName);
  for (const auto& item : patients) {
    if (!item) continue;
    const Patient& p = item->patient;
    if (folded(p.firstName) != first || folded(p.lastName) != last) continue;
    // A stored birth date must equal the given one in both passes, and a missing given date
    // rejects the patient. Being lenient only forgives a stored patient without a date when the
    // document has one.
    if (p.birthDate) {
      if (!birthDate) continue;
      const DateTime& b = *p.birthDate;
      if (QDate(b.year(), b.month(), b.day()) != *birthDate) continue;
    } else if (!lenient && birthDate) {
      continue;
    }
    // The first match in list order wins; further patients with the same identity are not looked
    // at.
    return item;
  }
  return nullptr;
}

std::shared_ptr<const PatientWithDetails> matchPatient(const PatientItems& patients,
                                                       const std::optional<QDate>& birthDate,
                                                       const QString& firstName, const QString& lastName) {
  // Without this check blank names would equal the blank names of a stored patient.
  if (firstName.trimmed().isEmpty() || lastName.trimmed().isEmpty()) return nullptr;
  const QString first = folded(firstName);
  const QString word = firstWord(first);
  // The order is strict with the full first name, strict with its first word, then the same two
  // leniently. An exact birth date on the short name therefore beats a full name whose patient has
  // no date.
  for (const bool lenient : {false, true}) {
    if (auto hit = findPatientByIdentity(patients, lenient, birthDate, first, lastName)) return hit;
    // Only the document's name is shortened: "Anna Maria" finds a stored "Anna", but "Anna" does
    // not find a stored "Anna Maria".
    if (!word.isEmpty() && word != first)
      if (auto hit = findPatientByIdentity(patients, lenient, birthDate, word, lastName)) return hit;
  }
  return nullptr;
}

Json healthCardPrefill(const InsuredPersonData& card) {
  Json map = Json::object();
  map["first_name"] = textOrNull(card.firstName);
  map["last_name"] = textOrNull(card.lastName);
  // Unlike the other card values, a missing birth date leaves its key out instead of setting null.
  if (card.birthDate) map["birth_date"] = card.birthDate->toString(QStringLiteral("yyyy-MM-dd")).toStdString();
  map["street"] = textOrNull(card.street);
  map["house_number"] = textOrNull(card.houseNumber);
  map["zip_code"] = textOrNull(card.postalCode);
  map["city"] = textOrNull(card.city);
  map["insurance_company"] = textOrNull(card.insurerName);
  map["insurance_number"] = textOrNull(card.insuranceNumber);
  // The patient page's card path takes the sex as well; the same card gives
  // the same form either way.
  map["sex"] = textOrNull(card.sex);
  map["insurance_type"] = "gesetzlich";
  return map;
}

QString cardReaderToastText(CardReaderError error) {
  switch (error) {
    case CardReaderError::unsupportedPlatform:
      // This system's card reading runs wherever the host offers a reader
      // channel; without one there is nothing to read with.
      return QStringLiteral("Das Kartenlesen ist auf diesem Gerät nicht verfügbar.");
    case CardReaderError::noReader:
      return QStringLiteral("Es ist kein Kartenlesegerät angeschlossen. Bitte Gerät einstecken und erneut versuchen.");
    case CardReaderError::noCard:
      return QStringLiteral("Es steckt keine Karte im Lesegerät.");
    case CardReaderError::notAHealthCard:
      return QStringLiteral("Diese Karte ist keine Gesundheitskarte. Für Berufsgenossenschaften gibt es keine Karte — "
                            "dort die Daten bitte von Hand erfassen.");
    case CardReaderError::unreadableData:
      return QStringLiteral("Die Karte konnte gelesen werden, enthielt aber keine verwertbaren Versichertendaten.");
    case CardReaderError::communicationFailed:
      return QStringLiteral(
          "Die Verbindung zum Lesegerät ist abgebrochen. Bitte Karte neu einstecken und erneut versuchen.");
  }
  // Reached only by a value outside the cases above. Having no default lets compilers that check
  // switches report a new enumerator.
  return QString::fromUtf8(kCardReadFailedText);
}

}  // namespace tolvane::capture
