// The overview's card "Behandlung": the therapist (fixed while the time may
// not change), the treatments and the prescription's diagnosis.

#include "appointmentdetail/DetailParts.h"
#include "appointments/TherapistSchedule.h"
#include "model/DomainRules.h"

#include <QPointer>

namespace tolvane::appointmentdetail {

// Collects the rows top to bottom and hands them to the shared card frame. The click handlers hold
// the page weakly, because a click can arrive long after this function has returned; the state
// reference is read during the build only.
QWidget* treatmentCard(AppointmentDetailPage& page) {
  const AppointmentDetailState& s = page.state();
  QPointer<AppointmentDetailPage> self(&page);
  QList<QWidget*> rows;
  if (!s.singleTherapistMode) {
    const QString name = s.appointment->therapist ? fullName(*s.appointment->therapist) : QStringLiteral("-");
    // No refusal means the time may change, so the therapist can be chosen as well; otherwise the
    // same row is built without a handler and disabled.
    if (!page.model().timeChangeRefusal()) {
      rows << valueField(QStringLiteral("Therapeut"), name, [self] {
        if (self) self->chooseTherapist();
      });
    } else {
      QWidget* fixed = valueField(QStringLiteral("Therapeut"), name, {});
      fixed->setEnabled(false);
      rows << fixed;
    }
  }
  QStringList names;
  for (const Treatment& t : s.appointment->treatments) names << t.name;
  const auto open = [self] {
    if (self) self->chooseTreatments();
  };
  // Without treatments the row becomes an add button; both forms open the same chooser.
  rows << (names.isEmpty() ? addButton(QStringLiteral("Behandlungen"), open)
                           : valueField(QStringLiteral("Behandlungen"), names.join(QStringLiteral(", ")), open));
  // The holder of appointments without prescription has no diagnosis to show, so it gets no row.
  if (s.prescription && !isOrphanPrescription(s.prescription->prescription))
    rows << valueField(QStringLiteral("Befund"), s.prescription->prescription->diagnosis.value_or(QStringLiteral("-")), {},
                       true);
  return card(QStringLiteral("Behandlung"), kTreatmentIcon, column(rows),
              page.deletedAccent());
}

}  // namespace tolvane::appointmentdetail
