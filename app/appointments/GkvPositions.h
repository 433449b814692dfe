#pragma once
// Statutory billing positions: the completed appointments of one
// prescription turned into positions (a position number with one date per
// billed unit), counting units under the caps the prescription sets per
// treatment; and the classification of treatments that bill one unit per
// appointment (home visits, supplementary remedies, flat positions,
// initial consultations). Pure functions.

#include "model/Appointment.h"
#include "model/Catalogue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

namespace tolvane {

struct GkvBillingPosition {
  QString positionNumber;  // trimmed, may be empty
  QString treatmentName;
  QList<DateTime> dates;  // one per billed unit, ascending
  qint64 unitPriceCents = 0;
  qint64 coPaymentPerUnitCents = 0;
  bool operator==(const GkvBillingPosition&) const = default;
};

// The prescribed count per treatment id of one prescription and the units
// already assigned per treatment (by id, or by name without an id).
class PrescriptionUnitCounter {
 public:
  explicit PrescriptionUnitCounter(QHash<qint64, qint64> prescribedCounts = {});

  // The units to bill for the treatment on the appointment: one for a
  // single-unit position, else the appointment's units; capped by what the
  // prescription leaves of the treatment (an initial consultation 1 in
  // total; a prescribed count of 1 or less, or none, caps nothing).
  int unitsForTreatment(const Appointment& appointment, const Treatment& treatment);
  // The same with the treatment's uncapped units already known.
  int unitsWithBase(const Treatment& treatment, int baseUnits);

 private:
  QHash<qint64, qint64> prescribed_;
  QHash<qint64, int> usedById_;
  QHash<QString, int> usedByName_;
};

// The appointment's units clamped to 1..4 (`countedUnits`, the one rule).
int appointmentUnits(const Appointment& appointment);
// 1 for a single-unit position, else the appointment's units.
int baseUnitsFor(const Appointment& appointment, const Treatment& treatment);
// The cap of a treatment on its prescription, or none.
std::optional<int> treatmentUnitCap(const Treatment& treatment, const QHash<qint64, qint64>& prescribedCounts);
int unitsForTreatment(PrescriptionUnitCounter& counter, const Appointment& appointment, const Treatment& treatment);

// The positions of the appointments, sorted by position number (by
// character code). One position per position number and treatment.
QList<GkvBillingPosition> buildGkvPositions(const QList<Appointment>& appointments,
                                            const std::optional<QString>& payerIk,
                                            const QHash<qint64, qint64>& prescribedCounts,
                                            const QList<GkvTariff>& tariffs,
                                            const QHash<qint64, Treatment>& treatmentsById,
                                            const QHash<qint64, QList<qint64>>& treatmentIdsByAppointmentId);
// The same over rows held elsewhere.
QList<GkvBillingPosition> buildGkvPositions(const QList<const Appointment*>& appointments,
                                            const std::optional<QString>& payerIk,
                                            const QHash<qint64, qint64>& prescribedCounts,
                                            const QList<GkvTariff>& tariffs,
                                            const QHash<qint64, Treatment>& treatmentsById,
                                            const QHash<qint64, QList<qint64>>& treatmentIdsByAppointmentId);

// A copy sorted ascending by each item's appointment start (stable).
template <class T, class AppointmentOf>
QList<T> sortedByAppointmentStart(QList<T> items, AppointmentOf appointmentOf) {
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
    return appointmentOf(a).start.isBefore(appointmentOf(b).start);
  });
  return items;
}

// Home visit: a five-digit position "29…", short name "HB"/"HB-…", or a name
// with "hausbesuch".
bool isHomeVisitPosition(const Treatment& treatment);
// Heat, cold, electrotherapy and the like, by position number, else by
// short name or a whole word of the name.
bool isSupplementaryPosition(const Treatment& treatment);
// 20522, 20523, 20524 and 21906.
bool isFlatPositionNumber(const Treatment& treatment);
// Bills one unit per appointment, whatever the appointment's units.
bool isSingleUnitPosition(const Treatment& treatment);

}  // namespace tolvane
