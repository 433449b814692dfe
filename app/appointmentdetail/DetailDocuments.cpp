#include "appointmentdetail/DetailDocuments.h"

#include "appointmentdetail/SendPrintMenu.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

QString text(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

documents::PracticeLines practiceOf(const Office* office) {
  documents::PracticeLines lines;
  if (!office) return lines;
  lines.name = text(office->name);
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

QString patientName(const AppointmentDetailState& s) {
  if (!s.patientWithDetails) return QString();
  const Patient& p = s.patientWithDetails->patient;
  return (p.firstName.trimmed() + QLatin1Char(' ') + p.lastName.trimmed()).trimmed();
}

QString prescriptionLine(const AppointmentDetailState& s) {
  if (!s.prescription) return QString();
  const Prescription& p = s.prescription->prescription;
  QString line = label(therapyKindFromText(p.therapyType));
  if (p.date) line += QStringLiteral(" · Rezept vom ") + formatDate(*p.date);
  if (!text(p.doctor).isEmpty()) line += QStringLiteral(" · ") + text(p.doctor);
  return line;
}

QString dayText(const DateTime& start) {
  static const char* const kDays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  const DateTime local = start.toLocal();
  return QString::fromLatin1(kDays[std::clamp(local.weekday(), 1, 7) - 1]) + QStringLiteral(", ") + formatDate(local);
}

QString timeRange(const Appointment& a) {
  return formatTime(a.start.toLocal()) + QString::fromUtf8("–") + formatTime(a.end.toLocal());
}

QString treatmentsText(const AppointmentWithDetails& a) {
  QStringList names;
  for (const Treatment& t : a.treatments) {
    const QString shortName = text(t.shortName);
    names << (shortName.isEmpty() ? t.name.trimmed() : shortName);
  }
  return names.join(QStringLiteral(", "));
}

}  // namespace

std::optional<documents::PaperFormat> storedPaperFormat(const Office* office) {
  const QString stored = office ? text(office->appointmentPrintFormat).toLower() : QString();
  if (stored == QLatin1String("a4")) return documents::PaperFormat::a4;
  if (stored == QLatin1String("a5")) return documents::PaperFormat::a5;
  if (stored == QLatin1String("a6")) return documents::PaperFormat::a6;
  return std::nullopt;
}

documents::AppointmentOverviewDocument overviewDocument(const AppointmentDetailState& s, const DateTime& now) {
  documents::AppointmentOverviewDocument d;
  d.practice = practiceOf(s.office.get());
  d.patientName = patientName(s);
  d.prescriptionLine = prescriptionLine(s);
  d.createdOn = formatDate(now.toLocal());
  QList<Shared<AppointmentWithDetails>> live;
  for (const auto& item : s.prescriptionAppointments) {
    const Appointment& a = item->appointment;
    if (a.deleted || a.blocker || isCanceledStatus(a)) continue;
    live << item;
  }
  std::stable_sort(live.begin(), live.end(), [](const auto& x, const auto& y) {
    return x->appointment.start.isBefore(y->appointment.start);
  });
  for (const auto& item : live) {
    const Appointment& a = item->appointment;
    QStringList notes;
    if (a.homeVisit) notes << QStringLiteral("Hausbesuch");
    if (a.videoTherapy) notes << QStringLiteral("Videotherapie");
    d.rows << documents::OverviewRow{dayText(a.start), timeRange(a),
                                     item->therapist ? item->therapist->firstName.trimmed() : QString(),
                                     notes.join(QStringLiteral(", "))};
  }
  return d;
}

documents::TreatmentConfirmationDocument confirmationDocument(const AppointmentDetailState& s, const DateTime& now) {
  documents::TreatmentConfirmationDocument d;
  d.practice = practiceOf(s.office.get());
  d.patientName = patientName(s);
  if (s.patientWithDetails && s.patientWithDetails->patient.birthDate)
    d.birthDate = formatDate(*s.patientWithDetails->patient.birthDate);
  d.prescriptionLine = prescriptionLine(s);
  d.place = s.office ? text(s.office->city) : QString();
  d.createdOn = formatDate(now.toLocal());
  for (const auto& item : completedAppointments(s.prescriptionAppointments))
    d.rows << documents::ConfirmationRow{dayText(item->appointment.start), timeRange(item->appointment),
                                         treatmentsText(*item)};
  return d;
}

QString overviewFileName(const AppointmentDetailState& s) {
  return (QString::fromUtf8("Terminübersicht ") + patientName(s)).trimmed();
}

QString confirmationFileName(const AppointmentDetailState& s) {
  return (QString::fromUtf8("Behandlungsbestätigung ") + patientName(s)).trimmed();
}

}  // namespace tolvane::appointmentdetail
