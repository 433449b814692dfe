#pragma once
// The combination of appointments with their related rows into
// AppointmentWithDetails, once in full and incrementally.
//
// The full build maps every appointment of the list. A calendar holds about
// 200,000 appointments, and every change of any input (one appointment
// edited, one patient renamed) would map all of them again, so the
// calendar's pipeline keeps an AppointmentDetailsBuilder: it remembers the
// inputs and the items of the last combination, works out which
// appointments the new inputs can affect and maps only those, reusing the
// previous item for everything else. The result is always the one the full
// build gives for the same inputs and the same `now`.
//
// The items are shared and immutable (see core/SharedItems.h): a new list
// holds the very item of the previous list for every appointment whose item
// came out the same, also when it was mapped again, and says which
// appointment ids changed, joined or left. The appointment rows come as
// shared rows too (the windowed table list shares its unchanged rows), so
// an unchanged row is told from a changed one by its pointer alone.
//
// What an item depends on, and so what makes it dirty:
//   - its appointment row, therapist, patient, room (with room management),
//     treatment links and the treatments they name, the patient's
//     complaints, base-consent, held-e-mail and earlier-patient membership,
//     and its prescription;
//   - the patient-wide first/last marks, over all the patient's active
//     appointments: any change of an active appointment of the patient;
//   - the prescription-wide unit positions and missing fields, over all the
//     prescription's active appointments: likewise per prescription;
//   - the treatment clauses the patient has booked from `now` on.
// A change of the office flags or of the consent rules, a new calendar date
// of `now`, ids missing or repeated in the appointment list, or a dirty
// share beyond a quarter of the list give a full build.
//
// A full build of a long list maps its rows in ranges side by side, each
// range on a thread of its own, and puts the items together once, in row
// order; the missing prescription fields are put on the calling thread
// afterwards, in row order.
//
// The marks read a prescription as its digest (model/PrescriptionDigest.h).
// Rows given whole are made into digests first, the field check asked
// once per row and setting of the statutory switch; the calendar's
// pipeline reads its digests directly and holds no whole rows.
//
// UI thread only; one builder per pipeline.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "data/readmodels/AppointmentFlags.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Prescription.h"
#include "model/PrescriptionDigest.h"
#include "model/Staff.h"
#include "model/WorkingTime.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <memory>
#include <optional>

namespace tolvane {

// The two practice switches the appointment build reads from the first
// office row; both none when there is no office row.
struct OfficeFlags {
  std::optional<bool> roomManagementEnabled;
  std::optional<bool> gkvEnabled;
  bool operator==(const OfficeFlags&) const = default;
};

// The related lists of one appointment combination, typed, in the order of
// the related streams.
struct AppointmentRelatedData {
  QList<Therapist> therapists;
  // Shared rows: a write of one patient makes one new row, and the items
  // hold the row itself.
  SharedList<Patient> patients;
  QList<AppointmentTreatment> appointmentTreatments;
  QList<Treatment> treatments;
  QList<PainArea> complaints;
  QSet<qint64> patientsWithCompleteBaseConsent;
  // The prescriptions, either as whole rows (made into digests by the
  // build, with its field check) or as digests made by the reader; rows
  // given whole are the ones read. A prescription row is about 2 KB and a
  // practice has tens of thousands, its digest about 300 bytes.
  SharedList<Prescription> prescriptions;
  SharedList<PrescriptionDigest> prescriptionDigests;
  QList<Room> rooms;
  OfficeFlags officeFlags;
  QSet<qint64> heldEmailAppointmentIds;
  QSet<qint64> patientsWithEarlierAppointments;
  std::optional<ConsentRules> consentRules;
};

// The patient shown on a blocker: "Freier" "Termin", office id 0.
const Patient& blockerPlaceholderPatient();

using AppointmentItems = SharedList<AppointmentWithDetails>;

// How a full build spreads its rows: a list of at least `minRows` rows is
// mapped in `ranges` ranges side by side; a shorter one, or `ranges` below 2,
// on the calling thread alone. The items are the same either way.
struct FullBuildSpread {
  int ranges = 4;
  qsizetype minRows = 10000;
};

// Every appointment mapped; those that cannot be joined (no therapist; a
// non-blocker without patient) are left out. Its changes are unknown.
AppointmentItems buildAllAppointmentDetails(const QList<Appointment>& appointments,
                                            const AppointmentRelatedData& related,
                                            const PrescriptionFieldCheckFn& fieldCheck, const DateTime& now,
                                            FullBuildSpread spread = {});

// Two items with the same content (shared rows compared by value).
bool sameAppointmentDetails(const AppointmentWithDetails& a, const AppointmentWithDetails& b);

class AppointmentDetailsBuilder {
 public:
  // The field check belongs to the pipeline and does not change during its
  // life.
  explicit AppointmentDetailsBuilder(PrescriptionFieldCheckFn fieldCheck = {}, FullBuildSpread spread = {});
  ~AppointmentDetailsBuilder();
  AppointmentDetailsBuilder(const AppointmentDetailsBuilder&) = delete;
  AppointmentDetailsBuilder& operator=(const AppointmentDetailsBuilder&) = delete;

  // The items of the new inputs, in the order of `appointments`; equal to
  // `buildAllAppointmentDetails` over the same inputs. The changes are
  // against the previous build's list (unknown for the first build).
  AppointmentItems build(const SharedList<Appointment>& appointments, const AppointmentRelatedData& related,
                         const DateTime& now);
  // The same for rows read as values (every row a new one).
  AppointmentItems build(const QList<Appointment>& appointments, const AppointmentRelatedData& related,
                         const DateTime& now) {
    return build(shareEach(appointments), related, now);
  }

  // Whether the next build of `rows` rows maps every one of them on
  // threads beside (the first build of a long list, after a load): the
  // caller's thread may hand the whole build to a thread of its own.
  bool buildsLongListInFull(qsizetype rows) const;

  // How the last build went.
  struct Outcome {
    bool full = true;
    qsizetype rebuilt = 0;  // appointments mapped again
  };
  const Outcome& lastOutcome() const { return outcome_; }

 private:
  struct State;

  AppointmentItems buildFull(const SharedList<Appointment>& appointments, const AppointmentRelatedData& related,
                             const DateTime& now);
  std::optional<AppointmentItems> buildIncrementally(const SharedList<Appointment>& appointments,
                                                     const AppointmentRelatedData& related, const DateTime& now);

  PrescriptionFieldCheckFn fieldCheck_;
  FullBuildSpread spread_;
  // The rows given whole last, and their digests.
  SharedList<Prescription> digestedRows_;
  SharedList<PrescriptionDigest> digests_;
  std::unique_ptr<State> state_;
  // The last list handed out, and whether there is one.
  AppointmentItems last_;
  bool delivered_ = false;
  Outcome outcome_;
};

}  // namespace tolvane
