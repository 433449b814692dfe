#pragma once
// Finding patients in lists: the list filters (birthday today, assigned
// therapist, next appointment ahead) and the free-text search over name,
// earlier names, address, birth date, e-mail and phone. The patient list,
// the patient selection before a booking and the finder all use these.
//
// Search rule: the query is folded (appointments/TextFolding.h), split at
// runs of white space, and every token must be found, in any order, as a
// part of one of the patient's search texts, or (for a token of at least
// three digits) among the digits of the phone number. This is not the UI
// kit's word-prefix matching of the search field.
//
// The search texts of a patient are made once per shared item and kept
// while the item lives (UI thread only), so a keystroke over a long list
// only compares texts.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Patient.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace tolvane {
using PatientItems = SharedList<PatientWithDetails>;
}

namespace tolvane::patients {

// Every character outside 0-9 removed.
QString digitsOnly(const QString& text);
// Same month and day; someone born on 29 February also on 28 February of a
// year that is not a leap year.
bool isBirthdayToday(const DateTime& birthDate, const DateTime& today);
// "Hauptstraße 5, 12345 Berlin" with all four parts; else the present,
// non-empty parts joined by blanks; "" with none.
QString patientAddressLine(const Patient& patient);

// In this order, folded: the full name, the address line, the birth date
// "dd.MM.yyyy" (or ""), the e-mail (or ""), the phone (or ""), the phone's
// digits, then each earlier name "first last".
QStringList patientSearchTexts(const Patient& patient);
// The same texts of a shared item, made at its first search.
const QStringList& patientSearchTexts(const Shared<PatientWithDetails>& item);

// `token` folded already; `texts` as patientSearchTexts gives them.
bool searchTokenMatches(const QString& token, const QStringList& texts);

// The patients that pass the filters and the search, in their given order
// (sharing the given items). A blank search applies the filters alone; an
// empty therapist set lets every patient through, a non-empty one drops the
// patients without an assigned therapist.
PatientItems filterPatients(const PatientItems& patients, const QString& searchText, bool birthdayToday,
                            bool hasNextAppointment, const QSet<qint64>& therapistIds, const DateTime& now);
PatientItems filterPatients(const PatientItems& patients, const QString& searchText, bool birthdayToday,
                            bool hasNextAppointment, const QSet<qint64>& therapistIds);

// The filter values of a patient list.
struct PatientFilters {
  QString searchText;
  bool birthdayToday = false;
  bool hasNextAppointment = false;
  QSet<qint64> therapistIds;
  bool operator==(const PatientFilters&) const = default;
};
PatientItems applyFilters(const PatientItems& patients, const PatientFilters& filters, const DateTime& now);

}  // namespace tolvane::patients
