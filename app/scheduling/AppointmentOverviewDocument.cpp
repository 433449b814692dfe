/*
 * Turns optional model records into the finished texts of the overview document.
 * appointmentOverviewDocument fills the head, patient and prescription texts through the smaller
 * formatters, then filters and sorts the appointments and formats one row for each that remains. A
 * null office, patient or prescription counts as nothing to show and gives empty text. Parts that
 * are blank after trimming are left out, so no stray separators appear.
 */
#include "scheduling/AppointmentOverviewDocument.h"

#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane {

namespace {

// A missing value and one of blanks only both become the empty string, so callers need a single
// isEmpty test.
QString text(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

}  // namespace

documents::PracticeLines overviewPracticeLines(const Office* office) {
  documents::PracticeLines lines;
  if (!office) return lines;
  lines.name = text(office->name);
  // The outer trim removes the joining space when one half is missing: no street and house number
  // "5" gives "5", not " 5".
  const QString street = (text(office->street) + QLatin1Char(' ') + text(office->houseNumber)).trimmed();
  const QString place = (text(office->zip) + QLatin1Char(' ') + text(office->city)).trimmed();
  QStringList address;
  if (!street.isEmpty()) address << street;
  if (!place.isEmpty()) address << place;
  if (!address.isEmpty()) lines.lines << address.join(QStringLiteral(", "));
  QStringList contact;
  if (!text(office->phoneNumber).isEmpty()) contact << QStringLiteral("Tel. ") + text(office->phoneNumber);
  if (!text(office->email).isEmpty()) contact << text(office->email);
  if (!contact.isEmpty()) lines.lines << contact.join(QStringLiteral(" · "));
  return lines;
}

QString overviewPatientName(const Patient* patient) {
  if (!patient) return QString();
  return (patient->firstName.trimmed() + QLatin1Char(' ') + patient->lastName.trimmed()).trimmed();
}

QString overviewPrescriptionLine(const Prescription* prescription) {
  if (!prescription) return QString();
  const Prescription& p = *prescription;
  QString line = label(therapyKindFromText(p.therapyType));
  if (p.date) line += QStringLiteral(" · Rezept vom ") + formatDate(*p.date);
  if (!text(p.doctor).isEmpty()) line += QStringLiteral(" · ") + text(p.doctor);
  return line;
}

QString overviewDayText(const DateTime& start) {
  static const char* const kDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  const DateTime local = start.toLocal();
  // Weekdays count from 1 for Monday, so 3 reads index 2, "Mi". The clamp keeps the index within 0
  // to 6 for any other number.
  return QString::fromLatin1(kDays[std::clamp(local.weekday(), 1, 7) - 1]) + QStringLiteral(", ") + formatDate(local);
}

QString overviewTimeRange(const Appointment& a) {
  return formatTime(a.start.toLocal()) + QString::fromUtf8("–") + formatTime(a.end.toLocal());
}

std::optional<documents::PaperFormat> storedPaperFormat(const Office* office) {
  // Trimmed and lower-cased before comparing, so " A5 " is found as a5. No office, an empty value
  // and an unknown name all end in nullopt.
  const QString stored = office ? text(office->appointmentPrintFormat).toLower() : QString();
  if (stored == QLatin1String("a4")) return documents::PaperFormat::a4;
  if (stored == QLatin1String("a5")) return documents::PaperFormat::a5;
  if (stored == QLatin1String("a6")) return documents::PaperFormat::a6;
  return std::nullopt;
}

documents::AppointmentOverviewDocument appointmentOverviewDocument(
    const Office* office, const Patient* patient, const Prescription* prescription,
    const QList<std::shared_ptr<const AppointmentWithDetails>>& appointments, const DateTime& now) {
  documents::AppointmentOverviewDocument d;
  d.practice = overviewPracticeLines(office);
  d.patientName = overviewPatientName(patient);
  d.prescriptionLine = overviewPrescriptionLine(prescription);
  d.createdOn = formatDate(now.toLocal());
  QList<std::shared_ptr<const AppointmentWithDetails>> live;
  for (const auto& item : appointments) {
    // Null entries are dropped here; the sort and the row loop below dereference without asking
    // again.
    if (!item) continue;
    const Appointment& a = item->appointment;
    if (a.deleted || a.blocker || isCanceledStatus(a)) continue;
    live << item;
  }
  // Stable, so appointments with the same start keep the order in which they were passed in.
  std::stable_sort(live.begin(), live.end(), [](const auto& x, const auto& y) {
    return x->appointment.start.isBefore(y->appointment.start);
  });
  for (const auto& item : live) {
    const Appointment& a = item->appointment;
    QStringList notes;
    if (a.homeVisit) notes << QStringLiteral("Hausbesuch");
    if (a.videoTherapy) notes << QStringLiteral("Videotherapie");
    // An appointment without a therapist still gets its row, with an empty name; without notes the
    // last cell is empty too.
    d.rows << documents::OverviewRow{overviewDayText(a.start), overviewTimeRange(a),
                                     item->therapist ? item->therapist->firstName.trimmed() : QString(),
                                     notes.join(QStringLiteral(", "))};
  }
  return d;
}

QString appointmentOverviewFileName(const Patient* patient) {
  // Without a patient the trim takes off the trailing space and leaves the bare title.
  return (QString::fromUtf8("Terminübersicht ") + overviewPatientName(patient)).trimmed();
}

}  // namespace tolvane
