#pragma once
// The lists behind the appointment page's other tabs, as plain values: the
// Heilpraktiker fee positions with their texts and stored rows, the other
// appointments kept without prescription, and the examination form a start
// offers. Pure.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/PatientRecords.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::appointmentdetail {

// One fee position billed with a Heilpraktiker appointment.
struct HeilpraktikerPosition {
  std::optional<qint64> id;  // the stored row it was read from
  QString type;              // "GebüH" or "GOÄ"
  QString code;
  QString name;
  qint64 priceCents = 0;
  bool isAnalog = false;
  bool operator==(const HeilpraktikerPosition&) const = default;
};

// The live rows by `sort_order`, as positions.
QList<HeilpraktikerPosition> positionsFromItems(QList<AppointmentHeilpraktikerItem> items);
// The rows that store `positions` for the appointment: no id, `sort_order`
// = index, not deleted.
QList<AppointmentHeilpraktikerItem> itemsFromPositions(const QList<HeilpraktikerPosition>& positions,
                                                       qint64 appointmentId, qint64 officeId);
// "GOÄ 1a" for an analog position, else "GOÄ 1".
QString positionCodeText(const HeilpraktikerPosition& position);
// "12345,67 €": two decimals, a comma, no thousands separator.
QString positionPriceText(qint64 cents);

// The other appointments kept with the orphan prescription: not deleted,
// earliest first.
QList<Appointment> orphanRows(const PrescriptionWithDetails& orphan);
// The listed appointments that are past and still planned.
int orphanPastPlanned(const PrescriptionWithDetails& orphan, const DateTime& now);

// The forms an examination start offers a patient of `patientGender`:
// forms for the other gender left out, all of them when that leaves none.
QList<AnamnesisForm> examinationFormsFor(const QList<AnamnesisForm>& forms, const std::optional<QString>& patientGender);
// Whether the form records answers (some field is neither info nor
// drawing); else it opens the review.
bool examinationRecordsAnswers(const AnamnesisForm& form);

}  // namespace tolvane::appointmentdetail
