#pragma once
// The derived status of a prescription (never stored): whether it is the
// patient's current prescription, waits for an older one, has everything
// planned, can be billed, waits for payment, is paid or closed. Also the
// status texts and colours the lists show, the co-payment pill, which
// professions the practice's team covers and the therapy types it offers
// for prescriptions. Pure functions; `now` is passed in.
//
// The current-prescription rule is the booking's
// `openPrescriptionsPerTherapyType` and the closed test its
// `isPrescriptionClosed` (appointments/BookingFollowUps.h), so booking and
// status never disagree.

#include "core/DateTime.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/FeatureEnums.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// The status of `prescription` among the patient's `prescriptions`, given
// the invoices the caller holds for the patient. First match: an issued or
// paid invoice (paid → settled; issued within the last 12 months →
// awaitingPayment; older → closed); not closed and fully planned with every
// appointment done, or manually billable → billable; closed with nothing
// still to come → closed; the orphan placeholder → none; one of the current
// prescriptions → current; fully planned → openAppointments; else future.
std::optional<PrescriptionStatus> derivePrescriptionStatus(const QList<PrescriptionWithDetails>& prescriptions,
                                                           const QList<Invoice>& invoices,
                                                           const PrescriptionWithDetails& prescription,
                                                           const DateTime& now);

// At least one unit prescribed and as many booked.
bool isFullyPlanned(const PrescriptionWithDetails& prescription);
// At least one appointment that is not cancelled, and all of them ended before now.
bool areAllAppointmentsDone(const PrescriptionWithDetails& prescription, const DateTime& now);

// "Aktiv", "Offene Termine", "Zukünftig", "Abrechenbar", "Warten auf
// Geldeingang", "Abgerechnet", "Abgeschlossen"; empty for none.
QString prescriptionStatusLabel(std::optional<PrescriptionStatus> status);

// The sign in front of a chip's label; the page that draws the chip picks
// the kit's glyph for it.
enum class StatusChipIcon { check, warning };

// How a status chip or pill looks: the kit's `ui::makeStatusChip` draws it.
struct StatusChipLook {
  QString label;
  QColor color;
  QString tooltip;
  std::optional<StatusChipIcon> icon;
  bool operator==(const StatusChipLook&) const = default;
};

// The chip colours of statuses (the state colours of AppointmentTileTexts.h).
QColor statusGreen();    // done, sent, active: RGB 49, 136, 67
QColor statusRed();      // failed, missing: RGB 195, 74, 54
QColor statusNeutral();  // informational: RGB 0, 142, 168

// The status badge; `appointmentsToPlan` is the caller's "prescribed count
// at least 1 and booked count below it" (it picks the current tooltip).
// Billable and awaitingPayment are neutral, every other status green.
StatusChipLook prescriptionStatusBadgeLook(PrescriptionStatus status, bool appointmentsToPlan);

// The co-payment pill of a statutory prescription: paid once collected,
// open while still due (not aborted, with appointments); none otherwise.
// `gkvEnabled` is the practice's flag (on when not given).
std::optional<CoPaymentPillState> coPaymentPillStateOf(std::optional<bool> gkvEnabled, const Patient& patient,
                                                       const Prescription* prescription,
                                                       bool hasAppointments = true);
// "Zuzahlung bezahlt" green, "Zuzahlung offen" red, with their tooltips.
StatusChipLook coPaymentPillStyle(CoPaymentPillState state);

// Which professions the practice's still-active therapists cover.
struct TeamProfessions {
  bool physiotherapist = false;
  bool sportTherapist = false;
  bool heilpraktiker = false;

  // The therapists that are active and not deleted.
  static TeamProfessions fromTherapists(const QList<Therapist>& therapists);

  // A kind's sections are shown when its profession is present, or when
  // neither of the two others is.
  bool showsPhysiotherapy() const { return physiotherapist || (!sportTherapist && !heilpraktiker); }
  bool showsSportTherapy() const { return sportTherapist || (!physiotherapist && !heilpraktiker); }
  bool showsHeilpraktiker() const { return heilpraktiker || (!physiotherapist && !sportTherapist); }

  bool operator==(const TeamProfessions&) const = default;
};

// The therapy types offered for prescriptions: physiotherapie, then
// sporttherapie, as the team covers them; physiotherapie alone when it
// covers neither. Heilpraktiker services are never listed.
QList<AppointmentType> offeredTherapyTypes(const TeamProfessions& professions);

}  // namespace tolvane
