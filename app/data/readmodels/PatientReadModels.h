#pragma once
// The read sides of patients and therapists.
//
// PatientRepository: the patient list (every live patient with the assigned
// therapist and the next planned appointment, the patients who come next on
// top) and one patient. The list is built once, shared by every screen and
// kept running by the repository's own listener, so it goes on following
// the tables after the screen that first watched it has closed. Its items
// are shared (core/SharedItems.h): after a write only the patients whose
// row, therapist or next appointment changed get a new item and a new place
// in the order, and the list names their ids.
//
// TherapistRepository: every live therapist with the treatments offered,
// absences, weekly working hours, roster shifts and the practice's
// meetings; a new pipeline per call. UI thread only.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "core/Stream.h"
#include "data/repositories/StreamCombiner.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane {

class EntityRepository;
class JoinTableRepository;
class ChildTableRepository;

namespace db {
class Connection;
class TherapistDao;
}

// The patient list, sorted: patients with a next appointment first, by its
// start; on equal starts, and among those without one, by last name in
// lower case (plain character order). The next appointment is the earliest
// live appointment with the status "planned" that starts after `now`.
using PatientItems = SharedList<PatientWithDetails>;
PatientItems buildPatientList(const QList<Patient>& patients, const QList<Therapist>& therapists,
                              const QList<Appointment>& appointments, const DateTime& now);

// The patient list kept from one combination to the next: a change of a
// few appointments or patients recombines only the patients it can touch.
// The result always equals buildPatientList over the same inputs.
class PatientListBuilder {
 public:
  PatientListBuilder();
  ~PatientListBuilder();
  PatientListBuilder(const PatientListBuilder&) = delete;
  PatientListBuilder& operator=(const PatientListBuilder&) = delete;

  PatientItems build(const SharedList<Patient>& patients, const QList<Therapist>& therapists,
                     const SharedList<Appointment>& appointments, const DateTime& now);
  // Whether the last build ordered every patient again.
  bool lastWasFull() const { return lastWasFull_; }

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool lastWasFull_ = true;
};

class PatientRepository {
 public:
  PatientRepository(EntityRepository& entities, const StreamCombiner& combiner);
  PatientRepository(const PatientRepository&) = delete;
  PatientRepository& operator=(const PatientRepository&) = delete;

  // Shared; the same stream until the entity repository hands out a new
  // patient stream or `resetStreams` runs.
  Stream<PatientItems> watchPatientList();
  // One live patient; none when there is none (or no longer).
  Stream<std::optional<PatientWithDetails>> watchPatientWithDetails(qint64 patientId);
  // The same item, with the next appointment chosen from the patient's own
  // appointment rows as `ownAppointments` delivers them (soft-deleted ones
  // may be among them) instead of from every appointment of the data
  // window: a page of one patient then waits for its own rows alone. An
  // upcoming appointment always lies inside the window, so the item is the
  // same.
  Stream<std::optional<PatientWithDetails>> watchPatientWithDetailsFromRows(
      qint64 patientId, Stream<QList<Appointment>> ownAppointments);

  // Drops the shared list and its listener; the next watch builds a new one.
  void resetStreams();

  // The locality of a postal code by the backend procedure `geocode_zip`
  // (the code trimmed); none for a null or blank answer. Never fails: an
  // error is logged and gives none, so a write that asked goes on without.
  QCoro::Task<std::optional<QString>> geocodeZip(QString code);

 private:
  EntityRepository* entities_;
  const StreamCombiner* combiner_;
  std::optional<Stream<PatientItems>> memoised_;
  std::optional<Stream<SharedList<Patient>>> memoisedSource_;
  Subscription keepAlive_;
};

struct TherapistWithDetails {
  Therapist therapist;
  // Per treatment link of the therapist, in link order, the linked
  // treatment when it is in the treatment list.
  QList<Treatment> treatments;
  QList<TherapistAbsence> absences;
  QList<TherapistWorkingHours> workingHours;
  QList<TherapistShift> shifts;
  // Every meeting row of the practice, the same for each therapist.
  QList<TherapistMeeting> meetings;
};

using TherapistItems = SharedList<TherapistWithDetails>;
TherapistItems buildTherapistsWithDetails(const QList<Therapist>& therapists,
                                                       const QList<TherapistAbsence>& absences,
                                                       const QList<TherapistTreatment>& links,
                                                       const QList<TherapistWorkingHours>& workingHours,
                                                       const QList<Treatment>& treatments,
                                                       const QList<TherapistShift>& shifts,
                                                       const QList<TherapistMeeting>& meetings);

class TherapistRepository {
 public:
  TherapistRepository(EntityRepository& entities, JoinTableRepository& joins, ChildTableRepository& children,
                      const StreamCombiner& combiner, db::TherapistDao& therapists);

  TherapistRepository(const TherapistRepository&) = delete;
  TherapistRepository& operator=(const TherapistRepository&) = delete;

  // The live therapists in the therapist table's order. Shared: the
  // calendar, the planner and the lock screen listen to one combination,
  // which stays live until `resetStreams` runs.
  Stream<TherapistItems> watchTherapists();
  // The list watchTherapists gives, read once on `c` from the same rows
  // (the start reads it beside the window's build).
  static TherapistItems readTherapists(db::Connection& c);
  // The one therapist with `id` out of that shared list (none while it is
  // missing); a value only when its record changed.
  Stream<std::optional<Shared<TherapistWithDetails>>> watchTherapistWithDetails(qint64 id);

  // Drops the shared list and its listener; the next watch builds a new one
  // on the repositories' current streams.
  void resetStreams();

 private:
  EntityRepository* entities_;
  JoinTableRepository* joins_;
  ChildTableRepository* children_;
  const StreamCombiner* combiner_;
  db::TherapistDao* therapistDao_;
  std::optional<Stream<TherapistItems>> memoised_;
  Subscription keepAlive_;
};

}  // namespace tolvane
