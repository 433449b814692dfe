#include "appointmentdetail/DetailDocuments.h"

#include "appointmentdetail/SendPrintMenu.h"
#include "appointments/TimeFormats.h"
#include "scheduling/AppointmentOverviewDocument.h"
#include "model/DomainRules.h"

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

QString text(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

const Patient* patientOf(const AppointmentDetailState& s) {
  return s.patientWithDetails ? &s.patientWithDetails->patient : nullptr;
}

const Prescription* prescriptionOf(const AppointmentDetailState& s) {
  return s.prescription ? &s.prescription->prescription : nullptr;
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

documents::AppointmentOverviewDocument overviewDocument(const AppointmentDetailState& s, const DateTime& now) {
  return appointmentOverviewDocument(s.office.get(), patientOf(s), prescriptionOf(s),
                                     s.prescriptionAppointments.toList(), now);
}

documents::TreatmentConfirmationDocument confirmationDocument(const AppointmentDetailState& s, const DateTime& now) {
  documents::TreatmentConfirmationDocument d;
  d.practice = overviewPracticeLines(s.office.get());
  d.patientName = overviewPatientName(patientOf(s));
  if (s.patientWithDetails && s.patientWithDetails->patient.birthDate)
    d.birthDate = formatDate(*s.patientWithDetails->patient.birthDate);
  d.prescriptionLine = overviewPrescriptionLine(prescriptionOf(s));
  d.place = s.office ? text(s.office->city) : QString();
  d.createdOn = formatDate(now.toLocal());
  for (const auto& item : completedAppointments(s.prescriptionAppointments))
    d.rows << documents::ConfirmationRow{overviewDayText(item->appointment.start), overviewTimeRange(item->appointment),
                                         treatmentsText(*item)};
  return d;
}

QString overviewFileName(const AppointmentDetailState& s) { return appointmentOverviewFileName(patientOf(s)); }

QString confirmationFileName(const AppointmentDetailState& s) {
  return (QString::fromUtf8("Behandlungsbestätigung ") + overviewPatientName(patientOf(s))).trimmed();
}

}  // namespace tolvane::appointmentdetail
