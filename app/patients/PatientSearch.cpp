/*
 * Decides which patients of a list pass the list filters and a free-text query, and builds the
 * folded texts that the query is compared with. filterPatients splits the query into tokens, drops
 * items by plain field checks and then has searchTokenMatches look for each token, which reads the
 * texts partly by position. The texts come from one process-wide cache keyed by the item's
 * address, so both the order in which patientSearchTexts builds them and the lifetime of the
 * shared items matter.
 */
#include "patients/PatientSearch.h"

#include "appointments/TextFolding.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "patients/PatientNames.h"

#include <QHash>
#include <QRegularExpression>

#include <memory>

namespace tolvane::patients {

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

QString nonEmpty(const std::optional<QString>& text) { return text.value_or(QString()); }

// The search texts of the shared items, by item. An entry is valid while
// its item lives (the weak reference tells a new item at a reused address
// apart); entries of items that went are swept out once the table has
// doubled since the last sweep.
struct CachedTexts {
  std::weak_ptr<const PatientWithDetails> item;
  QStringList texts;
};

// Texts are not rebuilt while an item lives, so a changed patient is found under its new data only
// when it arrives as a new item.
class SearchTextCache {
 public:
  // The returned reference points into the hash and holds only until the next call, which may
  // insert or sweep.
  const QStringList& textsOf(const Shared<PatientWithDetails>& item) {
    auto it = entries_.find(item.get());
    if (it != entries_.end()) {
      if (!it->item.expired()) return it->texts;
      it->item = item;
      it->texts = patientSearchTexts(item->patient);
      return it->texts;
    }
    if (entries_.size() >= sweepAt_) sweep();
    it = entries_.insert(item.get(), CachedTexts{item, patientSearchTexts(item->patient)});
    return it->texts;
  }

 private:
  void sweep() {
    entries_.removeIf([](const auto& entry) { return entry.value().item.expired(); });
    // With 1500 live entries left the next sweep waits for 3000; with 400 left the floor of 1024
    // applies, so a small table is not swept over and over.
    sweepAt_ = std::max<qsizetype>(1024, entries_.size() * 2);
  }
  QHash<const PatientWithDetails*, CachedTexts> entries_;
  qsizetype sweepAt_ = 1024;
};

SearchTextCache& searchTextCache() {
  static SearchTextCache cache;
  return cache;
}

const QRegularExpression& whiteSpaceRuns() {
  static const QRegularExpression pattern(QStringLiteral("\\s+"));
  return pattern;
}

}  // namespace

QString digitsOnly(const QString& text) {
  QString out;
  out.reserve(text.size());
  // The range check keeps ASCII digits alone, where QChar::isDigit would accept other scripts too:
  // "+49 30 12-34" gives "49301234".
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
  return out;
}

bool isBirthdayToday(const DateTime& birthDate, const DateTime& today) {
  if (birthDate.month() == today.month() && birthDate.day() == today.day()) return true;
  // Someone born on 29 February matches on 28 February 2023, but not on 28 February 2024, because
  // that year has the 29th itself.
  return birthDate.month() == 2 && birthDate.day() == 29 && today.month() == 2 && today.day() == 28 &&
         !isLeapYear(today.year());
}

QString patientAddressLine(const Patient& patient) {
  const QString street = nonEmpty(patient.street);
  const QString number = nonEmpty(patient.houseNumber);
  const QString zip = nonEmpty(patient.zip);
  const QString city = nonEmpty(patient.city);
  // Without a house number the comma goes too, and the line reads "Hauptstraße 12345 Berlin".
  if (!street.isEmpty() && !number.isEmpty() && !zip.isEmpty() && !city.isEmpty())
    return street + QLatin1Char(' ') + number + QStringLiteral(", ") + zip + QLatin1Char(' ') + city;
  QStringList parts;
  for (const QString& part : {street, number, zip, city})
    if (!part.isEmpty()) parts << part;
  return parts.join(QLatin1Char(' '));
}

