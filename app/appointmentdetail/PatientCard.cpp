// The overview's card "Patient": name, phone, birth date and insurance;
// a tap opens the patient's page (with the phone field for a missing number).

#include "appointmentdetail/DetailParts.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "shell/routing/RouteArgs.h"

#include <QPointer>

namespace tolvane::appointmentdetail {

QWidget* patientCard(AppointmentDetailPage& page) {
  const AppointmentDetailState& s = page.state();
  QPointer<AppointmentDetailPage> self(&page);
  // The loaded details come first, then the patient that hangs on the appointment; both can be
  // missing, which leads to the card with a dash at the end. The pointer serves only while the
  // card is built, the click handlers don't keep it.
  const Patient* patient = s.patientWithDetails ? &s.patientWithDetails->patient : s.appointment->patient.get();
  QList<QWidget*> rows;
  if (patient) {
    rows << valueField(QStringLiteral("Name"), patientFullName(*patient), {});
    const QString phone = patient->phoneNumber.value_or(QString()).trimmed();
    const auto withDetails = s.patientWithDetails;
    // Makes a click handler for the given focus: true for the add button of the missing number,
    // false for the tap on the card. The handler holds its own copy of the details, so it doesn't
    // read the page's state again.
    const auto openPatient = [self, withDetails](bool focusPhone) {
      return [self, withDetails, focusPhone] {
        if (!self || !withDetails) return;
        shell::PatientDetailRouteArgs args;
        args.patientWithDetails = withDetails;
        args.focusPhone = focusPhone;
        pushRoute(self, shell::PatientDetailRoute(std::move(args)));
      };
    };
    // The patient's page needs the details as its argument, so without them the button gets an
    // empty function.
    rows << (phone.isEmpty() ? addButton(QStringLiteral("Telefonnummer"),
                                         withDetails ? std::function<void()>(openPatient(true)) : std::function<void()>())
                             : valueField(QStringLiteral("Telefonnummer"), phone, {}));
    rows << valueField(QStringLiteral("Geburtsdatum"), patient->birthDate ? formatDate(*patient->birthDate) : QStringLiteral("-"),
                       {});
    rows << valueField(QStringLiteral("Versichert"), insuranceLabel(patient->insuranceType), {});
    // Only a patient with loaded details who isn't deleted makes the card itself clickable, and
    // the tooltip follows the same condition.
    const bool live = withDetails && !withDetails->patient.deleted;
    QWidget* c = card(QStringLiteral("Patient"), ui::icons::person, column(rows),
                      page.deletedAccent(), std::nullopt,
                      std::nullopt, live ? std::function<void()>(openPatient(false)) : std::function<void()>(),
                      QStringLiteral("Stammdaten"));
    if (live) c->setToolTip(QStringLiteral("Zum Patienten"));
    return c;
  }
  return card(QStringLiteral("Patient"), ui::icons::person, column({text(QStringLiteral("-"), nullptr)}), std::nullopt,
              std::nullopt, std::nullopt, {}, QStringLiteral("Stammdaten"));
}

}  // namespace tolvane::appointmentdetail