QStringList patientSearchTexts(const Patient& patient) {
  QStringList texts;
  texts.reserve(7);
  texts << foldUmlauts(patientFullName(patient));
  texts << foldUmlauts(patientAddressLine(patient));
  // A missing value adds an empty text instead of none, because searchTokenMatches expects the
  // phone's digits at index 5.
  texts << (patient.birthDate ? foldUmlauts(formatDate(*patient.birthDate)) : QString());
  texts << foldUmlauts(nonEmpty(patient.email));
  texts << foldUmlauts(nonEmpty(patient.phoneNumber));
  texts << digitsOnly(nonEmpty(patient.phoneNumber));
  for (const PatientPreviousName& earlier : patientPreviousNames(patient))
    texts << foldUmlauts(patientFullName(earlier.firstName, earlier.lastName));
  return texts;
}

const QStringList& patientSearchTexts(const Shared<PatientWithDetails>& item) {
  return searchTextCache().textsOf(item);
}

bool searchTokenMatches(const QString& token, const QStringList& texts) {
  for (const QString& text : texts)
    if (text.contains(token)) return true;
  // Separators in a typed number do not matter: "030/12" becomes "03012" and is found in
  // "0301234567". A token such as "12" has too few digits for this second try.
  const QString digits = digitsOnly(token);
  // texts[5] holds the phone's digits.
  return digits.size() >= 3 && texts.size() > 5 && texts[5].contains(digits);
}

PatientItems filterPatients(const PatientItems& patients, const QString& searchText, bool birthdayToday,
                            bool hasNextAppointment, const QSet<qint64>& therapistIds, const DateTime& now) {
  QStringList tokens;
  if (!searchText.trimmed().isEmpty())
    tokens = foldUmlauts(searchText).split(whiteSpaceRuns(), Qt::SkipEmptyParts);
  const bool filtersOff = !birthdayToday && !hasNextAppointment && therapistIds.isEmpty();
  if (filtersOff && tokens.isEmpty()) return PatientItems(patients, ItemChanges{});
  PatientItems::Builder out;
  for (qsizetype i = 0; i < patients.size(); ++i) {
    const Shared<PatientWithDetails>& item = patients[i];
    const Patient& p = item->patient;
    if (birthdayToday && !(p.birthDate && isBirthdayToday(*p.birthDate, now))) continue;
    if (!therapistIds.isEmpty() && !(item->therapist && item->therapist->id &&
                                     therapistIds.contains(*item->therapist->id)))
      continue;
    // With now at 10:00, a next appointment that began at 09:30 does not count as ahead.
    if (hasNextAppointment && !(item->nextAppointment && item->nextAppointment->start.isAfter(now))) continue;
    if (!tokens.isEmpty()) {
      // The texts are fetched last, so items dropped above cost no folding, and the reference is
      // used up before the next item is fetched.
      const QStringList& texts = patientSearchTexts(item);
      bool all = true;
      for (const QString& token : tokens) {
        if (!searchTokenMatches(token, texts)) {
          all = false;
          break;
        }
      }
      if (!all) continue;
    }
    out.appendFrom(patients, i);
  }
  return out.take();
}

PatientItems filterPatients(const PatientItems& patients, const QString& searchText, bool birthdayToday,
                            bool hasNextAppointment, const QSet<qint64>& therapistIds) {
  // The clock is read once, so the whole list is judged against the same moment.
  return filterPatients(patients, searchText, birthdayToday, hasNextAppointment, therapistIds, DateTime::now());
}

PatientItems applyFilters(const PatientItems& patients, const PatientFilters& filters, const DateTime& now) {
  return filterPatients(patients, filters.searchText, filters.birthdayToday, filters.hasNextAppointment,
                        filters.therapistIds, now);
}

}  // namespace tolvane::patients
